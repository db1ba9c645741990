#include "jobs/pair_ahead.h"

#include "access/access_slots.h"
#include "access/text_files.h"
#include "config/services.h"
#include "config/worker_thread.h"
#include "engine/pane_stores.h"
#include "jobs/error_retry.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <functional>
#include <latch>
#include <new>
#include <thread>

using namespace tandex::jobs;
using tandex::config::TWorkerThread;

void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "pair_ahead_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

struct HookGuard {
    ~HookGuard() { setPairReadHook({}); }
};

// The lines each pane's file gave the load on this thread; a load ahead
// reads on another.
struct OwnReads {
    OwnReads() {
        setPairReadHook([this, self = std::this_thread::get_id()](int pane) {
            if (std::this_thread::get_id() == self) ++lines[size_t(pane)];
            else if (onAhead) onAhead(pane);
        });
    }
    ~OwnReads() { setPairReadHook({}); }
    std::array<int, 3> lines{};
    // Runs on the load ahead's thread, set before it starts.
    std::function<void(int)> onAhead;
};

class PairAheadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }
    // The window's thread turns the program's pump while it waits.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        tandex::config::setEventPump(&pump);
    }
    void TearDown() override { tandex::config::setEventPump(nullptr); }

    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        f.write(content);
        return path;
    }
    TPairLoadInput input(const QByteArray& left, const QByteArray& right) {
        TPairLoadInput in;
        in.Left = write("left.txt", left);
        in.Right = write("right.txt", right);
        in.ListRows = true;
        return in;
    }
    // The load of the pair the way the window's load takes a load ahead.
    static TPairLoadResult runTaking(TPairLoad& load, const TPairLoadInput& in, std::shared_ptr<TPairAhead> ahead) {
        load.TakePairAhead(std::move(ahead));
        return load.Run(in);
    }

    QTemporaryDir dir;
    tandex::config::QtCoreEventPump pump;
};

void expectSameResult(const TPairLoadResult& a, const TPairLoadResult& b) {
    EXPECT_EQ(a.Verdict, b.Verdict);
    EXPECT_EQ(a.Binary, b.Binary);
    EXPECT_EQ(a.Differences, b.Differences);
    EXPECT_EQ(a.OpenErrors, b.OpenErrors);
    EXPECT_EQ(a.RowCounts, b.RowCounts);
    EXPECT_EQ(a.CompareStopped, b.CompareStopped);
    ASSERT_EQ(a.Rows.size(), b.Rows.size());
    for (size_t i = 0; i < a.Rows.size(); ++i)
        for (int side = 1; side <= 2; ++side) {
            const TPairRowSide &x = a.Rows[i].Sides[size_t(side)], &y = b.Rows[i].Sides[size_t(side)];
            EXPECT_EQ(a.Rows[i].Index, b.Rows[i].Index);
            EXPECT_EQ(x.Present, y.Present);
            EXPECT_EQ(x.Number, y.Number);
            EXPECT_EQ(x.Text, y.Text);
        }
}

void expectSameDocument(const tandex::engine::PaneStores& a, const tandex::engine::PaneStores& b) {
    EXPECT_EQ(a.MaxLineCount, b.MaxLineCount);
    EXPECT_EQ(a.FileKinds, b.FileKinds);
    EXPECT_EQ(a.LineEndings, b.LineEndings);
    EXPECT_EQ(a.NoFinalBreak, b.NoFinalBreak);
    EXPECT_EQ(a.LongestLine, b.LongestLine);
    EXPECT_EQ(a.LineCount, b.LineCount);
    for (int side = 1; side <= 2; ++side)
        for (int i = 0; i < a.MaxLineCount; ++i) {
            const auto *x = a.TextLines[size_t(side)][i], *y = b.TextLines[size_t(side)][i];
            EXPECT_EQ(x->Text, y->Text) << side << ":" << i;
            EXPECT_EQ(x->LineNumber, y->LineNumber);
            EXPECT_EQ(x->Differs, y->Differs);
            EXPECT_EQ(x->NoBreak, y->NoBreak);
            EXPECT_EQ(x->Gap, y->Gap);
            EXPECT_TRUE(std::equal(x->CharFlags.begin(), x->CharFlags.end(), y->CharFlags.begin(),
                                   y->CharFlags.end()));
        }
}

