// The folder window's controls, their places and looks, the pictures, and
// the "More Settings" bar that slides the control panel over the settings
// that are hidden by default.

#include "ui/folders/cmp_folder.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/pair_load.h"
#include "jobs/run_context.h"
#include "ui/folders/graph_win.h"
#include "ui/folders/more_filters.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"

using namespace tandex::jobs;

namespace tandex::folders {

using ui::MakeFormLabel;
using ui::ScaledRect;

namespace {

using ui::named;

// Pictures: the source icons of the 16-pixel list (0 local .. 3 cloud), the
// vertical swap arrows beside them, the folder pictures of the 128-pixel
// list (idle 0 and 2, active 1 and 3) and the equal sign of the 256-pixel
// list.
constexpr int kButtonList = 16;
constexpr int kSwapImage = 10;
constexpr int kEditListImage = 46;
constexpr int kFolderList = 128;
constexpr int kEqualList = 256;
constexpr int kEqualImage = 6;
constexpr int kFolderImageSize = 96;
constexpr int kEqualImageSize = 48;
// No filter, filters active, filters in contradiction: the "More  Filters"
// button's pictures, in that order.
constexpr int kFilterHintList = 24;

// The session combo's background, set on both its panel and its line edit in FormCreate.
constexpr ui::TColor kSessionColor = 16769248;
// The "More Settings" bar's idle, hovered and pressed colours, which eventFilter switches between.
constexpr ui::TColor kMoreBarIdle = 0xF8F8F8;
constexpr ui::TColor kMoreBarHot = 0xE0E0E0;
constexpr ui::TColor kMoreBarPressed = 0xC0C0C0;

QCheckBox* makeCheckBox(QWidget* parent, const char* name, const QString& caption, const QRect& r) {
    auto* box = named(new QCheckBox(caption, parent), name);
    box->setGeometry(r);
    return box;
}

QComboBox* makeCombo(QWidget* parent, const char* name, const QRect& r) {
    auto* box = named(new QComboBox(parent), name);
    box->setEditable(true);
    // The window keeps the histories itself: Enter must not add entries.
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setMaxVisibleItems(20);
    box->setGeometry(r);
    return box;
}

// Track bars move one position per page and show a tick at every value from 0 to maximum.
QSlider* makeTrackBar(QWidget* parent, const char* name, int maximum, const QRect& r) {
    auto* bar = named(new QSlider(Qt::Horizontal, parent), name);
    bar->setRange(0, maximum);
    bar->setPageStep(1);
    bar->setTickPosition(QSlider::TicksBelow);
    bar->setTickInterval(1);
    bar->setGeometry(r);
    return bar;
}

// A window without a main window fills a document of its own.
std::unique_ptr<jobs::TPairLoad> ownLoadUnless(const ui::TF_Main* main) {
    // Null whenever a main window exists, so exactly one of main_ and ownLoad_ is there;
    // Document() and the job's row maps rely on that.
    return main ? nullptr : std::make_unique<jobs::TPairLoad>();
}

}  // namespace

// Builds the info, settings, control and progress panels in that order, then the timers, and only
// then FormCreate, which fills controls from every panel. Without a main window, job_ takes
// ownLoad_'s row maps, so ownLoad_ must already be built when job_ is initialised.
TCmpFolder::TCmpFolder(ui::TF_Main* main)
    : QWidget(main, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint),
      main_(main),
      ownLoad_(ownLoadUnless(main)),
      job_(this, main ? main->FolderRows() : ownLoad_->View()->FolderRowMaps) {
    setObjectName(QStringLiteral("CmpFolder"));
    setWindowTitle(QStringLiteral(" Compare Folders "));

    preScanView_.createInfoPanel();
    createSettingsPanel();
    createControlPanel();
    progress_.createProgressPanel();

    timDelayedPreScan = named(new QTimer(this), "timDelayedPreScan");
    timDelayedPreScan->setSingleShot(true);
    // Single-shot: restarting it before it fires postpones timDelayedPreScanTimer, so a burst of
    // restarts ends in one call.
    timDelayedPreScan->setInterval(600);
    connect(timDelayedPreScan, &QTimer::timeout, this, &TCmpFolder::timDelayedPreScanTimer);
    timDispUpd = named(new QTimer(this), "timDispUpd");
    // The timer carries a Tag property that starts at 0 and forwards each tick to the pre-scan
    // view; no interval is set here.
    timDispUpd->setProperty("Tag", 0);
    connect(timDispUpd, &QTimer::timeout, this, [this] { preScanView_.timDispUpdTimer(); });

    FormCreate();
}

// Creates the filter panel on first use and returns the same panel afterwards. It needs
// CB_FCExclFolders, which createSettingsPanel has already made. Both callbacks lead back into this
// window: filter text goes to FiltersChanged and pictures come from CmpLoadBMPFunc.
TF_CmpSettingsExt& TCmpFolder::MoreFilters() {
    if (F_CmpSettingsExt) return *F_CmpSettingsExt;
    F_CmpSettingsExt = new TF_CmpSettingsExt(this, CB_FCExclFolders);
    F_CmpSettingsExt->OnFiltersChanged = [this](const QString& text) { FiltersChanged(text); };
    F_CmpSettingsExt->LoadBMPFunc = [this](int size, int index, QImage& bitmap) {
        return CmpLoadBMPFunc(size, index, bitmap);
    };
    // The panel shows the filters as the settings hold them, and the
    // button's hint is the panel's from now on.
    F_CmpSettingsExt->LoadControls();
    UpdateFilterHint();
    return *F_CmpSettingsExt;
}

engine::PaneStores& TCmpFolder::Document() const { return main_ ? main_->Document() : ownLoad_->Document(); }

TCmpFolder::~TCmpFolder() {
    releaseEvents();
    // The pulse callback is removed only when this window set one, so the command windows no
    // longer call into it; then the walk is freed and the browser slot released.
    if (pulseTarget_) {
        ui::commandWindows().SetOnPulse({});
        ui::commandWindows().EnablePulse(false);
    }
    job_.FreeWalk();
    ReleaseBrowserSlot();
}

// The position is given in unscaled units and scaled here. Every button loads its pictures through
// CmpLoadBMPFunc, which yields none without a main window.
ui::TFlatButton2* TCmpFolder::makeButton(QWidget* parent, const char* name, int x, int y, int width,
                                          int height) {
    auto* b = named(new ui::TFlatButton2(parent), name);
    b->move(config::ScaleDpi(x), config::ScaleDpi(y));
    b->SetWidth(width);
    b->SetHeight(height);
    b->SetFlatStyle(ui::FS_SHOWBORDER);
    b->LoadBMPFunc = [this](int size, int index, QImage& bitmap) { return CmpLoadBMPFunc(size, index, bitmap); };
    return b;
}

void TCmpFolder::createSettingsPanel() {
    P_CmpSettings = named(new QWidget(this), "P_CmpSettings");
    // The settings panel sits right below the info panel. Its controls use unscaled coordinates
    // that ScaledRect converts.
    P_CmpSettings->setGeometry(ScaledRect(0, kInfoHeight, kFormWidth, kSettingsHeight));
    P_CmpSettings->setAutoFillBackground(true);
    QWidget* s = P_CmpSettings;

    L_SettingsTit = MakeFormLabel(s, "L_SettingsTit", ScaledRect(8, 6, 320, 18), true);
    P_Session = named(new QWidget(s), "P_Session");
    P_Session->setGeometry(ScaledRect(336, 3, 210, 24));
    L_Session = MakeFormLabel(P_Session, "L_Session", ScaledRect(0, 4, 52, 16));
    L_Session->setText(QStringLiteral(" Session:"));
    CB_Session = makeCombo(P_Session, "CB_Session", ScaledRect(52, 0, 158, 24));
    fbHelp = makeButton(s, "fbHelp", 550, 4, 20, 20);
    fbHelp->SetCaption(QStringLiteral("?"));

    L_FolderL = MakeFormLabel(s, "L_FolderL", ScaledRect(8, 34, 56, 16), true);
    CB_Folder1 = makeCombo(s, "CB_Folder1", ScaledRect(66, 30, 428, 24));
    fbOpenFolderL = makeButton(s, "fbOpenFolderL", 498, 30, 46, 24);
    L_FolderR = MakeFormLabel(s, "L_FolderR", ScaledRect(8, 62, 56, 16), true);
    CB_Folder2 = makeCombo(s, "CB_Folder2", ScaledRect(66, 58, 428, 24));
    fbOpenFolderR = makeButton(s, "fbOpenFolderR", 498, 58, 46, 24);
    fbSWAP = makeButton(s, "fbSWAP", 548, 36, 22, 40);
    fbSWAP->setToolTip(QStringLiteral(" Swap folders "));
    fbSWAP->SetListID(kButtonList);
    fbSWAP->SetImgePos(ui::IP_CENTER);

    // The source pickers: each side's split button and its popup. Only the
    // file-system picker exists so far; the others stay out of the menus.
    const char* captions[] = {"Browse File System...", "Browse FTP site...", "Browse Archive...",
                              "Browse Dropbox..."};
    // Both popups get the same four entries. Each item carries its index 0 to 3 as data and
    // reaches OpenFolderClick as the sender.
    for (QMenu** menu : {&pmOpenLeft, &pmOpenRight}) {
        *menu = new QMenu(this);
        (*menu)->setObjectName(menu == &pmOpenLeft ? QStringLiteral("pmOpenLeft") : QStringLiteral("pmOpenRight"));
        for (int tag = 0; tag < 4; ++tag) {
            QAction* item = (*menu)->addAction(QLatin1String(captions[tag]));
            item->setData(tag);
            item->setVisible(false);
            connect(item, &QAction::triggered, this, [this, item] { OpenFolderClick(item); });
        }
    }
    // Each open button is a split button: its face and its popup both lead to OpenFolderClick, the
    // face with the button itself as sender.
    for (ui::TFlatButton2* b : {fbOpenFolderL, fbOpenFolderR}) {
        b->SetStyle(ui::BS_SPLIT);
        b->SetListID(kButtonList);
        b->SetImageID(skFileSystem);
        b->SetPopup(b == fbOpenFolderL ? pmOpenLeft : pmOpenRight);
        b->OnClick = [this](QObject* sender) { OpenFolderClick(sender); };
    }
    fbSWAP->OnClick = [this](QObject*) { fbSWAPClick(); };

    // The folder-pair-list controls share places with the folder controls and start hidden:
    // CB_FolderPairList covers CB_Folder1, fbEditFPL covers fbOpenFolderR, L_Params covers
    // L_FolderR, and M_FParList covers CB_Folder2 and reaches further down.
    CB_FolderPairList = makeCombo(s, "CB_FolderPairList", ScaledRect(66, 30, 428, 24));
    CB_FolderPairList->hide();
    fbEditFPL = makeButton(s, "fbEditFPL", 498, 58, 46, 24);
    fbEditFPL->setToolTip(QStringLiteral(" Edit the Folder Pair List (with external Editor) "));
    fbEditFPL->SetListID(kButtonList);
    fbEditFPL->SetImageID(kEditListImage);
    fbEditFPL->SetImgePos(ui::IP_CENTER);
    fbEditFPL->OnClick = [this](QObject*) { fbEditFPLClick(); };
    fbEditFPL->hide();
    L_Params = MakeFormLabel(s, "L_Params", ScaledRect(8, 62, 56, 16), true);
    L_Params->setText(QStringLiteral("Params:"));
    L_Params->hide();
    M_FParList = named(new QPlainTextEdit(s), "M_FParList");
    M_FParList->setGeometry(ScaledRect(66, 58, 428, 77));
    M_FParList->hide();

    L_IncludePat = MakeFormLabel(s, "L_IncludePat", ScaledRect(8, 90, 272, 16));
    L_IncludePat->setText(QStringLiteral("File include filter (* = all):"));
    CB_IncludePat = makeCombo(s, "CB_IncludePat", ScaledRect(8, 107, 272, 24));
    L_ExcludePat = MakeFormLabel(s, "L_ExcludePat", ScaledRect(292, 90, 276, 16));
    L_ExcludePat->setText(QStringLiteral("File exclude filter:"));
    CB_ExcludePat = makeCombo(s, "CB_ExcludePat", ScaledRect(292, 107, 278, 24));
    for (QComboBox* box : {CB_IncludePat, CB_ExcludePat})
        box->setToolTip(QStringLiteral(" Up to 20 patterns separated by \";\" "));
    // The more-filters panel shows this one; the window keeps its history.
    CB_FCExclFolders = makeCombo(this, "CB_FCExclFolders", QRect());
    // It belongs to the window, has an empty rectangle and stays hidden here; it must exist before
    // MoreFilters hands it to the panel.
    CB_FCExclFolders->hide();

    CB_SubFolder = makeCheckBox(s, "CB_SubFolder", QStringLiteral("Compare subfolders"), ScaledRect(8, 138, 170, 20));
    CB_ChkDate =
        makeCheckBox(s, "CB_ChkDate", QStringLiteral("Compare file timestamp"), ScaledRect(188, 138, 184, 20));
    CB_Folder1Only = makeCheckBox(s, "CB_Folder1Only", QStringLiteral("Consider only the left side"),
                                  ScaledRect(380, 138, 190, 20));

    L_CompareMode = MakeFormLabel(s, "L_CompareMode", ScaledRect(8, 166, 96, 16));
    L_CompareMode->setText(QStringLiteral("Compare mode:"));
    TB_FCC = makeTrackBar(s, "TB_FCC", kContentModeMax, ScaledRect(104, 160, 250, 26));
    L_ContentCheck = MakeFormLabel(s, "L_ContentCheck", ScaledRect(362, 166, 208, 16), true);

    pMoreSettings = named(new QWidget(s), "pMoreSettings");
    pMoreSettings->setGeometry(ScaledRect(0, kMoreBarTop, kFormWidth, kMoreBarHeight));
    pMoreSettings->setCursor(Qt::PointingHandCursor);
    L_MoreSettings = MakeFormLabel(pMoreSettings, "L_MoreSettings", ScaledRect(0, 1, kFormWidth, 16), true);
    L_MoreSettings->setAlignment(Qt::AlignCenter);
    IMG_MoreL = MakeFormLabel(pMoreSettings, "IMG_MoreL", ScaledRect(200, 4, 10, 10));
    IMG_MoreR = MakeFormLabel(pMoreSettings, "IMG_MoreR", ScaledRect(365, 4, 10, 10));
    // The labels on the bar would take the mouse events themselves, so the filter watches the bar
    // and all three labels, and eventFilter treats them as one.
    for (QWidget* w : {static_cast<QWidget*>(pMoreSettings), static_cast<QWidget*>(L_MoreSettings),
                       static_cast<QWidget*>(IMG_MoreL), static_cast<QWidget*>(IMG_MoreR)})
        w->installEventFilter(this);
    setMoreSettingsBarColor(kMoreBarIdle);

    // Below the bar: what "More Settings" reveals.
    GB_FileAttributes = named(new QGroupBox(QStringLiteral(" Compare file attributes "), this), "GB_FileAttributes");
    GB_FileAttributes->setGeometry(ScaledRect(8, 300, 190, 50));
    // Each entry binds a member by reference, so the loop stores every new check box in its
    // member; the boxes sit 44 units apart.
    const struct {
        QCheckBox*& box;
        const char* name;
        const char* caption;
        int x;
    } attributes[] = {{CB_FCAttrHidden, "CB_FCAttrHidden", "H", 12},
                      {CB_FCAttrSystem, "CB_FCAttrSystem", "S", 56},
                      {CB_FCAttrReadOnly, "CB_FCAttrReadOnly", "R", 100},
                      {CB_FCAttrArchive, "CB_FCAttrArchive", "A", 144}};
    for (const auto& a : attributes)
        a.box = makeCheckBox(GB_FileAttributes, a.name, QLatin1String(a.caption), ScaledRect(a.x, 22, 40, 20));

    L_NumBuf = MakeFormLabel(s, "L_NumBuf", ScaledRect(212, 226, 100, 16));
    L_NumBuf->setText(QStringLiteral("File buffer size:"));
    TB_MaxBuf = makeTrackBar(s, "TB_MaxBuf", kBufferSizeMax, ScaledRect(312, 220, 170, 26));
    L_CurBufSize = MakeFormLabel(s, "L_CurBufSize", ScaledRect(488, 226, 80, 16), true);
    CB_DisRdCache =
        makeCheckBox(s, "CB_DisRdCache", QStringLiteral("Disable read cache"), ScaledRect(212, 250, 170, 20));
    CB_PerfGraph =
        makeCheckBox(s, "CB_PerfGraph", QStringLiteral("Show Compare-Rate Graph"), ScaledRect(380, 250, 190, 20));

    CB_FCLimitRecScan = makeCheckBox(s, "CB_FCLimitRecScan", QStringLiteral("Limit recursive folder scan to"),
                                     ScaledRect(8, 282, 204, 20));
    E_FCMaxDepth = named(new QLineEdit(s), "E_FCMaxDepth");
    E_FCMaxDepth->setGeometry(ScaledRect(214, 280, 30, 24));
    E_FCMaxDepth->setAlignment(Qt::AlignRight);
    // The level spinner is two arrow buttons; auto-repeat keeps stepping while one is held, one
    // level per click through UD_LevelChangingEx.
    UD_Level = named(new QWidget(s), "UD_Level");
    UD_Level->setGeometry(ScaledRect(244, 280, 16, 24));
    UD_Up = named(new QToolButton(UD_Level), "UD_Up");
    UD_Up->setArrowType(Qt::UpArrow);
    UD_Up->setGeometry(ScaledRect(0, 0, 16, 12));
    UD_Down = named(new QToolButton(UD_Level), "UD_Down");
    UD_Down->setArrowType(Qt::DownArrow);
    UD_Down->setGeometry(ScaledRect(0, 12, 16, 12));
    for (QToolButton* b : {UD_Up, UD_Down}) b->setAutoRepeat(true);
    L_FCLimitRecScan = MakeFormLabel(s, "L_FCLimitRecScan", ScaledRect(266, 284, 60, 16));

    // Changes by the user: a combo's text counts when typed or picked; code
    // that fills a combo calls the handlers itself where it must.
    for (QComboBox* box : {CB_Folder1, CB_IncludePat, CB_ExcludePat}) {
        // The include and exclude patterns report through CB_Folder1Change, the same handler as
        // the left folder.
        connect(box->lineEdit(), &QLineEdit::textEdited, this, &TCmpFolder::CB_Folder1Change);
        connect(box, &QComboBox::activated, this, &TCmpFolder::CB_Folder1Change);
    }
    connect(CB_FolderPairList->lineEdit(), &QLineEdit::textEdited, this, &TCmpFolder::CB_FolderPairListChange);
    connect(CB_FolderPairList, &QComboBox::activated, this, &TCmpFolder::CB_FolderPairListChange);
    // The pair list's text reports every change, including changes made by code; FormCreate
    // therefore fills it with its signals blocked.
    connect(M_FParList, &QPlainTextEdit::textChanged, this, &TCmpFolder::CB_Folder1Change);
    connect(CB_Folder2->lineEdit(), &QLineEdit::textEdited, this, &TCmpFolder::CB_Folder2Change);
    connect(CB_Folder2, &QComboBox::activated, this, &TCmpFolder::CB_Folder2Change);
    connect(CB_Session, &QComboBox::activated, this, [this](int index) { sessions_.CB_SessionSelect(index); });
    // Typing is tracked per box as well, so a completion proposal taken later still reports a
    // change.
    watchTyping(CB_Folder1, &TCmpFolder::CB_Folder1Change);
    watchTyping(CB_Folder2, &TCmpFolder::CB_Folder2Change);
    watchTyping(CB_IncludePat, &TCmpFolder::CB_Folder1Change);
    watchTyping(CB_ExcludePat, &TCmpFolder::CB_Folder1Change);
    watchTyping(CB_FolderPairList, &TCmpFolder::CB_FolderPairListChange);
    // Switches and track bars report changes made by code too, as the
    // options they store must follow every change.
    connect(CB_SubFolder, &QCheckBox::toggled, this, &TCmpFolder::CB_SubFolderClick);
    // clicked fires only for the user, so only a user's toggle also counts as a change of the
    // folder input; toggled runs CB_SubFolderClick on every change.
    connect(CB_SubFolder, &QCheckBox::clicked, this, &TCmpFolder::CB_Folder1Change);
    connect(CB_FCLimitRecScan, &QCheckBox::toggled, this, &TCmpFolder::CB_FCLimitRecScanClick);
    for (QCheckBox* box : {CB_ChkDate, CB_FCAttrHidden, CB_FCAttrSystem, CB_FCAttrReadOnly, CB_FCAttrArchive})
        connect(box, &QCheckBox::toggled, this, &TCmpFolder::CB_ChkDateClick);
    connect(CB_PerfGraph, &QCheckBox::toggled, this, &TCmpFolder::CB_PerfGraphClick);
    connect(TB_FCC, &QSlider::valueChanged, this, &TCmpFolder::TB_FCCChange);
    connect(TB_MaxBuf, &QSlider::valueChanged, this, &TCmpFolder::TB_MaxBufChange);
    connect(E_FCMaxDepth, &QLineEdit::textChanged, this, &TCmpFolder::E_FCMaxDepthChange);
    connect(UD_Up, &QToolButton::clicked, this, [this] { UD_LevelChangingEx(1); });
    connect(UD_Down, &QToolButton::clicked, this, [this] { UD_LevelChangingEx(-1); });
}

void TCmpFolder::createControlPanel() {
    P_CmpControl = named(new QWidget(this), "P_CmpControl");
    // The control panel's top here is only a starting point; applyOptionsLayout and
    // pMoreSettingsClick place it.
    P_CmpControl->setGeometry(ScaledRect(0, 302, kFormWidth, kControlHeight));
    L_ControlTit = MakeFormLabel(P_CmpControl, "L_ControlTit", ScaledRect(8, 0, kFormWidth - 16, 1));
    // One unit high and grey, this label serves as a separator line across the panel.
    ui::SetPanelColor(L_ControlTit, 0xC0C0C0);

    IMG_LFolder = MakeFormLabel(P_CmpControl, "IMG_LFolder", ScaledRect(160, 20, kFolderImageSize, kFolderImageSize));
    IMG_Equal = MakeFormLabel(P_CmpControl, "IMG_Equal", ScaledRect(264, 44, kEqualImageSize, kEqualImageSize));
    IMG_RFolder = MakeFormLabel(P_CmpControl, "IMG_RFolder", ScaledRect(320, 20, kFolderImageSize, kFolderImageSize));
    for (QLabel* image : {IMG_LFolder, IMG_Equal, IMG_RFolder}) image->setAlignment(Qt::AlignCenter);
    // Under the separator, left of the folder pictures: both faces of the
    // options show it in the same place.
    CB_UseFPL = makeCheckBox(P_CmpControl, "CB_UseFPL", QStringLiteral("Use a Folder Pair List (FPL)"),
                             ScaledRect(8, 4, 240, 16));
    connect(CB_UseFPL, &QCheckBox::toggled, this, &TCmpFolder::CB_UseFPLClick);
    L_Error = MakeFormLabel(P_CmpControl, "L_Error", ScaledRect(8, 132, kFormWidth - 16, 18), true);
    L_Error->setAlignment(Qt::AlignCenter);
    L_Error->hide();

    // Pause, Start and View Logfile share one place, and Skip sits below them; only Start and
    // Cancel are visible at first.
    fbPause = makeButton(P_CmpControl, "fbPause", 24, 46, 112, 44);
    fbPause->SetCaption(QStringLiteral("Pause"));
    fbOk = makeButton(P_CmpControl, "fbOk", 24, 46, 112, 44);
    fbOk->SetCaption(QStringLiteral("Start"));
    fbCancel = makeButton(P_CmpControl, "fbCancel", 439, 46, 112, 44);
    fbCancel->SetCaption(QStringLiteral("Cancel"));
    fbSkipFile = makeButton(P_CmpControl, "fbSkipFile", 24, 96, 112, 34);
    fbShowLog = makeButton(P_CmpControl, "fbShowLog", 24, 46, 112, 44);
    for (ui::TFlatButton2* b : {fbPause, fbSkipFile, fbShowLog}) b->hide();

    fbOk->OnClick = [this](QObject*) { fbOkClick(); };
    fbCancel->OnClick = [this](QObject*) { fbCancelClick(); };
    fbMoreFilters = makeButton(P_CmpControl, "fbMoreFilters", 439, 96, 112, 34);
    fbMoreFilters->SetCaption(QStringLiteral("More  Filters"));
    fbMoreFilters->SetListID(kFilterHintList);
    fbMoreFilters->OnClick = [this](QObject*) { fbMoreFiltersClick(); };
}

// Runs once, from the constructor, after every control exists. Handlers are already connected, so
// setting switches and track bars here fires them as a user's change would; M_FParList is the
// exception and is filled with its signals blocked.
void TCmpFolder::FormCreate() {
    ProgramRunContext().Compare().RunState = rsIdle;
    ready_ = false;
    ui::SetPanelColor(CB_Session, kSessionColor);
    {
        // An editable combo's line edit paints its own base, so the session colour is set on it as
        // well as on the combo.
        QPalette p = CB_Session->lineEdit()->palette();
        p.setColor(QPalette::Base, ui::ToQColor(kSessionColor));
        CB_Session->lineEdit()->setPalette(p);
    }
    // The first size is that of the plain layout, without options-only and without more settings.
    resize(config::ScaleDpi(kFormWidth), config::ScaleDpi(OptionsLayout(false, false).formHeight));
    fbPause->move(fbPause->x(), fbOk->y());
    fbShowLog->move(fbShowLog->x(), fbOk->y());
    fbSkipFile->SetCaption(QStringLiteral(" Skip\rthis file"));
    fbShowLog->SetCaption(QStringLiteral("  View\rLogfile"));
    // The pre-scan time label is shown only when the settings enable times.
    preScanView_.L_PreScanTime->setVisible(config::AppSettings().TSShowTimes);

    sessions_.fillHistories();

    const auto& s = config::AppSettings();
    // The session box shows its first stored name, or "Default" when there is none.
    if (CB_Session->count() > 0)
        CB_Session->setCurrentIndex(0);
    else
        CB_Session->setEditText(QStringLiteral("Default"));
    // When a first session is stored, its data sets every control; otherwise each combo shows the
    // first entry of its history and the switches take the plain settings.
    if (!s.FCSessData[0].isEmpty()) {
        sessions_.ApplySession();
    } else {
        for (QComboBox* box : {CB_Folder1, CB_Folder2, CB_FolderPairList, CB_IncludePat, CB_ExcludePat,
                               CB_FCExclFolders})
            box->setEditText(box->count() > 0 ? box->itemText(0) : QString());
        // An empty include filter becomes "*.*".
        if (CB_IncludePat->currentText().isEmpty()) CB_IncludePat->setEditText(QStringLiteral("*.*"));
        {
            const QSignalBlocker quiet(M_FParList);
            M_FParList->setPlainText(LinesOfCommaText(s.FCFPLParam[0]).join(QLatin1Char('\n')));
        }
        TB_FCC->setValue(s.FCContent);
        CB_ChkDate->setChecked(s.FCDateTime);
        SetAttrBoxes(s.FCAttr);
        CB_SubFolder->setChecked(s.FCSubDir);
        // The box shows the inverse of FCChkBoth.
        CB_Folder1Only->setChecked(!s.FCChkBoth);
        CB_FCLimitRecScan->setChecked(s.FCLimitRecScan);
        CB_UseFPL->setChecked(s.FCUseFPL);
        CB_PerfGraph->setChecked(s.FCGraph);
    }
    UpdateContentControls();
    UpdateSourceLayout();
    ApplyLook();
}

bool TCmpFolder::CmpLoadBMPFunc(int size, int index, QImage& bitmap) const {
    // Without a main window the image comes back null and the result is false; callers use false
    // to fall back to a caption.
    if (main_) return main_->ToolImages().loadBMPFunc(size, index, bitmap);
    bitmap = QImage();
    return false;
}

// Recolours panels and buttons for the flat or raised look and reloads the button pictures.
void TCmpFolder::ApplyLook() {
    const bool flat = config::FlatLook() != 0;
    ui::SetPanelColor(P_CmpControl, flat ? 0xF0F0F0 : 0xE0E0E0);
    ui::SetPanelColor(preScanView_.P_CmpInfo1, flat ? 0xF0F0F0 : 0xC6F5FF);
    setMoreSettingsBarColor(kMoreBarIdle);
    const QColor face = P_CmpSettings->palette().color(QPalette::Window);
    // The face colour is packed with red in the low byte, green in the next and blue above it, so
    // (240,240,240) gives 0xF0F0F0.
    const ui::TColor faceColor = ui::TColor(face.red()) | ui::TColor(face.green()) << 8 | ui::TColor(face.blue()) << 16;
    for (ui::TFlatButton2* b : {fbOpenFolderL, fbOpenFolderR, fbSWAP, fbMoreFilters, fbEditFPL})
        b->SetBgColorFlat(faceColor);
    for (ui::TFlatButton2* b : {fbHelp, fbOpenFolderL, fbOpenFolderR, fbSWAP, fbOk, fbCancel, fbPause, fbSkipFile,
                                fbShowLog, fbMoreFilters, fbEditFPL})
        b->SetFlat(flat);
    fbSWAP->SetImageID(kSwapImage);
    // A button whose picture is missing shows its caption instead.
    QImage picture;
    // picture only tests whether each image loads; its content is not kept.
    fbSWAP->SetCaption(CmpLoadBMPFunc(kButtonList, kSwapImage, picture) ? QString() : QStringLiteral("<>"));
    fbEditFPL->SetCaption(CmpLoadBMPFunc(kButtonList, kEditListImage, picture) ? QString() : QStringLiteral("Edit"));
    for (ui::TFlatButton2* b : {fbOpenFolderL, fbOpenFolderR})
        b->SetCaption(CmpLoadBMPFunc(kButtonList, b->ImageID(), picture) ? QString() : QStringLiteral("..."));
    // Before the first show this only records the idle state; setFolderImages draws nothing yet.
    setFolderImages(false);
}

void TCmpFolder::showEvent(QShowEvent* event) {
    // Before the first paint: the pictures a run that never showed the
    // window had no use for.
    if (!picturesShown_) {
        picturesShown_ = true;
        setFolderImages(folderImagesActive_);
    }
    // MoreFilters creates the panel on the first show only; later shows find it already made.
    MoreFilters();
    QWidget::showEvent(event);
}

// Cached by the image's cache key and the scaled pixel size, so one picture at two sizes is kept
// twice. A null image gives a null pixmap and is not cached.
QPixmap TCmpFolder::scaledPicture(const QImage& image, int size) {
    if (image.isNull()) return {};
    const int px = config::ScaleDpi(size);
    const std::pair<qint64, int> key(image.cacheKey(), px);
    if (const auto it = scaledPictures_.find(key); it != scaledPictures_.end()) return it->second;
    // Image lists read again (another look) bring pictures of new keys.
    if (scaledPictures_.size() >= 16) scaledPictures_.clear();
    QPixmap picture = QPixmap::fromImage(image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    scaledPictures_.emplace(key, picture);
    return picture;
}

void TCmpFolder::setFolderImages(bool active) {
    // Active pictures use indexes 1 and 3, idle ones 0 and 2. The state is remembered even while
    // nothing is drawn, so the first show paints the right one.
    folderImagesActive_ = active;
    // Decoding and scaling them is most of what the window's looks cost;
    // a command line's run whose window stays hidden needs none of it.
    if (!picturesShown_) return;
    QImage picture;
    CmpLoadBMPFunc(kEqualList, kEqualImage, picture);
    IMG_Equal->setPixmap(scaledPicture(picture, kEqualImageSize));
    CmpLoadBMPFunc(kFolderList, active ? 1 : 0, picture);
    IMG_LFolder->setPixmap(scaledPicture(picture, kFolderImageSize));
    CmpLoadBMPFunc(kFolderList, active ? 3 : 2, picture);
    IMG_RFolder->setPixmap(scaledPicture(picture, kFolderImageSize));
}

// ---- layout and the "More Settings" bar ---------------------------------------

void TCmpFolder::applyOptionsLayout() {
    // Options-only has its own layout; otherwise the stored more-settings flag decides.
    const TOptionsLayout l = OptionsLayout(optionsOnly_, config::AppSettings().FCShowMoreSet);
    P_CmpSettings->move(0, config::ScaleDpi(l.settingsTop));
    GB_FileAttributes->move(GB_FileAttributes->x(), config::ScaleDpi(l.attributesTop));
    // Raised in this order, the control panel ends on top of the settings panel and the attribute
    // group wherever they overlap.
    P_CmpSettings->raise();
    GB_FileAttributes->raise();
    P_CmpControl->raise();
    preScanView_.P_CmpInfo1->setVisible(!optionsOnly_);
    if (optionsOnly_) {
        P_CmpControl->move(0, config::ScaleDpi(l.controlTop));
        resize(width(), config::ScaleDpi(l.formHeight));
    } else {
        // Outside options-only the bar's placement is applied without flipping the flag or
        // animating.
        pMoreSettingsClick(false);
    }
}

// With realClick the stored flag flips and the panel slides; with false it is only placed. Either
// way the panel ends at the exact target, and the window height becomes the target plus the
// panel's height.
void TCmpFolder::pMoreSettingsClick(bool realClick) {
    auto& s = config::AppSettings();
    if (realClick) s.FCShowMoreSet = !s.FCShowMoreSet;
    const bool shown = s.FCShowMoreSet;
    const TOptionsLayout l = OptionsLayout(false, shown);
    QImage arrow;
    // Without a main window the arrows stay empty.
    if (main_) arrow = shown ? main_->ToolImages().SmallArrowUp() : main_->ToolImages().SmallArrowDown();
    for (QLabel* image : {IMG_MoreL, IMG_MoreR}) image->setPixmap(arrow.isNull() ? QPixmap() : QPixmap::fromImage(arrow));
    L_MoreSettings->setText(shown ? QStringLiteral("Less Settings") : QStringLiteral("More Settings"));
    pMoreSettings->setToolTip(shown ? QStringLiteral(" Click to hide more settings ")
                                    : QStringLiteral(" Click to show more settings "));
    const int target = config::ScaleDpi(l.controlTop);
    if (realClick) AnimateControlPanel(target);
    P_CmpControl->move(0, target);
    resize(width(), target + P_CmpControl->height());
}

void TCmpFolder::AnimateControlPanel(int targetTop) {
    // The step grows while the machine keeps up with it and shrinks when a
    // step takes longer than its slot, so the slide takes about the same
    // time everywhere.
    const int minStep = config::ScaleDpi(2);
    int step = minStep;
    config::MarkTsc();
    // Each move is clamped to targetTop, so the loop stops exactly there without overshooting;
    // step never falls below minStep, so every pass makes progress.
    while (P_CmpControl->y() != targetTop) {
        const int top = P_CmpControl->y();
        const int next = top < targetTop ? std::min(top + step, targetTop) : std::max(top - step, targetTop);
        P_CmpControl->move(0, next);
        resize(width(), next + P_CmpControl->height());
        repaint();
        // Events are handled between steps, so the window keeps responding to input while it
        // slides.
        config::eventPump().processEvents();
        if (config::WaitMicrosecondsSinceMark(3000))
            step = std::max(step - 1, minStep);
        else
            ++step;
    }
}

void TCmpFolder::setMoreSettingsBarColor(quint32 color) { ui::SetPanelColor(pMoreSettings, color); }

// Each watched combo gets a typing_ entry holding what the user typed and what the box stood for
// at the last report. Picking from the list drops the entry, so TypedText then returns the whole
// current text.
void TCmpFolder::watchTyping(QComboBox* box, void (TCmpFolder::*changed)()) {
    QLineEdit* edit = box->lineEdit();
    // Connected before the completer acts on the same key: the text is
    // still the typed one here.
    connect(edit, &QLineEdit::textEdited, this, [this, box](const QString& text) {
        typing_[box] = TTyping{text, text};
    });
    connect(box, &QComboBox::activated, this, [this, box] { typing_.erase(box); });
    // End, Enter or a click that takes the proposed tail only drops the
    // selection: the combo now stands for more than was typed.
    connect(edit, &QLineEdit::selectionChanged, this, [this, box, changed] {
        const auto it = typing_.find(box);
        if (it == typing_.end()) return;
        const QString stands = TypedText(box);
        // The handler runs only when what the box stands for changes; a selection change that
        // leaves it the same reports nothing.
        if (stands == it->second.stands) return;
        it->second.stands = stands;
        (this->*changed)();
    });
    // The combo hands its focus events to its line edit directly, past any
    // filter there: the combo's own are the ones to watch.
    box->installEventFilter(this);
}

// Without a line edit or a typing_ entry the current text counts as it is; otherwise
// TypedComboText decides from the selection and the typed text.
QString TCmpFolder::TypedText(const QComboBox* box) const {
    const QLineEdit* edit = box->lineEdit();
    const QString text = box->currentText();
    const auto it = typing_.find(box);
    if (!edit || it == typing_.end()) return text;
    return TypedComboText(text, edit->selectionStart(), edit->selectedText().size(), it->second.typed);
}

void TCmpFolder::settleTyping(QComboBox* box) {
    const QString typed = TypedText(box);
    // Nothing happens when the typed text already is the box's text.
    if (typed == box->currentText()) return;
    // Set by code: no change handler runs, and none needs to, as the
    // window already went by the typed text.
    box->lineEdit()->setText(typed);
    // The cursor goes to the end of the restored text.
    box->lineEdit()->setCursorPosition(int(typed.size()));
}

// Focus lost to a popup, such as the box's own list, keeps the proposal, since the user is still
// choosing. On the bar, the press is consumed so no label acts on it, and the release restores the
// hover or idle colour from moreBarHot_ before toggling.
bool TCmpFolder::eventFilter(QObject* watched, QEvent* event) {
    // Leaving a box with a proposal still selected declines it: the line
    // edit would otherwise keep the whole proposal as its text.
    if (event->type() == QEvent::FocusOut &&
        static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason) {
        for (QComboBox* box : {CB_Folder1, CB_Folder2, CB_IncludePat, CB_ExcludePat, CB_FolderPairList})
            if (watched == box) settleTyping(box);
    }
    if (watched == pMoreSettings || watched == L_MoreSettings || watched == IMG_MoreL || watched == IMG_MoreR) {
        switch (event->type()) {
        case QEvent::Enter:
            moreBarHot_ = true;
            setMoreSettingsBarColor(kMoreBarHot);
            break;
        case QEvent::Leave:
            moreBarHot_ = false;
            setMoreSettingsBarColor(kMoreBarIdle);
            break;
        case QEvent::MouseButtonPress:
            setMoreSettingsBarColor(kMoreBarPressed);
            return true;
        case QEvent::MouseButtonRelease:
            setMoreSettingsBarColor(moreBarHot_ ? kMoreBarHot : kMoreBarIdle);
            pMoreSettingsClick(true);
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TCmpFolder::moveEvent(QMoveEvent* event) {
    // The panel sits beside the window: a move ends its slide and takes it
    // along at once.
    if (F_CmpSettingsExt && F_CmpSettingsExt->isVisible()) {
        F_CmpSettingsExt->CancelSlide();
        F_CmpSettingsExt->move(F_CmpSettingsExt->DockedLeft(), F_CmpSettingsExt->DockedTop());
    }
    QWidget::moveEvent(event);
}

void TCmpFolder::changeEvent(QEvent* event) {
    // A panel parked behind the window must not come before it.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && F_CmpSettingsExt &&
        F_CmpSettingsExt->isVisible() && !F_CmpSettingsExt->IsShown())
        raise();
    QWidget::changeEvent(event);
}

void TCmpFolder::closeEvent(QCloseEvent* event) {
    // Closing the options is cancelling them: the run waits for RunState to
    // leave 3 and would otherwise wait behind a hidden window.
    TFolderCompareState& fc = ProgramRunContext().Compare();
    if (fc.RunState == rsOptions) fbCancelClick();
    // A running comparison is cancelled and the window stays, so that the
    // user sees how far it came; the finished window closes like "Close".
    if (fc.RunState == rsComparing) {
        fbCancelClick();
        event->ignore();
        return;
    }
    if (fc.RunState == rsStopped) fc.RunState = rsIdle;
    // The graph window closes along with this window whenever the close goes ahead.
    ui::CloseGraphWindow();
    QWidget::closeEvent(event);
}

}  // namespace tandex::folders
