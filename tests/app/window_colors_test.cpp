// Every window the user sees reads in every built-in colour set: started
// with the set, and after the colour dialog changed to it while the window
// was open (or made before). Each caption's text colour, as its palette
// gives it, against the colour it is drawn on (the nearest widget that
// fills its background) keeps a contrast of 3:1 at least.

#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStyleOptionGroupBox>
#include <QToolButton>

#include <functional>

#include "config/color_sets.h"
#include "engine/document_view.h"
#include "engine/folder_rows.h"
#include "tests/ui/main/folder_window_fixture.h"
#include "ui/folders/adv_copy.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/folder_view_services.h"
#include "ui/folders/show_del.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"
#include "ui/main/image_compare_wnd.h"
#include "ui/print/print_window.h"
#include "ui/settings/settings_dialog.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

ui::TColor bgrOf(const QColor& c) {
    return ui::TColor(c.red()) | ui::TColor(c.green()) << 8 | ui::TColor(c.blue()) << 16;
}

// The colour a widget's text is drawn on: its own or its nearest
// ancestor's fill, up to the window, which always fills.
QColor backgroundOf(const QWidget* w) {
    for (const QWidget* p = w; p; p = p->parentWidget())
        if (p->autoFillBackground() || p->isWindow()) return p->palette().color(p->backgroundRole());
    return QColor(Qt::white);
}

struct Caption {
    QString text;
    QColor fore, back;
};

// The captions a window shows, each with its text and background colour.
// Pictures and the program's own drawn buttons (which pick their caption
// colour by their face as they paint) have none; disabled controls need
// not read.
std::vector<Caption> captionsOf(QWidget* window) {
    std::vector<Caption> out;
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(window) || !w->isEnabled() || qobject_cast<ui::TFlatButton2*>(w)) continue;
        const QPalette& p = w->palette();
        const QString name = w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
        if (auto* label = qobject_cast<QLabel*>(w)) {
            // A read-out empty now shows its text later.
            if (!label->pixmap().isNull() || !label->picture().isNull() || label->movie()) continue;
            out.push_back({name, p.color(QPalette::Active, label->foregroundRole()), backgroundOf(label)});
        } else if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w)) {
            if (static_cast<QAbstractButton*>(w)->text().trimmed().isEmpty()) continue;
            out.push_back({name, p.color(QPalette::Active, w->foregroundRole()), backgroundOf(w)});
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            if (box->title().trimmed().isEmpty()) continue;
            QStyleOptionGroupBox option;
            option.initFrom(box);
            const QColor title = QColor::fromRgba(
                QRgb(box->style()->styleHint(QStyle::SH_GroupBox_TextLabelColor, &option, box)));
            out.push_back({name, title.isValid() && title.alpha() ? title : p.color(QPalette::WindowText),
                           backgroundOf(box)});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().trimmed().isEmpty()) continue;
            auto* push = qobject_cast<QPushButton*>(w);
            auto* tool = qobject_cast<QToolButton*>(w);
            // A flat button shows the face under it.
            const bool flat = (push && push->isFlat()) || (tool && tool->autoRaise());
            out.push_back({name, p.color(QPalette::Active, QPalette::ButtonText),
                           flat ? backgroundOf(w->parentWidget()) : p.color(QPalette::Active, QPalette::Button)});
        }
    }
    return out;
}

class WindowColorsTest : public tandex::testing::FolderWindowFixture {
protected:
    void SetUp() override {
        FolderWindowFixture::SetUp();
        makeTrees();
    }
    void TearDown() override {
        ui::setFolderView(nullptr);
        folders_.reset();
        FolderWindowFixture::TearDown();
    }

    // A window started with the set, with the folder windows of the program.
    ui::TF_Main& start(int style, int set) {
        ui::setFolderView(&services_);
        folders_.reset();
        ui::TF_Main& w = startWithColorSet(style, set);
        folders_ = std::make_unique<tandex::folders::TFolderViewServices>(&w);
        ui::setFolderView(folders_.get());
        return w;
    }

    void expectReadable(QWidget* window, const QString& what) {
        for (QApplication::processEvents(); const Caption& c : captionsOf(window)) {
            const double ratio = ui::ContrastRatio(bgrOf(c.fore), bgrOf(c.back));
            EXPECT_GE(ratio, 3.0) << what.toStdString() << ": " << c.text.toStdString() << " "
                                  << c.fore.name().toStdString() << " on " << c.back.name().toStdString();
        }
    }

    std::unique_ptr<tandex::folders::TFolderViewServices> folders_;
};

struct Window {
    const char* name;
    // Opens the window over the main window as its command does; returns it.
    std::function<QWidget*(ui::TF_Main&, tandex::folders::TFolderViewServices&)> open;
};

