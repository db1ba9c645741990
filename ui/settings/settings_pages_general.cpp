// Pages 0 to 7: start-up, general, backups, confirmations, display and
// printer, text editor with its line filter, fixed file types; and the
// handlers that keep them consistent while the user edits.

#include <QColorDialog>
#include <QDateTime>
#include <QFileDialog>

#include "access/file_times.h"
#include "access/text_files.h"
#include "config/path_text.h"
#include "folder_picker.h"
#include "settings_dialog.h"
#include "settings_page_kit.h"
#include "ui/main/form_layout.h"
#include "ui/main/window_helpers.h"

namespace tandex::settings {

using namespace kit;

namespace {

const QString kBinaryUnitsMetric =
    QStringLiteral("Use binary representation and metric units (1 kB = 1024 Byte; Units: KB, MB, GB, TB, PB)");
const QString kBinaryUnitsIec =
    QStringLiteral("Use binary representation and units (1 KiB = 1024 Byte; Units: KiB, MiB, GiB, TiB, PiB)");
const QString kAndOrHint = QStringLiteral(" Right-click to toggle between AND and OR logic ");

// The file kinds of the fixed-type lists, after the empty first item.
constexpr int kFixedKinds[] = {5, 8, 7, 10, 9, 12, 11, 1};

}  // namespace

// Builds pages 0 to 7, each inside its own block so that local names like page, g and row can be
// reused. Widgets that the handlers below need later are stored in member pointers here. Each
// handler in this file reads one of those pointers, so this must run before any of them is called.
// Widgets that no handler reads are only created and named, not stored.
void TF_SettingsNew::createPagesGeneral() {
    // ---- 0 Startup -------------------------------------------------------------
    {
        // Each page is created by number and object name. The widgets that follow are put into
        // layouts that hang off this column.
        QVBoxLayout* page = PageColumn(newPage(0, "P_Startup"));
        QVBoxLayout* g = GroupColumn(Group(page, "GB_AutoLoad", QStringLiteral(" Startup: ")));
        Radio(g, "RB_AutoLoadNo", QStringLiteral("No automatic compare at startup"));
        Radio(g, "RB_AutoLoadFiles", QStringLiteral("Compare the last two compared files at startup"));
        Radio(g, "RB_AutoLoadFolders", QStringLiteral("Execute the last Folder Compare Session at startup"));
        QVBoxLayout* u = GroupColumn(Group(page, "GB_AutoUpdate", QStringLiteral(" Check for updates: ")));
        QHBoxLayout* row = Row(u);
        Label(row, "L_SUAutoUpdate", QStringLiteral("Check for a new version:"));
        // The combo's five entries are in a fixed order, so an entry's index is what tells them
        // apart.
        Combo(row, "CB_SUAutoUpdate",
              {QStringLiteral("Manually"), QStringLiteral("At every program start"), QStringLiteral("Once a day"),
               QStringLiteral("Once a week"), QStringLiteral("Once a month")},
              170);
        row->addStretch();
        Check(u, "CB_SUBetaVers", QStringLiteral("Check for beta versions"));
        page->addStretch();
    }

    // ---- 1 General ---------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(1, "P_General"));
        QVBoxLayout* v = GroupColumn(Group(page, "GB_View", QStringLiteral(" Program: ")));
        // The two nested columns let the check boxes sit side by side. Each column gets a small
        // fixed spacing of its own.
        QHBoxLayout* twoColumns = Row(v);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        left->setSpacing(config::ScaleDpi(2));
        right->setSpacing(config::ScaleDpi(2));
        twoColumns->addLayout(left);
        twoColumns->addLayout(right);
        Check(left, "CB_StatLine", QStringLiteral("Show status line"));
        Check(left, "CB_ShowLnNr", QStringLiteral("Show line numbers"));
        CB_DetailsPanel = Check(left, "CB_DetailsPanel", QStringLiteral("Show details panel"));
        // The ruler option sits in an indented row under the details-panel box.
        // CB_DetailsPanelClick enables it only while that box is ticked.
        CB_GSShowDPRuler = Check(Row(left, 18), "CB_GSShowDPRuler", QStringLiteral("Show a ruler in details panel"));
        cbGSShowHints = Check(right, "cbGSShowHints", QStringLiteral("Show hints"));
        // The hint option for deactivated items depends on cbGSShowHints. cbGSShowHintsClick keeps
        // it in step.
        cbGSShowHintDB = Check(Row(right, 18), "cbGSShowHintDB", QStringLiteral("Show hints of deactivated items"));
        Check(right, "cbGSAdaptivHT", QStringLiteral("Adaptive hover text "));
        Check(right, "CB_GSClrTmpFld", QStringLiteral("Delete all files in temp folder on exit"));
        CB_GSShowDiffBar =
            Check(v, "CB_GSShowDiffBar", QStringLiteral("Show thumbnail bar (difference overview bar)"));
        QHBoxLayout* bar = Row(v, 18);
        L_TNBarWidthTxt = Label(bar, "L_TNBarWidthTxt", QStringLiteral("Thumbnail bar width (Range: 10 .. 43):"));
        // With setMaxLength(2), no more than two digits can be typed, which is enough for the
        // stated range 10 to 43. The range itself is not checked in this file.
        E_GSTNBarWidth = Edit(bar, "E_GSTNBarWidth", 40);
        E_GSTNBarWidth->setMaxLength(2);
        bar->addStretch();
        // The three toggled connections tie each parent check box to the handler that enables or
        // disables its dependent controls.
        connect(CB_DetailsPanel, &QCheckBox::toggled, this, [this] { CB_DetailsPanelClick(); });
        connect(cbGSShowHints, &QCheckBox::toggled, this, [this] { cbGSShowHintsClick(); });
        connect(CB_GSShowDiffBar, &QCheckBox::toggled, this, [this] { CB_GSShowDiffBarClick(); });

        QHBoxLayout* temp = Row(v);
        Label(temp, "L_GSTempPath", QStringLiteral("Temp folder:"));
        E_GSTempPath = Edit(temp, "E_GSTempPath");
        // The button's OnClick callback receives the sender, which is ignored here.
        // fbSetTempPathClick finds the edit through E_GSTempPath.
        Button(temp, "fbSetTempPath", QStringLiteral("..."), 28)->OnClick = [this](QObject*) { fbSetTempPathClick(); };

        QHBoxLayout* looks = Row(page);
        QVBoxLayout* style = GroupColumn(Group(looks, "GB_GUIStyle", QStringLiteral(" GUI style: ")));
        QHBoxLayout* styleRow = Row(style);
        Radio(styleRow, "RB_GSGUIStyleClassic", QStringLiteral("Classic"));
        Radio(styleRow, "RB_GSGUIStylePlain", QStringLiteral("Flat"));
        QVBoxLayout* select = GroupColumn(Group(looks, "GB_LineSelect", QStringLiteral(" Line selection: ")));
        QHBoxLayout* selectRow = Row(select);
        Radio(selectRow, "RB_GSLineSelect", QStringLiteral("Single line"));
        Radio(selectRow, "RB_GSBlockSelect", QStringLiteral("Full block"));

        QVBoxLayout* units = GroupColumn(Group(page, "GB_SizeUnits", QStringLiteral(" Size units: ")));
        // The binary radio starts with the IEC caption (KiB). CB_MetricPrefixAlwaysClick swaps it
        // for the metric caption while the prefix box is ticked.
        RB_BinaryUnits = Radio(units, "RB_BinaryUnits", kBinaryUnitsIec);
        CB_MetricPrefixAlways = Check(Row(units, 18), "CB_MetricPrefixAlways",
                                      QStringLiteral("Use the metric units also for binary representations"));
        RB_MetricUnits = Radio(units, "RB_MetricUnits",
                               QStringLiteral("Use decimal representation and metric units (1 kB = 1000 Byte; Units: "
                                              "kB, MB, GB, TB, PB)"));
        // Both radios are connected because toggled fires on the button being switched off as well
        // as on the one being switched on. The handler reads RB_BinaryUnits directly, so repeated
        // calls give the same result.
        for (QRadioButton* b : {RB_BinaryUnits, RB_MetricUnits})
            connect(b, &QRadioButton::toggled, this, [this] { RB_MetricUnitsClick(); });
        connect(CB_MetricPrefixAlways, &QCheckBox::toggled, this, [this] { CB_MetricPrefixAlwaysClick(); });

        GB_DateTime = Group(page, "GB_DateTime", QStringLiteral(" Timestamp format: "));
        QVBoxLayout* dates = GroupColumn(GB_DateTime);
        // Buttons 0 and 1 go into the first row and 2 and 3 into the second, through i / 2. For
        // example, i = 3 gives row 1.
        QHBoxLayout* dateRows[2] = {Row(dates), Row(dates)};
        for (int i = 0; i < 4; ++i) {
            const QByteArray name = "RB_DTF" + QByteArray::number(i);
            // The captions start empty. showTimeExamples later fills each one with the current
            // time in format i.
            QRadioButton* b = Radio(dateRows[i / 2], name.constData(), QString(), i);
            RB_DTF[size_t(i)] = b;
            // The check on on filters out the toggled signal from the button being switched off.
            // That way dateFormatIdx only ever takes the index of the newly selected button.
            connect(b, &QRadioButton::toggled, this, [this, b](bool on) {
                if (on) RB_DTFxClick(b);
            });
        }
        page->addStretch();
    }

