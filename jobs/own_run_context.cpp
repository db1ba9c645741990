#include "jobs/own_run_context.h"

#include <utility>

namespace tandex::jobs {

namespace {

// Nobody is asked: the answer ends the run, so that a file it could not
// read is never taken for a verdict.
class AskNobody : public TPolicyErrorDialog {
public:
    int Ask(const QString&, const QString&, bool partly, int, bool) override {
        policy_.StoreAnswer(partly, eaCancelAll);
        return eaCancelAll;
    }
};

}  // namespace

TOwnRunContext::TOwnRunContext(const config::TAppSettings& settings, std::unique_ptr<TPolicyErrorDialog> errors,
                               std::unique_ptr<config::MessageSink> messages)
    : settings_(settings),
      errors_(errors ? std::move(errors) : std::make_unique<AskNobody>()),
      messages_(messages ? std::move(messages) : std::make_unique<config::RecordingMessageSink>()) {
    logs_.SetMessages(messages_.get());
    errors_->Policy().UseSettings(&settings_);
}

TOwnRunContext::~TOwnRunContext() = default;

access::TTimeTolerance TOwnRunContext::TimeTolerance() {
    return access::FZTimeTolerance(settings_.FCIgnTimeDif, settings_.FCIgnDST);
}

}  // namespace tandex::jobs
