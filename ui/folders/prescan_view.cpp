// The folder window's pre-scan view: the information panel with the
// pre-scan's counts and time, the message line in it, the colour pulse and
// the display timer's ticks of the options view.

#include "ui/folders/prescan_view.h"

#include <QLabel>
#include <QTimer>

#include <algorithm>

#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/cmp_folder_options.h"
#include "jobs/folder_compare.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "ui/folders/cmp_folder.h"
#include "ui/main/command_windows.h"
#include "ui/main/form_layout.h"

using namespace tandex::jobs;

namespace tandex::folders {

using ui::MakeFormLabel;
using ui::ScaledRect;

namespace {

using ui::named;

// The message line's colours, one for each of ShowError, ShowWarning and ShowInfo; each is passed
// to showMessageLine with its title.
constexpr ui::TColor kErrorColor = 255;
constexpr ui::TColor kWarningColor = 27112;
constexpr ui::TColor kInfoColor = 16711680;

}  // namespace

// Builds the information panel: four title/value label pairs in two columns, the message line and
// the pre-scan time. Every other method here dereferences these labels, so this must run first.
void TPreScanView::createInfoPanel() {
    P_CmpInfo1 = named(new QWidget(&w_), "P_CmpInfo1");
    P_CmpInfo1->setGeometry(ScaledRect(0, 0, kFormWidth, kInfoHeight));
    // Each row binds references to the view's label members, so the loops below store each created
    // label straight into its field.
    const struct {
        QLabel*& title;
        QLabel*& value;
        const char* titleName;
        const char* valueName;
        const char* caption;
        int x, y;
    } counts[] = {
        {L_PSFileNumTxt, L_PSFileNum, "L_PSFileNumTxt", "L_PSFileNum", "Number of files to compare:", 8, 3},
        {L_PSFolderNumTxt, L_PSFolderNum, "L_PSFolderNumTxt", "L_PSFolderNum", "Number of folders to comapre:", 8,
         18},
        {L_PSFSTotTxt, L_PSFSTot, "L_PSFSTotTxt", "L_PSFSTot", "Number of bytes to compare:", 8, 33},
        {L_AFSizeTxt, L_AFSize, "L_AFSizeTxt", "L_AFSize", "Average file size:", 340, 3},
    };
    // The values start behind the longest title of their column, whatever
    // the font makes of the titles.
    int leftEnd = 0;
    // Titles are made at a nominal width of 10 and then fitted to their text; only the left column
    // (x == 8) feeds leftEnd, the right-hand column of values being placed per title.
    for (const auto& c : counts) {
        c.title = MakeFormLabel(P_CmpInfo1, c.titleName, ScaledRect(c.x, c.y, 10, 15));
        c.title->setText(QLatin1String(c.caption));
        ui::FitLabelWidth(c.title);
        // For example, left titles ending at 170, 190 and 182 leave leftEnd at 190.
        if (c.x == 8) leftEnd = std::max(leftEnd, c.title->x() + c.title->width());
    }
    const int gap = config::ScaleDpi(6);
    for (const auto& c : counts) {
        // Left-column values share one start, leftEnd plus the gap, so they line up (190 + 6 gives
        // 196 at 100% scale); the right-column value starts just after its own title.
        const int x = c.x == 8 ? leftEnd + gap : c.title->x() + c.title->width() + gap;
        // The bytes row has no right-column neighbour on its line and the right column ends at the
        // form's edge, so both run to six units short of the edge; the other left values stop at
        // 334, before the right column at 340.
        const int right = c.title == L_PSFSTotTxt || c.x != 8 ? config::ScaleDpi(kFormWidth - 6)
                                                              : config::ScaleDpi(334);
        // The value takes the title's fitted y and height, so each pair stays on one line.
        c.value = MakeFormLabel(P_CmpInfo1, c.valueName, QRect(x, c.title->y(), right - x, c.title->height()), true);
    }

    // The message line: a one-line title at 8 and a two-line, word-wrapped text beside it, both
    // hidden until showMessageLine shows them.
    L_ErrorTit = MakeFormLabel(P_CmpInfo1, "L_ErrorTit", ScaledRect(8, 49, 56, 15), true);
    L_ErrorTxt = MakeFormLabel(P_CmpInfo1, "L_ErrorTxt", ScaledRect(64, 49, 504, 31), true);
    L_ErrorTxt->setWordWrap(true);
    L_ErrorTxt->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    L_ErrorTit->hide();
    L_ErrorTxt->hide();
    // The pre-scan time sits right-aligned against the panel's right edge on the second line.
    L_PreScanTime = MakeFormLabel(P_CmpInfo1, "L_PreScanTime", ScaledRect(468, 18, 102, 15));
    L_PreScanTime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

// ---- the message line -------------------------------------------------------------

QString TPreScanView::MessageTitle() const { return L_ErrorTit->isHidden() ? QString() : L_ErrorTit->text(); }

// messageText_ keeps the text as given, for MessageText; the label gets a copy with CR LF and then
// lone CR turned into LF. CR LF must go first, or "a\r\nb" would become two line breaks.
void TPreScanView::showMessageLine(const QString& title, quint32 color, const QString& text) {
    messageText_ = text;
    L_ErrorTit->setText(title);
    QString shown = text;
    shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(QLatin1Char('\r'), QLatin1Char('\n'));
    L_ErrorTxt->setText(shown);
    for (QLabel* l : {L_ErrorTit, L_ErrorTxt}) {
        ui::SetLabelColor(l, color);
        l->show();
    }
}

// Goes through the window's ShowError at level 0: in the options view that resets the error level
// and hides the line, elsewhere the empty text only pumps events.
void TPreScanView::clearMessageLine() { w_.ShowError(0, QString()); }

// Outside the options view a non-empty text becomes a warning box and errorLevel_ stays as it was;
// an empty text only pumps events.
void TPreScanView::ShowError(int level, const QString& text) {
    if (ProgramRunContext().Compare().RunState != rsOptions) {
        if (!text.isEmpty())
            config::showMessage(QStringLiteral("Tandex"), text, config::MsgKind::Warning, config::mbOK, config::mrOk);
        config::eventPump().processEvents();
        return;
    }
    // Negative levels are kept as 0. A positive level shows the line and disables OK, and because
    // ShowWarning and ShowInfo write only while errorLevel_ is 0, the error stays until a level-0
    // call.
    w_.errorLevel_ = std::max(level, 0);
    if (level > 0) {
        showMessageLine(QStringLiteral("Error:"), kErrorColor, text);
        w_.fbOk->SetEnabled(false);
    } else {
        messageText_.clear();
        L_ErrorTit->hide();
        L_ErrorTxt->hide();
    }
    // Events are pumped so the changed line paints even when the caller is busy in a loop.
    config::eventPump().processEvents();
}

// Only when no error is shown; unlike ShowInfo, an empty text still shows the line, with its
// "Warning:" title.
void TPreScanView::ShowWarning(const QString& text) {
    if (w_.errorLevel_ == 0) showMessageLine(QStringLiteral("Warning:"), kWarningColor, text);
    config::eventPump().processEvents();
}

void TPreScanView::ShowInfo(const QString& text) {
    if (w_.errorLevel_ == 0) {
        // An empty info hides the line like ShowError level 0, but leaves errorLevel_ and OK
        // untouched.
        if (text.isEmpty()) {
            messageText_.clear();
            L_ErrorTit->hide();
            L_ErrorTxt->hide();
        } else {
            showMessageLine(QStringLiteral("Info:"), kInfoColor, text);
        }
    }
    config::eventPump().processEvents();
}

// ---- the pre-scan display -----------------------------------------------------------

void TPreScanView::ResetPreScanInfo(bool start) {
    // On start the counts show the texts for zero, the time is cleared and the pulse starts only
    // if FCBGFlash is set; the timer is left to its caller.
    if (start) {
        const TPreScanCountTexts t = PreScanCountTexts(0, 0, 0);
        L_PSFileNum->setText(t.files);
        L_PSFolderNum->setText(t.folders);
        L_PSFSTot->setText(t.bytes);
        L_AFSize->setText(t.average);
        L_PreScanTime->clear();
        if (config::AppSettings().FCBGFlash) ui::commandWindows().EnablePulse(true);
        return;
    }
    // At the end the display timer and the pulse stop; the counts keep their last values.
    w_.timDispUpd->stop();
    ui::commandWindows().EnablePulse(false);
    // Through the window's ShowInfo: an error or warning on the line stays, only an info line is
    // hidden.
    w_.ShowInfo(QString());
}

void TPreScanView::PulseColor(quint32 color) { ui::SetPanelColor(P_CmpInfo1, color); }

// The timer's Tag decides whose tick this is: 1 the running comparison, 2 the finished run's
// blinking error, any other value the pre-scan counts.
void TPreScanView::timDispUpdTimer() {
    switch (w_.timDispUpd->property("Tag").toInt()) {
    case 1:
        w_.progress_.runTick(false);
        return;
    case 2:
        w_.progress_.finishedTick();
        return;
    default:
        break;
    }
    // The walk's counters are read fresh on each tick.
    const TPreScanState& ps = ProgramRunContext().Walk();
    const TPreScanCountTexts t = PreScanCountTexts(ps.PreScanFiles, ps.PreScanFolders, ps.PreScanBytes);
    L_PSFileNum->setText(t.files);
    L_PSFolderNum->setText(t.folders);
    L_PSFSTot->setText(t.bytes);
    L_AFSize->setText(t.average);
    // While the error level is 2, each tick calls the window's CB_Folder2Change again.
    if (w_.errorLevel_ == 2) w_.CB_Folder2Change();
    // Once the pre-scan has stopped and no connection is busy, the reset stops this timer and the
    // pulse, so this is the last pre-scan tick.
    if (!ProgramRunContext().Compare().PreScanRunning && !w_.ConnectBusy()) ResetPreScanInfo(false);
}

}  // namespace tandex::folders