    // ---- 2 Backups -----------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(2, "P_Backups"));
        QVBoxLayout* when = GroupColumn(Group(page, "GB_BKWhen", QStringLiteral(" Backups: ")));
        Check(when, "CB_BKBeforeSave", QStringLiteral("Backup files before saving"));
        Check(when, "CB_BKBeforeCopy", QStringLiteral("Backup files before they are overwritten by a copy operation."));
        QVBoxLayout* names = GroupColumn(Group(page, "GB_BKNames", QStringLiteral(" Backup file names: ")));
        Radio(names, "RB_BKUseSequence",
              QStringLiteral("file.ext.~#~  (# = sequence number of the backup file: 1= latest, 9 = oldest)"));
        Radio(names, "RB_BKUseBAK", QStringLiteral("file.ext.bak"));
        QVBoxLayout* where = GroupColumn(Group(page, "GB_BKFolder", QStringLiteral(" Backup folder: ")));
        Check(where, "CB_BKUseFolder", QStringLiteral("Store backup files in the below folder:"));
        QHBoxLayout* folder = Row(where, 18);
        E_BKFolder = Edit(folder, "E_BKFolder");
        Button(folder, "fbBKFolder", QStringLiteral("..."), 28)->OnClick = [this](QObject*) { fbBKFolderClick(); };
        page->addStretch();
    }

    // ---- 3 Advanced: archives, FTP, cloud ---------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(3, "P_BackupsAdvanced"));
        // Each Kind entry gives the object names, captions, the member that receives the folder
        // edit, and the member function that opens its folder picker. This lets the three backup
        // groups be built by one loop.
        struct Kind {
            const char *group, *caption, *box, *boxCaption, *own, *standard, *field, *button;
            QLineEdit** edit;
            void (TF_SettingsNew::*pick)();
        };
        const Kind kinds[] = {
            {"GB_BKArc", " Files inside archives: ", "CB_BKArcEnable", "Enable backups for files inside archives",
             "RB_BKArcFolder", "RB_BKArcDefault", "E_BKArcFolder", "fbBKArcFolder", &E_BKArcFolder,
             &TF_SettingsNew::fbBKArcFolderClick},
            {"GB_BKFTP", " Files on FTP servers: ", "CB_BKFTPEnable", "Enable backups for files on FTP servers",
             "RB_BKFTPFolder", "RB_BKFTPDefault", "E_BKFTPFolder", "fbBKFTPFolder", &E_BKFTPFolder,
             &TF_SettingsNew::fbBKFTPFolderClick},
            {"GB_BKDBO", " Files on Dropbox: ", "CB_BKDBOEnable", "Enable backups for files on Dropbox",
             "RB_BKDBOFolder", "RB_BKDBODefault", "E_BKDBOFolder", "fbBKDBOFolder", &E_BKDBOFolder,
             &TF_SettingsNew::fbBKDBOFolderClick},
        };
        for (const Kind& k : kinds) {
            QVBoxLayout* g = GroupColumn(Group(page, k.group, QLatin1String(k.caption)));
            Check(g, k.box, QLatin1String(k.boxCaption));
            // The standard-settings radio is added before the own-folder radio, whatever their
            // order in the struct.
            Radio(Row(g, 18), k.standard, QStringLiteral("Use the standard backup settings (General -> Backups)"));
            Radio(Row(g, 18), k.own,
                  QStringLiteral("Use the standard backup settings but store the backup files in the below folder:"));
            // The folder edit is stored through the pointer-to-member-pointer. For example, the
            // first entry writes E_BKArcFolder, which fbBKArcFolderClick later passes to
            // pickFolder.
            QHBoxLayout* folder = Row(g, 36);
            *k.edit = Edit(folder, k.field);
            // The member-function pointer is copied into the lambda by value. The kinds array is
            // local and is gone once this function returns, but the button callback runs later.
            const auto pick = k.pick;
            Button(folder, k.button, QStringLiteral("..."), 28)->OnClick = [this, pick](QObject*) { (this->*pick)(); };
        }
        page->addStretch();
    }

    // ---- 4 Confirmations -------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(4, "P_Confirmations"));
        QVBoxLayout* g = GroupColumn(Group(page, "GB_Confirmations", QStringLiteral(" Confirmations: ")));
        Check(g, "CB_CFNestedArc", QStringLiteral("Confirm the extraction of nested archives into the temp folder"));
        Check(g, "CB_CFCopyLines",
              QStringLiteral("Confirm a direct copy of text lines between the comparison panes (text sync)"));
        Check(g, "cbCFOverwrite",
              QStringLiteral("Confirm the overwriting of existing text files when using the \"Save file as...\" "
                             "function"));
        Check(g, "cbCFDelConfig", QStringLiteral("Confirm deletion of FTP Profiles or Plug-In Configurations"));
        Check(g, "cbCFCMConflict", QStringLiteral("Ask me in case of compare mode conflicts"));
        page->addStretch();
    }

    // ---- 5 Display & Printer ------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(5, "P_Display"));
        QVBoxLayout* screen = GroupColumn(Group(page, "GB_Display", QStringLiteral(" Display: ")));
        QHBoxLayout* screenRow = Row(screen);
        Label(screenRow, "L_ScreenFont", QStringLiteral("Font of the comparison panes:"));
        Button(screenRow, "BB_Font", QStringLiteral("Font..."), 88)->OnClick = [this](QObject*) { BB_FontClick(); };
        screenRow->addStretch();
        QHBoxLayout* colorRow = Row(screen);
        Label(colorRow, "L_Colors", QStringLiteral("Color scheme:"));
        Button(colorRow, "BB_Colors", QStringLiteral("Colors..."), 88)->OnClick = [this](QObject*) {
            BB_ColorsClick();
        };
        colorRow->addStretch();

        QVBoxLayout* printer = GroupColumn(Group(page, "GB_Printer", QStringLiteral(" Printer: ")));
        QHBoxLayout* printRow = Row(printer);
        Label(printRow, "L_PrinterFont", QStringLiteral("Printer font:"));
        Button(printRow, "BB_PrnFont", QStringLiteral("Font..."), 88)->OnClick = [this](QObject*) {
            BB_PrnFontClick();
        };
        printRow->addStretch();
        QHBoxLayout* orientation = Row(printer);
        Radio(orientation, "RB_Portrait", QStringLiteral("Portrait"));
        Radio(orientation, "RB_Landscape", QStringLiteral("Landscape"));
        orientation->addStretch();
        QHBoxLayout* margins = Row(printer);
        Label(margins, "L_Margins", QStringLiteral("Page margins (mm):"));
        // Each pair holds the label text and the tooltip of one margin edit. The names and labels
        // arrays below line up with it by index.
        const std::pair<const char*, const char*> fields[] = {
            {"Left:", " Left page margin: (Range: 4 .. 50) "},
            {"Top:", " Top page margin: (Range: 12 .. 50) "},
            {"Right:", " Right page margin: (Range: 5 .. 50) "},
            {"Bottom:", " Bottom page margin: (Range: 4 .. 50) "},
        };
        const char* names[] = {"E_Left", "E_Top", "E_Right", "E_Bottom"};
        const char* labels[] = {"L_Left", "L_Top", "L_Right", "L_Bottom"};
        for (int i = 0; i < 4; ++i) {
            Label(margins, labels[i], QLatin1String(fields[i].first));
            // Two characters are enough for the largest stated margin, 50. The per-side lower
            // bounds in the tooltips are not checked here.
            Edit(margins, names[i], 32, QLatin1String(fields[i].second))->setMaxLength(2);
        }
        margins->addStretch();
        page->addStretch();
    }

    // ---- 6 Text Editor -------------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(6, "P_TextEditor"));
        page->setSpacing(config::ScaleDpi(3));
        // The enable check box lives in its own named widget with custom margins, rather than in a
        // Row of the page.
        pTEEnabled = named(new QWidget, "pTEEnabled");
        page->addWidget(pTEEnabled);
        auto* enabledRow = new QHBoxLayout(pTEEnabled);
        enabledRow->setContentsMargins(config::ScaleDpi(4), config::ScaleDpi(2), 0, config::ScaleDpi(2));
        cbTEEnabled = Check(enabledRow, "cbTEEnabled", QStringLiteral("Enable editing of text files"));
        connect(cbTEEnabled, &QCheckBox::toggled, this, [this] { cbTEEnabledClick(); });
        // The trim option is indented under the enable box. cbTEEnabledClick enables it only while
        // editing is turned on.
        CB_TETrimWSEOL =
            Check(Row(page, 22), "CB_TETrimWSEOL", QStringLiteral("Trim trailing white spaces when saving"));

        QHBoxLayout* twoColumns = Row(page, 4);
        auto* left = new QVBoxLayout;
        auto* right = new QVBoxLayout;
        for (QVBoxLayout* c : {left, right}) {
            c->setSpacing(config::ScaleDpi(1));
            twoColumns->addLayout(c);
        }
        Check(left, "CB_TECurBEOL", QStringLiteral("Allow cursor beyond End Of Line"));
        Check(left, "CB_TEUndoPastSave", QStringLiteral("Undo after save"));
        Check(left, "CB_TEAutoIndent", QStringLiteral("Auto indent"));
        Check(left, "CB_TEAutoHomeKey", QStringLiteral("Auto Home-Key behavior"));
        left->addStretch();
        CB_TEEnableLinks = Check(right, "CB_TEEnableLinks", QStringLiteral("Underline links"));
        // The double-click option depends on CB_TEEnableLinks. CB_TEEnableLinksClick keeps it
        // enabled only while links are underlined.
        CB_TELinkDblClk = Check(Row(right, 18), "CB_TELinkDblClk", QStringLiteral("Open links with Double Click"));
        Check(right, "CB_TEHLCurLine", QStringLiteral("Highlight current line"));
        QHBoxLayout* mark = Row(right);
        cbTEMarkMod = Check(mark, "cbTEMarkMod", QStringLiteral("Mark modified files with color:"));
        ColorPanel(mark, "pTEModCol");
        mark->addStretch();
        right->addStretch();
        connect(CB_TEEnableLinks, &QCheckBox::toggled, this, [this] { CB_TEEnableLinksClick(); });
        connect(cbTEMarkMod, &QCheckBox::toggled, this, [this] { CB_TEEnableLinksClick(); });
        Check(Row(page, 4), "CB_TEFindCurWord",
              QStringLiteral("Initialize 'Text to find/replace' with current word or selection"));

        QHBoxLayout* sizes = Row(page, 4);
        L_TabTxt = Label(sizes, "L_TabTxt", QStringLiteral("Tab size:"));
        // Two digits cover the tab range 2 to 16, and four digits cover the column range 64 to
        // 8192 on E_TEMaxColumns.
        Edit(sizes, "E_TETabSize", 32)->setMaxLength(2);
        L_TETabRange = Label(sizes, "L_TETabRange", QStringLiteral("(Range: 2 .. 16)"));
        sizes->addSpacing(config::ScaleDpi(16));
        lTEMaxColumns = Label(sizes, "lTEMaxColumns", QStringLiteral("Max columns per line (Range: 64 .. 8192):"));
        Edit(sizes, "E_TEMaxColumns", 46)->setMaxLength(4);
        sizes->addStretch();

        Label(Row(page, 4), "L_TEExtEditors", QStringLiteral("External Editor/Viewer:"));
        QHBoxLayout* editors = Row(page, 4);
        // Each entry names the label, edit and button of one external editor, plus the members
        // that receive the edit and button. The hint becomes the button's tooltip, and
        // pickExternalProgram uses it as the file dialog's title.
        const struct {
            const char *label, *caption, *field, *button, *hint;
            QLineEdit** edit;
            ui::TFlatButton2** pick;
        } externals[] = {
            {"L_TEExtEditor1", "#1:", "E_TEExtEditor1", "fbTEFindEditor1", " Select the first external Editor/Viewer... ",
             &E_TEExtEditor1, &fbTEFindEditor1},
            {"L_TEExtEditor2", "#2:", "E_TEExtEditor2", "fbTEFindEditor2", " Select a second external Editor/Viewer... ",
             &E_TEExtEditor2, &fbTEFindEditor2},
        };
        for (const auto& e : externals) {
            QHBoxLayout* row = editors;
            Label(row, e.label, QLatin1String(e.caption));
            *e.edit = Edit(row, e.field);
            *e.pick = Button(row, e.button, QStringLiteral("..."), 28, QLatin1String(e.hint));
        }
        // The OnClick callbacks are assigned after the loop, because fbTEFindEditor1 and
        // fbTEFindEditor2 are only set inside it.
        fbTEFindEditor1->OnClick = [this](QObject*) { fbTEFindEditor1Click(); };
        fbTEFindEditor2->OnClick = [this](QObject*) { fbTEFindEditor2Click(); };

        GB_HideShowLines = Group(page, "GB_HideShowLines", QStringLiteral(" Line Filter: "));
        QVBoxLayout* filter = GroupColumn(GB_HideShowLines);
        QHBoxLayout* head = Row(filter);
        Check(head, "cbTEFilterEna", QStringLiteral("Filter enabled"));
        head->addStretch();
        Check(head, "CB_TEMatchLFCase", QStringLiteral("Match case"));
        QHBoxLayout* how = Row(filter);
        Radio(how, "rbTEHideLines", QStringLiteral("Hide lines that..."));
        how->addSpacing(config::ScaleDpi(20));
        Radio(how, "rbTEShowLines", QStringLiteral("Show only lines that..."));
        how->addStretch();
        // Each condition row has a check box, a caption label, a text edit and a join label. The
        // members named here receive those widgets so that update_AND_OR_Logic and the mouse
        // handlers can reach them.
        const struct {
            const char *box, *label, *caption, *field, *andOr;
            QCheckBox** check;
            QLabel** condition;
            QLineEdit** edit;
            QLabel** join;
        } conditions[] = {
            {"cbTEHideLnStart", "lTEHideLnStart", "...begin with:", "E_TEHideTxStart", "lTEAndOr1", &cbTEHideLnStart,
             &lTEHideLnStart, &E_TEHideTxStart, &lTEAndOr1},
            {"cbTEHideLnWith", "lTEHideLnWith", "...contain:", "E_TEHideTxWith", "lTEAndOr2", &cbTEHideLnWith,
             &lTEHideLnWith, &E_TEHideTxWith, &lTEAndOr2},
            {"cbTEHideLnEnd", "lTEHideLnEnd", "...end with:", "E_TEHideTxEnd", nullptr, &cbTEHideLnEnd, &lTEHideLnEnd,
             &E_TEHideTxEnd, nullptr},
        };
        for (const auto& c : conditions) {
            QHBoxLayout* row = Row(filter);
            *c.check = Check(row, c.box, QString());
            *c.condition = Label(row, c.label, QLatin1String(c.caption));
            (*c.condition)->setFixedWidth(config::ScaleDpi(120));
            (*c.condition)->installEventFilter(this);
            *c.edit = Edit(row, c.field);
            // The last row has no join name, yet still gets an empty label of the same fixed
            // width. This keeps its edit as wide as the edits of the two rows above it.
            QLabel* join = Label(row, c.andOr ? c.andOr : "", c.andOr ? QStringLiteral("AND...") : QString());
            join->setFixedWidth(config::ScaleDpi(44));
            // Only the first two rows store their join label and filter its events. The spare
            // label on the third row has its object name cleared instead.
            if (c.join) {
                *c.join = join;
                join->installEventFilter(this);
            } else {
                join->setObjectName(QString());
            }
            // Ticking or clearing any of the three condition boxes recomputes which edits and join
            // labels are active.
            connect(*c.check, &QCheckBox::toggled, this, [this] { update_AND_OR_Logic(); });
        }
        page->addStretch();
    }

    // ---- 7 Fixed File Types -------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(7, "P_FixedFileTypes"));
        // The list starts with an empty item, so combo index 0 means no fixed type.
        // CB_FTFileTypeClick relies on this to disable the masks edit.
        QStringList kinds{QString()};
        for (int kind : kFixedKinds) kinds << access::FZFileKindText(kind);
        for (int i = 0; i < 4; ++i) {
            const QString n = QString::number(i + 1);
            // Object names use the 1-based n, for example GB_FTFileType1 to GB_FTFileType4. The
            // Tag property set below is 0-based.
            QVBoxLayout* g = GroupColumn(Group(page, ("GB_FTFileType" + n.toLatin1()).constData(),
                                               QStringLiteral(" Fixed file type ") + n + QStringLiteral(":  ")));
            QHBoxLayout* typeRow = Row(g);
            Label(typeRow, ("L_FTFileType" + n.toLatin1()).constData(), QStringLiteral("File type:"));
            QComboBox* box = Combo(typeRow, ("CB_FTFileType" + n.toLatin1()).constData(), kinds, 230);
            // Nine visible items cover the empty entry plus the eight kinds in kFixedKinds, so the
            // whole list shows without scrolling.
            box->setMaxVisibleItems(9);
            // The Tag holds the row index 0 to 3. CB_FTFileTypeClick reads it back to find the
            // matching entry in E_FTFiles.
            box->setProperty("Tag", i);
            typeRow->addStretch();
            QHBoxLayout* masksRow = Row(g);
            Label(masksRow, ("L_FTFiles" + n.toLatin1()).constData(), QStringLiteral("Files:"));
            QLineEdit* masks = Edit(masksRow, ("E_FTFiles" + n.toLatin1()).constData());
            masks->setToolTip(QStringLiteral(" File name masks, separated by \";\" (e.g. *.log;*.txt) "));
            CB_FTFileType[size_t(i)] = box;
            E_FTFiles[size_t(i)] = masks;
            connect(box, &QComboBox::currentIndexChanged, this, [this, box] { CB_FTFileTypeClick(box); });
        }
        page->addStretch();
    }
}

