#include "jobs/folder_compare.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/archive_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_hooks.h"
#include "access/local_files.h"
#include "archive/gzip_archive.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "config/worker_thread.h"
#include "engine/folder_rows.h"
#include "engine/compare/line_keys.h"
#include "engine/pane_stores.h"
#include "jobs/job_seams.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"
#include "jobs/run_logs.h"

#include "tests/access/as_nobody.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/engine/test_document.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <set>

using namespace tandex::jobs;

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace fz = tandex::access;
namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "compare_run_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

QByteArray native(const QString& path) { return QFile::encodeName(path); }

constexpr qint64 kT0 = 1'600'000'000;  // a Unix time all tree entries share unless told

// A tree entry: a path ending in "/" is a folder; kind 'p' a FIFO.
struct Node {
    QString path;
    QByteArray content = "x";
    qint64 mtime = kT0;
    int mode = 0644;
    char kind = 'f';
};

void setMtime(const QString& path, qint64 seconds) {
    const timespec times[2] = {{time_t(seconds), 0}, {time_t(seconds), 0}};
    ::utimensat(AT_FDCWD, native(path).constData(), times, AT_SYMLINK_NOFOLLOW);
}

void makeTree(const QString& root, const std::vector<Node>& nodes) {
    QDir().mkpath(root);
    for (const Node& n : nodes) {
        const QString p = root + "/" + n.path;
        QDir().mkpath(p.endsWith('/') ? p : p.left(p.lastIndexOf('/')));
        if (p.endsWith('/')) continue;
        if (n.kind == 'p') {
            ASSERT_EQ(::mkfifo(native(p).constData(), 0644), 0) << qPrintable(p);
        } else {
            QFile f(p);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(p);
            f.write(n.content);
            f.close();
            ::chmod(native(p).constData(), mode_t(n.mode));
        }
        setMtime(p, n.mtime);
    }
}

// The error dialog of a test: answers from a queue (then "No"), counts
// what it was asked and keeps the retry counters as the real policy does.
class ScriptedErrorDialog : public tandex::jobs::ErrorDialogServices {
public:
    std::deque<int> answers;
    int asks = 0, delays = 0;
    QString lastText;
    int Ask(const QString&, const QString& errorText, bool, int, bool) override {
        ++asks;
        lastText = errorText;
        answer_ = answers.empty() ? tandex::jobs::eaNo : answers.front();
        if (!answers.empty()) answers.pop_front();
        return answer_;
    }
    int ErrorAnswer() const override { return answer_; }
    int PartlyAnswer() const override { return tandex::jobs::eaNo; }
    void Reset() override { answer_ = tandex::jobs::eaNo, retries_ = 0; }
    void ResetRetries(int) override { retries_ = 0; }
    void CountRetry(int) override { ++retries_; }
    bool RetriesExhausted(int) const override { return retries_ >= config::AppSettings().ESMaxRetry; }
    void RetryDelay() override { ++delays; }

private:
    int answer_ = tandex::jobs::eaNo;
    int retries_ = 0;
};

// The folder window of a test: records the display clock and lets a test
// act at the file progress.
class ScriptedWindow : public TCompareWindow {
public:
    std::vector<int> timers;
    std::function<void(qint64)> onFileProgress;
    void SetDisplayTimer(int kind) override { timers.push_back(kind); }
    void SetFileProgress(qint64 value) override {
        if (onFileProgress) onFileProgress(value);
    }
};

struct Outcome {
    QStringList rows;      // one per row: "left | right", see rowText
    QStringList results;   // the log's result and error lines
    QStringList log;       // every log line
    int files = 0, differences = 0, errors = 0, foundRight = 0;
    int errorCode = 0, runState = 0;
    int rightSlot = fz::FZNoSlot;
    qint64 remoteNamesRead = 0;
};

// One side of a row: its path ("/" behind folders), "#n" for a status
// entry, "-" for none.
QString sideText(const engine::TFolderEntry* e) {
    if (e->Empty) return "-";
    QString t = e->Path + (e->FolderState ? "/" : "");
    if (e->Status >= 2 && e->Status <= 7 && !(e->FolderState && e->Status == 6)) t += "#" + QString::number(e->Status);
    return t;
}

QString rowText(const engine::PaneStores& st, int i) {
    const engine::TFolderEntry* l = st.FolderEntries[1][i];
    const engine::TFolderEntry* r = st.FolderEntries[2][i];
    const engine::TFolderEntry* tree = l->Empty ? r : l;
    return sideText(l) + " | " + sideText(r) + " r" + QString::number(tree->Result) + (tree->Differs ? " *" : "");
}

class CompareRunTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.configHome = dir.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        config::setMessageSink(&messages);
        tandex::jobs::InstallProgramErrors(&dialog);
        auto& s = config::AppSettings();
        s.FCGenLog = true;
        s.FCBufSize = 0;  // 32 KiB blocks keep the files small
        s.FCContent = 8;
        s.FCAttr = 7;
        s.FCDateTime = true;
        s.FCSubDir = true;
        s.FCChkBoth = true;
        s.FCFldFirst = true;
        s.FCUseFPL = false;
        s.FCIgnTimeDif = 2;
        s.FCIgnDST = 1;
        s.ESMaxRetry = 0;
        s.ESErrorBox = true;
        s.ESWarnBox = true;
        fz::FZSetTimeTolerance(2, 1);
    }
    void TearDown() override {
        fz::FZClearFaults();
        tandex::jobs::InstallProgramErrors(nullptr);
        config::setMessageSink(nullptr);
        config::SetPrgDir(nullptr);
        config::AppSettings() = saved;
        ProgramRunContext().Compare().RunState = rsIdle;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // Pre-scans left (to its end) and compares it with right.
    Outcome run(const QString& left, const QString& right, const std::function<void(TCompareRun&)>& setup = {}) {
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsComparing;
        fc.ContentCompareOn = config::AppSettings().FCContent > 0;
        fc.FCErrorCode = 0;
        fc.PreScanReport.Clear();
        ProgramRunContext().Walk().ResetCounters();
        ProgramRunContext().Walk().PreScanSubfolders = config::AppSettings().FCSubDir;
        doc.Stores.ClearFolderEntries();
        dialog.Reset();
        ProgramRunContext().Logs().OpenLog(kCompareLog, 0, 0, 0);

        engine::TScanList list(false);
        TPreScanFolder scan;
        scan.Root = left;
        scan.OtherRoot = right;
        scan.ScanList = &list;
        if (prescanSetup) prescanSetup(scan);
        scan.Start();
        scan.Join();

        TCompareRun r(doc.FolderRowMaps);
        r.ScanList = &list;
        r.LeftRoot = left;
        r.RightRoot = right;
        r.Window = &window;
        r.ResetCounters();
        if (setup) setup(r);
        r.ComparePair(config::AppSettings().FCSubDir);
        return collect(r);
    }

    Outcome collect(const TCompareRun& r) {
        Outcome o;
        for (int i = 0; i < doc.Stores.FolderEntryCount; ++i) o.rows << rowText(doc.Stores, i);
        o.files = r.FilesCompared;
        o.differences = r.Differences;
        o.errors = r.Errors;
        o.foundRight = r.FilesFoundRight;
        o.remoteNamesRead = r.RemoteNamesRead;
        o.errorCode = ProgramRunContext().Compare().FCErrorCode;
        o.runState = ProgramRunContext().Compare().RunState;
        ProgramRunContext().Logs().CloseLog(kCompareLog);
        QFile f(LogFilePath(kCompareLog));
        if (f.open(QIODevice::ReadOnly)) {
            for (QString line : QString::fromLatin1(f.readAll()).split("\r\n").mid(4)) {
                if (line.endsWith("\\par")) line.chop(4);
                o.log << line;
                if (line.contains("COMPARE-RESULT") || line.contains("FC-Error")) o.results << line;
            }
        }
        return o;
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
    config::RecordingMessageSink messages;
    ScriptedErrorDialog dialog;
    ScriptedWindow window;
    std::function<void(TPreScanFolder&)> prescanSetup;
    engine::testing::TestDocument doc;
};

const QString kOk = " => COMPARE-RESULT:  OK!";
const QString kNotEqual = " => COMPARE-RESULT:  \\cf2\\b NOT Equal\\cf1\\b0 ";

QString detail(const char* mode, int buffers) {
    return QString(" (content compare: %1 / %2 buffers read)").arg(mode).arg(buffers);
}

QByteArray blocks(int n, int changedBlock = -1, qint64 extra = 0) {
    QByteArray data(qint64(n) * 32768 + extra, 'a');
    for (qint64 i = 0; i < data.size(); i += 97) data[i] = char('a' + (i / 97) % 26);
    if (changedBlock >= 0) data[qint64(changedBlock) * 32768 + 5] = '!';
    return data;
}

// ---- content ----------------------------------------------------------------

TEST_F(CompareRunTest, ContentModesReadTheBlocksTheirPlanNames) {
    QByteArray tail = blocks(1, -1, 3);
    QByteArray tailChanged = tail;
    tailChanged[32770] = '#';
    struct Case {
        const char* name;
        int mode;
        QByteArray left, right;
        QString result;
    } cases[] = {
        {"four blocks, SMEOF reads first, middle and last", 3, blocks(4), blocks(4), kOk + detail("SMEOF", 3)},
        {"three blocks, SMEOF reads them all", 3, blocks(3), blocks(3), kOk + detail("Entire file content", 3)},
        {"two blocks, SEOF reads both", 2, blocks(2), blocks(2), kOk + detail("Entire file content", 2)},
        {"empty files", 3, "", "", kOk + detail("Entire file content", 0)},
        {"1% misses block 50", 4, blocks(150), blocks(150, 50), kOk + detail("1% of file content", 2)},
        {"1% finds block 100", 4, blocks(150), blocks(150, 100), kNotEqual + detail("1% of file content", 2)},
        {"the last of 32,771 bytes", 8, tail, tailChanged, kNotEqual + detail("Entire file content", 2)},
        {"32,771 equal bytes", 8, tail, tail, kOk + detail("Entire file content", 2)},
        {"content off", 0, "ab", "cd", kOk + detail("No content compare", 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config::AppSettings().FCContent = c.mode;
        QDir(path("l")).removeRecursively();
        QDir(path("r")).removeRecursively();
        makeTree(path("l"), {{"f", c.left}});
        makeTree(path("r"), {{"f", c.right}});
        const Outcome o = run(path("l"), path("r"));
        EXPECT_EQ(o.results, QStringList{c.result});
        EXPECT_EQ(o.differences, c.result.startsWith(kNotEqual) ? 1 : 0);
    }
}

TEST_F(CompareRunTest, SparseFilesOfFiveGibibytesDifferingAtTheEndDifferInModeSeof) {
    config::AppSettings().FCContent = 2;
    QDir().mkpath(path("l"));
    QDir().mkpath(path("r"));
    const qint64 size = 5LL << 30;
    for (const char* side : {"l/big", "r/big"}) {
        const int fd = ::open(native(path(side)).constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        if (side[0] == 'r') {
            ASSERT_EQ(::pwrite(fd, "!", 1, size - 1), 1);
        }
        ::close(fd);
        setMtime(path(side), kT0);
    }
    const Outcome o = run(path("l"), path("r"));
    EXPECT_EQ(o.results, QStringList{kNotEqual + detail("SEOF", 2)});
    EXPECT_EQ(o.rows, QStringList{"big | big r0 *"});
}

const QString kSkipped = " => COMPARE-RESULT: NOT processed! \\cf3 [ User has skipped this file ]\\cf1";

// What "Skip" does to the run: it asks for the skip and breaks off a
// transfer under way on either slot.
void skipFile(TCompareRun& r) {
    r.SkipRequest = true;
    for (int slot : {r.LeftSlot, r.RightSlot})
        if (slot != fz::FZNoSlot) fz::FZAbortFtpTransfer(slot);
}

// "Skip" ends only the file it comes in: a pair not read to its end is no
// result, neither equal nor an error, and the next file is compared.
TEST_F(CompareRunTest, SkipEndsOnlyTheFileAndGivesItNoVerdict) {
    struct Case {
        const char* name;
        QByteArray left, right;
        QString result;
    } cases[] = {
        {"equal pair", blocks(10), blocks(10), kSkipped + detail("Entire file content", 1)},
        {"difference not read yet", blocks(10), blocks(10, 9), kSkipped + detail("Entire file content", 1)},
        {"difference read before the skip", blocks(10), blocks(10, 0), kNotEqual + detail("Entire file content", 1)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("l")).removeRecursively();
        QDir(path("r")).removeRecursively();
        makeTree(path("l"), {{"a", c.left}, {"b", blocks(3)}});
        makeTree(path("r"), {{"a", c.right}, {"b", blocks(3)}});
        TCompareRun* current = nullptr;
        window.onFileProgress = [&](qint64) {
            if (current && current->LeftPath.endsWith("/a") && !current->SkipRequest) skipFile(*current);
        };
        const Outcome o = run(path("l"), path("r"), [&](TCompareRun& r) {
            current = &r;
            r.ReadAheadWorkers = 0;
        });
        window.onFileProgress = nullptr;
        EXPECT_EQ(o.results, (QStringList{c.result, kOk + detail("Entire file content", 3)}));
        EXPECT_EQ(o.rows, (QStringList{"a | a r0 *", "b | b r0"}));
        EXPECT_EQ(o.files, 2);
        EXPECT_EQ(o.differences, 1);
        EXPECT_EQ(o.errors, 0);
        EXPECT_EQ(o.runState, rsComparing);
    }
}

// ---- times and attributes ------------------------------------------------------

TEST_F(CompareRunTest, TimeStampsAndAttributesDecideTheResult) {
    struct Case {
        const char* name;
        qint64 apart;
        int mode;
        int mask;
        bool compareTimes;
        QString row;
    } cases[] = {
        {"7,200 s apart", 7200, 0644, 7, true, "f | f r3 *"},
        {"7,200 s apart, times not compared", 7200, 0644, 7, false, "f | f r3"},
        {"one hour apart", 3600, 0644, 7, true, "f | f r0"},
        {"3,602 s apart", 3602, 0644, 7, true, "f | f r0"},
        {"3,603 s apart", 3603, 0644, 7, true, "f | f r3 *"},
        {"read-only on the right", 0, 0444, 7, true, "f | f r1 *"},
        {"read-only, attributes not compared", 0, 0444, 0, true, "f | f r0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config::AppSettings().FCAttr = c.mask;
        config::AppSettings().FCDateTime = c.compareTimes;
        QDir(path("l")).removeRecursively();
        QDir(path("r")).removeRecursively();
        makeTree(path("l"), {{"f", "same"}});
        makeTree(path("r"), {{"f", "same", kT0 + c.apart, c.mode}});
        EXPECT_EQ(run(path("l"), path("r")).rows, QStringList{c.row});
    }
}

// ---- rows --------------------------------------------------------------------

TEST_F(CompareRunTest, RowsOfBothSidesAndOfTheRightOnly) {
    makeTree(path("l"), {{"a/b/c/f1"}, {"a/b/c/f2"}, {"a/x"}, {"m/gone"}, {"s/k"}, {"Src/y"}, {"top"}});
    makeTree(path("r"), {{"a/b/c/f1"}, {"a/b/c/f2"}, {"a/x"}, {"a/ronly"}, {"a/new/z"}, {"s/k"}, {"src/y"}, {"top"},
                         {"rtop"}});
    struct Case {
        const char* name;
        bool subfolders, both;
        QStringList rows;
    } cases[] = {
        // Names in byte order, so "Src" comes before "a"; a folder holding a
        // difference is marked too.
        {"subfolders, both sides", true, true,
         {"Src/ | Src/#3 r0 *", "Src/y | Src/y#3 r2 *", "a/ | a/ r0 *", "a/b/ | a/b/ r0", "a/b/c/ | a/b/c/ r0",
          "a/b/c/f1 | a/b/c/f1 r0", "a/b/c/f2 | a/b/c/f2 r0", "a/new/#3 | a/new/ r0 *", "a/new/z#3 | a/new/z r2 *",
          "a/ronly#2 | a/ronly r2 *", "a/x | a/x r0", "m/ | m/#3 r0 *", "m/gone | m/gone#3 r2 *", "s/ | s/ r0",
          "s/k | s/k r0", "rtop#2 | rtop r2 *", "src/#3 | src/ r0 *", "src/y#3 | src/y r2 *", "top | top r0"}},
        {"right-only subfolders not looked at without subfolders", false, true,
         {"rtop#2 | rtop r2 *", "top | top r0"}},
        {"only the left side", true, false,
         {"Src/ | Src/#3 r0 *", "Src/y | Src/y#3 r2 *", "a/ | a/ r0", "a/b/ | a/b/ r0", "a/b/c/ | a/b/c/ r0",
          "a/b/c/f1 | a/b/c/f1 r0", "a/b/c/f2 | a/b/c/f2 r0", "a/x | a/x r0", "m/ | m/#3 r0 *",
          "m/gone | m/gone#3 r2 *", "s/ | s/ r0", "s/k | s/k r0", "top | top r0"}},
    };
    // Differences count files only, not the folders that hold them.
    auto differingFiles = [](const QStringList& rows) {
        int n = 0;
        for (const QString& row : rows) {
            const QString left = row.section(" | ", 0, 0).remove(QRegularExpression("#\\d$"));
            if (row.endsWith(" *") && !left.endsWith('/')) ++n;
        }
        return n;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config::AppSettings().FCSubDir = c.subfolders;
        config::AppSettings().FCChkBoth = c.both;
        const Outcome o = run(path("l"), path("r"));
        EXPECT_EQ(o.rows, c.rows);
        EXPECT_EQ(o.differences, differingFiles(c.rows));
    }
    // The chain a/b/c was made once: one record per level made.
    EXPECT_EQ(ProgramRunContext().Compare().MaxFolderDepth, 2);
    // Src, a, a/b, a/b/c, m and s: no level twice.
    EXPECT_EQ(doc.Stores.FolderPairCount, 6);
}

// A chain 300 folders deep with a file in every tenth and a branch half
// way down: each level gets one row and one record, the files their rows
// under it, the branch its own.
TEST_F(CompareRunTest, ADeepChainMakesEachOfItsLevelsOnce) {
    std::vector<Node> nodes;
    QString chain;
    for (int i = 1; i <= 300; ++i) {
        chain += "d/";
        if (i % 10 == 0) nodes.push_back({chain + "f"});
        if (i == 150) nodes.push_back({chain + "x/g"});
    }
    makeTree(path("l"), nodes);
    makeTree(path("r"), nodes);
    const Outcome o = run(path("l"), path("r"));
    EXPECT_EQ(o.differences, 0);
    // 300 levels and the branch, 30 files and the one in the branch.
    EXPECT_EQ(doc.Stores.FolderPairCount, 301);
    ASSERT_EQ(o.rows.size(), 301 + 31);
    EXPECT_EQ(ProgramRunContext().Compare().MaxFolderDepth, 299);
    EXPECT_EQ(o.rows.filter("/x/ | ").size(), 1);
    EXPECT_TRUE(o.rows.contains(chain + "f | " + chain + "f r0"));
}

// What a row shows of each side's entry: its time, size and attributes,
// whoever made the stat - the walk, a listing or an open - also of a
// folder reached through a link and of one whose name is not UTF-8.
TEST_F(CompareRunTest, RowsCarryTheTimeSizeAndAttributesOfEachSidesEntry) {
    makeTree(path("l"), {{"d/f", "abc"}, {".h/f"}, {"k/f"}});
    makeTree(path("r"), {{"d/f", "abcd", kT0 + 1}, {"d/ronly", "12345", kT0 + 100, 0444}, {".h/f"}, {"kt/f"}});
    ASSERT_EQ(::symlink("kt", native(path("r/k")).constData()), 0);
    for (const char* side : {"l", "r"}) {
        const QByteArray folder = native(path(side)) + "/x\xff";
        ASSERT_EQ(::mkdir(folder.constData(), 0755), 0);
        const int fd = ::open((folder + "/f").constData(), O_WRONLY | O_CREAT, 0644);
        ASSERT_EQ(::write(fd, "x", 1), 1);
        ::close(fd);
        const timespec times[2] = {{time_t(kT0), 0}, {time_t(kT0), 0}};
        ::utimensat(AT_FDCWD, (folder + "/f").constData(), times, 0);
        const timespec own[2] = {{time_t(kT0 + (side[0] == 'l' ? 70 : 80)), 0}, own[0]};
        ::utimensat(AT_FDCWD, folder.constData(), own, 0);
    }
    const struct {
        const char* path;
        qint64 mtime;
    } folders[] = {{"l/d", kT0 + 10}, {"r/d", kT0 + 20}, {"l/.h", kT0 + 30},
                   {"r/.h", kT0 + 40}, {"l/k", kT0 + 50}, {"r/kt", kT0 + 60}};
    for (const auto& f : folders) setMtime(path(f.path), f.mtime);
    const Outcome o = run(path("l"), path("r"));
    // Seconds after kT0, size and the attributes a row shows; "#n" for a
    // status entry.
    const qint64 t0 = qint64(fz::FZFileTimeOf(kT0, 0));
    auto entryText = [&](const engine::TFolderEntry* e) {
        if (e->Empty) return QString("-");
        if (e->Status >= 2 && e->Status != 6) return "#" + QString::number(e->Status);
        return QString("%1 %2 %3")
            .arg((qint64(e->Time) - t0) / 10'000'000)
            .arg(e->Size)
            .arg(e->Attributes & (fz::FZAttrReadOnly | fz::FZAttrHidden | fz::FZAttrDirectory), 0, 16);
    };
    QStringList got;
    auto& st = doc.Stores;
    for (int i = 0; i < st.FolderEntryCount; ++i) {
        const engine::TFolderEntry* l = st.FolderEntries[1][i];
        const engine::TFolderEntry* r = st.FolderEntries[2][i];
        got << (l->Empty ? r : l)->Path + ": " + entryText(l) + " | " + entryText(r);
    }
    const QString odd = config::LocalNameToText("x\xff");
    EXPECT_EQ(got, QStringList({".h: 30 0 12 | 40 0 12", ".h/f: 0 1 0 | 0 1 0", "d: 10 0 10 | 20 0 10",
                                "d/ronly: #2 | 100 5 1", "d/f: 0 3 0 | 1 4 0", "k: 50 0 10 | 60 0 10",
                                "k/f: 0 1 0 | 0 1 0", odd + ": 70 0 10 | 80 0 10", odd + "/f: 0 1 0 | 0 1 0",
                                "kt: #3 | 60 0 10", "kt/f: #3 | 0 1 0"}))
        << qPrintable(o.rows.join('\n'));
    for (const char* side : {"l", "r"}) {
        const QByteArray folder = native(path(side)) + "/x\xff";
        ::unlink((folder + "/f").constData());
        ::rmdir(folder.constData());
    }
}

TEST_F(CompareRunTest, AFileAndAFolderOfOneNameEachShowWhatTheyAre) {
    makeTree(path("l"), {{"newpkg/a.txt"}, {"pkg2"}, {"same.txt"}});
    makeTree(path("r"), {{"newpkg"}, {"pkg2/b.txt"}, {"same.txt"}});
    const Outcome o = run(path("l"), path("r"));
    // The folder of one side is missing on the other, and the file of the
    // other side is a row of its own, missing on the first.
    EXPECT_EQ(o.rows, QStringList({"newpkg/ | newpkg/#3 r0 *", "newpkg/a.txt | newpkg/a.txt#3 r2 *",
                                   "newpkg#2 | newpkg r2 *", "pkg2/#3 | pkg2/ r0 *",
                                   "pkg2/b.txt#3 | pkg2/b.txt r2 *", "pkg2 | pkg2#2 r2 *", "same.txt | same.txt r0"}));
    EXPECT_EQ(o.differences, 4);
}

// A tree missing on one side, or a file there in its place, is missing at
// every level below it, whichever order the walk meets its folders in.
TEST_F(CompareRunTest, FoldersMissingOnOneSideAreMissingAtEveryLevel) {
    makeTree(path("l"), {{"d/a/b/f"}, {"d/a/g"}, {"d/h"}, {"e/x/y"}, {"e/z"}, {"k"}, {"n/p/q"}, {"t"}});
    makeTree(path("r"), {{"e"}, {"k"}, {"n/p/q"}, {"n/u/v/w"}, {"n/u/x"}, {"t/a/b"}, {"t/c"}});
    for (const bool foldersFirst : {true, false}) {
        SCOPED_TRACE(foldersFirst ? "folders first" : "in name order");
        config::AppSettings().FCFldFirst = foldersFirst;
        const Outcome o = run(path("l"), path("r"));
        QStringList rows = o.rows;
        rows.sort();
        EXPECT_EQ(rows, QStringList({"d/ | d/#3 r0 *", "d/a/ | d/a/#3 r0 *", "d/a/b/ | d/a/b/#3 r0 *",
                                     "d/a/b/f | d/a/b/f#3 r2 *", "d/a/g | d/a/g#3 r2 *", "d/h | d/h#3 r2 *",
                                     "e#2 | e r2 *", "e/ | e/#3 r0 *", "e/x/ | e/x/#3 r0 *",
                                     "e/x/y | e/x/y#3 r2 *", "e/z | e/z#3 r2 *", "k | k r0", "n/ | n/ r0 *",
                                     "n/p/ | n/p/ r0", "n/p/q | n/p/q r0", "n/u/#3 | n/u/ r0 *",
                                     "n/u/v/#3 | n/u/v/ r0 *", "n/u/v/w#3 | n/u/v/w r2 *", "n/u/x#3 | n/u/x r2 *",
                                     "t | t#2 r2 *", "t/#3 | t/ r0 *", "t/a/#3 | t/a/ r0 *",
                                     "t/a/b#3 | t/a/b r2 *", "t/c#3 | t/c r2 *"}))
            << qPrintable(o.rows.join('\n'));
        EXPECT_EQ(o.differences, 11);
    }
}

TEST_F(CompareRunTest, FoldersWhoseNamesShareAKeyGetRowsOfTheirOwn) {
    // Two names with the same 32-bit key, found among generated ones.
    engine::LineKeys keys;
    keys.Options.OptionsActive = 1;
    QHash<quint32, QString> seen;
    QString first, second;
    // Random letters: the key is a CRC, which keeps names that differ in
    // few bits apart, so counted names may never meet.
    QRandomGenerator random(63);
    for (int i = 0; second.isEmpty(); ++i) {
        ASSERT_LT(i, 4'000'000);
        QString name = "d";
        for (int k = 0; k < 9; ++k) name += QChar('a' + random.bounded(26));
        const quint32 key = keys.MakeLineKey(name);
        if (seen.contains(key) && seen[key] != name) {
            first = seen[key];
            second = name;
        }
        seen.insert(key, name);
    }
    if (second < first) std::swap(first, second);  // the listing's order
    makeTree(path("l"), {{first + "/f"}, {second + "/g"}});
    makeTree(path("r"), {{first + "/f"}, {second + "/g"}});
    const Outcome o = run(path("l"), path("r"));
    EXPECT_EQ(o.rows, QStringList({first + "/ | " + first + "/ r0", first + "/f | " + first + "/f r0",
                                   second + "/ | " + second + "/ r0", second + "/g | " + second + "/g r0"}));
}

TEST_F(CompareRunTest, TheEntryLimitEndsTheRunWithItsMarkerAndAnError) {
    std::vector<Node> nodes;
    for (int i = 0; i < 20; ++i) nodes.push_back({QString("f%1").arg(i, 2, 10, QChar('0'))});
    makeTree(path("l"), nodes);
    makeTree(path("r"), nodes);
    struct Case {
        const char* name;
        int entryLimit, itemLimit;
        int files;
        bool keepEqualRows = true;
    } cases[] = {
        {"the store's limit", 10, kPreScanItemLimit, 11},
        {"a pre-scan cut at its limit", 5'999'999, 9, 9},
        // Rows of equal files given back still count: the run stops where
        // it stopped with them.
        {"the store's limit, equal rows given back", 10, kPreScanItemLimit, 11, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        messages.clear();
        prescanSetup = [&](TPreScanFolder& scan) { scan.ItemLimit = c.itemLimit; };
        const Outcome o = run(path("l"), path("r"), [&](TCompareRun& r) {
            r.EntryLimit = c.entryLimit;
            r.KeepEqualRows = c.keepEqualRows;
        });
        EXPECT_EQ(o.files, c.files);
        ASSERT_EQ(o.rows.size(), c.keepEqualRows ? c.files + 1 : 1);
        EXPECT_EQ(o.rows.back(), "==>> MAX-ENTRY reached! <<==#7 | ==>> MAX-ENTRY reached! <<==#7 r2");
        EXPECT_EQ(o.runState, rsStopped);
        EXPECT_EQ(o.errorCode, 8);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_EQ(messages.messages()[0].caption, "Warning:");
        EXPECT_EQ(messages.messages()[0].text, "==>> MAX-ENTRY reached! <<==");
    }
}

TEST_F(CompareRunTest, PairListAlignsFoldersOfDifferentDepthWithPlaceholders) {
    makeTree(path("p1/l/deep/er"), {{"f"}});
    makeTree(path("p1/r"), {{"f"}});
    makeTree(path("p2/l"), {{"g"}});
    makeTree(path("p2/r/x/y"), {{"g", "other"}});
    config::AppSettings().FCUseFPL = true;
    TFolderCompareState& fc = ProgramRunContext().Compare();
    fc.PreScanReport.Clear();
    fc.RunState = rsComparing;
    fc.ContentCompareOn = true;
    fc.FCErrorCode = 0;
    doc.Stores.ClearFolderEntries();
    engine::TScanList list(true);
    for (const auto& [l, r] : {std::pair{path("p1/l/deep/er"), path("p1/r")}, {path("p2/l"), path("p2/r/x/y")}}) {
        TPreScanFolder scan;
        scan.Root = l;
        scan.OtherRoot = r;
        scan.ScanList = &list;
        scan.Start();
        scan.Join();
    }
    TCompareRun r(doc.FolderRowMaps);
    r.ScanList = &list;
    r.LeftRoot = path("p1/l/deep/er");
    r.RightRoot = path("p1/r");
    r.ResetCounters();
    r.ComparePair(true);
    const Outcome o = collect(r);

    // Both panes show every pair from the top, level by level; the
    // shallower side's missing levels are no-break spaces behind the root.
    const QString nb = QString(QChar(0xA0)) + "/";
    const QString top = path("p1").section('/', 1, 1);  // the first folder below "/"
    ASSERT_EQ(o.rows.size(), 14) << qPrintable(o.rows.join('\n'));
    EXPECT_EQ(o.rows[0], "/" + top + "/ | /" + nb + " r0");
    EXPECT_EQ(o.rows[1].section(" | ", 1), "/" + nb + nb + " r0");
    EXPECT_EQ(o.rows[2].section(" | ", 1), "/" + nb + nb + top + "/ r0");
    EXPECT_EQ(o.rows[5], path("p1/l/deep/er") + "/ | /" + nb + nb + path("p1/r").mid(1) + "/ r0");
    EXPECT_EQ(o.rows[6], path("p1/l/deep/er/f") + " | /" + nb + nb + path("p1/r/f").mid(1) + " r0");
    // The second pair pads its left side, and its file differs.
    EXPECT_EQ(o.rows[7], "/" + nb + " | /" + top + "/ r0 *");
    EXPECT_EQ(o.rows[13], "/" + nb + nb + path("p2/l/g").mid(1) + " | " + path("p2/r/x/y/g") + " r2 *");
    EXPECT_EQ(o.files, 2);
    EXPECT_EQ(o.differences, 1);
    // Placeholders are never looked up: every folder row is present.
    for (const QString& row : o.rows) EXPECT_FALSE(row.contains("#")) << qPrintable(row);
}

// ---- errors --------------------------------------------------------------------

TEST_F(CompareRunTest, AnUnreadableFileIsRetriedOnYesAndGivenUpOnNo) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    makeTree(path("l"), {{"a", "left"}, {"b", "same"}});
    makeTree(path("r"), {{"a", "rite"}, {"b", "same"}});
    ::chmod(native(path("l/a")).constData(), 0);
    struct Case {
        const char* name;
        int maxRetry;
        bool batch;
        std::deque<int> answers;
        int asks, delays, decisions;
    } cases[] = {
        {"Yes, then No", 3, false, {tandex::jobs::eaYes, tandex::jobs::eaNo}, 2, 0, 2},
        {"no retries allowed: never asked", 0, false, {}, 0, 0, 1},
        {"a batch run waits and retries, never asks", 2, true, {}, 0, 2, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        config::AppSettings().ESMaxRetry = c.maxRetry;
        dialog.asks = dialog.delays = 0;
        dialog.answers = c.answers;
        window.timers.clear();
        const Outcome o = run(path("l"), path("r"), [&](TCompareRun& r) { r.Batch = c.batch; });
        EXPECT_EQ(dialog.asks, c.asks);
        EXPECT_EQ(dialog.delays, c.delays);
        EXPECT_EQ(o.errors, 1);
        EXPECT_EQ(o.errorCode, 5);
        EXPECT_EQ(o.rows, QStringList({"a#3 | a r2 *", "b | b r0"}));
        // The four lines of the error entry; its result line ends bold off,
        // so the entries after it are not bold.
        const qsizetype at = o.log.indexOf(QRegularExpression("^\\\\cf2FC-Error: .*"));
        ASSERT_GE(at, 0);
        EXPECT_EQ(o.log[at], "\\cf2FC-Error: OpenRead Error 5: File access denied");
        EXPECT_EQ(o.log[at + 1], "    Path: " + EscapeLogText(path("l/a")));
        EXPECT_EQ(o.log[at + 2], " => COMPARE-RESULT: \\b  ERROR: \\b0\\cf1 ");
        EXPECT_EQ(o.log[at + 3], "");
        // The display clock stands while the policy decides.
        EXPECT_EQ(std::count(window.timers.begin(), window.timers.end(), 5), c.decisions);
        EXPECT_EQ(std::count(window.timers.begin(), window.timers.end(), 6), c.decisions);
    }
}

// The right file is looked up by opening it where the content is compared:
// one that cannot be opened still fails where the comparison opens it.
TEST_F(CompareRunTest, AnUnreadableRightFileIsTheOpenErrorOfItsSide) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    makeTree(path("l"), {{"a", "same"}, {"b", "same"}, {"c", "longer"}});
    makeTree(path("r"), {{"a", "same"}, {"b", "same"}, {"c", "short"}});
    ::chmod(native(path("r/a")).constData(), 0);
    ::chmod(native(path("r/c")).constData(), 0);
    const Outcome o = run(path("l"), path("r"));
    // c differs in size: it is never opened.
    EXPECT_EQ(o.rows, QStringList({"a | a#5 r0 *", "b | b r0", "c | c r2 *"}));
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.errorCode, 5);
    const qsizetype at = o.log.indexOf("\\cf2FC-Error: OpenRead Error 5: File access denied");
    ASSERT_GE(at, 0) << qPrintable(o.log.join('\n'));
    EXPECT_EQ(o.log[at + 1], "    Path: " + EscapeLogText(path("r/a")));
}

TEST_F(CompareRunTest, TheFirstFailureIsTheRunsErrorCode) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    // "a" disappears between the pre-scan and its comparison (2), "b" cannot
    // be read (5); "c" is fine.
    makeTree(path("l"), {{"a"}, {"b"}, {"c"}});
    makeTree(path("r"), {{"a"}, {"b"}, {"c"}});
    ::chmod(native(path("l/b")).constData(), 0);
    TFolderCompareState& fc = ProgramRunContext().Compare();
    fc.PreScanReport.Clear();
    fc.RunState = rsComparing;
    fc.ContentCompareOn = true;
    fc.FCErrorCode = 0;
    doc.Stores.ClearFolderEntries();
    engine::TScanList list(false);
    TPreScanFolder scan;
    scan.Root = path("l");
    scan.OtherRoot = path("r");
    scan.ScanList = &list;
    scan.Start();
    scan.Join();
    QFile::remove(path("l/a"));
    TCompareRun r(doc.FolderRowMaps);
    r.ScanList = &list;
    r.LeftRoot = path("l");
    r.RightRoot = path("r");
    r.ResetCounters();
    r.ComparePair(true);
    const Outcome o = collect(r);
    // The right-only scan of the folder may show "a" once more: it was
    // listed after "a" had gone.
    EXPECT_TRUE(o.rows.contains("a#2 | a r2 *")) << qPrintable(o.rows.join('\n'));
    EXPECT_TRUE(o.rows.contains("b#3 | b r2 *")) << qPrintable(o.rows.join('\n'));
    EXPECT_EQ(o.rows.back(), "c | c r0");
    EXPECT_EQ(o.errors, 2);
    EXPECT_EQ(o.errorCode, 2);
}

TEST_F(CompareRunTest, AReadFailureMidFileMarksThatSide) {
    makeTree(path("l"), {{"f", blocks(3)}});
    makeTree(path("r"), {{"f", blocks(3)}});
    // Left root takes slot 0, right root slot 1; the right's second read fails.
    fz::FZInjectFault(1, fz::foRead, 2, 23);
    const Outcome o = run(path("l"), path("r"));
    EXPECT_EQ(o.rows, QStringList{"f | f#4 r0 *"});
    EXPECT_EQ(o.errors, 1);
    EXPECT_EQ(o.results.filter("\\cf2FC-Error: Read Error 23").size(), 1) << qPrintable(o.results.join('\n'));
    // A read failure is no open failure: the batch result is "different".
    EXPECT_EQ(o.errorCode, 0);
}

TEST_F(CompareRunTest, EntriesThatAreNoRegularFilesAreNeverOpened) {
    makeTree(path("l"), {{"both", "", kT0, 0644, 'p'}, {"kind", "", kT0, 0644, 'p'}, {"empty", ""}});
    makeTree(path("r"), {{"both", "", kT0, 0644, 'p'}, {"kind", ""}, {"empty", ""}});
    const Outcome o = run(path("l"), path("r"));
    EXPECT_EQ(o.rows, QStringList({"both | both r0", "empty | empty r0", "kind | kind r2 *"}));
    EXPECT_EQ(o.results, QStringList({kOk + detail("No content compare", 0), kOk + detail("Entire file content", 0),
                                      kNotEqual + detail("No content compare", 0)}));
}

TEST_F(CompareRunTest, FoldersThatCannotBeListedAreErrorsOfTheRun) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    makeTree(path("l"), {{"locked/h"}, {"ok/f"}, {"right/g"}});
    makeTree(path("r"), {{"locked/h"}, {"ok/f"}, {"right/g"}, {"right/new"}});
    ::chmod(native(path("l/locked")).constData(), 0);
    ::chmod(native(path("r/right")).constData(), 0);
    const Outcome o = run(path("l"), path("r"));
    ::chmod(native(path("l/locked")).constData(), 0700);
    ::chmod(native(path("r/right")).constData(), 0700);
    EXPECT_EQ(o.errors, 2);
    EXPECT_EQ(o.errorCode, 5);
    EXPECT_EQ(o.results.filter("FC-Error: FindFile Error 5").size(), 2) << qPrintable(o.results.join('\n'));
}

TEST_F(CompareRunTest, ALinkBackOnTheRightEndsTheRightOnlyScan) {
    makeTree(path("l"), {{"f"}});
    makeTree(path("r"), {{"f"}, {"new/g"}});
    ASSERT_EQ(::symlink("..", native(path("r/new/loop")).constData()), 0);
    setMtime(path("r/new/loop"), kT0);
    const Outcome o = run(path("l"), path("r"));
    // The link leads back to the folder being scanned: it is not entered,
    // as the pre-scan does not enter one on the left, yet it is an entry of
    // its folder that the left lacks.
    EXPECT_EQ(o.rows,
              QStringList({"new/#3 | new/ r0 *", "new/g#3 | new/g r2 *", "new/loop#3 | new/loop r2 *", "f | f r0"}));
}

// A link back to a folder above (".." or higher up) is not walked on either
// side, but it is an entry of its side: alone it makes the folders differ,
// against the same link it is equal, and against anything else it differs.
TEST_F(CompareRunTest, ALinkBackIsAnEntryOfItsSideThatIsNeverWalked) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> leftLinks, rightLinks;  // path, target
        std::vector<Node> leftExtra, rightExtra;
        QStringList rows;
        int differences;
    } cases[] = {
        {"left only", {{"real/loop_up", ".."}}, {}, {}, {},
         {"real/ | real/ r0 *", "real/f | real/f r0", "real/loop_up | real/loop_up#2 r2 *"}, 1},
        {"right only", {}, {{"real/loop_up", ".."}}, {}, {},
         {"real/ | real/ r0 *", "real/loop_up#2 | real/loop_up r2 *", "real/f | real/f r0"}, 1},
        {"left only, to the root two levels up", {{"real/sub/up", "../.."}}, {}, {{"real/sub/g"}}, {{"real/sub/g"}},
         {"real/ | real/ r0 *", "real/sub/ | real/sub/ r0 *", "real/sub/g | real/sub/g r0",
          "real/sub/up | real/sub/up#2 r2 *", "real/f | real/f r0"}, 1},
        {"right only, to the root two levels up", {}, {{"real/sub/up", "../.."}}, {{"real/sub/g"}}, {{"real/sub/g"}},
         {"real/ | real/ r0 *", "real/sub/ | real/sub/ r0 *", "real/sub/up#2 | real/sub/up r2 *",
          "real/sub/g | real/sub/g r0", "real/f | real/f r0"}, 1},
        {"the same link on both sides", {{"real/loop_up", ".."}}, {{"real/loop_up", ".."}}, {}, {},
         {"real/ | real/ r0", "real/f | real/f r0", "real/loop_up | real/loop_up r0"}, 0},
        {"links to two levels", {{"real/sub/up", "../.."}}, {{"real/sub/up", ".."}}, {{"real/sub/"}}, {{"real/sub/"}},
         {"real/ | real/ r0 *", "real/sub/ | real/sub/ r0 *", "real/sub/up | real/sub/up r2 *", "real/f | real/f r0"},
         1},
        {"the same length, another level", {{"real/sub/up", "../.."}}, {{"real/sub/up", "./.."}}, {{"real/sub/"}},
         {{"real/sub/"}},
         {"real/ | real/ r0 *", "real/sub/ | real/sub/ r0 *", "real/sub/up | real/sub/up r2 *", "real/f | real/f r0"},
         1},
        {"a link on the left, a folder on the right", {{"real/loop_up", ".."}}, {}, {}, {{"real/loop_up/g"}},
         {"real/ | real/ r0 *", "real/loop_up/#3 | real/loop_up/ r0 *", "real/loop_up/g#3 | real/loop_up/g r2 *",
          "real/f | real/f r0", "real/loop_up | real/loop_up#2 r2 *"}, 2},
        {"a folder on the left, a link on the right", {}, {{"real/loop_up", ".."}}, {{"real/loop_up/g"}}, {},
         {"real/ | real/ r0 *", "real/loop_up/ | real/loop_up/#3 r0 *", "real/loop_up/g | real/loop_up/g#3 r2 *",
          "real/loop_up#2 | real/loop_up r2 *", "real/f | real/f r0"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(path("l")).removeRecursively();
        QDir(path("r")).removeRecursively();
        std::vector<Node> left{{"real/f"}}, right{{"real/f"}};
        left.insert(left.end(), c.leftExtra.begin(), c.leftExtra.end());
        right.insert(right.end(), c.rightExtra.begin(), c.rightExtra.end());
        makeTree(path("l"), left);
        makeTree(path("r"), right);
        for (const auto& [side, links] : {std::pair{"l/", &c.leftLinks}, std::pair{"r/", &c.rightLinks}}) {
            for (const auto& [at, target] : *links) {
                ASSERT_EQ(::symlink(target, native(path(QString(side) + at)).constData()), 0);
                setMtime(path(QString(side) + at), kT0);
            }
        }
        for (const char* folder : {"l/real/sub", "r/real/sub", "l/real/loop_up", "r/real/loop_up", "l/real", "r/real"})
            if (QFileInfo(path(folder)).isDir() && !QFileInfo(path(folder)).isSymLink()) setMtime(path(folder), kT0);
        // Both orders of the roots.
        for (const bool swapped : {false, true}) {
            SCOPED_TRACE(swapped ? "right against left" : "left against right");
            const Outcome o = swapped ? run(path("r"), path("l")) : run(path("l"), path("r"));
            EXPECT_EQ(o.differences, c.differences);
            EXPECT_EQ(o.errors, 0);
            if (!swapped) {
                EXPECT_EQ(o.rows, c.rows);
            }
        }
    }
}

// ---- input that changes while it is read -----------------------------------

struct FolderReadHookGuard {
    ~FolderReadHookGuard() { setFolderReadHook({}); }
};

const QString kChanged = kNotEqual + " (changed while it was read)";

// A file replaced right after its open, before anything looked at it (an
// editor that renames the old file away and writes the new one), on
// either side, read by the loop or by a worker: a stat made after the
// open holds the rename already, and only the name tells that the file
// read is no longer the one there. The new file keeps size and time.
TEST_F(CompareRunTest, AFileReplacedRightAfterItsOpenIsNeverEqual) {
    FolderReadHookGuard guard;
    const QByteArray was = blocks(3), now = blocks(3, 1);
    for (const TFolderRead opened : {TFolderRead::LeftOpened, TFolderRead::RightOpened}) {
        const QString side = opened == TFolderRead::LeftOpened ? "l" : "r";
        for (const int workers : {0, 2}) {
            SCOPED_TRACE(QString("%1, %2 workers").arg(side).arg(workers).toStdString());
            for (const char* root : {"l", "r"}) {
                QDir(path(root)).removeRecursively();
                // The workers begin behind the first file.
                makeTree(path(root), {{"d/e", was}, {"d/f", was}});
            }
            const QString victim = path(side + "/d/f");
            std::atomic<bool> replaced{false};
            setFolderReadHook([&](const QString& leftPath, TFolderRead point) {
                if (point != opened || !leftPath.endsWith("/d/f") || replaced.exchange(true)) return;
                ASSERT_EQ(::rename(native(victim).constData(), native(victim + "~").constData()), 0);
                makeTree(path(side), {{"d/f", now}});
            });
            const Outcome o = run(path("l"), path("r"), [&](TCompareRun& r) {
                r.ReadAheadWorkers = workers;
                r.ReadAheadAwaited = true;
            });
            setFolderReadHook({});
            EXPECT_TRUE(replaced.load());
            EXPECT_EQ(o.differences, 1);
            EXPECT_EQ(o.results.filter(kNotEqual).size(), 1) << qPrintable(o.results.join('\n'));
        }
    }
}

// A folder replaced by a rename while the run reads in it (as a checkout
// or a sync replaces one), or a root given as a link and switched to
// another tree by renaming a new link over it, on either side: the run
// reads on through the folder it holds, whose name no longer leads to it.
// Whatever its files gave, the trees are not equal, and the log says why.
TEST_F(CompareRunTest, AFolderOrARootLinkReplacedWhileItIsReadIsNeverEqual) {
    FolderReadHookGuard guard;
    const std::vector<Node> tree{{"d/a", blocks(2)}, {"d/b", blocks(2)}};
    const std::vector<Node> saved{{"d/a", blocks(2)}, {"d/b", blocks(2, 1)}};
    struct Case {
        const char* name;
        QString side;
        bool link;
        QString changedFolder;  // as the log names it, below the left root
    } cases[] = {
        {"left folder", "l", false, "d/"},
        {"right folder", "r", false, "d/"},
        {"left root link", "l", true, ""},
        // A root without files of its own comes last: its right listing is
        // of the new tree, and it is d, read in the old one, that is told.
        {"right root link", "r", true, "d/"},
    };
    for (const Case& c : cases) {
        for (const int workers : {0, 2}) {
            SCOPED_TRACE(QString("%1, %2 workers").arg(c.name).arg(workers).toStdString());
            for (const char* old : {"l", "r", "l1", "r1", "l2", "r2", "l.new", "r.new"}) {
                QFile::remove(path(old));
                QDir(path(old)).removeRecursively();
            }
            for (const QString root : {"l", "r"}) {
                if (!c.link) {
                    makeTree(path(root), tree);
                    continue;
                }
                makeTree(path(root + "1"), tree);
                makeTree(path(root + "2"), saved);
                ASSERT_EQ(::symlink(qPrintable(root + "1"), native(path(root)).constData()), 0);
            }
            std::atomic<bool> replaced{false};
            setFolderReadHook([&](const QString& leftPath, TFolderRead point) {
                if (point != TFolderRead::Block || !leftPath.endsWith("/d/a") || replaced.exchange(true)) return;
                if (c.link) {
                    ASSERT_EQ(::symlink(qPrintable(c.side + "2"), native(path(c.side + ".new")).constData()), 0);
                    ASSERT_EQ(::rename(native(path(c.side + ".new")).constData(), native(path(c.side)).constData()),
                              0);
                } else {
                    ASSERT_EQ(::rename(native(path(c.side + "/d")).constData(), native(path(c.side + "/d~")).constData()),
                              0);
                    makeTree(path(c.side), saved);
                }
            });
            const Outcome o = run(path("l"), path("r"), [&](TCompareRun& r) {
                r.ReadAheadWorkers = workers;
                r.ReadAheadAwaited = true;
            });
            setFolderReadHook({});
            EXPECT_TRUE(replaced.load());
            EXPECT_GE(o.differences, 1);
            EXPECT_TRUE(o.results.contains(kChanged)) << qPrintable(o.log.join('\n'));
            EXPECT_TRUE(o.log.contains("Compare " + path("l/" + c.changedFolder))) << qPrintable(o.log.join('\n'));
            // The folder's row shows it.
            EXPECT_TRUE(o.rows.contains("d/ | d/ r0 *")) << qPrintable(o.rows.join('\n'));
            EXPECT_EQ(o.errors, 0);
        }
    }
}

// An archive on either side saved by a rename or written over while the
// run reads its members (its times put back): what was read is not what
// the archive holds, and the trees are not equal.
TEST_F(CompareRunTest, AnArchiveSavedOrWrittenOverWhileItIsReadIsNeverEqual) {
    FolderReadHookGuard guard;
    makeTree(path("one"), {{"d/a", blocks(2)}, {"d/b", blocks(2)}});
    makeTree(path("two"), {{"d/a", blocks(2, 0)}, {"d/b", blocks(2, 1)}});
    for (const char* tree : {"one", "two"})
        ASSERT_TRUE(tandex::testing::RunShell(QString("zip -qrX ../%1.zip d && tar cf ../%1.tar d").arg(tree),
                                              path(tree)));
    for (const QString kind : {".zip", ".tar"}) {
        for (const bool rename : {true, false}) {
            for (const QString side : {"l", "r"}) {
                SCOPED_TRACE(QString("%1 %2 on %3").arg(kind, rename ? "saved by rename" : "written over", side)
                                 .toStdString());
                for (const char* root : {"l", "r"}) {
                    QFile::remove(path(root + kind));
                    ASSERT_TRUE(QFile::copy(path("one" + kind), path(root + kind)));
                }
                const QString victim = path(side + kind);
                std::atomic<bool> replaced{false};
                setFolderReadHook([&](const QString& leftPath, TFolderRead point) {
                    if (point != TFolderRead::Block || !leftPath.endsWith("/d/a") || replaced.exchange(true)) return;
                    struct stat was;
                    ASSERT_EQ(::stat(native(victim).constData(), &was), 0);
                    QFile other(path("two" + kind));
                    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
                    QFile f(rename ? victim + ".new" : victim);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(other.readAll());
                    f.close();
                    if (rename) {
                        ASSERT_EQ(::rename(native(victim + ".new").constData(), native(victim).constData()), 0);
                    }
                    const timespec times[2] = {was.st_atim, was.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, native(victim).constData(), times, 0), 0);
                });
                const Outcome o = run(path("l" + kind), path("r" + kind));
                setFolderReadHook({});
                EXPECT_TRUE(replaced.load());
                EXPECT_GE(o.differences + o.errors, 1);
                EXPECT_TRUE(o.results.contains(kChanged)) << qPrintable(o.log.join('\n'));
            }
        }
    }
}

// A gzipped or bzipped tar on either side is unpacked once in a run, its
// contents compared included: the root's check, the walk and the
// comparison open it one after another and share that one load. One
// written over between the walk's load and the comparison's open (its
// times put back) is loaded again, and is never equal.
TEST_F(CompareRunTest, APackedTarIsUnpackedOnceARun) {
    FolderReadHookGuard guard;
    fz::FZSetArchiveOptions(false, true, 1, "*.tgz;*.tbz", QString());
    const struct Restore {
        ~Restore() { fz::FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString()); }
    } restore;
    makeTree(path("t"), {{"d/a", blocks(2)}, {"d/b", blocks(3)}});
    makeTree(path("u"), {{"d/a", blocks(2, 1)}, {"d/b", blocks(3)}});
    for (const char* tree : {"t", "u"})
        ASSERT_TRUE(tandex::testing::RunShell(QString("tar czf ../%1.tgz d && tar cjf ../%1.tbz d").arg(tree),
                                              path(tree)));
    for (const QString kind : {".tgz", ".tbz"}) {
        for (const bool left : {true, false}) {
            for (const bool changed : {false, true}) {
                SCOPED_TRACE(QString("%1 on the %2%3")
                                 .arg(kind, left ? "left" : "right", changed ? ", written over" : "")
                                 .toStdString());
                QFile::remove(path("a" + kind));
                ASSERT_TRUE(QFile::copy(path("t" + kind), path("a" + kind)));
                const QString archive = path("a" + kind), folder = path("t");
                const QString l = left ? archive : folder, r = left ? folder : archive;
                const qint64 before = tandex::archive::PackedPassCount();
                ASSERT_EQ(fz::FZCheckPath(l), 0);
                ASSERT_EQ(fz::FZCheckPath(r), 0);
                const Outcome o = run(l, r, [&](TCompareRun&) {
                    if (!changed) return;
                    struct stat was;
                    ASSERT_EQ(::stat(native(archive).constData(), &was), 0);
                    QFile other(path("u" + kind));
                    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
                    QFile f(archive);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(other.readAll());
                    f.close();
                    const timespec times[2] = {was.st_atim, was.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, native(archive).constData(), times, 0), 0);
                });
                EXPECT_EQ(o.errors, 0) << qPrintable(o.log.join('\n'));
                if (changed) {
                    // The walk listed the left one as it was before: the
                    // run says so. The right one is listed by the
                    // comparison alone, as it is now.
                    EXPECT_GE(o.differences, 1);
                    if (left) {
                        EXPECT_TRUE(o.results.contains(kChanged)) << qPrintable(o.log.join('\n'));
                    }
                } else {
                    EXPECT_EQ(tandex::archive::PackedPassCount() - before, 1);
                    EXPECT_EQ(o.differences, 0) << qPrintable(o.rows.join('\n'));
                }
            }
        }
    }
}

