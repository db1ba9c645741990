// The save commands in the offscreen window: the question about modified
// panes, save in place and save as through the dialog's choices.

#include <QAction>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QProcess>
#include <QRandomGenerator>

#include <csignal>
#include <functional>
#include <sys/resource.h>

#include "access/access_types.h"
#include "access/file_times.h"

#include "config/app_settings.h"
#include "config/services.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "tests/ui/main/view_panes.h"
#include "tests/ui/main/edited_window_fixture.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/main_window.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace ui = tandex::ui;

namespace {

// Records each message as its base does, then gives the value in answer. That value is Cancel
// unless a test sets another, and the same answer goes to every question.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return answer;
    }
    int answer = config::mrCancel;
};

// Each test gets a new window without a status window, cleared tab slots, and the work folder path
// dir_.
class SaveWindowTest : public tandex::testing::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        // Installed before the window exists, so every message the window shows reaches sink_.
        config::setMessageSink(&sink_);
        config::AppSettings().BKBeforeSave = false;
        engine::fccTabs().InitTabSlots();
        window_ = std::make_unique<ui::TF_Main>();
        Watch(window_.get());
        window_->resize(1100, 600);
        window_->show();
        window_->firePendingJobs();
        // dir_ ends in a slash, so dir_ + name is a path and FilePaths can hold dir_ as it is.
        dir_ = tmp_.filePath("work/");
        QDir().mkpath(dir_);
    }
    void TearDown() override {
        config::setMessageSink(nullptr);
        MainWindowFixture::TearDown();
        window_.reset();
        engine::fccTabs().InitTabSlots();
    }
    // Fills both panes with two lines that differ only in the case of the second one, names them
    // in dir_ and saves that into the tab; no file is read. Index 0 of each store array stays
    // unused, and the panes are 1 (left) and 2 (right).
    void loadText(const QString& leftName = "left.txt") {
        auto& s = window_->Document();
        s.BinaryMode = 0;
        tandex::testing::loadViewPanes(window_->View(), {"one", "two"}, {"one", "TWO"});
        s.FileNames = {"", leftName, "right.txt"};
        s.FilePaths = {"", dir_, dir_};
        s.FileKinds = {0, 8, 8};
        s.LineEndings = {0, 2, 2};
        window_->Tabs().switchView(ui::vtText, true, true);
        window_->Tabs().saveTabState();
    }
    // An absent or unreadable file reads as "<missing>"; the tests compare with it to show that
    // nothing was written.
    static QByteArray readAll(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Reads the modified state from the current tab's slot, as the save updates it.
    int state(int pane) const {
        return engine::fccTabs().TabSlots[size_t(engine::fccTabs().CurrentTab)].FileData.PaneModifiedState[size_t(pane)];
    }

    AnsweringSink sink_;
    std::unique_ptr<ui::TF_Main> window_;
    QString dir_;
};

// With both panes modified and No answered, askSaveModified(3) asks once per pane, left first,
// naming the side and the full path, and still returns true.
TEST_F(SaveWindowTest, QuestionNamesTheSideAndTheFile) {
    loadText();
    engine::fccTabs().MarkPaneModified(1);
    engine::fccTabs().MarkPaneModified(2);
    sink_.answer = config::mrNo;
    EXPECT_TRUE(window_->askSaveModified(3));
    const auto asked = sink_.messages();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].caption, "Tandex");
    EXPECT_EQ(asked[0].text, "The file in the left text compare pane is modified!\r\nDo you want to save it?\r\rFile:\r" +
                                 dir_ + "left.txt");
    EXPECT_EQ(asked[1].text, "The file in the right text compare pane is modified!\r\nDo you want to save it?\r\rFile:\r" +
                                 dir_ + "right.txt");
    EXPECT_EQ(asked[0].buttons, config::mbYes | config::mbNo | config::mbCancel);
    EXPECT_EQ(asked[0].kind, config::MsgKind::Question);

    // Declined panes are not asked again until the next load re-arms them.
    sink_.clear();
    EXPECT_TRUE(window_->askSaveModified(3));
    EXPECT_TRUE(sink_.messages().empty());
    engine::fccTabs().RearmDeclinedPanes();
    // With a single pane shown, the question names no side.
    window_->Document().SinglePaneView = 1;
    EXPECT_TRUE(window_->askSaveModified(1));
    ASSERT_EQ(sink_.messages().size(), 1u);
    EXPECT_TRUE(sink_.messages()[0].text.startsWith("The file in the text compare pane is modified!"));
}

