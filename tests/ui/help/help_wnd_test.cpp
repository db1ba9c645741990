/*
 * Tests the help window that ui::ShowHelpTopic opens through THelpWindowServices; HelpState holds
 * the open window, the current topic, the back and forward lists and the hover state that these
 * tests read. Topics come from a generated file where links are marked by colour, \cf8 for topics,
 * \cf9 for settings topics and \cf7 for addresses, and the tests move and click the mouse on those
 * words in the text view. SetUp points the program folder into a temporary folder and sends URL
 * schemes to catcher_; TearDown closes the help, clears the state and restores the program folder
 * and the default settings. The last two tests read the help file built with the program and its
 * source.
 */
#include "ui/help/help_wnd.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextEdit>
#include <QUrl>

#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/prg_dir.h"
#include "help_fixture.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_layout.h"
#include "ui/main/main_window.h"
#include "ui/help/help_links.h"
#include "ui/help/help_topics.h"

namespace config = tandex::config;
namespace ui = tandex::ui;
using namespace tandex::help;

// Takes the addresses the help would hand to the desktop.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // Every address the help handed to the desktop, in order.
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened << url; }
};

namespace {

QByteArray topics() {
    // Options has 80 lines before and after "Colors:" so that its anchor needs scrolling; Long
    // Text is a single long line for wrapping; underscores in link words stand for spaces in topic
    // names.
    QByteArray text =
        "#hbegin:Welcome to Tandex\r\n"
        "Welcome page\r\n"
        "Go to \\cf8 Options\\cf1  or \\cf8 Second_Page\\cf1 .\r\n"
        "Self \\cf8 Welcome_to_Tandex\\cf1  and \\cf9 Colors\\cf1 .\r\n"
        "Mail \\cf7 user@host\\cf1 , \\cf7 file:///bin/sh\\cf1 , \\cf7 /usr/bin/xterm\\cf1 , "
        "\\cf7 https://example.org/x\\cf1 \r\n"
        "#hend\r\n"
        "#hbegin:Options\r\n"
        "Options topic, on to \\cf8 Second_Page\\cf1 \r\n";
    for (int i = 0; i < 80; ++i) text += "General line " + QByteArray::number(i) + "\r\n";
    text += "Colors:\r\n";
    for (int i = 0; i < 80; ++i) text += "Colour line " + QByteArray::number(i) + "\r\n";
    text +=
        "#hend\r\n"
        "#hbegin:Second Page\r\n"
        "Second\r\n"
        "#hend\r\n"
        "#hbegin:A&B\r\n"
        "Ampersand topic\r\n"
        "#hend\r\n"
        "#hbegin:Long Text\r\n";
    for (int i = 0; i < 60; ++i) text += "a paragraph of many words ";
    text += "\r\n#hend\r\n";
    return text;
}

class HelpWindowTest : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        // The program folder is built from a fake executable path and config home in the temporary
        // folder, so settings files stay there.
        config::TPrgDirSources sources;
        sources.executablePath = tmp_.filePath("bin/tandex");
        sources.configHome = tmp_.filePath("cfg");
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        HelpState().HelpFile = help_fixture::writeFile(tmp_.filePath("topics.txt"), topics());
        ui::setHelp(&services_);
        for (const char* scheme : {"mailto", "file", "http", "https"})
            QDesktopServices::setUrlHandler(scheme, &catcher_, "open");
    }
    void TearDown() override {
        for (const char* scheme : {"mailto", "file", "http", "https"}) QDesktopServices::unsetUrlHandler(scheme);
        WidgetTest::TearDown();
        // CloseHelp runs while services_ is still installed, before setHelp(nullptr) removes it.
        services_.CloseHelp();
        ui::setHelp(nullptr);
        HelpState() = THelpState{};
        config::SetPrgDir(nullptr);
        // Settings go back to defaults under the restored program folder, so changes to GSGUIStyle
        // or the HF values do not reach other tests.
        config::AppSettings().SetDefaults(config::PrgDir().GetWritableRoot());
    }

    // Returns HelpState's window, which is null when ShowHelpTopic opened none.
    TF_Help* open(const QString& topic) {
        ui::ShowHelpTopic(topic);
        TF_Help* w = HelpState().F_Help;
        if (w) Watch(w);
        return w;
    }

    // Moves the mouse onto the middle of the first run of text in the
    // view; false when the text is not there.
    static bool hover(TF_Help* w, const QString& text) {
        // Hovering waits a moment after the view was resized or scrolled.
        for (int i = 0; i < 100 && HelpState().HoverSuspended; ++i) QTest::qWait(10);
        QTextDocument* doc = w->reHelp->document();
        const QTextCursor found = doc->find(text);
        if (found.isNull()) return false;
        QTextCursor c(doc);
        // The cursor is placed halfway into the found text, and ensureCursorVisible scrolls it
        // into view first so that cursorRect lies inside the viewport.
        c.setPosition(found.selectionStart() + int(text.size()) / 2);
        w->reHelp->ensureCursorVisible();
        const QRect r = w->reHelp->cursorRect(c);
        // One pixel right of the cursor line puts the mouse on the character itself; the point is
        // stored so click presses exactly where hover moved.
        lastMouse() = QPoint(r.x() + 1, r.center().y());
        QTest::mouseMove(w->reHelp->viewport(), lastMouse());
        return true;
    }

    // Shared between hover and click through a function-local static, since both are static.
    static QPoint& lastMouse() {
        static QPoint at;
        return at;
    }

    static void click(TF_Help* w, const QString& text) {
        ASSERT_TRUE(hover(w, text)) << text.toStdString();
        QTest::mouseClick(w->reHelp->viewport(), Qt::LeftButton, {}, lastMouse());
    }

    static QString firstLine(TF_Help* w) { return w->reHelp->document()->begin().text(); }

    QTemporaryDir tmp_;
    THelpWindowServices services_;
    UrlCatcher catcher_;
};

