/*
 * Runs a dialog for picking a file or folder on an FTP server, inside an archive, in cloud
 * storage, or from a list of recently used web links, and hands the choice back through
 * GetSelectedPath and OpenSlot. Execute clamps the mode and repeats runPass until no restart is
 * requested. Each pass resets the controls, lets setUpSource derive Location and BrowseRoot, shows
 * the window non-modally while LoadListing connects and fills the list, and then runs it as an
 * application-modal dialog. Navigation handlers rebuild BrowseRoot through BuildRoot and call
 * LoadListing again, and the context-menu commands work on the selected row through the shared
 * OpenSlot. Busy blocks closing while a connection or listing runs, and Timer1 does several jobs
 * chosen by Timer1Tag.
 */
#include "fzd_browser.h"

#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/archive_slots.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ftp_access.h"
#include "access/ftp_hooks.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"

namespace tandex::folders {

using ui::named;

namespace {

// The browser constructed last; FZDBrowser returns it, and the destructor clears it only while it
// still points at that instance.
TF_FZD_Browser* gBrowser = nullptr;

// Chunk size of each read and write in saveSelectedAs.
constexpr int kBlockSize = 65536;
// Text colours for ShowBrowserMessage: kRed for type 0, kOrange for type 1 and kBlack for any
// other type; kRed also colours the missing-SSL label.
constexpr ui::TColor kRed = 0x0000FF;
constexpr ui::TColor kOrange = 0x0069E8;
constexpr ui::TColor kBlack = 0x000000;

// Timer1's jobs, by its tag.
enum TTimerJob : int { tjFlashNew = 1, tjFlashBrowse = 2, tjProgress = 3, tjReselect = 4, tjConfirm = 5 };

// List columns.
enum TColumn : int { colName = 0, colModified = 1, colSize = 2, colPacked = 3, colRatio = 4 };

// Every pixel size in the dialog goes through this, so the layout follows the screen's DPI
// scaling.
int scaled(int pixels) { return config::ScaleDpi(pixels); }

}  // namespace

// Returns null before any browser was built or after the registered one was destroyed.
TF_FZD_Browser* FZDBrowser() { return gBrowser; }

// The controls are built before the instance registers itself globally. Final geometry comes later
// from layoutControls, and on the first Execute from the saved settings.
TF_FZD_Browser::TF_FZD_Browser(ui::TF_Main* main) : QDialog(main), main_(main) {
    setObjectName(QStringLiteral("F_FZD_Browser"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setMinimumSize(scaled(420), scaled(300));
    createControls();
    gBrowser = this;
}

// Closes any slot the dialog still holds, so the access layer does not keep a connection or
// archive open for a dead dialog.
TF_FZD_Browser::~TF_FZD_Browser() {
    closeSlot();
    if (gBrowser == this) gBrowser = nullptr;
}

// Shared setup for every flat button of the dialog; the width and height are applied as given, and
// the hint becomes the tooltip.
static ui::TFlatButton2* makeBrowserButton(QWidget* parent, const char* name, const QString& caption, const QString& hint,
                                    int width, int height) {
    auto* b = named(new ui::TFlatButton2(parent), name);
    b->SetWidth(width);
    b->SetHeight(height);
    b->SetFlatStyle(ui::FS_SHOWBORDER);
    b->SetCaption(caption);
    b->setToolTip(hint);
    return b;
}

// Builds the head panel, the list, the control panel, the error panel laid over the list, the file
// menu and Timer1, and then wires their signals. Positions given here are only starting points,
// because layoutControls places everything again on each resize.
void TF_FZD_Browser::createControls() {
    P_Head = named(new QWidget(this), "P_Head");
    P_Head->setAutoFillBackground(true);
    L_FZSelName = ui::MakeFormLabel(P_Head, "L_FZSelName", ui::ScaledRect(8, 8, 100, 17));
    CB_FZSelection = named(new QComboBox(P_Head), "CB_FZSelection");
    CB_FZSelection->setMaxVisibleItems(20);
    fbBrowse = makeBrowserButton(P_Head, "fbBrowse", QStringLiteral("..."), QStringLiteral("Open a archive... "), 60, 22);
    fbNewProfile = makeBrowserButton(P_Head, "fbNewProfile", QStringLiteral("New..."),
                                     QStringLiteral(" Create a new FTP Profile... "), 60, 22);
    L_FTPPath = ui::MakeFormLabel(P_Head, "L_FTPPath", ui::ScaledRect(8, 36, 100, 17));
    CB_FZPath = named(new QComboBox(P_Head), "CB_FZPath");
    // The path box accepts typed paths, but NoInsert keeps Qt from adding them itself:
    // fbEnterClick and LoadListing manage its history through MoveToHistoryTop.
    CB_FZPath->setEditable(true);
    CB_FZPath->setMaxVisibleItems(20);
    CB_FZPath->setInsertPolicy(QComboBox::NoInsert);
    fbEnter = makeBrowserButton(P_Head, "fbEnter", QStringLiteral("Load folder"), QStringLiteral(" Load folder "),
                                76, 22);
    fbDirUp = makeBrowserButton(P_Head, "fbDirUp", QStringLiteral("Up"), QStringLiteral(" Up one directory level "),
                                40, 22);
    L_FileMask = ui::MakeFormLabel(P_Head, "L_FileMask", ui::ScaledRect(8, 62, 100, 17));
    L_FileMask->setText(QStringLiteral("File filter:"));
    E_FileMask = named(new QLineEdit(P_Head), "E_FileMask");
    E_FileMask->setText(QStringLiteral("*.*"));
    E_FileMask->setToolTip(
        QStringLiteral(" You can enter up to 20 filter patterns, separated by semicolon (e.g.: *.pas;p1*.ini) "));
    fbHelp = makeBrowserButton(P_Head, "fbHelp", QStringLiteral("?"), QString(), 22, 22);

    LV_FZDir = named(new QTreeWidget(this), "LV_FZDir");
    LV_FZDir->setRootIsDecorated(false);
    LV_FZDir->setUniformRowHeights(true);
    LV_FZDir->setSelectionMode(QAbstractItemView::SingleSelection);
    LV_FZDir->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A custom menu policy lets the lambda below refuse the menu on folder rows and on empty
    // space.
    LV_FZDir->setContextMenuPolicy(Qt::CustomContextMenu);
    LV_FZDir->header()->setStretchLastSection(false);

    pControl = named(new QWidget(this), "pControl");
    pControl->setAutoFillBackground(true);
    L_FileFolder = ui::MakeFormLabel(pControl, "L_FileFolder", ui::ScaledRect(48, 10, 100, 17));
    eFilename = named(new QLineEdit(pControl), "eFilename");
    iFSIcon = ui::MakeFormImage(pControl, "iFSIcon", ui::ScaledRect(8, 10, 32, 32));
    L_Coding = ui::MakeFormLabel(pControl, "L_Coding", ui::ScaledRect(48, 66, 90, 17));
    cbFileCoding = named(new QComboBox(pControl), "cbFileCoding");
    lLineTermination = ui::MakeFormLabel(pControl, "lLineTermination", ui::ScaledRect(300, 66, 110, 17));
    lLineTermination->setText(QStringLiteral("Line Termination:"));
    cbLineTermination = named(new QComboBox(pControl), "cbLineTermination");
    cbLineTermination->addItems({QStringLiteral("Windows - CR/LF"), QStringLiteral("Unix - LF"),
                                 QStringLiteral("Macintosh - CR")});
    lSSHDLLsNotFound = ui::MakeFormLabel(pControl, "lSSHDLLsNotFound", ui::ScaledRect(48, 36, 300, 34), true);
    lSSHDLLsNotFound->setToolTip(QStringLiteral(" Please click to get more information "));
    ui::SetLabelColor(lSSHDLLsNotFound, kRed);
    lSSHDLLsNotFound->setCursor(Qt::PointingHandCursor);
    // The filter lets eventFilter open the help topic when this label is clicked.
    lSSHDLLsNotFound->installEventFilter(this);
    lSSHDLLsNotFound->hide();
    fbOk = makeBrowserButton(pControl, "fbOk", QStringLiteral("OK"), QString(), 75, 25);
    // Ending exec with Accepted makes runPass open the chosen path if no slot is open yet.
    fbOk->SetModalResult(QDialog::Accepted);
    fbCancel = makeBrowserButton(pControl, "fbCancel", QStringLiteral("Cancel"), QString(), 75, 25);
    // Any result other than Accepted sends runPass down its reject branch, which closes the slot.
    fbCancel->SetModalResult(QDialog::Rejected + 2);

    P_Error = named(new QWidget(this), "P_Error");
    P_Error->setAutoFillBackground(true);
    ui::SetPanelColor(P_Error, 0xFFFFFF);
    L_Error = ui::MakeFormLabel(P_Error, "L_Error", ui::ScaledRect(8, 8, 300, 60), true);
    L_Error->setAlignment(Qt::AlignCenter);
    L_Error->setWordWrap(true);
    fbFTPAbort = makeBrowserButton(P_Error, "fbFTPAbort", QStringLiteral("Abort"), QString(), 75, 25);
    P_Error->hide();

    pmFiles = named(new QMenu(this), "pmFiles");
    // The captions of the first two open entries are filled in by pmFilesPopup each time the menu
    // opens.
    pmOpen1 = pmFiles->addAction(QString());
    pmOpen1->setObjectName(QStringLiteral("pmOpen1"));
    pmOpen2 = pmFiles->addAction(QString());
    pmOpen2->setObjectName(QStringLiteral("pmOpen2"));
    pmOpen3 = pmFiles->addAction(QStringLiteral("Open file with associated application"));
    pmOpen3->setObjectName(QStringLiteral("pmOpen3"));
    pmExtractAndBrowse1 = pmFiles->addAction(QString());
    pmExtractAndBrowse1->setObjectName(QStringLiteral("pmExtractAndBrowse1"));
    pmFiles->addSeparator();
    pmSaveAs = pmFiles->addAction(QStringLiteral("Save file as..."));
    pmSaveAs->setObjectName(QStringLiteral("pmSaveAs"));
    pmRename = pmFiles->addAction(QStringLiteral("Rename file..."));
    pmRename->setObjectName(QStringLiteral("pmRename"));
    pmDelete = pmFiles->addAction(QStringLiteral("Delete file..."));
    pmDelete->setObjectName(QStringLiteral("pmDelete"));

    Timer1 = named(new QTimer(this), "Timer1");
    // Only a default: startFlashing, LV_FZDirDblClick, LV_FZDirEdited and saveSelectedAs restart
    // the timer with intervals of their own.
    Timer1->setInterval(500);
    connect(Timer1, &QTimer::timeout, this, &TF_FZD_Browser::Timer1Timer);

    // Wiring.
    connect(CB_FZSelection, &QComboBox::activated, this, [this] { CB_FZSelectionClick(); });
    // Picking an entry from the path history loads that folder at once, just as Enter or the Load
    // button does.
    connect(CB_FZPath, &QComboBox::activated, this, [this] { fbEnterClick(); });
    connect(CB_FZPath->lineEdit(), &QLineEdit::returnPressed, this, [this] { fbEnterClick(); });
    connect(E_FileMask, &QLineEdit::returnPressed, this, [this] { fbEnterClick(); });
    connect(eFilename, &QLineEdit::textChanged, this, [this] { eFilenameChange(); });
    connect(cbFileCoding, &QComboBox::activated, this, [this] { cbFileCodingChange(); });
    connect(cbLineTermination, &QComboBox::activated, this, [this] { cbFileCodingChange(); });
    connect(LV_FZDir, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { LV_FZDirClick(item); });
    connect(LV_FZDir, &QTreeWidget::itemDoubleClicked, this,
            [this](QTreeWidgetItem* item) { LV_FZDirDblClick(item); });
    // Folder rows (UserRole true) and empty space get no menu. The row is made current and clicked
    // first, so the name box, pmFilesPopup and the chosen command all see the row under the mouse.
    connect(LV_FZDir, &QTreeWidget::customContextMenuRequested, this, [this](const QPoint& at) {
        QTreeWidgetItem* item = LV_FZDir->itemAt(at);
        if (!item || item->data(colName, Qt::UserRole).toBool()) return;
        LV_FZDir->setCurrentItem(item);
        LV_FZDirClick(item);
        pmFilesPopup();
        pmFiles->exec(LV_FZDir->viewport()->mapToGlobal(at));
    });
    // itemChanged fires for any change to a row, so renaming_ limits handling to the edit that
    // pmRenameClick started. The flag is cleared and the editable flag dropped before
    // LV_FZDirEdited runs, so the row cannot be edited again without a new Rename.
    connect(LV_FZDir, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int column) {
        if (!renaming_ || column != colName) return;
        renaming_ = false;
        item->setFlags(item->flags() & ~Qt::ItemIsEditable);
        LV_FZDirEdited(item, item->text(colName));
    });
    // Tags 1 to 3 hand the downloaded copy to an external program; tag 4 browses it as a nested
    // archive.
    connect(pmOpen1, &QAction::triggered, this, [this] { pmOpen1Click(1); });
    connect(pmOpen2, &QAction::triggered, this, [this] { pmOpen1Click(2); });
    connect(pmOpen3, &QAction::triggered, this, [this] { pmOpen1Click(3); });
    connect(pmExtractAndBrowse1, &QAction::triggered, this, [this] { pmOpen1Click(4); });
    connect(pmSaveAs, &QAction::triggered, this, [this] { pmSaveAsClick(); });
    connect(pmRename, &QAction::triggered, this, [this] { pmRenameClick(); });
    connect(pmDelete, &QAction::triggered, this, [this] { pmDeleteClick(); });
    fbBrowse->OnClick = [this](QObject*) { fbBrowseClick(); };
    fbNewProfile->OnClick = [this](QObject*) { fbNewProfileClick(); };
    fbEnter->OnClick = [this](QObject*) { fbEnterClick(); };
    fbDirUp->OnClick = [this](QObject*) { fbDirUpClick(); };
    fbHelp->OnClick = [this](QObject*) {
        // The topics are indexed by SourceKind, so their order must follow the source kinds: FTP,
        // archive, cloud, web.
        static const char* const kTopics[] = {"FTP Browser", "Archive Browser", "Dropbox Browser", "Load Web Content"};
        ui::ShowHelpTopic(QLatin1String(kTopics[SourceKind]));
    };
    fbFTPAbort->OnClick = [this](QObject*) { fbFTPAbortClick(); };
    // OK and Cancel stop the dialog's own connection or listing, and no
    // other work: an abort raised with nothing of the dialog running would
    // end the next operation anywhere (a connection test of the settings
    // that "New..." opened) before it began.
    for (ui::TFlatButton2* b : {fbOk, fbCancel})
        b->OnClick = [this](QObject*) {
            if (Busy) fbFTPAbortClick();
        };
    if (main_) {
        for (ui::TFlatButton2* b : {fbBrowse, fbNewProfile, fbEnter, fbDirUp, fbHelp, fbOk, fbCancel, fbFTPAbort})
            b->LoadBMPFunc = [this](int size, int index, QImage& bitmap) {
                return main_->ToolImages().loadBMPFunc(size, index, bitmap);
            };
    }
    // A starting size only; the first Execute replaces it with the saved size.
    resize(scaled(600), scaled(500));
}

// ---- the pure parts, on this dialog's boxes -------------------------------------

QString TF_FZD_Browser::GetSelectedPath() const {
    // Gathers the current box contents into TBrowserBoxes so that BrowserSelectedPath can build
    // the path without touching widgets.
    TBrowserBoxes boxes;
    boxes.Mode = Mode;
    boxes.Profile = config::AppSettings().FTPProfIdx;
    boxes.Selection = CB_FZSelection->currentText();
    boxes.Path = CB_FZPath->currentText();
    boxes.Name = eFilename->text();
    // ftpSite_ is non-empty only when setUpSource kept a site that names its port.
    boxes.Site = ftpSite_;
    return BrowserSelectedPath(boxes);
}

QString TF_FZD_Browser::DisplayPath(const QString& location) const {
    // While an FTP connection is open, its remote path is used; in every other case the path comes
    // from the source kind alone.
    if (SourceKind == bsFtp && OpenSlot != access::FZNoSlot) {
        QString path;
        access::FZFtpRemotePath(OpenSlot, location, path);
        return path;
    }
    return BrowserDisplayPath(SourceKind, location);
}

QString TF_FZD_Browser::BuildRoot(const QString& sub, bool asFolder) const {
    // Combines the source kind, current profile, selection text and sub path. asFolder is true
    // when the result names a folder to list, and false when it names an entry or the root of the
    // selection.
    return BrowserBuildRoot(SourceKind, config::AppSettings().FTPProfIdx, CB_FZSelection->currentText(), sub,
                            asFolder, ftpSite_);
}

int TF_FZD_Browser::ChosenCoding() const { return cbFileCoding->currentIndex(); }

// Line termination values are 1-based: combo index 0 (CR/LF) gives 1, index 1 (LF) gives 2, index
// 2 (CR) gives 3.
int TF_FZD_Browser::ChosenLineTermination() const { return cbLineTermination->currentIndex() + 1; }

void TF_FZD_Browser::SetCodings(const QStringList& items) {
    cbFileCoding->clear();
    cbFileCoding->addItems(items);
}

void TF_FZD_Browser::SetLineTermination(int lineEnd) {
    // Out-of-range values are clamped before conversion: 0 selects index 0 and 7 selects index 2
    // (CR).
    cbLineTermination->setCurrentIndex(std::clamp(lineEnd, 1, 3) - 1);
}

// Kind -2 switches the next browse to image mode. The current mask is saved for Execute to restore
// afterwards, and the coding box then chooses the file type. Any other kind becomes the coding
// index that runPass applies when it is in range.
void TF_FZD_Browser::SetFileKind(int kind) {
    if (kind == -2) {
        ImageMode = true;
        CodingIndex = 0;
        SavedMask = E_FileMask->text();
        E_FileMask->setText(QStringLiteral("*.jpg"));
    } else {
        ImageMode = false;
        CodingIndex = kind;
    }
}

// ---- Execute --------------------------------------------------------------------

bool TF_FZD_Browser::Execute(int mode) {
    // Clears an abort left over from earlier work, so it cannot end this browse's first
    // connection.
    access::FZResetAbort();
    auto& s = config::AppSettings();
    // The saved geometry is applied only on this instance's first Execute; later runs keep where
    // the user left the window.
    if (!placed_) {
        placed_ = true;
        // Sized first: the default place centres the window's own width.
        resize(s.BCW > 0 ? s.BCW : 600, s.BCH > 0 ? s.BCH : 500);
        if (main_) {
            // The position is adjusted by the main window's default placement and written back to
            // the settings before use.
            const QPoint at = main_->defaultFormPos(this, QPoint(s.BCL, s.BCT));
            s.BCL = at.x();
            s.BCT = at.y();
        }
        // A negative saved top leaves the window where Qt placed it.
        if (s.BCT >= 0) move(s.BCL, s.BCT);
    }
    // Modes outside 0..9 are clamped: 12 becomes 9 (web link) and -1 becomes 0.
    Mode = std::clamp(mode, 0, 9);
    // Closed, the browser gives the front back to the window it was opened
    // from: left to the window manager, the main window behind it came
    // forward, hiding the folder window the user was working in.
    const QPointer<QWidget> openedFrom = QApplication::activeWindow();
    bool result = false;
    // pmOpen1Click with tag 4 sets RestartBrowse, a new Location and Mode 4, and then rejects. The
    // slot is closed before the next pass derives its source again.
    for (;;) {
        result = runPass();
        if (!RestartBrowse) break;
        closeSlot();
    }
    // Only a window other than this one that is still shown gets the focus back.
    if (openedFrom && openedFrom != this && openedFrom->isVisible()) {
        openedFrom->raise();
        openedFrom->activateWindow();
    }
    // The image preparation holds for one browse only.
    if (ImageMode) E_FileMask->setText(SavedMask);
    ImageMode = false;
    return result;
}

// One pass of the dialog: reset, configure the source, list while visible, run modally, then store
// the result, the geometry and the archive history.
bool TF_FZD_Browser::runPass() {
    auto& s = config::AppSettings();
    Busy = false;
    RestartBrowse = false;
    eFilename->clear();
    CB_FZSelection->clear();
    CB_FZPath->clear();
    LV_FZDir->clear();
    fbOk->SetEnabled(false);
    P_Error->hide();
    // Each pass starts with no slot of its own; a handle kept from an earlier pass is not closed
    // here.
    OpenSlot = access::FZNoSlot;
    SourceKind = BrowserSourceKind(Mode);
    FolderPick = BrowserFolderPick(Mode);
    const bool write = BrowserWriteMode(Mode);

    // Cloud and web access need SSL, so without it the warning label appears with wording for the
    // source.
    const bool noSsl = (SourceKind == bsCloud || SourceKind == bsWeb) && !access::FZSslAvailable();
    lSSHDLLsNotFound->setText(SourceKind == bsCloud
                                  ? QStringLiteral("OpenSSL libraries not found!\n=> Dropbox access not possible! <=")
                                  : QStringLiteral("OpenSSL libraries not found!\n=> HTTPS access not possible! <="));
    lSSHDLLsNotFound->setVisible(noSsl);
    // The hints are indexed by SourceKind in the same order as kTopics.
    static const char* const kHelpHints[] = {" Click to get help for the FTP Browser ",
                                             " Click to get help for the Archive Browser ",
                                             " Click to get help for the Dropbox Browser ", " Click to get help "};
    fbHelp->setToolTip(QLatin1String(kHelpHints[SourceKind]));

    applyLook();
    fbBrowse->setVisible(SourceKind == bsArchive);
    // Without the settings dialog there is nowhere to make a profile.
    fbNewProfile->setVisible(SourceKind == bsFtp && ui::commandWindows().Has(ui::cwSettings));
    fbEnter->setVisible(SourceKind != bsWeb);
    fbDirUp->setVisible(SourceKind != bsWeb);

    // Coding controls belong to write modes only. Line termination is hidden in image mode,
    // because the coding box then picks the image type.
    for (QWidget* w : {static_cast<QWidget*>(L_Coding), static_cast<QWidget*>(cbFileCoding)}) w->setVisible(write);
    lLineTermination->setVisible(write && !ImageMode);
    cbLineTermination->setVisible(write && !ImageMode);
    // Write modes need the taller control panel to fit the coding row below the name box.
    pControl->setFixedHeight(scaled(write ? 120 : 80));
    if (write) {
        L_Coding->setText(ImageMode ? QStringLiteral("File Type:") : QStringLiteral("File Coding:"));
        // An out-of-range CodingIndex, such as -1, leaves the coding box as it was.
        if (CodingIndex >= 0 && CodingIndex < cbFileCoding->count()) cbFileCoding->setCurrentIndex(CodingIndex);
    } else if (SourceKind != bsWeb && !Location.isEmpty()) {
        // Reading modes treat a non-empty Location as a folder before setUpSource splits it.
        access::FZNormalizeFolder(Location);
    }
    setWindowTitle(BrowserCaption(Mode));
    // Folder picks list every entry, whatever mask was typed before.
    if (FolderPick) E_FileMask->setText(QStringLiteral("*.*"));
    // The source icon index is 15 plus SourceKind, so FTP uses 15 and the web uses 18.
    iFSIcon->setPixmap(QPixmap::fromImage(listImage(32, 15 + SourceKind)));

    // The selection box holds FTP profiles or archive files only. Its label stays visible on the
    // web, where it reads "Recently loaded files:" above the list.
    CB_FZSelection->setVisible(SourceKind == bsFtp || SourceKind == bsArchive);
    L_FZSelName->setVisible(SourceKind != bsCloud);
    setUpSource();

    static const char* const kNameLabels[] = {"Filename:", "Selected file:", "Selected folder:"};
    int headHeight = 80;
    if (Mode == 9) {
        L_FileFolder->setText(QStringLiteral("Web link:"));
        headHeight = 30;
        eFilename->setText(BrowseRoot);
    } else {
        // Index 0 for write modes, 2 for folder picks and 1 for reading a file: "Filename:",
        // "Selected folder:" or "Selected file:".
        L_FileFolder->setText(QLatin1String(kNameLabels[write ? 0 : FolderPick ? 2 : 1]));
        // Folder picks have no file mask row, so the head is 56 instead of 80.
        if (FolderPick) headHeight = 56;
    }
    for (QWidget* w : {static_cast<QWidget*>(L_FileMask), static_cast<QWidget*>(E_FileMask)})
        w->setVisible(!FolderPick && Mode != 9);
    for (QWidget* w : {static_cast<QWidget*>(L_FTPPath), static_cast<QWidget*>(CB_FZPath)})
        w->setVisible(Mode != 9);
    P_Head->setFixedHeight(scaled(headHeight));

    // The list is filled while the window shows, not yet modal, so that the
    // connection's wait is seen.
    setWindowModality(Qt::NonModal);
    show();
    layoutControls();
    // Paints the window before LoadListing blocks on the connection.
    QApplication::processEvents();
    if (Mode == 9)
        ListRecentWeb();
    else
        LoadListing();

    // Preselects the folder that Location names. Mode 2 takes the part of Location beyond
    // BrowseRoot with its slashes removed. The other modes take the last segment of the archive
    // inner path, or of the cloud path in mode 8; for example an inner path "x/y/" gives "y".
    if (FolderPick) {
        QString start;
        if (Mode == 2) {
            start = Location.mid(BrowseRoot.size());
            start.remove(QLatin1Char('/'));
        } else {
            QString inner;
            access::FZArchiveInnerPath(Location, inner);
            if (Mode == 8) inner = access::FZIsCloudPath(Location) ? access::FZCloudPath(Location) : QString();
            if (inner.endsWith(QLatin1Char('/'))) inner.chop(1);
            start = inner.mid(inner.lastIndexOf(QLatin1Char('/')) + 1);
        }
        if (QTreeWidgetItem* item = start.isEmpty() ? nullptr : FindItem(start)) LV_FZDir->setCurrentItem(item);
    } else if (write || Mode == 9) {
        fbOk->SetEnabled(true);
    }
    // Laid out again because the listing may have shown a scroll bar or changed label widths.
    layoutControls();
    if (Mode == 9)
        eFilename->setFocus();
    else
        LV_FZDir->setFocus();
    // Qt ignores a modality change on a visible window, so the window is hidden first; exec shows
    // it again as application-modal.
    hide();
    setWindowModality(Qt::ApplicationModal);
    const int answer = exec();
    // OK and Cancel also stop the dialog's own running work; what the caller
    // does next is new work.
    access::FZResetAbort();

    bool result = false;
    if (answer == QDialog::Accepted) {
        result = true;
        // On OK with no slot open, the chosen path is opened for the caller, and the outcome is
        // kept in SlotResult.
        if (OpenSlot == access::FZNoSlot) {
            SlotResult = access::FZOpen(GetSelectedPath(), access::twGenAccess, true, OpenSlot);
        }
    } else {
        closeSlot();
    }
    // The geometry is saved every pass, for the first Execute of the next browser instance.
    s.BCL = x();
    s.BCT = y();
    s.BCW = width();
    s.BCH = height();
    if (SourceKind == bsArchive) {
        StopFlashing();
        // Archive history goes back to the settings, capped at the settings' size; empty combo
        // texts leave the stored entry unchanged.
        for (int i = 0; i < std::min(CB_FZSelection->count(), int(s.ZIPFiles.size())); ++i)
            if (!CB_FZSelection->itemText(i).isEmpty()) s.ZIPFiles[size_t(i)] = CB_FZSelection->itemText(i);
    }
    // Drops the listing data so it is not held between browses.
    Listing = access::TFZDDir();
    return result;
}

// Sets captions, the path separator, TargetName, Location and BrowseRoot for the current source
// kind and mode.
void TF_FZD_Browser::setUpSource() {
    auto& s = config::AppSettings();
    switch (SourceKind) {
        case bsFtp: {
            pmExtractAndBrowse1->setText(QStringLiteral("Download and browse the archive"));
            PathSeparator = QLatin1Char('/');
            L_FZSelName->setText(QStringLiteral("FTP profile:"));
            L_FTPPath->setText(QStringLiteral("FTP path:"));
            fillProfiles();
            int code = 0;
            // An empty Location matches no profile, which counts as not found.
            const int found = Location.isEmpty() ? -1 : config::FindFtpProfile(Location, code);
            // A location belonging to another profile makes that profile current; modes 1 and 2
            // drop a location that matches no profile, so browsing starts at the profile's own
            // root.
            if (found >= 0 && found != s.FTPProfIdx) {
                s.FTPProfIdx = found;
            } else if (found < 0 && (Mode == 1 || Mode == 2)) {
                Location.clear();
            }
            // SelectProfile also closes any open slot, since it belonged to the previous
            // connection.
            SelectProfile(s.FTPProfIdx);
            // A location that names the server's port keeps it for every
            // folder browsed from it.
            ftpSite_.clear();
            if (found >= 0) {
                QString site, user, hostText, host;
                int port = 0;
                config::FtpSiteOf(Location, site);
                config::FtpSplitSite(site, user, hostText);
                config::FtpSplitHostPort(hostText, host, port);
                if (port > 0 && site.contains(QLatin1String("://"))) ftpSite_ = site;
            }
            if (Mode == 0) {
                const qsizetype cut = Location.lastIndexOf(QLatin1Char('/')) + 1;
                TargetName = Location.mid(cut);
                Location = Location.left(cut);
            }
            // A location that is not an FTP URL is replaced by the current profile's URL.
            if (!access::FZIsFtpUrl(Location)) config::FtpProfileUrl(s.FTPProfIdx, QString(), Location);
            BrowseRoot = access::FZJoinPath(Location, QString(), QLatin1Char('/'));
            break;
        }
        case bsArchive: {
            pmExtractAndBrowse1->setText(QStringLiteral("Extract and browse the nested archive"));
            PathSeparator = QLatin1Char('/');
            L_FZSelName->setText(QStringLiteral("Archive file:"));
            L_FTPPath->setText(QStringLiteral("Archive path:"));
            for (const QString& entry : s.ZIPFiles)
                if (!entry.isEmpty()) CB_FZSelection->addItem(entry);
            // Mode 3 splits the location into folder and target name the same way mode 0 does.
            if (Mode == 3) {
                const qsizetype cut = Location.lastIndexOf(QLatin1Char('/')) + 1;
                TargetName = Location.mid(cut);
                Location = Location.left(cut);
            }
            // Without an archive in the location, browsing starts in the most recently used
            // archive, if any.
            if (!access::FZFindArchiveInPath(Location, 0) && CB_FZSelection->count() > 0)
                Location = access::FZJoinPath(CB_FZSelection->itemText(0), QString(), QLatin1Char('/'));
            QString archive;
            access::FZArchiveFilePath(Location, archive);
            // The archive being browsed moves to the top of the history, which stays capped at the
            // settings' size; index 0 is then always the current archive.
            if (!archive.isEmpty()) {
                QStringList items;
                for (int i = 0; i < CB_FZSelection->count(); ++i) items << CB_FZSelection->itemText(i);
                MoveToHistoryTop(items, archive, true, int(s.ZIPFiles.size()));
                CB_FZSelection->clear();
                CB_FZSelection->addItems(items);
            }
            if (CB_FZSelection->count() > 0) CB_FZSelection->setCurrentIndex(0);
            BrowseRoot = Location;
            break;
        }
        case bsCloud:
            pmExtractAndBrowse1->setText(QStringLiteral("Download and browse the archive"));
            PathSeparator = QLatin1Char('/');
            L_FTPPath->setText(QStringLiteral("Dropbox path:"));
            // Mode 6 splits the location into folder and target name the same way as modes 0 and
            // 3; a location outside the cloud store falls back to its root.
            if (Mode == 6) {
                const qsizetype cut = Location.lastIndexOf(QLatin1Char('/')) + 1;
                TargetName = Location.mid(cut);
                Location = Location.left(cut);
            }
            if (!access::FZIsCloudPath(Location)) Location = QStringLiteral("dbox:///");
            BrowseRoot = access::FZJoinPath(Location, QString(), QLatin1Char('/'));
            break;
        default:
            L_FZSelName->setText(QStringLiteral(" Recently loaded files:"));
            PathSeparator = QLatin1Char('/');
            // Any location that is not an HTTP path restarts from a bare scheme.
            if (!access::FZIsHttpPath(Location)) Location = QStringLiteral("http://");
            BrowseRoot = Location;
            break;
    }
}

// Lists each profile slot that has a name or a host, with the slot's index as item data, so rows
// and indices can differ: filled slots 0 and 2 give rows 0 and 1 carrying 0 and 2.
void TF_FZD_Browser::fillProfiles() {
    CB_FZSelection->clear();
    for (int i = 0; i < config::FtpProfileCount; ++i) {
        const QString name = config::FtpProfileField(i, 0);
        const QString host = config::FtpProfileField(i, 1);
        if (name.isEmpty() && host.isEmpty()) continue;
        CB_FZSelection->addItem(name + QStringLiteral(": [") + config::FtpProfileField(i, 2) + QLatin1Char('@') +
                                    host + QLatin1Char(']'),
                                i);
    }
}

// An index with no matching row leaves the combo's selection unchanged, although the settings
// still take the new index.
void TF_FZD_Browser::SelectProfile(int index) {
    closeSlot();
    config::AppSettings().FTPProfIdx = index;
    const int at = CB_FZSelection->findData(index);
    if (at >= 0) CB_FZSelection->setCurrentIndex(at);
}

// Safe to call repeatedly: it closes only a held slot and always leaves OpenSlot empty.
void TF_FZD_Browser::closeSlot() {
    if (OpenSlot != access::FZNoSlot) access::FZClose(OpenSlot);
    OpenSlot = access::FZNoSlot;
}

// The flat look is read again each pass and after the settings dialog, because it can change
// between browses.
void TF_FZD_Browser::applyLook() {
    const bool flat = config::FlatLook() != 0;
    for (ui::TFlatButton2* b : {fbBrowse, fbNewProfile, fbEnter, fbDirUp, fbHelp, fbOk, fbCancel, fbFTPAbort}) {
        b->SetFlat(flat);
        b->ResetSize();
    }
    ui::SetPanelColor(P_Head, flat ? 0xFFFFFF : 0xE0E0E0);
    ui::SetPanelColor(pControl, flat ? 0xF0F0F0 : 0xE0E0E0);
}

// Returns a null image when there is no main window; callers skip the icon then.
QImage TF_FZD_Browser::listImage(int size, int index) const {
    QImage image;
    if (main_) main_->ToolImages().loadBMPFunc(size, index, image);
    return image;
}

// ---- messages and connections -------------------------------------------------

void TF_FZD_Browser::ShowBrowserMessage(const QString& text, int type) {
    // A line break goes after the first ": ", and every '\r' becomes a newline: "Error: timeout"
    // shows as "Error: " above "timeout". Only type 2 (an FTP connection) offers Abort.
    QString shown = text;
    const qsizetype colon = shown.indexOf(QLatin1String(": "));
    if (colon >= 0) shown.insert(colon + 2, QLatin1Char('\r'));
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    L_Error->setText(shown);
    ui::SetLabelColor(L_Error, type == 0 ? kRed : type == 1 ? kOrange : kBlack);
    fbFTPAbort->setVisible(type == 2);
    P_Error->show();
    P_Error->raise();
    layoutControls();
    // Paints the message before the caller goes on to a blocking call.
    QApplication::processEvents();
}

// Does nothing while a slot is open, so callers check OpenSlot and SlotResult afterwards. Archives
// show no wait message. On failure the wait message stays until the caller shows its own.
void TF_FZD_Browser::ConnectRoot(const QString& location) {
    if (OpenSlot != access::FZNoSlot) return;
    if (SourceKind == bsFtp)
        ShowBrowserMessage(QStringLiteral("\rConnecting to host, please wait..."), 2);
    else if (SourceKind == bsCloud)
        ShowBrowserMessage(QStringLiteral("\rConnecting to Dropbox, please wait..."), 3);
    else if (SourceKind == bsWeb)
        ShowBrowserMessage(QStringLiteral("\rConnecting, please wait..."), 3);
    SlotResult = access::FZOpen(location, access::twGenAccess, true, OpenSlot);
    if (SlotResult == 0) P_Error->hide();
}

// OK is left out; LoadListing switches these off only around non-archive connections, and Cancel
// goes with them.
void TF_FZD_Browser::EnableControls(bool on) {
    for (ui::TFlatButton2* b : {fbCancel, fbEnter, fbDirUp, fbBrowse, fbNewProfile}) b->SetEnabled(on);
    CB_FZSelection->setEnabled(on);
    CB_FZPath->setEnabled(on);
}

void TF_FZD_Browser::startFlashing(int tag) {
    Timer1Tag = tag;
    Timer1->start(300);
}

// Stops the timer only for the two flash jobs, so a pending progress, reselect or confirm job
// keeps running; both buttons get their normal look back either way.
void TF_FZD_Browser::StopFlashing() {
    if (Timer1Tag == tjFlashNew || Timer1Tag == tjFlashBrowse) {
        Timer1->stop();
        Timer1Tag = 0;
    }
    fbNewProfile->SetImageID(-1);
    fbBrowse->SetCaption(QStringLiteral("..."));
}

// The flash jobs toggle a button on each tick; the other jobs run once and stop the timer first.
void TF_FZD_Browser::Timer1Timer() {
    switch (Timer1Tag) {
        case tjFlashNew:
            fbNewProfile->SetImageID(fbNewProfile->ImageID() == 70 ? -1 : 70);
            break;
        case tjFlashBrowse:
            fbBrowse->SetCaption(fbBrowse->Caption().isEmpty() ? QStringLiteral("...") : QString());
            break;
        case tjProgress:
            Timer1->stop();
            Timer1Tag = 0;
            // Progress appears only once saveSelectedAs's one-second delay has passed, so short
            // transfers show none.
            config::progressSink().setTextLine(1, QStringLiteral("Downloading:  ") + access::FZSlotPath(OpenSlot));
            config::progressSink().showProgress();
            break;
        case tjReselect: {
            Timer1->stop();
            Timer1Tag = 0;
            if (QTreeWidgetItem* item = selectedItem()) LV_FZDirClick(item);
            break;
        }
        case tjConfirm:
            Timer1->stop();
            Timer1Tag = 0;
            // Runs from the event loop after the double-click has been handled, and only while OK
            // is enabled; running work is aborted before the dialog closes.
            if (fbOk->Enabled()) {
                if (Busy) fbFTPAbortClick();
                done(QDialog::Accepted);
            }
            break;
        default:
            Timer1->stop();
            break;
    }
}

// ---- the listing ------------------------------------------------------------------

void TF_FZD_Browser::setColumns() {
    // Modes 3 and 4 browse archives and add packed size and ratio columns.
    const bool packed = Mode == 3 || Mode == 4;
    LV_FZDir->setColumnCount(packed ? 5 : 3);
    QStringList headers{QStringLiteral("Name"), QStringLiteral("Modified"), QStringLiteral("Size")};
    if (packed) headers << QStringLiteral("Packed Size") << QStringLiteral("Ratio");
    LV_FZDir->setHeaderLabels(headers);
    LV_FZDir->setHeaderHidden(false);
    LV_FZDir->header()->setSectionResizeMode(QHeaderView::Fixed);
    // Fonts wider than the 96-dpi one the width was made for would cut the
    // time off.
    const int timeWidth = LV_FZDir->fontMetrics().horizontalAdvance(QStringLiteral("00.00.0000 00:00:00")) + 16;
    LV_FZDir->setColumnWidth(colModified, std::max(scaled(120), timeWidth));
    LV_FZDir->setColumnWidth(colSize, scaled(95));
    if (packed) {
        LV_FZDir->setColumnWidth(colPacked, scaled(95));
        LV_FZDir->setColumnWidth(colRatio, scaled(45));
    }
    for (int c = 1; c < LV_FZDir->columnCount(); ++c) LV_FZDir->headerItem()->setTextAlignment(c, Qt::AlignRight);
}

// Puts BrowseRoot at the top of the path history, then shows one of three setup messages (no
// archive, no FTP profile, no cloud permission) or connects and lists the folder. It finishes by
// updating the Up button and the name box.
void TF_FZD_Browser::LoadListing() {
    config::BusyCursor cursor;
    QStringList paths;
    for (int i = 0; i < CB_FZPath->count(); ++i) paths << CB_FZPath->itemText(i);
    MoveToHistoryTop(paths, DisplayPath(BrowseRoot), SourceKind == bsArchive, 20);
    CB_FZPath->clear();
    CB_FZPath->addItems(paths);
    CB_FZPath->setCurrentIndex(0);
    QApplication::processEvents();
    LV_FZDir->setUpdatesEnabled(false);
    setColumns();
    LV_FZDir->clear();
    // Remembered so that a scroll bar appearing or vanishing triggers a new layout, since the name
    // column width depends on the viewport.
    const bool scrollBar = LV_FZDir->verticalScrollBar()->isVisible();

    if (SourceKind == bsArchive && !access::FZFindArchiveInPath(BrowseRoot, 0)) {
        if (CB_FZSelection->count() > 0) {
            ShowBrowserMessage(BrowseRoot + QStringLiteral("\ris not an associated archive file!"), 0);
        } else {
            startFlashing(tjFlashBrowse);
            ShowBrowserMessage(QStringLiteral("No archive selected!\rPlease open a archive by clicking on the "
                                              "flashing\r\"Open a archive...\" Button in the upper right corner!"),
                               1);
        }
    } else if (SourceKind == bsFtp && CB_FZSelection->count() == 0) {
        startFlashing(tjFlashNew);
        ShowBrowserMessage(
            QStringLiteral("Missing FTP profile!\rTo access an FTP server, you first need to create an FTP "
                           "profile!\rPlease click on the flashing 'New' button in the upper right corner or\rgo to "
                           "[Settings->FTP Profiles] to create a FTP profile."),
            1);
    } else if (SourceKind == bsCloud && !access::FZCloudGranted()) {
        ShowBrowserMessage(QStringLiteral("Tandex has currently no permission to access your Dropbox files!\rYou "
                                          "first have to grant this permission.\r\rPlease go to [Settings->Dropbox] "
                                          "to allow Tandex access to your Dropbox files."),
                           1);
    } else {
        Busy = true;
        // Archive listings are local and keep the controls enabled.
        if (SourceKind != bsArchive) EnableControls(false);
        int code = 0;
        // Any exception from the access layer becomes errInvalidParameter, so Busy is still
        // cleared and the controls come back.
        try {
            if (OpenSlot == access::FZNoSlot) {
                ConnectRoot(BrowseRoot);
                code = SlotResult;
            } else {
                code = access::FZSetPath(OpenSlot, BrowseRoot);
            }
            if (code == 0) {
                Listing = access::TFZDDir();
                if (SourceKind == bsFtp)
                    code = access::FZListFtp(OpenSlot, Listing);
                else if (SourceKind == bsArchive)
                    code = access::FZListArchiveFolder(OpenSlot, Listing);
                else
                    code = access::FZListCloudFolder(OpenSlot, Listing);
            }
        } catch (...) {
            code = access::errInvalidParameter;
        }
        Busy = false;
        EnableControls(true);
        if (code != 0) {
            if (SourceKind == bsArchive) {
                ShowBrowserMessage(access::FZErrorText(-code, access::eoCheckDir), 0);
            } else if (access::FZResetAbort()) {
                ShowBrowserMessage(QStringLiteral("\rNot connected: Aborted by user!"), 1);
            } else {
                ShowBrowserMessage(
                    access::FZErrorText(-code, SourceKind == bsCloud ? access::eoDropbox : access::eoSocket), 0);
            }
            // A failed slot is closed so the next LoadListing connects afresh.
            closeSlot();
        } else {
            P_Error->hide();
            const bool packed = Mode == 3 || Mode == 4;
            for (const TBrowserRow& row : BrowserRows(Listing, FolderPick, packed, E_FileMask->text())) {
                auto* item = new QTreeWidgetItem(LV_FZDir);
                item->setText(colName, row.Name);
                item->setText(colModified, row.Time);
                item->setText(colSize, row.Size);
                if (packed) {
                    item->setText(colPacked, row.Packed);
                    item->setText(colRatio, row.Ratio);
                }
                for (int c = 1; c < LV_FZDir->columnCount(); ++c)
                    item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
                // UserRole true marks folder rows, ".." among them; the click, menu, save, rename
                // and delete handlers all read it.
                item->setData(colName, Qt::UserRole, row.Folder);
                const QImage image = listImage(16, row.Image);
                if (!image.isNull()) item->setIcon(colName, QIcon(QPixmap::fromImage(image)));
            }
        }
    }
    // Up is enabled only when the first row is "..", that is, when the folder has a parent.
    fbDirUp->SetEnabled(LV_FZDir->topLevelItemCount() > 0 && LV_FZDir->topLevelItem(0)->text(colName) ==
                                                                     QLatin1String(".."));
    LV_FZDir->setUpdatesEnabled(true);
    if (scrollBar != LV_FZDir->verticalScrollBar()->isVisible()) layoutControls();
    // Folder picks show the current folder; write modes restore the target name; reading modes
    // wait for a click.
    if (FolderPick)
        eFilename->setText(DisplayPath(BrowseRoot));
    else if (BrowserWriteMode(Mode))
        eFilename->setText(TargetName);
    else
        eFilename->clear();
    // The name may read as before while the source changed under it.
    eFilenameChange();
}

// The web picker lists the stored recent links in one headerless column; every row counts as a
// file.
void TF_FZD_Browser::ListRecentWeb() {
    LV_FZDir->clear();
    LV_FZDir->setColumnCount(1);
    LV_FZDir->setHeaderHidden(true);
    const QImage image = listImage(16, 26);
    for (const QString& entry : config::AppSettings().WEBFiles) {
        if (entry.isEmpty()) continue;
        auto* item = new QTreeWidgetItem(LV_FZDir);
        item->setText(colName, entry);
        item->setData(colName, Qt::UserRole, false);
        if (!image.isNull()) item->setIcon(colName, QIcon(QPixmap::fromImage(image)));
    }
    layoutControls();
}

// Returns the first top-level row whose name matches exactly, or null.
QTreeWidgetItem* TF_FZD_Browser::FindItem(const QString& caption) const {
    for (int i = 0; i < LV_FZDir->topLevelItemCount(); ++i)
        if (LV_FZDir->topLevelItem(i)->text(colName) == caption) return LV_FZDir->topLevelItem(i);
    return nullptr;
}

QTreeWidgetItem* TF_FZD_Browser::selectedItem() const { return LV_FZDir->currentItem(); }

// ---- navigation -------------------------------------------------------------------

void TF_FZD_Browser::CB_FZSelectionClick() {
    CB_FZPath->clear();
    if (SourceKind == bsFtp) {
        ftpSite_.clear();
        SelectProfile(CB_FZSelection->currentData().toInt());
    } else if (SourceKind == bsArchive) {
        closeSlot();
        QStringList items;
        for (int i = 0; i < CB_FZSelection->count(); ++i) items << CB_FZSelection->itemText(i);
        MoveToHistoryTop(items, CB_FZSelection->currentText(), true, int(items.size()));
        CB_FZSelection->clear();
        CB_FZSelection->addItems(items);
        CB_FZSelection->setCurrentIndex(0);
    }
    BrowseRoot = BuildRoot(QString(), false);
    LoadListing();
}

void TF_FZD_Browser::fbEnterClick() {
    // Without a profile or archive there is nothing to join the path to, except for the cloud
    // store, which needs no selection.
    if (CB_FZSelection->currentText().isEmpty() && SourceKind != bsCloud) return;
    const QString typed = CB_FZPath->currentText();
    QStringList paths;
    for (int i = 0; i < CB_FZPath->count(); ++i) paths << CB_FZPath->itemText(i);
    // The typed path goes to the top of the history, capped at 20 entries, and is then listed as a
    // folder.
    MoveToHistoryTop(paths, typed, true, 20);
    CB_FZPath->clear();
    CB_FZPath->addItems(paths);
    CB_FZPath->setCurrentIndex(0);
    BrowseRoot = BuildRoot(typed, true);
    LoadListing();
}

void TF_FZD_Browser::fbDirUpClick() {
    // The parent is taken from the displayed path and rebuilt into a full folder location.
    BrowseRoot = BuildRoot(BrowserParentPath(DisplayPath(BrowseRoot)), true);
    LoadListing();
    if (FolderPick) eFilename->setText(DisplayPath(BrowseRoot));
}

// File rows fill the name box in every mode; folder rows do so only in folder picks. Write modes
// show the bare name and reading modes the full path: with "/pub/" shown, "a.txt" gives
// "/pub/a.txt" and folder "sub" gives "/pub/sub/". The ".." row gives the current folder, or an
// empty box in write modes.
void TF_FZD_Browser::LV_FZDirClick(QTreeWidgetItem* item) {
    if (!item) return;
    const bool folder = item->data(colName, Qt::UserRole).toBool();
    if (folder && !FolderPick) return;
    const QString name = item->text(colName);
    if (Mode == 9) {
        eFilename->setText(name);
        return;
    }
    QString text;
    if (name == QLatin1String("..")) {
        text = BrowserWriteMode(Mode) ? QString() : DisplayPath(BrowseRoot);
    } else {
        text = BrowserWriteMode(Mode) ? name : DisplayPath(BrowseRoot) + name;
        if (folder) text += PathSeparator;
    }
    eFilename->setText(text);
}

// A file row is selected and confirmed after 100 ms through the tjConfirm job; ".." goes up and
// other folders are entered.
void TF_FZD_Browser::LV_FZDirDblClick(QTreeWidgetItem* item) {
    if (!item) return;
    const QString name = item->text(colName);
    if (!item->data(colName, Qt::UserRole).toBool()) {
        LV_FZDir->setCurrentItem(item);
        LV_FZDirClick(item);
        Timer1Tag = tjConfirm;
        Timer1->start(100);
    } else if (name == QLatin1String("..")) {
        fbDirUpClick();
    } else {
        BrowseRoot = BuildRoot(DisplayPath(BrowseRoot) + name, true);
        LoadListing();
    }
}

// OK needs a name and, except for the cloud store and the web, a profile or archive.
void TF_FZD_Browser::eFilenameChange() {
    fbOk->SetEnabled(!eFilename->text().isEmpty() &&
                     (!CB_FZSelection->currentText().isEmpty() || SourceKind == bsCloud || SourceKind == bsWeb));
}

void TF_FZD_Browser::fbBrowseClick() {
    // The running flash job is remembered so that a cancelled choice starts it again.
    const int flashing = Timer1Tag;
    StopFlashing();
    QString file;
    bool chosen = false;
    // A set OpenArchiveHook replaces the file dialog.
    if (OpenArchiveHook) {
        chosen = OpenArchiveHook(file);
    } else {
        QString current;
        access::FZArchiveFilePath(BrowseRoot, current);
        // The filter joins a fixed list with the user's extra extensions, semicolons turned into
        // spaces: "*.7z;*.rar" adds " *.7z *.rar" before the closing parenthesis.
        QFileDialog dialog(this, QString(), QFileInfo(current).path(),
                           QStringLiteral("Archive files (*.zip *.zipx *.tar *.gz *.tgz *.jar *.obr *.docx *.xlsx "
                                          "*.pptx ") +
                               QString(config::AppSettings().ArchiveExt).replace(QLatin1Char(';'), QLatin1Char(' ')) +
                               QLatin1Char(')'));
        dialog.setDefaultSuffix(QStringLiteral("zip"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (chosen) file = dialog.selectedFiles().constFirst();
    }
    if (!chosen) {
        if (flashing == tjFlashBrowse || flashing == tjFlashNew) startFlashing(flashing);
        return;
    }
    LV_FZDir->clear();
    // A file that is not an archive returns quietly with the list already cleared.
    if (!access::FZFindArchiveInPath(file, 1)) return;
    QStringList items;
    for (int i = 0; i < CB_FZSelection->count(); ++i) items << CB_FZSelection->itemText(i);
    MoveToHistoryTop(items, file, true, int(config::AppSettings().ZIPFiles.size()));
    CB_FZSelection->clear();
    CB_FZSelection->addItems(items);
    CB_FZSelection->setCurrentIndex(0);
    BrowseRoot = BuildRoot(QString(), false);
    closeSlot();
    LoadListing();
}

// Opens the settings page for profiles, then reapplies the look and reloads the profiles. With
// none defined, LoadListing shows the missing-profile message and flashes New again.
void TF_FZD_Browser::fbNewProfileClick() {
    StopFlashing();
    ui::commandWindows().ShowSettingsPage(13, 0);
    applyLook();
    fillProfiles();
    if (CB_FZSelection->count() > 0) {
        const int at = CB_FZSelection->findData(config::AppSettings().FTPProfIdx);
        CB_FZSelection->setCurrentIndex(at >= 0 ? at : 0);
        CB_FZSelectionClick();
    } else {
        BrowseRoot = QStringLiteral("/");
        LoadListing();
    }
}

void TF_FZD_Browser::fbFTPAbortClick() { access::FZAbortAll(); }

// Acts only in image mode, where the coding box picks the type: index 1 gives bmp and any other
// index jpg. The target's extension is replaced: "pic.jpg" becomes "pic.bmp" and "pic" becomes
// "pic.bmp".
void TF_FZD_Browser::cbFileCodingChange() {
    if (!ImageMode) return;
    const QString ext = cbFileCoding->currentIndex() == 1 ? QStringLiteral("bmp") : QStringLiteral("jpg");
    E_FileMask->setText(QStringLiteral("*.") + ext);
    const qsizetype dot = TargetName.lastIndexOf(QLatin1Char('.'));
    TargetName = (dot >= 0 ? TargetName.left(dot + 1) : TargetName + QLatin1Char('.')) + ext;
    LoadListing();
}

// ---- closing and layout -------------------------------------------------------------

void TF_FZD_Browser::closeEvent(QCloseEvent* event) {
    if (Busy) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TF_FZD_Browser::reject() {
    if (Busy) return;
    QDialog::reject();
}

void TF_FZD_Browser::done(int r) {
    if (Busy) return;
    QDialog::done(r);
}

void TF_FZD_Browser::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    layoutControls();
}

// Clicks on the missing-SSL label open its help topic and go no further.
bool TF_FZD_Browser::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lSSHDLLsNotFound && event->type() == QEvent::MouseButtonRelease) {
        ui::ShowHelpTopic(QStringLiteral("OpenSSL libraries not found!"));
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Places the three panels, with the list filling the space between them, and anchors the head
// buttons to the right edge. Heights fall back to 80 scaled pixels before runPass has fixed them.
void TF_FZD_Browser::layoutControls() {
    const int w = width();
    const int headH = P_Head->height() > 0 ? P_Head->height() : scaled(80);
    const int ctlH = pControl->height() > 0 ? pControl->height() : scaled(80);
    P_Head->setGeometry(0, 0, w, headH);
    pControl->setGeometry(0, height() - ctlH, w, ctlH);
    LV_FZDir->setGeometry(0, headH, w, height() - headH - ctlH);

    const int boxW = w - scaled(170);
    const int boxX = scaled(100);
    const int rowH = scaled(22);
    fbDirUp->move(w - scaled(8) - fbDirUp->width(), scaled(32));
    fbEnter->move(fbDirUp->x() - scaled(6) - fbEnter->width(), scaled(32));
    // The selection box is 22 scaled pixels narrower for FTP.
    CB_FZSelection->setGeometry(boxX, scaled(6), boxW - (SourceKind == bsFtp ? scaled(22) : 0) - scaled(60), rowH);
    fbNewProfile->move(fbEnter->x() + fbEnter->width() - fbNewProfile->width(), scaled(6));
    fbBrowse->move(fbEnter->x() + fbEnter->width() - fbBrowse->width(), scaled(6));
    fbHelp->move(fbDirUp->x() + (fbDirUp->width() - fbHelp->width()) / 2, scaled(56));
    L_FTPPath->move(scaled(8), scaled(35));
    CB_FZPath->setGeometry(boxX, scaled(32), fbEnter->x() - boxX - scaled(6), rowH);
    L_FileMask->move(scaled(8), scaled(59));
    E_FileMask->setGeometry(boxX, scaled(56), CB_FZPath->width(), rowH);
    if (Mode == 9) L_FZSelName->move(scaled(8), scaled(8));

    fbCancel->move(w - scaled(8) - fbCancel->width(), ctlH - scaled(40));
    fbOk->move(fbCancel->x() - scaled(20) - fbOk->width(), ctlH - scaled(40));
    L_FileFolder->move(scaled(48), scaled(8));
    L_FileFolder->adjustSize();
    eFilename->setGeometry(scaled(48) + L_FileFolder->width() + scaled(6), scaled(6),
                           fbCancel->x() + fbCancel->width() - scaled(54) - L_FileFolder->width(), rowH);
    L_Coding->move(scaled(48), scaled(44));
    cbFileCoding->setGeometry(scaled(140), scaled(41), scaled(150), rowH);
    lLineTermination->move(scaled(300), scaled(44));
    lLineTermination->adjustSize();
    cbLineTermination->setGeometry(lLineTermination->x() + lLineTermination->width() + scaled(6), scaled(41),
                                   scaled(130), rowH);
    lSSHDLLsNotFound->move(scaled(48), ctlH - scaled(44));
    P_Error->setGeometry(scaled(30), headH + scaled(40), w - scaled(60), scaled(110));
    L_Error->setGeometry(scaled(8), scaled(8), P_Error->width() - scaled(16), scaled(64));
    fbFTPAbort->move((P_Error->width() - fbFTPAbort->width()) / 2, scaled(76));

    // The name column takes the width the other columns leave, less a small margin, but never less
    // than 150 scaled pixels.
    int fixed = 0;
    for (int c = 1; c < LV_FZDir->columnCount(); ++c) fixed += LV_FZDir->columnWidth(c);
    const int bar = LV_FZDir->verticalScrollBar()->isVisible() ? LV_FZDir->verticalScrollBar()->width() : 0;
    LV_FZDir->setColumnWidth(colName, std::max(scaled(150), LV_FZDir->viewport()->width() + bar - fixed - bar -
                                                                scaled(5)));
    // The web picker's single column spans the whole viewport.
    if (Mode == 9) LV_FZDir->setColumnWidth(colName, LV_FZDir->viewport()->width());
}

// ---- file commands ---------------------------------------------------------------

QString TF_FZD_Browser::selectedLocation() const {
    const QTreeWidgetItem* item = selectedItem();
    if (Mode == 9) return item ? item->text(colName) : eFilename->text();
    if (!item) return GetSelectedPath();
    return BuildRoot(DisplayPath(BrowseRoot) + item->text(colName), false);
}

void TF_FZD_Browser::pmFilesPopup() {
    // The open-with entries appear only when the shared services window exists; the editor entries
    // are enabled only when an editor is configured.
    const bool launcher = ui::commandWindows().Has(ui::cwSharedServices);
    const auto& s = config::AppSettings();
    pmOpen1->setText(ui::commandWindows().ExternalViewerCaption(1));
    pmOpen2->setText(ui::commandWindows().ExternalViewerCaption(2));
    pmOpen1->setVisible(launcher);
    pmOpen2->setVisible(launcher);
    pmOpen3->setVisible(launcher);
    pmOpen1->setEnabled(!s.TEExtEditor.isEmpty());
    pmOpen2->setEnabled(!s.TEExtEditor2.isEmpty());
    const QTreeWidgetItem* item = selectedItem();
    const QString name = item ? item->text(colName) : QString();
    pmExtractAndBrowse1->setEnabled(access::FZIsArchiveFile(name));
    for (QAction* a : {pmExtractAndBrowse1, pmDelete, pmRename}) a->setVisible(Mode != 9);
    // Names ending in .tar cannot be renamed, the same rule pmRenameClick applies.
    pmRename->setEnabled(!name.endsWith(QLatin1String(".tar"), Qt::CaseInsensitive));
}

// Copies the selected entry to a temporary file, then either opens it with a program (tags 1 to 3)
// or browses it as an archive (tag 4). The dialog is disabled during the transfer.
void TF_FZD_Browser::pmOpen1Click(int tag) {
    const QTreeWidgetItem* item = selectedItem();
    setEnabled(false);
    const QString location = selectedLocation();
    // The web connects to the link itself; the other sources connect to the current folder.
    if (item || Mode == 9) ConnectRoot(SourceKind == bsWeb ? location : BrowseRoot);
    // Without a slot, the open error is used, or errInvalidHandle when that error is zero.
    int code = OpenSlot == access::FZNoSlot ? (SlotResult ? SlotResult : access::errInvalidHandle) : 0;
    if (!code) code = access::FZSetPath(OpenSlot, location);
    qint64 expected = 0;
    if (!code) {
        if (SourceKind == bsWeb) {
            access::TFZFileInfo info;
            access::FZGetFileTime(OpenSlot, expected, info);
        } else if (item) {
            // Read as 64 bits, so that files beyond 2 GiB show progress too.
            expected = BrowserSizeValue(item->text(colSize));
        }
    }
    config::progressSink().startProgress(expected);
    if (main_)
        main_->TextView().showStatusText(SourceKind == bsArchive ? QStringLiteral("Extracting file...")
                                                      : QStringLiteral("Downloading file..."));
    QString temp;
    if (!code) code = access::FZSaveToTempFile(OpenSlot, false, QString(), temp);
    setEnabled(true);
    config::progressSink().hideProgress();
    if (main_) main_->TextView().showStatusText(QString());
    // Each web link has its own connection, so it is closed after every download.
    if (SourceKind == bsWeb) closeSlot();
    // An abort ends the command without an error message.
    const bool aborted = access::FZResetAbort();
    if (code) {
        if (!aborted)
            config::showMessage(QStringLiteral(" Error! "),
                                (SourceKind == bsArchive ? QStringLiteral("Extracting") : QStringLiteral("Downloading")) +
                                    QStringLiteral(" error: ") + access::FZErrorText(-code, access::eoNone),
                                config::MsgKind::Warning);
        return;
    }
    if (aborted) return;
    if (tag <= 3) {
        const QString error = ui::commandWindows().RunExternalProgram(tag, temp);
        if (!error.isEmpty()) config::showMessage(QStringLiteral("Tandex"), error, config::MsgKind::Error);
        return;
    }
    // The temporary copy becomes the next pass's location in archive mode 4; rejecting makes
    // runPass close the slot before Execute loops.
    Location = temp;
    Mode = 4;
    RestartBrowse = true;
    done(QDialog::Rejected);
}

// Copies the selected entry to target block by block. failedOp tells the caller's message which
// step failed, and code carries the error.
bool TF_FZD_Browser::saveSelectedAs(const QString& target, int& failedOp, int& code) {
    const QString location = selectedLocation();
    failedOp = access::eoOpenRead;
    ConnectRoot(BrowseRoot);
    code = OpenSlot == access::FZNoSlot ? (SlotResult ? SlotResult : access::errInvalidHandle) : 0;
    if (!code) code = access::FZSetPath(OpenSlot, location);
    if (code) return false;
    qint64 size = 0;
    access::TFZFileInfo info;
    // The size is checked against the copy only when the query succeeds and the source is not the
    // web; otherwise it serves progress alone.
    const bool sizeKnown = access::FZGetFileTime(OpenSlot, size, info) == 0 && SourceKind != bsWeb;
    config::progressSink().startProgress(size);
    if (main_)
        main_->TextView().showStatusText(SourceKind == bsArchive ? QStringLiteral("Extracting file...")
                              : SourceKind == bsWeb   ? QStringLiteral("Download file...")
                                                      : QStringLiteral("Downloading file..."));
    // The progress window waits one second, so short copies never show it.
    Timer1Tag = tjProgress;
    Timer1->start(1000);
    code = access::FZReopen(OpenSlot, location, access::twReadAccess);
    if (code) return false;
    int local = access::FZNoSlot;
    code = access::FZOpen(target, access::twGenWrAccess, false, local);
    if (!code) code = access::FZReopen(local, target, access::twWriteAccess);
    if (code) {
        failedOp = access::eoOpenWrite;
        if (local != access::FZNoSlot) access::FZClose(local);
        access::FZCloseFile(OpenSlot);
        return false;
    }
    // The user's file is replaced only once every byte arrived: a read that
    // fails, an abort or a short transfer leaves it as it was.
    QByteArray block(kBlockSize, Qt::Uninitialized);
    qint64 total = 0;
    for (;;) {
        qint64 got = 0;
        code = access::FZRead(OpenSlot, block.data(), kBlockSize, got);
        if (code) {
            failedOp = access::eoRead;
            break;
        }
        // A read that returns no bytes marks the end of the data.
        if (got <= 0) break;
        qint64 written = 0;
        code = access::FZWrite(local, block.constData(), got, written);
        // A short write counts as a full disk.
        if (!code && written != got) code = access::errDiskFull;
        if (code) {
            failedOp = access::eoWrite;
            break;
        }
        total += got;
        config::progressSink().setProgress(total);
        // An abort is checked after each block, so it takes effect within one block of 64 KiB.
        if (access::FZAbortRequested()) {
            code = access::errUserAborted;
            failedOp = access::eoRead;
            break;
        }
    }
    // For example, a size of 100000 with only 65536 bytes copied fails here.
    if (!code && sizeKnown && total != size) {
        code = 38;  // the data ended before the file did
        failedOp = access::eoRead;
    }
    if (!code) {
        // Closing the local file completes it, so a close failure is reported as a write error.
        code = access::FZCloseFile(local);
        if (code) failedOp = access::eoWrite;
    } else {
        access::FZEndFailedWrite(local, false);
    }
    access::FZClose(local);
    access::FZCloseFile(OpenSlot);
    return code == 0;
}

// A set SaveAsHook gets the row name as a proposal and may change it; otherwise a save dialog
// proposes the file name part.
void TF_FZD_Browser::pmSaveAsClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item || item->data(colName, Qt::UserRole).toBool()) return;
    QString target;
    bool chosen = false;
    if (SaveAsHook) {
        target = item->text(colName);
        chosen = SaveAsHook(target);
    } else {
        QFileDialog dialog(this);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(QFileInfo(item->text(colName)).fileName());
        chosen = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty();
        if (chosen) target = dialog.selectedFiles().constFirst();
    }
    if (!chosen || target.isEmpty()) return;
    int failedOp = access::eoOpenRead, code = 0;
    {
        config::BusyCursor cursor;
        setEnabled(false);
        saveSelectedAs(target, failedOp, code);
        // The progress job is stopped if the copy ended within its one-second delay.
        if (Timer1Tag == tjProgress) {
            Timer1->stop();
            Timer1Tag = 0;
        }
        config::progressSink().hideProgress();
        if (main_) main_->TextView().showStatusText(QString());
        setEnabled(true);
    }
    // Clears a pending abort, so an aborted save shows no message.
    if (access::FZResetAbort() || code == 0) return;
    config::showMessage(QStringLiteral("Save As error!"),
                        QStringLiteral("File could not be saved!\r") + access::FZErrorText(-code, failedOp),
                        config::MsgKind::Warning);
}

void TF_FZD_Browser::pmRenameClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item || item->data(colName, Qt::UserRole).toBool() ||
        item->text(colName).endsWith(QLatin1String(".tar"), Qt::CaseInsensitive))
        return;
    // The old name is kept before editing, since the editor overwrites the row text.
    renameFrom_ = item->text(colName);
    renaming_ = true;
    item->setFlags(item->flags() | Qt::ItemIsEditable);
    LV_FZDir->editItem(item, colName);
}

