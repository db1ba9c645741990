// Saving a pane's text: byte-exact output per encoding and line end, the
// backup and overwrite question, and that no failure or cancel changes the
// original file.

#include <gtest/gtest.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QDateTime>
#include <QLabel>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringEncoder>

#include <csignal>
#include <deque>
#include <sys/resource.h>
#include <sys/stat.h>

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "engine/undo_stack.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"
#include "tests/access/as_nobody.h"
#include "tests/ui/main/main_window_fixture.h"
#include "tests/ui/main/view_panes.h"
#include "ui/main/pane_save.h"

using namespace tandex::jobs;

namespace tandex::ui {
namespace {

using namespace tandex::access;
using tandex::testing::MainWindowFixture;

// Answers the error dialog's questions from a script, "No" when it runs out.
class ScriptedErrorDialog : public ErrorDialogServices {
public:
    // Each question's text is recorded in the list for its kind, and the next answer is taken from
    // the matching queue. An empty queue answers eaNo. For example, retryAnswers {eaYes, eaYes,
    // eaNo} answers three error questions, and a fourth would also get eaNo.
    int Ask(const QString&, const QString& errorText, bool partly, int, bool) override {
        (partly ? partlyAsks : errorAsks).push_back(errorText);
        std::deque<int>& script = partly ? keepAnswers : retryAnswers;
        const int answer = script.empty() ? eaNo : script.front();
        if (!script.empty()) script.pop_front();
        return answer;
    }
    // Both default answers decline, so a save that falls back to the defaults gives up rather than
    // retrying.
    int ErrorAnswer() const override { return eaNo; }
    int PartlyAnswer() const override { return eaNo; }
    void Reset() override {}
    void ResetRetries(int) override {}
    // Retries are only counted here, so a test can compare `retries` with how often the save tried
    // again. The id passed is ignored.
    void CountRetry(int) override { ++retries; }
    // From five counted retries on, the retries are reported as used up.
    bool RetriesExhausted(int) const override { return retries >= 5; }
    // The delay does nothing, so a retry loop does not slow the tests down.
    void RetryDelay() override {}

    // Ask reads each queue from the front. The string lists hold the question texts in the order
    // they were asked, and tests count them.
    std::deque<int> retryAnswers, keepAnswers;
    QStringList errorAsks, partlyAsks;
    int retries = 0;
};

// Each message is recorded through the base sink and then answered with `answer`. A test sets
// `answer` before the question comes; it starts as mrYes.
class AnsweringSink : public config::RecordingMessageSink {
public:
    int showMessage(const config::MessageRequest& request) override {
        RecordingMessageSink::showMessage(request);
        return answer;
    }
    int answer = config::mrYes;
};

class PaneSave : public MainWindowFixture {
protected:
    // SetUp installs the scripted dialog, the answering sink and a silent progress sink. It turns
    // on a backup before each save, kept beside the file with a sequence number (expected as
    // name.~1~), turns on the overwrite question, and stops trailing whitespace from being
    // trimmed, so output bytes match the pane exactly.
    void SetUp() override {
        MainWindowFixture::SetUp();
        InstallProgramErrors(&dialog_);
        config::setMessageSink(&sink_);
        config::setProgressSink(&progress_);
        auto& settings = config::AppSettings();
        settings.BKBeforeSave = true;
        settings.BKUseSequence = true;
        settings.BKUseFolder = false;
        settings.CFOverwrite = true;
        settings.TETrimWSEOL = false;
        // Tab slots are reset here and again in TearDown, so no slot or modified flag carries over
        // between tests.
        engine::fccTabs().InitTabSlots();
        // Every test writes into a fresh "work" folder, so entries() shows exactly what a save
        // left behind.
        dir_ = tmp_.filePath("work");
        QDir().mkpath(dir_);
    }
    void TearDown() override {
        // TearDown uninstalls the dialog and both sinks, so no later test reaches objects that
        // this fixture owns.
        InstallProgramErrors(nullptr);
        config::setMessageSink(nullptr);
        config::setProgressSink(nullptr);
        engine::fccTabs().InitTabSlots();
        MainWindowFixture::TearDown();
    }

