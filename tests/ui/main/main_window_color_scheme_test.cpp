// A colour set chosen while the window runs draws every control as a
// window started with that set does: the whole window's pixels are
// compared, in each view, for every built-in set, to it and back.

#include "ui/main/main_window.h"

#include <QApplication>
#include <QFile>
#include <QTest>

#include "config/color_sets.h"
#include "engine/folder_rows.h"
#include "tests/ui/main/folder_window_fixture.h"
#include "tests/ui/main/window_drawn.h"
#include "ui/main/image_compare_wnd.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

enum class View { Text, Binary, Folder };

struct Look {
    const char* name;
    int style;  // GSGUIStyle
    int home;   // the set the look starts with
    std::vector<int> sets;
};

class ColorSchemeTest : public tandex::testing::FolderWindowFixture, public ::testing::WithParamInterface<View> {
protected:
    void SetUp() override {
        FolderWindowFixture::SetUp();
        makeTrees();
    }

    // The view of the parameter, filled as a run leaves it.
    void showView(ui::TF_Main& w) {
        auto& st = window_->Document();
        switch (GetParam()) {
        case View::Text:
            compare({"alpha", "beta line one", "gamma", "delta"}, {"alpha", "beta line two", "gamma", "epsilon"});
            st.FileNames = {"", "a.txt", "b.txt"};
            st.FilePaths = {"", "/data/left/", "/data/right/"};
            st.FileSizes = {-1, 32, 34};
            st.FileKinds = {0, 8, 8};
            w.Tabs().switchView(ui::vtText, true, true);
            window_->Editor().Caret.Row = 1;
            break;
        case View::Binary:
            st.BinaryMode = 1;
            st.BinaryLines[1].NewText(0, "41 42   AB");
            st.BinaryLines[2].NewText(0, "41 43   AC");
            st.LineCount = {0, 1, 1};
            st.UpdateMaxLineCount();
            st.FileNames = {"", "old.bin", "new.bin"};
            st.FileSizes = {-1, 2, 2};
            w.Tabs().switchView(ui::vtBinary, true, true);
            break;
        case View::Folder:
            readTrees();
            st.FolderMode = 1;
            window_->FolderRows().UpdateInfoColumns();
            window_->FolderRows().RebuildFolderRows();
            window_->FolderRows().OpenAllFolders();
            w.Tabs().switchView(ui::vtFolder, true, true);
            w.PaneView().updateRowRange();
            break;
        }
        w.updateControls();
    }

    // A window started with the set, showing the view.
    ui::TF_Main& start(int style, int set) {
        ui::TF_Main& w = startWithColorSet(style, set);
        showView(w);
        return w;
    }

    // The window as it shows, painted and settled.
    QImage shot() {
        window_->invalidatePanes(true);
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
            tandex::testing::PaintNextFrame(*window_);
        }
        return window_->grab().toImage();
    }

    // The pixels that differ between two shots, as a rectangle; empty when
    // they are the same.
    static QRect differing(const QImage& a, const QImage& b) {
        if (a.size() != b.size()) return QRect(QPoint(0, 0), a.size().expandedTo(b.size()));
        QRect r;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                if (a.pixel(x, y) != b.pixel(x, y)) r |= QRect(x, y, 1, 1);
        return r;
    }

    void expectSame(const QImage& fresh, const QImage& live, const QString& what) {
        const QRect r = differing(fresh, live);
        if (r.isEmpty()) return;
        const QString stem = tandex::testing::GrabFolder() + QLatin1Char('/') +
                             QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name())
                                 .replace(QLatin1Char('/'), QLatin1Char('.')) +
                             QLatin1Char('.') + what;
        fresh.save(stem + QStringLiteral(".fresh.png"));
        live.save(stem + QStringLiteral(".live.png"));
        ADD_FAILURE() << what.toStdString() << ": pixels differ in " << r.x() << "," << r.y() << " " << r.width()
                      << "x" << r.height();
    }
};

