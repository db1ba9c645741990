/*
 * Decides what happens when a newly opened file needs a comparison view type different from the
 * current tab's. Ask positions the dialog from the saved FML/FMT, fills in the current and needed
 * view names and preselects an option from the settings. It runs the dialog only when conflicts
 * are to be asked and the binary option is possible. It returns 2 for a binary comparison in the
 * current tab, 1 for loading into a fitting tab and 0 when cancelled. MismatchResultTexts builds
 * the "Performed action" lines, which rbNTBCClick lays out after each radio click.
 */
#include "file_type_mismatch.h"

#include <QCheckBox>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>

#include "config/app_settings.h"
#include "config/sys_helpers.h"
#include "engine/tab_slots.h"
#include "ui/main/form_layout.h"
#include "ui/main/window_helpers.h"

namespace tandex::ui {

namespace {

// Folder and name of a pane of a tab; empty when the pane holds no file.
QString TabFile(int tab, int pane) {
    // The name is read first, so an empty pane skips the folder lookup; folder and name are joined
    // without adding a separator.
    QString folder, name;
    engine::fccTabs().GetTabFileName(tab, pane, name);
    if (name.isEmpty()) return {};
    engine::fccTabs().GetTabFilePath(tab, pane, folder);
    return folder + name;
}

constexpr int kLeftMargin = 16;
constexpr int kResultIndent = 40;

}  // namespace

// Builds the action texts for a binary or a fitting-tab choice. other is the pane (1 is left) of
// the current tab that already holds a file, and the new file goes into the opposite pane.
// Example: not binary, openTab -1, needed 2, other 2 gives "Load the file: <path>" and "into the
// left pane of a new TEXT comparison tab".
TMismatchResultTexts MismatchResultTexts(bool binary, int needed, int openTab, const QString& path, int other) {
    const QString newPane = other == 1 ? QStringLiteral("right") : QStringLiteral("left");
    const QString view = TfFTMismatch::ViewName(needed);
    TMismatchResultTexts t;
    if (!binary && openTab < 0) {
        t.lResult2 = QStringLiteral("Load the file: ") + path;
        t.lResult4 = QStringLiteral("into the ") + newPane + QStringLiteral(" pane of a new ") + view +
                     QStringLiteral("comparison tab");
        return t;
    }
    // A binary comparison always uses the current tab; loading into an open tab names that tab's
    // files.
    const int tab = openTab < 0 || binary ? engine::fccTabs().GetCurrentTab() : openTab;
    QString left = other == 1 ? TabFile(tab, 1) : path;
    QString right = other == 1 ? path : TabFile(tab, 2);
    if (left.isEmpty() || right.isEmpty()) {
        // When a pane is empty only one file is named, and the swap keeps it in lResult3. Example:
        // other 2 with an empty right pane loads the path into the left pane of the open tab.
        if (left.isEmpty()) std::swap(left, right);
        t.lResult2 = QStringLiteral("Load the file ");
    } else {
        t.lResult2 = binary ? QStringLiteral("BINARY comparison of ") : view + QStringLiteral("comparison of ");
    }
    t.lResult3 = left;
    if (!right.isEmpty()) {
        t.lResult4 = QStringLiteral("and ");
        // Tells rbNTBCClick to right-align "and " against the first file.
        t.result4BeforeResult3 = true;
        t.lResult5 = right;
    } else {
        t.lResult4 = QStringLiteral("into the ") + newPane + QStringLiteral(" pane of the already open ") + view +
                     QStringLiteral("comparison tab");
    }
    return t;
}

// Lays out a white dialog with a header band and a button band, whose colours applyLook sets each
// time Ask runs.
TfFTMismatch::TfFTMismatch(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("fFTMismatch"));
    setWindowTitle(QStringLiteral(" Tandex -  Cannot compare the file in current tab"));
    setFixedSize(config::ScaleDpi(606), config::ScaleDpi(342));
    SetPanelColor(this, 0xFFFFFF);

