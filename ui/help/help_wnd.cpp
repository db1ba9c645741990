/*
 * Shows help topics in a window: a title panel with the topic name and the Prev, Next and Welcome
 * buttons, over a read-only rich-text view. ShowTopic renders a topic through RenderHelpTopic and
 * ReadRtf, then scrolls to an optional anchor line. Navigation keeps its history in the shared
 * THelpState lists, and every path ends in ShowTopic. The event filter passes mouse moves and
 * releases on the view to the link helpers, and pauses hovering during wheel and resize events.
 * THelpWindowServices makes the window on first use and records it in HelpState().F_Help; the
 * destructor and closeEvent clear that pointer only while it still points to this window.
 */
#include "help_wnd.h"

#include "help_links.h"
#include "help_topics.h"

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/prg_dir.h"
#include "config/sys_helpers.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/main/rtf_reader.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocumentFragment>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

namespace tandex::help {

namespace {

// The 24-pixel image list and the buttons' pictures in it.
constexpr int kButtonList = 24;
// These are picture indexes in the image list kButtonList, given to each button through
// SetImageID.
constexpr int kPrevImage = 7;
constexpr int kNextImage = 6;
constexpr int kWelcomeImage = 30;

// This is read again at every ShowTopic, so a change to HelpState().HelpFile takes effect at the
// next topic shown.
QString helpFilePath() {
    const QString& file = HelpState().HelpFile;
    return file.isEmpty() ? config::PrgDir().DataFile(QLatin1String(kHelpFileName)) : file;
}

// Works on a copy of the widget's palette, so the widget's other roles keep their colours.
void setColour(QWidget* widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette p = widget->palette();
    p.setColor(role, colour);
    widget->setPalette(p);
}

}  // namespace

TF_Help::TF_Help(ui::TF_Main* main) {
    setObjectName(QStringLiteral("F_Help"));
    setWindowTitle(QStringLiteral(" Tandex Help "));
    setMinimumSize(500, 300);
    resize(config::ScaleDpi(640), 680);
    // Closing the main window ends the program even while help is open.
    setAttribute(Qt::WA_QuitOnClose, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    P_Title = new QWidget(this);
    P_Title->setObjectName(QStringLiteral("P_Title"));
    P_Title->setAutoFillBackground(true);
    P_Title->setFixedHeight(config::ScaleDpi(36));
    layout->addWidget(P_Title);

    L_Title = new QLabel(P_Title);
    L_Title->setObjectName(QStringLiteral("L_Title"));
    L_Title->setTextFormat(Qt::PlainText);
    QFont titleFont = L_Title->font();
    titleFont.setBold(true);
    titleFont.setPointSize(titleFont.pointSize() + 2);
    L_Title->setFont(titleFont);

    // The image loader captures main by value, because the buttons call it after the constructor
    // has returned. With no main window, the buttons get no loader.
    auto button = [&](const char* name, const QString& caption, int image, int width) {
        auto* b = new ui::TFlatButton2(P_Title);
        b->setObjectName(QLatin1String(name));
        if (main)
            b->LoadBMPFunc = [main](int size, int index, QImage& bitmap) {
                return main->ToolImages().loadBMPFunc(size, index, bitmap);
            };
        b->SetListID(kButtonList);
        b->SetImageID(image);
        b->SetCaption(caption);
        b->SetWidth(width);
        b->SetHeight(28);
        return b;
    };
    fbPrev = button("fbPrev", QStringLiteral("Prev"), kPrevImage, 66);
    fbNext = button("fbNext", QStringLiteral("Next"), kNextImage, 66);
    fbHelp = button("fbHelp", QString(), kWelcomeImage, 32);
    fbHelp->setToolTip(QLatin1String(kWelcomeTopic));
    fbPrev->OnClick = [this](QObject*) { fbPrevClick(); };
    fbNext->OnClick = [this](QObject*) { fbNextClick(); };
    fbHelp->OnClick = [this](QObject*) { fbHelpClick(); };

    reHelp = new QTextEdit(this);
    reHelp->setObjectName(QStringLiteral("reHelp"));
    reHelp->setReadOnly(true);
    reHelp->setUndoRedoEnabled(false);
    // Paragraphs wrap at the window's width: a topic read line by line
    // sideways is no help. Wide tables and pictures still scroll.
    reHelp->setLineWrapMode(QTextEdit::WidgetWidth);
    reHelp->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    reHelp->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Mouse tracking sends MouseMove events with no button held, which the hover handling in
    // eventFilter needs to find links under the mouse.
    reHelp->viewport()->setMouseTracking(true);
    reHelp->viewport()->installEventFilter(this);
    reHelp->viewport()->setCursor(Qt::ArrowCursor);
    layout->addWidget(reHelp, 1);

    pmHelp = new QMenu(this);
    pmHelp->addAction(QStringLiteral("Copy"), this, &TF_Help::Copy1Click)->setObjectName(QStringLiteral("Copy1"));
    reHelp->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(reHelp, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { pmHelp->popup(reHelp->viewport()->mapToGlobal(at)); });

    // Each call to suspendHover restarts this single-shot timer, so hovering resumes 100 ms after
    // the last wheel or resize event, not after the first.
    timHover = new QTimer(this);
    timHover->setSingleShot(true);
    timHover->setInterval(100);
    connect(timHover, &QTimer::timeout, this, &TF_Help::timHoverTimer);
    // Last: the filter works on the controls made above.
    P_Title->installEventFilter(this);
}

TF_Help::~TF_Help() {
    // Clears the pointer only while it names this window, so a window made later is not forgotten.
    if (HelpState().F_Help == this) HelpState().F_Help = nullptr;
}

void TF_Help::ShowTopic(const QString& requested) {
    THelpState& st = HelpState();
    QString topic = requested;
    while (topic.endsWith(QLatin1Char(' '))) topic.chop(1);
    QString anchor;
    // For example, "Options => Fonts  " loses its trailing spaces and splits into the topic
    // "Options" and the anchor "Fonts:". The colon is added only when missing, so "Fonts:" and
    // "Fonts" find the same line.
    if (const qsizetype arrow = topic.indexOf(QLatin1String(" => ")); arrow >= 0) {
        anchor = topic.mid(arrow + 4);
        if (!anchor.endsWith(QLatin1Char(':'))) anchor += QLatin1Char(':');
        topic.truncate(arrow);
    }
    // The topic is recorded before rendering, so Prev and Next store this name even when the file
    // or topic cannot be rendered.
    st.CurrentTopic = topic;
    // A plain-text label shows "&" as it is; no doubling needed.
    L_Title->setText(topic);
    // The callers change the history lists before they call this (fbPrevClick takes the topic out
    // first), so the buttons show the lists as they are after the move.
    fbPrev->SetEnabled(!st.HelpBack.isEmpty());
    fbNext->SetEnabled(!st.HelpForward.isEmpty());

    // showHistory sets the label to "History" only for its own rendering. Setting it here keeps
    // the error lines about the help file worded as "Help".
    st.HelpFileLabel = QStringLiteral("Help");
    QByteArray rtf;
    // A failed rendering leaves the text that was there.
    if (RenderHelpTopic(topic, QStringLiteral("Segoe UI"), helpFilePath(), rtf) == 0)
        ui::ReadRtf(rtf, *reHelp->document(), HelpFontFamily);

    show();
    raise();
    activateWindow();
    // Compares against the label, which holds the trimmed topic. The Welcome button is therefore
    // disabled exactly while the welcome topic is shown.
    fbHelp->SetEnabled(L_Title->text() != QLatin1String(kWelcomeTopic));

    QTextDocument* doc = reHelp->document();
    QTextBlock target;
    // The first block whose whole text equals the anchor wins. The block must hold only the
    // anchor, such as "Fonts:", and nothing else.
    if (!anchor.isEmpty())
        for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
            if (b.text() == anchor) {
                target = b;
                break;
            }
    QTextCursor caret(doc);
    if (target.isValid()) {
        // From the end back up to the anchor, so that it ends up at the
        // top of the view rather than at its bottom.
        caret.setPosition(doc->lastBlock().position());
        reHelp->setTextCursor(caret);
        reHelp->ensureCursorVisible();
        // length() counts the block separator, so the -1 stops at the end of the text. The
        // selection runs back to the block start, and ensureCursorVisible scrolls up only until
        // that start enters the view.
        caret.setPosition(target.position() + target.length() - 1);
        caret.setPosition(target.position(), QTextCursor::KeepAnchor);
        reHelp->setTextCursor(caret);
        reHelp->ensureCursorVisible();
    } else {
        // With no anchor, or an anchor that is not found, the caret and the view go back to the
        // top of the topic.
        reHelp->setTextCursor(caret);
        reHelp->verticalScrollBar()->setValue(0);
    }
    reHelp->horizontalScrollBar()->setValue(0);
    reHelp->viewport()->update();
    // The new document may have no link under the mouse, so the hover state and the pointer shape
    // are reset until the next mouse move.
    st.HoverLinkKind = lkNone;
    reHelp->viewport()->setCursor(Qt::ArrowCursor);
}

void TF_Help::ApplyTheme() {
    const auto& s = config::AppSettings();
    // Any GUIStyle above 0 selects the flat look. In that case the title panel takes the header
    // colour of the current colour set.
    const bool flat = s.GSGUIStyle > 0;
    QColor panel(240, 240, 240);
    QColor title(Qt::black);
    if (flat) {
        // Clamps an index out of range to the last set: with three sets, COSetIdx 7 uses set 2.
        const int set = qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1);
        const ui::TColor face = s.ColorSets[size_t(set)][config::TBEndCol];
        panel = ui::ToQColor(face);
        // White is not readable on every header colour (4.34:1 on "Flat Blue").
        title = ui::ToQColor(ui::ReadableTextOn(face));
    }
    // Both the viewport and the editor get the base colour, so the area around the text matches
    // the page.
    setColour(reHelp->viewport(), QPalette::Base, flat ? QColor(Qt::white) : QColor(255, 251, 240));
    setColour(reHelp, QPalette::Base, flat ? QColor(Qt::white) : QColor(255, 251, 240));
    setColour(P_Title, QPalette::Window, panel);
    setColour(L_Title, QPalette::WindowText, title);
    // Packs the colour with red in the low byte and blue in the high byte, which is the layout the
    // button expects: (0x12, 0x34, 0x56) becomes 0x563412.
    const ui::TColor panelBgr = ui::TColor(panel.red() | (panel.green() << 8) | (panel.blue() << 16));
    for (ui::TFlatButton2* b : {fbPrev, fbNext, fbHelp}) {
        if (flat) b->SetBgColorFlat(panelBgr);
        b->SetFlat(flat);
    }
    for (ui::TFlatButton2* b : {fbPrev, fbNext}) {
        setColour(b, QPalette::WindowText, title);
        // The face is drawn once per change; the caption colour is one.
        b->SetFont(b->Font());
    }
    fbHelp->update();
}

void TF_Help::Copy1Click() {
    // Copies only the selection, as plain text. An empty selection leaves the clipboard as it was.
    const QString text = reHelp->textCursor().selection().toPlainText();
    if (!text.isEmpty()) QApplication::clipboard()->setText(text);
}

void TF_Help::fbPrevClick() {
    THelpState& st = HelpState();
    // For example, with back [A, B] and C shown, C goes to forward, B is shown, and back becomes
    // [A]. fbNextClick does the mirror of this.
    if (st.HelpBack.isEmpty()) return;
    st.HelpForward.append(st.CurrentTopic);
    ShowTopic(st.HelpBack.takeLast());
}

void TF_Help::fbNextClick() {
    THelpState& st = HelpState();
    if (st.HelpForward.isEmpty()) return;
    st.HelpBack.append(st.CurrentTopic);
    ShowTopic(st.HelpForward.takeLast());
}

void TF_Help::fbHelpClick() {
    THelpState& st = HelpState();
    // On the welcome topic this does nothing. Otherwise it acts like following a link: the current
    // topic goes onto back and the forward list is cleared.
    if (st.CurrentTopic == QLatin1String(kWelcomeTopic)) return;
    st.HelpBack.append(st.CurrentTopic);
    st.HelpForward.clear();
    ShowTopic(QLatin1String(kWelcomeTopic));
}

void TF_Help::closeEvent(QCloseEvent* event) {
    auto& s = config::AppSettings();
    // Only the left, top and height are saved; ShowHelpTopic restores these three and leaves the
    // width at the constructor's default.
    s.HFL = x();
    s.HFT = y();
    s.HFH = height();
    THelpState& st = HelpState();
    // The back list is cleared so that a window made later starts with no Prev. ShowHelpTopic
    // clears the forward list itself.
    st.HelpBack.clear();
    if (st.F_Help == this) st.F_Help = nullptr;
    event->accept();
    // The window has no parent and deletes itself. Because F_Help is now empty, the next
    // ShowHelpTopic makes a new window.
    deleteLater();
}

void TF_Help::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A resize moves the text under a still mouse, so link hovering pauses until timHover fires.
    suspendHover();
}

