/*
 * Checks the command-line batch path. TBatchParams decides on batch mode, stores up to 19
 * parameters with A to Z lowercased, and looks up switches and their values. RunBatch reports to a
 * console device and sets the exit code. The banner and usage wording are checked too. Output is
 * captured in a QBuffer handed to the constructor. The global seams setCommandLine,
 * setPairReadHook and setProgressSink, and AppSettings, are set around a run and restored after
 * it, so later tests start without them.
 */
#include "jobs/batch_params.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

#include "engine/pane_stores.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "jobs/compare_bin.h"
#include "jobs/job_seams.h"
#include "ui/folders/batch_window_jobs.h"
#include "ui/main/image_compare.h"

using namespace tandex::jobs;

using tandex::jobs::BatchBanner;
using tandex::jobs::BatchUsageText;
using tandex::jobs::TBatchParams;

namespace {

// Element 0 stands for the program path, so the first given parameter is parameter 1; in
// SwitchLookUp, "/TOL:7" is parameter 4.
QStringList args(std::initializer_list<const char*> params) {
    QStringList list{QStringLiteral("/usr/bin/tandex")};
    for (const char* p : params) list << QString::fromUtf8(p);
    return list;
}

// A "/gui" in any case asks for the window and turns batch mode off. "/IniFile=x" alone or a "/f"
// job means a batch run, while no parameters or a bare "tweak" do not.
TEST(BatchParams, BatchModeFromTheCommandLine) {
    struct Case {
        QStringList arguments;
        bool batch, gui;
    } cases[] = {
        {args({}), false, false},
        {args({"tweak"}), false, false},
        {args({"/f", "a", "b", "/gui"}), false, true},
        {args({"/GUI", "a", "b"}), false, true},
        {args({"/IniFile=x"}), true, false},
        {args({"/f", "a", "b"}), true, false},
    };
    for (const Case& c : cases) {
        TBatchParams params;
        // The GUI request is read from the installed command line, so params is installed before
        // each case and removed while it is still alive.
        tandex::jobs::setCommandLine(&params);
        EXPECT_EQ(tandex::jobs::DecideBatchMode(c.arguments), c.batch) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(params.GuiRequested(), c.gui) << c.arguments.join(' ').toStdString();
        tandex::jobs::setCommandLine(nullptr);
    }
}

TEST(BatchParams, TableKeepsNineteenParametersAndLowerCasesOnlyAToZ) {
    TBatchParams p;
    QStringList list = args({});
    for (int i = 1; i <= 19; ++i) list << QStringLiteral("P%1").arg(i);
    // Parameter 20 is not kept, so "/gui" is not found and SwitchPos is -1.
    list << QStringLiteral("/gui");  // the 20th parameter is not seen
    p.StoreParams(list);
    EXPECT_EQ(p.ParamCount(), 19);
    EXPECT_EQ(p.GetParam(19), "p19");
    EXPECT_FALSE(p.FindSwitch("/gui"));
    EXPECT_EQ(p.SwitchPos, -1);
    // StoreParams replaces the table; only A to Z are lowercased, so "Ä" stays as it is while
    // "B.TXT" becomes "b.txt".
    p.StoreParams(args({"/F", "ÄB.TXT"}));
    EXPECT_EQ(p.GetParam(1), "/f");
    EXPECT_EQ(p.GetParam(2), "Äb.txt");
    EXPECT_EQ(p.GetParam(25), "");
}

TEST(BatchParams, SwitchLookUp) {
    TBatchParams p;
    p.StoreParams(args({"/f", "a", "b", "/TOL:7", "/tol:9", "/ic", "/ifl:x", "/icr:1-3;5"}));
    // First match wins, wherever it stands; the name before ":" is
    // compared case-insensitively.
    ASSERT_TRUE(p.FindSwitch("/tol"));
    // The first match, "/TOL:7", wins over the later "/tol:9", and the digits after ":" are parsed
    // into SwitchNumber.
    EXPECT_EQ(p.SwitchPos, 4);
    EXPECT_EQ(p.SwitchValue, "7");
    EXPECT_EQ(p.SwitchNumber, 7);
    // A switch without a value keeps the last value.
    ASSERT_TRUE(p.FindSwitch("/ic"));
    EXPECT_EQ(p.SwitchPos, 6);
    EXPECT_EQ(p.SwitchValue, "7");
    EXPECT_EQ(p.SwitchNumber, 7);
    ASSERT_TRUE(p.FindSwitch("/ifl"));
    // A value that is not a number gives SwitchNumber -1.
    EXPECT_EQ(p.SwitchNumber, -1);
    ASSERT_TRUE(p.FindSwitch("/icr"));
    // CheckSwitchChars tests every character of the value "1-3;5" against the given set, so it
    // fails once "-" and ";" are left out.
    EXPECT_TRUE(p.CheckSwitchChars("0123456789-;"));
    EXPECT_FALSE(p.CheckSwitchChars("0123456789"));
    EXPECT_FALSE(p.FindSwitch("/x"));
    EXPECT_EQ(p.SwitchPos, -1);
}

TEST(BatchParams, IntSwitchesAndErrors) {
    QBuffer console;
    console.open(QIODevice::WriteOnly);
    TBatchParams p(&console);
    p.StoreParams(args({"/f", "a", "b", "/tol:300", "/ifl:12"}));
    int target = 5;
    // A missing switch is not an error: the call returns true and target keeps 5.
    EXPECT_TRUE(p.FindIntSwitch("/ill", 10, target));
    EXPECT_EQ(target, 5);
    EXPECT_TRUE(p.FindIntSwitch("/ifl", 2147483647, target));
    EXPECT_EQ(target, 12);
    EXPECT_EQ(p.ExitCode(), 0);
    // 300 is above the maximum of 255, so target keeps 12, the exit code becomes 9 and the error
    // line quotes the switch as given.
    EXPECT_FALSE(p.FindIntSwitch("/tol", 255, target));
    EXPECT_EQ(target, 12);
    EXPECT_EQ(p.ExitCode(), 9);
    EXPECT_EQ(console.data(), "ERROR: Parameter out of range: /tol:300\n");
}

TEST(BatchParams, RunBatchWithoutAFileJob) {
    // Usage output is the banner, a line end, the usage text and another line end.
    const QByteArray usage = BatchBanner().toUtf8() + "\n" + BatchUsageText().toUtf8() + "\n";
    struct Case {
        QStringList arguments;
        QByteArray console;
        int code;
    } cases[] = {
        {args({"/?"}), usage, 0},
        {args({"/x", "a", "b"}), usage, 9},
        // Any parameter makes a batch run, a settings file too.
        {args({"/IniFile=x"}), usage, 9},
        // A folder job runs the folder window's comparison without the
        // window, as the file job does; the program's own runs (tests/app)
        // check the rest.
        {args({"/D", "/no/such/a", "/no/such/b"}),
         BatchBanner().toUtf8() + "\nERROR: Error 3: Path not found\n", 9},
        {args({"/d", "a"}), BatchBanner().toUtf8() + "\nERROR: Invalid or missing foldername!\n", 9},
    };
    // "/?" prints usage with code 0. An unknown "/x" or a lone "/IniFile=x" prints it with code 9.
    // The folder jobs print the banner and an error instead, with code 9.
    for (const Case& c : cases) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams p(&console);
        p.StoreParams(c.arguments);
        p.RunBatch();
        EXPECT_EQ(console.data(), c.console) << c.arguments.join(' ').toStdString();
        EXPECT_EQ(p.ExitCode(), c.code) << c.arguments.join(' ').toStdString();
    }
}