// ---- against diff ----------------------------------------------------------------

// The files diff -rq reports, "Only in" folders by the files they hold.
std::set<QString> diffFiles(const QString& left, const QString& right) {
    QProcess diff;
    diff.start("diff", {"-rq", left, right});
    diff.waitForFinished(120000);
    std::set<QString> files;
    for (const QString& line : QString::fromUtf8(diff.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts)) {
        if (line.startsWith("Files ")) {
            files.insert(line.mid(6, line.indexOf(" and ") - 6).mid(left.size() + 1));
        } else if (line.startsWith("Only in ")) {
            const qsizetype cut = line.indexOf(": ");
            const QString folder = line.mid(8, cut - 8), entry = folder + "/" + line.mid(cut + 2);
            const QString root = entry.startsWith(left + "/") ? left : right;
            QStringList found{entry};
            if (QFileInfo(entry).isDir()) {
                QProcess find;
                find.start("find", {entry, "-type", "f"});
                find.waitForFinished(60000);
                found = QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
            }
            for (const QString& f : found) files.insert(f.mid(root.size() + 1));
        }
    }
    return files;
}

std::set<QString> differingFiles(const engine::PaneStores& st) {
    std::set<QString> files;
    for (int i = 0; i < st.FolderEntryCount; ++i) {
        const engine::TFolderEntry* l = st.FolderEntries[1][i];
        const engine::TFolderEntry* r = st.FolderEntries[2][i];
        const engine::TFolderEntry* e = l->Empty ? r : l;
        if (e->Differs && !e->FolderState) files.insert(e->Path);
    }
    return files;
}