// Cancel on the first question makes askSaveModified return false at once. The right pane is never
// asked, both panes stay modified, and nothing is written.
TEST_F(SaveWindowTest, CancelKeepsThePaneModifiedAndYesSavesIt) {
    loadText();
    engine::fccTabs().MarkPaneModified(1);
    engine::fccTabs().MarkPaneModified(2);
    sink_.answer = config::mrCancel;
    EXPECT_FALSE(window_->askSaveModified(3));
    EXPECT_EQ(sink_.messages().size(), 1u);  // stops at the left pane
    EXPECT_EQ(state(1), engine::pmModified);
    EXPECT_EQ(state(2), engine::pmModified);
    EXPECT_EQ(readAll(dir_ + "left.txt"), "<missing>");

    // Yes saves the asked pane in place. The sink keeps answering Yes, so the second call saves
    // the right pane too, each line ended by \n.
    sink_.answer = config::mrYes;
    EXPECT_TRUE(window_->askSaveModified(1));
    EXPECT_EQ(state(1), engine::pmNotModified);
    EXPECT_EQ(readAll(dir_ + "left.txt"), "one\ntwo\n");
    EXPECT_TRUE(window_->askSaveModified(2));
    EXPECT_EQ(readAll(dir_ + "right.txt"), "one\nTWO\n");
}

TEST_F(SaveWindowTest, SaveAsWritesTheChosenEncodingAndLineEnd) {
    loadText();
    engine::fccTabs().MarkPaneModified(2);
    ui::TSaveDialogChoice seen;
    // The hook stands in for the dialog: it copies the preset choice into seen, then returns a new
    // path in a missing folder, a new encoding and a new line end.
    window_->SaveDialogHook = [&](ui::TSaveDialogChoice& choice) {
        seen = choice;
        choice.path = dir_ + "sub/new.txt";
        choice.encodingItem = 4;  // UTF-16 LE with its mark
        choice.lineEnd = 3;
        return true;
    };
    auto* item = window_->MenusToolbar().pmSaveFileRight->findChild<QAction*>("SaveToFileSystemR");
    ASSERT_TRUE(item);
    item->trigger();
    EXPECT_EQ(seen.title, " Save right file ");
    EXPECT_EQ(seen.defaultName, "right.txt");
    EXPECT_EQ(seen.encodingItem, 1);  // UTF-8
    EXPECT_EQ(seen.lineEnd, 2);
    // The mark FF FE comes first, then each character of "one", CR, "TWO", CR as a low byte and a
    // zero byte: 2 + 8 × 2 = 18 bytes. The length is given because the data holds NULs.
    EXPECT_EQ(readAll(dir_ + "sub/new.txt"), QByteArray("\xFF\xFEo\0n\0e\0\r\0T\0W\0O\0\r\0", 18));
    // After save as, the pane carries the new name and is unmodified, and the right pane's
    // save-in-place command is disabled.
    EXPECT_EQ(window_->Document().FileNames[2], "new.txt");
    EXPECT_EQ(state(2), engine::pmNotModified);
    EXPECT_FALSE(window_->findChild<QAction*>("SaveRightFile1")->isEnabled());
}

TEST_F(SaveWindowTest, SaveInPlaceOfANewComparisonPaneOpensTheSaveAsMenu) {
    loadText("NewL.txt");
    engine::fccTabs().MarkPaneModified(1);
    // As the window does when an edit marks the pane: the item follows.
    window_->updateSaveCommands();
    QMenu* shown = nullptr;
    // The hook receives the menu instead of showing it. The test then checks that it is the left
    // pane's save-as menu, that no file was written and that the pane stayed modified.
    window_->SaveAsMenuHook = [&](QMenu* menu) { shown = menu; };
    window_->findChild<QAction*>("SaveLeftFile1")->trigger();
    EXPECT_EQ(shown, window_->MenusToolbar().pmSaveFileLeft);
    EXPECT_EQ(readAll(dir_ + "NewL.txt"), "<missing>");
    EXPECT_EQ(state(1), engine::pmModified);
}