// ---- page 1 -------------------------------------------------------------------------

void TF_SettingsNew::CB_DetailsPanelClick() {
    // The ruler setting only applies with a details panel, so it follows that check box's state.
    CB_GSShowDPRuler->setEnabled(CB_DetailsPanel->isChecked());
}

void TF_SettingsNew::cbGSShowHintsClick() {
    cbGSShowHintDB->setEnabled(cbGSShowHints->isChecked());
}

// The width label and edit are enabled or disabled together, depending on whether the thumbnail
// bar is shown.
void TF_SettingsNew::CB_GSShowDiffBarClick() {
    const bool on = CB_GSShowDiffBar->isChecked();
    L_TNBarWidthTxt->setEnabled(on);
    E_GSTNBarWidth->setEnabled(on);
}

void TF_SettingsNew::RB_MetricUnitsClick() {
    // The metric-prefix option only modifies the binary representation. It is disabled whenever
    // the decimal radio is chosen.
    CB_MetricPrefixAlways->setEnabled(RB_BinaryUnits->isChecked());
}

void TF_SettingsNew::CB_MetricPrefixAlwaysClick() {
    // Only the caption changes here. Ticked, it shows the kB-style units; cleared, it shows the
    // KiB-style units.
    RB_BinaryUnits->setText(CB_MetricPrefixAlways->isChecked() ? kBinaryUnitsMetric : kBinaryUnitsIec);
}