// Edits, same-size edits, added, removed and case-renamed files.
void changeTree(const QString& root, quint32 seed) {
    QProcess find;
    find.start("find", {root, "-type", "f"});
    find.waitForFinished(60000);
    QStringList files = QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    files.sort();
    QRandomGenerator rng(seed);
    for (int i = 0; i < 60 && !files.isEmpty(); ++i) {
        const QString f = files.takeAt(int(rng.bounded(files.size())));
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        QByteArray data = file.readAll();
        switch (i % 5) {
            case 0:
                data.insert(rng.bounded(data.size() + 1), "edited");
                break;
            case 1:
                if (!data.isEmpty()) data[rng.bounded(data.size())] ^= 1;
                break;
            case 2:
                file.close();
                QFile::remove(f);
                continue;
            case 3: {
                file.close();
                const QString name = f.mid(f.lastIndexOf('/') + 1);
                const QString other = f.left(f.lastIndexOf('/') + 1) + name.toUpper();
                if (other != f && !QFile::exists(other)) QFile::rename(f, other);
                continue;
            }
            default:
                file.close();
                QFile added(f + ".added");
                ASSERT_TRUE(added.open(QIODevice::WriteOnly));
                added.write("new file");
                continue;
        }
        file.resize(0);
        file.seek(0);
        file.write(data);
    }
}

