// "Ok" and "Apply": every typed number is checked against its range, every
// control is copied into its key, the access layer gets the values it keeps
// for itself, and the main window reloads, recompares or lays out again what
// the changes touch. A refusal ends the run after its message; what earlier
// steps stored stays stored, and the dialog stays open for the correction.

#include "settings_apply.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>
#include <QScrollBar>
#include <algorithm>
#include <stdexcept>

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/ping.h"
#include "access/text_files.h"
#include "config/list_fields.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/compare/fuzzy_similarity.h"
#include "engine/compare/line_keys.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "settings_dialog.h"
#include "settings_range.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window.h"

namespace tandex::settings {

namespace {

const TKeyDescriptor& keyOf(const char* name) {
    const auto& keys = SettingsKeys();
    const auto it = std::find_if(keys.begin(), keys.end(), [name](const TKeyDescriptor& d) { return qstrcmp(d.key, name) == 0; });
    if (it == keys.end()) throw std::logic_error(std::string("no settings control holds ") + name);
    return *it;
}

// Shows the warning for a check that spans several fields. The caption is "Invalid value on Tab: "
// plus the tab name, and the only button is OK. Each caller returns right after it, so keys stored
// by earlier steps keep their new values.
void refuse(const QString& tab, const QString& text) {
    config::showMessage(QStringLiteral("Invalid value on Tab: ") + tab, text, config::MsgKind::Warning, config::mbOK,
                        config::mrOk);
}

// Keys that a step of their own stores, with its own follow-ups; the rest
// is copied in one pass.
bool storedByOwnStep(const TKeyDescriptor& d) {
    // These keys are stored later in fbOkClick, each next to its own follow-up (clearing line keys
    // or the fuzzy matrix, the date format, the text view marks). storeKey reports a change only
    // once. If the general pass stored one of these first, its later storeKey would see no change,
    // and the follow-up would be skipped.
    static const char* const keys[] = {
        "TCDiffDetect", "TCIgnColumns", "TCIgnLnComPat", "TCIgnColRange", "TCIgnLineCom", "TCIgnAllBl",
        "TCIgnLeadBl",  "TCIgnTrailBl", "TCIgnEmptyLn",  "TCFPEnabled",   "TCIgnCase",    "TCFPIgnCase",
        "TCFPEnhance",  "GSDateTimeFmt", "TEHLCurLine",  "TEMarkMod",     "TEModCol",
    };
    // Numbers need range checks and are stored only through storeNumber. Page 7 (fixed file types)
    // can trigger a reload. Pages 16 and 17 are stored by applyProxy and applyArchives.
    if (d.kind == kkNumber || d.page == 7 || d.page == 16 || d.page == 17) return true;
    if (d.followUp & (fuAtOnce | fuLineFilter | fuViewFilter | fuGuiStyle)) return true;
    return std::any_of(std::begin(keys), std::end(keys), [&d](const char* k) { return qstrcmp(d.key, k) == 0; });
}

// Writes only when the value differs and returns whether it wrote. fbOkClick's recompare, reload
// and filter decisions depend on this flag. For example, a key holding 1 whose box is still ticked
// returns false.
bool setInt(const TKeyDescriptor& d, int value) {
    auto& s = config::AppSettings();
    if (KeyInt(d, s) == value) return false;
    SetKeyInt(d, s, value);
    return true;
}

bool setText(const TKeyDescriptor& d, const QString& value) {
    auto& s = config::AppSettings();
    if (KeyText(d, s) == value) return false;
    SetKeyText(d, s, value);
    return true;
}

QString withSlash(const QString& folder) {
    return folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

// Removes every whitespace character and lower-cases the rest, then splits on ';' with empty
// pieces skipped. Entries equal to a built-in one are dropped, and each kept entry gets a trailing
// ';'. " *.ZIP ; *.7z;;*.rar" becomes "*.7z;*.rar;". Duplicates are kept, and empty input gives an
// empty string.
QString CleanArchiveExt(const QString& typed) {
    QString compact;
    for (QChar c : typed)
        if (!c.isSpace()) compact += c.toLower();
    // Built once per run, because the built-in list is a constant.
    static const QStringList builtIn =
        QString::fromUtf16(kBuiltInArchiveExt).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    QString cleaned;
    for (const QString& entry : compact.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (!builtIn.contains(entry)) cleaned += entry + QLatin1Char(';');
    return cleaned;
}

// ---- one control ---------------------------------------------------------------------

bool TF_SettingsNew::storeKey(const TKeyDescriptor& d) {
    // Reads the control named by d.control the way d.kind says, then stores the value through
    // setInt or setText. Returns true only when the stored value changed. If no control with that
    // name exists, the method returns false and the key is left unchanged.
    const QString name = QLatin1String(d.control);
    switch (d.kind) {
        case kkCheck:
            // An inverted key stores 0 for a ticked box and 1 for an empty one.
            if (auto* box = findChild<QCheckBox*>(name)) return setInt(d, box->isChecked() != d.inverted ? 1 : 0);
            return false;
        case kkRadio: {
            // d.control and d.values are parallel ';'-lists: the i-th button stores the i-th
            // value. The first checked button wins. A button with no matching value stores 0, and
            // if no button is checked, nothing is stored.
            const QStringList buttons = name.split(QLatin1Char(';'));
            const QStringList values = QLatin1String(d.values).toString().split(QLatin1Char(';'));
            for (qsizetype i = 0; i < buttons.size(); ++i)
                if (auto* button = findChild<QRadioButton*>(buttons[i]); button && button->isChecked())
                    return setInt(d, values.value(i).toInt());
            return false;
        }
        case kkItemIndex:
            // An empty combo box (index -1) is skipped rather than stored as -1.
            if (auto* box = findChild<QComboBox*>(name); box && box->currentIndex() >= 0)
                return setInt(d, box->currentIndex());
            return false;
        case kkText:
            if (auto* edit = findChild<QLineEdit*>(name)) return setText(d, edit->text());
            return false;
        case kkPassword:
            if (auto* edit = findChild<QLineEdit*>(name)) {
                // Compares the unscrambled stored text with the field, so an unchanged password is
                // not written again. Only a different entry is scrambled and stored.
                if (config::UnscrambleText(KeyText(d, config::AppSettings())) == edit->text()) return false;
                return setText(d, config::ScrambleText(edit->text()));
            }
            return false;
        case kkColor:
            // The "Color" property holds the raw value that openKey put there, which may be a
            // system colour reference. A panel without the property is skipped.
            if (auto* panel = findChild<QWidget*>(name); panel && panel->property("Color").isValid())
                return setInt(d, int(panel->property("Color").toUInt()));
            return false;
        case kkLabelTag:
            // Only the low bit of Tag is stored, so the key is always 0 or 1.
            if (auto* label = findChild<QLabel*>(name)) return setInt(d, label->property("Tag").toInt() & 1);
            return false;
        case kkNumber:
            // Numbers are stored only after their range check, by storeNumber.
            return false;
    }
    return false;
}

// getValue parses the edit's text against the range text from rangeTextOf. A negative result means
// the value was refused: the message is shown here, and the caller must stop. A missing edit is
// checked as an empty string.
int TF_SettingsNew::checkedNumber(const TKeyDescriptor& d) {
    auto* edit = findChild<QLineEdit*>(QLatin1String(d.control));
    const TRangeCheck r = getValue(edit ? edit->text() : QString(), QLatin1String(d.tab), rangeTextOf(d));
    if (r.value < 0)
        config::showMessage(r.caption, r.message, config::MsgKind::Warning, config::mbOK, config::mrOk);
    return r.value;
}

// Returns false only when the number was refused. *changed is written only on success and says
// whether the stored key differed.
bool TF_SettingsNew::storeNumber(const TKeyDescriptor& d, bool* changed) {
    const int value = checkedNumber(d);
    if (value < 0) return false;
    const bool differs = setInt(d, value);
    if (changed) *changed = differs;
    return true;
}

// ---- steps with questions or their own conversions ---------------------------------

bool TF_SettingsNew::applyPlugIns() {
    // If the confirmation is declined, the apply ends before anything on this page is stored.
    if (!confirmPlugInSaved()) return false;
    auto& s = config::AppSettings();
    // Only rows present both in the list widget and in PIConfig get their flag. Extra rows on
    // either side are ignored.
    const int listed = qMin(LB_PIList->count(), int(s.PIConfig.size()));
    for (int i = 0; i < listed; ++i) {
        const QString flag = config::GetListField(plugInFlags, i);
        if (flag.isEmpty()) continue;
        QString& entry = s.PIConfig[size_t(i)];
        // A short entry grows to the field rather than losing the mark.
        for (int pad = 0; pad <= 8 && !config::SetListField(entry, 7, flag); ++pad) entry += QLatin1Char(';');
    }
    s.PIDisableAll = cbPIDisableAll->isChecked();
    return true;
}

bool TF_SettingsNew::applyProxy() {
    if (!confirmProfileSaved()) return false;
    auto& s = config::AppSettings();
    s.FTPHidePW = CB_FTPHidePW->isChecked();
    s.FTPAnoEmail = E_FTPAnonymousEmail->text();
    // Page 16 keys are stored in table order. A refused number ends the apply with the page's
    // earlier keys already stored.
    for (const TKeyDescriptor& d : SettingsKeys()) {
        if (d.page != 16) continue;
        if (d.kind != kkNumber)
            storeKey(d);
        else if (!storeNumber(d))
            return false;
    }
    return true;
}

void TF_SettingsNew::applyArchives() {
    auto& s = config::AppSettings();
    // The four keys and ZIPCompress must be stored before FZSetArchiveOptions reads them from the
    // settings. The built-in list ends with ';' and each user entry is ';'-terminated, so the
    // joined list stays well formed, e.g. "...;*.zhlp;*.7z;".
    for (const char* key : {"ZIPEncrypt", "ZIPHidePW", "ZIPIgnFNCase", "ArchivePW"}) storeKey(keyOf(key));
    s.ArchiveExt = CleanArchiveExt(control<QLineEdit>("E_ArchiveExt")->text());
    storeKey(keyOf("ZIPCompress"));
    access::FZSetArchiveOptions(s.ZIPEncrypt, s.ZIPIgnFNCase, s.ZIPCompress,
                                QString::fromUtf16(kBuiltInArchiveExt) + s.ArchiveExt, s.ArchivePW);
}

void TF_SettingsNew::applyFolders() {
    auto& s = config::AppSettings();
    // The path is kept as typed, whatever its length or characters: a cut or
    // converted copy would make and use another folder.
    QString previous;
    // If the access layer's temp folder differs from the stored path with a slash added, the
    // setting takes the folder the layer actually uses. An empty setting stays empty.
    access::FZSetTempFolder(s.GSTempPath, previous);
    if (!s.GSTempPath.isEmpty() && access::FZTempFolder() != withSlash(s.GSTempPath))
        s.GSTempPath = access::FZTempFolder();

    // Each entry pairs "this backup kind uses its own folder" with the setting to fix. The FTP,
    // archive and DBO folders count only when their backup kind is enabled as well.
    const struct {
        bool inUse;
        QString* folder;
    } backups[] = {
        {s.BKUseFolder, &s.BKFolder},
        {s.BKFTPEnable && s.BKUseFTPFolder, &s.BKFTPFolder},
        {s.BKArcEnable && s.BKUseArcFolder, &s.BKArcFolder},
        {s.BKDBOEnable && s.BKUseDBOFolder, &s.BKDBOFolder},
    };
    for (const auto& b : backups) {
        if (!b.inUse) continue;
        // An empty field would put the backups into the file system's root;
        // the program folder may be read-only.
        if (b.folder->trimmed().isEmpty() || access::FZMakeFolderPath(withSlash(*b.folder)) != 0)
            *b.folder = config::PrgDir().GetWritableRoot();
        else
            *b.folder = withSlash(*b.folder);
    }
}

// ---- the apply ----------------------------------------------------------------------------

void TF_SettingsNew::fbOkClick(QObject* sender) {
    timDBLogin->stop();
    auto& s = config::AppSettings();
    // A full copy taken before any store. Keys written by the general pass are compared with it
    // later, because that pass discards storeKey's change flags.
    const config::TAppSettings before = s;
    engine::TDocumentView& view = documentView();
    auto& stores = view.Document;
    auto& rows = view.RowMaps;
    const engine::TextSides sides = stores.Sides();
    const bool folderView = stores.FolderMode != 0;
    const bool binaryView = stores.BinaryMode != 0;
    // Without a main window, the view type comes from fccTabs.
    const int viewType = main_ ? main_->ViewType() : engine::fccTabs().GetCurrentViewType();
    const bool textView = !folderView && !binaryView && viewType == ui::vtText;
    bool reload = false, recompare = false;

    // 1 .. 7: the ranges, each stored as soon as it passes.
    if (!storeNumber(keyOf("GSTNBarWidth"))) return;
    // The diff bar takes its new width at once, scaled from the stored 96-dpi value.
    if (main_ && main_->P_DiffBar)
        main_->P_DiffBar->resize(config::ScaleDpi(s.GSTNBarWidth), main_->P_DiffBar->height());
    for (const char* key : {"PRLeft", "PRTop", "PRRight", "PRBottom"}) {
        bool changed = false;
        if (!storeNumber(keyOf(key), &changed)) return;
        if (changed && main_) main_->Print().printSettingsChanged = true;
    }
    for (const char* key : {"FCIgnTimeDif", "FCIgnDST"})
        if (!storeNumber(keyOf(key))) return;
    // Only checked here. The key is stored in step 12, where the old value decides whether the hex
    // scroll bar changes and the binary view reloads.
    const int hexBytes = checkedNumber(keyOf("BCHEXBytes"));
    if (hexBytes < 0) return;
    for (const char* key : {"ESMaxPings", "ESPingTimeOut", "ESMaxRetry"})
        if (!storeNumber(keyOf(key))) return;
    // Both delays are checked before either is stored, so a refused pair leaves both keys as they
    // were. For example, min 500 with max 200 is refused.
    const int minDelay = checkedNumber(keyOf("ESMinRDelay"));
    if (minDelay < 0) return;
    const int maxDelay = checkedNumber(keyOf("ESMaxRDelay"));
    if (maxDelay < 0) return;
    if (maxDelay < minDelay) {
        refuse(QStringLiteral("Error handling"),
               QStringLiteral("The maximal random delay cannot be less\rthan the minimum random delay!"));
        return;
    }
    s.ESMinRDelay = minDelay;
    s.ESMaxRDelay = maxDelay;
    if (!storeNumber(keyOf("CSNumDatBuf"))) return;
    // Checked here but stored in step 24, where the old values decide whether FZSetTabSize runs
    // and a text view reloads.
    const int tabSize = checkedNumber(keyOf("TETabSize"));
    if (tabSize < 0) return;
    const int maxColumns = checkedNumber(keyOf("TEMaxColumns"));
    if (maxColumns < 0) return;

    // 8: the markers are counted on a scratch list; the program's own
    // markers change only with the stored pattern.
    const QString commentPattern = control<QLineEdit>("E_TCIgnLnComPat")->text();
    // probe is a scratch array, so a refused pattern never touches the markers in use.
    if (std::array<QString, engine::LineKeys::MaxMarkers> probe;
        !engine::LineKeys::SplitCommentMarkers(commentPattern, probe)) {
        refuse(QStringLiteral("Text Compare"), QStringLiteral("Too many inline comments specified!\rMaximal ") +
                                                   QString::number(engine::LineKeys::MaxMarkers) +
                                                   QStringLiteral(" patterns are possible!"));
        return;
    }

    // 9 .. 11: plug-ins, FTP and proxy, archives.
    if (!applyPlugIns() || !applyProxy()) return;
    applyArchives();

    // 12 .. 19: what the comparison and the binary view are built from.
    if (hexBytes != s.BCHEXBytes) {
        s.BCHEXBytes = hexBytes;
        if (binaryView && main_) {
            QScrollBar* bar = main_->hScrollBar;
            // Each byte takes three scroll steps: 16 bytes give a maximum of 48. A page step
            // larger than that is reduced to it.
            bar->setMaximum(3 * hexBytes);
            if (bar->pageStep() > 3 * hexBytes) bar->setPageStep(3 * hexBytes);
            reload = true;
        }
    }
    if (storeKey(keyOf("TCDiffDetect"))) recompare = true;
    for (const char* key : {"TCIgnLnStart", "TCIgnLnEnd"}) {
        bool changed = false;
        if (!storeNumber(keyOf(key), &changed)) return;
        if (changed) {
            // Cached line keys of both sides depend on the ignored start and end, so they are
            // dropped.
            engine::LineKeys::ClearLineKeys(sides);
            recompare = true;
        }
    }
    for (const char* key : {"TCFPTime", "TCSimilarity"})
        if (!storeNumber(keyOf(key))) return;
    const QString columns = control<QLineEdit>("E_TCIgnColumns")->text();
    // The column list is checked here, before storeAll below stores TCIgnColumns.
    if (!engine::LineKeys::IsValidColumnList(columns)) {
        refuse(QStringLiteral("Text Compare"),
               QStringLiteral("Invalid value (") + columns + QStringLiteral(") in field:\r\"") +
                   control<QCheckBox>("CB_TCIgnColumns")->text() +
                   QStringLiteral("\r\rUse only semicolon separated numbers or ranges (e.g. 2;5;10-17"));
        return;
    }
    // storeKey(...) is evaluated before "|| changed", so every named key is stored even after one
    // has already reported a change.
    auto storeAll = [this](std::initializer_list<const char*> names) {
        bool changed = false;
        for (const char* key : names) changed = storeKey(keyOf(key)) || changed;
        return changed;
    };
    // Ignored columns, comment patterns and column ranges change what each line is compared by, so
    // the line keys and the fuzzy matrix are both dropped.
    if (storeAll({"TCIgnColumns", "TCIgnLnComPat", "TCIgnColRange", "TCIgnLineCom"})) {
        recompare = true;
        engine::LineKeys::ClearLineKeys(sides);
        view.Engines.Fuzzy->FuzzyClearMatrix();
    }
    if (storeAll({"TCIgnAllBl", "TCIgnLeadBl", "TCIgnTrailBl", "TCIgnEmptyLn", "TCFPEnabled"})) {
        engine::LineKeys::ClearLineKeys(sides);
        recompare = true;
    }
    if (storeKey(keyOf("TCIgnCase"))) {
        engine::LineKeys::ClearLineKeys(sides);
        // TCFPIgnCase is stored only at the next step, so this reads its old value. If fuzzy
        // matching already ignored case, its matrix does not depend on case. If TCFPIgnCase
        // changes too, the next step clears the matrix anyway.
        if (!s.TCFPIgnCase) view.Engines.Fuzzy->FuzzyClearMatrix();
        recompare = true;
    }
    if (storeAll({"TCFPIgnCase", "TCFPEnhance"})) {
        view.Engines.Fuzzy->FuzzyClearMatrix();
        recompare = true;
    }

    // 20: fixed file types decide how the files are read.
    for (const TKeyDescriptor& d : SettingsKeys())
        if (d.page == 7 && storeKey(d)) reload = true;
    // Uses the tolerance keys stored by the range steps at the start.
    access::FZSetTimeTolerance(s.FCIgnTimeDif, s.FCIgnDST);

    // 21: everything else, then what a few of those keys set off.
    for (const TKeyDescriptor& d : SettingsKeys())
        if (!storedByOwnStep(d)) storeKey(d);
    // The line number column is resized only while line numbers are shown.
    if (s.GSLineNr) rows.UpdateLineNumberWidth(folderView);
    applyFolders();
    if (s.PRLandscape != before.PRLandscape && main_) main_->Print().printSettingsChanged = true;
    if (s.BCOffsetAddr != before.BCOffsetAddr && binaryView) reload = true;
    config::ShowButtonHints() = s.GSShowHintDB;

    // 22: the look.
    const bool flat = control<QRadioButton>("RB_GSGUIStylePlain")->isChecked();
    // A style switch also resets the colour set index and reapplies the main window's colours and
    // this dialog's theme. With no main window, only the global flat flag is set.
    if (s.GSGUIStyle != (flat ? 1 : 0)) {
        s.GSGUIStyle = flat ? 1 : 0;
        if (main_)
            main_->loadIconSets();
        else
            config::FlatLook() = flat ? 1 : 0;
        s.COSetIdx = flat ? 10 : 2;
        if (main_) main_->applyColorScheme();
        ApplyTheme();
    }

    // 23: the access layer's own copies, size units and the views.
    access::FZSetPingOptions(s.ESUsePing, s.ESMaxPings, s.ESPingTimeOut);
    access::FZSetLargeFetch(s.TSLargeFetch);
    if (s.ICLastFrame != before.ICLastFrame) reload = true;
    if (s.GSBinaryUnits)
        config::SetBinarySizeUnits(s.GSForceMUnits);
    else
        config::SetDecimalSizeUnits();
    if (main_) {
        if (s.FCShowSession != before.FCShowSession) main_->Tabs().drawTabBar();
        if (s.FCHScroll != before.FCHScroll) main_->updateHScrollBar();
        // The layout job fits the images to the panes again.
        if (s.ICDoScale && !before.ICDoScale) main_->armTimer(ui::tjLayout, 50);
        if (viewType != ui::vtImage && !s.FCHScroll) main_->hScrollBar->setValue(1);
    }

    // 24: folder filter, time stamps, layout, tab size.
    auto& folders = view.FolderRowMaps;
    // Any view filter other than 0 hides equal rows.
    const auto hidesEqual = [](int filter) { return filter != 0; };
    // In folder view, the toolbar button is toggled only when the visible filter state differs
    // from the new key. Otherwise the filter is set directly (2 or 0) and the folder rows are
    // rebuilt.
    if (storeKey(keyOf("FCDifOnly"))) {
        if (folderView) {
            if (main_ && hidesEqual(folders.FolderViewFilter) != s.FCDifOnly) main_->TB_FILTERClick(main_->MenusToolbar().TB_FILTER);
        } else {
            folders.FolderViewFilter = s.FCDifOnly ? 2 : 0;
            folders.RebuildFolderRows();
        }
    }
    // dateFormatIdx is the dialog's chosen format index. At opening it is taken from the checked
    // RB_DTF button.
    if (dateFormatIdx != s.GSDateTimeFmt) {
        s.GSDateTimeFmt = dateFormatIdx;
        access::FZSetDateFormat(s.GSDateTimeFmt);
    }
    if (main_) {
        main_->arrangeLayout(viewType);
        // A new ruler setting draws the details anew, not from the row
        // they last showed.
        if (s.GSShowDPRuler != before.GSShowDPRuler) main_->refreshLayout();
        main_->Tabs().calcColumnLayout();
    }
    // Both keys are stored together and passed on. Only a text view needs to be read again.
    if (tabSize != s.TETabSize || maxColumns != s.TEMaxColumns) {
        s.TETabSize = tabSize;
        s.TEMaxColumns = maxColumns;
        access::FZSetTabSize(s.TETabSize, s.TEMaxColumns);
        if (textView) reload = true;
    }

    // 25 .. 27: the line filter and "Show only differences" of the views.
    // A view's filter "only differences" is 2; any filter but 0 hides rows
    // the way the filter button toggles.
    bool lineFilter = false;
    for (const TKeyDescriptor& d : SettingsKeys())
        if ((d.followUp & fuLineFilter) && storeKey(d)) lineFilter = true;
    storeAll({"TEHLCurLine", "TEMarkMod", "TEModCol"});
    // 0 means nothing to do. 1 re-applies the line filter through TB_FILTERClick(nullptr). 2
    // toggles the shown view's "only differences" through the toolbar button, and it overrides 1.
    int filterAction = lineFilter ? 1 : 0;
    // The filter button is used only for a view with two panes. In other views the filter value is
    // just stored.
    const bool twoPanes = !folderView && !stores.SinglePaneView && viewType != ui::vtImage;
    if (storeKey(keyOf("TCDifOnly"))) {
        if (twoPanes && textView) {
            if (hidesEqual(rows.TextViewFilter) != s.TCDifOnly) filterAction = 2;
        } else {
            rows.TextViewFilter = s.TCDifOnly ? 2 : 0;
        }
    }
    if (storeKey(keyOf("BCDifOnly"))) {
        if (twoPanes && binaryView) {
            if (hidesEqual(rows.BinaryViewFilter) != s.BCDifOnly) filterAction = 2;
        } else {
            rows.BinaryViewFilter = s.BCDifOnly ? 2 : 0;
        }
    }
    if (main_ && filterAction == 1) main_->TB_FILTERClick(nullptr);
    if (main_ && filterAction == 2) main_->TB_FILTERClick(main_->MenusToolbar().TB_FILTER);

    // 28 .. 30: read or compare again, then close or stay.
    if (textView && recompare) rows.FreeAllCharFlags();
    // Ok and Apply share this handler; only Ok closes the dialog.
    const bool ok = sender == fbOk;
    // self tells whether the dialog was deleted during the main window calls below. main is kept
    // in a local variable, so those calls never read main_ through a deleted dialog.
    QPointer<TF_SettingsNew> self(this);
    ui::TF_Main* main = main_;
    // Disabled while panes load or recompare, so no second click can start another apply.
    setEnabled(false);
    if (main) {
        // A reload wins over a recompare, because loading the panes again compares them anew.
        if (reload && !folderView) {
            main->Tabs().saveTabState();
            main->TextView().loadMissingPanes();
        } else {
            if (recompare && !folderView) main->TextView().recompare();
            main->Navigation().refreshSelection();
        }
    }
    if (ok) {
        // Closing goes through fbCancelClick, which also saves the position and the selected page.
        if (self) fbCancelClick();
        if (main) main->refreshView();
        return;
    }
    if (!self) return;
    setEnabled(true);
    // After Apply the dialog stays open and the archive field shows the cleaned list, e.g. "
    // *.ZIP;*.7z" becomes "*.7z;".
    control<QLineEdit>("E_ArchiveExt")->setText(s.ArchiveExt);
}

}  // namespace tandex::settings
