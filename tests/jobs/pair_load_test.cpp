#include "jobs/pair_load.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/compare/line_keys.h"
#include "jobs/job_seams.h"
#include "tests/access/local_servers.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <functional>
#include <latch>
#include <new>
#include <stdexcept>
#include <thread>
#include <tuple>
#include <utility>

using namespace tandex::jobs;

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace engine = tandex::engine;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "pair_load_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

// Writes down what the load tells it; the steps with a default either run
// it (adding to it) or replace it, as a window does.
class RecordingListener : public TPairLoadListener {
public:
    bool replaceComparison = false;
    QStringList statusTexts;
    QStringList openErrors;
    QStringList rowEvents;
    int settledViews = 0;
    int comparisons = 0;

    void showStatusText(const QString& text) override { statusTexts << text; }
    void showOpenError(TPairLoad& load, int pane, const QString& path, int code) override {
        openErrors << QStringLiteral("%1 %2").arg(pane).arg(path);
        load.defaultShowOpenError(pane, path, code);
    }
    int settleViews(TPairLoad& load, int which) override {
        ++settledViews;
        return load.defaultSettleViews(which);
    }
    void calcDifferences(TPairLoad& load) override {
        ++comparisons;
        if (!replaceComparison) load.defaultCalcDifferences();
    }
    void binaryRowsCompared() override { rowEvents << QStringLiteral("binary compared"); }
    void textRowsLoaded(bool comparing) override {
        rowEvents << (comparing ? QStringLiteral("texts loaded, comparing") : QStringLiteral("texts loaded"));
    }
    void textRowsCompared() override { rowEvents << QStringLiteral("texts compared"); }
};

class PairLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        f.write(content);
        return path;
    }
    TPairLoadInput input(const QByteArray& left, const QByteArray& right) {
        TPairLoadInput in;
        in.Left = write("left", left);
        in.Right = write("right", right);
        return in;
    }

    QTemporaryDir dir;
};

// An exception that gives no reason.
struct Mute : std::exception {
    const char* what() const noexcept override { return ""; }
};

const QByteArray kBytes("\x01\x02\x00\x03head\x00\x00tail\xff\xfe", 16);

QByteArray changedAt(QByteArray bytes, int at) {
    bytes[at] = char(~bytes[at]);
    return bytes;
}

}  // namespace

