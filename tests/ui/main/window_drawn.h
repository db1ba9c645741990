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

inline void WaitUntilDrawn(ui::TF_Main& w) {
    w.invalidatePanes(true);
    QApplication::processEvents();
    EXPECT_TRUE(QTest::qWaitFor([&w] { return !w.PaneView().paintTimer->isActive(); }, 60000));
    QApplication::sendPostedEvents();
    QApplication::processEvents();
}

}  // namespace tandex::testing