void TF_SettingsNew::RB_DTFxClick(QObject* sender) {
    // dateFormatIdx takes the sender's Tag. A null sender leaves the previous index in place.
    if (sender) dateFormatIdx = sender->property("Tag").toInt();
}

void TF_SettingsNew::showTimeExamples() {
    // The four captions are rewritten between the lock and unlock calls on GB_DateTime. The unlock
    // then invalidates the group together with all its children.
    ui::LockWindowRedraw(GB_DateTime);
    // One timestamp is taken and used for all four formats, so the examples show the same moment.
    const access::FileTime now = access::FZDateTimeToFileTime(QDateTime::currentDateTime());
    for (int i = 0; i < 4; ++i) RB_DTF[size_t(i)]->setText(QStringLiteral(" ") + access::FZFileTimeTextIn(now, i));
    ui::UnlockWindowRedraw(GB_DateTime, ui::RDW_INVALIDATE | ui::RDW_ALLCHILDREN);
}

// Page 1 is the General page, which holds the GB_DateTime group with the timestamp examples.
void TF_SettingsNew::timDateTimeTimer() {
    // Only a shown page needs the clock; elsewhere the repaint is waste.
    if (SelectedPage() == 1) showTimeExamples();
}

void TF_SettingsNew::pickFolder(QLineEdit* field, const QString& title) {
    // The edit's current text is the starting folder. It is written back only when
    // SelectFolderDialog reports success, so cancelling keeps the old text.
    QString folder = field->text();
    if (SelectFolderDialog(title, QString(), folder, false, false, true)) field->setText(folder);
}