// "/f /ld" on binary files whose rows stop at their limit with differences
// before it: the count says it is a lower bound, and the listing ends with
// the limit's row, on both sides.
TEST(BatchParams, BinaryListingPastTheRowLimitEndsWithTheLimitRow) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The data is 100 rows of 16 bytes; every seventh byte is 0, and the rest follow i * 13.
    QByteArray left(16 * 100, '\0');
    for (int i = 0; i < left.size(); ++i) left[i] = char(i % 7 == 0 ? 0 : i * 13);
    QByteArray right = left;
    // The right file differs in rows 3, 10 and 90. With BinaryRowLimit at 40, only rows 3 and 10
    // lie before the limit, hence "2 or more".
    for (int at : {16 * 3 + 2, 16 * 10, 16 * 90}) right[at] = char(~right[at]);
    for (const auto& [name, bytes] : {std::pair{"l.bin", left}, std::pair{"r.bin", right}}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    auto& s = tandex::config::AppSettings();
    // The settings are copied and written back after the run, so the switched-off ESWarnBox does
    // not carry over into other tests.
    const auto saved = s;
    s.ESWarnBox = false;
    QBuffer console;
    console.open(QIODevice::WriteOnly);
    TBatchParams p(&console);
    p.SetBatchMode(true);
    p.BinaryRowLimit = 40;
    tandex::jobs::setCommandLine(&p);
    p.StoreParams(args({"/f", qPrintable(dir.filePath("l.bin")), qPrintable(dir.filePath("r.bin")), "/ld"}));
    p.RunBatch();
    tandex::jobs::setCommandLine(nullptr);
    s = saved;

    QList<QByteArray> lines = console.data().split('\n');
    while (!lines.isEmpty() && !lines.first().startsWith("Files")) lines.removeFirst();
    // The final piece is the empty one after the last line end.
    ASSERT_EQ(lines.size(), 3 + 6 + 1) << console.data().constData();
    EXPECT_EQ(lines[0], "Files are different: 2 or more different lines!");
    EXPECT_TRUE(lines[3].startsWith("1: ") && lines[5].startsWith("1: ")) << console.data().constData();
    EXPECT_EQ(lines[7].toStdString(), "1:  -1: ==>> MAX-ENTRY reached! <<==");
    EXPECT_EQ(lines[8].toStdString(), "2:  -1: ==>> MAX-ENTRY reached! <<==");
    // Exit code 1 goes with a run that found differences.
    EXPECT_EQ(p.ExitCode(), 1);
}

