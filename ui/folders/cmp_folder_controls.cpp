// The folder window's option controls: the attribute boxes, content mode
// and buffer size, the depth limit, the switches, the source pickers of
// the two folders and the swap.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSlider>
#include <QToolTip>
#include <utility>

#include "access/archive_paths.h"
#include "access/file_ops.h"
#include "access/ftp_access.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/ftp_profiles.h"
#include "config/num_format.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/fzd_browser.h"
#include "ui/folders/graph_win.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"

using namespace tandex::jobs;

namespace tandex::folders {

namespace {

// The colour set's colour, with a system-colour reference resolved.
ui::TColor setColor(int index) {
    const auto& set = config::CurrentColorSet();
    const quint32 c = set[size_t(index)];
    // The top byte marks the entry's kind: when it equals kSysColorRefBase, the low byte selects a
    // system colour, which SystemColor resolves.
    if ((c & 0xFF000000u) == config::kSysColorRefBase) return config::SystemColor(int(c & 0xFF));
    // Otherwise the top byte is masked off, so the caller gets a plain 24-bit colour.
    return c & 0xFFFFFFu;
}

}  // namespace

QStringList memoLines(const QPlainTextEdit* memo) {
    // An empty memo gives an empty list rather than the one empty line that split would give. A
    // trailing newline still adds an empty last entry.
    const QString text = memo->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// ---- attribute boxes --------------------------------------------------------------

int TCmpFolder::GetAttrBoxes() const {
    // Each checked box adds its bit. For example, read-only and hidden checked give
    // abReadOnly|abHidden, and no box checked gives 0, which ContentModeHint reads as no attribute
    // check.
    return (CB_FCAttrReadOnly->isChecked() ? abReadOnly : 0) | (CB_FCAttrHidden->isChecked() ? abHidden : 0) |
           (CB_FCAttrSystem->isChecked() ? abSystem : 0) | (CB_FCAttrArchive->isChecked() ? abArchive : 0);
}

// This is the inverse of GetAttrBoxes: each box is checked exactly when its bit is set in mask,
// and bits beyond these four are ignored.
void TCmpFolder::SetAttrBoxes(int mask) {
    CB_FCAttrReadOnly->setChecked(mask & abReadOnly);
    CB_FCAttrHidden->setChecked(mask & abHidden);
    CB_FCAttrSystem->setChecked(mask & abSystem);
    CB_FCAttrArchive->setChecked(mask & abArchive);
}

// ---- layout by source ---------------------------------------------------------------

void TCmpFolder::UpdateSourceLayout() {
    // The pair-list layout needs the FPL switch and a window that is not options-only.
    // Options-only mode always gets the single-pair captions.
    const bool pairs = CB_UseFPL->isChecked() && !optionsOnly_;
    if (pairs) {
        L_SettingsTit->setText(QStringLiteral(" Compare Folders using a \"Folder Pair List (FPL)\" "));
        fbHelp->setToolTip(QStringLiteral(" Click to get help for 'Folder Pair Lists (FPL)' "));
        L_FolderL->setText(QStringLiteral("FPList:"));
        L_FolderR->setText(QStringLiteral("Params:"));
        for (QWidget* w : {static_cast<QWidget*>(L_FolderL), static_cast<QWidget*>(L_FolderR)}) w->setToolTip(QString());
        // The labels take the palette's window-text colour, packed with red in the low byte, green
        // next and blue in the third byte. This is the same layout setColor returns.
        const QColor text = QApplication::palette().color(QPalette::WindowText);
        for (QLabel* l : {L_FolderL, L_FolderR})
            ui::SetLabelColor(l, ui::TColor(text.red()) | ui::TColor(text.green()) << 8 | ui::TColor(text.blue()) << 16);
        fbOpenFolderL->setToolTip(QStringLiteral(" Select a Folder Pair List... "));
    } else {
        L_SettingsTit->setText(optionsOnly_ ? QStringLiteral(" Quick Compare Options ")
                                            : QStringLiteral(" Compare Folders using a single folder pair"));
        fbHelp->setToolTip(optionsOnly_ ? QStringLiteral(" Click to get help for 'Quick Compare Options' ")
                                        : QStringLiteral(" Click to get help for 'Compare Folders' "));
        L_FolderL->setText(QStringLiteral("FolderL:"));
        L_FolderR->setText(QStringLiteral("FolderR:"));
        for (QWidget* w : {static_cast<QWidget*>(L_FolderL), static_cast<QWidget*>(CB_Folder1)})
            w->setToolTip(QStringLiteral(" Left pane folder "));
        for (QWidget* w : {static_cast<QWidget*>(L_FolderR), static_cast<QWidget*>(CB_Folder2)})
            w->setToolTip(QStringLiteral(" Right pane folder "));
        // With a single pair, the labels take the left and right pane colours from the colour set.
        ui::SetLabelColor(L_FolderL, setColor(config::TextColL));
        ui::SetLabelColor(L_FolderR, setColor(config::TextColR));
        fbOpenFolderL->setToolTip(QStringLiteral(" Select left pane folder... "));
        fbOpenFolderR->setToolTip(QStringLiteral(" Select right pane folder... "));
    }
    // The swap needs two typed folders, so it is hidden both in pair-list mode and in options-only
    // mode. The right picker below follows the same rule.
    fbSWAP->setVisible(!pairs && !optionsOnly_);
    // The pairs bring their own masks and subfolder switches.
    for (QWidget* w : {static_cast<QWidget*>(L_IncludePat), static_cast<QWidget*>(L_ExcludePat),
                       static_cast<QWidget*>(CB_IncludePat), static_cast<QWidget*>(CB_ExcludePat)})
        w->setVisible(!pairs);
    CB_SubFolder->setEnabled(!pairs);
    fbOpenFolderR->setVisible(!pairs && !optionsOnly_);
    // In options-only mode the folder boxes keep the visibility ShowOptions gave them; only
    // otherwise do they follow the pair-list switch.
    if (!optionsOnly_)
        for (QWidget* w : {static_cast<QWidget*>(CB_Folder1), static_cast<QWidget*>(CB_Folder2)}) w->setVisible(!pairs);
    for (QWidget* w : {static_cast<QWidget*>(M_FParList), static_cast<QWidget*>(CB_FolderPairList)})
        w->setVisible(pairs);
    // The edit button needs the shared-services command window, through which fbEditFPLClick runs
    // the external editor.
    fbEditFPL->setVisible(pairs && ui::commandWindows().Has(ui::cwSharedServices));
    // The longer caption of the pair-list mode must not run under the
    // session bar: it gets a smaller font, the other captions their own.
    QFont font = L_SettingsTit->font();
    // The caption's starting size is stored once in a dynamic property, so every call shrinks from
    // it and sizes do not drift across mode changes. A font without a point size leaves the
    // caption as it is.
    const QVariant base = L_SettingsTit->property("BasePointSize");
    if (base.isValid())
        font.setPointSizeF(base.toReal());
    else if (font.pointSizeF() > 0)
        L_SettingsTit->setProperty("BasePointSize", font.pointSizeF());
    else
        return;
    // The font steps down by half a point until the caption fits the label's width or reaches 7
    // points. For example, a 10-point caption slightly too wide ends at 9.5 or 9.
    while (font.pointSizeF() > 7 &&
           QFontMetrics(font).horizontalAdvance(L_SettingsTit->text()) > L_SettingsTit->width())
        font.setPointSizeF(font.pointSizeF() - 0.5);
    L_SettingsTit->setFont(font);
}

// ---- content and buffers --------------------------------------------------------------

bool TCmpFolder::ftpInvolved() const {
    // In pair-list mode only the flag set by PairListUsesFtp counts, because the left icon then
    // shows the list file's source rather than the pairs'.
    if (CB_UseFPL->isChecked()) return pairListFtp_;
    return fbOpenFolderL->ImageID() == skFtp || fbOpenFolderR->ImageID() == skFtp;
}

QString TCmpFolder::ContentModeHint(int mode) const {
    // The hint depends on the date switch and on whether any attribute box is checked, so
    // CB_ChkDateClick rebuilds it from the current slider value.
    return jobs::ContentModeHint(mode, CB_ChkDate->isChecked(), GetAttrBoxes() != 0);
}

void TCmpFolder::TB_FCCChange() {
    auto& s = config::AppSettings();
    // FTP offers no content compare but the first block and the whole
    // file; a mode between them becomes the whole file.
    if (ftpInvolved() && TB_FCC->value() >= 2 && TB_FCC->value() <= 7) {
        // Values 2 through 7 snap to kContentModeMax with the slider's signals blocked, so
        // setValue does not re-enter this handler. Modes 0 and 1 are kept.
        const QSignalBlocker quiet(TB_FCC);
        TB_FCC->setValue(kContentModeMax);
    }
    s.FCContent = TB_FCC->value();
    // A run under way compares its next files in the new mode.
    job_.SetContentMode(TB_FCC->value());
    L_ContentCheck->setText(ContentModeName(TB_FCC->value()));
    // Refreshes both tooltips, which carry the hint for the new mode.
    CB_ChkDateClick();
    // The tooltip pops up below the slider only while the user drags it or it has focus, not when
    // code changes the value.
    if (TB_FCC->isVisible() && (TB_FCC->hasFocus() || TB_FCC->isSliderDown()))
        QToolTip::showText(TB_FCC->mapToGlobal(QPoint(0, TB_FCC->height())), TB_FCC->toolTip(), TB_FCC);
    UpdateContentControls();
}

void TCmpFolder::CB_ChkDateClick() {
    const QString hint = ContentModeHint(TB_FCC->value());
    L_ContentCheck->setToolTip(hint);
    TB_FCC->setToolTip(hint);
}

void TCmpFolder::UpdateContentControls() {
    // Any mode above 0 means content compare. The shared flag set here is read by
    // CB_PerfGraphClick.
    const bool on = TB_FCC->value() > 0;
    ProgramRunContext().Compare().ContentCompareOn = on;
    for (QWidget* w : {static_cast<QWidget*>(CB_DisRdCache), static_cast<QWidget*>(CB_PerfGraph),
                       static_cast<QWidget*>(L_NumBuf), static_cast<QWidget*>(L_CurBufSize),
                       static_cast<QWidget*>(preScanView_.L_PSFSTot), static_cast<QWidget*>(preScanView_.L_PSFSTotTxt),
                       static_cast<QWidget*>(TB_MaxBuf)})
        w->setEnabled(on);
    // The graph window shows only with content compare on and the graph setting set.
    if (ui::F_Graph()) ui::F_Graph()->setVisible(on && config::AppSettings().FCGraph);
}

void TCmpFolder::TB_MaxBufChange() {
    TFolderCompareState& fc = ProgramRunContext().Compare();
    // The label names the position even while the bar is off, so that
    // switching content compare on shows what will be used.
    if (fc.RunState != rsComparing) L_CurBufSize->setText(BufferSizeName(TB_MaxBuf->value()));
    // While the slider is disabled (content compare off), only the label follows it: the setting
    // and BufSizeChanged stay untouched.
    if (!TB_MaxBuf->isEnabled()) return;
    config::AppSettings().FCBufSize = TB_MaxBuf->value();
    fc.BufSizeChanged = true;
}

void TCmpFolder::CB_PerfGraphClick() {
    config::AppSettings().FCGraph = CB_PerfGraph->isChecked();
    const int state = ProgramRunContext().Compare().RunState;
    // The graph follows the box only in the options or comparing state and with content compare
    // on. In any other state only the setting changes.
    if ((state == rsOptions || state == rsComparing) && ProgramRunContext().Compare().ContentCompareOn && ui::F_Graph())
        ui::F_Graph()->setVisible(CB_PerfGraph->isChecked());
}

// ---- depth limit and switches -------------------------------------------------------

void TCmpFolder::UD_LevelChangingEx(int step) {
    bool ok = false;
    // Text that does not parse falls back to the stored depth before stepping, and the result is
    // clamped to 0..99. For example, 99 with +1 stays 99, and unparsable text with a stored 5 and
    // step -1 gives 4.
    int value = E_FCMaxDepth->text().trimmed().toInt(&ok);
    if (!ok) value = config::AppSettings().FCMaxDepth;
    E_FCMaxDepth->setText(QString::number(std::clamp(value + step, 0, 99)));
}

void TCmpFolder::E_FCMaxDepthChange() {
    bool ok = false;
    const int value = E_FCMaxDepth->text().trimmed().toInt(&ok);
    // A value that is not a number changes nothing, so half-typed text keeps the last setting.
    if (!ok) return;
    auto& s = config::AppSettings();
    s.FCMaxDepth = value;
    L_FCLimitRecScan->setText(config::CountText(QStringLiteral("-level"), value));
    // A new depth restarts the pre-scan through the debounce only when the depth limit is switched
    // on.
    if (s.FCLimitRecScan) CB_Folder1Change();
}

void TCmpFolder::CB_FCLimitRecScanClick() {
    config::AppSettings().FCLimitRecScan = CB_FCLimitRecScan->isChecked();
    CB_Folder1Change();
}

void TCmpFolder::CB_SubFolderClick() {
    // The depth limit matters only for recursive walks, which come from the subfolder switch or
    // the pair list. The edit, label and up-down then follow its enabled state.
    CB_FCLimitRecScan->setEnabled(CB_SubFolder->isChecked() || CB_UseFPL->isChecked());
    const bool on = CB_FCLimitRecScan->isEnabled();
    for (QWidget* w : {static_cast<QWidget*>(E_FCMaxDepth), static_cast<QWidget*>(L_FCLimitRecScan), UD_Level})
        w->setEnabled(on);
}

void TCmpFolder::CB_UseFPLClick() {
    config::AppSettings().FCUseFPL = CB_UseFPL->isChecked();
    // Runs before the layout update, since its enabled state reads CB_UseFPL. ready_ stays false
    // while ShowOptions sets the controls, so no restart happens then.
    CB_SubFolderClick();
    UpdateSourceLayout();
    if (ready_) RestartPreScan();
}

// ---- sources and swap ---------------------------------------------------------------

void TCmpFolder::SetSourceIcon(ui::TFlatButton2* button, const QString& path) {
    // Kinds are checked in order: FTP URL, then an archive in the path, then a cloud location.
    // Anything else counts as the file system.
    int kind = skFileSystem;
    if (access::FZIsFtpUrl(path))
        kind = skFtp;
    else if (access::FZFindArchiveInPath(path, 0))
        kind = skArchive;
    else if (access::FZClassifyPath(path) == access::locCloud)
        kind = skCloud;
    // This is computed before SetImageID, because afterwards the button would already show FTP.
    const bool becameFtp = kind == skFtp && button->ImageID() != skFtp;
    button->SetImageID(kind);
    QImage picture;
    // The "..." caption appears only when no picture could be loaded for this kind.
    button->SetCaption(CmpLoadBMPFunc(button->ListID(), kind, picture) ? QString() : QStringLiteral("..."));
    // The content mode follows whichever changes last, the mode or the
    // source.
    if (becameFtp) TB_FCCChange();
}

void TCmpFolder::OpenFolderClick(QObject* sender) {
    auto* item = qobject_cast<QAction*>(sender);
    // A menu item names its kind in its data and its side by the menu that holds it. The button
    // itself uses the kind of its current icon.
    const bool left = item ? pmOpenLeft->actions().contains(item) : sender == fbOpenFolderL;
    ui::TFlatButton2* button = left ? fbOpenFolderL : fbOpenFolderR;
    BrowseSource(left, item ? item->data().toInt() : button->ImageID());
}

void TCmpFolder::BrowseSource(bool left, int kind) {
    if (kind == skFtp || kind == skArchive || kind == skCloud) {
        browseRemote(left, kind);
        return;
    }
    // With a pair list, the left side picks the list file, and only for the file-system kind.
    // Other kinds on the left do nothing here.
    if (left && CB_UseFPL->isChecked()) {
        if (kind == skFileSystem) pickPairListFile();
        return;
    }
    if (kind != skFileSystem || !ui::commandWindows().Has(ui::cwSharedServices)) return;
    QComboBox* box = left ? CB_Folder1 : CB_Folder2;
    ui::TFlatButton2* button = left ? fbOpenFolderL : fbOpenFolderR;
    QString start = box->currentText();
    // The dialog's start folder is empty for FTP or cloud text. For a path inside an archive it is
    // the archive file's folder, up to and including the last slash. It is also emptied when
    // FZCheckPath rejects it.
    if (access::FZIsFtpUrl(start) || access::FZClassifyPath(start) == access::locCloud) {
        start.clear();
    } else if (access::FZFindArchiveInPath(start, 0)) {
        QString file;
        access::FZArchiveFilePath(start, file);
        start = file.left(file.lastIndexOf(QLatin1Char('/')) + 1);
    }
    if (!start.isEmpty() && access::FZCheckPath(start) != 0) start.clear();
    QString folder = start;
    if (!ui::commandWindows().SelectFolderDialog(button->toolTip(), QString(), folder, false, false, true)) return;
    box->setEditText(folder);
    // A new left root restarts the pre-scan directly; the right root only needs its check.
    if (left)
        RestartPreScan();
    else
        CB_Folder2Change();
}

void TCmpFolder::pickPairListFile() {
    const QString current = CB_FolderPairList->currentText();
    QString file;
    // When a hook is set, it replaces the dialog: it gets the current text and may change it, and
    // false cancels the pick.
    if (PickPairListHook) {
        file = current;
        if (!PickPairListHook(file)) return;
    } else {
        QString start = current.isEmpty() ? QString() : QFileInfo(current).path();
        if (!start.isEmpty() && access::FZCheckPath(start) != 0) start.clear();
        QFileDialog dialog(this, QStringLiteral(" Select a Folder Pair List "), start,
                           QStringLiteral("Folder pair lists (*.fpl);;All files (*)"));
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        dialog.selectFile(QStringLiteral("*.fpl"));
        // Cancel or an empty selection leaves the box unchanged.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
        file = dialog.selectedFiles().constFirst();
    }
    CB_FolderPairList->setEditText(file);
    // Loads the memo for the chosen name and schedules the debounced restart.
    CB_FolderPairListChange();
}

void TCmpFolder::browseRemote(bool left, int kind) {
    // BrowserSource, when set, supplies the browser instead of FZDBrowser. With neither, nothing
    // happens.
    TF_FZD_Browser* browser = BrowserSource ? BrowserSource() : FZDBrowser();
    if (!browser) return;
    const bool pairList = left && CB_UseFPL->isChecked();
    QComboBox* box = pairList ? CB_FolderPairList : left ? CB_Folder1 : CB_Folder2;
    QString start = box->currentText();
    // The Execute mode depends on the kind and on whether the list file or a folder is browsed: 1
    // or 2 by default, 4 or 5 for archives, and 8 for cloud.
    int mode = pairList ? 1 : 2;
    if (kind == skFtp) {
        // Text that is not an FTP URL is replaced by the current FTP profile's URL, so the browser
        // opens there.
        if (!access::FZIsFtpUrl(start)) config::FtpProfileUrl(config::AppSettings().FTPProfIdx, QString(), start);
    } else if (kind == skArchive) {
        mode = pairList ? 4 : 5;
        if (!access::FZFindArchiveInPath(start, 0)) start.clear();
    } else {
        if (ProgramRunContext().Compare().PreScanRunning) {
            config::showMessage(QStringLiteral("Tandex"), QStringLiteral("Please wait until PreScan is completed!"));
            return;
        }
        mode = 8;
        if (!access::FZIsCloudPath(start)) start.clear();
    }
    browser->Location = start;
    // The browser's mask becomes *.fpl only for the list pick. It is restored afterwards whether
    // or not something was picked.
    const QString mask = browser->E_FileMask->text();
    if (pairList) browser->E_FileMask->setText(QStringLiteral("*.fpl"));
    const bool picked = browser->Execute(mode);
    if (pairList) browser->E_FileMask->setText(mask);
    if (!picked) return;
    // The browser's open slot is taken over and cleared in the browser. The left root keeps it in
    // browserSlot_ for ConnectAndPreScan to hand to the walk, while the list file and right root
    // close it at once.
    const int slot = std::exchange(browser->OpenSlot, access::FZNoSlot);
    box->setEditText(browser->GetSelectedPath());
    if (pairList) {
        if (slot != access::FZNoSlot) access::FZClose(slot);
        CB_FolderPairListChange();
    } else if (left) {
        // Any slot kept from an earlier pick is closed before the new one replaces it.
        ReleaseBrowserSlot();
        browserSlot_ = slot;
        RestartPreScan();
    } else {
        if (slot != access::FZNoSlot) access::FZClose(slot);
        CB_Folder2Change();
    }
}

void TCmpFolder::fbSWAPClick() {
    const QString left = CB_Folder1->currentText();
    CB_Folder1->setEditText(CB_Folder2->currentText());
    CB_Folder2->setEditText(left);
    // The swap restarts at once rather than through the debounce. The right root's check follows
    // when ConnectAndPreScan calls CB_Folder2Change.
    RestartPreScan();
}

}  // namespace tandex::folders