    pHeader = new QWidget(this);
    pHeader->setObjectName(QStringLiteral("pHeader"));
    pHeader->setGeometry(ScaledRect(0, 0, 606, 44));
    lHeadline = MakeFormLabel(pHeader, "lHeadline", ScaledRect(kLeftMargin, 8, 570, 28), true);
    QFont headline = lHeadline->font();
    headline.setPixelSize(config::ScaleDpi(18));
    lHeadline->setFont(headline);
    lHeadline->setText(QStringLiteral("Compare mode conflict!"));
    SetLabelColor(lHeadline, 0xFFFFFF);

    lDifDetail1 = MakeFormLabel(this, "lDifDetail1", ScaledRect(kLeftMargin, 56, 200, 17));
    lDifDetail1->setText(QStringLiteral("In the currently active tab only "));
    // Sized to its text so that Ask can place the mode name directly after it.
    FitLabelWidth(lDifDetail1);
    lCurrTabMode = MakeFormLabel(this, "lCurrTabMode", ScaledRect(216, 56, 60, 17), true);
    lDifDetail2 = MakeFormLabel(this, "lDifDetail2", ScaledRect(276, 56, 200, 17));
    lDifDetail2->setText(QStringLiteral("comparisons can be performed,"));
    lDifDetail3 = MakeFormLabel(this, "lDifDetail3", ScaledRect(kLeftMargin, 74, 220, 17));
    lDifDetail3->setText(QStringLiteral("but the just-opened file is of type "));
    FitLabelWidth(lDifDetail3);
    lNewTypeMode = MakeFormLabel(this, "lNewTypeMode", ScaledRect(236, 74, 60, 17), true);
    lTxt1 = MakeFormLabel(this, "lTxt1", ScaledRect(kLeftMargin, 102, 570, 17), true);
    lTxt1->setText(QStringLiteral("What would you like to do now?"));

    rbNTBC = new QRadioButton(this);
    rbNTBC->setObjectName(QStringLiteral("rbNTBC"));
    rbNTBC->setGeometry(ScaledRect(24, 124, 578, 20));
    rbNTNC = new QRadioButton(this);
    rbNTNC->setObjectName(QStringLiteral("rbNTNC"));
    rbNTNC->setGeometry(ScaledRect(24, 146, 578, 20));
    // Clicking either option rebuilds the action texts. The binary option passes itself as sender,
    // which rbNTBCClick turns into binary wording.
    connect(rbNTBC, &QRadioButton::clicked, this, [this] { rbNTBCClick(rbNTBC); });
    connect(rbNTNC, &QRadioButton::clicked, this, [this] { rbNTNCClick(rbNTNC); });

    lResult1 = MakeFormLabel(this, "lResult1", ScaledRect(kLeftMargin, 176, 570, 17), true);
    lResult1->setText(QStringLiteral("Performed action:"));
    lResult2 = MakeFormLabel(this, "lResult2", ScaledRect(kResultIndent, 196, 160, 17));
    lResult3 = MakeFormLabel(this, "lResult3", ScaledRect(200, 196, 380, 17), true);
    lResult4 = MakeFormLabel(this, "lResult4", ScaledRect(kResultIndent, 214, 160, 17));
    lResult5 = MakeFormLabel(this, "lResult5", ScaledRect(200, 214, 380, 17), true);

    cbSetDefault = new QCheckBox(this);
    cbSetDefault->setObjectName(QStringLiteral("cbSetDefault"));
    cbSetDefault->setGeometry(ScaledRect(kLeftMargin, 242, 570, 20));
    cbSetDefault->setText(QStringLiteral("Set this as a default option and do not ask again"));
    lHint = MakeFormLabel(this, "lHint", ScaledRect(kLeftMargin, 264, 574, 34));
    lHint->setWordWrap(true);
    lHint->setText(QStringLiteral("You can change this at any time in Settings->General->Confirmations: "
                                  "Ask me in case of compare mode conflicts"));
    SetLabelColor(lHint, 0x808080);

