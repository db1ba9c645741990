/*
 * Shows one job log in a read-only text view, under a header of count buttons and a free-text
 * search field. ShowLog reads the log's counts and its RTF text and fills the button captions.
 * Each filter button calls FilterLog, which has FilterLogFile write the matching entries to a side
 * file, shows that file through ShowLog and then deletes it. CurrentLog records which log is
 * shown, so every button acts on that log. FormCreate restores window geometry and search text
 * from the application settings, and closing the window writes them back.
 */
#include "log_view.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextEdit>

#include "access/file_ops.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/num_format.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "jobs/run_logs.h"
#include "ui/main/form_layout.h"
#include "ui/main/rtf_reader.h"

using namespace tandex::jobs;

namespace tandex::folders {

namespace {

// Header height before DPI scaling. It holds two button rows at y 4 and y 26, each 20 high, so the
// lower row ends at 46.
constexpr int kHeadHeight = 50;
// The most characters of search text that are filtered on or stored. Longer input is cut, not
// rejected.
constexpr int kSearchLength = 255;
// Image 25 of the 16-pixel list: the program's logo.
constexpr int kLogoImage = 25;

// Caption text for a count, formatted through config::IntToGroupedStr; all four count captions go
// through here.
QString grouped(int value) { return config::IntToGroupedStr(value, 0, true); }

}  // namespace

// Qt::CustomizeWindowHint drops the default title-bar buttons, so only the title, system menu and
// close button listed here appear. The bitmap loader is kept for ApplyTheme's window icon and may
// be empty.
TfLogView::TfLogView(QWidget* parent, ui::TLoadBitmap loadBitmap)
    : QWidget(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      loadBitmap_(std::move(loadBitmap)) {
    setObjectName(QStringLiteral("fLogView"));
    setWindowTitle(QStringLiteral(" LogView"));

    P_Head = new QWidget(this);
    P_Head->setObjectName(QStringLiteral("P_Head"));
    fbTotal = makeButton("fbTotal", 4, 4, 160);
    fbSuccessful = makeButton("fbSuccessful", 168, 4, 160);
    fbSkipped = makeButton("fbSkipped", 4, 26, 160);
    fbErrors = makeButton("fbErrors", 168, 26, 160);
    QFont bold = fbErrors->Font();
    bold.setBold(true);
    fbErrors->SetFont(bold);
    fbFreeTextFilter = makeButton("fbFreeTextFilter", 340, 4, 120);
    fbFreeTextFilter->SetCaption(QStringLiteral("Free Text Filter:"));
    // With Tag 0, fbSuccessfulClick does nothing until ShowLog counts a log whose entries were not
    // all successful.
    fbSuccessful->setProperty("Tag", 0);

    eSearch = new QLineEdit(P_Head);
    eSearch->setObjectName(QStringLiteral("eSearch"));
    lFreeTextCount = ui::MakeFormLabel(P_Head, "lFreeTextCount", ui::ScaledRect(344, 26, 200, 20));

    // The view is read-only but selectable, so Ctrl+A and copying still work. Without wrapping,
    // each log entry stays on one line. Undo is off because the text is only ever replaced whole.
    RE_LogView = new QTextEdit(this);
    RE_LogView->setObjectName(QStringLiteral("RE_LogView"));
    RE_LogView->setReadOnly(true);
    RE_LogView->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    RE_LogView->setLineWrapMode(QTextEdit::NoWrap);
    RE_LogView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RE_LogView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    RE_LogView->document()->setUndoRedoEnabled(false);
    // Lets eventFilter see key presses before the text edit handles them.
    RE_LogView->installEventFilter(this);

    fbTotal->OnClick = [this](QObject*) { fbTotalClick(); };
    fbSuccessful->OnClick = [this](QObject*) { fbSuccessfulClick(); };
    fbSkipped->OnClick = [this](QObject*) { fbSkippedClick(); };
    fbErrors->OnClick = [this](QObject*) { fbErrorsClick(); };
    fbFreeTextFilter->OnClick = [this](QObject*) { fbFreeTextFilterClick(); };
    connect(eSearch, &QLineEdit::textChanged, this, &TfLogView::eSearchChange);
    // Enter runs the filter and goes no further.
    connect(eSearch, &QLineEdit::returnPressed, this, &TfLogView::fbFreeTextFilterClick);

    FormCreate();
}

// Every header button is a child of P_Head; only its position goes through ScaleDpi here.
ui::TFlatButton2* TfLogView::makeButton(const char* name, int x, int y, int width) {
    auto* button = new ui::TFlatButton2(P_Head);
    button->setObjectName(QLatin1String(name));
    button->move(config::ScaleDpi(x), config::ScaleDpi(y));
    button->SetWidth(width);
    button->SetHeight(20);
    button->SetFlatStyle(ui::FS_SHOWBORDER);
    return button;
}

void TfLogView::FormCreate() {
    const auto& s = config::AppSettings();
    resize(s.LFW, s.LFH);
    move(s.LFL, s.LFT);
    eSearch->setText(s.LFSearch);
    lFreeTextCount->clear();
    fbTotal->SetCaption(QStringLiteral("Total # of files: 0"));
    fbSuccessful->SetCaption(QStringLiteral("Successful: 0"));
    fbSkipped->SetCaption(QStringLiteral("Skipped files: 0"));
    fbErrors->SetCaption(QStringLiteral("Errors: 0"));
    // ApplyTheme runs with false, and then each button's flat look is set again from
    // config::FlatLook, so that setting wins. ResetSize follows the caption changes above.
    ApplyTheme(false);
    for (ui::TFlatButton2* b : {fbTotal, fbSuccessful, fbSkipped, fbErrors, fbFreeTextFilter}) {
        b->ResetSize();
        b->SetFlat(config::FlatLook() != 0);
    }
}

// Writes the size, position and search text that FormCreate read back into the settings;
// closeEvent calls this on every close.
void TfLogView::FormClose() {
    auto& s = config::AppSettings();
    s.LFH = height();
    s.LFW = width();
    s.LFL = x();
    s.LFT = y();
    s.LFSearch = eSearch->text().left(kSearchLength);
}

void TfLogView::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}

void TfLogView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const int head = config::ScaleDpi(kHeadHeight);
    P_Head->setGeometry(0, 0, width(), head);
    RE_LogView->setGeometry(0, head, width(), height() - head);
    // The search field takes what the row leaves.
    const int left = config::ScaleDpi(464);
    // 464 is the free-text button's x of 340, plus its width of 120, plus a 4-pixel gap. At scale
    // 1 and a window 800 wide, the field gets 800 - 464 - 4 = 332 pixels, and never fewer than 60.
    eSearch->setGeometry(left, config::ScaleDpi(4), qMax(config::ScaleDpi(60), width() - left - config::ScaleDpi(4)),
                         config::ScaleDpi(20));
}

