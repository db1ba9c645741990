/*
 * Builds and runs the about box. ShowProgrammInfo creates at most one TProgrammInfo, registers it
 * in the function-static AboutState, places it, fills its credit lines and shows it. The
 * constructor lays out the logo, the name and version labels, the address links and the credits,
 * and starts a one-minute single-shot timer. The Ok button, Return, Enter, Escape, a
 * window-manager close of the registered box and the timer all end in fbOkClick, which calls
 * forget to clear the registration and keep the box's position, then hides the box and deletes it
 * later. Left-button releases on the address labels reach their click handlers through the
 * dialog's event filter.
 */
#include "about_box.h"

#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/sys_helpers.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>

#ifndef TANDEX_WEB_ADDRESS
#define TANDEX_WEB_ADDRESS ""
#endif
#ifndef TANDEX_SUPPORT_EMAIL
#define TANDEX_SUPPORT_EMAIL ""
#endif
#ifndef TANDEX_HELPDESK_ADDRESS
#define TANDEX_HELPDESK_ADDRESS ""
#endif
#ifndef TANDEX_RELEASE_DATE
#define TANDEX_RELEASE_DATE ""
#endif

namespace tandex::help {

namespace {

// The main window's second 128-pixel image list holds the logo.
constexpr int kLogoList = 129;
constexpr int kLogoImage = 0;
// One minute; the single-shot timer runs fbOkClick when it runs out.
constexpr int kAutoCloseMs = 60000;
// Unscaled size; ScaleDpi converts it, as with the other pixel values here.
constexpr int kWidth = 470;
constexpr int kHeight = 330;

const QColor kDarkGrey(64, 64, 64);
const QColor kClassicInfo(255, 245, 198);

// Copies the widget's palette and changes just one role, so the widget keeps every other colour it
// had.
void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

// A file address, a program path or text without an http or https scheme opens nothing.
void openWebAddress(const QString& address) {
    // The box opens web pages only, whatever the build was given.
    const QUrl url(address.trimmed());
    const QString scheme = url.scheme().toLower();
    if (url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")))
        QDesktopServices::openUrl(url);
}

}  // namespace

// Each address comes from a build macro; the macro defaults above leave it empty, and an empty
// address hides its link. TAboutState copies the result once, in its member initializer.
TAboutAddresses BuildAboutAddresses() {
    return {QStringLiteral(TANDEX_WEB_ADDRESS), QStringLiteral(TANDEX_SUPPORT_EMAIL),
            QStringLiteral(TANDEX_HELPDESK_ADDRESS)};
}

QString BuildReleaseDate() {
    return QStringLiteral(TANDEX_RELEASE_DATE);
}

// Created on first use and shared by ShowProgrammInfo, forget, closeEvent and TAboutServices for
// the rest of the run.
TAboutState& AboutState() {
    static TAboutState state;
    return state;
}

TProgrammInfo::TProgrammInfo(ui::TF_Main* main)
    : QDialog(main, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    using config::ScaleDpi;
    setObjectName(QStringLiteral("ProgrammInfo"));
    setWindowTitle(QStringLiteral(" About Tandex "));
    // Not modal, so the main window stays usable while the box is open.
    setModal(false);
    setFixedSize(ScaleDpi(kWidth), ScaleDpi(kHeight));

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    P_Info = new QWidget(this);
    P_Info->setObjectName(QStringLiteral("P_Info"));
    P_Info->setAutoFillBackground(true);
    outer->addWidget(P_Info, 1);
    auto* info = new QHBoxLayout(P_Info);
    info->setContentsMargins(ScaleDpi(14), ScaleDpi(14), ScaleDpi(14), ScaleDpi(8));
    info->setSpacing(ScaleDpi(16));

    imgLogo = new QLabel(P_Info);
    imgLogo->setObjectName(QStringLiteral("imgLogo"));
    imgLogo->setFixedSize(ScaleDpi(128), ScaleDpi(128));
    imgLogo->setAlignment(Qt::AlignCenter);
    // The logo stays empty when there is no main window or loadBMPFunc fails; the label keeps its
    // fixed size either way.
    QImage logo;
    if (main && main->ToolImages().loadBMPFunc(kLogoList, kLogoImage, logo))
        imgLogo->setPixmap(QPixmap::fromImage(logo));
    info->addWidget(imgLogo, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(ScaleDpi(2));
    info->addLayout(text, 1);
    // Plain text, so neither a caption nor an address from the build is ever read as rich text.
    auto label = [&](const char* name, const QString& caption = {}) {
        auto* l = new QLabel(caption, P_Info);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText);
        return l;
    };

    const config::TVersInfo& version = config::ProgramVersionInfo();
    InfoPrgTitle = label("InfoPrgTitle", QStringLiteral("Tandex"));
    QFont titleFont = InfoPrgTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2);
    InfoPrgTitle->setFont(titleFont);
    // Without a buddy a label shows "&" as it is, so the name needs no
    // doubled ampersand.
    InfoPrgName = label("InfoPrgName", QStringLiteral(" Tandex - File & Folder Compare").trimmed());
    for (QLabel* l : {InfoPrgTitle, InfoPrgName}) setColour(l, QPalette::WindowText, kDarkGrey);
    InfoVers = label("InfoVers", QStringLiteral("Version ") + config::GetProgramVersion(version));
    const QString date = BuildReleaseDate();
    InfoDate = label("InfoDate", QStringLiteral("Release date: ") + date);
    // right(4) takes the year from a dd-Mmm-yyyy date; a shorter date is used whole.
    InfoCopyright = label("InfoCopyright", QStringLiteral("Copyright \u00a9 ") + date.right(4) +
                                               QStringLiteral(" the Tandex developers"));
    for (QLabel* l : {InfoPrgTitle, InfoPrgName}) text->addWidget(l);
    text->addSpacing(ScaleDpi(6));
    for (QLabel* l : {InfoVers, InfoDate, InfoCopyright}) text->addWidget(l);
    text->addSpacing(ScaleDpi(6));

