/*
 * Builds and holds the main comparison window: the constructor creates every child control, then
 * runs FormCreate, and the destructor detaches it from the engine and helpers. createControls
 * builds the header strip, column header, scroll bars, image panels, details panel, status bar and
 * timers, then hands groups of them to helper objects (menus, tabs, readouts, navigation, keys,
 * mouse, edit and select commands), so each helper's call must follow the creation of the controls
 * it receives. Per-view state lives in arrays indexed by view type, clamped to 0..4. A paint lock
 * counter holds back pane repaints until every lock is released.
 */
#include "main_window.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStandardItemModel>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include "config/app_settings.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "flat_button.h"
#include "form_layout.h"
#include "hover_text.h"
#include "image_pane.h"
#include "jobs/program_settings.h"
#include "overview_bar.h"
#include "row_area.h"
#include "status_win.h"
#include "window_helpers.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// Creates a named flat button on parent with its caption and width. It wires its pictures to the
// main window's image lists only when parent's top-level window is a TF_Main; otherwise it gets no
// loader.
TFlatButton2* paneButton(QWidget* parent, const char* name, const QString& caption, int width) {
    auto* button = named(new TFlatButton2(parent), name);
    button->SetListID(16);
    // Every flat button takes its pictures from the main window's lists.
    if (auto* main = qobject_cast<TF_Main*>(parent->window()))
        button->LoadBMPFunc = [main](int size, int index, QImage& bitmap) {
            return main->ToolImages().loadBMPFunc(size, index, bitmap);
        };
    button->SetCaption(caption);
    button->SetWidth(width);
    return button;
}

}  // namespace

// The clock starts before any control exists. The controls are all created before FormCreate runs.
TF_Main::TF_Main(TStatusWinRef statusWin, QWidget* parent)
    : QMainWindow(parent), statusWin_(statusWin) {
    setObjectName(QStringLiteral("F_Main"));
    clock_.start();
    createControls();
    FormCreate();
}

// The engine's pane listener is cleared only when it still points at this window, so a listener
// set to another object stays in place.
TF_Main::~TF_Main() {
    if (&engine::paneListener() == this) engine::setPaneListener(nullptr);
    headers_.releaseFileNameFilter();
    releaseActivation();
    paneView_.releasePaintControls();
}