bool TfLogView::eventFilter(QObject* watched, QEvent* event) {
    // Only key presses aimed at the log view are checked. Returning true stops the event, so the
    // view never sees a Ctrl+A that was handled here.
    if (watched == RE_LogView && event->type() == QEvent::KeyPress &&
        RE_LogViewKeyDown(*static_cast<QKeyEvent*>(event)))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool TfLogView::RE_LogViewKeyDown(const QKeyEvent& key) {
    // The modifiers must be exactly Ctrl; Ctrl+Shift+A and all other keys fall through to the
    // view.
    if (key.key() != Qt::Key_A || key.modifiers() != Qt::ControlModifier) return false;
    RE_LogView->selectAll();
    return true;
}

void TfLogView::ShowLog(int n, bool fromFilter) {
    // The busy cursor lasts for the whole call, covering both reads and the RTF parse.
    const config::BusyCursor busy;
    CurrentLog = n;
    const QString path = LogFilePath(n);
    TLogCounts counts;
    // Counts always come from the full log, even when the shown text comes from the filter file,
    // so the captions keep the whole-log totals. A nonzero result is treated as a missing log.
    LogResult = ReadLogCounts(path, counts);
    if (LogResult) {
        RE_LogView->document()->setPlainText(QStringLiteral("\n ==> Logfile: '") + path + QStringLiteral("' not found! <=="));
        setWindowTitle(QStringLiteral(" LogView "));
        counts = TLogCounts{};
    } else {
        QByteArray rtf;
        // fromFilter picks the side file that FilterLogFile has just written. kLogViewMaxSize caps
        // both the bytes read and the RTF parse.
        LogResult = ReadLogBytes(fromFilter ? LogFilterPath() : path, kLogViewMaxSize, rtf);
        // Filled apart from the view and handed over whole: a document
        // that the view lays out after every paragraph takes many times
        // longer to fill.
        auto* doc = new QTextDocument(RE_LogView);
        ui::ReadRtf(rtf, *doc, {}, kLogViewMaxSize);
        // Releases the raw bytes before the view takes over the document.
        rtf = QByteArray();
        // The view frees only the document it made itself; the ones made
        // here go when the next one takes their place.
        QTextDocument* old = RE_LogView->document();
        const bool ours = old->parent() == RE_LogView;
        RE_LogView->setDocument(doc);
        if (ours) delete old;
        setWindowTitle(QStringLiteral(" LogView: ") + path + QLatin1Char(' '));
    }
    // Both branches start the view at the top of the text.
    RE_LogView->moveCursor(QTextCursor::Start);

    fbTotal->SetCaption(QStringLiteral("Total # of files: ") + grouped(counts.total));
    fbSuccessful->SetCaption(QStringLiteral("Successful: ") + grouped(counts.successful));
    // A button with nothing to show is disabled; with zero errors, for example, fbErrors cannot be
    // clicked.
    fbSuccessful->SetEnabled(counts.successful > 0);
    // Only when some entries were not successful has the filter anything
    // to take away.
    fbSuccessful->setProperty("Tag", counts.successful != counts.total ? 1 : 0);
    fbErrors->SetCaption(QStringLiteral("Errors: ") + grouped(counts.errors));
    fbErrors->SetEnabled(counts.errors > 0);
    fbSkipped->SetCaption(QStringLiteral("Skipped files: ") + grouped(counts.skipped()));
    fbSkipped->SetEnabled(counts.skipped() > 0);

    // Focus moves to the log only on the first show, so Ctrl+A works at once; later reloads leave
    // focus where it is.
    if (!isVisible()) {
        show();
        RE_LogView->setFocus();
    }
}

// ShowLog reads the filter file, so the file is deleted only after the display. freeText only
// decides whether a match count is shown.
void TfLogView::FilterLog(int n, const QString& text, bool freeText) {
    int matches = 0;
    {
        const config::BusyCursor busy;
        LogResult = FilterLogFile(LogFilePath(n), LogFilterPath(), text, freeText, matches);
        // A log that cannot be read or filtered leaves the view as it was.
        if (!LogResult) ShowLog(n, true);
        access::FZDeletePath(LogFilterPath(), false);
    }
    // Fixed-marker filters clear the label. A free-text search with 12 hits shows "12 matches".
    lFreeTextCount->setText(freeText ? QString::number(matches) + QStringLiteral(" matches") : QString());
}

void TfLogView::ApplyTheme(bool flat) {
    // The icon is set only when a loader was given and it returns a non-null image; otherwise the
    // window keeps its current icon.
    QImage logo;
    if (loadBitmap_ && loadBitmap_(16, kLogoImage, logo) && !logo.isNull())
        setWindowIcon(QIcon(QPixmap::fromImage(logo)));
    const auto& s = config::AppSettings();
    // An out-of-range COSetIdx is clamped to the first or last colour set, so the index never runs
    // past the array.
    const auto& set = s.ColorSets[size_t(qBound(0, s.COSetIdx, config::kColorSetCount - 1))];
    const ui::TColor face = set[config::TBEndCol];
    ui::SetPanelColor(P_Head, face);
    // The log's background takes the set's text background colour, while the header and buttons
    // share the face colour.
    QPalette base = RE_LogView->palette();
    base.setColor(QPalette::Base, ui::ToQColor(set[config::TextBgCol]));
    RE_LogView->setPalette(base);
    // Black or white by the face: a dark set's face under black captions
    // (or a light one under white) cannot be read.
    const ui::TColor text = ui::ReadableTextOn(face);
    ui::SetLabelColor(lFreeTextCount, text);
    for (ui::TFlatButton2* b : {fbTotal, fbSuccessful, fbSkipped, fbErrors, fbFreeTextFilter}) {
        b->SetBgColor(face);
        b->SetBgColorFlat(face);
        QPalette p = b->palette();
        p.setColor(QPalette::WindowText, ui::ToQColor(text));
        b->setPalette(p);
        b->SetFlat(flat);
        // The face is drawn once per change; the caption colour is one.
        b->SetFont(b->Font());
    }
}

void TfLogView::CopyToClipboard() {
    // Copies only the selection, as plain text; with nothing selected, the clipboard is left as it
    // was.
    const QString text = RE_LogView->textCursor().selection().toPlainText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TfLogView::fbTotalClick() {
    // Reloads the full log rather than the filter file and clears any stale match count.
    ShowLog(CurrentLog, false);
    lFreeTextCount->clear();
}

void TfLogView::fbSuccessfulClick() {
    // Does nothing while Tag is 0, that is, before any log is shown or when every entry succeeded.
    if (fbSuccessful->property("Tag").toInt() != 1) return;
    // A comparison's result line reads "COMPARE-RESULT:" and two blanks
    // for an equal and for a different pair alike; an error has one.
    FilterLog(CurrentLog, CurrentLog == kCompareLog ? QStringLiteral(" => COMPARE-RESULT:  ") : QStringLiteral(" OK!"),
              false);
}

// Filters on a fixed marker in the log text; no match count is shown for it.
void TfLogView::fbSkippedClick() { FilterLog(CurrentLog, QStringLiteral(" NOT processed! "), false); }

void TfLogView::fbErrorsClick() { FilterLog(CurrentLog, QStringLiteral(" ERROR: "), false); }

// Uses the same kSearchLength cut that FormClose applies when storing the text.
void TfLogView::fbFreeTextFilterClick() { FilterLog(CurrentLog, eSearch->text().left(kSearchLength), true); }

// Any edit makes the last match count stale.
void TfLogView::eSearchChange() { lFreeTextCount->clear(); }

}  // namespace tandex::folders
