#include "jobs/pair_load.h"

#include "config/app_settings.h"
#include "engine/pane_stores.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

// Readable failures.
void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

using namespace tandex::ui;
namespace config = tandex::config;
namespace engine = tandex::engine;

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "pair_load_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

// Writes down what the load tells it; the steps with a default either run
// it (adding to it) or replace it, as a window does.
class RecordingListener : public TPairLoadListener {
public:
    bool replaceComparison = false;
    QStringList statusTexts;
    QStringList openErrors;
    int settledViews = 0;
    int comparisons = 0;

    void showStatusText(const QString& text) override { statusTexts << text; }
    void showOpenError(TPairLoad& load, int pane, const QString& path, int code) override {
        openErrors << QStringLiteral("%1 %2").arg(pane).arg(path);
        load.defaultShowOpenError(pane, path, code);
    }
    int settleViews(TPairLoad& load, int which) override {
        ++settledViews;
        return load.defaultSettleViews(which);
    }
    void calcDifferences(TPairLoad& load) override {
        ++comparisons;
        if (!replaceComparison) load.defaultCalcDifferences();
    }
};

class PairLoadTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { app(); }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        saved = config::AppSettings();
    }
    void TearDown() override {
        auto& stores = engine::paneStores();
        stores.CloseSideSlot(1);
        stores.CloseSideSlot(2);
        config::AppSettings() = saved;
    }

    QString write(const QString& name, const QByteArray& content) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
        f.write(content);
        return path;
    }

    // The pair as a command-line comparison names it.
    static void namePair(const QString& left, const QString& right) {
        auto& stores = engine::paneStores();
        splitPath(left, stores.FilePaths[1], stores.FileNames[1]);
        splitPath(right, stores.FilePaths[2], stores.FileNames[2]);
        stores.FileSizes = {0, 0, 0};
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
};

TEST_F(PairLoadTest, WithoutListenerComparesTheTextsOrTheBinaryFiles) {
    struct Case {
        const char* name;
        QByteArray left, right;
        int differences;
        bool binary;
    };
    const QByteArray bytes("\x01\x02\x00\x03head\x00\x00tail\xff\xfe", 16);
    QByteArray changed = bytes;
    changed[5] = 'E';
    const Case cases[] = {
        {"equal texts", "one\ntwo\n", "one\ntwo\n", 0, false},
        {"one line differs", "one\ntwo\nthree\n", "one\nTWO\nthree\n", 1, false},
        {"a line added", "one\nthree\n", "one\ntwo\nthree\n", 1, false},
        {"equal binary files", bytes, bytes, 0, true},
        {"a byte differs", bytes, changed, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        namePair(write("left", c.left), write("right", c.right));
        TPairLoad load;
        ASSERT_TRUE(load.loadPairWithoutView());
        EXPECT_EQ(load.State.LastDiffCount, c.differences);
        EXPECT_EQ(engine::paneStores().BinaryMode, c.binary ? 1 : 0);
        EXPECT_FALSE(load.State.OpenFailed[1]);
        EXPECT_FALSE(load.State.OpenFailed[2]);
        EXPECT_FALSE(load.State.CompareCut);
        EXPECT_FALSE(load.State.BinaryCut);
    }
}

TEST_F(PairLoadTest, ListenerAddsToTheDefaultStepsOrReplacesThem) {
    const QString left = write("left.txt", "one\ntwo\n");
    const QString right = write("right.txt", "one\n2\n");

    RecordingListener adding;
    namePair(left, right);
    TPairLoad load(&adding);
    ASSERT_TRUE(load.loadPairWithoutView());
    EXPECT_EQ(adding.settledViews, 1);
    EXPECT_EQ(adding.comparisons, 1);
    EXPECT_EQ(load.State.LastDiffCount, 1);
    ASSERT_FALSE(adding.statusTexts.isEmpty());
    EXPECT_EQ(adding.statusTexts.first(), QStringLiteral("Calculating hashes..."));
    EXPECT_EQ(adding.statusTexts.last(), QString());

    // A listener that does the comparison its own way: the load runs none.
    RecordingListener replacing;
    replacing.replaceComparison = true;
    namePair(left, right);
    TPairLoad replaced(&replacing);
    ASSERT_TRUE(replaced.loadPairWithoutView());
    EXPECT_EQ(replacing.comparisons, 1);
    EXPECT_EQ(replaced.State.LastDiffCount, 0);
    EXPECT_TRUE(replacing.statusTexts.isEmpty());

    // The open error reaches the listener, and the default it adds to
    // keeps the failure and the code for the caller.
    RecordingListener failing;
    const QString missing = dir.filePath("missing.txt");
    namePair(left, missing);
    TPairLoad failed(&failing);
    ASSERT_TRUE(failed.loadPairWithoutView());
    EXPECT_EQ(failing.openErrors, QStringList{QStringLiteral("2 ") + missing});
    EXPECT_FALSE(failed.State.OpenFailed[1]);
    EXPECT_TRUE(failed.State.OpenFailed[2]);
    EXPECT_EQ(failed.State.FailedPaths[2], missing);
    EXPECT_NE(engine::paneStores().FileErrors[2], 0);
}

}  // namespace
