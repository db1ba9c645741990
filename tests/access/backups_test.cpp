/*
 * Checks the backup taken before a save (FZMakeBackup) for local files, numbered series and .bak
 * files, a backup folder, a map-backed remote kind, archives and their members, and a save killed
 * at each step. The fixture points the program folder, config and home into a temporary folder,
 * saves the settings and archive options, and restores them and every slot afterwards. A test sets
 * AppSettings switches, opens a slot, calls FZMakeBackup (then FZKeepBackup or FZUndoBackup where
 * an undo record is asked for) and compares the files left and the messages recorded. A check that
 * needs an ordinary user reruns itself as nobody when run as root.
 */
#include "access/backups.h"

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/archive_slots.h"
#include "access/error_texts.h"
#include "config/app_settings.h"
#include "config/prg_dir.h"
#include "config/services.h"

#include "tests/access/as_nobody.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <map>

using namespace tandex::access;
using namespace tandex::config;

namespace {

// The reference form of dynamic_cast throws std::bad_cast if the installed sink is not a
// RecordingMessageSink, so a wrong setup stops the test instead of reading another sink.
RecordingMessageSink& sink() {
    return dynamic_cast<RecordingMessageSink&>(messageSink());
}

// A file that cannot be opened reads as "<missing>", so it never compares equal to an expected
// empty or real content.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncate, so a file from an earlier case is replaced whole; a failed open ends only this helper,
// and the calling test goes on.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Runs a tool in a folder; its exit code, and its output in out.
int runTool(const QString& program, const QStringList& args, const QString& cwd,
            QByteArray* out = nullptr) {
    // Returns -1 both when the tool runs longer than 60 seconds and when it crashes; out receives
    // standard output only.
    QProcess p;
    p.setWorkingDirectory(cwd);
    p.start(program, args);
    if (!p.waitForFinished(60000)) return -1;
    if (out) *out = p.readAllStandardOutput();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// The address of this constant is a non-null owner token; passing nullptr as owner instead makes a
// failing backup return its error without a message, as AFailingMoveIsShownToTheOwnerOnly checks.
const int kOwner = 0;
const void* const owner = &kOwner;

// A remote kind whose files live in a map, keyed by the slot's path.
struct FakeRemote : TFZKindHandler {
    // Keys are whole slot paths, so a rename only changes a key; a backup series on the server
    // shows up here as keys with ".~N~" appended.
    std::map<QString, QByteArray> files;
    // Paths never set read as 0 through operator[], which also adds them to the map.
    std::map<QString, quint32> attributes;
    // Returned for every slot; a test sets it nonzero (501) to make clearing a read-only attribute
    // fail.
    int setAttributesResult = 0;
    bool archivePaths = false;  // every path leads into an archive
    bool leadsIntoArchive(const QString&) override { return archivePaths; }
    int connect(int, TFZAccessMode) override { return 0; }
    int release(int) override { return 0; }
    int store(int, TFZMemStream&) override { return 0; }
    // at() throws std::out_of_range for a path without bytes, so fetching a file that is not there
    // stops the test loudly.
    int fetch(int slot, TFZMemStream& stream) override {
        const QByteArray& data = files.at(FZSlotPath(slot));
        stream.write(data.constData(), data.size());
        return 0;
    }
    int fileInfo(int slot, TFZFileInfo& info) override {
        // Only the low 32 bits of the size are filled, enough for the few bytes these maps hold.
        info.SizeLow = quint32(files.at(FZSlotPath(slot)).size());
        return 0;
    }
    // 0 means the file exists; errFileNotFound otherwise.
    int exists(int slot) override { return files.count(FZSlotPath(slot)) ? 0 : errFileNotFound; }
    int getAttributes(int slot, quint32& a) override {
        a = attributes[FZSlotPath(slot)];
        return 0;
    }
    int setAttributes(int, quint32) override { return setAttributesResult; }
    // The map node is extracted and reinserted under the new key, so the bytes move with it; a
    // missing source gives errFileNotFound.
    int rename(int slot, const QString& to) override {
        auto node = files.extract(FZSlotPath(slot));
        if (node.empty()) return errFileNotFound;
        node.key() = to;
        files.insert(std::move(node));
        return 0;
    }
    // Returns 2 when no file has that path.
    int deleteFile(int slot) override { return files.erase(FZSlotPath(slot)) ? 0 : 2; }
};

// Each test gets a fresh temporary folder holding file.txt with "current", and leaves settings,
// handlers and hooks as it found them.
class Backups : public ::testing::Test {
protected:
    // Executable, config home and home all lie inside the temporary folder, so backups and
    // settings never touch the real ones.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = dir.filePath("config");
        sources.home = dir.path();
        SetPrgDir(std::make_unique<TPrgDir>(sources));
        // Copies are kept so TearDown can undo whatever switches a test sets.
        saved = AppSettings();
        savedArchives = FZArchiveOptions();
        sink().clear();
        writeFile(path("file.txt"), "current");
    }
    // Every slot is closed before the handlers are reset, so no slot is left open on the
    // map-backed remote once it is uninstalled; the program folder is cleared last.
    void TearDown() override {
        for (int i = 0; i < FZSlotCount; ++i)
            FZClose(i);
        FZSetKindHandler(akFtp, nullptr);
        FZSetKindHandler(akArchive, startingArchives);
        FZSetTransferStartHook(nullptr);
        AppSettings() = saved;
        const TArchiveOptions& o = savedArchives;
        // The extensions list is stored as a list and handed back joined with ';', the form the
        // setter takes.
        FZSetArchiveOptions(o.encryptNew, o.ignoreCase, o.level, o.extensions.join(';'),
                            o.password);
        SetPrgDir(nullptr);
    }
    // The archive handler the program starts with: a test's own goes after it.
    TFZKindHandler* const startingArchives = &FZKindHandler(akArchive);
    QString path(const QString& name) const { return dir.filePath(name); }
    // slot starts as FZNoSlot, so a failed open that sets nothing returns FZNoSlot; the failure is
    // non-fatal and the test goes on.
    int open(const QString& p) {
        int slot = FZNoSlot;
        EXPECT_EQ(FZOpen(p, twGenWrAccess, true, slot), 0);
        return slot;
    }
    // The files of a folder with their contents, in name order.
    QStringList contents(const QString& folder) const {
        // Hidden files are listed too, so a leftover with a leading dot would appear in the
        // comparison.
        QStringList out;
        for (const QString& name : QDir(folder).entryList(QDir::Files | QDir::Hidden))
            out << name + "=" + QString::fromUtf8(readAll(folder + "/" + name));
        return out;
    }
    TAppSettings saved;
    TArchiveOptions savedArchives;
    FakeRemote remote;
    // Removed with all its contents when the fixture is destroyed, after TearDown.
    QTemporaryDir dir;
};

// Each case rebuilds the folder "case", seeds the backups, makes one backup and compares the whole
// folder.
TEST_F(Backups, SeriesAndBakFilesBesideTheFile) {
    struct Case {
        const char* what;
        bool sequence;
        QStringList before;  // existing backups as "suffix=content"
        QStringList after;   // every file of the folder afterwards
    } cases[] = {
        // The file itself stays where it is: a backup never leaves its
        // path empty.
        {"nine copies",
         true,
         {".~1~=1", ".~2~=2", ".~3~=3", ".~4~=4", ".~5~=5", ".~6~=6", ".~7~=7", ".~8~=8",
          ".~9~=9"},
         {"file.txt=current", "file.txt.~1~=current", "file.txt.~2~=1", "file.txt.~3~=2", "file.txt.~4~=3",
          "file.txt.~5~=4", "file.txt.~6~=5", "file.txt.~7~=6", "file.txt.~8~=7",
          "file.txt.~9~=8"}},
        {"only copy 1",
         true,
         {".~1~=old"},
         {"file.txt=current", "file.txt.~1~=current", "file.txt.~2~=old"}},
        // Only as far as the first free place: nothing moves past it.
        {"a free place",
         true,
         {".~1~=1", ".~2~=2", ".~4~=4"},
         {"file.txt=current", "file.txt.~1~=current", "file.txt.~2~=1", "file.txt.~3~=2",
          "file.txt.~4~=4"}},
        {"no copies", true, {}, {"file.txt=current", "file.txt.~1~=current"}},
        {"bak", false, {".bak=old"}, {"file.txt=current", "file.txt.bak=current"}},
    };
    // In "a free place", ~1, ~2 and ~4 exist: ~1 moves to ~2 and ~2 to the free ~3, ~4 keeps "4",
    // and the current file becomes ~1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QDir(path("case")).removeRecursively();
        QDir().mkpath(path("case"));
        writeFile(path("case/file.txt"), "current");
        // ".~2~=2" becomes the file file.txt.~2~ holding "2": section 0 is the suffix, the rest
        // the content.
        for (const QString& b : c.before)
            writeFile(path("case/file.txt") + b.section('=', 0, 0), b.section('=', 1).toUtf8());
        // true gives the numbered series .~1~ to .~9~, false the single .bak file.
        AppSettings().BKUseSequence = c.sequence;
        const int slot = open(path("case/file.txt"));
        // No name is asked back; the last argument is the switch that
        // BackupsOffForAKindChangeNothing turns off.
        EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
        EXPECT_EQ(FZSlotPath(slot), path("case/file.txt"));
        FZClose(slot);
        // In "nine copies" the oldest copy, "9", is gone: the series keeps nine places.
        EXPECT_EQ(contents(path("case")), c.after);
    }
    EXPECT_TRUE(sink().messages().empty());
}