// "/f" on a file saved while it is read: the pair is read again and its
// differences told; a file written under every read differs, and the
// line says which. A gzip file read as its content is read from the
// compressed file, which counts alike. Never "Files are equal".
TEST(BatchParams, AFileChangedWhileItIsReadIsNeverEqual) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* name;
        const char* ending;
        int side;
        bool everyRead, rename;
        const char* line;  // %1: the file's name
    } cases[] = {
        {"left saved by rename", ".txt", 1, false, true, "Files are different: 1 different lines!"},
        {"right written under every read", ".txt", 2, true, true,
         "Files are different: File2 (%1) changed while it was read!"},
        {"left .gz saved by rename", ".gz", 1, false, true, "Files are different: 1 different lines!"},
        {"right .gz written over", ".gz", 2, false, false, "Files are different: 1 different lines!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString left = dir.filePath(QString("l") + c.ending), right = dir.filePath(QString("r") + c.ending);
        const bool gz = QByteArray(c.ending) == ".gz";
        // The bytes of a text as the file holds it.
        const auto stored = [&](const QByteArray& text) {
            if (!gz) return text;
            QProcess gzip;
            // With -n, gzip leaves the name and time out of its output, and -c writes to standard
            // output, so equal texts compress to equal bytes.
            gzip.start("gzip", {"-nc"});
            gzip.write(text);
            gzip.closeWriteChannel();
            EXPECT_TRUE(gzip.waitForFinished());
            return gzip.readAllStandardOutput();
        };
        for (const QString& path : {left, right}) {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(stored("one\ntwo\n"));
        }
        const QString victim = c.side == 1 ? left : right;
        // In the every-read case the new bytes equal the old ones, so only the writing itself can
        // show the change.
        const QByteArray now = stored(c.everyRead ? "one\ntwo\n" : "one\nTWO\n");
        bool changed = false;
        // The hook runs as a pane is read. It rewrites the case's side once, or on every read when
        // everyRead is set.
        tandex::jobs::setPairReadHook([&](int pane) {
            if (pane != c.side || (changed && !c.everyRead)) return;
            changed = true;
            // A rename case writes a sibling file and renames it over the original, replacing the
            // file in one step; otherwise the file is truncated and written in place.
            const QString saved = c.rename ? victim + ".new" : victim;
            QFile f(saved);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(now);
            f.close();
            if (c.rename) {
                ASSERT_EQ(std::rename(QFile::encodeName(saved).constData(), QFile::encodeName(victim).constData()), 0);
            }
        });
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        TBatchParams p(&console);
        p.SetBatchMode(true);
        tandex::jobs::setCommandLine(&p);
        p.StoreParams(args({"/f", qPrintable(left), qPrintable(right)}));
        p.RunBatch();
        tandex::jobs::setCommandLine(nullptr);
        // The hook is cleared so that later cases and tests read their files untouched.
        tandex::jobs::setPairReadHook({});
        EXPECT_TRUE(changed);
        QList<QByteArray> lines = console.data().split('\n');
        while (!lines.isEmpty() && !lines.first().startsWith("Files")) lines.removeFirst();
        ASSERT_FALSE(lines.isEmpty()) << console.data().constData();
        QString line = QString::fromLatin1(c.line);
        // The expected line names the rewritten file by its full path.
        if (line.contains("%1")) line = line.arg(victim);
        EXPECT_EQ(lines.first(), line.toUtf8());
        EXPECT_EQ(p.ExitCode(), 1);
    }
}