TEST_F(HelpWindowTest, DoubledAmpersandsAreLookedUpAndShownSingle) {
    // The doubled ampersand is looked up and titled as a single one, "A&B".
    TF_Help* w = open("A&&B");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->L_Title->text(), "A&B");
    EXPECT_EQ(HelpState().CurrentTopic, "A&B");
    EXPECT_EQ(firstLine(w), "Ampersand topic");
    EXPECT_EQ(w->windowTitle(), " Tandex Help ");
    EXPECT_TRUE(w->reHelp->isReadOnly());
    EXPECT_EQ(w->reHelp->lineWrapMode(), QTextEdit::WidgetWidth);
    EXPECT_TRUE(w->fbHelp->Enabled());
}

TEST_F(HelpWindowTest, AnAnchorSelectsItsLineAtTheTop) {
    // "Options => Colors" opens Options and selects the anchor's line, scrolled so it sits in the
    // top quarter of the view.
    TF_Help* w = open("Options => Colors");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(HelpState().CurrentTopic, "Options");
    EXPECT_EQ(w->L_Title->text(), "Options");
    EXPECT_EQ(w->reHelp->textCursor().selectedText(), "Colors:");
    EXPECT_GT(w->reHelp->verticalScrollBar()->value(), 0);
    EXPECT_LT(w->reHelp->cursorRect().top(), w->reHelp->viewport()->height() / 4);

    // Without an anchor, or with one that is not there, nothing is selected
    // and the view starts at the top.
    for (const char* topic : {"Options", "Options => Nowhere"}) {
        // The window is reused; an absent anchor behaves like none.
        ui::ShowHelpTopic(topic);
        EXPECT_FALSE(w->reHelp->textCursor().hasSelection()) << topic;
        EXPECT_EQ(w->reHelp->verticalScrollBar()->value(), 0) << topic;
    }
}

// The main window's Copy hands over to the help text only while it has the
// focus.
TEST_F(HelpWindowTest, CopyFromOutsideTakesTheSelectionOnlyWhileTheTextHasTheFocus) {
    TF_Help* w = open("Options => Colors");
    ASSERT_NE(w, nullptr);
    QApplication::clipboard()->setText("before");
    w->reHelp->clearFocus();
    // CopyFocusedText returns false and leaves the clipboard alone while the help text lacks the
    // focus.
    EXPECT_FALSE(ui::help().CopyFocusedText());
    EXPECT_EQ(QApplication::clipboard()->text(), "before");
    w->activateWindow();
    // The window is activated and the wait completed before focusing, since focus counts only in
    // the active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w));
    w->reHelp->setFocus();
    EXPECT_TRUE(ui::help().CopyFocusedText());
    EXPECT_EQ(QApplication::clipboard()->text(), "Colors:");
}