// The colour dialog's choice comes while the settings dialog holds the
// window disabled, and the window is enabled again when it closes.
TEST_P(ColorSchemeTest, ALiveChangeDrawsAsAStartWithTheSet) {
    const Look looks[] = {{"flat", 1, config::kFlatBlueSet, {0, 1, 3, 4, config::kFlatBlueSet}},
                          {"classic", 0, 2, {0, 1, 2, 3, 4}}};
    for (const Look& look : looks) {
        std::map<int, QImage> fresh;
        for (int set : look.sets) {
            start(look.style, set);
            fresh[set] = shot();
        }
        for (int set : look.sets) {
            if (set == look.home) continue;
            const QString name = QStringLiteral("%1-%2").arg(look.name, config::BuiltInColorSetName(set));
            ui::TF_Main& w = start(look.style, look.home);
            for (int to : {set, look.home}) {
                w.disableUI();
                w.setColorScheme(to);
                w.enableUI();
                expectSame(fresh[to], shot(), name + (to == look.home ? QStringLiteral("-back") : QString()));
            }
        }
    }
}

// The other look chosen in the settings: its pictures, its home set, and
// the toolbar's height that goes with it, under which the settings lay the
// panes out again.
TEST_P(ColorSchemeTest, ALiveChangeOfTheLookDrawsAsAStartWithIt) {
    struct Case {
        int style, set;
        const char* name;
    };
    // Indexed by the style.
    const Case cases[] = {{0, 2, "classic"}, {1, config::kFlatBlueSet, "flat"}};
    std::map<int, QImage> fresh;
    std::map<int, int> clientHeight;
    for (const Case& c : cases) {
        start(c.style, c.set);
        fresh[c.style] = shot();
        clientHeight[c.style] = window_->Client->height();
    }
    for (const Case& c : cases) {
        ui::TF_Main& w = start(1 - c.style, cases[1 - c.style].set);
        auto& s = config::AppSettings();
        w.disableUI();
        s.GSGUIStyle = c.style;
        w.loadIconSets();
        // The panes are laid out next, at once: for the client area the
        // look's toolbar leaves.
        EXPECT_EQ(w.Client->height(), clientHeight[c.style]) << c.name;
        w.setColorScheme(c.set);
        w.arrangeLayout(w.ViewType());
        w.enableUI();
        expectSame(fresh[c.style], shot(), QString::fromLatin1(c.name));
    }
}

INSTANTIATE_TEST_SUITE_P(Views, ColorSchemeTest, ::testing::Values(View::Text, View::Binary, View::Folder),
                         [](const ::testing::TestParamInfo<View>& info) {
                             switch (info.param) {
                             case View::Text:
                                 return std::string("Text");
                             case View::Binary:
                                 return std::string("Binary");
                             case View::Folder:
                                 return std::string("Folder");
                             }
                             return std::string();
                         });

// The colour dialog's choice reaches the windows beside the main window
// that draw with the set: the log viewer (through the folder subsystem)
// and an image comparison window that has shown.
struct ThemeRecorder : tandex::testing::FolderServicesDouble {
    void ApplyTheme(bool flat) override { looks.push_back(flat); }
    std::vector<bool> looks;
};

class CompanionThemeTest : public tandex::testing::FolderWindowFixture {};

TEST_F(CompanionThemeTest, TheColourDialogsChoiceReachesTheOtherWindows) {
    ThemeRecorder folders;
    ui::setFolderView(&folders);
    ui::TF_Main& w = makeWindow();
    ui::TfImgCompare* images = w.ImageView().ImgCompareWindow();
    images->ApplyTheme();  // as its first showing does
    folders.looks.clear();
    w.setColorScheme(4);
    EXPECT_EQ(folders.looks, std::vector<bool>{true});
    EXPECT_EQ(images->pImgCmpHead->palette().color(QPalette::Window).rgb(),
              tandex::testing::rgb(config::CurrentColorSet()[config::TBEndCol]));
    window_.reset();
}

}  // namespace