// What a replace killed among its backups leaves, backed up again by the
// next replace: when that fails, the backups are as they were before the
// killed run (a finished replace's last copy excepted); when it succeeds,
// every version is kept once, newest first.
TEST_F(Backups, WhatAKilledReplaceLeftIsMendedBeforeTheSeriesMovesAgain) {
    struct Case {
        const char* what;
        bool sequence;
        QStringList before;  // "suffix=content"; "=file" a second name of the file
        QStringList undone;  // the backups after a failed replace
        QStringList kept;    // after a replace that succeeded
    } cases[] = {
        {"killed after two moves of a whole series",
         true,
         {".~1~=1", ".~2~=2", ".~3~=3", ".~4~=4", ".~5~=5", ".~6~=6", ".~7~=7", ".~9~=8",
          ".~tdx-old~=9"},
         {".~1~=1", ".~2~=2", ".~3~=3", ".~4~=4", ".~5~=5", ".~6~=6", ".~7~=7", ".~8~=8", ".~9~=9"},
         {".~1~=current", ".~2~=1", ".~3~=2", ".~4~=3", ".~5~=4", ".~6~=5", ".~7~=6", ".~8~=7",
          ".~9~=8"}},
        {"killed after the backup of a whole series",
         true,
         {".~1~=file", ".~2~=1", ".~3~=2", ".~4~=3", ".~5~=4", ".~6~=5", ".~7~=6", ".~8~=7",
          ".~9~=8", ".~tdx-old~=9"},
         {".~1~=1", ".~2~=2", ".~3~=3", ".~4~=4", ".~5~=5", ".~6~=6", ".~7~=7", ".~8~=8", ".~9~=9"},
         {".~1~=current", ".~2~=1", ".~3~=2", ".~4~=3", ".~5~=4", ".~6~=5", ".~7~=6", ".~8~=7",
          ".~9~=8"}},
        {"killed after the rename of a whole series",
         true,
         {".~1~=0", ".~2~=1", ".~3~=2", ".~4~=3", ".~5~=4", ".~6~=5", ".~7~=6", ".~8~=7", ".~9~=8",
          ".~tdx-old~=9"},
         {".~1~=0", ".~2~=1", ".~3~=2", ".~4~=3", ".~5~=4", ".~6~=5", ".~7~=6", ".~8~=7", ".~9~=8"},
         {".~1~=current", ".~2~=0", ".~3~=1", ".~4~=2", ".~5~=3", ".~6~=4", ".~7~=5", ".~8~=6",
          ".~9~=7"}},
        {"killed after the backup of a short series",
         true,
         {".~1~=file", ".~2~=1", ".~3~=2"},
         {".~1~=current", ".~2~=1", ".~3~=2"},
         {".~1~=current", ".~2~=1", ".~3~=2"}},
        {"killed after the backup of a bak file",
         false,
         {".bak=file", ".~tdx-old~=old"},
         {".bak=old"},
         {".bak=current"}},
    };
    // Each case runs twice: once undoing the backup as after a failed replace, once keeping it as
    // after a finished one.
    for (const auto& c : cases)
        for (const bool succeeds : {false, true}) {
            SCOPED_TRACE(QString("%1, %2").arg(c.what, succeeds ? "kept" : "undone").toStdString());
            QDir(path("case")).removeRecursively();
            QDir().mkpath(path("case"));
            const QString file = path("case/file.txt");
            writeFile(file, "current");
            for (const QString& b : c.before) {
                const QString name = file + b.section('=', 0, 0);
                // A hard link makes the copy share the file's bytes, as a backup whose run was
                // killed before the file was replaced would.
                if (b.endsWith("=file"))
                    ASSERT_EQ(::link(QFile::encodeName(file).constData(),
                                     QFile::encodeName(name).constData()),
                              0);
                else
                    writeFile(name, b.section('=', 1).toUtf8());
            }
            AppSettings().BKUseSequence = c.sequence;
            const int slot = open(file);
            TFZBackupUndo undo;
            // The undo record filled here is what FZKeepBackup or FZUndoBackup then acts on.
            EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, true, QString(), &undo), 0);
            if (succeeds)
                FZKeepBackup(slot, undo);
            else
                EXPECT_EQ(FZUndoBackup(slot, undo), 0);
            FZClose(slot);
            QStringList expected{"file.txt=current"};
            // In the first case ~8 is missing and the ninth version waits in ~tdx-old~: undone,
            // "8" is back at ~8 and "9" at ~9; kept, "current" is ~1 and "9", the oldest, is
            // dropped.
            for (const QString& b : succeeds ? c.kept : c.undone)
                expected << "file.txt" + b;
            // Both lists are sorted and joined so a mismatch prints as one readable line.
            QStringList found = contents(path("case"));
            found.sort();
            expected.sort();
            EXPECT_EQ(found.join(' ').toStdString(), expected.join(' ').toStdString());
        }
    EXPECT_TRUE(sink().messages().empty());
}

