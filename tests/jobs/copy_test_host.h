#pragma once
// What the copy engine's tests answer in place of the user: the error
// dialog and the copy window, scripted and recording what they were asked.

#include "access/access_slots.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "jobs/copy_engine.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QStringList>
#include <deque>
#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace tandex::jobs;

namespace tandex::testing {

namespace config = tandex::config;
using tandex::jobs::TCopyHost;
using tandex::jobs::TReplaceAnswers;

class ScriptedErrorDialog : public tandex::jobs::ErrorDialogServices {
public:
    int Ask(const QString& name, const QString& text, bool partly, int, bool) override {
        asked << (partly ? "partly:" : "error:") + name + "|" + text;
        if (onAsk) onAsk();
        int a = tandex::jobs::eaNo;
        if (!answers.empty()) {
            a = answers.front();
            answers.pop_front();
        }
        (partly ? partly_ : error_) = a;
        return a;
    }
    int ErrorAnswer() const override { return error_; }
    int PartlyAnswer() const override { return partly_; }
    void Reset() override { error_ = partly_ = retries_[0] = retries_[1] = 0; }
    void ResetRetries(int side) override { retries_[side & 1] = 0; }
    void CountRetry(int side) override { ++retries_[side & 1]; }
    bool RetriesExhausted(int side) const override { return retries_[side & 1] >= config::AppSettings().ESMaxRetry; }
    void RetryDelay() override {}
    int RetryCount(int side) const override { return retries_[side & 1]; }
    void ExhaustRetries(int side) override { retries_[side & 1] = config::AppSettings().ESMaxRetry; }

    std::deque<int> answers;
    QStringList asked;
    // Runs on the reader's thread while the writer waits for the answer.
    std::function<void()> onAsk;

private:
    int error_ = 0, partly_ = 0, retries_[2] = {0, 0};
};

class ScriptedHost : public TCopyHost {
public:
    void ProcessMessages() override {
        ++messages;
        if (onMessages) onMessages();
    }
    void AskReplace(const QString&, const QString&, int category, const QString& name,
                    TReplaceAnswers& answers) override {
        replaceAsked << name;
        replaceCategories << category;
        if (onReplace) onReplace();
        answers.StoreAnswer(category, replaceAnswers.empty() ? tandex::jobs::eaNo : replaceAnswers.front());
        if (!replaceAnswers.empty()) replaceAnswers.pop_front();
    }
    void ShowMessage(const QString& text, const QString& caption, int) override { shown << caption + "|" + text; }
    void SetCaption(const QString& text) override { captions << text; }
    void markEntryCopied(int row, int side) override { marked << QString("%1/%2").arg(row).arg(side); }
    // The reader's file: its size, and how much of it was read so far.
    void ReadProgressStart(qint64 size) override {
        readSize = size;
        readDone = 0;
    }
    void ReadProgressMoved(qint64 bytesRead) override { readDone = bytesRead; }
    bool AskYesNo(const QString& text, const QString& caption) override {
        questions << caption + "|" + text;
        return yesNo;
    }
    void PauseChanged(bool paused) override {
        if (onPause) onPause(paused);
    }

    std::function<void()> onMessages;
    // Runs on the reader's thread as the pause begins (true) and ends.
    std::function<void(bool)> onPause;
    // Runs while the writer waits for the answer, before its file begins.
    std::function<void()> onReplace;
    int messages = 0;
    qint64 readSize = -1, readDone = 0;
    std::deque<int> replaceAnswers;
    QStringList replaceAsked, shown, captions, marked;
    QList<int> replaceCategories;
    bool yesNo = false;
    QStringList questions;
};

// The application's pump, which also calls onTurn on the waiting thread
// each time its wait for events ends (an event, or a wake of the engine's:
// a freed buffer, a step of a transfer), as a window would see its clicks.
class TurnPump : public config::QtCoreEventPump {
public:
    void waitForEvents() override {
        QtCoreEventPump::waitForEvents();
        if (onTurn) onTurn();
    }
    std::function<void()> onTurn;
};

inline QByteArray pattern(qint64 size, char seed) {
    QByteArray b(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) b[i] = char(seed + i * 7 + (i >> 9));
    return b;
}

// A copy engine on a temporary tree with its own settings folder, the
// scripted error dialog and copy window installed, and the settings put back
// after each test.
class CopyEngineFixture : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        static int argc = 1;
        static char name[] = "copy_test";
        static char* argv[] = {name, nullptr};
        if (!QCoreApplication::instance()) new QCoreApplication(argc, argv);
    }
    void SetUp() override {
        ASSERT_TRUE(tmp.isValid());
        saved = config::AppSettings();
        config::TPrgDirSources sources;
        sources.executablePath = tmp.filePath("bin/tandex");
        sources.configHome = tmp.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        QDir().mkpath(config::PrgDir().GetWritableRoot());
        auto& s = config::AppSettings();
        s.CSBufSize = 0;
        s.CSNumDatBuf = 8;
        s.CSGenLog = true;
        s.CSZeroBytes = true;
        // Faults need the old file replaced without a question.
        s.CSOverWrite = true;
        s.ESErrorBox = true;
        s.ESMaxRetry = 0;
        s.BKBeforeCopy = false;
        QDir().mkpath(src());
        QDir().mkpath(dst());
        tandex::jobs::InstallProgramErrors(&dlg);
    }
    void TearDown() override {
        access::FZClearFaults();
        tandex::jobs::InstallProgramErrors(nullptr);
        config::AppSettings() = saved;
        config::SetPrgDir(nullptr);
    }
    QString src() const { return tmp.filePath("src/"); }
    QString dst() const { return tmp.filePath("dst/"); }

    QTemporaryDir tmp;
    config::TAppSettings saved;
    ScriptedErrorDialog dlg;
    ScriptedHost host;
    tandex::jobs::TCopyEngine engine{&host};
};

}  // namespace tandex::testing