// "/f" whose text comparison throws an exception that gives no reason:
// no verdict, and the error says the comparison failed. Never "Files are
// equal".
TEST(BatchParams, ATextComparisonThatFailsSayingNothingIsNeverEqual) {
    // An exception whose what() is an empty string, so the comparison's failure carries no reason.
    struct Mute : std::exception {
        const char* what() const noexcept override { return ""; }
    };
    // The comparison tells the progress service as it starts comparing.
    class MuteComparison : public tandex::config::SilentProgress {
    public:
        // Throws as soon as the comparison reports its start, and passes every other progress line
        // on.
        void setTextLine(int line, const QString& text) override {
            if (text.startsWith(QStringLiteral("Comparing files"))) throw Mute();
            SilentProgress::setTextLine(line, text);
        }
    } progress;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"l.txt", "r.txt"}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("one\ntwo\n");
    }
    // The sink is installed for this run only and is removed before progress goes out of scope.
    tandex::config::setProgressSink(&progress);
    QBuffer console;
    console.open(QIODevice::WriteOnly);
    TBatchParams p(&console);
    p.SetBatchMode(true);
    tandex::jobs::setCommandLine(&p);
    p.StoreParams(args({"/f", qPrintable(dir.filePath("l.txt")), qPrintable(dir.filePath("r.txt"))}));
    p.RunBatch();
    tandex::jobs::setCommandLine(nullptr);
    tandex::config::setProgressSink(nullptr);
    QList<QByteArray> lines = console.data().split('\n');
    // Skipping only up to the first error or verdict line means that a "Files are equal" line
    // would show up as the first one.
    while (!lines.isEmpty() && !lines.first().startsWith("ERROR") && !lines.first().startsWith("Files"))
        lines.removeFirst();
    ASSERT_FALSE(lines.isEmpty()) << console.data().constData();
    // The reasonless failure is reported as "Error 1: Invalid function number", with exit code 9.
    EXPECT_EQ(lines.first(), "ERROR: Error 1: Invalid function number");
    EXPECT_EQ(p.ExitCode(), 9);
}

