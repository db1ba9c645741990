/*
 * Exercises helper functions that keep process-wide state in Helpers(): screen scaling, CPU clock
 * calibration and timing, a wait loop that turns an installable event pump, CPU feature detection,
 * colour arithmetic, main-window positioning and system queries. Most tests set that state
 * directly. Several put it back at the end (96 dpi, no pump, no main-window source, no PrgDir),
 * since all the tests share one process.
 */
#include "config/sys_helpers.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "qt_print.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <functional>
#include <thread>
#include <vector>

using namespace tandex::config;

// The expected values are not a plain dpi/96 scaling. For example, at 144 dpi, 2 px becomes 4 and
// 10 px becomes 16, while at 96 dpi values are left unchanged.
TEST(ScreenScale, ScaleDpiRoundsLikeTheDesign) {
    struct Case {
        int dpi;
        int px;
        int scaled;
    };
    const Case cases[] = {
        {96, 3, 3},    {96, 7, 7},  {144, 2, 4}, {144, 3, 5},   {144, 4, 6}, {144, 5, 8},
        {144, 10, 16}, {120, 2, 3}, {120, 4, 6}, {120, 10, 13}, {192, 3, 6}, {192, 2, 4},
    };
    for (const auto& c : cases) {
        InitDpiScale(c.dpi);
        EXPECT_EQ(ScaleDpi(c.px), c.scaled) << c.dpi << " dpi, " << c.px << " px";
    }
    // InitDpiScale also fills precomputed fields: DpiPx2 and DpiPx10 match ScaleDpi(2) and
    // ScaleDpi(10), and DpiFactor is 144 / 96 = 1.5.
    InitDpiScale(144);
    EXPECT_EQ(Helpers().DpiPx2, 4);
    EXPECT_EQ(Helpers().DpiPx10, 16);
    EXPECT_DOUBLE_EQ(Helpers().DpiFactor, 1.5);
    InitDpiScale(96);
    EXPECT_EQ(Helpers().DpiPx5, 5);
}

// Calibrations accumulate in CpuCalibrations and CpuGHzSum, so both are zeroed first. With 2 as
// the second argument, the first call's text has no unit. The second shows the average (2.0 + 3.0)
// / 2 = 2.5 with " GHz", and the tick rate becomes 2500000 per ms.
TEST(Clock, CalibrationsAverageAndSetTickRates) {
    THelperValues& v = Helpers();
    v.CpuCalibrations = 0;
    v.CpuGHzSum = 0;
    // The decimal character of the size texts is also used by the clock texts.
    SetSizeDecimalChar(u'.');
    QString text;
    AddCpuCalibration(2.0, 2, text);
    EXPECT_EQ(text, QStringLiteral("2.0"));
    AddCpuCalibration(3.0, 2, text);
    EXPECT_EQ(text, QStringLiteral("2.5 GHz"));
    EXPECT_EQ(CpuTicksPerMs(), 2500000);

    // Both clock texts use the decimal character of the size texts.
    SetSizeDecimalChar(u',');
    v.CpuCalibrations = 0;
    v.CpuGHzSum = 0;
    // The single measuring run expected here gives 1,0 GHz, which sets 1000000 ticks per ms.
    MeasureCpuGHz(1, text);
    EXPECT_EQ(text, QStringLiteral("1,0 GHz"));
    EXPECT_EQ(CpuTicksPerMs(), 1000000);
    // At 1000000 ticks per ms, 1234567 ticks is 1.234567 ms, shown with three decimals and a comma
    // as 1,235ms.
    EXPECT_EQ(TscTicksToMsText(1234567), QStringLiteral("1,235ms"));

    // A run that shows no text calibrates alike.
    v.CpuCalibrations = 0;
    v.CpuGHzSum = 0;
    // The rate is preset to 1 so that the check shows the call without a text still replaced it.
    v.CpuTicksPerMs = 1;
    MeasureCpuGHz();
    EXPECT_EQ(CpuTicksPerMs(), 1000000);
}

// WaitMicrosecondsSinceMark waits until the interval since MarkTsc has passed and then moves
// TickMark on. The gap between the marks must cover the interval.
TEST(Clock, WaitSinceMarkWaitsAtLeastTheIntervalAndReMarks) {
    QElapsedTimer clock;
    clock.start();
    MarkTsc();
    const quint64 start = Helpers().TickMark;
    const bool waited = WaitMicrosecondsSinceMark(2000);
    EXPECT_GE(Helpers().TickMark - start, 1999500u);  // elapsed counts in whole microseconds
    // Not waiting is right only when a loaded machine had kept the thread
    // from running until the interval was over.
    if (!waited) {
        EXPECT_GE(clock.nsecsElapsed(), 2'000'000);
    }
    // A zero interval returns false.
    EXPECT_FALSE(WaitMicrosecondsSinceMark(0));
}

