// Pages 13 to 15: the FTP site profiles. The list and the profile data on
// page 13, the options of the shown profile on page 14, the address for
// anonymous logins on page 15; saving and deleting write the profiles at
// once, the connection test and the capability view go to the server of
// the saved profile.
//
// The handlers are wired to the user's own edits (textEdited, clicked,
// and index changes that code makes under a signal blocker), so loading a
// profile never counts as editing it and never runs the encryption
// handler's port rule over the loaded port.

#include <QApplication>
#include <QGridLayout>
#include <QListWidget>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextEdit>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/ftp_access.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/resource_archive.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "ftp_profile_texts.h"
#include "settings_dialog.h"
#include "settings_page_kit.h"
#include "settings_range.h"
#include "ui/main/form_layout.h"

namespace tandex::settings {

using namespace kit;

namespace {

// Caption and hint the test button returns to after a test; showFTPTestState swaps them for Abort
// while a test runs.
const QString kTestCaption = QStringLiteral("Test connection");
const QString kTestHint = QStringLiteral(" Test the connection with the saved profile ");
// Tooltip that showProfileControls gives the data channel box only for a visible, usable and
// encrypted FTP setting.
const QString kDataEncryptionHint =
    QStringLiteral(" Mark this option for encrypted data transfers, or \r unmark it for unencrypted clear data "
                   "transfers. \r\r Hint:\r Regardless of the selected encryption method, \r the control channel "
                   "(e.g. password exchange) \r is encrypted always!");
const QString kSslMissing = QStringLiteral(" OpenSSL libraries not found! ");
const QString kSaveCaption = QStringLiteral(" Save FTP Profile ");
// Index of "Implicit SSL/TLS" in the encryption combo; choosing it sets port 990.
constexpr int kImplicitTls = 1;
// Unscaled list width, used both for the fixed list width and for the grid cells fillProfileList
// computes.
constexpr int kListWidth = 466;

// Labels break their lines at "\n" only.
QString labelText(const QString& text) {
    QString shown = text;
    // Message texts use '\r' as their line break, which labels need as '\n'.
    shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return shown;
}

QLabel* warningLabel(QBoxLayout* into, const char* name, const QString& caption) {
    QLabel* label = Label(into, name, caption);
    // Warning labels start hidden; the handlers that find their condition show them.
    ui::SetLabelColor(label, 0x0000FF);
    label->hide();
    return label;
}

// The " OpenSSL libraries not found! " labels open their help topic.
QLabel* sslLabel(QBoxLayout* into, const char* name, QObject* filter) {
    QLabel* label = warningLabel(into, name, kSslMissing);
    // The "OpenSslHelp" property marks the label for the event filter installed with it, here the
    // dialog itself.
    label->setCursor(Qt::PointingHandCursor);
    label->setProperty("OpenSslHelp", true);
    label->installEventFilter(filter);
    return label;
}

QLabel* gridLabel(QGridLayout* grid, const char* name, const QString& caption, int row, int column) {
    auto* label = named(new QLabel(caption), name);
    // Plain text keeps captions from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    grid->addWidget(label, row, column);
    return label;
}

QLineEdit* gridEdit(QGridLayout* grid, const char* name, int row, int column, int width = 0) {
    auto* edit = named(new QLineEdit, name);
    // Width 0 leaves the edit free to stretch with its column.
    if (width > 0) edit->setFixedWidth(config::ScaleDpi(width));
    grid->addWidget(edit, row, column);
    return edit;
}

// Shows the caption and message that a refused range check carries; callers return right after.
void showRangeRefusal(const TRangeCheck& check) {
    config::showMessage(check.caption, check.message, config::MsgKind::Warning, config::mbOK, config::mrOk);
}

}  // namespace

// Builds pages 13, 14 and 15 once, each in its own block, wiring each handler after its widgets
// exist; openFtpPages fills them later.
void TF_SettingsNew::createPagesFtp() {
    // ---- 13 FTP Profiles ------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(13, "P_FTP"));
        QHBoxLayout* head = Row(page);
        Label(head, "L_FTPProfiles", QStringLiteral("Stored FTP Profiles:"));
        head->addStretch();
        // Shown only while a new profile is being named and every profile slot is in use.
        L_MaxReached = warningLabel(head, "L_MaxReached", QStringLiteral("No further profile possible!"));

        LB_FTPProfiles = named(new QListWidget, "LB_FTPProfiles");
        // Ten rows a column; the eleventh profile opens the second column.
        LB_FTPProfiles->setFlow(QListView::TopToBottom);
        LB_FTPProfiles->setWrapping(true);
        LB_FTPProfiles->setResizeMode(QListView::Adjust);
        LB_FTPProfiles->setUniformItemSizes(true);
        LB_FTPProfiles->setSelectionMode(QAbstractItemView::SingleSelection);
        LB_FTPProfiles->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        LB_FTPProfiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // As wide as the page inside its margins, so the columns can be
        // sized before the page was ever shown.
        LB_FTPProfiles->setFixedWidth(config::ScaleDpi(kListWidth));
        page->addWidget(LB_FTPProfiles);

        GB_FTPProfileData = Group(page, "GB_FTPProfileData", QStringLiteral(" Profile data: "));
        auto* grid = new QGridLayout(GB_FTPProfileData);
        grid->setContentsMargins(config::ScaleDpi(8), config::ScaleDpi(4), config::ScaleDpi(8), config::ScaleDpi(6));
        grid->setHorizontalSpacing(config::ScaleDpi(6));
        grid->setVerticalSpacing(config::ScaleDpi(3));
        gridLabel(grid, "L_FTPProfileName", QStringLiteral("Profilename:"), 0, 0);
        E_FTPProfileName = gridEdit(grid, "E_FTPProfileName", 0, 1);
        E_FTPProfileName->setMaxLength(50);
        gridLabel(grid, "L_FTPServerName", QStringLiteral("Hostname:"), 1, 0);
        E_FTPServerName = gridEdit(grid, "E_FTPServerName", 1, 1);
        gridLabel(grid, "L_FTPPortNumber", QStringLiteral("Portnumber:"), 1, 2);
        // The port edit is 56 scaled pixels wide and takes at most five digits; getValue checks
        // the range 1..65535 on Save.
        E_FTPPortNumber = gridEdit(grid, "E_FTPPortNumber", 1, 3, 56);
        E_FTPPortNumber->setMaxLength(5);
        E_FTPPortNumber->setToolTip(QStringLiteral(" FTP Port number (Range: 1 .. 65535) "));
        L_FTPUserName = gridLabel(grid, "L_FTPUserName", QStringLiteral("Username:"), 2, 0);
        E_FTPUserName = gridEdit(grid, "E_FTPUserName", 2, 1);
        // labelText turns the '\r' into a line break for the two-line caption.
        CB_FTPAnonymous = named(new QCheckBox(labelText(QStringLiteral(" Anonymous\r login"))), "CB_FTPAnonymous");
        grid->addWidget(CB_FTPAnonymous, 2, 2, 1, 2);
        L_FTPPassWord = gridLabel(grid, "L_FTPPassWord", QStringLiteral("Password:"), 3, 0);
        E_FTPPassWord = gridEdit(grid, "E_FTPPassWord", 3, 1);
        E_FTPPassWord->setMaxLength(150);
        CB_FTPHidePW = named(new QCheckBox(QStringLiteral(" Hide Password")), "CB_FTPHidePW");
        grid->addWidget(CB_FTPHidePW, 3, 2, 1, 2);

        gridLabel(grid, "L_FTPProtocol", QStringLiteral("Protocol:"), 4, 0);
        auto* protocolRow = new QHBoxLayout;
        protocolRow->setSpacing(config::ScaleDpi(6));
        grid->addLayout(protocolRow, 4, 1, 1, 3);
        // Protocol index 0, 1 or 2 is stored as field 5; only index 0 shows the encryption
        // controls.
        CB_FTPProtocol = Combo(protocolRow, "CB_FTPProtocol",
                               {QStringLiteral("FTP"), QStringLiteral("SFTP"), QStringLiteral("SCP")}, 64);
        L_EncryptionTit = Label(protocolRow, "L_EncryptionTit", QStringLiteral("Encryption:"));
        // Encryption index 0 to 3 is stored as field 6; any index above 0 enables data channel
        // encryption.
        CB_FTPEncryption = Combo(protocolRow, "CB_FTPEncryption",
                                 {QStringLiteral("No encryption"), QStringLiteral("Implicit SSL/TLS"),
                                  QStringLiteral("Explicite SSL/TLS (if server supports it)"),
                                  QStringLiteral("Explicite SSL/TLS (required)")});
        CB_FTPEncryption->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);