class CompareRunOracle : public CompareRunTest {
protected:
    void SetUp() override {
        CompareRunTest::SetUp();
        auto& s = config::AppSettings();
        s.FCContent = 8;
        s.FCDateTime = false;
        s.FCAttr = 0;
        s.FCGenLog = false;
    }
    void check(const QString& left, const QString& right) {
        const std::set<QString> expected = diffFiles(left, right);
        const Outcome o = run(left, right);
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(differingFiles(doc.Stores), expected);
        EXPECT_EQ(o.differences, int(expected.size()));
        EXPECT_EQ(o.errors, 0);
    }
};

TEST_F(CompareRunOracle, SeededRandomTreesDifferWhereDiffSaysSo) {
    for (quint32 seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        QRandomGenerator rng(seed);
        std::vector<Node> nodes;
        const QStringList folders{"", "a/", "a/b/", "c/", "c/d/e/", "F/", "f/"};
        for (int i = 0; i < 120; ++i) {
            const QString name = folders[int(rng.bounded(folders.size()))] + QString("n%1.%2").arg(i).arg(rng.bounded(5));
            QByteArray content(qint64(rng.bounded(3) == 0 ? rng.bounded(100000) : rng.bounded(64)), 'q');
            for (auto& c : content) c = char('a' + rng.bounded(4));
            nodes.push_back({name, content});
        }
        const QString l = path(QString("s%1/l").arg(seed)), r = path(QString("s%1/r").arg(seed));
        makeTree(l, nodes);
        ASSERT_TRUE(tandex::testing::RunShell("cp -a l r", path(QString("s%1").arg(seed))));
        changeTree(r, seed);
        check(l, r);
    }
}