TEST(BatchParams, BannerAndUsageText) {
    EXPECT_TRUE(BatchBanner().startsWith("\nTandex "));
    EXPECT_TRUE(BatchBanner().endsWith(" - compares files and folders\n"));
    const QStringList lines = BatchUsageText().split('\n');
    ASSERT_EQ(lines.size(), 47);  // 46 lines, each ended by LF
    EXPECT_EQ(lines[0], "Commandline usage:");
    EXPECT_EQ(lines[2], "");
    EXPECT_EQ(lines[21], "    /iic:\"xx\" = Ignore Inline Comments, xx = SPACE-separated list of inline");
    EXPECT_EQ(lines[22], "                comments. Example: /iic:\"// /* REM\"");
    EXPECT_EQ(lines[37], "    /ef:\"Exclude Folders\" =  semicolon separated exclude folders list");
    EXPECT_EQ(lines[45], "    9 = Invalid parameters");
    EXPECT_EQ(lines[46], "");
}

TEST(BatchParams, SetBatchFileSplitsAtTheLastSlash) {
    // here always ends in exactly one slash, also when the current path is the root.
    const QString here = QDir::currentPath() + (QDir::currentPath().endsWith('/') ? "" : "/");
    struct Case {
        const char* operand;
        QString folder, name;
        bool ok;
    } cases[] = {
        {"/tmp/a.txt", "/tmp/", "a.txt", true},
        {"a.txt", here, "a.txt", true},
        {"sub/a.txt", "sub/", "a.txt", true},
        {"sub/", "sub/", "", false},
        {"", here, "", false},
        // Backslashes and colons belong to Linux file names.
        {"C:\\x\\a.txt", here, "C:\\x\\a.txt", true},
        {"ftp://host/dir/f.txt", "ftp://host/dir/", "f.txt", true},
        {"/x/Git/a.txt", "/x/Git/", "a.txt", true},
    };
    for (const Case& c : cases) {
        TBatchParams p;
        p.StoreParams(args({"/f", "left", c.operand}));
        QString location;
        // The operand, parameter 3, is split at its last "/" into folder and name. With no slash,
        // the folder is the current directory. A missing name makes the call fail, though location
        // is still filled.
        EXPECT_EQ(p.SetBatchFile(3, location), c.ok) << c.operand;
        EXPECT_EQ(p.SwitchPos, 3);
        EXPECT_EQ(location, c.folder + c.name) << c.operand;
    }
}

TEST(BatchParams, PixelCountsOnlyWithListing) {
    // 40 by 30 gives 1200 pixels, and two of them are changed on the right.
    QImage left(40, 30, QImage::Format_ARGB32);
    left.fill(Qt::white);
    QImage right = left;
    right.setPixel(3, 4, qRgb(0, 0, 0));
    right.setPixel(5, 6, qRgb(0, 0, 0));
    tandex::ui::ImgCompare images;
    images.SetLeftPicture(left);
    images.SetRightPicture(right);
    ASSERT_TRUE(images.Compute(0));
    for (const char* ld : {"", "/LD"}) {
        QBuffer console;
        console.open(QIODevice::WriteOnly);
        tandex::folders::TWindowBatchRunner runner(&console);
        tandex::jobs::TBatchParams& p = runner.Params();
        p.StoreParams(args({"/f", "a.png", "b.png", ld}));
        p.WritePixelCounts();
        // Without "/LD" nothing is written. With it, Same is 1200 - 2 = 1198, written with a dot
        // between the thousands, and Diff is 2.
        EXPECT_EQ(console.data(), *ld ? QByteArray("-> Pixels: Same=1.198 | Tol=0 | Diff=2\n") : QByteArray());
    }
}

}  // namespace