// fbHelp, which goes to the welcome page, and fbPrev are expected off on the welcome page with an
// empty history.
TEST_F(HelpWindowTest, PrevNextAndWelcomeKeepTheHistory) {
    TF_Help* w = open("Welcome to Tandex");
    ASSERT_NE(w, nullptr);
    const THelpState& st = HelpState();
    EXPECT_FALSE(w->fbHelp->Enabled());
    EXPECT_FALSE(w->fbPrev->Enabled());
    click(w, "Options");
    EXPECT_EQ(st.CurrentTopic, "Options");
    click(w, "Second_Page");
    EXPECT_EQ(st.CurrentTopic, "Second Page");
    // Each link pushes the topic it left onto HelpBack.
    EXPECT_EQ(st.HelpBack, QStringList({"Welcome to Tandex", "Options"}));
    EXPECT_TRUE(w->fbPrev->Enabled());
    EXPECT_FALSE(w->fbNext->Enabled());

    // Prev pops HelpBack into the current topic and pushes the topic it left onto HelpForward.
    w->fbPrevClick();
    EXPECT_EQ(st.CurrentTopic, "Options");
    EXPECT_EQ(st.HelpBack, QStringList({"Welcome to Tandex"}));
    EXPECT_EQ(st.HelpForward, QStringList({"Second Page"}));
    EXPECT_TRUE(w->fbNext->Enabled());

    w->fbNextClick();
    EXPECT_EQ(st.CurrentTopic, "Second Page");
    EXPECT_TRUE(st.HelpForward.isEmpty());

    // Welcome from Options pushes Options and clears HelpForward, giving a back list of Welcome
    // and Options.
    w->fbPrevClick();
    w->fbHelpClick();
    EXPECT_EQ(st.CurrentTopic, "Welcome to Tandex");
    EXPECT_EQ(st.HelpBack, QStringList({"Welcome to Tandex", "Options"}));
    EXPECT_TRUE(st.HelpForward.isEmpty());
    EXPECT_FALSE(w->fbHelp->Enabled());
    // Welcome on the start page changes nothing.
    w->fbHelpClick();
    EXPECT_EQ(st.HelpBack.size(), 2);

    // A link to the topic shown adds nothing.
    click(w, "Welcome_to_Tandex");
    EXPECT_EQ(st.CurrentTopic, "Welcome to Tandex");
    EXPECT_EQ(st.HelpBack.size(), 2);
}

TEST_F(HelpWindowTest, HoveringALinkShowsTheHandAndReadsItsTopic) {
    TF_Help* w = open("Welcome to Tandex");
    ASSERT_NE(w, nullptr);
    const THelpState& st = HelpState();
    ASSERT_TRUE(hover(w, "Second_Page"));
    EXPECT_EQ(st.HoverLinkKind, lkTopic);
    EXPECT_EQ(st.LinkText, "Second_Page");
    EXPECT_EQ(w->reHelp->viewport()->cursor().shape(), Qt::PointingHandCursor);

    QString topic;
    // A right click yields no topic; a left click yields the link word with underscores turned to
    // spaces.
    HelpLinkClick(w->reHelp, Qt::RightButton, topic);
    EXPECT_TRUE(topic.isEmpty());
    HelpLinkClick(w->reHelp, Qt::LeftButton, topic);
    EXPECT_EQ(topic, "Second Page");

    ASSERT_TRUE(hover(w, "Colors"));
    EXPECT_EQ(st.HoverLinkKind, lkSettingsTopic);
    HelpLinkClick(w->reHelp, Qt::LeftButton, topic);
    // A \cf9 link is read as its word with "Settings: " before it.
    EXPECT_EQ(topic, "Settings: Colors");

    ASSERT_TRUE(hover(w, "Welcome page"));
    EXPECT_EQ(st.HoverLinkKind, lkNone);
    EXPECT_TRUE(st.LinkText.isEmpty());
    EXPECT_EQ(w->reHelp->viewport()->cursor().shape(), Qt::ArrowCursor);

    // Hovering waits while the view scrolls.
    HelpState().HoverSuspended = true;
    // With HoverSuspended set, HelpLinkHover returns false.
    EXPECT_FALSE(HelpLinkHover(w->reHelp, Qt::NoButton, 1, 1));
}

TEST_F(HelpWindowTest, AddressLinksOpenOnlyWebAndMail) {
    TF_Help* w = open("Welcome to Tandex");
    ASSERT_NE(w, nullptr);
    struct Case {
        const char* link;
        const char* opened;  // nullptr: nothing may open
    };
    const Case cases[] = {
        {"user@host", "mailto:user@host"},
        {"file:///bin/sh", nullptr},
        {"/usr/bin/xterm", nullptr},
        {"https://example.org/x", "https://example.org/x"},
    };
    for (const Case& c : cases) {
        catcher_.opened.clear();
        click(w, c.link);
        EXPECT_EQ(HelpState().HoverLinkKind, lkAddress) << c.link;
        if (c.opened)
            EXPECT_EQ(catcher_.opened, QList<QUrl>({QUrl(c.opened)})) << c.link;
        else
            EXPECT_TRUE(catcher_.opened.isEmpty()) << c.link;
        EXPECT_EQ(HelpState().CurrentTopic, "Welcome to Tandex");
    }
    // Other schemes, schemes with nothing after them, and the empty string are all refused.
    for (const char* address : {"javascript:alert(1)", "smb://host/share", "http://", "mailto:", ""})
        EXPECT_FALSE(OpenHelpAddress(address)) << address;
}