// The title panel gets its width from the window's layout after the
// window's own resize, so its children follow the panel's resize.
void TF_Help::placeTitle() {
    // Lays out from the right edge, scaled by DPI. At a 640-pixel panel and scale 1, the label is
    // 445 wide starting at 8, Prev sits at 455, Next at 525 and Welcome at 600.
    const int p = P_Title->width();
    const int top = (P_Title->height() - fbPrev->height()) / 2;
    L_Title->setGeometry(config::ScaleDpi(8), 0, qMax(0, p - config::ScaleDpi(195)), P_Title->height());
    fbHelp->move(p - config::ScaleDpi(40), top);
    fbNext->move(p - config::ScaleDpi(115), top);
    fbPrev->move(p - config::ScaleDpi(185), top);
}

bool TF_Help::eventFilter(QObject* watched, QEvent* event) {
    // The title panel is watched only for its resize, so that the label and buttons follow the
    // panel's width.
    if (watched == P_Title && event->type() == QEvent::Resize) placeTitle();
    if (watched != reHelp->viewport()) return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseMove: {
        const auto* e = static_cast<QMouseEvent*>(event);
        const QPoint at = e->position().toPoint();
        // The title panel is repainted only when the hover helper reports a change.
        if (HelpLinkHover(reHelp, e->buttons(), at.x(), at.y())) P_Title->update();
        break;
    }
    case QEvent::MouseButtonRelease: {
        const auto* e = static_cast<QMouseEvent*>(event);
        QString topic;
        // An empty topic means the release was not on a link, so the current topic stays.
        HelpLinkClick(reHelp, e->button(), topic);
        if (!topic.isEmpty()) ShowTopic(topic);
        break;
    }
    case QEvent::Wheel:
    case QEvent::Resize:
        suspendHover();
        break;
    default:
        break;
    }
    // Every event, handled or not, goes on through the base filter, so the viewport still scrolls,
    // selects and paints as usual.
    return QWidget::eventFilter(watched, event);
}