    // Pane 1 gets the lines given, a gap row after the first, and the
    // store-full marker at the end; the pane is marked modified.
    void fillPane(const QStringList& lines) {
        // For example, lines {"a", "b"} put "a" on row 0 and "b" on row 2, leave row 1 empty, and
        // put the marker on row 3. That gives LineCount[1] = 2 and MaxLineCount = 4. Only the text
        // lines are numbered, and the marker has LineNumber -1.
        auto& s = doc_.Document();
        auto& store = s.TextLines[1];
        int row = 0, number = 0;
        for (const QString& text : lines) {
            auto* line = store.New(row++);
            line->Text = text;
            line->LineNumber = ++number;
            if (number == 1) ++row;  // a gap row
        }
        auto* marker = store.New(row++);
        marker->Text = engine::kMaxEntryText;
        marker->LineNumber = -1;
        s.LineCount[1] = number;
        s.MaxLineCount = row;
        // Marking tab 0 as in use lets modified() read the modified flag of tab 0, pane 1.
        engine::fccTabs().TabSlots[0].InUse = 1;
        engine::fccTabs().MarkPaneModified(1);
    }
    bool modified() const { return engine::fccTabs().IsTabPaneModified(0, 1); }
    QString path(const QString& name) const { return dir_ + "/" + name; }
    // A file that cannot be opened reads as "<missing>", so a missing file never matches expected
    // content, not even an empty expectation.
    static QByteArray readAll(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Because ASSERT_TRUE sits in a void helper, a failed open returns only from this helper.
    static void writeFile(const QString& name, const QByteArray& data) {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }
    // Hidden and system files are listed too, so a leftover temporary file would show up in the
    // comparisons.
    QStringList entries() const { return QDir(dir_).entryList(QDir::Files | QDir::Hidden | QDir::System); }
    // Puts the work folder's files named into a.zip with the zip program
    // (stored, so the archive is as large as they are) and removes them.
    void zipFiles(const QStringList& names) {
        // The asserts below only return from this helper, so callers wrap it in
        // ASSERT_NO_FATAL_FAILURE to stop the test.
        QProcess zip;
        zip.setWorkingDirectory(dir_);
        zip.start(QStringLiteral("zip"), QStringList{QStringLiteral("-q"), QStringLiteral("-0"),
                                                      QStringLiteral("-m"), QStringLiteral("a.zip")} + names);
        ASSERT_TRUE(zip.waitForFinished(30000));
        ASSERT_EQ(zip.exitCode(), 0);
    }
    // A message counts only when its text starts with the not-saved line followed by "\r" and its
    // caption is "Tandex".
    bool sawNotSaved() const {
        for (const auto& m : sink_.messages())
            if (m.text.startsWith("The file was not saved!\r") && m.caption == "Tandex") return true;
        return false;
    }
    // The overwrite question is recognised by its caption alone.
    bool sawOverwriteQuestion() const {
        for (const auto& m : sink_.messages())
            if (m.caption == " File already exist! ") return true;
        return false;
    }

    ScriptedErrorDialog dialog_;
    AnsweringSink sink_;
    config::SilentProgress progress_;
    QString dir_;
    tandex::testing::OwnDocument doc_;
};

// The expected bytes are built with Qt's own converters and never by the save code. Both UTF-8
// kinds encode alike, and the default branch picks little-endian UTF-16 for the two LE kinds and
// big-endian otherwise. Any byte-order mark comes from bomOf.
QByteArray encoded(const QString& text, int kind) {
    switch (kind) {
        case fkAnsi: return text.toLatin1();
        case fkUtf8:
        case fkUtf8Bom: return text.toUtf8();
        default: {
            QStringEncoder enc(kind == fkUtf16Le || kind == fkUtf16LeBom ? QStringConverter::Utf16LE
                                                                       : QStringConverter::Utf16BE);
            return enc.encode(text);
        }
    }
}

// Only the three kinds with a mark get one; every other kind starts with no prefix.
QByteArray bomOf(int kind) {
    switch (kind) {
        case fkUtf8Bom: return "\xEF\xBB\xBF";
        case fkUtf16LeBom: return "\xFF\xFE";
        case fkUtf16BeBom: return "\xFE\xFF";
        default: return {};
    }
}

// Every encoding item is combined with line ends 1 to 3.
TEST_F(PaneSave, WritesEveryEncodingAndLineEndByteExactWithoutGapsOrMarker) {
    const QStringList lines{QStringLiteral("caf\u00E9"), QStringLiteral("x y")};
    // ends[0] is never used, so an index matches the lineEnd argument: 1 is CR/LF, 2 is LF and 3
    // is CR. For example, item 0 (ANSI) with end 2 should write "café\nx y\n", which is 9 bytes,
    // ending with a line end and with neither the gap row nor the marker.
    const QString ends[] = {{}, QStringLiteral("\r\n"), QStringLiteral("\n"), QStringLiteral("\r")};
    for (int item = 0; item < kSaveEncodingItems; ++item) {
        for (int end = 1; end <= 3; ++end) {
            // The trace value 42, for example, stands for item 4 with line end 2.
            SCOPED_TRACE(item * 10 + end);
            // Clearing the document before each fill keeps the stores from piling up lines across
            // the loop.
            doc_.Document().InitCompareData();
            fillPane(lines);
            const QString target = path(QStringLiteral("out%1%2.txt").arg(item).arg(end));
            const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, item, end);
            EXPECT_TRUE(r.saved);
            const int kind = KindOfSaveItem(item);
            EXPECT_EQ(readAll(target), bomOf(kind) + encoded(lines.join(ends[end]) + ends[end], kind));
            EXPECT_FALSE(modified());
        }
    }
    EXPECT_TRUE(sink_.messages().empty());
    // Each target is new, so no backups appear: exactly one file per case, three per item.
    EXPECT_EQ(entries().size(), kSaveEncodingItems * 3);  // nothing else left behind
}

TEST_F(PaneSave, EncodingItemsMapBothWaysAndUntitledStartsWithUtf8) {
    // Every item must survive KindOfSaveItem followed by SaveItemOfKind.
    for (int item = 0; item < kSaveEncodingItems; ++item) EXPECT_EQ(SaveItemOfKind(KindOfSaveItem(item)), item);
    EXPECT_EQ(SaveItemOfKind(fkAnsi), 0);
    EXPECT_EQ(SaveItemOfKind(fkUtf16BeBom), 6);
    EXPECT_EQ(SaveDialogItem(fkUtf16Le, 0, false, true), 3);
    // In these cases a plugin kind falls back to the item of its second argument, the UTF-8 BOM
    // item 2. The flag pair (true, false) gives the UTF-8 item, while (true, true) or a binary
    // kind gives -1, the value that builds a dialog with no coding row.
    EXPECT_EQ(SaveDialogItem(fkPlugin, fkUtf8Bom, false, true), 2);
    EXPECT_EQ(SaveDialogItem(0, 0, true, false), SaveItemOfKind(fkUtf8));
    EXPECT_EQ(SaveDialogItem(0, 0, true, true), -1);
    EXPECT_EQ(SaveDialogItem(fkBinary, 0, false, false), -1);
}

TEST_F(PaneSave, OverwriteIsBackedUpAndAskedOnlyWithTheSetting) {
    const QString target = path("f.txt");
    writeFile(target, "old");
    fillPane({"new"});
    // Answering No must return false and leave the file as it was.
    sink_.answer = config::mrNo;
    EXPECT_FALSE(ConfirmOverwrite(target));
    EXPECT_TRUE(sawOverwriteQuestion());
    EXPECT_EQ(readAll(target), "old");
    // The question joins its text and the path with "\r", which the Qt sink shows as a line break.
    EXPECT_EQ(sink_.messages().front().text, "Overwrite the file:\r" + target);

    sink_.clear();
    // With the setting off, nothing is asked and the save goes ahead. The backup setting from
    // SetUp then keeps "old" as f.txt.~1~, and line end 2 writes "new\n".
    config::AppSettings().CFOverwrite = false;
    EXPECT_TRUE(ConfirmOverwrite(target));
    EXPECT_FALSE(sawOverwriteQuestion());
    EXPECT_TRUE(SavePaneText(doc_.View(), 0, 1, target, 0, 2).saved);
    EXPECT_EQ(readAll(target), "new\n");
    EXPECT_EQ(readAll(target + ".~1~"), "old");
}

TEST_F(PaneSave, WriteFailingPartWayLeavesTheOriginalAndThePaneModified) {
    const QString target = path("f.txt");
    writeFile(target, "precious");
    // With the backup going to another folder, the original is copied rather than moved, so after
    // the failure the work folder may hold only f.txt.
    config::AppSettings().BKUseFolder = true;  // a copied backup: the original stays in place
    config::AppSettings().BKFolder = tmp_.filePath("backups");
    QDir().mkpath(config::AppSettings().BKFolder);
    QStringList lines;
    // 20000 lines of 60 characters with CR/LF come to 1,240,000 bytes, far past the 100000-byte
    // limit, so the write fails part way through.
    for (int i = 0; i < 20000; ++i) lines << QString(60, QChar('a' + i % 26));
    fillPane(lines);
    // One Yes and then the empty queue's No give exactly one counted retry. The keep-partial
    // question is asked once and declined.
    dialog_.retryAnswers = {eaYes};
    // With SIGXFSZ ignored, going past the size limit makes the write fail instead of killing the
    // test process.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 100000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, 1, 1);
    // The old limit is put back straight after the call, before any check, so later file writes
    // are not cut short.
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(dialog_.retries, 1);
    EXPECT_EQ(dialog_.partlyAsks.size(), 1);
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_EQ(entries(), QStringList{"f.txt"});
    EXPECT_TRUE(modified());
    EXPECT_TRUE(sawNotSaved());
}

TEST_F(PaneSave, PathThroughARegularFileCountsRetriesAndReports) {
    writeFile(path("plain"), "x");
    fillPane({"a"});
    // A path below the regular file "plain" can never be created. Yes, Yes, No gives three error
    // questions and two counted retries, and "plain" itself stays untouched.
    dialog_.retryAnswers = {eaYes, eaYes, eaNo};
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, path("plain/sub/f.txt"), 1, 1);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(dialog_.retries, 2);
    EXPECT_EQ(dialog_.errorAsks.size(), 3);
    EXPECT_EQ(readAll(path("plain")), "x");
    EXPECT_TRUE(modified());
    EXPECT_TRUE(sawNotSaved());
}

TEST_F(PaneSave, ReadOnlyFolderLeavesTheOriginal) {
    // Under root, folder permissions do not block writes, so the test goes to RunAsNobody instead
    // of running here.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    const QString target = path("f.txt");
    writeFile(target, "precious");
    // Mode 0555 lets the folder be listed and entered, but no entry can be created, renamed or
    // removed in it.
    ASSERT_EQ(::chmod(QFile::encodeName(dir_).constData(), 0555), 0);
    fillPane({"new"});
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, 1, 1);
    ::chmod(QFile::encodeName(dir_).constData(), 0755);
    EXPECT_FALSE(r.saved);
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_EQ(entries(), QStringList{"f.txt"});
    EXPECT_TRUE(modified());
    EXPECT_TRUE(sawNotSaved());
}

