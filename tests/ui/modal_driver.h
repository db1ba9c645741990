#pragma once
// Drives a modal dialog from inside its own event loop: a queued timer
// waits for the dialog to become the active modal widget, then runs the
// test's action on it (grab it, type, press a button). It waits for the
// dialog however long it takes to come (a loaded machine is slow); a
// broken test that leaves a dialog open hangs until the test's timeout
// ends it. The next call disarms a wait whose dialog never came, so that it
// cannot drive a later dialog.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "ui/main/flat_button.h"

namespace tandex::testing {

inline void OnNextModal(std::function<void(QWidget*)> action) {
    static QPointer<QTimer> waiting;  // the wait whose dialog has not come
    if (waiting) waiting->deleteLater();
    auto* timer = new QTimer(QCoreApplication::instance());
    waiting = timer;
    auto driven = std::make_shared<QPointer<QWidget>>();
    QObject::connect(timer, &QTimer::timeout, timer, [timer, driven, action] {
        if (!*driven) {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal) return;
            if (waiting == timer) waiting = nullptr;
            *driven = modal;
            action(modal);
        }
        // Waits on until the dialog driven has closed.
        if (!*driven || !(*driven)->isVisible()) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start(5);
}

// Presses the flat button with the mouse, the way a user ends the dialog.
inline void PressFlatButton(QWidget* form, const char* name) {
    auto* button = form->findChild<ui::TFlatButton2*>(QLatin1String(name));
    if (!button) return;
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(button->width() / 2, button->height() / 2));
}

}  // namespace tandex::testing
