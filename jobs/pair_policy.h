#pragma once
// What a pair load may ask the user, which converter it may run and what
// stops it, handed to the load when it is made. The window's own load and
// a command-line run ask the program's error dialog (whichever is
// installed when they ask), run the program's converters and take the
// abort of all work; a load run ahead of the window (pair_ahead.h) asks
// nobody, tries nothing again, converts nothing and is stopped only by its
// own stop: what would need a question leaves a load that is not taken,
// and the window's own load then meets it and asks.

#include <QString>

#include <atomic>

#include "config/services.h"
#include "engine/pane_stores.h"
#include "jobs/converters.h"
#include "jobs/job_seams.h"

namespace tandex::jobs {

class TPairLoadPolicy {
public:
    virtual ~TPairLoadPolicy() = default;

    // ---- questions ----------------------------------------------------------
    // The dialog that asks about a failed read, keeps its answers and counts
    // the retries; looked up at each question.
    virtual ErrorDialogServices& Errors() = 0;
    // Tells what the load ran into (a comparison that failed, a file cut at
    // the line limit).
    virtual void Tell(const QString& caption, const QString& text, config::MsgKind kind) = 0;

    // ---- converters -----------------------------------------------------------
    // Whether a converter makes the text of the pane's file (its entry goes
    // to the document's PlugInIndex).
    virtual bool MatchConverter(int pane, const QString& path, engine::PaneStores& document,
                                const TPlugInSettings& settings) = 0;

    // ---- stopping ------------------------------------------------------------
    // A run begins; stop is the load's own (TPairLoad::Stop). Whether the run
    // is stopped before it reads anything.
    virtual bool BeginRun(std::atomic<bool>& stop) = 0;
    // Before a pane's kind is detected: takes an abort raised meanwhile,
    // which leaves the detection out.
    virtual bool TakeAbort() = 0;
    // After each line read: the load stops there.
    virtual bool Stopped(const std::atomic<bool>& stop) const = 0;
};

// The program's: the installed error dialog and message sink, the
// program's converters, and the abort of all work, which a run clears as
// it begins; the load's own stop ends only its text comparison.
TPairLoadPolicy& ProgramPairPolicy();

// A load's that nobody is to be asked for: "No, all" stands from the
// start, nothing is told, no converter matches, no abort but the load's own
// stop reaches it, and a stop given before the run began holds.
class TQuietPairPolicy final : public TPairLoadPolicy {
public:
    ErrorDialogServices& Errors() override { return never_; }
    void Tell(const QString&, const QString&, config::MsgKind) override {}
    bool MatchConverter(int, const QString&, engine::PaneStores&, const TPlugInSettings&) override {
        return false;
    }
    bool BeginRun(std::atomic<bool>& stop) override { return stop.load(std::memory_order_relaxed); }
    bool TakeAbort() override { return false; }
    bool Stopped(const std::atomic<bool>& stop) const override {
        return stop.load(std::memory_order_relaxed);
    }

private:
    class NeverAsk : public ErrorDialogServices {
    public:
        int Ask(const QString&, const QString&, bool, int, bool) override { return eaNoAll; }
        int ErrorAnswer() const override { return eaNoAll; }
        int PartlyAnswer() const override { return eaNoAll; }
        void Reset() override {}
        void ResetRetries(int) override {}
        void CountRetry(int) override {}
        bool RetriesExhausted(int) const override { return true; }
        void RetryDelay() override {}
    };
    NeverAsk never_;
};

}  // namespace tandex::jobs