TEST_F(PaneSave, CancelLeavesTheOriginalAndNoTemporaryFile) {
    const QString target = path("f.txt");
    writeFile(target, "precious");
    QStringList lines;
    for (int i = 0; i < 5000; ++i) lines << QStringLiteral("line %1").arg(i);
    fillPane(lines);
    // Cancel is requested before the save starts, so the save stops before any question is asked
    // and leaves no temporary file behind.
    progress_.requestCancel();
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, 1, 1);
    EXPECT_TRUE(r.cancelled);
    EXPECT_FALSE(r.saved);
    // The backup moved the file away first; the cancelled save puts it back.
    EXPECT_EQ(readAll(target), "precious");
    EXPECT_TRUE(dialog_.partlyAsks.isEmpty());
    EXPECT_EQ(entries(), QStringList{"f.txt"});
    EXPECT_TRUE(modified());
}

TEST_F(PaneSave, KeepAfterAFailedWritePutsThePartialFileInPlace) {
    const QString target = path("f.txt");
    writeFile(target, "precious");
    QStringList lines;
    // Each line is 61 bytes with LF, 1,220,000 in all, so the 200000-byte limit is reached
    // partway.
    for (int i = 0; i < 20000; ++i) lines << QString(60, 'k');
    fillPane(lines);
    // Answering Yes to keep the partial output puts it in place of the target. The result still
    // reports not saved, and the pane stays modified.
    dialog_.keepAnswers = {eaYes};
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit small = old;
    small.rlim_cur = 200000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, 1, 2);
    setrlimit(RLIMIT_FSIZE, &old);
    EXPECT_FALSE(r.saved);
    EXPECT_TRUE(r.keptPartial);
    const QByteArray partial = readAll(target);
    EXPECT_GT(partial.size(), 0);
    EXPECT_LE(partial.size(), 200000);
    EXPECT_TRUE(partial.startsWith(QByteArray(60, 'k') + '\n'));
    // The backup was made beside the file before writing, so the old contents survive as
    // f.txt.~1~.
    EXPECT_EQ(readAll(target + ".~1~"), "precious");
    EXPECT_EQ(entries(), (QStringList{"f.txt", "f.txt.~1~"}));
    EXPECT_TRUE(modified());
    EXPECT_TRUE(sawNotSaved());
}

