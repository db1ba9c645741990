// The password prompt, driven as a user would: typing, Enter, the
// buttons; asked directly, from a worker thread, in a batch run and
// through the access layer's hook by a pane loading an encrypted member.

#include "ui/settings/password_prompt.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <thread>

#include "access/password_prompt.h"
#include "config/scrambler.h"
#include "engine/pane_stores.h"
#include "jobs/job_seams.h"
#include "tests/ui/main/compared_window_fixture.h"
#include "tests/ui/modal_driver.h"

using namespace tandex::jobs;

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;
using namespace tandex::settings;
using tandex::testing::OnNextModal;
using tandex::testing::PressFlatButton;

namespace {

// Types text as key events carrying each character; QTest's own typing
// knows only the keys of a Latin keyboard.
void typeText(QWidget* field, const QString& text) {
    // Each character goes out as a synchronous press and release with no key code, only the event
    // text, which the line edit inserts as typed; this is how characters outside a Latin keyboard
    // reach the field.
    for (const QChar c : text) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, QString(c));
        QApplication::sendEvent(field, &release);
    }
}

// Every test starts and ends with an empty remembered prompt position, so one test's moved window
// cannot decide where the next prompt opens.
class PasswordPromptTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override { passwordPlace() = {}; }
    void TearDown() override {
        WidgetTest::TearDown();
        passwordPlace() = {};
        // The batch run test switches batch mode on, and this puts it back for every later test
        // whether or not that test got to its end.
        tandex::jobs::commandLine().SetBatchMode(false);
    }
    // One prompt object serves every loop pass of a test, so state left by one Ask call is carried
    // into the next.
    TF_Password prompt_;
};

// The three passwords cover plain ASCII, Latin letters with the euro sign, and Cyrillic with a CJK
// character.
TEST_F(PasswordPromptTest, TypedPasswordComesBackScrambledAsTyped) {
    // The last lies outside every single-byte code page.
    for (const QString& typed : {QStringLiteral("pw"), QStringLiteral("Grüße€"), QStringLiteral("Пароль密")}) {
        QString title;
        bool hidden = false, okAtFirst = true, shownWhenUnticked = false;
        // The callback runs while the modal prompt is open inside Ask, so it reads the state
        // before typing: the field is hidden, the box is ticked and Ok is off while the field is
        // empty.
        OnNextModal([&](QWidget* form) {
            title = form->windowTitle();
            hidden = prompt_.E_Password->echoMode() == QLineEdit::Password && prompt_.CB_HidePW->isChecked();
            okAtFirst = prompt_.fbOk->Enabled();
            typeText(prompt_.E_Password, typed);
            tandex::testing::GrabToPng(form, QStringLiteral("PasswordPrompt-typed"));
            prompt_.CB_HidePW->click();
            shownWhenUnticked = prompt_.E_Password->echoMode() == QLineEdit::Normal;
            PressFlatButton(form, "fbOk");
        });
        // Ask returns only once the callback has pressed Ok and the modal has closed.
        const QString answer = prompt_.Ask(QStringLiteral("Zip decryption: Password required!"));
        EXPECT_EQ(title, QStringLiteral("Zip decryption: Password required!"));
        EXPECT_TRUE(hidden);
        EXPECT_FALSE(okAtFirst);
        EXPECT_TRUE(shownWhenUnticked);
        EXPECT_FALSE(prompt_.Cancelled);
        // The answer is scrambled, so it must differ from the typed text and unscramble back to it
        // exactly.
        EXPECT_NE(answer, typed);
        EXPECT_EQ(config::UnscrambleText(answer), typed);
    }
}

