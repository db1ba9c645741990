#pragma once
// A window started to compare a pair of files ("/f LEFT RIGHT ... /gui")
// loads and compares it once the window is made. The program loads and
// compares the pair on a thread of its own meanwhile, in a load of its own;
// the window's load takes its lines and counts in place of loading them
// again when it finds the same files unchanged under the same settings
// (TPairLoad::TakePairAhead), and loads them itself otherwise, as it would
// have.

#include <atomic>
#include <memory>

#include "config/core_api.h"
#include "config/event_wait.h"
#include "config/worker_thread.h"
#include "jobs/batch_params.h"
#include "jobs/pair_load.h"

namespace tandex::jobs {

class TPairAhead final : public TPairLoadAhead {
public:
    // Begins the load of the input's pair; none when the pair cannot be had
    // ahead or the system made no thread: the window's load then does it
    // all, as it would have. Only two local files, neither in an archive, a
    // picture or one a converter reads, are had ahead.
    static std::shared_ptr<TPairAhead> Start(const TPairLoadInput& input);
    // That of the "/f" job of a window's command line ("/f LEFT RIGHT ...
    // /gui"), under the settings as they are with the job's switches set as
    // the job sets them; none for any other command line or a switch the
    // job refuses.
    TANDEX_CORE_API static std::shared_ptr<TPairAhead> StartFileJob(TBatchParams& params);
    // Stops a load nobody waits for and joins it.
    ~TPairAhead() override;
    TPairAhead(const TPairAhead&) = delete;
    TPairAhead& operator=(const TPairAhead&) = delete;

    // The load once it has ended; null when it failed, or when the taker
    // was cancelled meanwhile. On the thread that handles the application's
    // events, the wait handles them (the taker's Cancel among them).
    TPairLoad* Wait(const TPairLoad& taker) override;
    bool Ended() const override { return ended_.load(std::memory_order_acquire); }
    bool ReadUnderCurrentTabs() const override;

private:
    // Shows nothing: the progress window is the window's thread's.
    class Quiet : public TPairLoadListener {
    public:
        // A binary pair is compared by the window's own load.
        int settleViews(TPairLoad& load, int which) override {
            return load.defaultSettleViews(which) == 0 ? 0 : -1;
        }
        void compareText(const QString&) override {}
        void compareStart(qint64) override {}
        void compareStep(qint64) override {}
    };

    TPairAhead() = default;
    void ended();

    Quiet quiet_;
    TQuietPairPolicy policy_;
    TPairLoad load_{&quiet_, &policy_};
    TPairLoadInput input_;
    // The tabs and line length the texts are read under.
    int tabSize_ = 0, maxLine_ = 0;
    config::TWorkerThread thread_;
    std::atomic<bool> ended_{false};
    // Wait's: the load's end wakes it. Only a wait that has begun turns a
    // pump, so an end that comes while the application object is still in
    // the making wakes nothing there.
    config::TEventWait endWait_;
};

}  // namespace tandex::jobs