    const TAboutAddresses& addresses = AboutState().Addresses;
    auto* links = new QGridLayout;
    links->setHorizontalSpacing(ScaleDpi(6));
    links->setVerticalSpacing(ScaleDpi(2));
    int row = 0;
    // Every address label gets the event filter, even a hidden one, but only a non-blank address
    // is added to the grid, and row advances only then, so shown links leave no empty rows.
    auto link = [&](QLabel*& caption, const char* captionName, const QString& captionText, QLabel*& address,
                    const char* addressName, const QString& value) {
        caption = label(captionName, captionText);
        address = label(addressName, value);
        QFont underlined = address->font();
        underlined.setUnderline(true);
        address->setFont(underlined);
        address->setCursor(Qt::PointingHandCursor);
        address->installEventFilter(this);
        const bool shown = !value.trimmed().isEmpty();
        caption->setVisible(shown);
        address->setVisible(shown);
        if (!shown) return;
        links->addWidget(caption, row, 0);
        links->addWidget(address, row, 1);
        ++row;
    };
    link(lHomepage, "lHomepage", QStringLiteral("Homepage:"), lHomepageAddr, "lHomepageAddr", addresses.Homepage);
    link(lEMail, "lEMail", QStringLiteral("Email:"), lEMailAddr, "lEMailAddr", addresses.EMail);
    link(lHelpDesk, "lHelpDesk", QStringLiteral("Help Desk:"), lHelpDeskAddr, "lHelpDeskAddr", addresses.HelpDesk);
    // Column 1 takes the spare width, so long addresses are not cut short by the caption column.
    links->setColumnStretch(1, 1);
    text->addLayout(links);

    lAddInfo = label("lAddInfo");
    mAddInfo = new QPlainTextEdit(P_Info);
    mAddInfo->setObjectName(QStringLiteral("mAddInfo"));
    mAddInfo->setReadOnly(true);
    mAddInfo->setFrameShape(QFrame::NoFrame);
    mAddInfo->setFocusPolicy(Qt::NoFocus);
    mAddInfo->viewport()->setAutoFillBackground(false);
    // Room for the credits as a few wrapped lines, without scroll bars.
    mAddInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mAddInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    mAddInfo->document()->setDocumentMargin(0);
    // Four text lines plus a little margin; with both scroll bars off, any text past that is not
    // shown.
    mAddInfo->setFixedHeight(mAddInfo->fontMetrics().lineSpacing() * 4 + ScaleDpi(4));
    text->addSpacing(ScaleDpi(4));
    text->addWidget(lAddInfo);
    text->addWidget(mAddInfo);
    text->addStretch(1);

    auto* bottom = new QWidget(this);
    bottom->setObjectName(QStringLiteral("P_Bottom"));
    bottom->setFixedHeight(ScaleDpi(48));
    outer->addWidget(bottom);
    fbOk = new ui::TFlatButton2(bottom);
    fbOk->setObjectName(QStringLiteral("fbOk"));
    fbOk->SetCaption(QStringLiteral("Ok"));
    fbOk->SetWidth(90);
    fbOk->SetHeight(27);
    fbOk->SetFlat(config::AppSettings().GSGUIStyle > 0);
    // Right-aligned with a 14-pixel margin and centred in the 48-pixel bottom strip; this uses the
    // button's size after SetWidth and SetHeight.
    fbOk->move(ScaleDpi(kWidth) - fbOk->width() - ScaleDpi(14), (ScaleDpi(48) - fbOk->height()) / 2);
    fbOk->OnClick = [this](QObject*) { fbOkClick(); };

    const bool flat = fbOk->Flat();
    // The flat style gets a white panel and the other style kClassicInfo; the credits memo takes
    // the panel's colour so it does not show as a separate box.
    setColour(P_Info, QPalette::Window, flat ? QColor(Qt::white) : kClassicInfo);
    setColour(mAddInfo, QPalette::Base, P_Info->palette().color(QPalette::Window));