void TF_SettingsNew::fbSetTempPathClick() {
    pickFolder(E_GSTempPath, QStringLiteral("Select a temp folder"));
}

void TF_SettingsNew::fbBKFolderClick() {
    pickFolder(E_BKFolder, QStringLiteral("Select a backup folder"));
}

void TF_SettingsNew::fbBKArcFolderClick() {
    pickFolder(E_BKArcFolder, QStringLiteral("Select a backup folder for files in archives"));
}

void TF_SettingsNew::fbBKFTPFolderClick() {
    pickFolder(E_BKFTPFolder, QStringLiteral("Select a backup folder for FTP files"));
}

void TF_SettingsNew::fbBKDBOFolderClick() {
    pickFolder(E_BKDBOFolder, QStringLiteral("Select a backup folder for files on Dropbox"));
}

// ---- page 6 -------------------------------------------------------------------------

void TF_SettingsNew::cbTEEnabledClick() {
    CB_TETrimWSEOL->setEnabled(cbTEEnabled->isChecked());
}

void TF_SettingsNew::CB_TEEnableLinksClick() {
    CB_TELinkDblClk->setEnabled(CB_TEEnableLinks->isChecked());
}

bool TF_SettingsNew::pickExternalProgram(ui::TFlatButton2* button, QLineEdit* field) {
    // Any file may be a program here; there is no extension to offer.
    const QString chosen =
        QFileDialog::getOpenFileName(this, button->toolTip(), config::ExtractPathWithDelim(field->text()));
    // A cancelled dialog returns an empty string. In that case the edit is left untouched and
    // false is returned.
    if (chosen.isEmpty()) return false;
    field->setText(chosen);
    return true;
}