TEST_F(PaneSave, SavedPaneKeepsItsUndoPastTheSaveOnlyWithTheSetting) {
    fillPane({"a"});
    auto& undo = doc_.View().Undo;
    // The pane starts with exactly one undo entry, so after the first save the mark is expected at
    // 1.
    undo.ClearUndo(1);
    undo.PushUndo(engine::ukTyped, 1, 1, "a", 1);
    // With TEUndoPastSav on, the undo entries survive the save and the save point is marked at 1.
    config::AppSettings().TEUndoPastSav = true;
    ASSERT_TRUE(SavePaneText(doc_.View(), 0, 1, path("u.txt"), 1, 1).saved);
    EXPECT_EQ(undo.UndoMark[1], 1);
    EXPECT_TRUE(undo.HasUndo(1));
    config::AppSettings().TEUndoPastSav = false;
    // The pane is marked modified again because the first save cleared the mark. With the setting
    // off, this save empties the undo list.
    engine::fccTabs().MarkPaneModified(1);
    ASSERT_TRUE(SavePaneText(doc_.View(), 0, 1, path("u.txt"), 1, 1).saved);
    EXPECT_FALSE(undo.HasUndo(1));
}

TEST_F(PaneSave, SaveDialogCarriesTheCodingAndLineTerminationRows) {
    TSaveDialogChoice choice;
    choice.title = " Save left file ";
    choice.folder = dir_;
    choice.defaultName = "a.txt";
    // The line-end combo is indexed from 0 while lineEnd starts at 1, so lineEnd 2 is shown as
    // index 1. Reading back index 2 gives lineEnd 3.
    choice.encodingItem = 3;
    choice.lineEnd = 2;
    std::unique_ptr<QFileDialog> dlg(CreateSaveTextDialog(nullptr, choice));
    Watch(dlg.get());
    QStringList labels;
    for (auto* l : dlg->findChildren<QLabel*>()) labels << l->text();
    EXPECT_TRUE(labels.contains("File Coding:"));
    EXPECT_TRUE(labels.contains("Line Termination:"));
    auto* coding = dlg->findChild<QComboBox*>("cbFileCoding");
    auto* ends = dlg->findChild<QComboBox*>("cbLineTermination");
    ASSERT_TRUE(coding && ends);
    EXPECT_EQ(coding->count(), 7);
    EXPECT_EQ(coding->currentIndex(), 3);
    EXPECT_EQ(ends->itemText(0), "Windows - CR/LF");
    EXPECT_EQ(ends->itemText(2), "Macintosh - CR");
    EXPECT_EQ(ends->currentIndex(), 1);
    coding->setCurrentIndex(6);
    ends->setCurrentIndex(2);
    TSaveDialogChoice back;
    ReadSaveTextDialog(dlg.get(), back);
    EXPECT_EQ(back.encodingItem, 6);
    EXPECT_EQ(back.lineEnd, 3);

    // An encodingItem of -1 builds the dialog without the coding combo.
    choice.encodingItem = -1;
    std::unique_ptr<QFileDialog> plain(CreateSaveTextDialog(nullptr, choice));
    EXPECT_EQ(plain->findChild<QComboBox*>("cbFileCoding"), nullptr);
}