        auto* optionRow = new QHBoxLayout;
        optionRow->setSpacing(config::ScaleDpi(6));
        grid->addLayout(optionRow, 5, 1, 1, 3);
        CB_DataEncryption = Check(optionRow, "CB_DataEncryption", QStringLiteral("Data channel encryption"));
        L_ProtocoolNotAvailable =
            warningLabel(optionRow, "L_ProtocoolNotAvailable",
                         QStringLiteral("This protocol is not yet supported, but it is planned for next releases!"));
        L_ProtocoolNotAvailable->setWordWrap(true);
        optionRow->addStretch();
        // Shown by LB_FTPProfilesClick when FZSslAvailable reports no SSL support.
        L_SSHDLLsNotFound1 = sslLabel(optionRow, "L_SSHDLLsNotFound1", this);

        auto* buttons = new QHBoxLayout;
        buttons->setSpacing(config::ScaleDpi(8));
        grid->addLayout(buttons, 6, 0, 1, 4);
        buttons->addStretch();
        fbNewProfile = Button(buttons, "fbNewProfile", QStringLiteral("New"), 72);
        B_SaveProfile = Button(buttons, "B_SaveProfile", QStringLiteral("Save"), 72);
        fbFTPDelProfile = Button(buttons, "fbFTPDelProfile", QStringLiteral("Delete"), 72);
        grid->setColumnStretch(1, 1);

        QHBoxLayout* test = Row(page);
        fbFTPTest = Button(test, "fbFTPTest", kTestCaption, 120, kTestHint);
        // Height 26, matching the result label's minimum height.
        fbFTPTest->SetHeight(26);
        L_FTPTestResult = Label(test, "L_FTPTestResult", QString());
        L_FTPTestResult->setMinimumHeight(config::ScaleDpi(26));
        // The three-line results grow the row; the button keeps its height.
        test->setAlignment(fbFTPTest, Qt::AlignTop);
        test->addStretch();
        page->addStretch();