    // Closes the box automatically; fbOkClick stops it, so it never fires on a box that is already
    // closing.
    Timer1 = new QTimer(this);
    Timer1->setSingleShot(true);
    Timer1->setInterval(kAutoCloseMs);
    connect(Timer1, &QTimer::timeout, this, &TProgrammInfo::fbOkClick);
    Timer1->start();
}

TProgrammInfo::~TProgrammInfo() {
    forget();
}

// Only the registered box clears the state; its position is kept so the next box in this run opens
// in the same place.
void TProgrammInfo::forget() {
    TAboutState& state = AboutState();
    if (state.ProgrammInfo != this) return;
    state.ProgrammInfo = nullptr;
    state.AboutLeft = x();
    state.AboutTop = y();
}

// Splits on carriage returns: "A\rB\r" gives "A", "B" and an empty piece that is dropped, so two
// lines. An empty text stays one empty piece and appends one empty line.
void TProgrammInfo::SetAddInfo(const QString& caption, const QString& text) {
    lAddInfo->setText(caption);
    QStringList pieces = text.split(QLatin1Char('\r'));
    // A text that ends in a carriage return has no empty last line.
    if (pieces.size() > 1 && pieces.constLast().isEmpty()) pieces.removeLast();
    for (const QString& piece : pieces) mAddInfo->appendPlainText(piece);
    fbOk->ResetSize();
}

// Stops the timer, records the position with forget while the box is still where it was, then
// hides it. deleteLater is needed because this runs from the box's own key, close and timer
// handlers, and deleting at once would destroy the object those handlers are still running on.
void TProgrammInfo::fbOkClick() {
    Timer1->stop();
    forget();
    hide();
    deleteLater();
}

void TProgrammInfo::lHomepageAddrClick() {
    openWebAddress(lHomepageAddr->text());
}

void TProgrammInfo::lHelpDeskAddrClick() {
    openWebAddress(lHelpDeskAddr->text());
}

void TProgrammInfo::lEMailAddrClick() {
    // The subject carries the version label's text after the program name; the body is fixed text.
    QUrl url(QStringLiteral("mailto:") + lEMailAddr->text().trimmed());
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("subject"), QStringLiteral("Tandex ") + InfoVers->text());
    query.addQueryItem(QStringLiteral("Body"), QStringLiteral("Your Message Text"));
    url.setQuery(query);
    QDesktopServices::openUrl(url);
}

// Return, Enter and Escape all close the box as Ok does; other keys get the dialog's default
// handling.
void TProgrammInfo::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Escape:
            fbOkClick();
            return;
        default:
            QDialog::keyPressEvent(event);
    }
}

void TProgrammInfo::closeEvent(QCloseEvent* event) {
    // Closed by the window manager: like Ok, so a new box can open later.
    QDialog::closeEvent(event);
    // Only a box that is still registered goes through fbOkClick; one already forgotten is just
    // closed by QDialog.
    if (AboutState().ProgrammInfo == this) fbOkClick();
}

// Acts on the left-button release, not the press. The event still goes on to QDialog::eventFilter,
// so the label keeps its normal handling.
bool TProgrammInfo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        if (watched == lHomepageAddr) lHomepageAddrClick();
        if (watched == lEMailAddr) lEMailAddrClick();
        if (watched == lHelpDeskAddr) lHelpDeskAddrClick();
    }
    return QDialog::eventFilter(watched, event);
}

void ShowProgrammInfo(ui::TF_Main* main, QPoint defaultPos) {
    TAboutState& state = AboutState();
    // The box is registered right after it is created, so a second call while it is open returns
    // here without making another.
    if (state.ProgrammInfo) return;
    auto* box = new TProgrammInfo(main);
    state.ProgrammInfo = box;
    // AboutTop starts at -1, so the default place is worked out once per run; after that forget's
    // saved position is used.
    if (state.AboutTop < 0) {
        QPoint pos = defaultPos;
        if (main) {
            // The default place depends on the box's own width.
            box->move(0, -1);
            pos = main->defaultFormPos(box);
        }
        state.AboutLeft = pos.x();
        state.AboutTop = pos.y();
    }
    box->move(state.AboutLeft, state.AboutTop);
    // The carriage return splits the credits into two lines in SetAddInfo.
    box->SetAddInfo(QStringLiteral("Special thanks to:"),
                    QStringLiteral("The Qt 6 application framework\r"
                                   "The bzip2, liblzma, WavPack and OpenSSL libraries"));
    // Shows, raises and activates, so a new box comes to the front with focus.
    box->show();
    box->raise();
    box->activateWindow();
}

// Deleting the open box runs its destructor, which calls forget and clears the state; with no box
// open the pointer is null and delete does nothing.
TAboutServices::~TAboutServices() {
    delete AboutState().ProgrammInfo;
}

void TAboutServices::ShowAbout(QPoint pos) {
    ShowProgrammInfo(main_, pos);
}

}  // namespace tandex::help