    pControl = new QWidget(this);
    pControl->setObjectName(QStringLiteral("pControl"));
    pControl->setGeometry(ScaledRect(0, 302, 606, 40));
    fbOk = new TFlatButton2(pControl);
    fbOk->setObjectName(QStringLiteral("fbOk"));
    fbOk->move(config::ScaleDpi(406), config::ScaleDpi(7));
    fbOk->SetCaption(QStringLiteral("Ok"));
    fbOk->SetModalResult(1);
    fbCancel = new TFlatButton2(pControl);
    fbCancel->setObjectName(QStringLiteral("fbCancel"));
    fbCancel->move(config::ScaleDpi(504), config::ScaleDpi(7));
    fbCancel->SetCaption(QStringLiteral("Cancel"));
    fbCancel->SetModalResult(2);
    for (TFlatButton2* b : {fbOk, fbCancel}) {
        b->SetWidth(90);
        b->SetHeight(27);
        b->SetFlatStyle(FS_SHOWBORDER);
    }
}

// Maps a view type number to an upper-case name with a trailing space, ready for the next word; 2,
// 3 and 4 are text, binary and image.
QString TfFTMismatch::ViewName(int view) {
    switch (view) {
    case 2:
        return QStringLiteral("TEXT ");
    case 3:
        return QStringLiteral("BINARY ");
    case 4:
        return QStringLiteral("IMAGE ");
    default:
        return QStringLiteral("UNKOWN ");
    }
}

// Centres the dialog on the main window, or on its screen's work area when there is no main
// window.
QPoint TfFTMismatch::fallbackPos() const {
    const QWidget* main = MainForm();
    const QRect area = main ? main->frameGeometry() : screen()->availableGeometry();
    return area.center() - QPoint(width() / 2, height() / 2);
}

void TfFTMismatch::applyLook() {
    const bool flat = config::FlatLook() != 0;
    for (TFlatButton2* b : {fbOk, fbCancel}) {
        b->SetFlat(flat);
        b->ResetSize();
    }
    const auto& s = config::AppSettings();
    // The saved colour set index is clamped to the available sets, and entry 16 of that set
    // colours the header.
    const int set = qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1);
    const TColor face = s.ColorSets[size_t(set)][16];
    SetPanelColor(pHeader, face);
    // White is not readable on every header colour (2.5:1 on "Dull Silver").
    SetLabelColor(lHeadline, ReadableTextOn(face));
    SetPanelColor(pControl, flat ? 0xF0F0F0 : 0xE0E0E0);
}

