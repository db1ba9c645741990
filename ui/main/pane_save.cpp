/*
 * Saves one pane's text lines to a location through the access slot layer, and builds the save
 * dialog that picks the location, encoding and line ends. SavePaneText opens the location as a
 * slot and checks or creates its folder. It then backs up an existing target, reopens it for
 * writing, writes each line with its chosen line end and flushes. Finally it either closes the
 * file (compressing archive members) or ends the failed write, keeping or dropping the partial
 * file, and restores the backup when the save did not finish. Encoding combo indices map to file
 * kinds through kItemKinds. CreateSaveTextDialog adds combos that ReadSaveTextDialog finds again
 * by object name, so those names must stay equal.
 */
#include "pane_save.h"

#include <QComboBox>
#include <QFileInfo>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

#include <algorithm>
#include <array>
#include <memory>

#include "access/access_slots.h"
#include "access/archive_slots.h"
#include "access/backups.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "main_window_remote.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

using namespace tandex::access;

// The encoding combo lists its items in this order, so an encoding item index is a position in
// this array.
constexpr std::array<int, kSaveEncodingItems> kItemKinds{fkAnsi,      fkUtf8,      fkUtf8Bom, fkUtf16Le,
                                                         fkUtf16LeBom, fkUtf16Be, fkUtf16BeBom};
// The side number under which the error dialog counts retries and asks its questions for a save.
constexpr int kWriteSide = 1;
// Events are pumped, the bar moved and cancel checked once every this many rows: at rows 0, 1024,
// 2048 and so on.
constexpr int kProgressStep = 1024;

// Pane 1 is the left file and pane 2 the right; any other pane number gets the neutral text.
QString savePrefix(int pane) {
    if (pane == 1) return QStringLiteral("Saving left file: ");
    if (pane == 2) return QStringLiteral("Saving right file: ");
    return QStringLiteral("Saving file: ");
}

// Picks the operation code that error texts use for this slot: cloud and HTTP slots have their
// own, all others use open-for-write.
int errorOpOf(int slot) {
    if (FZSlotAccessKind(slot) == akCloud) return eoDropbox;
    if (FZSlotAccessKind(slot) == akHttp) return eoSocket;
    return eoOpenWrite;
}

// Either the progress sink's cancel button or the access layer's abort flag stops the save.
bool saveCancelled() { return config::progressSink().cancelRequested() || FZAbortRequested(); }

// Runs step until it succeeds or the user gives up; the last code.
template <class Step>
int withRetry(const QString& location, int op, Step step) {
    // A zero code is success and ends at once; errUserAborted ends without asking. Example: step
    // returns 5, the user agrees to retry, step returns 0, so 0 is returned.
    int code = step();
    while (code && code != errUserAborted && AskWriteRetry(location, code, op)) code = step();
    return code;
}

}  // namespace

int SaveItemOfKind(int kind) {
    // Only the low seven bits of kind are compared; a kind with no save item gives -1.
    const auto it = std::find(kItemKinds.begin(), kItemKinds.end(), kind & 0x7F);
    return it == kItemKinds.end() ? -1 : int(it - kItemKinds.begin());
}

int KindOfSaveItem(int item) {
    // Any item out of range, -1 included, falls back to fkAnsi.
    return item >= 0 && item < kSaveEncodingItems ? kItemKinds[size_t(item)] : fkAnsi;
}

int SaveDialogItem(int fileKind, int convertedKind, bool modified, bool hasName) {
    const int kind = fileKind & 0x7F;
    // Text read through a plugin starts at the item of the kind it was converted to, or at item 0
    // when that kind has no item.
    if (kind == fkPlugin) return std::max(SaveItemOfKind(convertedKind), 0);
    const int item = SaveItemOfKind(kind);
    if (item >= 0) return item;
    // An unknown kind gives -1, which makes the dialog show no encoding combos, unless the text is
    // modified and unnamed; then it starts at UTF-8.
    return modified && !hasName ? SaveItemOfKind(fkUtf8) : -1;
}

bool ConfirmOverwrite(const QString& location) {
    // No question is asked when the setting is off or FZExistsPath reports nonzero, which this
    // code treats as the location not existing.
    if (!config::AppSettings().CFOverwrite || FZExistsPath(location) != 0) return true;
    return config::showMessage(QStringLiteral(" File already exist! "),
                               QStringLiteral("Overwrite the file:\r") + location, config::MsgKind::Question,
                               config::mbYes | config::mbNo, config::mrNo) == config::mrYes;
}