        // Row -1, reached when no item is current, loads nothing.
        connect(LB_FTPProfiles, &QListWidget::currentRowChanged, this, [this](int row) {
            if (row >= 0) LB_FTPProfilesClick(LB_FTPProfiles);
        });
        // The name goes through E_FTPProfileNameChange, so the full-list warning is checked on
        // each edit.
        connect(E_FTPProfileName, &QLineEdit::textEdited, this, [this] { E_FTPProfileNameChange(); });
        // Each edit passes itself as sender; FTPProfileDataChange treats only the protocol combo
        // specially.
        for (QLineEdit* e : {E_FTPServerName, E_FTPPortNumber, E_FTPUserName, E_FTPPassWord})
            connect(e, &QLineEdit::textEdited, this, [this, e] { FTPProfileDataChange(e); });
        // The protocol combo passes itself as sender, which makes FTPProfileDataChange reset
        // encryption when FTP is chosen.
        connect(CB_FTPProtocol, &QComboBox::currentIndexChanged, this, [this] { FTPProfileDataChange(CB_FTPProtocol); });
        // An encryption choice goes through its own handler, which rewrites the port first.
        connect(CB_FTPEncryption, &QComboBox::currentIndexChanged, this, [this] { FTPProfileDataChangeEncryption(); });
        connect(CB_DataEncryption, &QCheckBox::clicked, this, [this] { FTPProfileDataChange(CB_DataEncryption); });
        connect(CB_FTPAnonymous, &QCheckBox::clicked, this, [this] { CB_FTPAnonymousClick(); });
        // toggled also follows states set in code, so openFtpPages' setChecked can already set the
        // echo mode; it calls the handler itself as well, for when the state did not change.
        connect(CB_FTPHidePW, &QCheckBox::toggled, this, [this] { CB_FTPHidePWClick(); });
        fbNewProfile->OnClick = [this](QObject*) { fbNewProfileClick(); };
        B_SaveProfile->OnClick = [this](QObject* sender) { B_SaveProfileClick(sender); };
        fbFTPDelProfile->OnClick = [this](QObject*) { fbFTPDelProfileClick(); };
        fbFTPTest->OnClick = [this](QObject*) { fbFTPTestClick(); };
    }

    // ---- 14 Protocol --------------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(14, "P_FTPProtOptions"));
        CB_FTPPassive = Check(page, "CB_FTPPassive", QStringLiteral("Passive mode"));
        QHBoxLayout* versions = Row(page);
        QHBoxLayout* ip = Row(GroupColumn(Group(versions, "GB_IPVersion", QStringLiteral(" IP Version: "))));
        RB_IPV4 = Radio(ip, "RB_IPV4", QStringLiteral("IP v4"));
        RB_IPV6 = Radio(ip, "RB_IPV6", QStringLiteral("IP v6"));
        ip->addStretch();
        QVBoxLayout* ssl = GroupColumn(Group(versions, "GB_SSLVersion", QStringLiteral(" SSH Version: ")));
        QHBoxLayout* sslRow = Row(ssl);
        // Tags 1, 2, 3 and 0 are the values stored in field 8 and matched when a profile loads.
        RB_SSLV1 = Radio(sslRow, "RB_SSLV1", QStringLiteral("v1"), 1);
        RB_SSLV2 = Radio(sslRow, "RB_SSLV2", QStringLiteral("v2"), 2);
        RB_SSLV3 = Radio(sslRow, "RB_SSLV3", QStringLiteral("v3"), 3);
        RB_SSLVAuto = Radio(sslRow, "RB_SSLVAuto", QStringLiteral("Auto"), 0);
        sslRow->addStretch();
        L_SSLDLLsNotFound2 = sslLabel(ssl, "L_SSLDLLsNotFound2", this);
        versions->setStretch(0, 2);
        versions->setStretch(1, 3);

        QVBoxLayout* times = GroupColumn(Group(page, "GB_FTPTimeouts", QStringLiteral(" Timeouts: ")));
        // One row per timeout: label name, caption, edit name, and the members that receive the
        // created widgets.
        const struct {
            const char *label, *caption, *field;
            QLabel** labelOut;
            QLineEdit** fieldOut;
        } timeouts[] = {
            {"L_FTPConnTimeout", "Server connect timeout (Range: 1 .. 120):", "E_FTPConnTimeout", &L_FTPConnTimeout,
             &E_FTPConnTimeout},
            {"L_FTPReadTimeout", "Server transfer timeout (Range: 1 .. 120):", "E_FTPReadTimeout", &L_FTPReadTimeout,
             &E_FTPReadTimeout},
        };
        for (const auto& t : timeouts) {
            // A fixed label width of 250 scaled pixels lines the two edits up under each other.
            QHBoxLayout* row = Row(times);
            *t.labelOut = Label(row, t.label, QLatin1String(t.caption));
            (*t.labelOut)->setFixedWidth(config::ScaleDpi(250));
            *t.fieldOut = Edit(row, t.field, 40);
            (*t.fieldOut)->setMaxLength(3);
            Label(row, "", QStringLiteral("s"));
            row->addStretch();
        }
        QVBoxLayout* stamps =
            GroupColumn(Group(page, "GB_FTPTimestamps", QStringLiteral(" Update of remote file timestamps: ")));
        cbFTPSetRTS = Check(stamps, "cbFTPSetRTS", QStringLiteral("Server supports timestamp updates"));
        cbFTPUTIME3 = Check(stamps, "cbFTPUTIME3", QStringLiteral("UTIME requires 3 timestamp parameters"));

        QHBoxLayout* viewer = Row(page);
        auto* viewerButtons = new QVBoxLayout;
        viewerButtons->setSpacing(config::ScaleDpi(8));
        viewer->addLayout(viewerButtons);
        fbFTPCapabilities = Button(viewerButtons, "fbFTPCapabilities", QStringLiteral("    Server\rCapabilities"), 96);
        fbFTPHelp = Button(viewerButtons, "fbFTPHelp", QStringLiteral("   Server\rCommands "), 96);
        // Both viewer buttons share one handler, which tells by the sender whether to ask for the
        // commands or the capabilities.
        for (ui::TFlatButton2* b : {fbFTPCapabilities, fbFTPHelp}) {
            b->SetHeight(40);
            b->OnClick = [this, b](QObject*) { fbFTPCapabilitiesClick(b); };
        }
        viewerButtons->addStretch();
        reFTPCapabilities = named(new QTextEdit, "reFTPCapabilities");
        reFTPCapabilities->setReadOnly(true);
        reFTPCapabilities->setAcceptRichText(false);
        reFTPCapabilities->setLineWrapMode(QTextEdit::NoWrap);
        // Tab stops of 48 scaled pixels line up tab-separated columns in the shown lines.
        reFTPCapabilities->setTabStopDistance(config::ScaleDpi(48));
        viewer->addWidget(reFTPCapabilities, 1);
        // The viewer row takes all the height left on the page.
        page->setStretch(page->indexOf(viewer), 1);

        // Page 14's options mark the shown profile modified and disable the test just like the
        // fields on page 13.
        connect(CB_FTPPassive, &QCheckBox::clicked, this, [this] { FTPProfileDataChange(CB_FTPPassive); });
        for (QLineEdit* e : {E_FTPConnTimeout, E_FTPReadTimeout})
            connect(e, &QLineEdit::textEdited, this, [this, e] { FTPProfileDataChange(e); });
        for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{cbFTPSetRTS, cbFTPUTIME3, RB_IPV4, RB_IPV6,
                                                                           RB_SSLV1, RB_SSLV2, RB_SSLV3, RB_SSLVAuto})
            connect(b, &QAbstractButton::clicked, this, [this, b] { FTPProfileDataChange(b); });
    }

    // ---- 15 General ---------------------------------------------------------------------
    {
        QVBoxLayout* page = PageColumn(newPage(15, "P_FTPGeneral"));
        Label(page, "L_FTPGeneralInfo", QStringLiteral("The settings of this page are used for all FTP Profiles!"));
        QHBoxLayout* mail = Row(GroupColumn(Group(page, "GB_FTPAnonymous", QStringLiteral(" Anonymous login: "))));
        Label(mail, "L_FTPAnonymousEmail", QStringLiteral("Email address:"));
        E_FTPAnonymousEmail = Edit(mail, "E_FTPAnonymousEmail");
        page->addStretch();
    }
}