TEST_F(HelpWindowTest, AMissingFileShowsItsRedLine) {
    TF_Help* w = open("Second Page");
    ASSERT_NE(w, nullptr);
    // A help file that went away shows its red line.
    HelpState().HelpFile = tmp_.filePath("gone.zhlp");
    ui::ShowHelpTopic("Options");
    // The text is an empty paragraph and then the line with two leading spaces.
    EXPECT_EQ(w->reHelp->toPlainText(), "\n  Tandex Helpfile not found!");
    const QTextCharFormat f = w->reHelp->document()->lastBlock().begin().fragment().charFormat();
    EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
    EXPECT_EQ(f.fontWeight(), QFont::Bold);
}

TEST_F(HelpWindowTest, ParagraphsWrapAtTheWindowsWidth) {
    TF_Help* w = open("Long Text");
    ASSERT_NE(w, nullptr);
    // processEvents lets the view lay out at the new size before the checks.
    w->resize(500, 400);
    QApplication::processEvents();
    // No horizontal scroll range, and an ideal width within one pixel of the viewport, mean the
    // long line wrapped.
    EXPECT_EQ(w->reHelp->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(w->reHelp->document()->idealWidth(), w->reHelp->viewport()->width() + 1);
}

TEST_F(HelpWindowTest, TheLookFollowsTheStyle) {
    auto& s = config::AppSettings();
    s.GSGUIStyle = 0;
    TF_Help* w = open("Welcome to Tandex");
    ASSERT_NE(w, nullptr);
    // Style 0 expects a cream text background, a light grey title panel and raised buttons.
    EXPECT_EQ(w->reHelp->viewport()->palette().color(QPalette::Base), QColor(255, 251, 240));
    EXPECT_EQ(w->P_Title->palette().color(QPalette::Window), QColor(240, 240, 240));
    EXPECT_FALSE(w->fbPrev->Flat());
    s.GSGUIStyle = 1;
    // ApplyTheme restyles the window that is already open without reopening it.
    services_.ApplyTheme();
    EXPECT_EQ(w->reHelp->viewport()->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(w->P_Title->palette().color(QPalette::Window),
              ui::ToQColor(s.ColorSets[size_t(s.COSetIdx)][config::TBEndCol]));
    // White on the "Flat Blue" header colour reads at only 4.34:1; the title takes whichever of black
    // and white stands out on the set's header colour.
    const QColor title = w->L_Title->palette().color(QPalette::WindowText);
    EXPECT_GE(ui::ContrastRatio(s.ColorSets[size_t(s.COSetIdx)][config::TBEndCol],
                                ui::TColor(title.red() | (title.green() << 8) | (title.blue() << 16))),
              4.5);
    EXPECT_TRUE(w->fbPrev->Flat());
}

TEST_F(HelpWindowTest, F1OpensTheBuiltHelpFileWhereTheMainWindowPlacesIt) {
    // TANDEX_BUILT_HELP_FILE names the help file built with the program.
    HelpState().HelpFile = TANDEX_BUILT_HELP_FILE;
    ui::TF_Main main;
    THelpWindowServices services(&main);
    ui::setHelp(&services);
    main.resize(900, 600);
    main.move(100, 80);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    auto& s = config::AppSettings();
    // HFT of -1 counts as never placed: the window goes to the main window's default place, and
    // the settings take that place.
    s.HFT = -1;
    s.HFH = 500;

    QTest::keyClick(&main, Qt::Key_F1);
    TF_Help* w = HelpState().F_Help;
    ASSERT_NE(w, nullptr);
    Watch(w);
    EXPECT_EQ(w->L_Title->text(), "Welcome to Tandex");
    EXPECT_EQ(firstLine(w), "Welcome to Tandex");
    EXPECT_TRUE(w->reHelp->toPlainText().contains("Tandex compares two files or two folders side by side."));
    // No #$vers placeholder is left in the welcome text.
    EXPECT_FALSE(w->reHelp->toPlainText().contains("#$vers"));

    // Never placed: the main window's default place, kept in the settings.
    QWidget probe;
    probe.resize(w->size());
    probe.move(0, -1);
    EXPECT_EQ(QPoint(s.HFL, s.HFT), main.defaultFormPos(&probe));
    EXPECT_EQ(w->pos(), QPoint(s.HFL, s.HFT));
    EXPECT_EQ(w->height(), 500);
    QTest::qWait(50);
    tandex::testing::GrabToPng(w, "help-window-welcome");

    w->move(33, 44);
    w->resize(w->width(), 420);
    ui::ShowHelpTopic("Comparing Files");
    // HelpBack is set by hand so that clearing it on close can be seen.
    HelpState().HelpBack = {"Welcome to Tandex"};
    EXPECT_TRUE(w->close());
    // Flushing the deferred deletes removes the window, after which F_Help is expected to be null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(HelpState().F_Help, nullptr);
    // Closing keeps the window's place and height in the settings.
    EXPECT_EQ(QPoint(s.HFL, s.HFT), QPoint(33, 44));
    EXPECT_EQ(s.HFH, 420);
    EXPECT_TRUE(HelpState().HelpBack.isEmpty());

    // The next opening makes a new window at the kept place.
    ui::ShowHelpTopic("Image Compare");
    ASSERT_NE(HelpState().F_Help, nullptr);
    EXPECT_EQ(HelpState().F_Help->pos(), QPoint(33, 44));
    EXPECT_EQ(HelpState().F_Help->height(), 420);
    // The window is closed and the fixture's services are installed again so that TearDown's
    // CloseHelp acts on services_.
    services.CloseHelp();
    ui::setHelp(&services_);
}

// A paragraph broken inside a sentence: the next one goes on with a small
// letter, or this one stops without a closing mark while the next carries
// the text on. Headings (all bold) and list items end without one.
bool isHeading(const QTextBlock& block) {
    // Every fragment that is not blank must be bold, so a block with no visible text also counts
    // as a heading.
    for (auto it = block.begin(); !it.atEnd(); ++it)
        if (!it.fragment().text().trimmed().isEmpty() && it.fragment().charFormat().fontWeight() < QFont::Bold)
            return false;
    return true;
}

// For example "see the" followed by "next line" is broken, as is "Compare files" followed by
// "Files", while "Done." followed by "Next" is not; bullet items and headings are never counted.
bool brokenInsideASentence(const QTextBlock& a, const QTextBlock& b) {
    const QString first = a.text().trimmed(), second = b.text().trimmed();
    if (first.isEmpty() || second.isEmpty() || isHeading(a) || first.startsWith(QChar(0x2022))) return false;
    if (second[0].isLower()) return true;
    const bool closed = QStringLiteral(".:!?;").contains(first.back());
    return !closed && (second[0].isLetter() || second[0] == '(');
}

TEST_F(HelpWindowTest, TheBuiltHelpKeepsEachParagraphWhole) {
    HelpState().HelpFile = TANDEX_BUILT_HELP_FILE;
    QFile source(TANDEX_HELP_SOURCE);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QStringList topics;
    // Topic names come from the source's "#hbegin:" lines, read as Latin-1 and trimmed so the CR
    // is dropped.
    for (const QByteArray& line : source.readAll().split('\n'))
        if (line.startsWith("#hbegin:")) topics << QString::fromLatin1(line.mid(8).trimmed());
    // More than 30 topics shows the source was found and read as a whole.
    ASSERT_GT(topics.size(), 30);
    QStringList broken;
    TF_Help* w = open(topics.front());
    ASSERT_NE(w, nullptr);
    for (const QString& topic : topics) {
        ui::ShowHelpTopic(topic);
        const QTextDocument* doc = w->reHelp->document();
        ASSERT_FALSE(doc->toPlainText().contains("topic not found!")) << topic.toStdString();
        // Each pair of neighbouring blocks is checked, so the last block is only ever the second
        // of a pair.
        for (QTextBlock a = doc->begin(); a.isValid() && a.next().isValid(); a = a.next())
            if (brokenInsideASentence(a, a.next()))
                broken << topic + QStringLiteral(": \"") + a.text().right(30) + QStringLiteral("\" / \"") +
                              a.next().text().left(30) + '"';
    }
    // Only the count and the first break are printed, each break shown as the last 30 characters
    // of one block and the first 30 of the next.
    EXPECT_TRUE(broken.isEmpty()) << broken.size() << " breaks, first: " << broken.value(0).toStdString();
}

}  // namespace

#include "help_wnd_test.moc"