void TF_SettingsNew::fbTEFindEditor1Click() {
    pickExternalProgram(fbTEFindEditor1, E_TEExtEditor1);
}

void TF_SettingsNew::fbTEFindEditor2Click() {
    pickExternalProgram(fbTEFindEditor2, E_TEExtEditor2);
}

void TF_SettingsNew::lTEAndOrMouseDown(QLabel* label, int x) {
    // A label without a Tag property reads as 0, which is AND. When x is not positive, the tag is
    // kept and only the caption is refreshed from it.
    int tag = label->property("Tag").toInt();
    // Adding 1 and keeping the lowest bit flips 0 and 1. Any other stored value ends up as 0 or 1;
    // for example, 2 becomes 1.
    if (x > 0) tag = (tag + 1) & 1;
    label->setProperty("Tag", tag);
    label->setText(tag == 0 ? QStringLiteral("AND...") : QStringLiteral("OR..."));
}

void TF_SettingsNew::lTEHideLnMouseDown(QLabel* label, int x) {
    int tag = label->property("Tag").toInt();
    // Here every non-zero tag counts as set and flips to 0, while 0 flips to 1. Tag 1 means the
    // condition is negated.
    if (x > 0) tag = tag == 0 ? 1 : 0;
    label->setProperty("Tag", tag);
    QString caption = label->text();
    const QString notWord = QStringLiteral("NOT ");
    const qsizetype at = caption.indexOf(notWord);
    // The insert position 3 skips the leading three dots of the captions. For example,
    // "...contain:" becomes "...NOT contain:". The search for NOT keeps the word from being added
    // twice.
    if (tag != 0 && at < 0) caption.insert(3, notWord);
    if (tag == 0 && at >= 0) caption.remove(at, notWord.size());
    label->setText(caption);
    // The caption colour marks whether the condition is negated, with one colour for tag 1 and
    // another for tag 0.
    ui::SetLabelColor(label, tag != 0 ? 0x0000FF : 0x000000);
}