// Each pass closes the prompt a different way, after moving it to 200+10n, 150+10n; with n=1 that
// is 210, 160.
TEST_F(PasswordPromptTest, CancelAndClosingGiveNothingAndTheNextPromptOpensWhereTheLastWasLeft) {
    struct Case {
        const char* how;
    } cases[] = {{"fbCancel"}, {"escape"}, {"close"}};
    QPoint opened;
    int n = 0;
    for (const Case& c : cases) {
        OnNextModal([&](QWidget* form) {
            opened = form->pos();
            QTest::keyClicks(prompt_.E_Password, QStringLiteral("secret"));
            // The move comes before closing so the position saved on close is the one checked
            // below.
            form->move(200 + 10 * n, 150 + 10 * n);
            if (c.how == std::string("fbCancel"))
                PressFlatButton(form, "fbCancel");
            else if (c.how == std::string("escape"))
                QTest::keyClick(prompt_.E_Password, Qt::Key_Escape);
            else
                form->close();
        });
        EXPECT_EQ(prompt_.Ask(QStringLiteral(" FTP: Password required!")), QString()) << c.how;
        EXPECT_TRUE(prompt_.Cancelled) << c.how;
        // The first pass has no earlier position of its own to compare with, because SetUp cleared
        // the remembered place.
        if (n > 0) {
            EXPECT_EQ(opened, QPoint(200 + 10 * (n - 1), 150 + 10 * (n - 1))) << c.how;
        }
        // The position is saved even when the prompt is cancelled.
        EXPECT_EQ(passwordPlace().PasswordLeft, 200 + 10 * n);
        EXPECT_EQ(passwordPlace().PasswordTop, 150 + 10 * n);
        ++n;
    }
    // A fresh prompt opens there too.
    TF_Password again;
    OnNextModal([&](QWidget* form) {
        opened = form->pos();
        PressFlatButton(form, "fbCancel");
    });
    again.Ask(QStringLiteral("x"));
    // The last pass moved the prompt to 200+10*2, 150+10*2, which gives 220, 170, and a new prompt
    // object opens there.
    EXPECT_EQ(opened, QPoint(220, 170));
}

TEST_F(PasswordPromptTest, EnterInTheEmptyFieldKeepsThePromptOpen) {
    bool openAfterEmptyEnter = false;
    OnNextModal([&](QWidget* form) {
        QTest::keyClick(prompt_.E_Password, Qt::Key_Return);
        // The short wait lets any pending close be processed before visibility is checked, so a
        // prompt closed by the empty Enter would show up here.
        QTest::qWait(20);
        openAfterEmptyEnter = form->isVisible();
        QTest::keyClicks(prompt_.E_Password, QStringLiteral("k"));
        QTest::keyClick(prompt_.E_Password, Qt::Key_Return);
    });
    const QString answer = prompt_.Ask(QStringLiteral("p"));
    EXPECT_TRUE(openAfterEmptyEnter);
    EXPECT_FALSE(prompt_.Cancelled);
    EXPECT_EQ(config::UnscrambleText(answer), QStringLiteral("k"));
}

// The worker thread calls AskPassword, and the callback records which thread actually built and
// ran the prompt.
TEST_F(PasswordPromptTest, WorkerThreadsAreAnsweredOnTheUserInterfaceThread) {
    bool onUiThread = false;
    OnNextModal([&](QWidget* form) {
        onUiThread = QThread::currentThread() == QApplication::instance()->thread();
        QTest::keyClicks(form->findChild<QLineEdit*>(QStringLiteral("E_Password")), QStringLiteral("pw"));
        PressFlatButton(form, "fbOk");
    });
    tandex::access::TPasswordAnswer answer;
    // done is atomic because the worker writes it while the user-interface thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = AskPassword(QStringLiteral("Zip encryption: Password required!"));
        done = true;
    });
    // As the program does: the user-interface thread waits with its events pumped.
    while (!done) QTest::qWait(10);
    // join also makes the worker's write to answer visible before it is read.
    worker.join();
    EXPECT_TRUE(onUiThread);
    EXPECT_FALSE(answer.cancelled);
    EXPECT_EQ(config::UnscrambleText(answer.scrambled), QStringLiteral("pw"));
}