TEST_F(WindowColorsTest, EveryWindowReadsInEveryBuiltInSet) {
    QImage left(40, 30, QImage::Format_RGB32), right(40, 30, QImage::Format_RGB32);
    left.fill(Qt::red);
    right.fill(Qt::red);
    right.setPixel(3, 3, qRgb(0, 0, 0));
    std::unique_ptr<QWidget> owned;
    const Window windows[] = {
        {"image compare",
         [&](ui::TF_Main& w, auto&) -> QWidget* {
             ui::TfImgCompare* images = w.ImageView().ImgCompareWindow();
             images->SetLeftPicture(left);
             images->SetRightPicture(right);
             images->ShowWindow(true);
             return images;
         }},
        {"binary view",
         [&](ui::TF_Main& w, auto&) -> QWidget* {
             auto& st = w.PairLoad().Document();
             st.BinaryMode = 1;
             st.BinaryLines[1].NewText(0, "41 42   AB");
             st.BinaryLines[2].NewText(0, "41 43   AC");
             st.LineCount = {0, 1, 1};
             st.UpdateMaxLineCount();
             st.FileNames = {"", "old.bin", "new.bin"};
             st.FileSizes = {-1, 2, 2};
             w.Tabs().switchView(ui::vtBinary, true, true);
             w.updateControls();
             return &w;
         }},
        {"folder view",
         [&, this](ui::TF_Main& w, auto&) -> QWidget* {
             readTrees();
             w.PairLoad().Document().FolderMode = 1;
             engine::FolderRows& rows = w.PairLoad().View()->FolderRowMaps;
             rows.UpdateInfoColumns();
             rows.RebuildFolderRows();
             rows.OpenAllFolders();
             w.Tabs().switchView(ui::vtFolder, true, true);
             w.PaneView().updateRowRange();
             w.updateControls();
             return &w;
         }},
        {"print preview",
         [&](ui::TF_Main& w, auto&) -> QWidget* {
             auto* print = new tandex::print::TF_Print(&w);
             owned.reset(print);
             print->ThumbnailPreview().SetColor(
                 ui::ToQColor(config::CurrentColorSet()[config::TNBarBgCol]));
             print->show();
             return print;
         }},
        {"copy",
         [&](ui::TF_Main&, tandex::folders::TFolderViewServices& f) -> QWidget* {
             tandex::folders::TAdvCopy* copy = f.AdvCopy();
             copy->Prepare(1);
             copy->ShowSetup();
             copy->show();
             return copy;
         }},
        {"delete",
         [&](ui::TF_Main&, tandex::folders::TFolderViewServices& f) -> QWidget* {
             tandex::folders::TF_ShowDel* del = f.ShowDel();
             del->Prepare(QPoint(10, 10), 1, 1);
             del->show();
             return del;
         }},
        {"Compare Folders",
         [&](ui::TF_Main& w, auto&) -> QWidget* {
             auto* folders = new tandex::folders::TCmpFolder(&w);
             owned.reset(folders);
             folders->ApplyLook();
             folders->UpdateSourceLayout();
             folders->show();
             return folders;
         }},
        {"Settings",
         [&](ui::TF_Main& w, auto&) -> QWidget* {
             auto* settings = new tandex::settings::TF_SettingsNew(&w);
             owned.reset(settings);
             settings->show();
             return settings;
         }},
    };
    struct Look {
        const char* name;
        int style, home;
    };
    const Look looks[] = {{"flat", 1, config::kFlatBlueSet}, {"classic", 0, 2}};
    const int sets[] = {0, 1, 2, 3, 4, config::kFlatBlueSet};
    for (const Look& look : looks) {
        for (int set : sets) {
            const QString setName = QStringLiteral("%1 %2").arg(look.name, config::BuiltInColorSetName(set));
            for (const Window& window : windows) {
                {
                    ui::TF_Main& w = start(look.style, set);
                    QWidget* shown = window.open(w, *folders_);
                    expectReadable(shown, setName + QStringLiteral(", started, ") + QLatin1String(window.name));
                    owned.reset();
                }
                if (set == look.home) continue;
                // Open while the colour dialog changes the set, as the
                // settings dialog is when it opens the colour dialog.
                {
                    ui::TF_Main& w = start(look.style, look.home);
                    QWidget* shown = window.open(w, *folders_);
                    w.disableUI();
                    w.setColorScheme(set);
                    w.enableUI();
                    expectReadable(shown, setName + QStringLiteral(", changed while open, ") +
                                              QLatin1String(window.name));
                    owned.reset();
                }
                // Made before the change, opened again after it.
                {
                    ui::TF_Main& w = start(look.style, look.home);
                    QWidget* shown = window.open(w, *folders_);
                    if (shown != &w) shown->hide();
                    w.setColorScheme(set);
                    shown = window.open(w, *folders_);
                    expectReadable(shown, setName + QStringLiteral(", changed before, ") + QLatin1String(window.name));
                    owned.reset();
                }
            }
        }
    }
}

}  // namespace
