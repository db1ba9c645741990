/*
 * Tests the Qt message sink and event pump: each message test starts a polling timer, then calls
 * showMessage, which blocks while its box is modal. The timer finds the box from the event loop
 * and answers it. The tests check how captions, text, buttons and the default button reach the
 * box, and which answer comes back for a click or the Escape key. They also check that a message
 * sent from a worker thread is shown on the window thread, and that the busy cursor lasts only for
 * its scope.
 */
#include "ui/main/qt_services.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

#include "tests/ui/widget_harness.h"

using namespace tandex::ui;
namespace config = tandex::config;

namespace {

using QtServicesTest = tandex::testing::WidgetTest;

// Runs `answer` on the message box as soon as it is shown.
void AnswerNextBox(std::function<void(QMessageBox*)> answer) {
    // Parenting the timer to the application object keeps it alive after this function returns.
    // The timer fires every millisecond until a QMessageBox is the active modal widget, because
    // showMessage only returns once its box is answered from inside the event loop.
    auto* timer = new QTimer(QCoreApplication::instance());
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // The timer is stopped and queued for deletion before the answer runs, so a later tick
            // cannot answer a second box.
            timer->deleteLater();
            timer->stop();
            answer(box);
        }
    });
    timer->start(1);
}

TEST_F(QtServicesTest, MessageBoxShowsCaptionTextAndButtonsAndReturnsTheAnswer) {
    QtMessageSink sink;
    QString seen;
    AnswerNextBox([&](QMessageBox* box) {
        seen = box->windowTitle() + "|" + box->text();
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        EXPECT_EQ(static_cast<QAbstractButton*>(box->defaultButton()),
                  box->button(QMessageBox::No));
        EXPECT_EQ(box->buttons().size(), 3);
        box->button(QMessageBox::Yes)->click();
    });
    // The default answer mrNo makes the No button the default. The three flags give exactly three
    // buttons.
    const int answer =
        sink.showMessage({"Tandex", "Save changes?", config::MsgKind::Question,
                          config::mbYes | config::mbNo | config::mbCancel, config::mrNo});
    EXPECT_EQ(seen, "Tandex|Save changes?");
    EXPECT_EQ(answer, config::mrYes);
}

TEST_F(QtServicesTest, CarriageReturnsBreakTheBoxsLines) {
    QtMessageSink sink;
    QString seen;
    AnswerNextBox([&](QMessageBox* box) {
        seen = box->text();
        box->button(QMessageBox::Ok)->click();
    });
    // A lone "\r" becomes one line break, so "\r\r" gives an empty line. "\r\n" gives a single
    // break, not two.
    sink.showMessage({"Tandex", "one\rtwo\r\rthree\r\nfour", config::MsgKind::Warning, config::mbOK, config::mrOk});
    EXPECT_EQ(seen, "one\ntwo\n\nthree\nfour");
}

TEST_F(QtServicesTest, EscapeAnswersCancel) {
    QtMessageSink sink;
    // Escape answers mrCancel even though the default answer passed is mrRetry.
    AnswerNextBox([](QMessageBox* box) { QTest::keyClick(box, Qt::Key_Escape); });
    EXPECT_EQ(sink.showMessage({"Tandex", "Retry?", config::MsgKind::Warning,
                                config::mbRetry | config::mbCancel, config::mrRetry}),
              config::mrCancel);
}

TEST_F(QtServicesTest, MessageFromWorkerThreadIsAnsweredOnTheWindowThread) {
    QtMessageSink sink;
    std::atomic<bool> onWindowThread{false};
    AnswerNextBox([&](QMessageBox* box) {
        onWindowThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        box->button(QMessageBox::Ok)->click();
    });
    std::atomic<int> answer{-1};
    // The worker blocks inside showMessage while the main thread keeps the event loop running with
    // qWait until an answer arrives. The callback records whether the box really ran on the
    // application's thread.
    std::thread worker([&] {
        answer = sink.showMessage(
            {"Tandex", "From a worker", config::MsgKind::Error, config::mbOK, config::mrNone});
    });
    while (answer == -1) QTest::qWait(10);
    worker.join();
    EXPECT_EQ(answer, config::mrOk);
    EXPECT_TRUE(onWindowThread);
}

TEST_F(QtServicesTest, EventPumpRunsPendingEvents) {
    QtEventPump pump;
    bool ran = false;
    // A queued invocation cannot run before control returns to an event loop, so it stays pending
    // until processEvents.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ran = true; }, Qt::QueuedConnection);
    EXPECT_FALSE(ran);
    pump.processEvents();
    EXPECT_TRUE(ran);
}

}  // namespace

namespace {

TEST_F(QtServicesTest, BusyCursorShowsTheWaitCursorUntilReleased) {
    QtEventPump pump;
    // The pump is installed only for this test and removed at its end, so no later test sees it.
    config::setEventPump(&pump);
    {
        // The wait cursor is an application override that lasts exactly as long as the BusyCursor
        // object is in scope.
        config::BusyCursor busy;
        ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    config::setEventPump(nullptr);
}

}  // namespace