TEST_F(Backups, AReadOnlyBakIsMadeWritableAndReplaced) {
    AppSettings().BKUseSequence = false;
    // Mode 0444 stands for a read-only backup; the backup must still replace it with "current".
    writeFile(path("file.txt.bak"), "old");
    ::chmod(QFile::encodeName(path("file.txt.bak")).constData(), 0444);
    const int slot = open(path("file.txt"));
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(contents(dir.path()), (QStringList{"file.txt=current", "file.txt.bak=current"}));
}

// The backup folder already holds ~1, which must move to ~2, and the copy must take the file's
// modification time.
TEST_F(Backups, TheLocalBackupFolderGetsACopyWithBytesAndTime) {
    AppSettings().BKUseFolder = true;
    AppSettings().BKFolder = path("backups");  // no trailing "/" in the setting
    QDir().mkpath(path("backups"));
    writeFile(path("backups/file.txt.~1~"), "older");
    // Access time 1000000000 and modification time 1300000000 seconds, both set on file.txt.
    const timespec times[2] = {{1000000000, 0}, {1300000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path("file.txt")).constData(), times, 0), 0);
    qint64 announced = -1;
    // The hook records the size announced when the copy starts.
    FZSetTransferStartHook([&](qint64 size) { announced = size; });

    const int slot = open(path("file.txt"));
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(contents(path("backups")),
              (QStringList{"file.txt.~1~=current", "file.txt.~2~=older"}));
    // The file itself stays in its place with its bytes: the backup is a copy.
    EXPECT_EQ(readAll(path("file.txt")), "current");
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path("backups/file.txt.~1~")).constData(), &st), 0);
    EXPECT_EQ(st.st_mtim.tv_sec, 1300000000);
    // 7 is the length of "current", the bytes copied.
    EXPECT_EQ(announced, 7);
}

