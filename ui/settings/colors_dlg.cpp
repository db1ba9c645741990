/*
 * Runs a non-modal colour-scheme dialog whose mockup shows one stored colour set, which the user
 * recolours by clicking mockup items and which the combo box switches between. SelectedSet is the
 * set index that all methods share, and ColorSetSlot converts between list positions and set
 * indices in both directions. SetModified marks picker edits not yet stored; together with the
 * combo text and ApplyAllowed, ColorButtonStates turns it into the enabled state of the buttons.
 * ShowDialog refills the list and the mockup from AppSettings before each showing. Save, OK and
 * Apply all go through saveColorSet, and OK and Apply then pass SelectedSet to OnApply, while
 * Cancel and closing pass the stored COSetIdx.
 */
#include "colors_dlg.h"

#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include "color_mockup.h"
#include "color_rules.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "ui/main/details_panel.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"

namespace tandex::settings {

namespace {

// Image list and image indices given to the Save and Delete buttons; the other buttons pass -1 and
// get no image.
constexpr int kButtonList = 24;
constexpr int kSaveImage = 28;
constexpr int kDeleteImage = 29;
// Limits the name both in the edit box and when saveColorSet truncates pasted text.
constexpr int kNameLimit = 255;
// List text of a user slot that holds no set: selecting it keeps the mockup's colours, and
// deleting a set writes it back.
const QString kFree = QStringLiteral("-");

// Only slots in this inclusive range may be renamed, overwritten or deleted; the settings never
// store any other slot.
bool isUserSet(int set) {
    return set >= config::kFirstUserSet && set <= config::kLastUserSet;
}

}  // namespace

// main may be null: the buttons then get no image loader, and OK and Cancel never restore the edit
// shortcuts.
TfColors::TfColors(ui::TF_Main* main, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint), main_(main) {
    setObjectName(QStringLiteral("fColors"));
    setWindowTitle(QStringLiteral(" Color Scheme "));
    setModal(false);
    setFixedSize(config::ScaleDpi(504), config::ScaleDpi(394));
    // Not placed yet: the main window's default place applies at the
    // first opening.
    move(0, -1);

    Pulse = new TColorPulse(this);

    Mockup = new TColorMockup(this);
    Mockup->move(config::ScaleDpi(8), config::ScaleDpi(8));
    // Every kind of item ends in pickColor; the three handlers differ only by name.
    Mockup->OnItemClick = [this](const TMockItem& item) {
        if (item.kind == mkLabel)
            lTxtColorClick(item);
        else if (item.kind == mkImage)
            imgToolbarStartClick(item);
        else
            shTextBGMouseUp(item);
    };

    L_ColorSet = ui::MakeFormLabel(this, "L_ColorSet", ui::ScaledRect(8, 325, 66, 17));
    L_ColorSet->setText(QStringLiteral("Color set:"));
    CB_ColorSet = new QComboBox(this);
    CB_ColorSet->setObjectName(QStringLiteral("CB_ColorSet"));
    CB_ColorSet->setEditable(true);
    // A typed name becomes an entry only through Save.
    CB_ColorSet->setInsertPolicy(QComboBox::NoInsert);
    CB_ColorSet->setGeometry(ui::ScaledRect(76, 322, 240, 24));
    CB_ColorSet->lineEdit()->setMaxLength(kNameLimit);
    // activated fires only on the user's choice, so the setCurrentIndex calls in this file do not
    // reach CB_ColorSetSelect; editTextChanged also follows typing, so Save and the other buttons
    // follow the name as it is typed.
    connect(CB_ColorSet, &QComboBox::activated, this, [this](int position) { CB_ColorSetSelect(position); });
    connect(CB_ColorSet, &QComboBox::editTextChanged, this, [this] { CB_ColorSetChange(); });

    P_Buttons = new QWidget(this);
    P_Buttons->setObjectName(QStringLiteral("P_Buttons"));
    P_Buttons->setGeometry(ui::ScaledRect(0, 354, 504, 40));
    // Images are set only for image >= 0, and the loader captures the main window pointer itself
    // rather than this dialog.
    auto button = [this](const char* name, const QString& caption, int x, int width, int image) {
        auto* b = new ui::TFlatButton2(P_Buttons);
        b->setObjectName(QLatin1String(name));
        b->move(config::ScaleDpi(x), config::ScaleDpi(6));
        b->SetCaption(caption);
        b->SetWidth(width);
        b->SetHeight(28);
        b->SetFlatStyle(ui::FS_SHOWBORDER);
        if (image >= 0) {
            if (main_)
                b->LoadBMPFunc = [main = main_](int size, int index, QImage& bitmap) {
                    return main->ToolImages().loadBMPFunc(size, index, bitmap);
                };
            b->SetListID(kButtonList);
            b->SetImageID(image);
        }
        return b;
    };
    fbSaveColSet = button("fbSaveColSet", QStringLiteral("Save ColorSet"), 8, 124, kSaveImage);
    fbDelColSet = button("fbDelColSet", QStringLiteral("Delete ColorSet"), 136, 130, kDeleteImage);
    fbOk = button("fbOk", QStringLiteral("OK"), 274, 70, -1);
    fbApply = button("fbApply", QStringLiteral("Apply"), 348, 70, -1);
    fbCancel = button("fbCancel", QStringLiteral("Cancel"), 422, 74, -1);
    fbSaveColSet->OnClick = [this](QObject* sender) { fbSaveColSetClick(sender); };
    fbDelColSet->OnClick = [this](QObject* sender) { fbDelColSetClick(sender); };
    fbOk->OnClick = [this](QObject* sender) { fbOkClick(sender); };
    fbApply->OnClick = [this](QObject* sender) { fbApplyClick(sender); };
    fbCancel->OnClick = [this](QObject* sender) { fbCancelClick(sender); };
}

// applyAllowed is read by ColorButtonStates and restoreShortcuts by OK and Cancel; the list is
// rebuilt at each showing so it matches names saved or deleted meanwhile.
void TfColors::ShowDialog(QPoint position, bool applyAllowed, bool restoreShortcuts) {
    move(position);
    ApplyAllowed = applyAllowed;
    RestoreShortcuts = restoreShortcuts;
    const auto& s = config::AppSettings();
    CB_ColorSet->clear();
    CB_ColorSet->addItems(ColorSetListNames());
    // A set the list does not show (Flat Blue in the classic look) stays
    // current without an entry.
    const int listPosition = ColorSetSlot(s.COSetIdx);
    CB_ColorSet->setCurrentIndex(listPosition < CB_ColorSet->count() ? listPosition : -1);
    // The index is clamped: a stored index below 0 selects set 0, and one past the end selects the
    // last set, even when the list has no entry for it.
    SelectedSet = qBound(0, s.COSetIdx, config::kColorSetCount - 1);
    ShowColorSet();
    UpdateButtons();
    SetModified = false;

    const bool flat = config::FlatLook() != 0;
    if (flat) {
        Mockup->SetHint(QStringLiteral("imgToolbarStart"), QStringLiteral(" Color of header/toolbar "));
        Mockup->SetHint(QStringLiteral("imgToolbarEnd"), QStringLiteral(" Color of header/toolbar "));
    } else {
        Mockup->SetHint(QStringLiteral("imgToolbarStart"), QStringLiteral(" Start color of toolbar "));
        Mockup->SetHint(QStringLiteral("imgToolbarEnd"), QStringLiteral(" End color of toolbar "));
    }
    // Same panel grey as the other dialogs: lighter in the flat look.
    const ui::TColor panel = flat ? 0xF0F0F0 : 0xE0E0E0;
    ui::SetPanelColor(P_Buttons, panel);
    for (ui::TFlatButton2* b : {fbSaveColSet, fbDelColSet, fbOk, fbApply, fbCancel}) {
        b->SetBgColorFlat(panel);
        b->SetFlat(flat);
        b->ResetSize();
    }
    show();
    raise();
    activateWindow();
}

// Returns the list text of a set, or an empty string when its position lies outside the list.
QString TfColors::entryOfSet(int set) const {
    const int position = ColorSetSlot(set);
    return position >= 0 && position < CB_ColorSet->count() ? CB_ColorSet->itemText(position) : QString();
}

// Reloads the mockup from the stored colours, dropping unsaved picker edits.
void TfColors::ShowColorSet() {
    const auto& s = config::AppSettings();
    Mockup->SetFlatToolbar(s.GSGUIStyle > 0);
    Mockup->SetColors(s.ColorSets[size_t(SelectedSet)]);
    SetModified = false;
}

// Writes the mockup colours into the in-memory settings for SelectedSet and clears the modified
// mark.
void TfColors::StoreColorSet() {
    config::AppSettings().ColorSets[size_t(SelectedSet)] = Mockup->Colors();
    SetModified = false;
}

void TfColors::UpdateButtons() {
    const TColorButtonStates b =
        ColorButtonStates(CB_ColorSet->currentText(), SetModified, ApplyAllowed, entryOfSet(SelectedSet));
    fbOk->SetEnabled(b.ok);
    fbApply->SetEnabled(b.apply);
    fbSaveColSet->SetEnabled(b.save);
    fbDelColSet->SetEnabled(b.del);
}

// A free slot becomes SelectedSet but the mockup keeps the colours it shows, so a later Save
// stores those colours in that slot.
void TfColors::CB_ColorSetSelect(int position) {
    if (position < 0 || position >= CB_ColorSet->count()) return;
    SelectedSet = ColorSetSlot(position);
    if (CB_ColorSet->itemText(position) != kFree) ShowColorSet();
    UpdateButtons();
}

void TfColors::CB_ColorSetChange() {
    UpdateButtons();
}

void TfColors::lTxtColorClick(const TMockItem& item) {
    pickColor(item);
}

void TfColors::shTextBGMouseUp(const TMockItem& item) {
    pickColor(item);
}

void TfColors::imgToolbarStartClick(const TMockItem& item) {
    pickColor(item);
}

// Colours are kept as BGR integers and converted for QColorDialog; when the picker is cancelled or
// the same colour is picked, nothing changes and SetModified stays as it was.
void TfColors::pickColor(const TMockItem& item) {
    PickerTitle = item.hint;
    // The flat look's tool bar has one colour: either half edits both.
    const bool bothHalves = item.kind == mkImage && config::AppSettings().GSGUIStyle > 0;
    const quint32 current = Mockup->ItemColor(item);
    const QColor picked = QColorDialog::getColor(ui::colorOfBgr(current), this, PickerTitle);
    if (!picked.isValid()) return;
    const quint32 color = ui::bgrOfColor(picked);
    if (color == current) return;
    if (bothHalves) {
        Mockup->SetColor(config::TBStartCol, color);
        Mockup->SetColor(config::TBEndCol, color);
    } else {
        Mockup->SetColor(item.entry, color);
    }
    SetModified = true;
    UpdateButtons();
}

// Returns false only when every storage is taken and a built-in set is selected, so the caller
// stays open; a name that IsNewSetName rejects, or a refused replacement, stores nothing and
// returns true.
bool TfColors::saveColorSet() {
    // A pasted line break would split the set's section header in the
    // settings file.
    QString name = CB_ColorSet->currentText().left(kNameLimit);
    for (QChar& c : name)
        if (c == u'\r' || c == u'\n') c = u' ';
    if (!IsNewSetName(name)) return true;
    QStringList entries;
    for (int p = 0; p < CB_ColorSet->count(); ++p) entries << CB_ColorSet->itemText(p);
    // A target at or above kFirstUserSet is a list position and moves SelectedSet to that slot; a
    // lower target keeps the current selection.
    const int target = ColorSetSaveTarget(entries, name);
    if (target >= config::kFirstUserSet) SelectedSet = ColorSetSlot(target);
    const QString entry = entryOfSet(SelectedSet);
    // Reached when the name differs from the slot's entry, so the slot must be renamed before the
    // colours go in.
    if (entry != name) {
        // Every storage is taken and a built-in set is selected: the
        // settings never store a built-in set, so renaming and recolouring
        // it would lose the user's colours at the next start.
        if (!isUserSet(SelectedSet)) {
            config::showMessage(QStringLiteral(" Tandex "),
                                QStringLiteral("All color set storages are already in use!\n\n"
                                               "Please select the user color set that you want to replace."),
                                config::MsgKind::Warning);
            return false;
        }
        // A free slot is filled without asking; answering No returns true, so OK still closes
        // without storing.
        if (entry != kFree &&
            config::showMessage(QStringLiteral("Replace color set?"), ReplaceColorSetText(entry, name),
                                config::MsgKind::Warning, config::mbYes | config::mbNo,
                                config::mrNo) != config::mrYes)
            return true;
        const int position = ColorSetSlot(SelectedSet);
        CB_ColorSet->setItemText(position, name);
        CB_ColorSet->setCurrentIndex(position);
    }
    // Name and colours are stored together, so a saved slot never carries the old name with new
    // colours.
    config::AppSettings().COSetName[size_t(SelectedSet)] = name;
    StoreColorSet();
    UpdateButtons();
    return true;
}

void TfColors::fbSaveColSetClick(QObject*) {
    saveColorSet();
}

// Only user sets can be deleted: the slot's settings section is removed, and the slot is marked
// free in both the list and the names.
void TfColors::fbDelColSetClick(QObject*) {
    if (!isUserSet(SelectedSet)) return;
    auto& s = config::AppSettings();
    const QString name = s.COSetName[size_t(SelectedSet)];
    if (config::showMessage(QStringLiteral("Delete color set?"),
                            QStringLiteral("Do you really want to delete the color set \"") + name +
                                QStringLiteral("\"?"),
                            config::MsgKind::Warning, config::mbYes | config::mbNo, config::mrNo) != config::mrYes)
        return;
    config::DeleteColorSetSection(config::ColorSetSection(SelectedSet));
    CB_ColorSet->setItemText(ColorSetSlot(SelectedSet), kFree);
    s.COSetName[size_t(SelectedSet)] = kFree;
    // setCurrentIndex does not emit activated, so CB_ColorSetSelect is called directly; it loads
    // list position 0, so the Apply that follows hands OnApply that set rather than the deleted
    // one.
    SelectedSet = 0;
    CB_ColorSet->setCurrentIndex(0);
    CB_ColorSetSelect(0);
    fbApplyClick(nullptr);
    UpdateButtons();
}

// The dialog hides only after a successful save; OnApply runs after the hide.
void TfColors::fbOkClick(QObject*) {
    if (!saveColorSet()) return;
    hide();
    if (OnApply) OnApply(SelectedSet);
    if (RestoreShortcuts && main_) main_->restoreEditShortcuts();
}

// After OnApply the dialog is raised and activated again, so it stays in front.
void TfColors::fbApplyClick(QObject*) {
    if (!saveColorSet()) return;
    if (OnApply) OnApply(SelectedSet);
    raise();
    activateWindow();
}

// Passes the stored COSetIdx back so any preview reverts; mockup edits are never written to the
// settings.
void TfColors::fbCancelClick(QObject*) {
    hide();
    if (OnApply) OnApply(config::AppSettings().COSetIdx);
    if (RestoreShortcuts && main_) main_->restoreEditShortcuts();
}

// Escape and the close button reach reject, so they take the same path as Cancel.
void TfColors::reject() {
    fbCancelClick(nullptr);
}

void TfColors::SetPulse(quint32 base, quint8 redStep, quint8 greenStep, quint8 blueStep, int halfCycleTicks) {
    Pulse->SetPulse(base, redStep, greenStep, blueStep, halfCycleTicks);
}

void TfColors::EnablePulse(bool on) {
    Pulse->EnablePulse(on);
}

}  // namespace tandex::settings