// Saving reads the written file's size and time back into the pane and its
// tab, so the details, the properties and the next comparison of times see
// the file as written; a save that fails keeps the values of the file as
// it still is on disk.
TEST_F(SaveWindowTest, SaveReadsTheWrittenSizeAndTimeBack) {
    struct Case {
        const char* name;
        bool member;
        bool failArchiveWrite;
    } cases[] = {{"local file", false, false}, {"zip member", true, false}, {"failing zip save", true, true}};
    // With SIGXFSZ ignored, a write past the file-size limit fails with an error instead of ending
    // the process.
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        {
            QFile old(dir_ + "left.txt");
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Longer than the 8 bytes the save writes, and given an old modification time, so a
            // successful save must change both the size and the time.
            old.write("an older and longer text\n");
            old.flush();
            old.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime);
        }
        QString folder = dir_;
        if (c.member) {
            // Stored incompressible bytes make the archive larger than the
            // file-size limit the failing case sets.
            QFile big(dir_ + "big.bin");
            ASSERT_TRUE(big.open(QIODevice::WriteOnly));
            QByteArray noise(300000, '\0');
            // fillRange counts 32-bit words, so size / 4 = 75000 words cover every byte; the fixed
            // seed gives the same bytes on each run.
            QRandomGenerator(7).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
            big.write(noise);
            big.close();
            QProcess zip;
            zip.setWorkingDirectory(dir_);
            zip.start("zip", {"-q", "-0", "a.zip", "left.txt", "big.bin"});
            ASSERT_TRUE(zip.waitForFinished(30000));
            ASSERT_EQ(zip.exitCode(), 0);
            // The loose copies are removed, so left.txt exists only inside the archive, reached
            // through the folder path a.zip/.
            QFile::remove(dir_ + "left.txt");
            QFile::remove(dir_ + "big.bin");
            folder = dir_ + "a.zip/";
        }
        // In the local case there is no a.zip and this holds "<missing>"; the value is compared
        // only in the failing case.
        const QByteArray archiveBefore = readAll(dir_ + "a.zip");
        loadText();
        auto& s = window_->Document();
        s.FilePaths[1] = folder;
        qint64 oldSize = 0;
        tandex::access::FileTime oldTime = 0;
        // The pane's starting size and time come from the same access call that reads them back
        // after the save, so both sides of each comparison come from one source.
        ASSERT_EQ(tandex::access::FZGetPathLastWriteTime(folder, "left.txt", oldSize, oldTime), 0);
        s.FileSizes[1] = oldSize;
        s.FileTimes[1] = oldTime;
        s.SideAccessKinds[1] = quint8(c.member ? tandex::access::akArchive : tandex::access::akLocal);
        window_->Tabs().saveTabState();
        engine::fccTabs().MarkPaneModified(1);
        window_->updateSaveCommands();

        // The current limit is kept. Only the failing case lowers the soft limit, to 100000 bytes,
        // below the archive's size. The limit is restored right after the save, before any check
        // can end the test.
        rlimit unlimited{};
        getrlimit(RLIMIT_FSIZE, &unlimited);
        rlimit small = unlimited;
        if (c.failArchiveWrite) small.rlim_cur = 100000;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        window_->findChild<QAction*>("SaveLeftFile1")->trigger();
        setrlimit(RLIMIT_FSIZE, &unlimited);

        qint64 size = 0;
        tandex::access::FileTime time = 0;
        ASSERT_EQ(tandex::access::FZGetPathLastWriteTime(folder, "left.txt", size, time), 0);
        const auto& data = engine::fccTabs().TabSlots[size_t(engine::fccTabs().CurrentTab)].FileData;
        // A failed save leaves the pane modified, the archive's bytes as they were, and the pane's
        // size and time at their old values.
        if (c.failArchiveWrite) {
            EXPECT_EQ(state(1), engine::pmModified);
            EXPECT_EQ(readAll(dir_ + "a.zip"), archiveBefore);
            EXPECT_EQ(s.FileSizes[1], oldSize);
            EXPECT_EQ(s.FileTimes[1], oldTime);
        } else {
            EXPECT_EQ(state(1), engine::pmNotModified);
            EXPECT_EQ(size, 8);  // "one\ntwo\n"
            EXPECT_NE(time, oldTime);
        }
        // In every case the pane and its tab both agree with the file as it now is on disk.
        EXPECT_EQ(s.FileSizes[1], size);
        EXPECT_EQ(s.FileTimes[1], time);
        EXPECT_EQ(data.FileSizes[1], size);
        EXPECT_EQ(data.FileTimes[1], time);
        EXPECT_EQ(s.SideAccessKinds[1], c.member ? tandex::access::akArchive : tandex::access::akLocal);
    }
}