TEST_F(Backups, RemoteFilesMoveOnTheirServerOrComeDownIntoTheBackupFolder) {
    // ftp paths now reach the map through FakeRemote.
    FZSetKindHandler(akFtp, &remote);
    AppSettings().BKFTPEnable = true;
    const QString file = "ftp://u@h/dir/page.html";
    remote.files = {{file, "remote"}, {file + ".~1~", "older"}};
    int slot = open(file);
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
    // On the server the file itself moves to ~1 and the old ~1 to ~2; the file's path is left
    // without bytes.
    EXPECT_EQ(remote.files, (std::map<QString, QByteArray>{{file + ".~1~", "remote"},
                                                           {file + ".~2~", "older"}}));

    remote.files = {{file, "remote"}};
    AppSettings().BKUseFolder = true;
    // With the folder switch on, the backup is fetched into the local folder and the server is
    // left as it is.
    AppSettings().BKFolder = dir.path();
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(readAll(path("page.html.~1~")), "remote");
    EXPECT_EQ(remote.files.size(), 1u);
    // The slot is still an ftp slot after its bytes were downloaded.
    EXPECT_EQ(FZSlotAccessKind(slot), akFtp);  // back on the server
    EXPECT_TRUE(sink().messages().empty());
}

TEST_F(Backups, BackupsOffForAKindChangeNothing) {
    // Every path now counts as leading into an archive, so a.zip/doc.txt opens as a member handled
    // by FakeRemote.
    remote.archivePaths = true;
    remote.files = {{path("a.zip/doc.txt"), "member"}};
    FZSetKindHandler(akArchive, &remote);
    const int slot = open(path("a.zip/doc.txt"));
    ASSERT_EQ(FZSlotAccessKind(slot), akArchive);
    // BKArcEnable is not set here, so the member must be left alone although the general switch is
    // on.
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(remote.files.size(), 1u);
    FZClose(slot);

    // With the general switch off, even a local file gets no backup.
    AppSettings().BKBeforeSave = false;
    const int local = open(path("file.txt"));
    EXPECT_EQ(FZMakeBackup(local, owner, nullptr, AppSettings().BKBeforeSave), 0);
    EXPECT_EQ(contents(dir.path()), QStringList{"file.txt=current"});
}