namespace {
// A test pump that counts its rounds and runs an optional callback in each, so a test can act from
// inside the wait as an event handler would.
struct CallbackPump : EventPump {
    std::function<void()> onRound;
    int rounds = 0;
    void processEvents() override {
        ++rounds;
        if (onRound) onRound();
    }
};
// Installs the pump for one scope and removes it when the scope ends, including when an assertion
// fails.
struct PumpInstalled {
    explicit PumpInstalled(EventPump* p) { setEventPump(p); }
    ~PumpInstalled() { setEventPump(nullptr); }
};
}  // namespace

// A zero wait still turns the pump once, and WaitRunning is clear once it returns.
TEST(WaitWithMessages, ZeroWaitsOneRound) {
    CallbackPump pump;
    PumpInstalled installed(&pump);
    WaitWithMessages(0);
    EXPECT_EQ(pump.rounds, 1);
    EXPECT_FALSE(Helpers().WaitRunning);
}

// Cancelling from inside a round ends an hour-long wait after that single round.
TEST(WaitWithMessages, CancelFromAHandlerEndsTheWait) {
    CallbackPump pump;
    pump.onRound = [] { CancelWaitWithMessages(); };
    PumpInstalled installed(&pump);
    WaitWithMessages(3600 * 1000);
    EXPECT_EQ(pump.rounds, 1);
}

// A nested wait on the same thread turns the pump once, which is round 2. It also ends the outer
// wait, so there is no third round.
TEST(WaitWithMessages, NestedWaitEndsTheOuterOne) {
    CallbackPump pump;
    pump.onRound = [&pump] {
        if (pump.rounds == 1) WaitWithMessages(0);
    };
    PumpInstalled installed(&pump);
    WaitWithMessages(3600 * 1000);
    EXPECT_EQ(pump.rounds, 2);
}

// The QCoreApplication is created once and never destroyed, so it serves any later test in the
// process.
TEST(WaitWithMessages, AWorkersWaitLeavesTheWindowsWaitRunning) {
    static int argc = 1;
    static char name[] = "sys_helpers_test";
    static char* argv[] = {name, nullptr};
    static auto* app = new QCoreApplication(argc, argv);  // lives to the end
    (void)app;
    CallbackPump pump;
    bool stillRunning = false;
    // The worker's zero wait turns the same shared pump once, which is the second round.
    // Afterwards WaitRunning is still set for the outer wait, and the cancel then ends that wait.
    pump.onRound = [&pump, &stillRunning] {
        if (pump.rounds != 1) return;
        std::thread worker([] { WaitWithMessages(0); });
        worker.join();
        stillRunning = Helpers().WaitRunning;
        CancelWaitWithMessages();
    };
    PumpInstalled installed(&pump);
    WaitWithMessages(3600 * 1000);
    EXPECT_TRUE(stillRunning);
    EXPECT_EQ(pump.rounds, 2);
}

// A thread whose pump waits for events hands it the time left as one
// wait, which its events end; the pump is not turned every few ms.
TEST(WaitWithMessages, APumpThatWaitsForEventsIsGivenTheTimeLeft) {
    // After one processEvents round, the hour-long wait is handed to the pump as a single
    // waitForEventsFor call covering nearly all the time left. The cancel inside that call ends
    // the wait, so the cancel meant for round 3 is never reached.
    struct WaitingPump : CallbackPump {
        bool canWaitForEvents() const override { return true; }
        // An event comes that cancels the wait.
        void waitForEventsFor(int milliseconds) override {
            waits.push_back(milliseconds);
            CancelWaitWithMessages();
        }
        std::vector<int> waits;
    } pump;
    // Turns in steps of time end here too.
    pump.onRound = [&pump] {
        if (pump.rounds == 3) CancelWaitWithMessages();
    };
    PumpInstalled installed(&pump);
    WaitWithMessages(3600 * 1000);
    EXPECT_EQ(pump.rounds, 1);
    ASSERT_EQ(pump.waits.size(), 1u);
    EXPECT_GT(pump.waits[0], 3600 * 1000 - 60 * 1000);
    EXPECT_LE(pump.waits[0], 3600 * 1000);
}

// WaitRunning is reset even when an exception from a handler leaves the wait.
TEST(WaitWithMessages, FlagIsClearedWhenAHandlerThrows) {
    CallbackPump pump;
    pump.onRound = [] { throw std::runtime_error("handler"); };
    PumpInstalled installed(&pump);
    EXPECT_THROW(WaitWithMessages(3600 * 1000), std::runtime_error);
    EXPECT_FALSE(Helpers().WaitRunning);
}