// The toolbar and menus come first: later calls pass menus_ actions such as TB_FILTER and pmPaste1
// on to other helpers.
void TF_Main::createControls() {
    menus_.createToolbar();
    menus_.createMenus();
    Client = named(new QWidget(this), "Client");
    // Tabs: the tab bar stands above the comparison area.
    setCentralWidget(Tabs().createTabBar(Client));
    menus_.createStateMenus();

    P_Head = named(new QWidget(Client), "P_Head");
    eFN1 = named(new QLineEdit(P_Head), "eFN1");
    eFN2 = named(new QLineEdit(P_Head), "eFN2");
    pAI1 = named(new QLabel(P_Head), "pAI1");
    pAI2 = named(new QLabel(P_Head), "pAI2");
    Bevel1 = named(new QWidget(P_Head), "Bevel1");
    Bevel2 = named(new QWidget(P_Head), "Bevel2");
    // Lowering the bevels stacks them beneath the other children of P_Head, so the fields and
    // buttons draw over them.
    Bevel1->lower();
    Bevel2->lower();
    fbOpenFolderL = paneButton(P_Head, "fbOpenFolderL", QStringLiteral("Open"), 40);
    fbSaveFileL = paneButton(P_Head, "fbSaveFileL", QStringLiteral("Save"), 40);
    fbLSelAll = paneButton(P_Head, "fbLSelAll", QStringLiteral("All"), 40);
    fbLSelNew = paneButton(P_Head, "fbLSelNew", QStringLiteral("New"), 40);
    fbSWAP = paneButton(P_Head, "fbSWAP", QStringLiteral("<>"), 24);
    fbOpenFolderR = paneButton(P_Head, "fbOpenFolderR", QStringLiteral("Open"), 40);
    fbSaveFileR = paneButton(P_Head, "fbSaveFileR", QStringLiteral("Save"), 40);
    fbRSelAll = paneButton(P_Head, "fbRSelAll", QStringLiteral("All"), 40);
    fbRSelNew = paneButton(P_Head, "fbRSelNew", QStringLiteral("New"), 40);
    fbLoad = paneButton(P_Head, "fbLoad", QString(), 24);
    // Each right-pane select button carries its left twin's tag plus 256.
    fbLSelNew->setProperty("Tag", 0);
    fbRSelNew->setProperty("Tag", 256);
    fbLSelAll->setProperty("Tag", 2);
    fbRSelAll->setProperty("Tag", 258);
    // The file-name fields only display paths; they are never typed into.
    for (QLineEdit* e : {eFN1, eFN2}) e->setReadOnly(true);
    toolImages_.useButtons(
        {fbOpenFolderL, fbOpenFolderR, fbSaveFileL, fbSaveFileR, fbSWAP, fbLoad, fbLSelAll, fbRSelAll, fbLSelNew, fbRSelNew});
    // The file-name fields' menu: locating the file and copying its path.
    headers_.createFileNameMenu();

    HC1 = named(new THeaderBar(this, Client), "HC1");
    // The header model has one row and twelve columns, six per side. Fixed sizing with a zero
    // minimum lets a column shrink to nothing. The bar starts hidden.
    auto* sections = new QStandardItemModel(1, 12, HC1);
    HC1->setModel(sections);
    const char* captions[] = {"", "Name", "Size", "Modified", "Attr", "", "", "Name", "Size", "Modified", "Attr", ""};
    for (int i = 0; i < 12; ++i) sections->setHeaderData(i, Qt::Horizontal, QString::fromLatin1(captions[i]));
    HC1->setSectionResizeMode(QHeaderView::Fixed);
    HC1->setMinimumSectionSize(0);
    HC1->hide();

    I_MLRuler = named(new QLabel(Client), "I_MLRuler");
    P_DiffBar = named(new TNBarPanel(Client), "P_DiffBar");
    P_MID = named(new TMidStrip(this, Client), "P_MID");
    P_MID->setAutoFillBackground(true);
    vScrollBar = named(new QScrollBar(Qt::Vertical, Client), "vScrollBar");
    hScrollBar = named(new QScrollBar(Qt::Horizontal, Client), "hScrollBar");
    // The main horizontal scroll bar starts hidden.
    hScrollBar->hide();
    P_LImage = named(new QWidget(Client), "P_LImage");
    P_RImage = named(new QWidget(Client), "P_RImage");
    imgFile1 = named(new TImagePane(P_LImage), "imgFile1");
    imgFile2 = named(new TImagePane(P_RImage), "imgFile2");
    M_LOpenErr = named(new QPlainTextEdit(P_LImage), "M_LOpenErr");
    M_ROpenErr = named(new QPlainTextEdit(P_RImage), "M_ROpenErr");
    // The error memos are read-only and stay hidden until a pane has an open error to show.
    for (QPlainTextEdit* m : {M_LOpenErr, M_ROpenErr}) {
        m->setReadOnly(true);
        m->hide();
    }
    // The image panels show only once a pane holds a picture.
    P_LImage->hide();
    P_RImage->hide();

    P_Feet = named(new QWidget(Client), "P_Feet");
    I_DPRuler = named(new QLabel(P_Feet), "I_DPRuler");
    P_ETit1 = named(new QLabel(QStringLiteral(" Left: "), P_Feet), "P_ETit1");
    P_ETit2 = named(new QLabel(QStringLiteral(" Right: "), P_Feet), "P_ETit2");
    eLine1 = named(new QTextEdit(P_Feet), "eLine1");
    eLine2 = named(new QTextEdit(P_Feet), "eLine2");
    hScrollBarDP = named(new QScrollBar(Qt::Horizontal, P_Feet), "hScrollBarDP");
    fbAlignDetails = paneButton(P_Feet, "fbAlignDetails", QStringLiteral("Align"), 40);
    readouts_.createDetailsPanel(
        {P_Feet, I_DPRuler, I_MLRuler, P_ETit1, P_ETit2, eLine1, eLine2, hScrollBarDP, hScrollBar, fbAlignDetails});

    P_StatusBar = named(new QLabel(Client), "P_StatusBar");
    L_InsertState = named(new QLabel(P_StatusBar), "L_InsertState");
    L_HiddenLn = named(new QLabel(P_StatusBar), "L_HiddenLn");
    lSimLevel = named(new QLabel(P_StatusBar), "lSimLevel");
    L_HiddenLn->setToolTip(QStringLiteral(" Hidden lines due to 'Line Filter' settings \r Double click to open settings"));

    // Only the general-purpose timer is single-shot. timHiddenLn repeats every 2 s and
    // timFuzzyAborted every 20 s once something starts them.
    timGPTimer = named(new QTimer(this), "timGPTimer");
    timGPTimer->setSingleShot(true);
    connect(timGPTimer, &QTimer::timeout, this, [this] { timGPTimerTimer(timGPTimer); });
    timHiddenLn = named(new QTimer(this), "timHiddenLn");
    timHiddenLn->setInterval(2000);
    connect(timHiddenLn, &QTimer::timeout, this, [this] { readouts_.timHiddenLnTimer(); });
    timFuzzyAborted = named(new QTimer(this), "timFuzzyAborted");
    timFuzzyAborted->setInterval(20000);
    connect(timFuzzyAborted, &QTimer::timeout, this, [this] { readouts_.timFuzzyAbortedTimer(); });
    readouts_.useStatusControls({P_StatusBar, L_InsertState, L_HiddenLn, lSimLevel, timHiddenLn, timFuzzyAborted, eFN1, eFN2});
    // After 600 ms the triple-click timer clears its Tag back to 0 and stops itself, so each start
    // fires it at most once.
    tim3ClickTimer = named(new QTimer(this), "tim3ClickTimer");
    tim3ClickTimer->setInterval(600);
    connect(tim3ClickTimer, &QTimer::timeout, this, [this] {
        tim3ClickTimer->setProperty("Tag", 0);
        tim3ClickTimer->stop();
    });
    // The tabs receive pointers to controls created above and to the toolbar's filter button, so
    // this call must come after createToolbar.
    tabs_.useControls({hScrollBar, vScrollBar, imgFile1, imgFile2, P_LImage, P_RImage, M_LOpenErr, M_ROpenErr, fbLSelAll,
                       fbRSelAll, fbLSelNew, fbRSelNew, eFN1, eFN2, pAI1, pAI2, P_MID, HC1, menus_.TB_FILTER});
    paneView_.createPaintControls();
    overview_.createOverviewBar(P_DiffBar);
    createActivation();
    nav_.createNavigation({vScrollBar, hScrollBar, menus_.TB_DIFNEXT, menus_.TB_DIFPREV, menus_.TB_NEXTFILE,
                           menus_.TB_PREVFILE, menus_.TB_DELETE});
    folder_.useControls({Client, HC1, hScrollBar});
    folder_.createFolderTreeCommands();
    // Saving panes: the save buttons, commands and save-as menus.
    createSaveCommands();
    // Loading files into the panes.
    textView_.createLoadControls();
    // Select buttons, view mode, filter, fonts, View toggles and splitter.
    menus_.useControls({eLine1, eLine2, fbLSelAll, fbRSelAll, fbLSelNew, fbRSelNew, Client});
    menus_.createViewCommands();
    // Closing, recent file pairs and swapping sides.
    createCloseControls();
    // Folder comparisons: their starts and the recent folder pairs.
    createFolderRunControls();
    // The image view's pictures, zoom and comparison window.
    images_.createImageControls({imgFile1, imgFile2, P_LImage, P_RImage, M_LOpenErr, M_ROpenErr, hScrollBar, fbSWAP,
                                 fbLSelAll, fbRSelAll, menus_.TB_1to1, P_MID, eFN1});
    // Keys: the shortcuts of the menus, the application key hook.
    Keys().createKeyHandling({hScrollBar, P_MID, eLine1, eLine2, eFN1, eFN2, P_LImage, P_RImage, M_LOpenErr,
                              M_ROpenErr});
    // Mouse selection, hover texts and the panes' context menu.
    mouse_.createMouseControls();
    // The line menu and folder menus are built after the mouse controls that the panes' context
    // menu depends on.
    menus_.createLineMenu();
    folder_.createFolderMenus();
    // Find and replace: the Search menu's commands.
    search_.createSearchControls(P_StatusBar);
    // Paste, cut and undo.
    EditCommands().createEditCommands(
        {menus_.pmPaste1, menus_.pmCut1, menus_.pmDelete1, menus_.TB_UNDOL, menus_.TB_UNDOR, menus_.ToolBar1});
    // The select buttons' and the Edit menu's selection commands.
    selectCommands_.createSelectCommands({fbLSelAll, fbLSelNew, fbRSelAll, fbRSelNew});
    // The print commands and their report pages.
    print_.createPrintCommands({eFN1, eFN2, imgFile1, imgFile2, menus_.pmPrintSelection});
}

