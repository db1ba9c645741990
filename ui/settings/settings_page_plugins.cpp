// Page 19 "Plug-ins": the converter entries of AppSettings().PIConfig,
// edited one at a time. Saving and deleting change the entries at once;
// the check marks wait in plugInFlags for "Ok" or "Apply".

#include <QAction>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QListWidget>
#include <QMenu>
#include <QSignalBlocker>

#include "config/app_settings.h"
#include "config/list_fields.h"
#include "config/path_text.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "jobs/converters.h"
#include "settings_dialog.h"
#include "settings_page_kit.h"
#include "ui/main/form_layout.h"

using namespace tandex::jobs;

namespace tandex::settings {

using namespace kit;
using config::GetListField;

namespace {

// Slot count of PIConfig, read from the array's own type, so every loop and bound on this page
// follows the array's size.
constexpr int kMaxPlugIns = int(std::tuple_size_v<decltype(config::TAppSettings::PIConfig)>);
// Rows in one list column: the list is made exactly this tall, and fillPlugInList halves the cell
// width once the entries outnumber it.
constexpr int kOneColumn = 10;

// Caption of both messages a save can show: the refused ';' and the same-name question.
const QString kSaveCaption = QStringLiteral(" Save plug-in configuration ");

// Counts from slot 0 up to the first empty entry, so entries "A", "B", "", "C" give 2; it equals
// the number of entries only after closeGaps.
int usedSlots() {
    const auto& entries = config::AppSettings().PIConfig;
    int n = 0;
    while (n < kMaxPlugIns && !entries[size_t(n)].isEmpty()) ++n;
    return n;
}

// The entries are kept without gaps: a slot after an empty one would be
// run by the main window but never shown here.
void closeGaps() {
    auto& entries = config::AppSettings().PIConfig;
    int to = 0;
    // Stable compaction: each nonempty entry moves down to the next free index, so ["", "A", "",
    // "B"] becomes ["A", "B", "", ""] with the order kept.
    for (int from = 0; from < kMaxPlugIns; ++from) {
        if (entries[size_t(from)].isEmpty()) continue;
        if (from != to) entries[size_t(to)] = entries[size_t(from)];
        ++to;
    }
    // The tail still holds the values that were copied down; clearing from the new count onward
    // leaves each entry only once.
    for (; to < kMaxPlugIns; ++to) entries[size_t(to)].clear();
}

// Element n of the ';'-separated flags string, one element per list row; compared with "1" to set
// that row's check mark.
QString flagAt(const QString& flags, int n) {
    return GetListField(flags, n);
}

}  // namespace

// Builds page 19 once: the entry list, the editor group, the parameter menu, then the signal
// wiring; openPlugInPage fills in the contents later.
void TF_SettingsNew::createPagePlugIns() {
    QWidget* panel = newPage(19, "P_Plugins");
    QVBoxLayout* page = PageColumn(panel);

    QHBoxLayout* head = Row(page);
    Label(head, "L_PIList", QStringLiteral("Plug-in configuration list:"));
    head->addStretch();
    // A separate panel that fills its own background, so cbPIDisableAllClick can colour the area
    // behind the check box.
    pPIDisableAll = named(new QWidget, "pPIDisableAll");
    pPIDisableAll->setAutoFillBackground(true);
    auto* disableRow = new QHBoxLayout(pPIDisableAll);
    disableRow->setContentsMargins(config::ScaleDpi(4), config::ScaleDpi(1), config::ScaleDpi(4), config::ScaleDpi(1));
    cbPIDisableAll = Check(disableRow, "cbPIDisableAll", QStringLiteral("Disable all plug-ins"));
    head->addWidget(pPIDisableAll);

    LB_PIList = named(new QListWidget, "LB_PIList");
    // Ten rows to a column, filled top to bottom; the eleventh entry opens
    // the second column.
    LB_PIList->setFlow(QListView::TopToBottom);
    LB_PIList->setWrapping(true);
    LB_PIList->setResizeMode(QListView::Adjust);
    LB_PIList->setUniformItemSizes(true);
    // Both scroll bars stay off, so the list's fixed size has to hold every entry.
    LB_PIList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    LB_PIList->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Row height is the font height plus two scaled pixels, kept in the "RowHeight" property for
    // fillPlugInList's grid cells; a 16 px font with ScaleDpi(2) = 2 gives 18 px rows and a list
    // 180 px plus frames plus 2 px tall.
    const int rowHeight = LB_PIList->fontMetrics().height() + config::ScaleDpi(2);
    LB_PIList->setFixedSize(config::ScaleDpi(466),
                            kOneColumn * rowHeight + 2 * LB_PIList->frameWidth() + config::ScaleDpi(2));
    LB_PIList->setProperty("RowHeight", rowHeight);
    page->addWidget(LB_PIList);

    // Shown by fillPlugInList when every slot holds an entry; New is disabled together with it.
    L_PIMaxConfig = Label(page, "L_PIMaxConfig", QStringLiteral("No furter configuration possible!"));
    ui::SetLabelColor(L_PIMaxConfig, 0x0000FF);
    L_PIMaxConfig->hide();

    QGroupBox* group = Group(page, "GB_PIConfig", QStringLiteral(" Plug-in configuration: "));
    auto* grid = new QGridLayout(group);
    grid->setContentsMargins(config::ScaleDpi(8), config::ScaleDpi(4), config::ScaleDpi(8), config::ScaleDpi(6));
    grid->setHorizontalSpacing(config::ScaleDpi(6));
    grid->setVerticalSpacing(config::ScaleDpi(3));
    // Puts a caption in column 0 and a new line edit in column 1 of the given grid row, and
    // returns the edit.
    auto fieldRow = [&](int row, const char* labelName, const QString& caption, const char* editName) {
        grid->addWidget(named(new QLabel(caption), labelName), row, 0);
        auto* edit = named(new QLineEdit, editName);
        grid->addWidget(edit, row, 1);
        return edit;
    };
    // Column 2 holds the small buttons beside the parameters and location edits.
    auto sideButton = [&](int row, const char* name, const QString& caption, const QString& hint) {
        auto* holder = new QHBoxLayout;
        holder->setContentsMargins(0, 0, 0, 0);
        ui::TFlatButton2* b = Button(holder, name, caption, 34, hint);
        grid->addLayout(holder, row, 2);
        return b;
    };
    E_PIName = fieldRow(0, "L_PIName", QStringLiteral("Name:"), "E_PIName");
    E_PIName->setMaxLength(80);
    E_PIFileFilter = fieldRow(1, "L_PIFileFilter", QStringLiteral("File filter:"), "E_PIFileFilter");
    E_PIParameters = fieldRow(2, "L_PIParameters", QStringLiteral("Parameters:"), "E_PIParameters");
    fbPIParams = sideButton(2, "fbPIParams", QStringLiteral("Par"), QStringLiteral(" Insert a parameter "));
    E_PILocation = fieldRow(3, "L_PILocation", QStringLiteral("Location:"), "E_PILocation");
    fbPILocation = sideButton(3, "fbPILocation", QStringLiteral("..."), QStringLiteral(" Select the plug-in tool... "));

    auto* checks = new QVBoxLayout;
    checks->setSpacing(config::ScaleDpi(2));
    CB_PIShortNames = Check(checks, "CB_PIShortNames", QStringLiteral("Plug-in requires short (8.3) file names"));
    QHBoxLayout* codes = Row(checks);
    cbPIUseExitCode = Check(codes, "cbPIUseExitCode", QStringLiteral("Check plug-in exit code"));
    codes->addSpacing(config::ScaleDpi(12));
    Label(codes, "L_PISuccess", QStringLiteral("Success code:"));
    ePiSuccess = Edit(codes, "ePiSuccess", 50);
    Label(codes, "L_PIOr", QStringLiteral("OR"));
    eORPiSuccess = Edit(codes, "eORPiSuccess", 50);
    codes->addStretch();
    // The check boxes and success codes span all three grid columns under the edits.
    grid->addLayout(checks, 4, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(config::ScaleDpi(8));
    FB_PINew = Button(buttons, "FB_PINew", QStringLiteral("New"), 80);
    FB_PISave = Button(buttons, "FB_PISave", QStringLiteral("Save"), 80);
    FB_PIDelete = Button(buttons, "FB_PIDelete", QStringLiteral("Delete"), 80);
    buttons->addStretch();
    // Hidden until checkPlugInLocation finds no program for the location; openPlugInPage sets its
    // tooltip.
    lPINotFound = Label(buttons, "lPINotFound", QStringLiteral(" ERROR: Plug-in not found! "));
    ui::SetLabelColor(lPINotFound, 0x0000FF);
    QFont bold = lPINotFound->font();
    bold.setBold(true);
    lPINotFound->setFont(bold);
    lPINotFound->hide();
    grid->addLayout(buttons, 5, 0, 1, 3);
    // Only the edit column grows with the group's width.
    grid->setColumnStretch(1, 1);

    // Its address is not known, so the link is never shown.
    lPlugInDownload = Label(page, "lPlugInDownload",
                            QStringLiteral("Download the \"Tandex plug-in samples pack\""),
                            QStringLiteral(" Click to open the plug-in download page "));
    lPlugInDownload->hide();
    page->addStretch();

    // Each action's "Tag" (0, 1, 2) indexes kTokens in pmSelectPIParamsClick; the captions are
    // left empty here and pmPIParamsPopup writes them on each aboutToShow.
    pmPIParams = new QMenu(this);
    pmPIParams->setObjectName(QStringLiteral("pmPIParams"));
    auto menuItem = [this](const char* name, int tag) {
        QAction* a = pmPIParams->addAction(QString());
        a->setObjectName(QLatin1String(name));
        a->setProperty("Tag", tag);
        return a;
    };
    pmInputFileName = menuItem("pmInputFileName", 0);
    pmOutputFileName = menuItem("pmOutputFileName", 1);
    pmAppDir = menuItem("pmAppDir", 2);

    // Passing the list as sender marks a user's row change, which asks about unsaved edits; every
    // row change the code makes is under a QSignalBlocker and never reaches here.
    connect(LB_PIList, &QListWidget::currentRowChanged, this, [this] { LB_PIListClick(LB_PIList); });
    // itemChanged also reports text changes, but the handler reads only the check state, so any
    // call stores the row's current mark.
    connect(LB_PIList, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) { LB_PIListClickCheck(item); });
    // textChanged also fires on setText, so loading an entry marks it modified; LB_PIListClick and
    // FB_PINewClick clear the mark after filling the fields.
    for (QLineEdit* e : {E_PIName, E_PIFileFilter, E_PIParameters, E_PILocation, ePiSuccess, eORPiSuccess})
        connect(e, &QLineEdit::textChanged, this, [this] { E_PINameChange(); });
    for (QCheckBox* b : {CB_PIShortNames, cbPIUseExitCode})
        connect(b, &QCheckBox::toggled, this, [this] { E_PINameChange(); });
    connect(cbPIDisableAll, &QCheckBox::toggled, this, [this] { cbPIDisableAllClick(); });
    FB_PINew->OnClick = [this](QObject*) { FB_PINewClick(); };
    FB_PISave->OnClick = [this](QObject* sender) { FB_PISaveClick(sender); };
    FB_PIDelete->OnClick = [this](QObject*) { FB_PIDeleteClick(); };
    fbPILocation->OnClick = [this](QObject*) { fbPILocationClick(); };
    fbPIParams->OnClick = [this](QObject*) { fbPIParamsClick(); };
    connect(pmPIParams, &QMenu::aboutToShow, this, [this] { pmPIParamsPopup(); });
    connect(pmPIParams, &QMenu::triggered, this, [this](QAction* a) { pmSelectPIParamsClick(a); });
}

// Order matters: gaps are closed before the list is built so no entry is hidden, build=true
// rebuilds plugInFlags from the stored enabled fields, and the row is set under a blocker before
// the fields load without the unsaved-edits question.
void TF_SettingsNew::openPlugInPage() {
    lPINotFound->setToolTip(QStringLiteral(" Please check the \"Location\" parameter or download \r the \"Tandex "
                                           "plug-in sample pack\" (see link below)! "));
    closeGaps();
    cbPIDisableAll->setChecked(config::AppSettings().PIDisableAll);
    cbPIDisableAllClick();
    fillPlugInList(true);
    {
        const QSignalBlocker block(LB_PIList);
        LB_PIList->setCurrentRow(config::AppSettings().PIConfigIdx);
    }
    LB_PIListClick(nullptr);
}

// The unsaved-edits mark lives in the Save button's "Tag" property: 1 after any field change, 0
// after loading, New or a save.
bool TF_SettingsNew::plugInModified() const {
    return FB_PISave->property("Tag").toInt() != 0;
}

void TF_SettingsNew::setPlugInModified(bool modified) {
    FB_PISave->setProperty("Tag", modified ? 1 : 0);
}

// Rebuilds the list from the stored entries. build=true also discards unapplied check marks and
// reads field 7 of each entry, so entries with 1 and 0 give "1;0;"; with build=false the flags
// string is kept, so marks toggled since opening survive saves and deletes.
void TF_SettingsNew::fillPlugInList(bool build) {
    const auto& entries = config::AppSettings().PIConfig;
    const int count = usedSlots();
    if (build) {
        plugInFlags.clear();
        for (int i = 0; i < count; ++i) plugInFlags += GetListField(entries[size_t(i)], 7) + QLatin1Char(';');
    }
    // The row current before clearing is restored only if it still exists; otherwise no row is
    // current.
    const int before = LB_PIList->currentRow();
    {
        const QSignalBlocker block(LB_PIList);
        LB_PIList->clear();
        for (int i = 0; i < count; ++i) {
            // The caption is the 1-based number right-aligned to two places, then field 0: the
            // third entry named Zip shows " 3: Zip".
            auto* item = new QListWidgetItem(QStringLiteral("%1: ").arg(i + 1, 2) + GetListField(entries[size_t(i)], 0));
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(flagAt(plugInFlags, i) == QLatin1String("1") ? Qt::Checked : Qt::Unchecked);
            LB_PIList->addItem(item);
        }
        const int columns = count > kOneColumn ? 2 : 1;
        const int width = LB_PIList->width() - 2 * LB_PIList->frameWidth();
        // Cell width is the inner width divided by the column count, less one pixel: an inner
        // width of 464 gives 463 for one column and 231 for two.
        LB_PIList->setGridSize(QSize(width / columns - 1, LB_PIList->property("RowHeight").toInt()));
        auto& idx = config::AppSettings().PIConfigIdx;
        // PIConfigIdx is pulled back inside the list: with 3 entries an index of 5 becomes 2, and
        // with none it becomes 0.
        if (idx >= count) idx = qMax(count - 1, 0);
        LB_PIList->setCurrentRow(before < count ? before : -1);
    }
    L_PIMaxConfig->setVisible(count >= kMaxPlugIns);
    // isVisibleTo is asked relative to the page panel, so the result holds even while page 19 is
    // not the page on screen.
    FB_PINew->SetEnabled(!L_PIMaxConfig->isVisibleTo(pagePanels[19]));
}

void TF_SettingsNew::LB_PIListClick(QObject* sender) {
    auto& s = config::AppSettings();
    if (sender) {
        // The question and its save are about the entry the fields show,
        // not the one just clicked: a save would otherwise store the edits
        // in the clicked entry's slot.
        const int wanted = LB_PIList->currentRow();
        const QSignalBlocker block(LB_PIList);
        LB_PIList->setCurrentRow(plugInShownRow_);
        // Cancel leaves the previously shown row current and the fields untouched; the blocker
        // keeps both row changes from re-entering this handler.
        if (!confirmPlugInSaved()) return;
        LB_PIList->setCurrentRow(wanted);
    }
    // PIConfigIdx never goes below 0, while plugInShownRow_ keeps -1 for an editor that shows no
    // stored entry.
    s.PIConfigIdx = qMax(LB_PIList->currentRow(), 0);
    plugInShownRow_ = LB_PIList->currentRow();
    // The index is clamped to the last slot before reading; the fields read below follow the order
    // plugInRecord writes.
    const QString record = s.PIConfig[size_t(qMin(s.PIConfigIdx, kMaxPlugIns - 1))] + QLatin1Char(';');
    E_PIName->setText(GetListField(record, 0));
    QString filter = GetListField(record, 1);
    // Stored filters hold ',' where the user typed ';' (plugInRecord swaps them), so they are
    // turned back for editing.
    filter.replace(QLatin1Char(','), QLatin1Char(';'));
    E_PIFileFilter->setText(filter);
    E_PIParameters->setText(GetListField(record, 2));
    E_PILocation->setText(GetListField(record, 3));
    CB_PIShortNames->setChecked(GetListField(record, 4) == QLatin1String("1"));
    cbPIUseExitCode->setChecked(GetListField(record, 5) == QLatin1String("1"));
    const QString success = GetListField(record, 6);
    // An entry without a success code shows 0. Field 7, the enabled flag, is not an editor field;
    // it lives in plugInFlags.
    ePiSuccess->setText(success.isEmpty() ? QStringLiteral("0") : success);
    eORPiSuccess->setText(GetListField(record, 8));
    // The setText calls above ran E_PINameChange; Save and the modified mark are reset after them
    // so a freshly loaded entry counts as unchanged.
    FB_PISave->SetEnabled(false);
    setPlugInModified(false);
    // Delete needs a current row; with an empty list currentRow stays -1.
    FB_PIDelete->SetEnabled(LB_PIList->currentRow() >= 0);
}

void TF_SettingsNew::LB_PIListClickCheck(QListWidgetItem* item) {
    // fillPlugInList creates items under a blocker, so only user changes arrive here; row -1 means
    // the item is no longer in the list.
    const int row = LB_PIList->row(item);
    if (row < 0) return;
    const QString flag = item->checkState() == Qt::Checked ? QStringLiteral("1") : QStringLiteral("0");
    // The mark is written into element row of plugInFlags; when SetListField returns false, the
    // flag is appended as a new element instead.
    if (!config::SetListField(plugInFlags, row, flag)) plugInFlags += flag + QLatin1Char(';');
}

void TF_SettingsNew::E_PINameChange() {
    setPlugInModified(true);
    // Save needs name, filter, location and parameters; the success codes may stay empty.
    const bool complete = !E_PIName->text().isEmpty() && !E_PIFileFilter->text().isEmpty() &&
                          !E_PILocation->text().isEmpty() && !E_PIParameters->text().isEmpty();
    FB_PISave->SetEnabled(complete);
    if (complete)
        checkPlugInLocation();
    else
        // Without a whole configuration there is nothing to look for; an
        // error left from the entry before would name the wrong one.
        lPINotFound->hide();
}

void TF_SettingsNew::checkPlugInLocation() {
    // The same lookup as the converter run's, so that the page warns
    // exactly when the main window would not find the program.
    lPINotFound->setVisible(jobs::ResolvePlugInProgram(E_PILocation->text()).isEmpty());
}

void TF_SettingsNew::FB_PINewClick() {
    // The question comes first: Cancel keeps the current entry and its edits.
    if (!confirmPlugInSaved()) return;
    {
        const QSignalBlocker block(LB_PIList);
        LB_PIList->setCurrentRow(-1);
    }
    E_PIName->clear();
    E_PIFileFilter->clear();
    E_PILocation->clear();
    // A new entry starts with the $srcfile token as its parameters, so only the name, filter and
    // location are left to fill.
    E_PIParameters->setText(QStringLiteral("$srcfile"));
    cbPIUseExitCode->setChecked(false);
    ePiSuccess->setText(QStringLiteral("0"));
    eORPiSuccess->clear();
    // -1 lets LB_PIListClick return to no current row when a click-away question is cancelled.
    plugInShownRow_ = -1;
    FB_PISave->SetEnabled(false);
    // The setText calls above fired E_PINameChange, so the mark is reset and the form counts as
    // unchanged until the user types.
    setPlugInModified(false);
    lPINotFound->hide();
    FB_PIDelete->SetEnabled(false);
    E_PIName->setFocus(Qt::OtherFocusReason);
}

// Builds the stored record from the editor. It returns an empty string after warning when a field
// holds ';', and callers treat that as a refused save.
QString TF_SettingsNew::plugInRecord(bool enabled) {
    const QString name = E_PIName->text(), parameters = E_PIParameters->text(), location = E_PILocation->text(),
                  success = ePiSuccess->text(), second = eORPiSuccess->text();
    // A ";" would end its field early and shift every later one: the main
    // window would run another program with other parameters.
    for (const QString* field : {&name, &parameters, &location, &success, &second}) {
        if (!field->contains(QLatin1Char(';'))) continue;
        config::showMessage(kSaveCaption,
                            QStringLiteral("The character \";\" is not allowed in the name, parameters, location "
                                           "or success codes!"),
                            config::MsgKind::Warning);
        return {};
    }
    QString filter = E_PIFileFilter->text();
    // Only the filter may list several patterns with ';'; they are stored with ',' and
    // LB_PIListClick turns them back.
    filter.replace(QLatin1Char(';'), QLatin1Char(','));
    const QStringList fields{name,
                             filter,
                             parameters,
                             location,
                             CB_PIShortNames->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                             cbPIUseExitCode->isChecked() ? QStringLiteral("1") : QStringLiteral("0"),
                             success,
                             enabled ? QStringLiteral("1") : QStringLiteral("0"),
                             second};
    // Nine fields and a closing ';': name Zip, filter *.a;*.b, parameters $srcfile, location x,
    // exit code checked, success 0, enabled and no second code give
    // "Zip;*.a,*.b;$srcfile;x;0;1;0;1;;".
    return fields.join(QLatin1Char(';')) + QLatin1Char(';');
}

void TF_SettingsNew::FB_PISaveClick(QObject*) {
    auto& s = config::AppSettings();
    // Refused before the same-name question, so that a refused save never
    // asks to overwrite anything.
    if (plugInRecord(true).isEmpty()) return;
    // The target starts as the current row, which is -1 for a new entry.
    int target = LB_PIList->currentRow();
    const QString name = E_PIName->text();
    const int count = usedSlots();
    for (int i = 0; i < count; ++i) {
        if (i == target) continue;
        const QString& entry = s.PIConfig[size_t(i)];
        // Field 0 is the text before the first ';'; the current row is skipped, so saving an entry
        // under its own name never asks.
        if (entry.left(entry.indexOf(QLatin1Char(';'))) != name) continue;
        const int answer = config::showMessage(
            kSaveCaption,
            QStringLiteral("A plug-in configuration with the same name already exist!\r\rOverwrite this existing "
                           "plug-in configuration?"),
            config::MsgKind::Warning, config::mbYes | config::mbNo, config::mrNo);
        if (answer != config::mrYes) return;
        // Yes redirects the save onto the same-named slot; the entry in the current row stays as
        // it was.
        target = i;
        break;
    }
    bool enabled = true;
    // A new entry goes after the last one and starts enabled, so "1;" extends plugInFlags to match
    // the extra row; an existing entry keeps its row's check mark.
    if (target < 0) {
        target = LB_PIList->count();
        plugInFlags += QStringLiteral("1;");
    } else {
        const QListWidgetItem* item = LB_PIList->item(target);
        enabled = item && item->checkState() == Qt::Checked;
    }
    // A target past the last slot makes the save land on the slot at PIConfigIdx.
    if (target > kMaxPlugIns - 1) target = s.PIConfigIdx;
    s.PIConfig[size_t(target)] = plugInRecord(enabled);
    s.PIConfigIdx = target;
    // build=false keeps the check marks not yet applied.
    fillPlugInList(false);
    {
        const QSignalBlocker block(LB_PIList);
        LB_PIList->setCurrentRow(target);
    }
    // The saved slot becomes the shown and current row, so a following click-away asks about the
    // right entry.
    plugInShownRow_ = target;
    FB_PISave->SetEnabled(false);
    setPlugInModified(false);
    FB_PIDelete->SetEnabled(true);
}

void TF_SettingsNew::FB_PIDeleteClick() {
    auto& s = config::AppSettings();
    const QString what = QStringLiteral("plug-in configuration");
    // The question is asked only when CFDelConfig is set, and No is its default answer.
    if (s.CFDelConfig &&
        config::showMessage(QStringLiteral(" Delete ") + what + QStringLiteral(" "),
                            QStringLiteral("Delete this ") + what + QStringLiteral("?"), config::MsgKind::Question,
                            config::mbYes | config::mbNo, config::mrNo) != config::mrYes)
        return;
    const int index = qBound(0, s.PIConfigIdx, kMaxPlugIns - 1);
    // Element index of the flags goes with its entry.
    QStringList flags = plugInFlags.split(QLatin1Char(';'));
    // Splitting "1;0;1;" gives four elements, the last one empty; the guard removes only real
    // flags, so deleting index 1 leaves "1;1;".
    if (index < flags.size() - 1) flags.removeAt(index);
    plugInFlags = flags.join(QLatin1Char(';'));
    // Every later entry moves one slot down and the last slot is emptied, so the entries stay
    // without gaps.
    for (int i = index; i < kMaxPlugIns - 1; ++i) s.PIConfig[size_t(i)] = s.PIConfig[size_t(i + 1)];
    s.PIConfig[size_t(kMaxPlugIns - 1)].clear();
    fillPlugInList(false);
    {
        const QSignalBlocker block(LB_PIList);
        // Selects the entry that moved into the deleted slot, or the last row when the deleted
        // entry was last; an emptied list gives -1.
        LB_PIList->setCurrentRow(!s.PIConfig[size_t(index)].isEmpty() ? index : LB_PIList->count() - 1);
    }
    // Loads the newly current entry without the unsaved-edits question, since the deleted entry's
    // edits are gone.
    LB_PIListClick(nullptr);
    FB_PIDelete->SetEnabled(LB_PIList->count() > 0);
}

// Returns true when the caller may move on from the shown entry: it is unchanged, saved or
// discarded.
bool TF_SettingsNew::confirmPlugInSaved() {
    if (!plugInModified()) return true;
    const QString caption = QStringLiteral("Plug-in configuration not saved!");
    // A complete form offers Yes, No and Cancel with Yes as the default; No discards the edits and
    // returns true.
    if (FB_PISave->Enabled()) {
        const int answer = config::showMessage(caption, QStringLiteral("Save the configuration now?"),
                                               config::MsgKind::Question,
                                               config::mbYes | config::mbNo | config::mbCancel, config::mrYes);
        if (answer == config::mrCancel) return false;
        if (answer != config::mrYes) return true;
        FB_PISaveClick(nullptr);
        // A save refused for a ';' leaves the mark set, so false keeps the caller where it is.
        return !plugInModified();
    }
    // An incomplete form cannot be saved: OK discards the edits, and Cancel returns false.
    return config::showMessage(caption, QStringLiteral("The configuration is incomplete!\rDiscard all changes?"),
                               config::MsgKind::Warning, config::mbOK | config::mbCancel,
                               config::mrOk) != config::mrCancel;
}

void TF_SettingsNew::cbPIDisableAllClick() {
    // The panel takes a different background colour while all plug-ins are disabled.
    ui::SetPanelColor(pPIDisableAll, cbPIDisableAll->isChecked() ? 0xA0A0FF : 0xFFFFFF);
}

void TF_SettingsNew::fbPILocationClick() {
    // The dialog starts in the folder of the current location, after ExpandAppDir has expanded it.
    const QString folder = config::ExtractPathWithDelim(config::PrgDir().ExpandAppDir(E_PILocation->text()));
    // Any file may be a program here; there is no extension to offer.
    const QString chosen = QFileDialog::getOpenFileName(this, fbPILocation->toolTip(), folder);
    // Cancel returns an empty name and leaves the location as it was; a choice fires textChanged
    // and so runs E_PINameChange.
    if (!chosen.isEmpty()) E_PILocation->setText(chosen);
}

void TF_SettingsNew::fbPIParamsClick() {
    // Opened at the mouse position; aboutToShow fills in the captions before the menu appears.
    pmPIParams->popup(QCursor::pos());
}

void TF_SettingsNew::pmPIParamsPopup() {
    pmInputFileName->setText(QStringLiteral("Input file name ($srcfile)"));
    pmOutputFileName->setText(QStringLiteral("Output file name ($dstfile)"));
    pmAppDir->setText(QStringLiteral("Tandex directory ($appdir)"));
}

void TF_SettingsNew::pmSelectPIParamsClick(QAction* item) {
    // Indexed by each action's "Tag"; a null action or a tag outside 0..2 is ignored.
    static const char* const kTokens[] = {"$srcfile", "$dstfile", "$appdir"};
    const int tag = item ? item->property("Tag").toInt() : -1;
    if (tag < 0 || tag > 2) return;
    // Each token is appended after a space: "$srcfile" followed by the output item gives "$srcfile
    // $dstfile".
    E_PIParameters->setText(E_PIParameters->text() + QLatin1Char(' ') + QLatin1String(kTokens[tag]));
}

}  // namespace tandex::settings