TEST_F(PairLoadTest, ARunComparesTheInputsFilesUnderItsSwitches) {
    struct Case {
        const char* name;
        QByteArray left, right;
        std::function<void(engine::TextCompareOptions&)> switches;
        TPairVerdict verdict;
        int differences;
        bool binary;
    };
    const auto none = [](engine::TextCompareOptions&) {};
    const Case cases[] = {
        {"equal texts", "one\ntwo\n", "one\ntwo\n", none, TPairVerdict::Equal, 0, false},
        {"one line differs", "one\ntwo\nthree\n", "one\nTWO\nthree\n", none, TPairVerdict::Different, 1, false},
        {"a line added", "one\nthree\n", "one\ntwo\nthree\n", none, TPairVerdict::Different, 1, false},
        {"case ignored", "one\ntwo\nthree\n", "one\nTWO\nthree\n",
         [](engine::TextCompareOptions& o) { o.Keys.IgnoreCase = 1; }, TPairVerdict::Equal, 0, false},
        {"first line forced equal", "head 1\nsame\n", "head 2\nsame\n",
         [](engine::TextCompareOptions& o) { o.IgnoreFirstLines = 1; }, TPairVerdict::Equal, 0, false},
        {"columns ignored", "123abc\n", "999abc\n",
         [](engine::TextCompareOptions& o) { engine::LineKeys::ParseIgnoredColumns("1-3", o.Columns); },
         TPairVerdict::Equal, 0, false},
        {"equal binary files", kBytes, kBytes, none, TPairVerdict::Equal, 0, true},
        {"a byte differs", kBytes, changedAt(kBytes, 5), none, TPairVerdict::Different, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairLoadInput in = input(c.left, c.right);
        c.switches(in.Options);
        TPairLoad load;
        const TPairLoadResult result = load.Run(in);
        EXPECT_EQ(result.Verdict, c.verdict);
        EXPECT_EQ(result.Differences, c.differences);
        EXPECT_EQ(result.Binary, c.binary);
        EXPECT_EQ(result.OpenErrors, (std::array<int, 3>{}));
        EXPECT_FALSE(result.CompareCut);
        EXPECT_FALSE(result.BinaryCut);
        EXPECT_TRUE(result.Rows.empty());  // none asked for
    }
}

TEST_F(PairLoadTest, ARunListsTheDifferingRowsAsValues) {
    TPairLoad load;
    TPairLoadInput in = input("a\nb\nc\n", "a\nB\nc\nd\n");
    in.ListRows = true;
    TPairLoadResult text = load.Run(in);
    ASSERT_EQ(text.Rows.size(), 2u);
    EXPECT_EQ(text.Rows[0].Index, 1);
    EXPECT_TRUE(text.Rows[0].Sides[1].Present);
    EXPECT_EQ(text.Rows[0].Sides[1].Number, 2);
    EXPECT_EQ(text.Rows[0].Sides[1].Text, "b");
    EXPECT_EQ(text.Rows[0].Sides[2].Text, "B");
    EXPECT_EQ(text.Rows[1].Index, 3);
    EXPECT_FALSE(text.Rows[1].Sides[1].Present);
    EXPECT_EQ(text.Rows[1].Sides[2].Number, 4);
    EXPECT_EQ(text.Rows[1].Sides[2].Text, "d");
    EXPECT_EQ(DifferingRowLines(text, in), QStringList({"1:   2: b", "2:   2: B", "1:    : ", "2:   4: d"}));

    // A difference in the part of a long line past the limit is listed
    // with that line's number.
    const QByteArray longLine(9000, 'x');
    in = input("a\n" + longLine + "y\nz\n", "a\n" + longLine + "Y\nz\n");
    in.ListRows = true;
    const TPairLoadResult cutLine = load.Run(in);
    ASSERT_EQ(cutLine.Rows.size(), 1u);
    EXPECT_TRUE(cutLine.Rows[0].Sides[1].Continues);
    const QString rest = QString(9000 - 8192, u'x');
    EXPECT_EQ(DifferingRowLines(cutLine, in), QStringList({"1:   2: " + rest + "y", "2:   2: " + rest + "Y"}));

    // Binary rows carry their offsets; a limit in the input cuts them with
    // the limit row, which counts.
    QByteArray bytes(64, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
    in = input(bytes, changedAt(bytes, 20));
    in.ListRows = true;
    const TPairLoadResult binary = load.Run(in);
    ASSERT_EQ(binary.Rows.size(), 1u);
    EXPECT_EQ(binary.Rows[0].Index, 1);
    EXPECT_EQ(binary.Rows[0].Sides[1].Number, 16);
    EXPECT_EQ(binary.Rows[0].Sides[2].Number, 16);
    EXPECT_NE(binary.Rows[0].Sides[1].Text, binary.Rows[0].Sides[2].Text);
    EXPECT_EQ(binary.LastOffsets, (std::array<qint64, 3>{-1, 48, 48}));

    in.BinaryRowLimit = 1;
    const TPairLoadResult cut = load.Run(in);
    EXPECT_TRUE(cut.BinaryCut);
    EXPECT_EQ(cut.Verdict, TPairVerdict::Different);
    EXPECT_EQ(cut.Differences, 1);
    ASSERT_EQ(cut.Rows.size(), 1u);
    EXPECT_EQ(cut.Rows[0].Sides[1].Number, -1);
    EXPECT_EQ(cut.Rows[0].Sides[1].Text, engine::kMaxEntryText);
}

TEST_F(PairLoadTest, AFileThatCannotBeReadOrPicturesAreTheVerdict) {
    const QString there = write("there.txt", "one\n");
    const QString missing = dir.filePath("missing.txt");
    struct Case {
        QString left, right;
        TPairVerdict verdict;
        bool leftError, rightError;
    } cases[] = {
        {there, missing, TPairVerdict::RightFailed, false, true},
        {missing, there, TPairVerdict::LeftFailed, true, false},
        {missing, missing, TPairVerdict::LeftFailed, true, true},
        // Pictures by their names go to the window unopened.
        {dir.filePath("a.png"), dir.filePath("b.png"), TPairVerdict::NeedsWindow, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.left.toStdString() + " " + c.right.toStdString());
        TPairLoadInput in;
        in.Left = c.left;
        in.Right = c.right;
        TPairLoad load;
        const TPairLoadResult result = load.Run(in);
        EXPECT_EQ(result.Verdict, c.verdict);
        EXPECT_EQ(result.OpenErrors[1] != 0, c.leftError);
        EXPECT_EQ(result.OpenErrors[2] != 0, c.rightError);
    }
}

// A load cancelled on its way (the window's Cancel to a question, a
// converter cancelled) compared nothing: never "equal", whichever texts.
TEST_F(PairLoadTest, ALoadCancelledBeforeItsComparisonIsNoVerdict) {
    class CancellingListener : public TPairLoadListener {
        int settleViews(TPairLoad& load, int which) override {
            load.State.CancelFlag = true;
            return load.defaultSettleViews(which);
        }
    } cancelling;
    for (const auto& [left, right] : {std::pair("one\n", "two\n"), std::pair("one\n", "one\n")}) {
        SCOPED_TRACE(left + std::string(" ") + right);
        TPairLoad load(&cancelling);
        const TPairLoadResult result = load.Run(input(left, right));
        EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
        EXPECT_TRUE(result.CompareStopped);
    }
}

// A text comparison that throws counted nothing: no verdict, whether the
// exception gives a reason or none, or is of no standard kind at all; the
// result says so, and why.
TEST_F(PairLoadTest, ATextComparisonThatThrowsIsNoVerdictEvenWithoutAReason) {
    class ThrowingListener : public TPairLoadListener {
    public:
        std::function<void()> raise;
        void compareText(const QString&) override { raise(); }
    } throwing;
    struct Case {
        const char* name;
        std::function<void()> raise;
        const char* failure;
    } cases[] = {
        {"memory ran out", [] { throw std::bad_alloc(); }, "Error 8: Not Enough Memory"},
        {"a reason given", [] { throw std::runtime_error("no room for the keys"); }, "no room for the keys"},
        {"no reason given", [] { throw Mute(); }, "Error 1: Invalid function number"},
        {"no standard kind", [] { throw 7; }, "Error 1: Invalid function number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        throwing.raise = c.raise;
        TPairLoad load(&throwing);
        const TPairLoadResult result = load.Run(input("one\ntwo\n", "one\ntwo\n"));
        EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
        EXPECT_TRUE(result.CompareFailed);
        EXPECT_EQ(result.CompareFailure, QString::fromLatin1(c.failure));
        EXPECT_EQ(result.Differences, 0);
        // The next run that compares is the verdict again.
        throwing.raise = [] {};
        const TPairLoadResult again = load.Run(input("one\ntwo\n", "one\ntwo\n"));
        EXPECT_EQ(again.Verdict, TPairVerdict::Equal);
        EXPECT_FALSE(again.CompareFailed);
    }
}

// A comparison that did not take in both files whole found no difference
// in what it read: that is no verdict of equal files. A difference, an
// unreadable file or the pictures' own comparison is one.
TEST(PairVerdict, ACutOrStoppedComparisonWithoutADifferenceIsNoVerdict) {
    struct Case {
        const char* name;
        int differences;
        bool compareCut, binaryFailed, images;
        std::array<bool, 3> failed;
        TPairVerdict verdict;
        // Not null: the text comparison failed, saying this.
        const char* compareFailure = nullptr;
        bool compareStopped = false;
        std::array<bool, 3> changed{};
    } cases[] = {
        {"whole and equal", 0, false, false, false, {}, TPairVerdict::Equal},
        {"text cut at the row limit", 0, true, false, false, {}, TPairVerdict::Unsettled},
        {"binary comparison stopped", 0, false, true, false, {}, TPairVerdict::Unsettled},
        {"stopped after a difference", 2, false, true, false, {}, TPairVerdict::Different},
        {"pictures", 0, true, true, true, {}, TPairVerdict::Equal},
        {"right unreadable", 0, false, true, false, {false, false, true}, TPairVerdict::RightFailed},
        // A text comparison that failed counted nothing, whatever its
        // counters held: neither equal nor different.
        {"text comparison failed", 0, false, false, false, {}, TPairVerdict::Unsettled, "Error 8: Not Enough Memory"},
        {"failed beside a stale count", 5, false, false, false, {}, TPairVerdict::Unsettled, "Error 8: Not Enough Memory"},
        {"failed saying nothing", 0, false, false, false, {}, TPairVerdict::Unsettled, ""},
        {"text comparison stopped", 0, false, false, false, {}, TPairVerdict::Unsettled, nullptr, true},
        // Rows read alike of a file that changed under them are not it.
        {"left changed while read", 0, false, false, false, {}, TPairVerdict::Different, nullptr, false,
         {false, true, false}},
        {"right changed while read", 0, false, false, false, {}, TPairVerdict::Different, nullptr, false,
         {false, false, true}},
        {"changed, right unreadable", 0, false, false, false, {false, false, true}, TPairVerdict::RightFailed,
         nullptr, false, {false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairLoadResult r;
        r.Differences = c.differences;
        r.CompareCut = c.compareCut;
        r.BinaryFailed = c.binaryFailed;
        r.Images = c.images;
        r.CompareFailed = c.compareFailure != nullptr;
        r.CompareFailure = QString::fromLatin1(c.compareFailure);
        r.CompareStopped = c.compareStopped;
        r.ChangedWhileRead = c.changed;
        EXPECT_EQ(PairVerdict(c.failed, r), c.verdict);
    }
}

namespace {

// Ways a file changes under a read, each keeping the file's times as a
// tool that puts them back does (the change time still moves).
enum class TChange { SaveByRename, SameBytesByRename, OverwriteRead, RewriteEveryRead };

void changeFile(TChange change, const QString& path, const QByteArray& now) {
    const QByteArray name = QFile::encodeName(path);
    struct stat was;
    ASSERT_EQ(::stat(name.constData(), &was), 0);
    if (change == TChange::SaveByRename || change == TChange::SameBytesByRename) {
        // An editor's save: a new file renamed over the old one.
        QFile f(path + ".new");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(now);
        f.close();
        ASSERT_EQ(::rename(QFile::encodeName(path + ".new").constData(), name.constData()), 0);
    } else {
        // The bytes the read took first, written over in place.
        const int fd = ::open(name.constData(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, now.constData(), size_t(now.size()), 0), now.size());
        ::close(fd);
    }
    const timespec times[2] = {was.st_atim, was.st_mtim};
    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
}

struct HookGuard {
    ~HookGuard() { setPairReadHook({}); }
};

}  // namespace

// A file saved or written over while the load reads it, on either side,
// text or binary, is never "equal": the pair is read again and compared as
// the files are now; one that changes under every read differs. The change
// is made from the read path, after the first part of the file was read.
TEST_F(PairLoadTest, AFileChangedWhileItIsReadIsReadAgainAndNeverEqual) {
    const QByteArray text = "alpha\nbeta\ngamma\n";
    struct Kind {
        const char* name;
        QByteArray bytes, saved, firstPart;
        bool binary;
    } kinds[] = {
        {"text", text, "alpha\nbeta\nGAMMA\n", "ALPHA", false},
        {"binary", kBytes, changedAt(kBytes, 14), QByteArray(1, '\x7f'), true},
    };
    struct Case {
        TChange change;
        const char* name;
        TPairVerdict verdict;
        int differences;
        bool changedAtEnd;
    } cases[] = {
        {TChange::SaveByRename, "saved by rename", TPairVerdict::Different, 1, false},
        // Read again, the files are the same bytes: equal as they are now.
        {TChange::SameBytesByRename, "saved unchanged by rename", TPairVerdict::Equal, 0, false},
        {TChange::OverwriteRead, "read part written over", TPairVerdict::Different, 1, false},
        {TChange::RewriteEveryRead, "same bytes rewritten under every read", TPairVerdict::Different, 0, true},
    };
    HookGuard guard;
    for (const Kind& k : kinds) {
        for (const Case& c : cases) {
            for (const int side : {1, 2}) {
                SCOPED_TRACE(QString("%1, %2 on side %3").arg(k.name, c.name).arg(side).toStdString());
                const TPairLoadInput in = input(k.bytes, k.bytes);
                const QString victim = side == 1 ? in.Left : in.Right;
                int changes = 0;
                int lastRead = -1;
                int reads = 0;
                setPairReadHook([&](int pane) {
                    if (pane != side) return;
                    // The first part of each read of the side's file.
                    const int read = reads;
                    if (read == lastRead) return;
                    lastRead = read;
                    if (c.change != TChange::RewriteEveryRead && changes > 0) return;
                    ++changes;
                    switch (c.change) {
                    case TChange::SaveByRename: changeFile(c.change, victim, k.saved); break;
                    case TChange::SameBytesByRename: changeFile(c.change, victim, k.bytes); break;
                    case TChange::OverwriteRead: changeFile(c.change, victim, k.firstPart); break;
                    case TChange::RewriteEveryRead: changeFile(c.change, victim, k.bytes.left(1)); break;
                    }
                });
                class CountingListener : public TPairLoadListener {
                public:
                    explicit CountingListener(int& reads) : reads_(reads) {}
                    int settleViews(TPairLoad& load, int which) override {
                        ++reads_;
                        return load.defaultSettleViews(which);
                    }

                private:
                    int& reads_;
                } counting(reads);
                TPairLoad load(&counting);
                const TPairLoadResult result = load.Run(in);
                EXPECT_EQ(result.Binary, k.binary);
                EXPECT_EQ(result.Verdict, c.verdict);
                EXPECT_EQ(result.Differences, c.differences);
                std::array<bool, 3> changed{};
                changed[size_t(side)] = c.changedAtEnd;
                EXPECT_EQ(result.ChangedWhileRead, changed);
                // Read again after the change; the one that never stops
                // changing as often as a load reads a pair.
                EXPECT_EQ(reads, c.changedAtEnd ? TPairLoad::kPairReads : 2);
                EXPECT_EQ(changes, c.changedAtEnd ? TPairLoad::kPairReads : 1);
            }
        }
    }
}

// What a gzip file, a packed tar or an archive's member reads as rests on
// the archive or compressed file: one saved by a rename or written over
// while the load reads it (its times put back), on either side, makes the
// pair read again, and as it is now it differs. Never "equal".
TEST_F(PairLoadTest, AnArchiveOrCompressedFileChangedWhileItIsReadIsReadAgain) {
    for (const char* tree : {"one", "two"}) {
        QDir().mkpath(dir.filePath(tree));
        QFile f(dir.filePath(QString(tree) + "/c"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(tree) == "one" ? "alpha\nbeta\ngamma\n" : "alpha\nBETA\ngamma\n");
        f.close();
        ASSERT_TRUE(tandex::testing::RunShell(
            QString("gzip -nc c > ../%1.gz && tar czf ../%1.tar.gz c && zip -qX ../%1.zip c && tar cf ../%1.tar c")
                .arg(tree),
            dir.filePath(tree)));
    }
    struct Kind {
        const char* ending;
        const char* member;
        bool binary;
    } kinds[] = {{".gz", "", false}, {".tar.gz", "", true}, {".zip", "/c", false}, {".tar", "/c", false}};
    HookGuard guard;
    for (const Kind& k : kinds) {
        for (const bool rename : {true, false}) {
            for (const int side : {1, 2}) {
                SCOPED_TRACE(QString("%1 %2 on side %3").arg(k.ending, rename ? "saved by rename" : "written over")
                                 .arg(side)
                                 .toStdString());
                for (const char* name : {"left", "right"}) {
                    QFile::remove(dir.filePath(name + QString(k.ending)));
                    ASSERT_TRUE(QFile::copy(dir.filePath(QString("one") + k.ending), dir.filePath(name + QString(k.ending))));
                }
                TPairLoadInput in;
                in.Left = dir.filePath(QString("left") + k.ending) + k.member;
                in.Right = dir.filePath(QString("right") + k.ending) + k.member;
                const QString victim = dir.filePath((side == 1 ? "left" : "right") + QString(k.ending));
                int changes = 0;
                setPairReadHook([&](int pane) {
                    if (pane != side || changes++ > 0) return;
                    const QByteArray name = QFile::encodeName(victim);
                    struct stat was;
                    ASSERT_EQ(::stat(name.constData(), &was), 0);
                    QFile saved(dir.filePath(QString("two") + k.ending));
                    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
                    QFile f(rename ? victim + ".new" : victim);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
                    f.write(saved.readAll());
                    f.close();
                    if (rename) {
                        ASSERT_EQ(::rename(QFile::encodeName(victim + ".new").constData(), name.constData()), 0);
                    }
                    const timespec times[2] = {was.st_atim, was.st_mtim};
                    ASSERT_EQ(::utimensat(AT_FDCWD, name.constData(), times, 0), 0);
                });
                RecordingListener reads;
                TPairLoad load(&reads);
                const TPairLoadResult result = load.Run(in);
                setPairReadHook({});
                EXPECT_GT(changes, 0);
                EXPECT_EQ(result.Binary, k.binary);
                EXPECT_EQ(result.Verdict, TPairVerdict::Different);
                EXPECT_EQ(result.ChangedWhileRead, (std::array<bool, 3>{}));
                // Read again once, as the archive is now.
                EXPECT_EQ(reads.settledViews, 2);
            }
        }
    }
}

// The user's Cancel, which reaches a comparison through the progress
// service (the window's Cancel button), stops a binary comparison after
// its pass.
class PairLoadCancelTest : public PairLoadTest {
protected:
    void SetUp() override {
        PairLoadTest::SetUp();
        tandex::config::setProgressSink(&progress);
    }
    void TearDown() override { tandex::config::setProgressSink(nullptr); }

    tandex::config::SilentProgress progress;
};

// Equal bytes up to the cancel are no verdict of equal files, and the
// result says why.
TEST_F(PairLoadCancelTest, ABinaryComparisonCancelledIsNoVerdict) {
    QByteArray bytes(200000, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 % 251);
    TPairLoad load;
    progress.requestCancel();
    TPairLoadResult result = load.Run(input(bytes, bytes));
    EXPECT_TRUE(result.Binary);
    EXPECT_EQ(result.Differences, 0);
    EXPECT_TRUE(result.BinaryFailed);
    EXPECT_EQ(result.BinaryFailure, QStringLiteral("Aborted by User"));
    EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
    // Run through to the end, the same bytes are equal.
    progress.requestCancel(false);
    result = load.Run(input(bytes, bytes));
    EXPECT_FALSE(result.BinaryFailed);
    EXPECT_EQ(result.Verdict, TPairVerdict::Equal);
}

// A read the user's Cancel broke off (a remote file's) ends the binary
// comparison as cancelled: no open error is shown or reported, and the
// bytes read before it are no verdict.
TEST_F(PairLoadCancelTest, ABinaryReadBrokenOffByCancelIsNoErrorAndNoVerdict) {
    class RecordingListener : public TPairLoadListener {
    public:
        int openErrors = 0;
        void showOpenError(TPairLoad&, int, const QString&, int) override { ++openErrors; }
    } listener;
    QByteArray bytes(1 << 20, '\0');
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 13 % 251);
    TPairLoad load(&listener);
    HookGuard guard;
    bool armed = false;
    setPairReadHook([&](int pane) {
        if (pane != 1 || std::exchange(armed, true)) return;
        tandex::access::FZInjectFault(load.Document().SideSlots[1], tandex::access::foRead, 1,
                                      tandex::access::errUserAborted);
    });
    const TPairLoadResult result = load.Run(input(bytes, bytes));
    tandex::access::FZClearFaults();
    EXPECT_TRUE(armed);
    EXPECT_EQ(listener.openErrors, 0);
    EXPECT_TRUE(result.Binary);
    EXPECT_EQ(result.OpenErrors[1], 0);
    EXPECT_TRUE(result.BinaryFailed);
    EXPECT_EQ(result.BinaryFailure, QStringLiteral("Aborted by User"));
    EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
}

TEST_F(PairLoadTest, ListenerAddsToTheDefaultStepsOrReplacesThem) {
    const TPairLoadInput in = input("one\ntwo\n", "one\n2\n");

    RecordingListener adding;
    TPairLoad load(&adding);
    EXPECT_EQ(load.Run(in).Differences, 1);
    EXPECT_EQ(adding.settledViews, 1);
    EXPECT_EQ(adding.comparisons, 1);
    ASSERT_FALSE(adding.statusTexts.isEmpty());
    EXPECT_EQ(adding.statusTexts.first(), QStringLiteral("Calculating hashes..."));
    EXPECT_EQ(adding.statusTexts.last(), QString());
    // What happened to the rows, for the window to show.
    EXPECT_EQ(adding.rowEvents, QStringList({"texts loaded, comparing", "texts compared"}));

    // A listener that does the comparison its own way: the load runs none.
    RecordingListener replacing;
    replacing.replaceComparison = true;
    TPairLoad replaced(&replacing);
    EXPECT_EQ(replaced.Run(in).Differences, 0);
    EXPECT_EQ(replacing.comparisons, 1);
    EXPECT_TRUE(replacing.statusTexts.isEmpty());

    RecordingListener binary;
    TPairLoad binaryLoad(&binary);
    EXPECT_EQ(binaryLoad.Run(input(kBytes, changedAt(kBytes, 5))).Differences, 1);
    EXPECT_EQ(binary.rowEvents, QStringList({"binary compared"}));

    // The open error reaches the listener, and the default it adds to
    // keeps the failure and the code for the result.
    RecordingListener failing;
    TPairLoadInput broken = in;
    broken.Right = dir.filePath("missing.txt");
    TPairLoad failed(&failing);
    const TPairLoadResult result = failed.Run(broken);
    EXPECT_EQ(failing.openErrors, QStringList{QStringLiteral("2 ") + broken.Right});
    EXPECT_EQ(result.Verdict, TPairVerdict::RightFailed);
    EXPECT_NE(result.OpenErrors[2], 0);
    EXPECT_EQ(failed.State.FailedPaths[2], broken.Right);
}

namespace {

// Counts the times anything runs the event loop.
class CountingPump : public tandex::config::EventPump {
public:
    void processEvents() override { ++runs; }
    void setBusyCursor(bool) override {}
    int runs = 0;
};

// Stops the load from another thread at the comparison's first checkpoint.
class StoppingListener : public TPairLoadListener {
public:
    TPairLoad* load = nullptr;
    int checkpoints = 0;
    void compareCheckpoint() override {
        if (++checkpoints > 1 || !load) return;
        std::thread stopper([this] { load->Stop(); });
        stopper.join();
    }
};

// Lines no two of which are alike: the pairing by similarity scores pair
// after pair and finds none.
QByteArray unlikeLines(char letter, int count) {
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += QByteArray(1, letter) + QByteArray::number(i * 7919 % 100003) + ' ' +
                QByteArray(20 + i % 17, char(letter + i % 5)) + '\n';
    return text;
}

}  // namespace

// A long fuzzy comparison stops by the load's flag, with no event loop
// running anywhere, and a stopped comparison is no verdict of equal files.
TEST_F(PairLoadTest, AStoppedFuzzyComparisonStopsWithoutTheEventLoopAndIsNoVerdict) {
    CountingPump pump;
    tandex::config::setEventPump(&pump);
    TPairLoadInput in = input(unlikeLines('a', 3000), unlikeLines('q', 3000));
    in.Options.Fuzzy = true;
    in.Options.Similarity = 85;
    in.Options.FuzzyTimeLimit = 600;
    StoppingListener listener;
    TPairLoad load(&listener);
    listener.load = &load;
    const TPairLoadResult result = load.Run(in);
    tandex::config::setEventPump(nullptr);
    EXPECT_GE(listener.checkpoints, 1);
    EXPECT_EQ(pump.runs, 0);
    EXPECT_TRUE(result.CompareStopped);
    EXPECT_EQ(result.Differences, 0);
    EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
    EXPECT_EQ(load.Compare().FuzzyStopState, 3);

    // The next run clears the stop: the same files differ, line by line.
    listener.load = nullptr;
    TPairLoad again;
    in.Options.Fuzzy = false;
    const TPairLoadResult whole = again.Run(in);
    EXPECT_FALSE(whole.CompareStopped);
    EXPECT_EQ(whole.Verdict, TPairVerdict::Different);
}

// Loads with documents of their own keep what each read and compared side
// by side, and find what the program-wide load finds alone.
TEST_F(PairLoadTest, TwoLoadsOfTheirOwnKeepTheirDocumentsApart) {
    TPairLoadInput first = input("a\nb\nc\n", "a\nB\nc\nd\n");
    first.ListRows = true;
    first.Options.InlineDetail = engine::idChars;
    TPairLoadInput second;
    second.Left = write("left2", "one\ntwo\nthree\nfour\n");
    second.Right = write("right2", "one\n2\nthree\n");
    second.ListRows = true;
    second.Options.InlineDetail = engine::idChars;

    TPairLoad shared;
    const QStringList aloneFirst = DifferingRowLines(shared.Run(first), first);
    const QStringList aloneSecond = DifferingRowLines(shared.Run(second), second);

    TPairLoad one, two;
    const TPairLoadResult r1 = one.Run(first);
    const TPairLoadResult r2 = two.Run(second);
    EXPECT_EQ(DifferingRowLines(r1, first), aloneFirst);
    EXPECT_EQ(DifferingRowLines(r2, second), aloneSecond);
    EXPECT_NE(aloneFirst, aloneSecond);
    // The first document still holds its own rows, marks and counts.
    EXPECT_NE(&one.Document(), &two.Document());
    EXPECT_EQ(one.Document().LineCount[2], 4);
    EXPECT_EQ(one.Document().TextLines[2][1]->Text, QStringLiteral("B"));
    EXPECT_TRUE(one.Document().TextLines[1][1]->Differs);
    EXPECT_EQ(one.Compare().GetDifferentLineCount(), 2);
    EXPECT_EQ(two.Compare().GetDifferentLineCount(), 2);
    TPairLoadResult again;
    again.Differences = r1.Differences;
    CollectPairRows(again, true, one.Document());
    EXPECT_EQ(DifferingRowLines(again, first), aloneFirst);
}

namespace {

// Fills a load's document with a pair of texts of lines: the right one
// changes every seventh line and lacks every eleventh, from a start that
// differs by variant.
void fillPair(TPairLoad& load, int lines, int variant) {
    engine::PaneStores& doc = load.Document();
    for (int pane = 1; pane <= 2; ++pane) {
        auto& store = doc.TextLines[size_t(pane)];
        store.Clear();
        int count = 0;
        for (int i = 0; i < lines; ++i) {
            if (pane == 2 && (i + variant) % 11 == 0) continue;
            QString text = QStringLiteral("line %1 of the text, variant %2").arg(i).arg(variant);
            if (pane == 2 && (i + variant) % 7 == 0) text += QStringLiteral(" changed");
            engine::TTextLine* line = store.New(count);
            line->Text = text;
            line->LineNumber = ++count;
        }
        doc.LineCount[size_t(pane)] = count;
    }
    doc.UpdateMaxLineCount();
}

QStringList differingRows(const TPairLoad& load) { return DifferingRowLines(load.Result(true), TPairLoadInput{}); }

// A load on a thread of its own shows no progress; it counts what it is told.
class ThreadListener : public TPairLoadListener {
public:
    void compareText(const QString&) override {}
    void compareStart(qint64) override { ++starts; }
    void compareStep(qint64) override {}
    int starts = 0;
};

}  // namespace

// Two loads of their own compare at the same time, each on a thread of its
// own, and each finds what it finds alone: no line, row, count or engine
// of one comparison is the other's.
TEST_F(PairLoadTest, TwoLoadsOfTheirOwnCompareAtOnceOnTwoThreads) {
    engine::TextCompareOptions options;
    options.InlineDetail = engine::idChars;
    const engine::TextLineFilter filter;
    constexpr int kLines = 6000;
    std::array<QStringList, 2> alone;
    std::array<int, 2> aloneBlocks{};
    for (int variant = 0; variant < 2; ++variant) {
        TPairLoad load;
        fillPair(load, kLines, variant);
        ASSERT_TRUE(load.compareTexts(options, filter));
        alone[size_t(variant)] = differingRows(load);
        aloneBlocks[size_t(variant)] = load.Compare().GetDiffBlockCount();
    }
    ASSERT_NE(alone[0], alone[1]);
    ASSERT_GT(alone[0].size(), 1000);

    std::array<ThreadListener, 2> listeners;
    TPairLoad one(&listeners[0]), two(&listeners[1]);
    fillPair(one, kLines, 0);
    fillPair(two, kLines, 1);
    std::latch start(2);
    std::array<bool, 2> ran{};
    const auto run = [&](TPairLoad& load, bool& done) {
        start.arrive_and_wait();
        done = load.compareTexts(options, filter);
    };
    std::thread first(run, std::ref(one), std::ref(ran[0]));
    std::thread second(run, std::ref(two), std::ref(ran[1]));
    first.join();
    second.join();
    EXPECT_TRUE(ran[0] && ran[1]);
    EXPECT_GT(listeners[0].starts, 0);
    EXPECT_GT(listeners[1].starts, 0);
    EXPECT_EQ(differingRows(one), alone[0]);
    EXPECT_EQ(differingRows(two), alone[1]);
    EXPECT_EQ(one.Compare().GetDiffBlockCount(), aloneBlocks[0]);
    EXPECT_EQ(two.Compare().GetDiffBlockCount(), aloneBlocks[1]);
    EXPECT_NE(&one.Engines(), &two.Engines());
}

// A load of its own compares binary files with a binary comparison of its
// own: another load's run leaves its totals and its result as they were.
TEST_F(PairLoadTest, ALoadOfItsOwnKeepsItsBinaryComparison) {
    TPairLoadInput differing = input(kBytes, changedAt(kBytes, 5) + "more");
    TPairLoad one;
    const TPairLoadResult r1 = one.Run(differing);
    ASSERT_TRUE(r1.Binary);
    const QString summary = one.Binary().BinaryDiffSummary();
    TPairLoadInput equal;
    equal.Left = write("same1", kBytes);
    equal.Right = write("same2", kBytes);
    TPairLoad two;
    EXPECT_EQ(two.Run(equal).Verdict, TPairVerdict::Equal);
    EXPECT_NE(&one.Binary(), &two.Binary());
    EXPECT_EQ(one.Binary().BinaryDiffSummary(), summary);
    EXPECT_NE(summary, two.Binary().BinaryDiffSummary());
    EXPECT_EQ(one.Result(false).Differences, r1.Differences);
    EXPECT_EQ(one.Result(false).Verdict, TPairVerdict::Different);
}

// A load reads what its input holds and nothing of the program's settings:
// two loads with different inputs each find their own result in one
// process while the settings hold a third thing, which the loads leave as
// it was.
TEST_F(PairLoadTest, ALoadReadsOnlyItsInputNotTheSettings) {
    auto& settings = tandex::config::AppSettings();
    const tandex::config::TAppSettings saved = settings;
    struct Restore {
        tandex::config::TAppSettings& settings;
        const tandex::config::TAppSettings& saved;
        ~Restore() { settings = saved; }
    } restore{settings, saved};
    settings.BCHEXBytes = 300;  // out of range: a load does not store the width it takes
    settings.BCOffsetAddr = false;
    settings.BCShowNoCtrl = settings.BCShowNoExt = false;
    settings.ICShowPNG = false;
    settings.TEVisibleTAB = true;
    settings.FFTIndex[0] = 8;  // every ".txt" file is binary
    settings.FFTFiles[0] = QStringLiteral("*.txt");
    settings.TEHideLines = false;
    settings.TEMatchLFCase = false;

    {
        SCOPED_TRACE("the binary comparison's width and numbering");
        QByteArray bytes(64, '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        TPairLoadInput narrow = input(bytes, changedAt(bytes, 20));
        narrow.ListRows = true;
        narrow.Settings.HexBytes = 8;
        TPairLoadInput wide = narrow;
        wide.Settings.HexBytes = 32;
        wide.Settings.OffsetAddresses = false;
        TPairLoad one, two;
        const TPairLoadResult r1 = one.Run(narrow), r2 = two.Run(wide);
        ASSERT_EQ(r1.Rows.size(), 1u);
        ASSERT_EQ(r2.Rows.size(), 1u);
        EXPECT_EQ(r1.Rows[0].Sides[1].Text.size(), 4 * 8 + 2);
        EXPECT_EQ(r1.Rows[0].Sides[1].Number, 16);  // the offset of the row holding byte 20
        EXPECT_EQ(r2.Rows[0].Sides[1].Text.size(), 4 * 32 + 2);
        EXPECT_EQ(r2.Rows[0].Sides[1].Number, 1);  // the row's number
        // Bytes beyond ASCII shown as the input says.
        TPairLoadInput shownAsIs = narrow;
        shownAsIs.Settings.HexNoCtrl = shownAsIs.Settings.HexNoExt = false;
        const TPairLoadResult r3 = one.Run(shownAsIs);
        ASSERT_EQ(r3.Rows.size(), 1u);
        EXPECT_NE(r3.Rows[0].Sides[1].Text, r1.Rows[0].Sides[1].Text);
        EXPECT_EQ(DifferingRowLines(r1, narrow).first(), QStringLiteral("1:  10: ") + r1.Rows[0].Sides[1].Text);
        EXPECT_EQ(DifferingRowLines(r2, wide).first(), QStringLiteral("1:   1: ") + r2.Rows[0].Sides[1].Text);
        EXPECT_EQ(settings.BCHEXBytes, 300);
    }
    {
        SCOPED_TRACE("pictures and the file-type rules");
        TPairLoadInput pictures;
        pictures.Left = dir.filePath("a.png");
        pictures.Right = dir.filePath("b.png");
        TPairLoadInput noPictures = pictures;
        noPictures.Settings.ShowPng = false;
        TPairLoad load;
        EXPECT_EQ(load.Run(pictures).Verdict, TPairVerdict::NeedsWindow);
        EXPECT_EQ(load.Run(noPictures).Verdict, TPairVerdict::LeftFailed);

        TPairLoadInput texts;
        texts.Left = write("one.txt", "one\n");
        texts.Right = write("two.txt", "two\n");
        TPairLoadInput ruled = texts;
        ruled.Settings.KindRules.Selectors[1] = 8;
        ruled.Settings.KindRules.Masks[1] = QStringLiteral("*.txt");
        EXPECT_FALSE(load.Run(texts).Binary);
        EXPECT_TRUE(load.Run(ruled).Binary);
    }
    {
        SCOPED_TRACE("tabs and the hide-lines filter");
        settings.TEHideLines = true;
        settings.TEHideLnStart = true;
        settings.TEHideTxStart = QStringLiteral("x");
        settings.TEMatchLFCase = true;
        TPairLoadInput in = input("x1\ta\ny\ta\n", "x2\ta\ny2\ta\n");
        in.ListRows = true;
        in.LineFilter = engine::TextLineFilter::SettingsLists();
        // The filter is the one made: the settings changed since are not its.
        settings.TEHideLines = false;
        settings.TEMatchLFCase = false;
        TPairLoadInput marked = in;
        marked.Settings.VisibleTabs = true;
        TPairLoad load;
        const TPairLoadResult plain = load.Run(in);
        ASSERT_EQ(plain.Differences, 2);
        const QStringList lines = DifferingRowLines(plain, in);
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("1:   2: y"))) << lines[0].toStdString();
        EXPECT_FALSE(lines[0].contains(QChar(0xBB)));
        const QStringList markedLines = DifferingRowLines(load.Run(marked), marked);
        ASSERT_EQ(markedLines.size(), 4);
        EXPECT_TRUE(markedLines[0].contains(QChar(0xBB))) << markedLines[0].toStdString();
    }
}

// Made empty-handed, the settings a load reads hold what settings without a
// file hold: a run given no settings runs as the program does out of the box.
TEST(PairLoadSettings, EmptyHandedTheyAreTheDefaultsOfTheSettings) {
    const tandex::config::TAppSettings defaults;
    const TPairLoadSettings given, taken = TPairLoadSettings::From(defaults);
    const auto fields = [](const TPairLoadSettings& s) {
        return std::tuple(s.UsePing, s.ErrorBox, s.WarnBox, s.ShowBmp, s.ShowJpg, s.ShowGif, s.ShowTif, s.ShowPng,
                          s.ShowWmf, s.ShowIco, s.KindRules.Selectors, s.KindRules.Masks, s.Converters.AllOff,
                          s.Converters.Entries, s.HexBytes, s.OffsetAddresses, s.DynamicBlocks, s.HexNoCtrl,
                          s.HexNoExt, s.VisibleTabs, s.TabSize);
    };
    EXPECT_TRUE(fields(given) == fields(taken));
    const TBinaryCompareSettings binary = TBinaryCompareSettings::From(defaults), fromLoad = given.Binary();
    for (const TBinaryCompareSettings& b : {binary, fromLoad, TBinaryCompareSettings{}})
        EXPECT_TRUE(std::tuple(b.HexBytes, b.OffsetAddresses, b.DynamicBlocks, b.ErrorBox, b.WarnBox) ==
                    std::tuple(16, true, true, true, true));
}