// The tool gets up to 30 seconds. Its standard output is returned, and its exit code is stored
// only when a pointer is passed.
QByteArray runTool(const QString& program, const QStringList& arguments, int* exitCode = nullptr) {
    QProcess p;
    p.start(program, arguments);
    p.waitForFinished(30000);
    if (exitCode) *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

// A member saved in place goes back into its archive with the save's time;
// the archive's other members stay as they were.
TEST_F(PaneSave, MemberSavedInPlaceGoesBackIntoItsZip) {
    // The member's time is set far in the past, so a time at or after `before` can only come from
    // this save.
    writeFile(path("f.txt"), "old\n");
    writeFile(path("g.txt"), "other\n");
    {
        QFile old(path("f.txt"));
        ASSERT_TRUE(old.open(QIODevice::ReadWrite));
        old.setFileTime(QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime);
    }
    ASSERT_NO_FATAL_FAILURE(zipFiles({QStringLiteral("f.txt"), QStringLiteral("g.txt")}));
    // Backups are off, so the archive keeps just its two members and nothing is renamed.
    config::AppSettings().BKBeforeSave = false;

    fillPane({QStringLiteral("new"), QStringLiteral("text")});
    // Taking two seconds off `before` allows for the two-second resolution of zip member times.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-2);
    const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, path("a.zip/f.txt"), SaveItemOfKind(fkUtf8), 2);
    EXPECT_TRUE(r.saved) << r.code;
    EXPECT_FALSE(modified());
    const QString archive = path("a.zip");
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("f.txt")}), "new\ntext\n");
    EXPECT_EQ(runTool(QStringLiteral("unzip"), {QStringLiteral("-p"), archive, QStringLiteral("g.txt")}), "other\n");
    int code = -1;
    // unzip -tq checks the whole rewritten archive; an exit code of 0 means every member passed.
    runTool(QStringLiteral("unzip"), {QStringLiteral("-tq"), archive}, &code);
    EXPECT_EQ(code, 0);
    // "unzip -Z -T" lists the member's time as yyyymmdd.hhmmss.
    const QByteArray listing = runTool(QStringLiteral("unzip"), {QStringLiteral("-Z"), QStringLiteral("-T"), archive});
    // The 15-character stamp sits right before " f.txt", and at > 16 keeps mid(at - 15, 15) inside
    // the listing.
    const int at = listing.indexOf(" f.txt");
    ASSERT_GT(at, 16);
    const QDateTime stamp =
        QDateTime::fromString(QString::fromLatin1(listing.mid(at - 15, 15)), QStringLiteral("yyyyMMdd.HHmmss"));
    EXPECT_TRUE(stamp.isValid() && stamp >= before) << listing.constData();
}