void TF_Help::suspendHover() {
    HelpState().HoverSuspended = true;
    timHover->start();
}

void TF_Help::timHoverTimer() {
    timHover->stop();
    // Turns the hover pause off again, and keeps the text caret hidden in the read-only view.
    reHelp->setCursorWidth(0);
    HelpState().HoverSuspended = false;
}

THelpWindowServices::~THelpWindowServices() {
    // Closes any help window that is still open, so it does not outlive the services that made it.
    CloseHelp();
}

void THelpWindowServices::ShowHelpTopic(const QString& topic) {
    // An empty topic does nothing, and does not even make the window.
    if (topic.isEmpty()) return;
    THelpState& st = HelpState();
    if (!st.F_Help) {
        // Owned by no parent: it deletes itself when closed, and CloseHelp
        // takes it down with the program.
        auto* window = new TF_Help(main_);
        auto& s = config::AppSettings();
        // The window is moved to the saved place before defaultFormPos sees it, so that method
        // starts from the stored spot. The place it returns is written back to the settings.
        window->move(s.HFL, s.HFT);
        // A saved height of 0 or less keeps the constructor's height.
        if (s.HFH > 0) window->resize(window->width(), s.HFH);
        if (main_) {
            const QPoint at = main_->defaultFormPos(window, QPoint(s.HFL, s.HFT));
            s.HFL = at.x();
            s.HFT = at.y();
        }
        window->move(s.HFL, s.HFT);
        st.F_Help = window;
    }
    // Each outside request starts a new forward list, but it does not add the shown topic to the
    // back list.
    st.HelpForward.clear();
    st.F_Help->ApplyTheme();
    QString name = topic;
    // A name given with doubled ampersands is looked up with single ones.
    name.replace(QLatin1String("&&"), QLatin1String("&"));
    st.F_Help->ShowTopic(name);
}

void THelpWindowServices::ApplyTheme() {
    if (TF_Help* window = HelpState().F_Help) window->ApplyTheme();
}

bool THelpWindowServices::CopyFocusedText() {
    TF_Help* window = HelpState().F_Help;
    // Reports false unless the help view has the focus, so the caller can send Copy somewhere
    // else.
    if (!window || !window->reHelp->hasFocus()) return false;
    window->Copy1Click();
    return true;
}

void THelpWindowServices::CloseHelp() {
    if (TF_Help* window = HelpState().F_Help) {
        // close() runs closeEvent, which saves the place, clears F_Help and schedules deleteLater.
        // The delete then frees the window at once, without waiting for the event loop.
        window->close();
        delete window;
    }
}

}  // namespace tandex::help