// Files read, edited elsewhere and saved in place come back byte for byte:
// lines cut at the maximum line length are written whole again, NULs stay.
class SaveRoundTripTest : public tandex::testing::EditedWindowFixture {
protected:
    // Writes exactly these bytes into dir_, truncating any earlier file, and returns the path.
    QString bytesFile(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        return path;
    }
    // The settings are set before the load so it runs with them. The test fails here if the window
    // does not become active before typing starts.
    ui::TF_Main& loadBytes(const QByteArray& left, const QByteArray& right) {
        ui::TF_Main& w = makeWindow();
        config::AppSettings().TCSelFirstDif = false;
        config::AppSettings().TEEnabled = true;
        config::AppSettings().BKBeforeSave = false;
        w.TextView().loadAndCompare(3, bytesFile("left.txt", left), bytesFile("right.txt", right));
        w.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&w));
        w.FormActivate();
        settle();
        return w;
    }
    // Triggers the left pane's save-in-place, then returns the file's bytes, or "<missing>".
    QByteArray saveLeft() {
        window_->findChild<QAction*>("SaveLeftFile1")->trigger();
        QFile f(dir_.filePath("left.txt"));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // The row showing the start of the left pane's line that begins with text.
    int rowOf(const QString& start) {
        // Skips rows where the left pane has no line. -1 means no row starts with the text.
        const auto& r = window_->Rows();
        for (int row = 0; row < r.TextRowCount; ++row)
            if (!r.IsRowMissing(1, row) && r.RowPlainText(1, row).startsWith(start)) return row;
        return -1;
    }
};

