/*
 * Turns two snapshots into the status texts: statusBarText builds the status line, and
 * statusLabels builds the insert, hidden-line and similarity labels. Both are pure functions over
 * their snapshot and read no widgets or stores. statusBarText appends its parts in a fixed order:
 * caret position, folder run state, the comparison verdict or view mode, pending edits and
 * selection, image zoom, then the address and timings. statusLabels starts from a result with
 * visible false. It fills that result only when a caret view is active outside binary mode.
 */
#include "main_window_status.h"

#include "config/num_format.h"
#include "config/sys_helpers.h"
#include "main_window_layout.h"

namespace tandex::ui {

QString statusBarText(const TStatusSnapshot& s) {
    // The image and the free view have no rows: the caret the editor keeps
    // from another view is not theirs, and they show where a view starts.
    const bool rows = s.viewType == vtFolder || s.viewType == vtText || s.viewType == vtBinary;
    // The snapshot's caret row counts from 0 and the line shows it from 1, so caretRow 41 reads as
    // "Ln 42"; views without rows always show Ln 1 and Col 1.
    QString text = QStringLiteral("Ln ") + config::IntToGroupedStr(rows ? s.caretRow + 1 : 1, 2, true);
    // A folder row is current as a whole: it has no column to name.
    if (s.viewType != vtFolder) text += QStringLiteral(":Col ") + QString::number(rows ? s.caretColumn : 1);
    text += QStringLiteral(" | ");
    // Said first, so that no shortening of a long text hides it.
    if (s.viewType == vtFolder && s.folderRunCanceled)
        text += (s.folderRunFailed ? kFolderRunFailed : kFolderRunCanceled) + QStringLiteral(" | ");
    if (s.singlePaneView) {
        text += QStringLiteral("View Mode");
        if (s.leftModified) text += QStringLiteral(" | File is modified");
    } else if (s.comparing && s.viewType != vtFolder) {
        // The counts are the last comparison's, or none yet.
    } else if (s.hasRows || !s.leftName.isEmpty() || !s.rightName.isEmpty()) {
        // The binary rows stop at their limit, yet the files are compared
        // to their ends: the verdict stands, with the limit's message.
        const bool binaryCut = s.viewType == vtBinary && !s.cutMessage.isEmpty();
        // A folder view filter of 1 (pmDV_EQUAL in the filter list) hides the count in every view
        // type. The else chain below then decides the text, which in the folder view is the
        // all-equal text unless the run was cancelled.
        if (s.diffCount > 0 && s.folderViewFilter != 1) {
            switch (s.viewType) {
            case vtFolder:
                text += QStringLiteral("Diff: ") + config::CountText(QStringLiteral(" File"), s.diffCount);
                break;
            case vtText:
                text += QStringLiteral("Diff: ") + config::CountText(QStringLiteral(" Block"), s.diffBlockCount) +
                        QStringLiteral(", ") + config::CountText(QStringLiteral(" Line"), s.diffCount) +
                        QStringLiteral(", ") + s.compareSummary;
                break;
            case vtBinary:
                text += QStringLiteral("Diff: ") + config::CountText(QStringLiteral(" Line"), s.diffCount) +
                        QStringLiteral(", Bytes: ") + s.binaryDiffBytes;
                if (binaryCut) text += QStringLiteral(" | Files are different | ") + s.cutMessage;
                break;
            case vtImage:
                text += QStringLiteral("Images are different ");
                break;
            default:
                break;
            }
        } else if (s.viewType == vtFolder) {
            // A cancelled or failed run compared only part of the trees:
            // finding no difference there is no verdict on them.
            if (!s.folderRunCanceled) text += QStringLiteral(" All files are equal");
        } else if (!s.changedMessage.isEmpty()) {
            // A non-empty changed message outranks the binary cut and failure texts below, since
            // the chain stops at the first match.
            text += QStringLiteral(" Files are different | ") + s.changedMessage;
        } else if (binaryCut) {
            text += QStringLiteral(" Files are equal | ") + s.cutMessage;
        } else if (s.compareFailed || !s.cutMessage.isEmpty()) {
            // A failed comparison shows its cut message even when that message is empty, leaving
            // only the space.
            text += QLatin1Char(' ') + s.cutMessage;
        } else if (!s.leftName.isEmpty() && !s.rightName.isEmpty()) {
            text += QStringLiteral(" Files are equal");
        }
        // The image view has no modified or selection parts.
        if (s.viewType != vtImage) {
            if (s.leftModified) text += QStringLiteral(" | Left mod!");
            if (s.rightModified) text += QStringLiteral(" | Right mod!");
            if (s.selectedCount > 0) {
                text += QStringLiteral(" | Sel: ") +
                        config::CountText(s.viewType == vtFolder ? QStringLiteral(" File") : QStringLiteral(" Line"),
                                          s.selectedCount) +
                        (s.activePane == 2 ? QStringLiteral(" (right)") : QStringLiteral(" (left)"));
            }
        }
    }
    if (s.viewType == vtImage) {
        text += QStringLiteral(" | Zoom: ") + QString::number(s.zoomPercent) + QStringLiteral("%");
        if (s.zoomLimitReached) text += QStringLiteral("  => MaxZoom is reached!");
        if (s.updateFailed) text += QStringLiteral(" | ERROR: Update failed!");
    }
    // Only the folder view omits the address; there the pending Compare To prompt takes its place.
    if (s.viewType != vtFolder) {
        text += s.addressText;
        if (s.showTimes) {
            // Loading time is the total less both comparison phases, and ct1 excludes the hashing.
            // Example: total 1000, compare1 300, compare2 200 and hash 50 give lt 500 and ct1 250.
            const qint64 loadTicks = s.totalTicks - s.compare2Ticks - s.compare1Ticks;
            text += QStringLiteral(" (lt: ") + config::TscTicksToMsText(loadTicks) + QStringLiteral("; ht: ") +
                    config::TscTicksToMsText(s.hashTicks) + QStringLiteral("; ct1: ") +
                    config::TscTicksToMsText(s.compare1Ticks - s.hashTicks) + QStringLiteral("; ct2: ") +
                    config::TscTicksToMsText(s.compare2Ticks) + QStringLiteral("; sum: ") +
                    config::TscTicksToMsText(s.totalTicks) + QStringLiteral(")");
        }
    } else if (s.compareToPending) {
        text += QStringLiteral(" | Compare To...?");
    }
    return text;
}

TStatusLabels statusLabels(const TInsertStateSnapshot& s) {
    TStatusLabels l;
    l.fuzzyStopState = s.fuzzyStopState;
    // Without an active caret view, or in binary mode, only the fuzzy stop state is copied and
    // every label stays hidden.
    if (!s.caretViewActive || s.binaryMode) return l;
    l.visible = true;
    l.insertText = s.insertMode ? QStringLiteral("[INS]") : QStringLiteral("[OVW]");
    // A zero or negative hidden count gives the plain label; only a positive count raises the
    // alert.
    if (s.hiddenRowCount <= 0) {
        l.hiddenText = QStringLiteral("[No Hidden Lines]");
    } else {
        l.hiddenText = QStringLiteral("[") + QString::number(s.hiddenRowCount) + QStringLiteral(" Hidden Lines!]");
        l.hiddenAlert = true;
    }
    // The similarity label is hidden in the single pane view, though its text and colour are still
    // set.
    l.similarityVisible = !s.singlePaneView;
    // With no differences a skipped or aborted fuzzy run is not reported, so the similarity ratio
    // shows instead.
    if (s.diffCount == 0) l.fuzzyStopState = 0;
    switch (l.fuzzyStopState) {
    case 0:
        l.similarityText = QStringLiteral("[Similarity: ") + QString::number(s.similarity) + QStringLiteral("%]");
        // Black when fuzzy mode is on, grey when it is off.
        l.similarityColor = s.fuzzyMode ? 0x000000 : 0x808080;
        l.similarityHint = QStringLiteral(
            " Line similarity ratio for fuzzy processing \r Press [Alt]+[\u2191] or [Alt]+[\u2193] to change\r "
            "Double click to open settings");
        break;
    case 1:
        l.similarityText = QStringLiteral("[Fuzzy processing skipped!]");
        l.similarityColor = 0x0000FF;
        l.similarityHint =
            QStringLiteral(" Too many lines: > ") + config::IntToGroupedStr(15000, 0, true) + QStringLiteral(" ");
        break;
    // Every state other than 0 and 1 reads as aborted.
    default:
        l.similarityText = QStringLiteral("[Fuzzy processing aborted!]");
        l.similarityColor = 0x0000FF;
        l.similarityHint = QStringLiteral(" Timeout due to too many differences! ");
        break;
    }
    return l;
}

}  // namespace tandex::ui