void TF_SettingsNew::lTEHideLnStartClick() {
    // Clicking a condition's caption label acts like clicking its check box.
    cbTEHideLnStart->toggle();
    update_AND_OR_Logic();
}

void TF_SettingsNew::lTEHideLnWithClick() {
    cbTEHideLnWith->toggle();
    update_AND_OR_Logic();
}

void TF_SettingsNew::lTEHideLnEndClick() {
    cbTEHideLnEnd->toggle();
    update_AND_OR_Logic();
}

void TF_SettingsNew::update_AND_OR_Logic() {
    const bool start = cbTEHideLnStart->isChecked();
    const bool with = cbTEHideLnWith->isChecked();
    const bool end = cbTEHideLnEnd->isChecked();
    // The first join label sits between the begin and contain conditions. It is active only when
    // both are ticked.
    const bool first = start && with;
    // The second join label links the end condition to whichever of the other two is ticked. For
    // example, with begin and end ticked and contain cleared, first is false and second is true.
    const bool second = end && (start || with);
    lTEAndOr1->setEnabled(first);
    // An inactive join label gets no tooltip, so the right-click hint appears only where toggling
    // AND and OR matters.
    lTEAndOr1->setToolTip(first ? kAndOrHint : QString());
    lTEAndOr2->setEnabled(second);
    lTEAndOr2->setToolTip(second ? kAndOrHint : QString());
    // Each text edit is usable only while its own condition box is ticked.
    E_TEHideTxStart->setEnabled(start);
    E_TEHideTxWith->setEnabled(with);
    E_TEHideTxEnd->setEnabled(end);
}