TEST_F(CompareRunOracle, AChangedCopyOfTheLinuxHeadersDiffersWhereDiffSaysSo) {
    ASSERT_TRUE(tandex::testing::RunShell("cp -r /usr/include/linux l && find l -type l -delete && cp -a l r",
                                          dir.path()));
    changeTree(path("r"), 7);
    check(path("l"), path("r"));
}

// ---- other right sides ------------------------------------------------------------

class CompareRunRemote : public CompareRunOracle {};

TEST_F(CompareRunRemote, AZipOnTheRightGivesWhatTheFoldersGive) {
    makeTree(path("l"), {{"top.txt", "abc"}, {"deep/er/w.bin", "1234567"}, {"deep/v", "zz"}, {"same", "s"}});
    makeTree(path("r"), {{"top.txt", "abd"}, {"deep/er/w.bin", "12345678"}, {"ronly/x", "y"}, {"same", "s"}});
    ASSERT_TRUE(tandex::testing::RunShell("zip -qr ../r.zip .", path("r")));
    run(path("l"), path("r"));
    const std::set<QString> local = differingFiles(doc.Stores);
    EXPECT_EQ(local, (std::set<QString>{"top.txt", "deep/er/w.bin", "deep/v", "ronly/x"}));
    run(path("l"), path("r.zip"));
    EXPECT_EQ(differingFiles(doc.Stores), local);
}

