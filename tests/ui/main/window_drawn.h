#pragma once
// Waits until the main window has drawn what it was asked to: its paint
// step has run and every repaint posted is delivered. A wait of a few
// milliseconds instead is missed on a busy machine.

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "ui/main/main_window.h"

namespace tandex::testing {

// The window's next frame, delivered now: what updates have asked for is
// painted, no more. Qt paints a window's updates on a frame timer, which a
// test would otherwise wait out for a time.
inline void PaintNextFrame(QWidget& w) {
    QEvent frame(QEvent::UpdateRequest);
    QApplication::sendEvent(w.window(), &frame);
}

inline void WaitUntilDrawn(ui::TF_Main& w) {
    w.invalidatePanes(true);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.PaneView().paintTimer->isActive(); }, 60000));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

}  // namespace tandex::testing