// Finishes an in-place rename from the itemChanged lambda. It returns true only when the access
// layer renamed the entry, and then reselects the row through the tjReselect job.
bool TF_FZD_Browser::LV_FZDirEdited(QTreeWidgetItem* item, const QString& newName) {
    if (!item) return false;
    const QString oldName = renameFrom_.isEmpty() ? item->text(colName) : renameFrom_;
    renameFrom_.clear();
    renaming_ = false;
    if (item->text(colName) != newName) {
        // Signals are blocked so that setting the text does not start itemChanged handling again.
        const QSignalBlocker quiet(LV_FZDir);
        item->setText(colName, newName);
    }
    if (newName == oldName) return false;
    const QString location = BuildRoot(DisplayPath(BrowseRoot) + oldName, false);
    // The folder is everything up to the last slash: ".../d/a.txt" gives ".../d/", and the rename
    // target is that folder plus the new name.
    const QString folder = location.left(location.lastIndexOf(QLatin1Char('/')) + 1);
    int code = 0;
    // The name must stay a name: "../x" or "a/b" would move the file away.
    if (!BrowserNameAcceptable(newName, SourceKind == bsArchive)) {
        code = access::errInvalidName;
    } else {
        ConnectRoot(BrowseRoot);
        code = OpenSlot == access::FZNoSlot ? (SlotResult ? SlotResult : access::errInvalidHandle) : 0;
        if (!code) code = access::FZSetPath(OpenSlot, location);
        if (!code) code = access::FZRename(OpenSlot, folder + newName);
    }
    if (code) {
        config::showMessage(QStringLiteral("Rename error!"),
                            QStringLiteral("File could not be renamed!\r") +
                                access::FZErrorText(-code, access::eoReName),
                            config::MsgKind::Warning);
        return false;
    }
    // The archive is written when its slot closes.
    if (SourceKind == bsArchive) closeSlot();
    LV_FZDir->setCurrentItem(item);
    // After 100 ms the row is clicked again, so the name box shows the new name.
    Timer1Tag = tjReselect;
    Timer1->start(100);
    return true;
}