// A read the user's Cancel broke off (an archive member unpacked at its
// open, a block read) is the run's cancel: nobody is asked, no error is
// counted or logged, no error text marks the row, and the file that was
// not compared whole is never equal.
TEST_F(CompareRunRemote, AReadBrokenOffByCancelEndsTheRunWithoutAnError) {
    config::AppSettings().ESMaxRetry = 3;
    const QByteArray big = blocks(96);
    makeTree(path("l"), {{"f", big}});
    makeTree(path("r"), {{"f", big}});
    ASSERT_TRUE(tandex::testing::RunShell("zip -qr ../r.zip .", path("r")));
    struct Case {
        const char* name;
        QString left, right;
        bool readFault;
    } cases[] = {
        {"left member unpacked", path("r.zip"), path("l"), false},
        {"right member unpacked", path("l"), path("r.zip"), false},
        {"left block read", path("l"), path("r"), true},
        // Cancel between two blocks of a local pair breaks off no read.
        {"local pair between blocks", path("l"), path("r"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int progress = 0;
        window.onFileProgress = [&](qint64) {
            if (!c.readFault && ++progress == 1) StopCompareRun();
        };
        // Left root takes slot 0: its second read ends as a cancelled one.
        if (c.readFault) fz::FZInjectFault(0, fz::foRead, 2, fz::errUserAborted);
        const Outcome o = run(c.left, c.right, [](TCompareRun& r) { r.ReadAheadWorkers = 0; });
        window.onFileProgress = nullptr;
        fz::FZResetAbort();
        if (!c.readFault) {
            EXPECT_GE(progress, 1);
        }
        EXPECT_EQ(o.rows, QStringList{"f | f r0 *"});
        EXPECT_EQ(o.errors, 0);
        EXPECT_EQ(o.errorCode, 0);
        EXPECT_EQ(o.runState, rsStopped);
        EXPECT_EQ(dialog.asks, 0);
        EXPECT_TRUE(o.results.filter("FC-Error").isEmpty()) << qPrintable(o.results.join('\n'));
    }
}

// A look-up on a remote side that the user's Cancel broke off (a folder's
// listing, a folder's time in its parent's listing) says nothing of what
// it looked for: the run ends as a cancelled one, no row shows an error
// text ("[Path not found]", "[File open error]") for it, and nothing is
// asked, counted or logged as an error. The server holds back each
// listing of the run in turn, on either side, and Cancel comes while it
// does; the walk's listings before the run are not the run's. The root is
// a subfolder: on the left, where the walk listed every folder of the
// tree, the root's time is still the run's to look up.
TEST_F(CompareRunRemote, ALookUpBrokenOffByCancelEndsTheRunWithoutAnError) {
    const std::vector<Node> tree{{"t/a/b/z", "z"}, {"t/f", "f"}};
    makeTree(path("l"), tree);
    makeTree(path("r"), tree);
    const QString ftp = "ftp://u@127.0.0.1/t/";
    const auto serve = [&](const QString& log, const QStringList& more) {
        QFile(log).open(QIODevice::WriteOnly);
        auto server = std::make_unique<tandex::testing::LocalServer>(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            path("r"), "--user", "u:p", "--log", log} + more);
        tandex::testing::UseLocalFtpProfile(server->port());
        return server;
    };
    const auto logLines = [](const QString& log) {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).split('\n') : QStringList{};
    };
    const auto listings = [&](const QString& log) {
        return int(logLines(log).filter(QRegularExpression("^(MLSD|LIST)")).size());
    };
    // The window's thread goes on with its events while a server holds a
    // listing back: the change of the server's log is one of them.
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    for (const auto& [left, right] : {std::pair{path("l/t"), ftp}, std::pair{ftp, path("l/t")}}) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        int walk = 0, all = 0;
        {
            const QString log = path("whole.log");
            const auto server = serve(log, {});
            ASSERT_GT(server->port(), 0);
            const Outcome whole = run(left, right, [&](TCompareRun&) { walk = listings(log); });
            ASSERT_EQ(whole.differences, 0);
            all = listings(log);
        }
        ASSERT_GT(all, walk);
        for (int held = walk; held < all; ++held) {
            SCOPED_TRACE(held);
            const QString log = path(QString("held%1.log").arg(held));
            const auto server = serve(log, {"--stall-data", "MLSD", "--stall-skip", QString::number(held)});
            ASSERT_GT(server->port(), 0);
            QFileSystemWatcher watcher({log});
            bool cancelled = false;
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, [&] {
                if (cancelled || !logLines(log).contains("stalled MLSD")) return;
                cancelled = true;
                StopCompareRun();
            });
            const Outcome o = run(left, right);
            fz::FZResetAbort();
            EXPECT_TRUE(cancelled);
            EXPECT_TRUE(o.rows.filter("#").isEmpty()) << qPrintable(o.rows.join('\n'));
            EXPECT_EQ(o.errors, 0);
            EXPECT_EQ(o.errorCode, 0);
            EXPECT_EQ(o.runState, rsStopped);
            EXPECT_EQ(dialog.asks, 0);
            EXPECT_TRUE(o.results.filter("FC-Error").isEmpty()) << qPrintable(o.results.join('\n'));
        }
    }
    config::setEventPump(nullptr);
    fz::FZSetFtpSiteHooks({}, {});
}

// "Skip" breaks off a remote file's download: only that file ends, with
// no verdict and no error, and the run goes on to the next one.
TEST_F(CompareRunRemote, AReadBrokenOffBySkipEndsOnlyThatFile) {
    config::AppSettings().FCGenLog = true;
    makeTree(path("l"), {{"a", blocks(8)}, {"b", "short"}});
    makeTree(path("r"), {{"a", blocks(8)}, {"b", "longer"}});
    const QString ftp = "ftp://u@127.0.0.1/";
    for (const auto& [left, right] : {std::pair{path("l"), ftp}, std::pair{ftp, path("l")}}) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        // A slow server: the download of "a" is still under way when its
        // first bytes are reported.
        const tandex::testing::LocalServer server(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            path("r"), "--user", "u:p", "--throttle", "32768"});
        ASSERT_GT(server.port(), 0);
        tandex::testing::UseLocalFtpProfile(server.port());
        TCompareRun* current = nullptr;
        int skips = 0;
        window.onFileProgress = [&](qint64 bytes) {
            if (bytes > 0 && current && current->LeftPath.endsWith("/a") && !current->SkipRequest && !skips++)
                skipFile(*current);
        };
        const Outcome o = run(left, right, [&](TCompareRun& r) { current = &r; });
        window.onFileProgress = nullptr;
        fz::FZResetAbort();
        EXPECT_EQ(skips, 1);
        // A listing gives the files in its own order.
        QStringList rows = o.rows, results = o.results;
        rows.sort();
        results.sort();
        EXPECT_EQ(rows, (QStringList{"a | a r0 *", "b | b r2 *"}));
        // Broken off in the download: not one block was compared.
        QStringList expected{kSkipped + detail("Entire file content", 0), kNotEqual + detail("No content compare", 0)};
        expected.sort();
        EXPECT_EQ(results, expected);
        EXPECT_EQ(o.files, 2);
        EXPECT_EQ(o.differences, 2);
        EXPECT_EQ(o.errors, 0);
        EXPECT_EQ(o.errorCode, 0);
        EXPECT_EQ(o.runState, rsComparing);
        EXPECT_EQ(dialog.asks, 0);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

