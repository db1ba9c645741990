// Sessions and histories of the folder window: the current options as a
// session record and back, choosing a session, and the combo histories
// that "Start" stores in the settings.

#include "ui/folders/folder_sessions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>

#include "access/locations.h"
#include "config/app_settings.h"
#include "jobs/cmp_folder_options.h"
#include "ui/folders/cmp_folder.h"
#include "ui/folders/more_filters.h"
#include "ui/main/window_helpers.h"

using namespace tandex::jobs;

namespace tandex::folders {

namespace {

QString flag(bool on) { return on ? QStringLiteral("1") : QStringLiteral("0"); }

constexpr int kLastHistoryIndex = config::kListSize - 1;

}  // namespace

QString TFolderSessions::SessionString() const {
    const auto& s = config::AppSettings();
    const QStringList fields{
        w_.CB_Folder1->currentText(),
        w_.CB_Folder2->currentText(),
        w_.CB_IncludePat->currentText(),
        w_.CB_ExcludePat->currentText(),
        w_.CB_FolderPairList->currentText(),
        CommaText(memoLines(w_.M_FParList)),
        flag(w_.CB_ChkDate->isChecked()),
        QString::number(w_.GetAttrBoxes()),
        flag(w_.CB_SubFolder->isChecked()),
        w_.CB_FCExclFolders->currentText(),
        flag(w_.CB_Folder1Only->isChecked()),
        flag(w_.CB_UseFPL->isChecked()),
        flag(w_.CB_DisRdCache->isChecked()),
        flag(w_.CB_PerfGraph->isChecked()),
        QString::number(w_.TB_FCC->value()),
        QString::number(w_.TB_MaxBuf->value()),
        flag(s.FCExclSmaller),
        flag(s.FCExclLarger),
        QString::number(s.FCSmaller),
        QString::number(s.FCLarger),
        QString::number(s.FCSmallerUnit),
        QString::number(s.FCLargerUnit),
        QString::number(s.FCExclArchive),
        QString::number(s.FCExclRdOnlyF),
        QString::number(s.FCExclHiddenF),
        QString::number(s.FCExclSystemF),
        QString::number(s.FCExclRdOnlyD),
        QString::number(s.FCExclHiddenD),
        QString::number(s.FCExclSystemD),
        flag(s.FCExclOlder),
        flag(s.FCExclNewer),
        flag(s.FCUseDaysAgo),
        QString::number(s.FCOlderDays),
        QString::number(s.FCNewerDays),
        QString::number(s.FCOlderTS),
        QString::number(s.FCNewerTS),
        flag(w_.CB_FCLimitRecScan->isChecked()),
        QString::number(s.FCMaxDepth),
    };
    return JoinSessionFields(fields);
}

void TFolderSessions::ApplySession() { applySessionData(config::AppSettings().FCSessData[0]); }

void TFolderSessions::applySessionData(const QString& d) {
    // The settings first: the controls' handlers below read them.
    ApplySessionSettings(d);
    w_.CB_Folder1->setEditText(SessionField(d, sfFolderL));
    w_.CB_Folder2->setEditText(SessionField(d, sfFolderR));
    w_.CB_IncludePat->setEditText(SessionField(d, sfIncludeMasks));
    w_.CB_ExcludePat->setEditText(SessionField(d, sfExcludeMasks));
    w_.CB_FolderPairList->setEditText(SessionField(d, sfPairList));
    {
        const QSignalBlocker quiet(w_.M_FParList);
        w_.M_FParList->setPlainText(LinesOfCommaText(SessionField(d, sfPairListParams)).join(QLatin1Char('\n')));
    }
    w_.CB_ChkDate->setChecked(SessionBool(d, sfDateTime));
    w_.SetAttrBoxes(SessionInt(d, sfAttributes));
    w_.CB_SubFolder->setChecked(SessionBool(d, sfSubFolders));
    w_.CB_FCExclFolders->setEditText(SessionExcludedFolders(d));
    w_.CB_Folder1Only->setChecked(SessionBool(d, sfLeftOnly));
    w_.CB_UseFPL->setChecked(SessionBool(d, sfUsePairList));
    w_.CB_DisRdCache->setChecked(SessionBool(d, sfDisableReadCache));
    w_.TB_FCC->setValue(SessionInt(d, sfContentMode));
    w_.TB_MaxBuf->setValue(SessionInt(d, sfBufferSize));
    w_.CB_PerfGraph->setChecked(SessionBool(d, sfRateGraph));
    w_.CB_FCLimitRecScan->setChecked(SessionBool(d, sfLimitRecScan));
    // The panel's controls are what its hint and its next change read.
    if (w_.F_CmpSettingsExt) w_.F_CmpSettingsExt->LoadControls();
    w_.UpdateFilterHint();
}

void TFolderSessions::ShowRunOptions(const TFolderJobInput& input) {
    const TCompareOptions& o = input.Options;
    w_.optionsBeforeRun_ = SessionString();
    w_.commandLineRun_ = input;
    // As the run names them, whatever the folder the program started in.
    w_.CB_Folder1->setEditText(input.Left.isEmpty() ? QString() : access::FZNormalizedFolder(input.Left));
    w_.CB_Folder2->setEditText(input.Right.isEmpty() ? QString() : access::FZNormalizedFolder(input.Right));
    w_.CB_UseFPL->setChecked(false);
    w_.CB_IncludePat->setEditText(input.IncludeMasks);
    w_.CB_ExcludePat->setEditText(input.ExcludeMasks);
    w_.CB_FCExclFolders->setEditText(input.ExcludedFolders);
    w_.CB_SubFolder->setChecked(o.Subfolders);
    w_.CB_ChkDate->setChecked(o.DateTime);
    w_.SetAttrBoxes(o.Attributes);
    w_.CB_Folder1Only->setChecked(!o.CheckBoth);
    w_.TB_FCC->setValue(o.Content);
}

bool TFolderSessions::replayShownRun() {
    if (!w_.shownRun_) return false;
    // As a command line's run: the shown comparison's options for the run
    // only, the user's back in the options view after it.
    w_.optionsBeforeRun_ = SessionString();
    w_.ready_ = false;
    applySessionData(w_.shownRun_->options);
    w_.CB_Session->setEditText(w_.shownRun_->session);
    w_.commandLineRun_ = w_.shownRun_->input;
    return true;
}

void TFolderSessions::SwapShownRun() {
    if (!w_.shownRun_) return;
    TFolderJobInput& input = w_.shownRun_->input;
    std::swap(input.Left, input.Right);
    input.LeftShown.clear();
    QStringList fields;
    for (int i = 0; i < kSessionFieldCount; ++i) fields << SessionField(w_.shownRun_->options, i);
    fields.swapItemsAt(sfFolderL, sfFolderR);
    w_.shownRun_->options = JoinSessionFields(fields);
}

void TFolderSessions::UpdateHistory(QComboBox* combo) {
    if (combo->currentText().isEmpty() && combo != w_.CB_ExcludePat) return;
    auto& s = config::AppSettings();
    // Names are compared exactly: two folders whose names differ in case
    // only are two folders here.
    const int found = ui::UpdateComboHistory(combo, kLastHistoryIndex, false);
    if (combo == w_.CB_FolderPairList) {
        ShiftHistoryData(s.FCFPLParam.data(), config::kListSize, found, CommaText(memoLines(w_.M_FParList)));
    } else if (combo == w_.CB_Session) {
        // Entry 20, the options-only session, never moves.
        ShiftHistoryData(s.FCSessData.data(), config::kListSize, found, SessionString());
        for (int i = 0; i < config::kListSize; ++i)
            s.FCSessions[i] = i < combo->count() ? combo->itemText(i) : QString();
    }
}

void TFolderSessions::CB_SessionSelect(int index) {
    if (index < 0 || index >= w_.CB_Session->count()) return;
    auto& s = config::AppSettings();
    w_.ready_ = false;
    // The session being left keeps the options it was left with.
    s.FCSessData[0] = SessionString();
    w_.CB_Session->setEditText(w_.CB_Session->itemText(index));
    const int found = std::min(ui::UpdateComboHistory(w_.CB_Session, kLastHistoryIndex, false), kLastHistoryIndex);
    ShiftHistoryData(s.FCSessData.data(), config::kListSize, found, s.FCSessData[found]);
    for (int i = 0; i < config::kListSize; ++i)
        s.FCSessions[i] = i < w_.CB_Session->count() ? w_.CB_Session->itemText(i) : QString();
    ApplySession();
    w_.CB_Session->setCurrentIndex(0);
    w_.E_FCMaxDepth->setText(QString::number(s.FCMaxDepth));
    w_.ready_ = true;
    w_.CB_Folder1Change();
}

void TFolderSessions::storeHistories() {
    auto& s = config::AppSettings();
    // A command line's masks and options are its run's alone: the session
    // and the masks' histories stay as the user left them.
    // The folders are kept as the pair compared; a pair list's run
    // compares the list's pairs, not the folder boxes it hides.
    if (!w_.pairListMode()) {
        StoreHistoryPair(s.FCFoldersL.data(), s.FCFoldersR.data(), config::kListSize, w_.CB_Folder1->currentText(),
                         w_.CB_Folder2->currentText());
        fillFolderHistories();
    }
    if (!w_.optionsBeforeRun_) {
        for (QComboBox* box :
             {w_.CB_FolderPairList, w_.CB_IncludePat, w_.CB_ExcludePat, w_.CB_FCExclFolders, w_.CB_Session})
            UpdateHistory(box);
    }
    const struct {
        QComboBox* box;
        std::array<QString, config::kListSize>& entries;
    } lists[] = {{w_.CB_FolderPairList, s.FCFPLNames},
                 {w_.CB_IncludePat, s.FCIncMasks},
                 {w_.CB_ExcludePat, s.FCExcMasks},
                 {w_.CB_FCExclFolders, s.FCExcFldMasks}};
    for (const auto& l : lists)
        for (int i = 0; i < config::kListSize; ++i)
            l.entries[size_t(i)] = i < l.box->count() ? l.box->itemText(i) : QString();
}

void TFolderSessions::fillHistories() {
    const auto& s = config::AppSettings();
    fillFolderHistories();
    for (int i = 0; i < config::kListSize; ++i) {
        // Empty exclude entries are kept, so "no exclusion" can be chosen.
        const struct {
            QComboBox* box;
            const QString& entry;
            bool keepEmpty;
        } lists[] = {{w_.CB_FolderPairList, s.FCFPLNames[i], false}, {w_.CB_IncludePat, s.FCIncMasks[i], false},
                     {w_.CB_Session, s.FCSessions[i], false},   {w_.CB_ExcludePat, s.FCExcMasks[i], true},
                     {w_.CB_FCExclFolders, s.FCExcFldMasks[i], true}};
        for (const auto& l : lists)
            if (l.keepEmpty || !l.entry.isEmpty()) l.box->addItem(l.entry);
    }
}

void TFolderSessions::fillFolderHistories() {
    const auto& s = config::AppSettings();
    // Row by row, and only rows that hold a pair: item n of the left box
    // and item n of the right one were compared together.
    for (QComboBox* box : {w_.CB_Folder1, w_.CB_Folder2}) {
        const QSignalBlocker quiet(box);
        const QString shown = box->currentText();
        box->clear();
        for (int i = 0; i < config::kListSize; ++i)
            if (!s.FCFoldersL[size_t(i)].isEmpty() && !s.FCFoldersR[size_t(i)].isEmpty())
                box->addItem(box == w_.CB_Folder1 ? s.FCFoldersL[size_t(i)] : s.FCFoldersR[size_t(i)]);
        box->setEditText(shown);
    }
}

}  // namespace tandex::folders