// On x86, UseSSE42 agrees with the compiler's CPU check, and leaf 1 has been read. On any
// platform, ReadCpuFeatures stores in CpuIdLeaf1[1] the c value that CpuId returns for leaf 1.
TEST(CpuFeatures, UseSSE42FollowsTheProcessor) {
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_EQ(UseSSE42() != 0, __builtin_cpu_supports("sse4.2") != 0);
    EXPECT_NE(Helpers().CpuIdLeaf1[0], 0u);
#endif
    quint32 a = 7, b = 7, c = 7, d = 7;
    CpuId(1, a, b, c, d);
    ReadCpuFeatures();
    EXPECT_EQ(Helpers().CpuIdLeaf1[1], c);
}

// BlendColors ignores the top byte of both inputs: weight 0 gives the first colour, 255 the
// second, and 128 between black and white gives 0x80 per channel. The saturating add and subtract
// work byte by byte, top byte included: 0x80 + 0x80 and 0xF0 + 0x20 clip to 0xFF, and 0x10 - 0x20
// and 0x40 - 0x50 clip to 0.
TEST(Colors, BlendAndSaturate) {
    EXPECT_EQ(BlendColors(0xFF112233u, 0xAABBCCu, 0), 0x112233u);
    EXPECT_EQ(BlendColors(0x112233u, 0xFFAABBCCu, 255), 0xAABBCCu);
    EXPECT_EQ(BlendColors(0, 0xFFFFFFu, 128), 0x808080u);
    EXPECT_EQ(ColorAddSat(0x80F00010u, 0x80200020u), 0xFFFF0030u);
    EXPECT_EQ(ColorSubSat(0x10203040u, 0x20103050u), 0x00100000u);
    EXPECT_EQ(MinOf(-3, 2), -3);
    EXPECT_EQ(MaxOf(-3, 2), 2);
}

// Without a rect source, every kind gives 0. With a frame at (100, 50) of 401 × 300, kind 1 gives
// left + 401/2 - 101/2 = 100 + 200 - 50 = 250, and kind 2 gives 501 - 100 - 5. An unknown kind
// such as 9 gives 1. Clearing the source brings back the result 0.
TEST(MainFormPosition, ZeroWithoutMainWindowElseRelativeToItsFrame) {
    for (int kind = 0; kind <= 4; ++kind)
        EXPECT_EQ(MainFormRelativePos(kind, 100), 0) << kind;
    SetMainFormRectSource([] { return std::optional<QRect>(QRect(100, 50, 401, 300)); });
    EXPECT_EQ(MainFormRelativePos(0, 100), 105);
    EXPECT_EQ(MainFormRelativePos(1, 101), 100 + 200 - 50);
    EXPECT_EQ(MainFormRelativePos(2, 100), 501 - 100 - 5);
    EXPECT_EQ(MainFormRelativePos(3, 100), 50);
    EXPECT_EQ(MainFormRelativePos(9, 100), 1);
    SetMainFormRectSource(nullptr);
    EXPECT_EQ(MainFormRelativePos(0, 100), 0);
}

TEST(SystemInfo, MemoryLoadAndFileTimes) {
    EXPECT_TRUE(IsWindows7OrLater());
    const int load = MemoryLoadPercent();
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);

    // The clock's readings around each call bound what it may give.
    const auto fileTimeAt = [](qint64 msecs) { return (msecs + 11644473600000LL) * 10000; };
    // The lambda shifts Unix milliseconds by a fixed offset and multiplies by 10000, giving 10^7
    // units per second, as the day and hour constants assume. The readings taken before and after,
    // with 1 ms added for truncation, bound what the calls may return.
    const qint64 before = fileTimeAt(QDateTime::currentMSecsSinceEpoch());
    const qint64 now = GetUtcNowFileTime();
    const qint64 day = 24LL * 3600 * 10000000;
    const qint64 weekAgo = FileTimeDaysAgoUtc(7);
    const qint64 after = fileTimeAt(QDateTime::currentMSecsSinceEpoch() + 1);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    // A change of daylight-saving time in between moves it by up to an hour.
    const qint64 hour = 3600LL * 10000000;
    EXPECT_GE(weekAgo + 7 * day, before - hour);
    EXPECT_LE(weekAgo + 7 * day, after + hour);
}

// InitButtonHints copies GSShowHintDB once. Before that call ShowButtonHints gives true even
// though the setting is false, and later changes to the setting do not reach it. A PrgDir in a
// temporary folder is installed for the test and cleared at the end.
TEST(ButtonHints, CopiedFromTheSettingsAtStart) {
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    TPrgDirSources src;
    src.executablePath = tmp.path() + QStringLiteral("/tandex");
    src.configHome = tmp.path();
    SetPrgDir(std::make_unique<TPrgDir>(src));
    AppSettings().GSShowHintDB = false;
    EXPECT_TRUE(ShowButtonHints());
    InitButtonHints();
    EXPECT_FALSE(ShowButtonHints());
    // A later change of the setting does not reach the copy.
    AppSettings().GSShowHintDB = true;
    EXPECT_FALSE(ShowButtonHints());
    SetPrgDir(nullptr);
}