const QByteArray kBytes("\x01\x02\x00\x03head\x00\x00tail\xff\xfe", 16);

}  // namespace

// The pair loaded and compared ahead gives the load the very document,
// rows and verdict its own load and comparison give, and the load reads no
// line of it again; a pair that is not two texts is the load's own, as
// before.
TEST_F(PairAheadTest, ALoadTakingThePairLoadedAheadGetsWhatItsOwnLoadGets) {
    QByteArray longer;
    for (int i = 0; i < 3000; ++i) longer += "line " + QByteArray::number(i % 97) + "\tend\n";
    QByteArray utf8Late(6000, 'a');
    utf8Late += "\nnaïve caf\xc3\xa9\n";
    TPairLoadInput switched;
    switched.Options.Keys.IgnoreCase = 1;
    switched.Options.InlineDetail = tandex::engine::idChars;
    struct Case {
        const char* name;
        QByteArray left, right;
        bool taken;
        TPairLoadInput options;
    } cases[] = {
        {"equal texts", "one\ntwo\n", "one\ntwo\n", true, {}},
        {"lines differ and are added", "one\ntwo\nthree\n", "one\nTWO\nthree\nfour", true, {}},
        {"case ignored, characters marked", "one\ntwo\nthree\n", "one\nTWO\nthr3e\n", true, switched},
        {"many lines with tabs", longer, longer.left(20000) + "changed\n" + longer.mid(20000), true, {}},
        {"Windows line ends", "a\r\nb\r\n", "a\r\nc\r\n", true, {}},
        {"UTF-8 found past the start", utf8Late, utf8Late + "more\n", true, {}},
        {"binary files", kBytes, kBytes + "x", false, {}},
        {"a binary and a text", kBytes, "text\n", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairLoadInput in = input(c.left, c.right);
        in.Options = c.options.Options;
        TPairLoad own;
        const TPairLoadResult ownResult = own.Run(in);

        OwnReads reads;
        TPairLoad taker;
        const TPairLoadResult taken = runTaking(taker, in, TPairAhead::Start(in));
        expectSameResult(taken, ownResult);
        expectSameDocument(taker.Document(), own.Document());
        EXPECT_EQ(taker.State.LoadedLineCounts, own.State.LoadedLineCounts);
        EXPECT_EQ(taker.State.LastDiffCount, own.State.LastDiffCount);
        EXPECT_EQ(taker.Compare().Counts.Blocks, own.Compare().Counts.Blocks);
        EXPECT_EQ(taker.TookAhead(), c.taken);
        if (c.taken) {
            EXPECT_EQ(reads.lines, (std::array<int, 3>{}));
        } else {
            EXPECT_NE(reads.lines, (std::array<int, 3>{}));
        }
    }
}

// No thread for the load ahead (a task limit, no memory): nothing is loaded
// ahead, and the load does it all itself.
TEST_F(PairAheadTest, ARefusedThreadLeavesTheWholeLoadToTheLoad) {
    const TPairLoadInput in = input("one\ntwo\n", "one\nTWO\n");
    TPairLoad own;
    const TPairLoadResult ownResult = own.Run(in);
    for (const bool forMemory : {false, true}) {
        SCOPED_TRACE(forMemory);
        TWorkerThread::RefuseStarts(1, forMemory);
        OwnReads reads;
        auto ahead = TPairAhead::Start(in);
        EXPECT_FALSE(ahead);
        TPairLoad taker;
        expectSameResult(runTaking(taker, in, std::move(ahead)), ownResult);
        EXPECT_FALSE(taker.TookAhead());
        EXPECT_EQ(reads.lines, (std::array<int, 3>{0, 2, 2}));
    }
}

// A file that changed after its load ahead read it, a load ahead under
// other settings, or one that failed, is not taken: the load reads and compares
// the files as they are when it reads them, never gives the load ahead's
// result, and never "equal" for files that differ.
TEST_F(PairAheadTest, ALoadAheadOfAnotherFileOrThatFailedIsNotTaken) {
    const QByteArray same = "al\tpha\nbeta\ngamma\n";
    const QByteArray changed = "al\tpha\nBETA\ngamma\n";  // as long: only the times tell
    enum class Fault {
        WrittenAfterLoad, WrittenWhileRead, RenamedOver, TabsSetAnew, OtherSwitches, ReadThrows, OutOfMemory,
        Missing
    };
    const struct Case {
        const char* name;
        Fault fault;
        TPairVerdict verdict;
        std::array<int, 3> ownLines;
    } cases[] = {
        {"written after the load ahead", Fault::WrittenAfterLoad, TPairVerdict::Different, {0, 3, 3}},
        // The load ahead saw the change and read the file again itself.
        {"written while read ahead", Fault::WrittenWhileRead, TPairVerdict::Different, {0, 0, 0}},
        {"saved by rename after the load ahead", Fault::RenamedOver, TPairVerdict::Different, {0, 3, 3}},
        {"tabs set anew after the load ahead", Fault::TabsSetAnew, TPairVerdict::Equal, {0, 3, 3}},
        {"compared under other switches", Fault::OtherSwitches, TPairVerdict::Equal, {0, 3, 3}},
        {"the load ahead throws", Fault::ReadThrows, TPairVerdict::Equal, {0, 3, 3}},
        {"memory runs out in the load ahead", Fault::OutOfMemory, TPairVerdict::Equal, {0, 3, 3}},
        {"the right file is missing", Fault::Missing, TPairVerdict::RightFailed, {0, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairLoadInput in = input(same, same);
        if (c.fault == Fault::Missing) in.Right = dir.filePath("missing.txt");
        OwnReads reads;
        bool armed = true;
        reads.onAhead = [&](int pane) {
            if (pane != 2 || !std::exchange(armed, false)) return;
            if (c.fault == Fault::WrittenWhileRead) write("right.txt", changed);
            if (c.fault == Fault::ReadThrows) throw std::runtime_error("load ahead failed");
            if (c.fault == Fault::OutOfMemory) throw std::bad_alloc();
        };
        auto ahead = TPairAhead::Start(in);
        ASSERT_TRUE(ahead);
        TPairLoad waiter;
        (void)ahead->Wait(waiter);
        if (c.fault == Fault::WrittenAfterLoad) write("right.txt", changed);
        const int tabs = tandex::access::FZSetTabSize(255, 0);
        if (c.fault == Fault::TabsSetAnew) tandex::access::FZSetTabSize(tabs + 4, 0);
        if (c.fault == Fault::OtherSwitches) in.Options.Keys.IgnoreCase = 1;
        if (c.fault == Fault::RenamedOver) {
            write("right.new", changed);
            ASSERT_TRUE(QFile::remove(in.Right));
            ASSERT_TRUE(QFile::rename(dir.filePath("right.new"), in.Right));
        }
        TPairLoad taker;
        const TPairLoadResult result = runTaking(taker, in, std::move(ahead));
        EXPECT_EQ(reads.lines, c.ownLines);
        EXPECT_EQ(taker.TookAhead(), c.ownLines == (std::array<int, 3>{}));
        TPairLoad own;
        const TPairLoadResult ownResult = own.Run(in);
        tandex::access::FZSetTabSize(tabs, 0);
        expectSameResult(result, ownResult);
        expectSameDocument(taker.Document(), own.Document());
        EXPECT_EQ(result.Verdict, c.verdict);
    }
}

// A Cancel while the load waits for the load ahead reaches it at once: the
// load ahead stops, and the load ends cancelled, no verdict.
TEST_F(PairAheadTest, ACancelWhileTheLoadWaitsForTheLoadAheadStopsBoth) {
    QByteArray text;
    for (int i = 0; i < 2000; ++i) text += "row " + QByteArray::number(i) + "\n";
    const TPairLoadInput in = input(text, text);
    OwnReads reads;
    std::latch cancelled(1);
    std::atomic<int> aheadLines{0};
    reads.onAhead = [&](int) {
        // The load ahead holds at its first line until the Cancel came.
        if (aheadLines++ == 0) cancelled.wait();
    };
    auto ahead = TPairAhead::Start(in);
    ASSERT_TRUE(ahead);
    TPairLoad taker;
    // The user's Cancel, an event the wait handles.
    QMetaObject::invokeMethod(
        &app(),
        [&] {
            taker.State.CancelFlag = true;
            cancelled.count_down();
        },
        Qt::QueuedConnection);
    const TPairLoadResult result = runTaking(taker, in, std::move(ahead));
    EXPECT_EQ(result.Verdict, TPairVerdict::Unsettled);
    EXPECT_TRUE(result.CompareStopped);
    EXPECT_EQ(reads.lines, (std::array<int, 3>{}));
    // Stopped at its next line, not read to the end.
    EXPECT_LT(aheadLines.load(), 2000);
}

// A load ahead that meets a file it cannot open or read asks nobody, tries
// nothing again and tells nothing: it is left, and the window's own load,
// made before the error dialog was installed, reads the pair itself and
// asks that dialog.
TEST_F(PairAheadTest, ALoadAheadThatMeetsAnUnreadableFileAsksNothingAndTheLoadAsks) {
    // Counts the questions; every retry is still to come, so only the
    // answer ends the read.
    class CountingDialog : public TPolicyErrorDialog {
    public:
        int Ask(const QString&, const QString&, bool partly, int, bool) override {
            ++asked;
            policy_.StoreAnswer(partly, eaNo);
            return eaNo;
        }
        bool RetriesExhausted(int) const override { return false; }
        std::atomic<int> asked{0};
    };
    struct Case {
        const char* name;
        const char* right;  // empty: the pair's own right file
        // The read of the right file's text fails (its second read, after
        // the kind's).
        bool readFails;
    } cases[] = {
        {"the right file is missing", "missing.txt", false},
        {"a folder in place of the right file", "folder", false},
        {"the right file's read fails", "", true},
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath("folder"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPairLoadInput in = input("one\ntwo\n", "one\ntwo\n");
        if (*c.right) in.Right = dir.filePath(c.right);
        TPairLoad taker;
        CountingDialog dialog;
        tandex::config::RecordingMessageSink messages;
        InstallProgramErrors(&dialog);
        tandex::config::setMessageSink(&messages);
        const struct Uninstall {
            ~Uninstall() {
                tandex::access::FZClearFaults();
                tandex::config::setMessageSink(nullptr);
                InstallProgramErrors(nullptr);
            }
        } uninstall;
        // The slots the pair's files open in, left then right.
        if (c.readFails) tandex::access::FZInjectFault(1, tandex::access::foRead, 2, 23);
        auto ahead = TPairAhead::Start(in);
        ASSERT_TRUE(ahead);
        TPairLoad waiter;
        const TPairLoad* loaded = ahead->Wait(waiter);
        ASSERT_TRUE(loaded);
        // It met the failure, and gave up on it at once.
        EXPECT_EQ(loaded->Result(false).Verdict, TPairVerdict::RightFailed);
        EXPECT_EQ(dialog.asked.load(), 0);
        EXPECT_TRUE(messages.messages().empty());

        if (c.readFails) tandex::access::FZInjectFault(1, tandex::access::foRead, 2, 23);
        const TPairLoadResult result = runTaking(taker, in, std::move(ahead));
        EXPECT_FALSE(taker.TookAhead());
        EXPECT_EQ(dialog.asked.load(), 1);
        EXPECT_EQ(result.Verdict, TPairVerdict::RightFailed);
    }
}