// ---- opening --------------------------------------------------------------------------

void TF_SettingsNew::openFtpPages() {
    // Order: the password echo, the shared email, the list, then the shown profile, loaded without
    // the unsaved-edits question; Save ends disabled and unmodified.
    const auto& s = config::AppSettings();
    CB_FTPHidePW->setChecked(s.FTPHidePW);
    CB_FTPHidePWClick();
    E_FTPAnonymousEmail->setText(s.FTPAnoEmail);
    fillProfileList();
    LB_FTPProfilesClick(nullptr);
    fbFTPDelProfile->SetEnabled(LB_FTPProfiles->count() > 0);
    B_SaveProfile->SetEnabled(false);
    setProfileModified(false);
}

// ---- the list -------------------------------------------------------------------------

void TF_SettingsNew::fillProfileList() {
    // Lists profiles from slot 0 up to the first empty one, all under one signal blocker, and
    // clamps FTPProfIdx into the list: with 2 profiles an index of 4 becomes 1.
    auto& s = config::AppSettings();
    const QSignalBlocker block(LB_FTPProfiles);
    const int selected = LB_FTPProfiles->currentRow();
    LB_FTPProfiles->clear();
    for (int i = 0; i < config::FtpProfileCount && !s.FTPProfile[size_t(i)].isEmpty(); ++i)
        LB_FTPProfiles->addItem(FtpProfileListItem(i));
    const int count = LB_FTPProfiles->count();
    if (s.FTPProfIdx >= count) s.FTPProfIdx = qMax(count - 1, 0);

    // One column of ten rows, or two columns side by side.
    const int frame = LB_FTPProfiles->frameWidth();
    const int rowHeight = LB_FTPProfiles->fontMetrics().height() + config::ScaleDpi(1);
    // The height fits exactly kFtpListColumnRows rows, whatever the count.
    LB_FTPProfiles->setFixedHeight(rowHeight * kFtpListColumnRows + 2 * frame + 1);
    const int width = config::ScaleDpi(kListWidth) - 2 * frame;
    // Cells get the full inner width, or half of it once the count exceeds one column: 466 scaled
    // pixels with a 1 px frame give 464 or 232.
    LB_FTPProfiles->setGridSize(QSize(count > kFtpListColumnRows ? width / 2 : width, rowHeight));

    // The row selected before the rebuild wins while it still exists; otherwise FTPProfIdx is
    // used, and an empty list gets no row.
    const int row = selected >= 0 && selected < count ? selected : s.FTPProfIdx;
    if (row < count) LB_FTPProfiles->setCurrentRow(row);
}