// "Skip" while a server holds a download back (no reply to RETR, or a data
// connection that moves nothing) ends that wait at once, not at the
// time-out: the file is skipped without an error, and the next file is
// downloaded on the connection and compared. The server holds back the
// first RETR, or every one (each is skipped then).
TEST_F(CompareRunRemote, ASkipEndsADownloadTheServerHoldsBack) {
    config::AppSettings().FCGenLog = true;
    makeTree(path("l"), {{"a", blocks(8)}, {"b", "short"}, {"c", blocks(2)}});
    makeTree(path("r"), {{"a", blocks(8)}, {"b", "longer"}, {"c", blocks(2)}});
    const QString ftp = "ftp://u@127.0.0.1/";
    const QString log = path("server.log");
    const auto stalls = [&] {
        QFile file(log);
        return file.open(QIODevice::ReadOnly) ? int(QString::fromUtf8(file.readAll()).split('\n').count("stalled RETR"))
                                              : 0;
    };
    // The window's thread goes on with its events while the server holds
    // the download back: the change of the server's log is one of them.
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    struct Case {
        QStringList stall;
        int held;  // the downloads held back
    } cases[] = {{{"--stall", "RETR"}, 1}, {{"--stall-data", "RETR"}, 2}};
    for (const Case& c : cases) {
        for (const auto& [left, right] : {std::pair{path("l"), ftp}, std::pair{ftp, path("l")}}) {
            SCOPED_TRACE((c.stall.join(' ') + ": " + left + " | " + right).toStdString());
            QFile(log).open(QIODevice::WriteOnly | QIODevice::Truncate);
            const tandex::testing::LocalServer server(
                "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                                path("r"), "--user", "u:p", "--log", log} + c.stall);
            ASSERT_GT(server.port(), 0);
            tandex::testing::UseLocalFtpProfile(server.port());
            TCompareRun* current = nullptr;
            int skips = 0;
            QFileSystemWatcher watcher({log});
            QObject::connect(&watcher, &QFileSystemWatcher::fileChanged, [&] {
                if (!current || stalls() <= skips) return;
                ++skips;
                skipFile(*current);
            });
            const Outcome o = run(left, right, [&](TCompareRun& r) { current = &r; });
            fz::FZResetAbort();
            EXPECT_EQ(skips, c.held);
            EXPECT_EQ(o.results.filter(kSkipped + detail("Entire file content", 0)).size(), c.held);
            EXPECT_EQ(o.results.filter(kOk).size(), 2 - c.held);
            EXPECT_EQ(o.results.filter(kNotEqual + detail("No content compare", 0)).size(), 1);
            EXPECT_EQ(o.results.size(), 3) << qPrintable(o.results.join('\n'));
            EXPECT_EQ(o.files, 3);
            EXPECT_EQ(o.errors, 0);
            EXPECT_EQ(o.errorCode, 0);
            EXPECT_EQ(o.runState, rsComparing);
            EXPECT_EQ(dialog.asks, 0);
        }
    }
    config::setEventPump(nullptr);
    fz::FZSetFtpSiteHooks({}, {});
}

// An archive or FTP side is looked up by name on either side: each left
// file in its right folder's listing, each right entry in the walk's list
// of the left, both read once. The names read stay a few times the
// entries, where a scan for each name reads hundreds of times as many.
TEST_F(CompareRunRemote, ARemoteSideReadsEachNameOnceOnEitherSide) {
    config::AppSettings().FCContent = 0;
    std::vector<Node> nodes{{"top.txt", "t"}, {"many/", ""}};
    for (int i = 0; i < 400; ++i)
        nodes.push_back({QString("many/f%1.txt").arg(i), QByteArray::number(i)});
    makeTree(path("r"), nodes);
    nodes.back().content = "changed";
    nodes.push_back({"many/only-l.txt", "l"});
    makeTree(path("l"), nodes);
    ASSERT_TRUE(tandex::testing::RunShell("zip -qr ../r.zip .", path("r")));
    tandex::testing::LocalServer server(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                             path("r"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    const std::set<QString> differing{"many/f399.txt", "many/only-l.txt"};
    const Outcome local = run(path("l"), path("r"));
    ASSERT_EQ(differingFiles(doc.Stores), differing);
    EXPECT_EQ(local.remoteNamesRead, 0);
    const QString ftp = "ftp://u@127.0.0.1/";
    const std::pair<QString, QString> pairs[] = {
        {path("l"), path("r.zip")}, {path("l"), ftp}, {path("r.zip"), path("l")}, {ftp, path("l")}};
    for (const auto& [left, right] : pairs) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        const Outcome o = run(left, right);
        EXPECT_EQ(differingFiles(doc.Stores), differing);
        EXPECT_EQ(o.differences, 2);
        EXPECT_EQ(o.errors, 0);
        // Each name of the two folders read a few times at most.
        EXPECT_GE(o.remoteNamesRead, 400);
        EXPECT_LE(o.remoteNamesRead, 4 * 403);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

// Where names ignore case, a name still leads to the right file that has
// it exactly: "x_mark.h" and "x_MARK.h" are each compared with their own,
// not both with the first of them.
TEST_F(CompareRunRemote, NamesThatDifferInCaseAloneMeetTheirOwn) {
    config::AppSettings().FCContent = 0;
    ASSERT_TRUE(fz::FZArchiveOptions().ignoreCase);
    makeTree(
        path("l"),
        {{"x_mark.h", "lower"}, {"x_MARK.h", "UP"}, {"sub/README", "r"}, {"sub/Readme", "rr"}});
    ASSERT_TRUE(tandex::testing::RunShell("cp -a l r && cd r && zip -qr ../r.zip .", dir.path()));
    tandex::testing::LocalServer server(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                             path("r"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    for (const QString& right : {path("r.zip"), QString("ftp://u@127.0.0.1/")}) {
        SCOPED_TRACE(right.toStdString());
        const Outcome o = run(path("l"), right);
        EXPECT_EQ(differingFiles(doc.Stores), std::set<QString>{});
        EXPECT_EQ(o.files, 4);
        EXPECT_EQ(o.differences, 0);
        EXPECT_EQ(o.errors, 0);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

// The listings (MLSD, LIST) in a server's command log from seen on; seen
// moves to the log's end.
int listingsSince(const QString& log, qint64& seen) {
    QFile f(log);
    if (!f.open(QIODevice::ReadOnly)) return -1;
    f.seek(seen);
    int count = 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("MLSD") || line.startsWith("LIST")) ++count;
    seen = f.size();
    return count;
}

// A folder's time is its entry in its parent's listing; the server's root
// has no parent, so a flat root is listed once a run, on either side.
TEST_F(CompareRunRemote, AFlatFtpRootIsListedOnceOnEitherSide) {
    makeTree(path("l"), {{"a", "1"}, {"b", "22"}});
    makeTree(path("r"), {{"a", "1"}, {"b", "22"}});
    const QString log = path("ftp.log");
    tandex::testing::LocalServer server(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                             path("r"), "--user", "u:p", "--log", log});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    // The commands the server took since the last call.
    qint64 seen = 0;
    auto listings = [&] { return listingsSince(log, seen); };
    listings();
    const QString ftp = "ftp://u@127.0.0.1/";
    for (const auto& [left, right] : {std::pair{path("l"), ftp}, std::pair{ftp, path("l")}}) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        const Outcome o = run(left, right);
        EXPECT_EQ(o.differences, 0);
        EXPECT_EQ(o.errors, 0);
        EXPECT_EQ(listings(), 1);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

// A nested tree is listed once a folder on either side: a folder's time
// comes from its parent's listing that the walk or the run read already.
// The run makes no thread a listing: a tree three times as large takes as
// many threads as the small one. A folder that cannot be listed is still
// an error of the run, never an empty folder.
TEST_F(CompareRunRemote, ANestedFtpTreeIsListedOnceAFolderOnEitherSide) {
    config::AppSettings().FCContent = 0;
    QDir().mkpath(path("r"));
    const QString log = path("ftp.log");
    tandex::testing::LocalServer server(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                             path("r"), "--user", "u:p", "--log", log});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    // The listings the server gave since the last call.
    qint64 seen = 0;
    auto listings = [&] { return listingsSince(log, seen); };
    // Four folders for each of width, one to three deep, and the root.
    const auto treeOf = [](int width) {
        std::vector<Node> nodes{{"top", "t"}};
        for (int i = 0; i < width; ++i)
            for (const char* below : {"/f", "/x/f", "/x/y/f", "/z/f"})
                nodes.push_back({QString("d%1").arg(i) + below, QByteArray::number(i)});
        return nodes;
    };
    // Network work on the window's thread runs off it, as in the window.
    config::QtCoreEventPump pump;
    config::setEventPump(&pump);
    const QString ftp = "ftp://u@127.0.0.1/";
    for (const auto& [left, right] : {std::pair{path("l"), ftp}, std::pair{ftp, path("l")}}) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        std::map<int, long long> threads;
        for (const int width : {2, 6}) {
            SCOPED_TRACE(width);
            for (const char* side : {"l", "r"}) {
                QDir(path(side)).removeRecursively();
                makeTree(path(side), treeOf(width));
            }
            const qsizetype rows = run(path("l"), path("r")).rows.size();
            listings();
            const long long before = config::TWorkerThread::StartsMade();
            const Outcome o = run(left, right);
            threads[width] = config::TWorkerThread::StartsMade() - before;
            EXPECT_EQ(o.differences, 0) << qPrintable(o.rows.join('\n'));
            EXPECT_EQ(o.errors, 0);
            EXPECT_EQ(o.rows.size(), rows);
            EXPECT_EQ(listings(), 4 * width + 1);
        }
        EXPECT_EQ(threads[6], threads[2]);
    }
    config::setEventPump(nullptr);

    // A folder the server will not list, on either side.
    tandex::testing::LocalServer broken(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", path("r"),
                             "--user", "u:p", "--drop-list", "/d1/x", "--drop-list-times", "-1"});
    ASSERT_GT(broken.port(), 0);
    tandex::testing::UseLocalFtpProfile(broken.port());
    for (const auto& [left, right] : {std::pair{path("l"), ftp}, std::pair{ftp, path("l")}}) {
        SCOPED_TRACE((left + " | " + right).toStdString());
        const Outcome o = run(left, right);
        EXPECT_GT(o.errors, 0) << qPrintable(o.rows.join('\n'));
        EXPECT_NE(o.errorCode, 0);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

// Folders whose names differ only in case are two folders of an archive,
// as of the tree it was made from, though archive names ignore case: each
// side of the archive pairs with its own folder, never a mix of both.
TEST_F(CompareRunRemote, ArchivesWithCaseTwinFoldersGiveWhatTheTreeGives) {
    const std::vector<Node> tree{{"pkg/tool.py", "abc\n"},           {"pkg/a.txt", "x\n"},
                                 {"PKG/Tool.py", "hello, longer\n"}, {"PKG/b.txt", "yy\n"},
                                 {"PKG/sub/s.txt", "s\n"},           {"readme", "r\n"}};
    makeTree(path("l"), tree);
    makeTree(path("r"), tree);
    makeTree(path("r"), {{"PKG/Tool.py", "hello, LONGER\n"}, {"pkg/sub/new.txt", "n\n"}});
    ASSERT_TRUE(tandex::testing::RunShell(
        "tar cf ../r.tar . && tar czf ../r.tar.gz pkg PKG readme && zip -qr -X ../r.zip .",
        path("r")));
    ASSERT_TRUE(tandex::testing::RunShell(
        "tar cf ../l.tar . && zip -qr -X -D ../l.zip PKG pkg readme", path("l")));
    run(path("l"), path("r"));
    const std::set<QString> local = differingFiles(doc.Stores);
    EXPECT_EQ(local, (std::set<QString>{"PKG/Tool.py", "pkg/sub/new.txt"}));
    for (const char* archive : {"r.tar", "r.tar.gz", "r.zip"}) {
        SCOPED_TRACE(archive);
        Outcome o = run(path("l"), path(archive));
        EXPECT_EQ(differingFiles(doc.Stores), local);
        EXPECT_EQ(o.errors, 0);
        o = run(path(archive), path("l"));
        EXPECT_EQ(differingFiles(doc.Stores), local);
        EXPECT_EQ(o.errors, 0);
    }
    for (const char* archive : {"l.tar", "l.zip"}) {
        SCOPED_TRACE(archive);
        const Outcome o = run(path(archive), path("l"));
        EXPECT_EQ(differingFiles(doc.Stores), std::set<QString>{});
        EXPECT_EQ(o.differences, 0);
        EXPECT_EQ(o.files, int(tree.size()));
    }
}

// A zip made on MS-DOS parts folders at "\", and "c\\x41" is c/x41 as unzip
// extracts it: two zips that differ only in that member differ there.
TEST_F(CompareRunRemote, ZipsFromMsDosDifferInMembersNamedWithRunsOfBackslashes) {
    const QString make =
        "import zipfile\n"
        "for zipped in ['one', 'two']:\n"
        "    z = zipfile.ZipFile(zipped + '.zip', 'w')\n"
        "    for name, data in [('a.txt', 'same'), ('c' + chr(92) * 2 + 'x41', zipped)]:\n"
        "        i = zipfile.ZipInfo(name, (2020, 1, 1, 0, 0, 0)); i.create_system = 0\n"
        "        z.writestr(i, data)\n"
        "    z.close()\n";
    QFile script(path("make.py"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(make.toUtf8());
    script.close();
    // unzip warns of the backslashes (exit 1) and makes c/x41.
    ASSERT_TRUE(tandex::testing::RunShell(
        "/usr/bin/python3 make.py && mkdir x && cd x && { unzip -q ../one.zip; test -f c/x41; }",
        dir.path()));
    Outcome o = run(path("one.zip"), path("two.zip"));
    EXPECT_EQ(differingFiles(doc.Stores), std::set<QString>{"c/x41"});
    EXPECT_EQ(o.files, 2);
    o = run(path("one.zip"), path("x"));
    EXPECT_EQ(differingFiles(doc.Stores), std::set<QString>{});
    EXPECT_EQ(o.files, 2);
}

TEST_F(CompareRunRemote, AnFtpServerOnTheRightGivesWhatTheFoldersGive) {
    makeTree(path("l"), {{"top.txt", "abc"}, {"deep/er/w.bin", "1234567"}, {"deep/v", "zz"}, {"same", "s"}});
    makeTree(path("r"), {{"top.txt", "abd"}, {"deep/er/w.bin", "12345678"}, {"ronly/x", "y"}, {"same", "s"}});
    run(path("l"), path("r"));
    const std::set<QString> local = differingFiles(doc.Stores);
    tandex::testing::LocalServer server(
        "/usr/bin/python3",
        {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", path("r"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    const Outcome o = run(path("l"), "ftp://u@127.0.0.1/");
    fz::FZSetFtpSiteHooks({}, {});
    EXPECT_EQ(differingFiles(doc.Stores), local);
    EXPECT_EQ(o.errors, 0);
}

// A folder only on the left is a missing folder on an FTP right side, as
// on a local one, never an error of the run; a root that names the
// server's port reaches it, also where the stored profile names another.
TEST_F(CompareRunRemote, AnFtpRightSideLacksALeftOnlyFolderAsALocalOneDoes) {
    makeTree(path("l"), {{"same", "s"}, {"lonly/a", "a"}, {"lonly/deep/b", "b"}, {"both/c", "c"},
                         {"both/lonly/d", "d"}});
    makeTree(path("r"), {{"same", "s"}, {"both/c", "c"}, {"ronly/x", "y"}});
    const Outcome local = run(path("l"), path("r"));
    EXPECT_TRUE(local.rows.contains("lonly/a | lonly/a#3 r2 *")) << local.rows.join('\n').toStdString();
    tandex::testing::LocalServer server(
        "/usr/bin/python3",
        {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", path("r"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    const tandex::testing::ClosedPort refusing;
    struct Case {
        int profilePort;
        QString root;
    } cases[] = {
        {server.port(), "ftp://u@127.0.0.1/"},
        {refusing.port(), QString("ftp://u@127.0.0.1:%1/").arg(server.port())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root.toStdString());
        tandex::testing::UseLocalFtpProfile(c.profilePort);
        const Outcome o = run(path("l"), c.root);
        EXPECT_EQ(o.rows, local.rows);
        EXPECT_EQ(o.differences, local.differences);
        EXPECT_EQ(o.errors, 0);
        EXPECT_EQ(o.errorCode, 0);
    }
    fz::FZSetFtpSiteHooks({}, {});
}

}  // namespace