TEST_F(Backups, AReadOnlyBackupThatStaysReadOnlyStopsTheBackup) {
    FakeRemote& archive = remote;
    archive.archivePaths = true;
    const QString member = path("a.zip/doc.txt");
    archive.files = {{member, "member"}, {member + ".~1~", "locked"}};
    // The existing ~1 is read-only, and clearing that fails with 501, so the series cannot move.
    archive.attributes[member + ".~1~"] = FZAttrReadOnly;
    archive.setAttributesResult = 501;
    FZSetKindHandler(akArchive, &archive);
    AppSettings().BKArcEnable = true;
    const int slot = open(member);
    // The attribute call's code is what FZMakeBackup returns.
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), 501);
    ASSERT_EQ(sink().messages().size(), 1u);
    EXPECT_EQ(sink().messages()[0].caption, " Backup Error! ");
    // The message names the blocked backup and formats the code as "Error 501" followed by its
    // text.
    EXPECT_EQ(sink().messages()[0].text,
              "Failed to remove the read-only attribute from backup file:\n" + member +
                  ".~1~\nError 501: Failed to set file attributes");
    // Both members are still there: nothing moved before the failure.
    EXPECT_EQ(archive.files.size(), 2u);
    EXPECT_EQ(FZSlotPath(slot), member);
}

TEST_F(Backups, AFailingMoveIsShownToTheOwnerOnly) {
    // Root may write into a folder of mode 0555, so the refusal is only seen when run as nobody.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    QDir().mkpath(path("locked"));
    writeFile(path("locked/file.txt"), "current");
    ::chmod(QFile::encodeName(path("locked")).constData(), 0555);
    const int slot = open(path("locked/file.txt"));
    // Without an owner the error comes back with no message.
    EXPECT_EQ(FZMakeBackup(slot, nullptr, nullptr, AppSettings().BKBeforeSave), errAccessDenied);
    EXPECT_TRUE(sink().messages().empty());
    EXPECT_EQ(FZMakeBackup(slot, owner, nullptr, AppSettings().BKBeforeSave), errAccessDenied);
    ::chmod(QFile::encodeName(path("locked")).constData(), 0755);
    // Permissions are restored before any ASSERT can return, so the temporary folder can still be
    // removed.
    ASSERT_EQ(sink().messages().size(), 1u);
    const MessageRequest m = sink().messages()[0];
    EXPECT_EQ(m.caption, " Backup Error! ");
    // Error 5 is errAccessDenied, the code both calls return.
    EXPECT_EQ(m.text, "Failed to create the backup file!\nError 5: File access denied");
    EXPECT_EQ(m.kind, MsgKind::Error);
    EXPECT_EQ(readAll(path("locked/file.txt")), "current");
}

