#include "jobs/pair_policy.h"

#include "jobs/run_context.h"

namespace tandex::jobs {

namespace {

class ProgramPolicy : public TPairLoadPolicy {
public:
    // The window installs its dialog after its load was made, and removes
    // it again: the program's context says which one is there now.
    ErrorDialogServices& Errors() override { return ProgramRunContext().Errors(); }
    void Tell(const QString& caption, const QString& text, config::MsgKind kind) override {
        config::showMessage(caption, text, kind);
    }
    bool MatchConverter(int pane, const QString& path, engine::PaneStores& document,
                        const TPlugInSettings& settings) override {
        return plugIns().matchPlugIn(pane, path, document, settings);
    }
    bool BeginRun(std::atomic<bool>& stop) override {
        (void)ProgramRunContext().TakeAbort();
        stop.store(false, std::memory_order_relaxed);
        return false;
    }
    bool TakeAbort() override { return ProgramRunContext().TakeAbort(); }
    bool Stopped(const std::atomic<bool>&) const override { return false; }
};

}  // namespace

TPairLoadPolicy& ProgramPairPolicy() {
    static ProgramPolicy policy;
    return policy;
}

}  // namespace tandex::jobs