void TF_SettingsNew::LB_FTPProfilesClick(QObject* sender) {
    auto& s = config::AppSettings();
    if (sender) {
        // The question's Save must write the edits into the profile they
        // were made on, not into the one just clicked.
        const int clicked = LB_FTPProfiles->currentRow();
        if (profileModified()) {
            {
                const QSignalBlocker block(LB_FTPProfiles);
                LB_FTPProfiles->setCurrentRow(ftpShownProfile_);
                // With a new, unsaved profile no row was shown, so the selection is also cleared
                // while the question is up.
                if (ftpShownProfile_ < 0) LB_FTPProfiles->clearSelection();
            }
            // Cancel keeps the old profile's row and its edits.
            if (!confirmProfileSaved()) return;
            const QSignalBlocker block(LB_FTPProfiles);
            LB_FTPProfiles->setCurrentRow(clicked);
        }
    }
    // Capabilities shown so far belong to the profile being left.
    reFTPCapabilities->clear();
    s.FTPProfIdx = qMax(LB_FTPProfiles->currentRow(), 0);
    const int count = LB_FTPProfiles->count();
    // ftpShownProfile_ is -1 only for an empty list; FTPProfIdx stays at 0 then.
    ftpShownProfile_ = count > 0 ? s.FTPProfIdx : -1;
    const int p = s.FTPProfIdx;
    // field(n) is field n of stored profile p as FtpProfileField returns it, so the editor shows
    // the saved state, not earlier edits.
    const auto field = [p](int n) { return config::FtpProfileField(p, n); };
    const auto flag = [&](int n) { return field(n) == QLatin1String("1"); };

    E_FTPProfileName->setText(field(0));
    E_FTPServerName->setText(field(1));
    E_FTPPortNumber->setText(field(3));
    E_FTPUserName->setText(field(17));
    // Save stores the password scrambled by ScrambleText; it is unscrambled only for the edit.
    E_FTPPassWord->setText(config::UnscrambleText(field(4)));
    {
        const QSignalBlocker protocol(CB_FTPProtocol);
        const QSignalBlocker encryption(CB_FTPEncryption);
        // Stored indices are clamped to each combo's range: a protocol field of 7 selects index 2,
        // and text that is no number selects 0.
        CB_FTPProtocol->setCurrentIndex(qBound(0, field(5).toInt(), 2));
        CB_FTPEncryption->setCurrentIndex(qBound(0, field(6).toInt(), 3));
    }
    CB_DataEncryption->setChecked(flag(9));
    CB_FTPAnonymous->setChecked(flag(10));
    E_FTPConnTimeout->setText(field(11));
    E_FTPReadTimeout->setText(field(12));
    CB_FTPPassive->setChecked(flag(13));
    cbFTPSetRTS->setChecked(flag(14));
    cbFTPUTIME3->setChecked(flag(15));
    (field(7) == QLatin1String("0") ? RB_IPV4 : RB_IPV6)->setChecked(true);
    // Field 7 "0" selected IPv4 above, any other text IPv6. Field 8 is matched against the radios'
    // Tags; with no match the previous profile's choice stays checked.
    const QString method = field(8);
    for (QRadioButton* b : {RB_SSLVAuto, RB_SSLV1, RB_SSLV2, RB_SSLV3})
        if (method == QString::number(b->property("Tag").toInt())) b->setChecked(true);

    // Without SSL support the encryption choice, the SSH version radios and the "fbDBLogin" button
    // are disabled and the warning labels shown; controls that control<> does not find are
    // skipped.
    const bool ssl = access::FZSslAvailable();
    CB_FTPEncryption->setEnabled(ssl);
    if (!ssl) {
        for (QLabel* l : {L_SSHDLLsNotFound1, L_SSLDLLsNotFound2, control<QLabel>("L_SSLDLLsNotFound3")})
            if (l) l->show();
        for (QRadioButton* b : {RB_SSLV1, RB_SSLV2, RB_SSLV3, RB_SSLVAuto}) b->setEnabled(false);
        if (auto* grant = control<ui::TFlatButton2>("fbDBLogin")) grant->SetEnabled(false);
    }
    showProfileControls();

    B_SaveProfile->SetEnabled(false);
    setProfileModified(false);
    L_MaxReached->hide();
    // State 0 disables the test button when there is no profile; state 1 offers the test for the
    // loaded, saved profile.
    if (count == 0) {
        showFTPTestState(0);
    } else {
        const QSignalBlocker block(LB_FTPProfiles);
        LB_FTPProfiles->setCurrentRow(s.FTPProfIdx);
        showFTPTestState(1);
    }
    fbNewProfile->SetEnabled(count < config::FtpProfileCount);
    fbFTPDelProfile->SetEnabled(count > 0);
}

// ---- editing --------------------------------------------------------------------------

bool TF_SettingsNew::profileModified() const {
    // The unsaved-edits mark lives in the Save button's "Tag" property.
    return B_SaveProfile->property("Tag").toInt() == 1;
}

void TF_SettingsNew::setProfileModified(bool modified) {
    B_SaveProfile->setProperty("Tag", modified ? 1 : 0);
}

void TF_SettingsNew::showProfileControls() {
    // Encryption controls appear only for FTP; the other protocols show the not-available label
    // instead.
    const bool ftp = CB_FTPProtocol->currentIndex() == 0;
    CB_FTPEncryption->setVisible(ftp);
    L_EncryptionTit->setVisible(ftp);
    CB_DataEncryption->setVisible(ftp);
    L_ProtocoolNotAvailable->setVisible(!ftp);
    const bool encrypted = CB_FTPEncryption->currentIndex() > 0;
    // Data channel encryption is usable only with an encryption choice above 0, and its hint
    // appears only when that choice is shown, enabled and encrypted.
    CB_DataEncryption->setEnabled(encrypted);
    CB_DataEncryption->setToolTip(ftp && CB_FTPEncryption->isEnabled() && encrypted ? kDataEncryptionHint
                                                                                    : QString());
    // An anonymous login disables the user and password fields and their labels; their contents
    // are kept.
    const bool withUser = !CB_FTPAnonymous->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{E_FTPUserName, E_FTPPassWord, L_FTPUserName, L_FTPPassWord})
        w->setEnabled(withUser);
}

void TF_SettingsNew::updateProfileSave() {
    const auto filled = [](const QLineEdit* e) { return !e->text().isEmpty(); };
    // Save needs a name, host and port, a user name unless the login is anonymous, and a hidden
    // full-list warning; the password may stay empty.
    B_SaveProfile->SetEnabled(filled(E_FTPProfileName) && filled(E_FTPServerName) && filled(E_FTPPortNumber) &&
                              (filled(E_FTPUserName) || CB_FTPAnonymous->isChecked()) && L_MaxReached->isHidden());
}

void TF_SettingsNew::FTPProfileDataChange(QObject* sender) {
    // Any change marks the profile modified and drops the test result, since the test runs on the
    // saved profile, not on these edits.
    setProfileModified(true);
    // Switching back to FTP resets encryption to none under a blocker, so the encryption handler's
    // port rule does not run and the typed port stays.
    if (sender == CB_FTPProtocol && CB_FTPProtocol->currentIndex() == 0) {
        const QSignalBlocker block(CB_FTPEncryption);
        CB_FTPEncryption->setCurrentIndex(0);
        CB_DataEncryption->setChecked(false);
    }
    showProfileControls();
    updateProfileSave();
    showFTPTestState(0);
}