int TfFTMismatch::Ask(int current, int needed, const QString& path, int other) {
    auto& s = config::AppSettings();
    if (s.FMT < 0) {
        // The main window's placing reads a top below 0 as never placed.
        move(s.FML, s.FMT);
        // The default position comes from DefaultPos when it is set, otherwise from fallbackPos,
        // and is saved so later calls reuse it.
        const QPoint p = DefaultPos ? DefaultPos(this) : fallbackPos();
        s.FML = p.x();
        s.FMT = p.y();
    }
    move(s.FML, s.FMT);
    applyLook();

    other_ = other;
    path_ = path;
    needed_ = needed;
    // Names the pane that holds the current file and the pane the new file would go to.
    currentPaneName_ = other == 1 ? QStringLiteral("left") : QStringLiteral("right");
    newPaneName_ = other == 1 ? QStringLiteral("right") : QStringLiteral("left");
    // A tab already showing the needed view type, or a negative value when there is none; it
    // chooses between "new" and "already open" wording.
    openTab_ = engine::fccTabs().FindTabByViewType(needed);

    lCurrTabMode->setText(ViewName(current));
    // Each mode name is placed right after its lead-in text, and the following text after the mode
    // name, since their widths change with the names.
    PlaceRightOf(lCurrTabMode, lDifDetail1);
    PlaceRightOf(lDifDetail2, lCurrTabMode);
    lNewTypeMode->setText(ViewName(needed));
    PlaceRightOf(lNewTypeMode, lDifDetail3);

    rbNTBC->setText(QStringLiteral("Perform a BINARY comparison with the current file in the ") +
                    currentPaneName_ + QStringLiteral(" pane and the now opened ") + ViewName(needed) +
                    QStringLiteral("file"));
    // The indicator and its gap take about 24 pixels of the button.
    FitFontToWidth(rbNTBC, rbNTBC->text(), rbNTBC->width() - config::ScaleDpi(24));
    QString otherFile;
    engine::fccTabs().GetTabFileName(engine::fccTabs().GetCurrentTab(), other, otherFile);
    // A binary comparison needs a file in the current tab's other pane; without one, only loading
    // is possible.
    rbNTBC->setEnabled(!otherFile.isEmpty());

    cbSetDefault->setChecked(!s.CFCMConflict);
    // Binary is preselected unless the saved default prefers loading or binary is unavailable; the
    // click handlers then fill in the action texts for that choice.
    if (!s.CFCMCDefault && rbNTBC->isEnabled()) {
        rbNTBC->setChecked(true);
        rbNTBCClick(rbNTBC);
    } else {
        rbNTNC->setChecked(true);
        rbNTNCClick(nullptr);
    }

    rbNTNC->setText(openTab_ < 0 ? QStringLiteral("Load the file into a new fitting tab (a new ") + ViewName(needed) +
                                       QStringLiteral("comparison tab in this case)")
                                 : QStringLiteral("Load the file in the already open ") + ViewName(needed) +
                                       QStringLiteral("comparison tab"));
    FitFontToWidth(rbNTNC, rbNTNC->text(), rbNTNC->width() - config::ScaleDpi(24));

    // The dialog runs only when conflicts are to be asked and both options exist; otherwise the
    // preselected option is returned at once. Cancelling returns 0 and saves only the position.
    if (s.CFCMConflict && rbNTBC->isEnabled() && exec() != 1) {
        s.FML = x();
        s.FMT = y();
        return 0;
    }
    // An unchecked box keeps asking on later conflicts; a checked one stops the questions.
    s.CFCMConflict = !cbSetDefault->isChecked();
    // 2 means a binary comparison and 1 means loading into a fitting tab.
    const int answer = rbNTBC->isChecked() ? 2 : 1;
    // A default kept from here on never turns a binary default into a
    // fitting-tab one: the choice may only have been forced.
    bool loadIntoTab = rbNTNC->isChecked();
    // Example: with a saved binary default (CFCMCDefault false) and binary unavailable, the load
    // option is forced. With the box checked, loadIntoTab becomes false, so binary stays the
    // default.
    if (cbSetDefault->isChecked()) loadIntoTab = loadIntoTab && s.CFCMCDefault;
    s.CFCMCDefault = loadIntoTab;
    s.FML = x();
    s.FMT = y();
    return answer;
}

void TfFTMismatch::rbNTBCClick(QObject* sender) {
    // A null sender, as rbNTNCClick passes, selects the fitting-tab wording.
    const TMismatchResultTexts t = MismatchResultTexts(sender != nullptr, needed_, openTab_, path_, other_);
    lResult2->setText(t.lResult2);
    FitLabelWidth(lResult2);
    lResult3->setText(t.lResult3);
    PlaceRightOf(lResult3, lResult2);
    lResult4->setText(t.lResult4);
    FitLabelWidth(lResult4);
    // "and " ends where the first file begins, so both files line up.
    lResult4->move(t.result4BeforeResult3 ? lResult3->x() - lResult4->width() : lResult2->x(), lResult4->y());
    lResult5->setText(t.lResult5);
    // The second file starts at the first file's x and is as wide as its text.
    lResult5->setGeometry(lResult3->x(), lResult5->y(), LabelTextWidth(lResult5), lResult5->height());
}

void TfFTMismatch::rbNTNCClick(QObject*) {
    rbNTBCClick(nullptr);
}

}  // namespace tandex::ui
