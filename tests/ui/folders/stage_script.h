#pragma once
// Drives a window whose call blocks while the event pump turns (a modal
// options view, a run): a timer calls each stage until it returns true, then
// the next one, and gives up on a stage that has not finished after half a
// minute so that a broken test fails instead of hanging.

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace tandex::testing {

using Stage = std::function<bool()>;

class StageScript {
public:
    // onTimeout ends the blocking call when a stage never finishes.
    explicit StageScript(std::vector<Stage> stages, std::function<void()> onTimeout = {})
        : stages_(std::move(stages)), onTimeout_(std::move(onTimeout)) {
        clock_.start();
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (busy_ || next_ >= stages_.size()) return;
            if (clock_.elapsed() > 30000) {
                ADD_FAILURE() << "stage " << next_ << " never finished";
                next_ = stages_.size();
                if (onTimeout_) onTimeout_();
                return;
            }
            busy_ = true;
            if (stages_[next_]()) {
                ++next_;
                clock_.start();
            }
            busy_ = false;
        });
        timer_.start(5);
    }
    bool Done() const { return next_ >= stages_.size(); }

private:
    std::vector<Stage> stages_;
    std::function<void()> onTimeout_;
    QTimer timer_;
    QElapsedTimer clock_;
    size_t next_ = 0;
    bool busy_ = false;
};

}  // namespace tandex::testing