void TF_SettingsNew::FTPProfileDataChangeEncryption() {
    const int choice = CB_FTPEncryption->currentIndex();
    // Implicit TLS gets port 990 and every other choice gets port 21, replacing whatever port was
    // typed; data encryption is checked for any choice above 0.
    E_FTPPortNumber->setText(choice == kImplicitTls ? QStringLiteral("990") : QStringLiteral("21"));
    CB_DataEncryption->setChecked(choice > 0);
    FTPProfileDataChange(CB_FTPEncryption);
}

void TF_SettingsNew::CB_FTPAnonymousClick() {
    FTPProfileDataChange(CB_FTPAnonymous);
}

// A full list leaves no slot for a new profile; renaming the one shown
// stays possible.
void TF_SettingsNew::E_FTPProfileNameChange() {
    // With every slot used, naming a new profile shows the warning, which keeps Save disabled
    // through updateProfileSave.
    L_MaxReached->setVisible(LB_FTPProfiles->count() >= config::FtpProfileCount && LB_FTPProfiles->currentRow() < 0);
    FTPProfileDataChange(E_FTPProfileName);
}

void TF_SettingsNew::CB_FTPHidePWClick() {
    E_FTPPassWord->setEchoMode(CB_FTPHidePW->isChecked() ? QLineEdit::Password : QLineEdit::Normal);
}

// ---- new, save, delete ------------------------------------------------------------------

void TF_SettingsNew::fbNewProfileClick() {
    // Cancel in the question keeps the shown profile and its edits.
    if (!confirmProfileSaved()) return;
    {
        const QSignalBlocker block(LB_FTPProfiles);
        LB_FTPProfiles->setCurrentRow(-1);
        LB_FTPProfiles->clearSelection();
    }
    ftpShownProfile_ = -1;
    // Only these texts, the port, the two combos and the anonymous box are reset; page 14's
    // options carry over to the new profile.
    for (QLineEdit* e : {E_FTPProfileName, E_FTPServerName, E_FTPUserName, E_FTPPassWord}) e->clear();
    E_FTPPortNumber->setText(QStringLiteral("21"));
    {
        const QSignalBlocker protocol(CB_FTPProtocol);
        const QSignalBlocker encryption(CB_FTPEncryption);
        // Both combos are set under blockers, so neither the protocol rule nor the port rule runs,
        // and the port stays 21.
        CB_FTPProtocol->setCurrentIndex(0);
        CB_FTPEncryption->setCurrentIndex(0);
    }
    CB_FTPAnonymous->setChecked(false);
    L_MaxReached->hide();
    showProfileControls();
    B_SaveProfile->SetEnabled(false);
    setProfileModified(false);
    // State 0 disables the test, since no saved profile stands behind the form yet.
    showFTPTestState(0);
    fbFTPDelProfile->SetEnabled(false);
    E_FTPProfileName->setFocus(Qt::OtherFocusReason);
}

void TF_SettingsNew::B_SaveProfileClick(QObject* sender) {
    Q_UNUSED(sender)
    auto& s = config::AppSettings();
    // The shared email is taken over before any check, so even a save refused below stores it.
    s.FTPAnoEmail = E_FTPAnonymousEmail->text();

    // Each getValue result carries a value, negative when refused, and the caption and message to
    // show; the first refusal ends the save.
    const TRangeCheck port = getValue(E_FTPPortNumber->text(), QStringLiteral("FTP Profiles"),
                                      QStringLiteral("FTP Port number (Range: 1 .. 65535)"));
    if (port.value < 0) return showRangeRefusal(port);
    const QString protocolTab = QStringLiteral("FTP Profiles -> Protocol");
    const TRangeCheck connectTimeout = getValue(E_FTPConnTimeout->text(), protocolTab, L_FTPConnTimeout->text());
    if (connectTimeout.value < 0) return showRangeRefusal(connectTimeout);
    const TRangeCheck readTimeout = getValue(E_FTPReadTimeout->text(), protocolTab, L_FTPReadTimeout->text());
    if (readTimeout.value < 0) return showRangeRefusal(readTimeout);

    const QString name = E_FTPProfileName->text();
    // When FtpRecordTextsSeparable returns false for the name, host or user, the save is refused
    // with the ';' message.
    if (!FtpRecordTextsSeparable(name, E_FTPServerName->text(), E_FTPUserName->text())) {
        config::showMessage(kSaveCaption,
                            QStringLiteral("The character \";\" is not allowed in the profile name, host name or "
                                           "user name!"),
                            config::MsgKind::Warning, config::mbOK, config::mrOk);
        return;
    }

    // Starting from the current row, a same-named stored profile in another slot asks to be
    // overwritten; Yes moves the save onto that slot, and the profile in the current row stays as
    // it was.
    int target = LB_FTPProfiles->currentRow();
    for (int i = 0; i < config::FtpProfileCount; ++i) {
        if (i == target || s.FTPProfile[size_t(i)].isEmpty() || config::FtpProfileField(i, 0) != name) continue;
        if (config::showMessage(kSaveCaption,
                                QStringLiteral("A FTP Profile with the same Profilename already exist!\r\rOverwrite "
                                               "this existing profile?"),
                                config::MsgKind::Warning, config::mbYes | config::mbNo, config::mrNo) != config::mrYes)
            return;
        target = i;
        break;
    }
    // No current row means a new profile, placed after the last one; with every slot used it goes
    // onto the slot at FTPProfIdx.
    if (target < 0) target = LB_FTPProfiles->count();
    if (target >= config::FtpProfileCount) target = s.FTPProfIdx;

    // Field 8 stays "0" unless one of v1 to v3 is checked; Auto's Tag is 0 as well.
    QString method = QStringLiteral("0");
    for (QRadioButton* b : {RB_SSLV1, RB_SSLV2, RB_SSLV3})
        if (b->isChecked()) method = QString::number(b->property("Tag").toInt());
    const auto bit = [](const QAbstractButton* b) { return b->isChecked() ? QStringLiteral("1") : QStringLiteral("0"); };
    // The port and timeouts are written as the numbers getValue parsed, and the password only in
    // scrambled form.
    const QStringList fields{
        name,
        E_FTPServerName->text(),
        E_FTPUserName->text(),
        QString::number(port.value),
        config::ScrambleText(E_FTPPassWord->text()),
        QString::number(CB_FTPProtocol->currentIndex()),
        QString::number(CB_FTPEncryption->currentIndex()),
        RB_IPV4->isChecked() ? QStringLiteral("0") : QStringLiteral("1"),
        method,
        bit(CB_DataEncryption),
        bit(CB_FTPAnonymous),
        QString::number(connectTimeout.value),
        QString::number(readTimeout.value),
        bit(CB_FTPPassive),
        bit(cbFTPSetRTS),
        bit(cbFTPUTIME3),
    };
    s.FTPProfile[size_t(target)] = JoinFtpProfileRecord(fields);

    // The list is rebuilt before FTPProfIdx and the row are set, so target replaces the row the
    // rebuild restores.
    fillProfileList();
    s.FTPProfIdx = target;
    ftpShownProfile_ = target;
    // The saved profile is the one shown and selected from now on, whoever
    // asked for the save: a later Save must not land on another slot.
    {
        const QSignalBlocker block(LB_FTPProfiles);
        LB_FTPProfiles->setCurrentRow(target);
    }
    L_MaxReached->hide();
    B_SaveProfile->SetEnabled(false);
    setProfileModified(false);
    // State 1 offers the test, which now runs on the profile just saved.
    showFTPTestState(1);
    const int count = LB_FTPProfiles->count();
    fbFTPDelProfile->SetEnabled(count > 0);
    fbNewProfile->SetEnabled(count < config::FtpProfileCount);
}