// When the archive cannot be written, the member is not saved: the archive
// on disk stays byte-identical, no temporary file is left beside it, and
// the pane stays modified with the message.
TEST_F(PaneSave, FailedArchiveWriteLeavesTheZipByteIdentical) {
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    struct Case {
        const char* name;
        bool readOnlyFolder;
        rlim_t sizeLimit;  // 0: none
    } cases[] = {{"read-only folder", true, 0}, {"file-size limit", false, 100000}};
    std::signal(SIGXFSZ, SIG_IGN);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty work folder, so the folder is rebuilt after the first
        // case's chmod is undone.
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        writeFile(path("f.txt"), "old\n");
        // 300000 random bytes (75000 words from the fixed seed 3, so every run matches) are stored
        // without compression. That makes a.zip larger than the 100000-byte limit, so rewriting
        // the archive cannot finish.
        QByteArray noise(300000, '\0');
        QRandomGenerator(3).fillRange(reinterpret_cast<quint32*>(noise.data()), noise.size() / 4);
        writeFile(path("big.bin"), noise);
        ASSERT_NO_FATAL_FAILURE(zipFiles({QStringLiteral("f.txt"), QStringLiteral("big.bin")}));
        // The archive's bytes before the save are kept for the byte-for-byte comparison after it.
        const QByteArray before = readAll(path("a.zip"));
        doc_.Document().InitCompareData();
        fillPane({QStringLiteral("new")});
        sink_.clear();

        if (c.readOnlyFolder) {
            ASSERT_EQ(::chmod(QFile::encodeName(dir_).constData(), 0555), 0);
        }
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit limited = old;
        if (c.sizeLimit) limited.rlim_cur = c.sizeLimit;
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
        const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, path("a.zip/f.txt"), SaveItemOfKind(fkUtf8), 2);
        setrlimit(RLIMIT_FSIZE, &old);
        ::chmod(QFile::encodeName(dir_).constData(), 0755);

        EXPECT_FALSE(r.saved);
        EXPECT_NE(r.code, 0);
        EXPECT_EQ(readAll(path("a.zip")), before);
        // Only a.zip may remain, so no temporary archive was left beside it.
        EXPECT_EQ(entries(), QStringList{"a.zip"});
        EXPECT_TRUE(modified());
        EXPECT_TRUE(sawNotSaved());
    }
}

