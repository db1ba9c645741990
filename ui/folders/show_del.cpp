/*
 * Lists the entries chosen for deletion, then deletes them on request. Prepare resets the window
 * for a new list with an expected count. AddItem takes one entry at a time: the window appears
 * with the first entry, and the lines are written out in batches between short turns of the event
 * pump. Run shows the finished list and waits in a nested event loop until the list is idle again.
 * The buttons move entries to the trash or delete them for good, or cancel or close. With no main
 * window, the window works on a document it loads itself.
 */
#include "show_del.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>

#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/pair_load.h"
#include "ui/folders/file_delete_dlg.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/main/window_helpers.h"

using namespace tandex::jobs;

namespace tandex::folders {

using ui::ScaledRect;

namespace {

// Form sizes are in unscaled units and pass through ScaleDpi. The glyph numbers are image indices
// within the list kButtonList, given to makeButton.
constexpr int kFormWidth = 600;
constexpr int kFormHeight = 444;
constexpr int kButtonList = 48;
constexpr int kGlyphCancel = 1;
constexpr int kGlyphDelete = 6;
constexpr int kGlyphTrash = 7;

// All three memos get the same rectangle. They are stacked, and only one is visible at a time.
QPlainTextEdit* makeMemo(QWidget* parent, const char* name) {
    auto* memo = new QPlainTextEdit(parent);
    memo->setObjectName(QLatin1String(name));
    memo->setReadOnly(true);
    memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    memo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    memo->setGeometry(ScaledRect(8, 48, kFormWidth - 16, 272));
    return memo;
}

// A list without a main window deletes from a document of its own.
std::unique_ptr<jobs::TPairLoad> ownLoadUnless(const ui::TF_Main* main) {
    return main ? nullptr : std::make_unique<jobs::TPairLoad>();
}

}  // namespace

// document_ and rows_ read ownLoad_ when main is null, so ownLoad_ has to be initialized before
// them.
TF_ShowDel::TF_ShowDel(ui::TF_Main* main, ui::TLoadBitmap loadBitmap)
    : QWidget(main, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      main_(main),
      loadBitmap_(std::move(loadBitmap)),
      ownLoad_(ownLoadUnless(main)),
      document_(main ? main->Document() : ownLoad_->Document()),
      rows_(main ? main->FolderRows() : ownLoad_->View()->FolderRowMaps),
      list_(rows_, this) {
    setObjectName(QStringLiteral("F_ShowDel"));
    setWindowTitle(QStringLiteral("Tandex"));
    setFixedSize(config::ScaleDpi(kFormWidth), config::ScaleDpi(kFormHeight));

    P_Info = new QWidget(this);
    P_Info->setObjectName(QStringLiteral("P_Info"));
    P_Info->setGeometry(ScaledRect(0, 0, kFormWidth, 40));
    L_Action = ui::MakeFormLabel(P_Info, "L_Action", ScaledRect(10, 12, 430, 17), true);
    // L_DelFolders shares L_Action's rectangle; L_NumOfDelFolderClick shows one or the other.
    L_DelFolders = ui::MakeFormLabel(P_Info, "L_DelFolders", ScaledRect(10, 12, 430, 17), true);
    L_NumOfDelFolder = ui::MakeFormLabel(P_Info, "L_NumOfDelFolder", ScaledRect(440, 12, 150, 17));
    L_NumOfDelFolder->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    M_DelFiles = makeMemo(this, "M_DelFiles");
    M_DelFiles->hide();
    M_DelFolders = makeMemo(this, "M_DelFolders");
    M_ShowDel = makeMemo(this, "M_ShowDel");

    P_PleaseWait = ui::MakeFormLabel(this, "P_PleaseWait", ScaledRect(150, 160, 300, 40), true);
    P_PleaseWait->setAlignment(Qt::AlignCenter);
    P_PleaseWait->setFrameShape(QFrame::Box);
    P_PleaseWait->setAutoFillBackground(true);
    ui::SetPanelColor(P_PleaseWait, 0xE1FFFF);

    PB_Delete = new QProgressBar(this);
    PB_Delete->setObjectName(QStringLiteral("PB_Delete"));
    PB_Delete->setGeometry(ScaledRect(8, 326, kFormWidth - 16, 12));
    PB_Delete->setTextVisible(false);

    CB_DelEmptyFolder = new QCheckBox(QStringLiteral("Delete empty folders"), this);
    CB_DelEmptyFolder->setObjectName(QStringLiteral("CB_DelEmptyFolder"));
    CB_DelEmptyFolder->setGeometry(ScaledRect(8, 346, 300, 20));
    // A click only changes the bold of the caption. The checked state itself is read when the
    // deletion starts.
    connect(CB_DelEmptyFolder, &QCheckBox::clicked, this, [this] { CB_DelEmptyFolderClick(); });

    B_ToTrash = makeButton("B_ToTrash", kGlyphTrash);
    B_Yes = makeButton("B_Yes", kGlyphDelete);
    B_ShowDelFiles = makeButton("B_ShowDelFiles", -1);
    B_ShowDelFolders = makeButton("B_ShowDelFolders", -1);
    B_No = makeButton("B_No", kGlyphCancel);
    // Trash and final deletion share one handler, which tells them apart by sender. Both show
    // buttons share the toggle between the file and folder views.
    B_ToTrash->OnClick = [this](QObject* sender) { B_YesClick(sender); };
    B_Yes->OnClick = [this](QObject* sender) { B_YesClick(sender); };
    B_No->OnClick = [this](QObject*) { B_NoClick(); };
    B_ShowDelFiles->OnClick = [this](QObject*) { L_NumOfDelFolderClick(); };
    B_ShowDelFolders->OnClick = [this](QObject*) { L_NumOfDelFolderClick(); };
    arrangeButtons();

    fileDeleteDlg_ = new TF_FileDeleteDlg(this);
}

TF_ShowDel::~TF_ShowDel() = default;

// With index -1, or with no bitmap loader, the button gets a caption and no image.
ui::TFlatButton2* TF_ShowDel::makeButton(const char* name, int imageIndex) {
    auto* b = new ui::TFlatButton2(this);
    b->setObjectName(QLatin1String(name));
    b->SetFlatStyle(ui::FS_SHOWBORDER);
    b->SetWidth(124);
    b->SetHeight(62);
    if (imageIndex >= 0 && loadBitmap_) {
        b->LoadBMPFunc = loadBitmap_;
        b->SetListID(kButtonList);
        b->SetImageID(imageIndex);
    }
    return b;
}

void TF_ShowDel::arrangeButtons() {
    const int y = 374;
    B_ToTrash->move(config::ScaleDpi(8), config::ScaleDpi(y));
    B_Yes->move(config::ScaleDpi(138), config::ScaleDpi(y));
    // The folder button sits on the file button's right; only one of them
    // shows at a time.
    B_ShowDelFiles->move(config::ScaleDpi(272), config::ScaleDpi(y));
    B_ShowDelFolders->move(config::ScaleDpi(338), config::ScaleDpi(y));
    B_No->move(config::ScaleDpi(468), config::ScaleDpi(y));
}

// Called before each new list; resets captions, visibility, memos and the unwritten buffer left
// over from the previous run.
void TF_ShowDel::Prepare(const QPoint& position, int side, int expectedCount) {
    setWindowTitle(QStringLiteral("Tandex"));
    L_NumOfDelFolder->clear();
    L_DelFolders->move(L_Action->x(), L_DelFolders->y());
    L_DelFolders->hide();
    L_Action->show();
    B_ToTrash->SetCaption(QStringLiteral("Move to\rTrashcan"));
    B_Yes->SetCaption(QStringLiteral("Delete\rfinally"));
    B_ShowDelFolders->SetCaption(QStringLiteral("Show\rdeleted\rfolders"));
    B_ShowDelFiles->SetCaption(QStringLiteral("Show\rdeleted\rfiles"));
    B_No->SetCaption(QStringLiteral("Cancel"));
    B_ShowDelFolders->hide();
    B_ShowDelFiles->hide();
    for (ui::TFlatButton2* b : {B_ToTrash, B_Yes, B_ShowDelFolders, B_ShowDelFiles, B_No}) {
        b->SetFlat(config::FlatLook() != 0);
        b->ResetSize();
    }
    ui::SetPanelColor(P_Info, config::AppSettings().GSGUIStyle == 0 ? 0xC6F5FF : 0xF0F0F0);
    // The range has a maximum of at least 1, so an expected count of 0 does not turn the bar into
    // Qt's busy indicator.
    PB_Delete->setRange(0, qMax(1, expectedCount));
    PB_Delete->setValue(0);
    B_ToTrash->SetEnabled(true);
    B_Yes->SetEnabled(true);
    P_PleaseWait->setText(QStringLiteral("Populating file list, please wait ..."));
    P_PleaseWait->show();
    P_PleaseWait->raise();
    for (QPlainTextEdit* memo : {M_DelFiles, M_ShowDel, M_DelFolders}) memo->clear();
    unwritten_.clear();
    M_DelFolders->hide();
    M_ShowDel->show();
    QFont f = CB_DelEmptyFolder->font();
    // The caption's bold follows the checkbox state, which is kept from the previous run.
    f.setBold(CB_DelEmptyFolder->isChecked());
    CB_DelEmptyFolder->setFont(f);
    CB_DelEmptyFolder->setEnabled(true);
    list_.Prepare(side, expectedCount);
    move(position);
    ui::DisableSystemMenuClose(this);
}

void TF_ShowDel::AddItem(int row, const QString& path) {
    // The window is shown only when the first entry arrives. This is also the only place
    // sincePump_ is started before its first check below.
    if (list_.Items.empty()) {
        show();
        raise();
        config::eventPump().processEvents();
        sincePump_.start();
        B_ToTrash->setFocus();
    }
    const bool trashBefore = list_.TrashAllowed;
    list_.AddItem(row, path);
    unwritten_ << config::LocalNameShown(list_.Items.back().Line);
    // Only the change from allowed to not allowed disables the trash button and moves focus to
    // Cancel, so this happens once per list.
    if (trashBefore && !list_.TrashAllowed) {
        B_ToTrash->SetEnabled(false);
        B_No->setFocus();
    }
    constexpr qint64 kPumpEveryMs = 30;
    // Lines are buffered and written at most every 30 ms in one append. For example, entries
    // arriving about 1 ms apart are written roughly 30 lines at a time, which keeps the event pump
    // from being turned for every entry.
    if (sincePump_.elapsed() >= kPumpEveryMs) {
        writeListedLines();
        config::eventPump().processEvents();
        sincePump_.start();
    }
}

void TF_ShowDel::writeListedLines() {
    if (unwritten_.isEmpty()) return;
    M_DelFiles->appendPlainText(unwritten_.join(QLatin1Char('\n')));
    unwritten_.clear();
}

// Writes the lines still buffered, then sets the bar's range to the actual number of entries
// instead of the expected count.
void TF_ShowDel::Run(int storeSide) {
    writeListedLines();
    PB_Delete->setRange(0, qMax(1, int(list_.Items.size())));
    const bool listed = list_.Start(storeSide);
    L_Action->setText(list_.ActionText);
    M_ShowDel->setPlainText(config::LocalNameShown(list_.Shown.join(QLatin1Char('\n'))));
    P_PleaseWait->hide();
    // When Start reports nothing listed, the window is hidden without waiting.
    if (listed) {
        show();
        QEventLoop loop;
        loop_ = &loop;
        while (list_.DelState != dsIdle) loop.exec();
        loop_ = nullptr;
    }
    M_DelFolders->hide();
    B_ShowDelFolders->hide();
    B_ShowDelFiles->hide();
    hide();
}

void TF_ShowDel::B_YesClick(QObject* sender) {
    // Works only while the list waits for a decision, so clicks during or after a deletion are
    // ignored.
    if (list_.DelState != dsWaiting) return;
    // The question comes up beside the list, where the eye already is.
    fileDeleteDlg_->move(x() + config::ScaleDpi(50), y() + (height() - fileDeleteDlg_->height()) / 2);
    fileDeleteDlg_->ResetAnswers();
    B_ToTrash->SetEnabled(false);
    B_Yes->SetEnabled(false);
    CB_DelEmptyFolder->setEnabled(false);
    list_.DeleteEmptyFolders = CB_DelEmptyFolder->isChecked();
    M_ShowDel->clear();
    // Repaints of the list are held back while the deletion runs and turned back on before the
    // results are shown.
    M_ShowDel->setUpdatesEnabled(false);
    list_.Delete(sender == B_ToTrash);
    M_ShowDel->setUpdatesEnabled(true);
    showResults();
}

// The folder count, folder texts and folder button are updated only when the list produced a
// folder count text. The button appears only for a count above 0. Cancel becomes Close.
void TF_ShowDel::showResults() {
    M_ShowDel->setPlainText(config::LocalNameShown(list_.Shown.join(QLatin1Char('\n'))));
    M_DelFolders->setPlainText(
        config::LocalNameShown(list_.DeletedFolders.join(QLatin1Char('\n'))));
    L_Action->setText(list_.ActionText);
    if (!list_.FolderCountText.isEmpty()) {
        L_NumOfDelFolder->setText(list_.FolderCountText);
        L_DelFolders->setText(list_.DelFoldersText);
        B_ShowDelFolders->setVisible(list_.FolderCount > 0);
    }
    B_No->SetCaption(QStringLiteral("Close"));
    B_No->setFocus();
}

void TF_ShowDel::B_NoClick() {
    list_.Cancel();
    // The nested loop in Run ends only once the list reports idle after Cancel.
    if (list_.DelState == dsIdle && loop_) loop_->quit();
}

void TF_ShowDel::CB_DelEmptyFolderClick() {
    QFont f = CB_DelEmptyFolder->font();
    f.setBold(CB_DelEmptyFolder->isChecked());
    CB_DelEmptyFolder->setFont(f);
}

// Swaps the file view and the folder view. The count text is chosen by which view's button is now
// visible.
void TF_ShowDel::L_NumOfDelFolderClick() {
    const bool showFolders = !M_DelFolders->isVisible();
    M_DelFolders->setVisible(showFolders);
    L_DelFolders->setVisible(showFolders);
    M_ShowDel->setVisible(!showFolders);
    L_Action->setVisible(!showFolders);
    B_ShowDelFolders->setVisible(!showFolders);
    B_ShowDelFiles->setVisible(showFolders);
    L_NumOfDelFolder->setText(list_.ShownCountText(B_ShowDelFolders->isVisible()));
}

void TF_ShowDel::closeEvent(QCloseEvent* event) {
    // While a deletion is pending or running, closing is refused, together with the system menu's
    // Close being disabled in Prepare.
    if (list_.DelState != dsIdle) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

int TF_ShowDel::AskDelete(const QString& path, int category) { return fileDeleteDlg_->Ask(path, category); }

void TF_ShowDel::markEntryDeleted(int row, int side) {
    // A list without a main window has no folder view to update.
    if (main_) main_->FolderView().markEntryDeleted(row, side);
}

void TF_ShowDel::SetWaitText(const QString& text) {
    P_PleaseWait->setText(text);
    // An empty text hides the notice.
    P_PleaseWait->setVisible(!text.isEmpty());
    if (!text.isEmpty()) P_PleaseWait->raise();
}

void TF_ShowDel::SetProgress(int position, int maximum) {
    // The range has a maximum of at least 1, as in Prepare.
    PB_Delete->setRange(0, qMax(1, maximum));
    PB_Delete->setValue(position);
}

}  // namespace tandex::folders