void TF_FZD_Browser::pmDeleteClick() {
    QTreeWidgetItem* item = selectedItem();
    if (!item || item->data(colName, Qt::UserRole).toBool()) return;
    const QString name = item->text(colName);
    // No is the default answer; any other answer than Yes leaves the file alone.
    if (config::showMessage(QStringLiteral("Delete file?"), QStringLiteral("Delete file: ") + name,
                            config::MsgKind::Question, config::mbYes | config::mbNo,
                            config::mrNo) != config::mrYes)
        return;
    const QString location = BuildRoot(DisplayPath(BrowseRoot) + name, false);
    ConnectRoot(BrowseRoot);
    int code = OpenSlot == access::FZNoSlot ? (SlotResult ? SlotResult : access::errInvalidHandle) : 0;
    if (!code) code = access::FZSetPath(OpenSlot, location);
    if (!code) code = access::FZDelete(OpenSlot, false);
    if (code) {
        config::showMessage(QStringLiteral("Delete file error!"),
                            QStringLiteral("Could not delete file!\r") + access::FZErrorText(-code, access::eoDelete),
                            config::MsgKind::Warning);
        return;
    }
    // For archives, closing the slot writes the change, and the list is then reloaded.
    if (SourceKind == bsArchive) closeSlot();
    LoadListing();
}

}  // namespace tandex::folders