// The same text in each encoding family the reader knows; "X" typed into
// the first line must be the only change after saving.
TEST_F(SaveRoundTripTest, LongLinesAndNulsSaveBackAsRead) {
    // Lines of 1023 to 20000 characters around the 1024-column row limit, each in its own letter
    // ('a' + n % 26: 1023 gives j, 1024 k, 1025 l, 5000 i, 20000 g). Then comes a line holding two
    // NULs. Every line ends in CR LF, 8 lines in all.
    QString text = QStringLiteral("first \u00E9\r\n");
    for (int n : {1023, 1024, 1025, 5000, 20000})
        text += QString(n, QChar(u'a' + n % 26)) + QStringLiteral("\r\n");
    text += QStringLiteral("nul") + QChar(0) + QChar(0) + QStringLiteral("after\r\nlast\r\n");
    // Writes the mark, then each QChar as two bytes: high byte first for big-endian, low byte
    // first otherwise.
    const auto utf16 = [](const QString& t, bool big) {
        QByteArray out = big ? QByteArray("\xFE\xFF") : QByteArray("\xFF\xFE");
        for (QChar c : t) {
            const char hi = char(c.unicode() >> 8), lo = char(c.unicode() & 0xFF);
            out += big ? QByteArray{&hi, 1} + QByteArray{&lo, 1} : QByteArray{&lo, 1} + QByteArray{&hi, 1};
        }
        return out;
    };
    // A Ctrl-Z inside a line, a last line without a break, and the old
    // end-of-file Ctrl-Z after a last CR LF are bytes of their lines.
    const QString open = text + QStringLiteral("ctrl-z \x1a inside\r\nno break");
    const QString dos = text + QStringLiteral("\x1a");
    // lines is the expected count. It is 8 for text, 10 once open adds its two lines, and 9 for
    // dos, where the trailing Ctrl-Z counts as a line of its own.
    struct Case {
        const char* name;
        QByteArray before, after;
        int kind;
        int lines;
    } cases[] = {
        {"UTF-8", text.toUtf8(), ("X" + text).toUtf8(), tandex::access::fkUtf8, 8},
        {"ANSI", text.toLatin1(), ("X" + text).toLatin1(), tandex::access::fkAnsi, 8},
        {"UTF-16 LE", utf16(text, false), utf16("X" + text, false), tandex::access::fkUtf16LeBom, 8},
        {"UTF-16 BE", utf16(text, true), utf16("X" + text, true), tandex::access::fkUtf16BeBom, 8},
        {"UTF-8 without a final break", open.toUtf8(), ("X" + open).toUtf8(), tandex::access::fkUtf8, 10},
        {"UTF-16 BE without a final break", utf16(open, true), utf16("X" + open, true),
         tandex::access::fkUtf16BeBom, 10},
        {"ANSI ending in Ctrl-Z", dos.toLatin1(), ("X" + dos).toLatin1(), tandex::access::fkAnsi, 9},
        {"UTF-16 LE of an odd size", utf16(open, false) + "\n", utf16("X" + open, false) + "\n",
         tandex::access::fkUtf16LeBom, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TF_Main& w = loadBytes(c.before, "first\nother\n");
        ASSERT_EQ(window_->Document().FileKinds[1], c.kind);
        EXPECT_EQ(window_->Document().FileLineCount(1), c.lines);
        if (c.kind == tandex::access::fkUtf8) {
            // To look at: continuation rows without numbers, the NULs' symbol.
            w.Navigation().gotoLine(1, 30, 0);
            settle();
            std::printf("grab: %s\n", qPrintable(tandex::testing::GrabToPng(&w, "SaveRoundTrip.LongLines")));
        }
        // X goes in before "first", so each expected file is the original with X prepended.
        caretTo(1, rowOf(QStringLiteral("first")));
        type(QStringLiteral("X"));
        EXPECT_TRUE(engine::fccTabs().IsPaneModified(1));
        const QByteArray saved = saveLeft();
        // On failure only the two sizes are printed, not the bytes.
        EXPECT_TRUE(saved == c.after) << saved.size() << " bytes, expected " << c.after.size();
        EXPECT_FALSE(engine::fccTabs().IsPaneModified(1));
        w.close();
    }
}

// A UTF-8 line after 9 KB of ASCII in one file and after 1 KB in the other:
// both files read as UTF-8, the line is equal and shows its characters,
// and the file saves back as its own bytes. A Windows-1252 byte as late
// stays ANSI, also one that comes only after 300 KB of UTF-8.
TEST_F(SaveRoundTripTest, ALateUtf8LineReadsAsUtf8AndSavesBack) {
    QByteArray ascii;
    for (int i = 0; ascii.size() < 9 * 1024; ++i) ascii += "plain line " + QByteArray::number(i) + "\n";
    // Ends just after the first line break at or after byte 1024, so shortAscii is made of whole
    // lines.
    const QByteArray shortAscii = ascii.left(ascii.indexOf('\n', 1024) + 1);
    const QByteArray word = "na\xC3\xAFve \xE2\x82\xAC \xE4\xB8\xAD\n";
    QByteArray utf8Tail;
    while (utf8Tail.size() < 300 * 1024) utf8Tail += "more \xE2\x82\xAC text\n";
    struct Case {
        const char* what;
        QByteArray late;
        int kind;
        QString text;
        QByteArray rightStart;
    } cases[] = {
        {"UTF-8", word, tandex::access::fkUtf8, QStringLiteral("na\u00EFve \u20AC \u4E2D"), shortAscii},
        {"Windows-1252", "caf\xE9 cr\xE8me\n", tandex::access::fkAnsi, QStringLiteral("caf\u00E9 cr\u00E8me"),
         shortAscii},
        // Only an ASCII start leaves the kind open that long.
        {"Windows-1252 past 300 KB of UTF-8", word + utf8Tail + "caf\xE9\n", tandex::access::fkAnsi,
         QStringLiteral("na\u00C3\u00AFve \u00E2\u201A\u00AC \u00E4\u00B8\u00AD"), ascii},
    };
    // The right file starts with rightStart, so the late line sits at a different byte offset in
    // each file.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QByteArray left = ascii + c.late + "end\n";
        ui::TF_Main& w = loadBytes(left, c.rightStart + c.late + "end\n");
        const auto& stores = window_->Document();
        EXPECT_EQ(stores.FileKinds[1], c.kind);
        EXPECT_EQ(stores.FileKinds[2], c.kind);
        const int row = rowOf(c.text);
        ASSERT_GE(row, 0);
        EXPECT_EQ(window_->Rows().RowPlainText(1, row), c.text);
        EXPECT_EQ(window_->Rows().RowPlainText(2, row), c.text);
        EXPECT_FALSE(window_->Rows().TextRowDiffers(row));
        // Only the ASCII lines the right file lacks differ.
        EXPECT_EQ(w.PairLoad().State.LastDiffCount, ascii.count('\n') - c.rightStart.count('\n'));
        caretTo(1, rowOf(QStringLiteral("plain line 0")));
        type(QStringLiteral("X"));
        const QByteArray saved = saveLeft();
        // The left file comes back byte for byte, with only the typed X in front.
        EXPECT_TRUE(saved == "X" + left) << saved.size() << " bytes, expected " << left.size() + 1;
        w.close();
    }
}