// A save as the window makes it: backup, then the new text through the
// slot. The child stops at a step, says so through the pipe and waits to be
// killed there; at every step the path must hold the old or the new bytes.
enum SaveStep { ssAfterBackup = 1, ssMidWrite, ssBeforeRename, ssDone };

// Runs in the forked child: opens, backs up and writes 8 MiB in two halves, stopping at stopAt.
// Each exit code from 1 to 6 names the call that failed, 10 a failed pipe write; _exit ends the
// child without running exit handlers or static destructors.
[[noreturn]] void saveAndStopAt(const QString& target, int stopAt, int tell) {
    // Reports the step as one byte, then pauses until the parent's SIGKILL.
    auto reached = [&](int step) {
        if (step != stopAt) return;
        const char ready = char(step);
        if (::write(tell, &ready, 1) != 1) ::_exit(10);
        for (;;) ::pause();
    };
    int slot = FZNoSlot;
    if (FZOpen(target, twGenAccess, true, slot) != 0) ::_exit(1);
    if (FZMakeBackup(slot, nullptr, nullptr, AppSettings().BKBeforeSave) != 0) ::_exit(2);
    reached(ssAfterBackup);
    if (FZReopen(slot, target, twWriteAccess) != 0) ::_exit(3);
    // 4 << 20 is 4 MiB; two halves make the 8 MiB of newBytes.
    const QByteArray half(4 << 20, 'n');
    qint64 done = 0;
    if (FZWrite(slot, half.constData(), half.size(), done) != 0) ::_exit(4);
    reached(ssMidWrite);
    if (FZWrite(slot, half.constData(), half.size(), done) != 0) ::_exit(5);
    // The parent requires the old bytes still at the path here, so what was written must not reach
    // it before FZCloseFile.
    reached(ssBeforeRename);
    if (FZCloseFile(slot) != 0) ::_exit(6);
    reached(ssDone);
    ::_exit(0);
}