bool TF_SettingsNew::confirmDelete(const QString& what) {
    // Without CFDelConfig a delete needs no question; when asked, Yes is the default answer.
    if (!config::AppSettings().CFDelConfig) return true;
    return config::showMessage(QStringLiteral(" Delete ") + what + QStringLiteral(" "),
                               QStringLiteral("Delete this ") + what + QStringLiteral("?"),
                               config::MsgKind::Question, config::mbYes | config::mbNo,
                               config::mrYes) == config::mrYes;
}

void TF_SettingsNew::fbFTPDelProfileClick() {
    if (!confirmDelete(QStringLiteral("FTP Profile"))) return;
    auto& s = config::AppSettings();
    // Every later profile moves one slot down and the last slot is emptied: deleting slot 1 of 3
    // puts the former slot 2 into slot 1.
    const int from = qBound(0, s.FTPProfIdx, config::FtpProfileCount - 1);
    for (int i = from; i < config::FtpProfileCount - 1; ++i) s.FTPProfile[size_t(i)] = s.FTPProfile[size_t(i) + 1];
    s.FTPProfile[size_t(config::FtpProfileCount - 1)].clear();
    fillProfileList();
    const int count = LB_FTPProfiles->count();
    {
        const QSignalBlocker block(LB_FTPProfiles);
        // The deleted row's index stays current if a profile moved into it, else the last row
        // does; an emptied list gives -1.
        LB_FTPProfiles->setCurrentRow(from < count ? from : count - 1);
    }
    // Loads the new current profile without the unsaved-edits question; with none left, FTPProfIdx
    // becomes 0 and the test is disabled.
    LB_FTPProfilesClick(nullptr);
    fbFTPDelProfile->SetEnabled(count > 0);
}

// Returns true when the caller may leave the shown profile because it is unchanged, saved or
// discarded; a save refused by a check leaves the mark set and returns false.
bool TF_SettingsNew::confirmProfileSaved() {
    if (!profileModified()) return true;
    const QString caption = QStringLiteral("FTP Profile not saved!");
    if (B_SaveProfile->Enabled()) {
        const int answer =
            config::showMessage(caption, QStringLiteral("Save the profile now?"), config::MsgKind::Question,
                                config::mbYes | config::mbNo | config::mbCancel, config::mrYes);
        if (answer == config::mrCancel) return false;
        if (answer == config::mrYes) {
            B_SaveProfileClick(nullptr);
            return !profileModified();
        }
        return true;
    }
    // An incomplete profile cannot be saved: OK discards the edits, and Cancel keeps them.
    return config::showMessage(caption, QStringLiteral("The Profile is incomplete!\rDiscard all changes?"),
                               config::MsgKind::Warning, config::mbOK | config::mbCancel,
                               config::mrOk) != config::mrCancel;
}

// ---- connection test and server capabilities -------------------------------------------

void TF_SettingsNew::setFtpBusy(bool busy) {
    // Calls must pair true with false: true stores the Ok, Apply and Cancel states and disables
    // the buttons, false restores them, so two trues in a row would store disabled states; both
    // callers return early while ftpBusy_ is set.
    ftpBusy_ = busy;
    ui::TFlatButton2* frame[] = {fbOk, fbApply, fbCancel};
    for (size_t i = 0; i < 3; ++i) {
        if (busy) {
            ftpFrameEnabled_[i] = frame[i]->Enabled();
            frame[i]->SetEnabled(false);
        } else {
            frame[i]->SetEnabled(ftpFrameEnabled_[i]);
        }
    }
    // The list, the options and the viewer buttons would change the
    // profile under the running test.
    for (QWidget* w : std::initializer_list<QWidget*>{GB_FTPProfileData, LB_FTPProfiles, CB_FTPPassive,
                                                      control<QWidget>("GB_IPVersion"), control<QWidget>("GB_SSLVersion"),
                                                      control<QWidget>("GB_FTPTimeouts"),
                                                      control<QWidget>("GB_FTPTimestamps")})
        w->setEnabled(!busy);
    // The test button is not touched here; the callers set it from the test state.
    fbFTPCapabilities->SetEnabled(!busy);
    fbFTPHelp->SetEnabled(!busy);
}