TEST_F(PasswordPromptTest, BatchRunAnswersCancelledWithoutAWindow) {
    tandex::jobs::commandLine().SetBatchMode(true);
    // A prompt would block the call: this closes it and tells.
    bool shown = false;
    // If AskPassword opened a window in batch mode it would block; this timer would then close it
    // after 50 ms and set shown.
    QTimer::singleShot(50, [&shown] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            shown = true;
            modal->close();
        }
    });
    const tandex::access::TPasswordAnswer answer = AskPassword(QStringLiteral("Zip decryption: Password required!"));
    // Waiting past the timer's 50 ms lets it fire after AskPassword has returned, so shown is
    // false only if no modal ever existed.
    QTest::qWait(100);
    EXPECT_TRUE(answer.cancelled);
    EXPECT_EQ(answer.scrambled, QString());
    EXPECT_FALSE(shown);
}

class PasswordHookTest : public tandex::testing::ComparedWindowFixture {
protected:
    void SetUp() override {
        ComparedWindowFixture::SetUp();
        // The access layer now calls AskPassword whenever an encrypted member needs a password.
        tandex::access::SetPasswordPromptHook(AskPassword);
    }
    void TearDown() override {
        tandex::access::SetPasswordPromptHook(nullptr);
        // Clearing the remembered zip password keeps a password given in one test out of the next
        // test.
        tandex::access::SetLastZipPassword(QString());
        ComparedWindowFixture::TearDown();
    }
};

// The zip tool encrypts secret.txt with a non-ASCII password, "-q" keeps it quiet, and the prompt
// must pass those characters through unchanged for the member to open.
TEST_F(PasswordHookTest, EncryptedMemberLoadsIntoAPaneOnceThePasswordIsGiven) {
    ui::TF_Main& w = makeWindow();
    QTemporaryDir dir;
    const auto write = [&dir](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(QLatin1String(name)));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QString plain = write("plain.txt", "one\nhidden\n");
    write("secret.txt", "one\nhidden\n");
    QProcess zip;
    zip.setWorkingDirectory(dir.path());
    zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-P"), QStringLiteral("Grüße"),
                                      QStringLiteral("locked.zip"), QStringLiteral("secret.txt")});
    // Waits up to ten seconds; a missing zip tool fails here instead of later.
    ASSERT_TRUE(zip.waitForFinished(10000));
    ASSERT_EQ(zip.exitCode(), 0);
    // Both panes first hold plain.txt, so a correctly decrypted member with the same text gives
    // zero differences.
    w.TextView().loadAndCompare(3, plain, plain);

    QString asked;
    OnNextModal([&](QWidget* form) {
        asked = form->windowTitle();
        typeText(form->findChild<QLineEdit*>(QStringLiteral("E_Password")), QStringLiteral("Grüße"));
        PressFlatButton(form, "fbOk");
    });
    // The path runs through the archive to the member, so loading it goes through the access layer
    // and its password hook.
    w.editedPathRight = dir.filePath(QStringLiteral("locked.zip/secret.txt"));
    w.TextView().LoadDirect(2);
    const auto& stores = window_->Document();
    EXPECT_EQ(asked, QStringLiteral("Zip decryption: Password required!"));
    EXPECT_EQ(stores.FileErrors[2], 0);
    EXPECT_EQ(stores.FileNames[2], QStringLiteral("secret.txt"));
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    ASSERT_EQ(stores.LineCount[2], 2);
    EXPECT_EQ(stores.TextLines[2][1]->Text, QStringLiteral("hidden"));
    // Repainting and waiting before the grab makes the image show the loaded member; the image
    // path is printed so it can be inspected.
    w.invalidatePanes(true);
    QTest::qWait(20);
    std::printf("grab: %s\n", qPrintable(tandex::testing::GrabToPng(&w, QStringLiteral("PasswordHook.MemberLoaded"))));
}

}  // namespace