// For each step a child saves and is killed there; the file must hold old or new bytes whole, the
// backup the old ones, and nothing else may be left in the folder.
TEST_F(Backups, ASaveKilledAtAnyStepLeavesTheFileWholeAndTheBackupOld) {
    const QByteArray oldBytes(8 << 20, 'o');
    const QByteArray newBytes(8 << 20, 'n');
    for (const int step : {ssAfterBackup, ssMidWrite, ssBeforeRename, ssDone}) {
        SCOPED_TRACE(step);
        QDir(path("k")).removeRecursively();
        QDir().mkpath(path("k"));
        const QString target = path("k/big.txt");
        writeFile(target, oldBytes);
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        // A separate process is killed each time, so this process and its slots are never cut off
        // in mid-save.
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Never returns: it ends with _exit or by the kill.
            saveAndStopAt(target, step, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        char reached = 0;
        const ssize_t got = ::read(pipeFds[0], &reached, 1);
        ::close(pipeFds[0]);
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_EQ(got, 1) << "the child failed before its step, status " << status;
        // Only after ssDone may the path hold the new bytes.
        EXPECT_TRUE(readAll(target) == (step == ssDone ? newBytes : oldBytes));
        EXPECT_TRUE(readAll(target + ".~1~") == oldBytes);
        const QDir::Filters all = QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
        // Only the file and one backup may remain: no temporary or half-written file.
        EXPECT_EQ(QDir(path("k")).entryList(all), (QStringList{"big.txt", "big.txt.~1~"}));
    }
}

TEST_F(Backups, ALocalBackupBesideTheFileLeavesTheFileInPlace) {
    // Through a symbolic link the bytes behind it are kept, not the link.
    QDir().mkpath(path("real"));
    writeFile(path("real/data.txt"), "linked");
    ASSERT_EQ(::symlink(QFile::encodeName(path("real/data.txt")).constData(),
                        QFile::encodeName(path("link.txt")).constData()),
              0);
    // file.txt is a plain file; link.txt is a symbolic link to real/data.txt.
    for (const QString& name : {QStringLiteral("file.txt"), QStringLiteral("link.txt")}) {
        SCOPED_TRACE(qPrintable(name));
        const QByteArray before = readAll(path(name));
        const int slot = open(path(name));
        QString made;
        EXPECT_EQ(FZMakeBackup(slot, owner, &made, AppSettings().BKBeforeSave), 0);
        FZClose(slot);
        // The backup lies beside the name opened, link.txt.~1~, not beside the file the link
        // points to.
        EXPECT_EQ(made, path(name) + ".~1~");
        EXPECT_EQ(readAll(path(name)), before);
        EXPECT_EQ(readAll(made), before);
        struct stat st {};
        // lstat does not follow links, so a backup that was itself a link would fail the check.
        ASSERT_EQ(::lstat(QFile::encodeName(made).constData(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
    }
    EXPECT_TRUE(sink().messages().empty());
}

// An archive file named by itself is a local file: whatever the archive
// switches say, its backup follows the local rules and holds the file's
// bytes, and a packed file saved through its name afterwards holds the new
// content while the backup keeps the old. Only a path into an archive names
// a member, which keeps the archive rules.
TEST_F(Backups, AnArchiveFileNamedByItselfIsBackedUpWholeAsALocalFile) {
    // Files ending in these extensions open as archives; the arguments are encrypt new, ignore
    // case, level, extensions and password.
    FZSetArchiveOptions(false, true, 1, "*.zip;*.tar;*.gz;*.bz2", QString());
    const QString made = path("made");
    QDir().mkpath(made);
    // 500 lines of 9 bytes, 4500 bytes, packed by each tool below.
    writeFile(made + "/notes.txt", QByteArray("old line\n").repeated(500));
    // -k keeps notes.txt so each packed file is made from the same text.
    ASSERT_EQ(runTool("gzip", {"-k", "notes.txt"}, made), 0);
    ASSERT_EQ(runTool("bzip2", {"-k", "notes.txt"}, made), 0);
    ASSERT_EQ(runTool("zip", {"-q", "notes.zip", "notes.txt"}, made), 0);
    ASSERT_EQ(runTool("tar", {"czf", "notes.tar.gz", "notes.txt"}, made), 0);
    ASSERT_EQ(runTool("tar", {"cf", "notes.tar", "notes.txt"}, made), 0);
    AppSettings().BKArcFolder = path("arcbackups");
    AppSettings().BKFolder = path("backups");
    QDir().mkpath(path("arcbackups"));
    QDir().mkpath(path("backups"));
    const struct {
        const char* name;
        const char* tool;  // reads a packed file's content back; none for the others
    } files[] = {{"notes.txt.gz", "gzip"},
                 {"notes.txt.bz2", "bzip2"},
                 {"notes.zip", nullptr},
                 {"notes.tar.gz", nullptr},
                 {"notes.tar", nullptr}};
    // 5 files times 2 archive switches times 2 folder switches: 20 runs.
    for (const auto& f : files)
        for (const bool arcEnable : {false, true})
            for (const bool localFolder : {false, true}) {
                SCOPED_TRACE(QString("%1, archive backups %2, local folder %3")
                                 .arg(f.name)
                                 .arg(arcEnable)
                                 .arg(localFolder)
                                 .toStdString());
                for (const QString& folder : {path("case"), path("arcbackups"), path("backups")}) {
                    QDir(folder).removeRecursively();
                    QDir().mkpath(folder);
                }
                const QString file = path("case/") + f.name;
                ASSERT_TRUE(QFile::copy(made + "/" + f.name, file));
                const QByteArray old = readAll(file);
                AppSettings().BKArcEnable = arcEnable;
                AppSettings().BKUseArcFolder = true;
                AppSettings().BKUseFolder = localFolder;
                // With the local folder switch the series lies in backups, otherwise beside the
                // file; the archive backup folder is never used for a whole archive.
                const QString series = (localFolder ? path("backups/") : path("case/")) + f.name;
                writeFile(series + ".~1~", "older");

                const int slot = open(file);
                // The slot is of archive kind, yet its backup below follows the local rules.
                ASSERT_EQ(FZSlotAccessKind(slot), akArchive);
                const QString slotPath = FZSlotPath(slot);
                QString backup;
                // true stands for the general switch, whatever BKBeforeSave holds.
                EXPECT_EQ(FZMakeBackup(slot, owner, &backup, true), 0);
                EXPECT_EQ(backup.toStdString(), (series + ".~1~").toStdString());
                EXPECT_TRUE(readAll(series + ".~1~") == old);
                EXPECT_EQ(readAll(series + ".~2~"), "older");
                EXPECT_TRUE(readAll(file) == old);
                EXPECT_EQ(FZSlotPath(slot).toStdString(), slotPath.toStdString());
                EXPECT_EQ(FZSlotAccessKind(slot), akArchive);
                EXPECT_TRUE(QDir(path("arcbackups")).isEmpty());
                // Only the single-file packers get new text written through the slot.
                if (f.tool) {
                    ASSERT_EQ(FZReopen(slot, file, twWriteAccess), 0);
                    qint64 done = 0;
                    EXPECT_EQ(FZWrite(slot, "new text\n", 9, done), 0);
                    EXPECT_EQ(FZCloseFile(slot), 0);
                }
                EXPECT_EQ(FZClose(slot), 0);
                if (f.tool) {
                    QByteArray content;
                    // -t checks the packed file is whole; -dc unpacks it to standard output.
                    EXPECT_EQ(runTool(f.tool, {"-t", file}, dir.path()), 0);
                    EXPECT_EQ(runTool(f.tool, {"-dc", file}, dir.path(), &content), 0);
                    EXPECT_EQ(content, "new text\n");
                    // cmp exits 0 only if the backup equals the packed file as first made, byte
                    // for byte.
                    EXPECT_EQ(runTool("cmp", {series + ".~1~", made + "/" + f.name}, dir.path()),
                              0);
                }
            }
    EXPECT_TRUE(sink().messages().empty());

    // A member: nothing with archive backups off; with them on, renamed in
    // its archive, or extracted into the archive backup folder.
    const QString zip = path("case/notes.zip");
    // 0 is archive backups off, 1 a backup renamed inside the archive, 2 one extracted into the
    // archive backup folder.
    for (const int arcMode : {0, 1, 2}) {
        SCOPED_TRACE(arcMode);
        QFile::remove(zip);
        QDir(path("arcbackups")).removeRecursively();
        QDir().mkpath(path("arcbackups"));
        ASSERT_TRUE(QFile::copy(made + "/notes.zip", zip));
        AppSettings().BKArcEnable = arcMode != 0;
        AppSettings().BKUseArcFolder = arcMode == 2;
        AppSettings().BKUseFolder = false;
        // A path into the zip names its member notes.txt.
        const int slot = open(zip + "/notes.txt");
        ASSERT_EQ(FZSlotAccessKind(slot), akArchive);
        QString backup;
        EXPECT_EQ(FZMakeBackup(slot, owner, &backup, true), 0);
        EXPECT_EQ(FZClose(slot), 0);
        QByteArray listing;
        // -Z1 lists one member name per line.
        EXPECT_EQ(runTool("unzip", {"-Z1", zip}, dir.path(), &listing), 0);
        const QByteArray kept = readAll(made + "/notes.txt");
        QByteArray member;
        switch (arcMode) {
            case 0:
                EXPECT_TRUE(backup.isEmpty());
                EXPECT_EQ(runTool("cmp", {zip, made + "/notes.zip"}, dir.path()), 0);
                break;
            case 1:
                EXPECT_EQ(backup.toStdString(), (zip + "/notes.txt.~1~").toStdString());
                // The member itself was renamed: only notes.txt.~1~ is listed, holding the
                // original text.
                EXPECT_EQ(listing, "notes.txt.~1~\n");
                runTool("unzip", {"-p", zip, "notes.txt.~1~"}, dir.path(), &member);
                EXPECT_TRUE(member == kept);
                break;
            default:
                EXPECT_EQ(backup.toStdString(), path("arcbackups/notes.txt.~1~").toStdString());
                EXPECT_TRUE(readAll(backup) == kept);
                // Extracting the backup leaves the zip byte for byte as it was made.
                EXPECT_EQ(runTool("cmp", {zip, made + "/notes.zip"}, dir.path()), 0);
        }
    }
    EXPECT_TRUE(sink().messages().empty());
}

}  // namespace