bool AskWriteRetry(const QString& location, int code, int op) {
    ErrorDialogServices& dlg = ProgramRunContext().Errors();
    // Gives up without asking after a "no to all" answer or once the write side's retries are used
    // up.
    if (dlg.ErrorAnswer() == eaNoAll || dlg.RetriesExhausted(kWriteSide)) return false;
    if (dlg.ErrorAnswer() == eaYesAll) {
        // After "yes to all" the retry only waits instead of asking; every granted retry is
        // counted toward the limit.
        dlg.RetryDelay();
    } else {
        const int answer = dlg.Ask(location, FZErrorText(-code, op), false, kWriteSide, false);
        if (answer != eaYes && answer != eaYesAll) return false;
    }
    dlg.CountRetry(kWriteSide);
    return true;
}

TPaneSaveResult SavePaneText(engine::TDocumentView& view, int tab, int pane, const QString& location,
                             int encodingItem, int lineEnd,
                             const std::function<void(int slot)>& written) {
    auto& stores = view.Document;
    auto& tabs = engine::fccTabs();
    // The stores hold the file fields of the shown tab only; a text tab
    // saved from another view (on closing) keeps its own in its slot.
    const bool shown = tab == tabs.CurrentTab;
    const size_t p = size_t(pane);
    auto& progress = config::progressSink();
    TPaneSaveResult res;
    const QString prefix = savePrefix(pane);
    // Clears the abort flag so an earlier abort does not cancel this save.
    FZResetAbort();
    progress.showProgress();

    int slot = engine::kNoSlot;
    res.op = eoOpenWrite;
    ShowRemoteConnecting(location);
    // Written back as it was read: an archive named by itself is a file.
    res.code = FZOpenAsFile(location, twGenAccess, slot);
    ErrorDialogServices& dlg = ProgramRunContext().Errors();
    // Drops answers and retry counts left by earlier questions, so a "to all" answer does not
    // carry over into this save.
    dlg.Reset();
    bool writing = false;
    if (!res.code) {
        res.op = errorOpOf(slot);
        res.accessKind = FZSlotAccessKind(slot);
        if (const int check = FZCheckLocation(slot)) {
            // A missing share is only checked again on retry; any other failed check is taken as a
            // missing folder, which is created.
            if (check == errShareNotFound) {
                res.op = eoCheckDir;
                res.code = withRetry(location, res.op, [&] { return FZCheckLocation(slot); });
            } else {
                res.op = eoCreateDir;
                res.code = withRetry(location, res.op, [&] { return FZMakeFolder(slot); });
            }
        }
    }
    // A remote file without a backup folder is moved away on its server; an
    // unfinished save moves it back, so the target never ends up missing.
    // Other backups leave the file in place, and an unfinished save drops the
    // one it made, which holds nothing the file does not.
    QString backupMade, movedToBackup;
    // Only a target that already exists (FZExists returns 0) is backed up; a failed backup stops
    // the save before anything is written.
    if (!res.code && FZExists(slot) == 0) {
        progress.setTextLine(1, QStringLiteral("Backup: ") + location);
        // A backup into a backup folder copies the file: the bar follows it.
        FZSetTransferStartHook([&progress](qint64 total) { progress.startProgress(std::max<qint64>(total, 0)); });
        res.code = FZMakeBackup(slot, nullptr, &backupMade, config::AppSettings().BKBeforeSave);
        FZSetTransferStartHook(nullptr);
        if (res.code) res.op = eoOpenWrite;
        // The target being gone after the backup means the backup moved it; that path is
        // remembered so it can be moved back.
        if (!res.code && !backupMade.isEmpty() && FZExists(slot) != 0) movedToBackup = backupMade;
    }
    if (!res.code) {
        // A shown tab takes the largest of the stores' line counts, so every row of the pane is
        // visited; gap rows are skipped below.
        const int rows = shown ? std::max({stores.MaxLineCount, stores.LineCount[1], stores.LineCount[2]})
                               : tabs.GetTabMaxLineCount(tab);
        progress.setTextLine(1, prefix + location);
        progress.startProgress(rows);
        res.op = errorOpOf(slot);
        res.code = withRetry(location, res.op, [&] { return FZReopen(slot, location, twWriteAccess); });
        writing = !res.code;
        if (writing) {
            FZSetLineBreakKind(slot, lineEnd);
            FZSetFileKind(slot, KindOfSaveItem(encodingItem));
            const auto& lines = stores.TextLines[size_t(pane)];
            // Gap rows and lines with a negative LineNumber are never written.
            const auto isWritten = [&lines](int i) { return !lines.IsGap(i) && lines[i]->LineNumber >= 0; };
            // A line that goes on in the next is written without a break,
            // so the rows of one long line come back as the one line read;
            // the last line written gets its break unless the file's last
            // line had none.
            int lastWritten = rows - 1;
            while (lastWritten >= 0 && !isWritten(lastWritten)) --lastWritten;
            res.op = eoWrite;
            for (int i = 0; i < rows && !res.code; ++i) {
                if (i % kProgressStep == 0) {
                    config::eventPump().processEvents();
                    progress.setProgress(i);
                    if (saveCancelled()) {
                        res.cancelled = true;
                        break;
                    }
                }
                const engine::TTextLine* line = lines[i];
                if (!isWritten(i)) continue;
                // Example for the last line written: NoFinalBreak 0 gives Break, 1 gives Last and
                // 2 gives LastOddByte; earlier lines use GoesOn when NoBreak is set.
                const FZLineEnd end = i != lastWritten ? (line->NoBreak ? FZLineEnd::GoesOn : FZLineEnd::Break)
                                      : stores.NoFinalBreak[p] == 2 ? FZLineEnd::LastOddByte
                                      : stores.NoFinalBreak[p]      ? FZLineEnd::Last
                                                                    : FZLineEnd::Break;
                res.code = withRetry(location, res.op, [&] { return FZWriteText(slot, line->Text, end); });
            }
            // The buffered tail goes out before the file is finished, so a
            // failure there can still be kept or dropped.
            if (!res.code && !res.cancelled) res.code = FZFlushText(slot);
        }
    }

    // A cancel asks nothing and drops the partial file; after an error the user chooses whether to
    // keep it, and keptPartial is set only if ending the kept write succeeds.
    if (writing && (res.cancelled || res.code)) {
        bool keep = false;
        if (!res.cancelled) {
            const int answer = dlg.Ask(location, FZErrorText(-res.code, res.op), true, kWriteSide, false);
            keep = answer == eaYes || answer == eaYesAll;
        }
        res.keptPartial = keep && FZEndFailedWrite(slot, true) == 0;
        if (!keep) FZEndFailedWrite(slot, false);
    } else if (writing) {
        const bool member = FZSlotAccessKind(slot) == akArchive;
        if (member) {
            // Finishing a member compresses it: the bar follows the bytes.
            const qint64 size = shown ? stores.FileSizes[p] : tabs.TabSlots[size_t(tab)].FileData.FileSizes[p];
            progress.setTextLine(1, QStringLiteral("Compressing..."));
            progress.startProgress(std::max<qint64>(1, size));
            FZSetArchiveProgress(slot, [&progress](qint64 done) { progress.setProgress(done); });
        }
        res.op = eoCloseWrite;
        {
            // The upload progress object lives only around the close, the step that sends a remote
            // file.
            const TRemoteUploadProgress upload(slot);
            res.code = FZCloseFile(slot);
        }
        if (member) {
            FZSetArchiveProgress(slot, nullptr);
            if (!res.code) {
                // A member that closed without error gets the current time as all three of its
                // file times.
                const FileTime now = FZDateTimeToFileTime(QDateTime::currentDateTime());
                res.code = FZSetFileTime(slot, now, now, now);
            }
        }
        // The callback sees the slot after a successful close and before the slot is released.
        if (!res.code && written) written(slot);
        if (member) progress.setTextLine(1, QStringLiteral("Updating archive..."));
    }
    // Restoring needs the slot pointed at the backup; if that fails, the backup is left alone. The
    // slot points back at the location afterwards.
    if (!backupMade.isEmpty() && !res.keptPartial && (res.code || res.cancelled) &&
        FZPointSlotAt(slot, backupMade) == 0) {
        if (movedToBackup.isEmpty())
            FZDelete(slot, false);
        else
            FZRename(slot, location);
        FZPointSlotAt(slot, location);
    }
    if (slot != engine::kNoSlot) {
        const int closed = FZClose(slot);
        // An error from closing the slot is reported only when nothing earlier failed.
        if (!res.code && !res.cancelled) res.code = closed;
    }
    // A cancel that met no error becomes errUserAborted, so saved is false and the failure message
    // below is shown.
    if (res.cancelled && !res.code) res.code = errUserAborted;
    res.saved = writing && !res.code;

    progress.setTextLine(1, QString());
    progress.hideProgress();
    if (res.saved) {
        // The pane now comes from where it was written (a save-as may have
        // moved it from an archive to a local folder).
        (shown ? stores.SideAccessKinds : tabs.TabSlots[size_t(tab)].AccessKinds)[p] = quint8(res.accessKind);
        tabs.ClearTabPaneModified(tab, pane);
        auto& undo = view.Undo;
        // When undo past a save is kept, UndoMark records whether undo existed at the save point;
        // otherwise the pane's undo history is cleared.
        if (config::AppSettings().TEUndoPastSav) {
            undo.UndoMark[size_t(pane)] = undo.HasUndo(pane) ? 1 : 0;
            undo.MarkSaved(pane);
        } else
            undo.ClearUndo(pane);
    } else if (engine::PaneStores::IsPane(pane)) {
        config::showMessage(QStringLiteral("Tandex"),
                            QStringLiteral("The file was not saved!\r") + FZErrorText(-res.code, res.op),
                            config::MsgKind::Error);
    }
    return res;
}