void TF_SettingsNew::fbFTPTestClick() {
    // While a test runs (state 2) the button reads Abort, and a click only requests the abort.
    if (ftpTestState == 2) {
        access::FZAbortAll();
        return;
    }
    if (ftpBusy_) return;
    // A test the user starts is new work: an abort left over from other
    // work (a window closed with nothing of its own running) is not its.
    access::FZResetAbort();
    auto& s = config::AppSettings();
    setFtpBusy(true);
    // The shared email is taken from page 15 before the URL is built.
    s.FTPAnoEmail = E_FTPAnonymousEmail->text();
    showFTPTestState(2);
    QString url;
    // The URL comes from the saved profile at FTPProfIdx, so unsaved edits are never tested.
    config::FtpProfileUrl(s.FTPProfIdx, QStringLiteral("/"), url);
    int slot = access::FZNoSlot;
    const int result = access::FZOpen(url, access::twGenAccess, false, slot);
    // Both are the connect's own; closing the slot talks to the server again.
    const bool unprotected = result == 0 && !access::FZLastMessage().isEmpty();
    const QString failure = result ? access::FZErrorText(-result, access::eoNone) : QString();
    if (slot != access::FZNoSlot) access::FZClose(slot);

    fbFTPTest->SetCaption(kTestCaption);
    fbFTPTest->setToolTip(kTestHint);
    setFtpBusy(false);
    // Stored before the states below, so showFTPTestState can pass it to FtpTestStateLook.
    ftpTestFailure_ = failure;
    // A true result from FZResetAbort selects state 7 ahead of the connect result; otherwise a
    // failure gives 6, and a success gives 4 when the connect left a message, else 3.
    if (access::FZResetAbort())
        showFTPTestState(7);
    else if (result != 0)
        showFTPTestState(6);
    else
        showFTPTestState(unprotected ? 4 : 3);
}

void TF_SettingsNew::showFTPTestState(quint8 state) {
    // The state is kept for the abort check in fbFTPTestClick; the test button is usable in every
    // state but 0, and the text is bold from state 2 on.
    ftpTestState = state;
    fbFTPTest->SetEnabled(state != 0);
    QFont font = L_FTPTestResult->font();
    font.setBold(state >= 2);
    L_FTPTestResult->setFont(font);
    const TFtpTestLook look = FtpTestStateLook(state, ftpTestFailure_);
    L_FTPTestResult->setText(labelText(look.text));
    // The colour changes only when the look asks for it; otherwise the previous colour stays.
    if (look.recolour) ui::SetLabelColor(L_FTPTestResult, look.colour);
    if (state == 2) {
        fbFTPTest->SetCaption(QStringLiteral("Abort"));
        fbFTPTest->setToolTip(QString());
    }
    // The label repaints while the test waits; the opening's own states
    // must not run other work before the dialog is made and known.
    if (isVisible()) config::eventPump().processEvents();
    // State 4 with data encryption checked switches it off and saves the profile at once:
    // FTPProfileDataChange sets state 0, the save sets 1, and the final call shows 5.
    if (state == 4 && CB_DataEncryption->isChecked()) {
        CB_DataEncryption->setChecked(false);
        FTPProfileDataChange(CB_DataEncryption);
        B_SaveProfileClick(nullptr);
        showFTPTestState(5);
    }
}

QStringList TF_SettingsNew::capabilityDescriptions() const {
    QStringList lines;
    int slot = access::FZNoSlot;
    // An archive that fails to open gives an empty list, so replies are described without the
    // descriptions file.
    if (config::OpenResourceArchive(slot) != 0) return lines;
    if (const auto text = config::OpenResourceFile(slot, QLatin1String(kFtpCapabilitiesFile)))
        lines = QString::fromUtf8(*text).split(QLatin1Char('\n'));
    config::CloseResourceArchive(slot);
    // Lines from a file with "\r\n" endings lose the '\r' that splitting on '\n' leaves behind.
    for (QString& line : lines)
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    return lines;
}

void TF_SettingsNew::fbFTPCapabilitiesClick(QObject* sender) {
    // Ignored while a test or another query holds the connection controls.
    if (ftpBusy_) return;
    access::FZResetAbort();
    auto& s = config::AppSettings();
    reFTPCapabilities->clear();
    setFtpBusy(true);
    // The test button is disabled on its own and restored from ftpTestState afterwards, since
    // setFtpBusy does not touch it.
    fbFTPTest->SetEnabled(false);
    s.FTPAnoEmail = E_FTPAnonymousEmail->text();
    QString url;
    config::FtpProfileUrl(s.FTPProfIdx, QStringLiteral("/"), url);
    int slot = access::FZNoSlot;
    const int result = access::FZOpen(url, access::twGenAccess, false, slot);
    QStringList shown;
    if (result != 0) {
        // A failed connect shows only the error text, built with the eoSocket option.
        shown << access::FZErrorText(-result, access::eoSocket);
    } else {
        const bool commands = sender == fbFTPHelp;
        // The sender picks the server's command list for fbFTPHelp and its capability list
        // otherwise; the slot is closed before the lines are described.
        const QStringList reply = commands ? access::FZFtpHelp(slot) : access::FZFtpCapabilities(slot);
        access::FZClose(slot);
        shown = DescribeFtpReplyLines(reply, capabilityDescriptions(), commands);
    }
    // The server's lines are shown as text, never read as markup.
    reFTPCapabilities->setPlainText(shown.join(QLatin1Char('\n')));
    setFtpBusy(false);
    fbFTPTest->SetEnabled(ftpTestState != 0);
}

}  // namespace tandex::settings