// ---- page 7 -------------------------------------------------------------------------

void TF_SettingsNew::CB_FTFileTypeClick(QObject* sender) {
    // A null sender gives -1, and so does any Tag outside 0 to 3. Both cases return before
    // indexing the four-entry arrays.
    const int row = sender ? sender->property("Tag").toInt() : -1;
    if (row < 0 || row > 3) return;
    // Index 0 is the empty first item, so the file-mask edit is enabled only once a real file type
    // is chosen.
    E_FTFiles[size_t(row)]->setEnabled(CB_FTFileType[size_t(row)]->currentIndex() > 0);
}

// ---- colour panels (pages 6 and 11) ----------------------------------------------------------

void TF_SettingsNew::pICEqColClick(QWidget* panel) {
    // The dialog starts from the panel's current Window palette colour. A cancelled dialog returns
    // an invalid colour, which leaves the panel unchanged.
    const QColor chosen = QColorDialog::getColor(panel->palette().color(QPalette::Window), this);
    if (!chosen.isValid()) return;
    // The colour is packed as 0x00BBGGRR, with red in the low byte. For example, red 255, green
    // 128 and blue 0 give 0x0080FF.
    const ui::TColor color = chosen.red() | (chosen.green() << 8) | (chosen.blue() << 16);
    // The packed value is kept in the panel's Color property as well as painted on it.
    panel->setProperty("Color", quint32(color));
    ui::SetPanelColor(panel, color);
}

}  // namespace tandex::settings