// Edits at the cut between two rows of one line: typing in the second row
// adds no break; Enter makes one and its undo takes it back; joining the
// two rows and undoing that leaves the line as it was.
TEST_F(SaveRoundTripTest, EditsAtACutKeepTheLineWhole) {
    // 1024 'a's fill one row, and the line goes on in a second row of 300 'b's, which rowOf("b")
    // finds.
    const QByteArray line = QByteArray(1024, 'a') + QByteArray(300, 'b');
    const QByteArray before = "top\n" + line + "\nend\n";
    struct Step {
        const char* name;
        std::function<void(SaveRoundTripTest&, int row)> edit;  // row: the cut line's second row
        QByteArray after;
    };
    // Column 3 of the continuation row is after two b's, as the expected "bbZ" and "bb\n" show.
    // Deleting the selection from the continuation's start to the next row's start keeps the a's
    // and the break before end.
    const std::vector<Step> steps = {
        {"type in the continuation", [this](SaveRoundTripTest& t, int row) { caretTo(3, row); t.type("Z"); },
         "top\n" + QByteArray(1024, 'a') + "bbZ" + QByteArray(298, 'b') + "\nend\n"},
        {"Enter in the continuation",
         [this](SaveRoundTripTest& t, int row) { caretTo(3, row); t.press(Qt::Key_Return); },
         "top\n" + QByteArray(1024, 'a') + "bb\n" + QByteArray(298, 'b') + "\nend\n"},
        {"Enter, then undo",
         [this](SaveRoundTripTest& t, int row) {
             caretTo(3, row);
             t.press(Qt::Key_Return);
             t.undoAll(1);
         },
         before},
        {"Backspace at the cut, then undo",
         [this](SaveRoundTripTest& t, int row) {
             caretTo(1, row);
             t.press(Qt::Key_Backspace);
             t.undoAll(1);
         },
         before},
        {"the continuation deleted whole, then undo",
         [](SaveRoundTripTest& t, int row) {
             t.select(1, row, 1, row + 1);
             t.press(Qt::Key_Delete);
             t.undoAll(1);
         },
         before},
        {"the continuation deleted whole",
         [](SaveRoundTripTest& t, int row) {
             t.select(1, row, 1, row + 1);
             t.press(Qt::Key_Delete);
         },
         "top\n" + QByteArray(1024, 'a') + "\nend\n"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        ui::TF_Main& w = loadBytes(before, "top\nend\n");
        const int row = rowOf(QStringLiteral("b"));
        ASSERT_GT(row, 0);
        // The continuation row has no number of its own; the row after it, end, is numbered 3.
        EXPECT_EQ(window_->Rows().RowNumberText(1, row).trimmed(), QString());
        EXPECT_EQ(window_->Rows().RowNumberText(1, row + 1).trimmed(), QStringLiteral("3"));
        step.edit(*this, row);
        // An undo back to the start leaves nothing to save: save anyway.
        engine::fccTabs().MarkPaneModified(1);
        w.updateSaveCommands();
        EXPECT_TRUE(saveLeft() == step.after);
        EXPECT_FALSE(engine::fccTabs().IsPaneModified(1));
        w.close();
    }
}

// Text typed or pasted into a line past the row limit is saved in that
// line, as a line read longer than the limit is; its undo gives the file
// back as it was.
TEST_F(SaveRoundTripTest, TextPastTheRowLimitSavesInItsLine) {
    // A line of exactly 1024 'a's fills one row.
    const QByteArray full(1024, 'a');
    const QByteArray before = "top\n" + full + "\nend\n";
    struct Case {
        const char* name;
        std::function<void(SaveRoundTripTest&, int row)> edit;  // row: the full line's
        QByteArray after;
    };
    // Column 1025 is just past the last a; column 3 is after the first two.
    const std::vector<Case> cases = {
        {"typed at the start", [this](SaveRoundTripTest& t, int row) { caretTo(1, row); t.type("XY"); },
         "top\nXY" + full + "\nend\n"},
        {"typed at the end", [this](SaveRoundTripTest& t, int row) { caretTo(1025, row); t.type("XY"); },
         "top\n" + full + "XY\nend\n"},
        {"pasted", [this](SaveRoundTripTest& t, int row) {
             // Pastes 1500 characters into a line that is already at the limit.
             QApplication::clipboard()->setText(QString(1500, u'p'));
             caretTo(3, row);
             t.press(Qt::Key_V, Qt::ControlModifier);
         },
         "top\naa" + QByteArray(1500, 'p') + QByteArray(1022, 'a') + "\nend\n"},
        {"pasted with a break of its own", [this](SaveRoundTripTest& t, int row) {
             QApplication::clipboard()->setText(QString(1500, u'p') + "\n" + QString(2, u'q'));
             caretTo(3, row);
             t.press(Qt::Key_V, Qt::ControlModifier);
         },
         "top\naa" + QByteArray(1500, 'p') + "\nqq" + QByteArray(1022, 'a') + "\nend\n"},
        {"typed, then undone", [this](SaveRoundTripTest& t, int row) {
             caretTo(1, row);
             t.type("XY");
             t.undoAll(1);
         },
         before},
        {"pasted, then undone", [this](SaveRoundTripTest& t, int row) {
             QApplication::clipboard()->setText(QString(1500, u'p'));
             caretTo(3, row);
             t.press(Qt::Key_V, Qt::ControlModifier);
             t.undoAll(1);
         },
         before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ui::TF_Main& w = loadBytes(before, "top\nend\n");
        // The expected bytes assume the limit of 1024 columns.
        ASSERT_EQ(config::AppSettings().TEMaxColumns, 1024);
        const int row = rowOf(QStringLiteral("a"));
        ASSERT_GT(row, 0);
        c.edit(*this, row);
        engine::fccTabs().MarkPaneModified(1);
        w.updateSaveCommands();
        const QByteArray saved = saveLeft();
        EXPECT_TRUE(saved == c.after) << saved.size() << " bytes, expected " << c.after.size() << ": "
                                      << saved.left(40).toStdString() << "...";
        w.close();
    }
}

// A file of exactly 100,000 lines, four of them longer than the limit,
// numbers its last line 100,000 and counts 100,000 lines.
TEST_F(SaveRoundTripTest, LineNumbersCountTheFilesLines) {
    QByteArray content;
    content.reserve(1'000'000);
    for (int i = 1; i <= 100'000; ++i) {
        if (i % 25'000 == 1)
            content += QByteArray(1500, 'x');
        else
            content += QByteArray::number(i);
        content += '\n';
    }
    loadBytes(content, "1\n");
    const auto& r = window_->Rows();
    EXPECT_EQ(window_->Document().FileLineCount(1), 100'000);
    // Steps back over trailing rows where the left pane has no line, to the row of the last line.
    int last = r.TextRowCount - 1;
    while (last > 0 && r.IsRowMissing(1, last)) --last;
    EXPECT_EQ(r.RowNumberText(1, last).trimmed(), QStringLiteral("100000"));
    EXPECT_EQ(r.RowNumberText(1, last - 1).trimmed(), QStringLiteral("99999"));
    // Six digits, the width of "100000".
    EXPECT_EQ(r.LineNumberWidth, 6);
}

}  // namespace