// An archive file loaded by its own name is a local file: saved with
// backups on, whatever the archive backup switch says, its backup beside it
// holds the old file byte for byte and the file the new text (packed again
// for a gzip or bzip2 file). A member keeps the archive rules: renamed in
// its zip only with archive backups on.
TEST_F(PaneSave, AnArchiveFileSavedByItsNameIsBackedUpWholeFirst) {
    // The archive options are set with encryptNew false, ignoreCase true, level 1 and the four
    // extensions. Restore's destructor puts the old options back on every way out of the test,
    // including an ASSERT return.
    const access::TArchiveOptions options = access::FZArchiveOptions();
    access::FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;*.bz2", QString());
    struct Restore {
        access::TArchiveOptions o;
        ~Restore() {
            access::FZSetArchiveOptions(o.encryptNew, o.ignoreCase, o.level, o.extensions.join(';'),
                                        o.password);
        }
    } restore{options};
    const QString made = tmp_.filePath("made");
    QDir().mkpath(made);
    writeFile(made + "/f.txt", "old\ntext\n");
    // `make` runs a packing tool in the "made" folder and succeeds only when the tool exits with 0
    // within 30 seconds.
    const auto make = [&made](const QString& program, const QStringList& arguments) {
        QProcess p;
        p.setWorkingDirectory(made);
        p.start(program, arguments);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    // gzip and bzip2 with -k keep f.txt, so zip can still pack it afterwards.
    ASSERT_TRUE(make("gzip", {"-k", "f.txt"}));
    ASSERT_TRUE(make("bzip2", {"-k", "f.txt"}));
    ASSERT_TRUE(make("zip", {"-q", "a.zip", "f.txt"}));
    const struct {
        const char* name;
        const char* tool;  // reads a packed file's content back
    } files[] = {{"f.txt.gz", "gzip"}, {"f.txt.bz2", "bzip2"}, {"a.zip", nullptr}};
    // Each packed file is saved by its own name, once with archive backups off and once with them
    // on, and the outcome must be the same both times.
    for (const auto& f : files)
        for (const bool arcEnable : {false, true}) {
            SCOPED_TRACE(
                QString("%1, archive backups %2").arg(f.name).arg(arcEnable).toStdString());
            QDir(dir_).removeRecursively();
            QDir().mkpath(dir_);
            const QString target = path(f.name);
            ASSERT_TRUE(QFile::copy(made + "/" + f.name, target));
            config::AppSettings().BKArcEnable = arcEnable;
            doc_.Document().InitCompareData();
            fillPane({"new", "text"});
            sink_.clear();
            const TPaneSaveResult r = SavePaneText(doc_.View(), 0, 1, target, SaveItemOfKind(fkUtf8), 2);
            EXPECT_TRUE(r.saved) << r.code;
            EXPECT_TRUE(sink_.messages().empty());
            // Exactly the file and its backup must remain.
            EXPECT_EQ(entries().join(" ").toStdString(),
                      QString("%1 %1.~1~").arg(f.name).toStdString());
            int code = -1;
            // cmp exits with 0 only when the backup matches the packed original byte for byte.
            runTool("cmp", {target + ".~1~", made + "/" + f.name}, &code);
            EXPECT_EQ(code, 0);
            if (f.tool) {
                // -dc unpacks to standard output and -t checks the packed file's integrity. For
                // a.zip, which has no tool, the file itself must hold the new text.
                EXPECT_EQ(runTool(f.tool, {"-dc", target}, &code), "new\ntext\n");
                EXPECT_EQ(code, 0);
                runTool(f.tool, {"-t", target}, &code);
                EXPECT_EQ(code, 0);
            } else {
                EXPECT_EQ(readAll(target), "new\ntext\n");
            }
        }

    // Saved as a member, the old f.txt is kept inside the zip as f.txt.~1~ only with archive
    // backups on. Otherwise unzip -p prints nothing for that name, and in both cases no other file
    // appears in the folder.
    for (const bool arcEnable : {false, true}) {
        SCOPED_TRACE(arcEnable);
        QDir(dir_).removeRecursively();
        QDir().mkpath(dir_);
        ASSERT_TRUE(QFile::copy(made + "/a.zip", path("a.zip")));
        config::AppSettings().BKArcEnable = arcEnable;
        doc_.Document().InitCompareData();
        fillPane({"new"});
        EXPECT_TRUE(SavePaneText(doc_.View(), 0, 1, path("a.zip/f.txt"), SaveItemOfKind(fkUtf8), 2).saved);
        EXPECT_EQ(runTool("unzip", {"-p", path("a.zip"), "f.txt"}), "new\n");
        EXPECT_EQ(runTool("unzip", {"-p", path("a.zip"), "f.txt.~1~"}),
                  arcEnable ? "old\ntext\n" : "");
        EXPECT_EQ(entries(), QStringList{"a.zip"});
    }
}

}  // namespace
}  // namespace tandex::ui