QFileDialog* CreateSaveTextDialog(QWidget* parent, const TSaveDialogChoice& choice) {
    // The caller owns the returned dialog. The non-native dialog is what allows rows to be added
    // to its layout below.
    auto* dialog = new QFileDialog(parent, choice.title, choice.folder);
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    // The overwrite question is the command's own, after the dialog.
    dialog->setOption(QFileDialog::DontConfirmOverwrite);
    const QString ext = QFileInfo(choice.defaultName).suffix();
    QStringList filters;
    // For a default name "notes.txt" the filters are ".txt files (*.txt)" followed by "All files
    // (*)".
    if (!ext.isEmpty()) filters << QStringLiteral(".%1 files (*.%1)").arg(ext);
    filters << QStringLiteral("All files (*)");
    dialog->setNameFilters(filters);
    if (!choice.defaultName.isEmpty()) dialog->selectFile(choice.defaultName);
    // A negative encoding item means the dialog gets no encoding or line-end combos.
    if (choice.encodingItem < 0) return dialog;

    auto* grid = qobject_cast<QGridLayout*>(dialog->layout());
    // A layout that is not a grid gets no extra rows, and ReadSaveTextDialog then leaves both
    // choices unchanged.
    if (!grid) return dialog;
    auto* coding = new QComboBox(dialog);
    coding->setObjectName(QStringLiteral("cbFileCoding"));
    for (int item = 0; item < kSaveEncodingItems; ++item) coding->addItem(FZFileKindText(KindOfSaveItem(item)));
    coding->setCurrentIndex(choice.encodingItem);
    auto* ends = new QComboBox(dialog);
    ends->setObjectName(QStringLiteral("cbLineTermination"));
    ends->addItems({QStringLiteral("Windows - CR/LF"), QStringLiteral("Unix - LF"),
                    QStringLiteral("Macintosh - CR")});
    // lineEnd runs from 1 to 3 while the combo index runs from 0 to 2; values outside are clamped,
    // so 0 shows Windows and 7 shows Macintosh.
    ends->setCurrentIndex(std::clamp(choice.lineEnd, 1, 3) - 1);
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("File Coding:"), dialog), row, 0);
    grid->addWidget(coding, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("Line Termination:"), dialog), row + 1, 0);
    grid->addWidget(ends, row + 1, 1);
    return dialog;
}

void ReadSaveTextDialog(QFileDialog* dialog, TSaveDialogChoice& choice) {
    // The path is left empty when nothing is selected; each combo that is absent leaves its field
    // as it was.
    const QStringList files = dialog->selectedFiles();
    choice.path = files.isEmpty() ? QString() : files.first();
    if (auto* coding = dialog->findChild<QComboBox*>(QStringLiteral("cbFileCoding")))
        choice.encodingItem = coding->currentIndex();
    if (auto* ends = dialog->findChild<QComboBox*>(QStringLiteral("cbLineTermination")))
        choice.lineEnd = ends->currentIndex() + 1;
}

bool ExecSaveTextDialog(QWidget* parent, TSaveDialogChoice& choice) {
    // The unique_ptr deletes the dialog and the child combos with it on every return.
    std::unique_ptr<QFileDialog> dialog(CreateSaveTextDialog(parent, choice));
    if (dialog->exec() != QDialog::Accepted) return false;
    ReadSaveTextDialog(dialog.get(), choice);
    // Returns false on cancel or when no file was chosen.
    return !choice.path.isEmpty();
}

}  // namespace tandex::ui