// ---- per-view state ---------------------------------------------------------

int TF_Main::topRow(int viewType) const { return topRows_[size_t(qBound(0, viewType, 4))]; }

// The view type is clamped to 0..4, and the row to 1..max(1, rowCount). For example, row 50 with
// rowCount 30 stores 30, and any row with rowCount 0 stores 1. The hover box is hidden only when
// the stored top row actually changes.
void TF_Main::setTopRow(int viewType, int row, int rowCount) {
    int& top = topRows_[size_t(qBound(0, viewType, 4))];
    const int now = qBound(1, row, qMax(1, rowCount));
    if (now != top) hideRowHover();
    top = now;
}

void TF_Main::hideRowHover() {
    // A scroll or a jump moves the row away from under the mouse: the box
    // would name a row that is no longer there.
    if (HoverText() && HoverText()->HoveredRow >= 0) HoverText()->Hide();
}

// An out-of-range view type reads slot 0 or 4 rather than past the array.
int TF_Main::getActivePane(int viewType) const { return activePanes_[size_t(qBound(0, viewType, 4))]; }

// Any pane value other than 2 is stored as 1, so each slot holds only 1 or 2.
void TF_Main::setActivePane(int viewType, int pane) {
    activePanes_[size_t(qBound(0, viewType, 4))] = pane == 2 ? 2 : 1;
}

// ---- paint lock -------------------------------------------------------------

void TF_Main::lockPaint() { ++paintLock_; }

// The lock count never goes below zero, and every lock needs its own unlock. For example, after
// two lockPaint calls, the first unlock returns early and the second repaints. The repaint runs
// only once the count reaches zero, which is why invalidatePanes is not skipped here.
void TF_Main::unlockPaint() {
    if (paintLock_ > 0) --paintLock_;
    if (paintLock_ > 0) return;
    invalidatePanes(false);
    // A command that moved the caret while painting was locked could not
    // show its row in the details panel: it shows now.
    if ((ViewType() == vtText || ViewType() == vtBinary || ViewType() == vtFolder) && Editor().Caret.Row >= 0 &&
        Editor().Caret.Row < Document().VisibleRowCount())
        readouts_.refreshDetails(Editor().Caret.Row);
}

// Does nothing while paint is locked. Otherwise it repaints the mid strip and, when one exists,
// the row area. With erase set, it also repaints the whole window.
void TF_Main::invalidatePanes(bool erase) {
    if (paintLock_ > 0) return;
    P_MID->update();
    if (RowArea()) RowArea()->update();
    if (erase) update();
}

}  // namespace tandex::ui
