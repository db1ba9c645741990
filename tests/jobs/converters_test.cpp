/*
 * Tests the converter machinery against real /bin/sh scripts: an entry in AppSettings().PIConfig
 * is matched by its masks against pane 1's file, run as a program, and its output is read back
 * line by line through an access-layer slot. The fixture builds a throwaway program folder whose
 * "Plugins" holds the scripts, points the temp folder and event pump at test values, and clears
 * every entry so that only the one a test sets can match. Each test sets an entry first, then
 * calls putSource, which must succeed in matching, and then convert, which runs the match and
 * drains the slot. TearDown restores the settings, temp folder and pane 1's stores.
 */
#include "jobs/converters.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <cerrno>
#include <atomic>
#include <csignal>
#include <memory>
#include <thread>

#include <sys/stat.h>

#include "access/access_slots.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/list_fields.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "tests/engine/test_document.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/qt_services.h"

using namespace tandex::jobs;

using namespace tandex;
using namespace tandex::ui;

namespace {

// The converters the tests run; each is a /bin/sh script in the program
// folder's "Plugins", which is also the folder they run in.
const struct {
    // SetUp writes each body under plugins() with a "#!/bin/sh" line in front and adds the owner's
    // execute bit.
    const char* name;
    const char* body;
} kScripts[] = {
    {"upper.sh", "if [ -n \"$2\" ]; then tr a-z A-Z < \"$1\" > \"$2\"; else tr a-z A-Z < \"$1\"; fi\n"},
    {"exitwith.sh", "echo converted\nexit \"$2\"\n"},
    {"selfkill.sh", "echo converted\nkill -TERM $$\n"},
    {"silent.sh", "exit 0\n"},
    // Its own id and a child's, so the test can see that both are gone.
    {"sleeper.sh", "echo $$ > pids\nsleep 30 &\necho $! >> pids\nwait\n"},
    {"args.sh", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > args.txt\necho converted > \"$3\"\n"},
    // Converts once the test writes to (or closes) the gate, a FIFO.
    {"gated.sh", "read line < gate\ntr a-z A-Z < \"$1\"\n"},
};

// Gone, or a zombie that only waits for its new parent to reap it.
bool processEnded(int pid) {
    // Signal 0 only probes the process; ESRCH means no process has that id any more.
    if (::kill(pid_t(pid), 0) == -1 && errno == ESRCH) return true;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // No stat file also means the process is gone.
    if (!stat.open(QIODevice::ReadOnly)) return true;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may itself hold ')' or spaces, so the state letter is found
    // after the last ')': in "812 (sh) Z 1 ..." it is the character two places past it.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) == "Z";
}

class Converters : public ::testing::Test {
protected:
    void SetUp() override {
        // The temporary folder must exist before any path is built on it.
        tandex::testing::TestApp();
        ASSERT_TRUE(tmp_.isValid());
        root_ = tmp_.path() + QStringLiteral("/");
        QDir().mkpath(root_ + QStringLiteral("appdir/Plugins"));
        QDir().mkpath(root_ + QStringLiteral("src"));
        config::TPrgDirSources sources;
        // The executable sits in appdir, so "$appdir" in an entry resolves to root_/appdir/ and
        // "$appdir/Plugins" to plugins().
        sources.executablePath = root_ + QStringLiteral("appdir/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = root_ + QStringLiteral("config");
        sources.home = root_;
        config::SetPrgDir(std::make_unique<config::TPrgDir>(sources));
        for (const auto& s : kScripts) {
            QFile f(plugins() + QLatin1String(s.name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("#!/bin/sh\n") + s.body);
            f.close();
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        }
        // The previous temp folder comes back through previousTemp_ and is restored in TearDown;
        // converter output (PIOUT.txt) is written here.
        access::FZSetTempFolder(root_ + QStringLiteral("temp"), previousTemp_);
        config::setEventPump(&pump_);

        // Saved whole so TearDown can put the user's entries back; clearing them keeps any real
        // entry from matching test files.
        savedEntries_ = config::AppSettings().PIConfig;
        for (auto& e : config::AppSettings().PIConfig) e.clear();
        config::AppSettings().PIDisableAll = false;
        // An abort left by an earlier FZAbortAll would cancel the first run at once.
        access::FZResetAbort();
    }

    void TearDown() override {
        access::FZResetAbort();
        config::AppSettings().PIConfig = savedEntries_;
        config::AppSettings().PIDisableAll = false;
        config::setEventPump(nullptr);
        QString ignored;
        access::FZSetTempFolder(previousTemp_, ignored);
        // The program folder is dropped last, after the temp folder it was used beside is
        // restored.
        config::SetPrgDir(nullptr);
        auto& stores = doc_.Stores;
        // Pane 1 goes back to no file kind, no converter (-1) and no access kind.
        stores.ResetSide(1, true);
        stores.FileKinds[1] = 0;
        stores.PlugInIndex[1] = -1;
        stores.SideAccessKinds[1] = 0;
    }

    QString plugins() const { return root_ + QStringLiteral("appdir/Plugins/"); }

    // One converter entry in place 0.
    void setEntry(const QString& entry) { config::AppSettings().PIConfig[0] = entry; }

    // A local source file in pane 1, matched against the entries.
    QString putSource(const QString& name, const QByteArray& content = "Hello world\n") {
        // The file is always rewritten, so a later call with the same name replaces the earlier
        // content.
        const QString path = root_ + QStringLiteral("src/") + name;
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        auto& stores = doc_.Stores;
        // The folder is stored with its trailing slash and the name apart, as the stores keep
        // them.
        stores.FilePaths[1] = root_ + QStringLiteral("src/");
        stores.FileNames[1] = name;
        stores.SideAccessKinds[1] = access::akLocal;
        stores.FileKinds[1] = access::fkPlugin;
        // matchPlugIn sets PlugInIndex[1], which runPlugIn uses, so an entry must be set before
        // this call.
        EXPECT_TRUE(plugIns().matchPlugIn(1, path, doc_.Stores)) << qPrintable(path);
        return path;
    }

    // Runs the pane's converter; lines gets the text read from its output.
    int convert(QStringList& lines) {
        int kind = 0, result = -1;
        const int slot = plugIns().runPlugIn(1, kind, result, doc_.Stores);
        // A failed run must leave no slot open; the result code is returned without reading
        // anything.
        if (result != prSuccess) {
            EXPECT_EQ(slot, access::FZNoSlot);
            return result;
        }
        // The kind the converter reports must be a text kind, at or above fkAnsi, before the slot
        // can be read as lines.
        EXPECT_GE(kind, int(access::fkAnsi));
        access::FZSetFileKind(slot, kind);
        QString line;
        int r = 0;
        while ((r = access::FZReadLine(slot, line)) == 0) lines << line;
        // A last line without a newline arrives with the 38; FZReadLineAtEnd tells it apart from
        // an empty tail.
        if (r == 38 && !access::FZReadLineAtEnd(slot)) lines << line;
        EXPECT_EQ(r, 38);
        EXPECT_EQ(access::FZClose(slot), 0);
        return result;
    }

    QString errorTextOf(int result) const {
        // The run's result is first turned into the open error code that errorText expects.
        return plugIns().errorText(plugIns().openErrorCode(result), 1, doc_.Stores);
    }

    QTemporaryDir tmp_;
    QString root_;
    QString previousTemp_;
    QtEventPump pump_;
    // A copy of every entry as it was before the test.
    std::array<QString, config::kListSize> savedEntries_;
    engine::testing::TestDocument doc_;
};

}  // namespace

TEST_F(Converters, EntriesMatchByMasksOnlyWhenEnabled) {
    auto& entries = config::AppSettings().PIConfig;
    // Fields: name; masks; parameter template; program; an unused 0; use exit code; success code;
    // enabled; second success code. This entry is off, and place 1 stays empty.
    entries[0] = QStringLiteral("Off;*.dll;$srcfile;upper.sh;0;0;0;0;");
    entries[2] = QStringLiteral("PE;*.exe,*.dll;$srcfile;upper.sh;0;0;0;1;");
    entries[3] = QStringLiteral("Text;*.txt;$srcfile;upper.sh;0;0;0;1;");
    struct Case {
        const char* path;
        int index;  // -1: no entry
    };
    // Masks match the file name only, in any case: "LIB.DLL" fits "*.dll", but "/w.dll/readme" and
    // "/w/dll" fit nothing; the later entry 2 lists two masks.
    const Case cases[] = {
        {"/w/LIB.DLL", 2}, {"/w/prog.exe", 2}, {"/w/notes.TXT", 3},
        {"/w/lib.dl", -1}, {"/w/dll", -1},     {"/w.dll/readme", -1},
    };
    for (const Case& c : cases) {
        // The return value is true exactly when an index is set.
        EXPECT_EQ(plugIns().matchPlugIn(1, QString::fromUtf8(c.path), doc_.Stores), c.index >= 0) << c.path;
        EXPECT_EQ(doc_.Stores.PlugInIndex[1], c.index) << c.path;
    }

    // The switch overrides every enabled entry and leaves the index at -1.
    config::AppSettings().PIDisableAll = true;
    EXPECT_FALSE(plugIns().matchPlugIn(1, QStringLiteral("/w/LIB.DLL"), doc_.Stores));
    EXPECT_EQ(doc_.Stores.PlugInIndex[1], -1);

    // The entries a new settings file gets are all switched off.
    config::AppSettings().PIDisableAll = false;
    // Every built-in entry is switched off, so none of these common extensions finds one.
    for (int i = 0; i < config::kBuiltInConverters; ++i) entries[size_t(i)] = config::BuiltInConverters()[size_t(i)];
    for (const char* name : {"/w/a.pdf", "/w/a.doc", "/w/a.exe", "/w/a.xml", "/w/a.htm"})
        EXPECT_FALSE(plugIns().matchPlugIn(1, QString::fromUtf8(name), doc_.Stores)) << name;
}

TEST(ConverterCommand, PlaceholdersBecomeSingleQuotedPaths) {
    const QString out = QStringLiteral("/t/PIOUT.txt");
    const QString app = QStringLiteral("/opt/tandex/");
    struct Case {
        const char* templ;
        const char* source;
        const char* parameters;
    };
    // Each path is single-quoted, an inner quote becoming '\'' ; without $dstfile the output is
    // added as "> 'out'". "$appdir" followed by a backslash keeps the trailing slash and drops the
    // backslash, alone it loses the slash; $home is left as it is, and placeholders inside a path
    // are not expanded.
    const Case cases[] = {
        {"$srcfile", "/d/a b.doc", "'/d/a b.doc' > '/t/PIOUT.txt'"},
        {"-layout $SRCFILE $DstFile", "/d/x.pdf", "-layout '/d/x.pdf' '/t/PIOUT.txt'"},
        {"-i $srcfile", "/d/it's.htm", "-i '/d/it'\\''s.htm' > '/t/PIOUT.txt'"},
        {"$srcfile $dstfile", "/d/a $(touch x)`id`.txt", "'/d/a $(touch x)`id`.txt' '/t/PIOUT.txt'"},
        // A name that looks like a placeholder is no placeholder.
        {"$srcfile", "/d/$dstfile.txt", "'/d/$dstfile.txt' > '/t/PIOUT.txt'"},
        {"--conf=$appdir\\conv.cfg $srcfile", "/d/a", "--conf='/opt/tandex/'conv.cfg '/d/a' > '/t/PIOUT.txt'"},
        {"-d $APPDIR $srcfile", "/d/a", "-d '/opt/tandex' '/d/a' > '/t/PIOUT.txt'"},
        {"$home $srcfile", "/d/a", "$home '/d/a' > '/t/PIOUT.txt'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildPlugInParameters(QString::fromUtf8(c.templ), QString::fromUtf8(c.source), out, app),
                  QString::fromUtf8(c.parameters))
            << c.templ;
}

TEST_F(Converters, ConverterOutputBecomesThePaneText) {
    // The converter writes either to standard output or, with $DSTFILE, straight into the output
    // file; both must give the same lines.
    for (const char* templ : {"$srcfile", "$SRCFILE $DSTFILE"}) {
        setEntry(QStringLiteral("Upper;*.txt;%1;$appdir/Plugins/upper.sh;0;1;0;1;").arg(QLatin1String(templ)));
        putSource(QStringLiteral("doc.txt"), "Hello world\nsecond line\n");
        QStringList lines;
        ASSERT_EQ(convert(lines), prSuccess) << templ;
        EXPECT_EQ(lines, (QStringList{QStringLiteral("HELLO WORLD"), QStringLiteral("SECOND LINE")})) << templ;
    }
    // The older "$appdir\" spelling and a program found on PATH.
    EXPECT_EQ(ResolvePlugInProgram(QStringLiteral("$appdir\\Plugins/upper.sh")), plugins() + "upper.sh");
    // A bare program name is looked up on PATH and resolves to an absolute path.
    EXPECT_TRUE(ResolvePlugInProgram(QStringLiteral("sh")).endsWith(QStringLiteral("/sh")));
}

// The window's thread waits for the converter's end as an event: its pump
// is never turned after a time meanwhile.
TEST_F(Converters, TheWaitForAConverterTurnsThePumpOnlyForEvents) {
    // Counts every turn, so a wait that polled by time would show turns.
    struct CountingPump : ui::QtEventPump {
        void processEvents() override {
            ++turns;
            QtEventPump::processEvents();
        }
        int turns = 0;
    } counting;
    config::setEventPump(&counting);
    setEntry(QStringLiteral("Upper;*.txt;$srcfile;$appdir/Plugins/upper.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"), "slow\n");
    QStringList lines;
    EXPECT_EQ(convert(lines), prSuccess);
    EXPECT_EQ(lines, QStringList{QStringLiteral("SLOW")});
    // upper.sh ends with no events pending, so a wait driven only by events never turns the pump.
    EXPECT_EQ(counting.turns, 0);
    config::setEventPump(&pump_);
}

// Off the window's thread (a load on a thread of its own) the wait for the
// converter sleeps until the converter ends or a Cancel comes: it never
// turns the pump or looks at the process after a time, and a Cancel from
// another thread ends it at once, without the converter's output.
TEST_F(Converters, OffTheWindowsThreadTheWaitSleepsUntilTheEndOrACancel) {
    // Atomic because the load thread and the test thread both read and write it.
    struct CountingPump : ui::QtEventPump {
        void processEvents() override {
            ++turns;
            QtEventPump::processEvents();
        }
        std::atomic<int> turns{0};
    } counting;
    setEntry(QStringLiteral("Gated;*.txt;$srcfile;$appdir/Plugins/gated.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"), "gated\n");
    const QString gate = plugins() + QStringLiteral("gate");
    for (const bool cancel : {false, true}) {
        SCOPED_TRACE(cancel);
        QFile::remove(gate);
        // A FIFO left by the previous round is removed first; mkfifo fails on an existing name.
        ASSERT_EQ(::mkfifo(QFile::encodeName(gate).constData(), 0600), 0);
        config::setEventPump(&counting);
        counting.turns = 0;
        int result = -1;
        QStringList lines;
        // convert runs on a thread of its own, as a background load would.
        std::thread load([&] { result = convert(lines); });
        // Opening the gate's writing end waits for the converter to open
        // its reading end: from then on it waits for the gate.
        QFile writer(gate);
        // Opening the writing end blocks until gated.sh opens the reading end, so from here on the
        // converter is running and waiting.
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        const int before = counting.turns.load();
        // Work that tells the wait nothing: a wait that looked after a time
        // would turn meanwhile.
        volatile quint64 x = 1;
        // Ends early as soon as a turn shows up; otherwise it burns time with no event to report.
        for (int i = 0; i < 400'000'000 && counting.turns.load() == before; ++i) x = x * 6364136223846793005ULL + 1;
        EXPECT_EQ(counting.turns.load(), before);
        if (cancel) {
            // The converter is still blocked on the gate, so only the cancel can end convert here.
            access::FZAbortAll();
            load.join();
            // The gate is closed only after the join; closing it earlier would let the script
            // finish and race the cancel.
            writer.close();
            EXPECT_EQ(result, prCancelled);
            EXPECT_TRUE(lines.isEmpty());
            EXPECT_FALSE(plugIns().running());
        } else {
            // The line ends the script's read, and it converts the source.
            writer.write("go\n");
            writer.close();
            load.join();
            EXPECT_EQ(result, prSuccess);
            EXPECT_EQ(lines, QStringList{QStringLiteral("GATED")});
        }
        // Otherwise the second round would start already cancelled.
        access::FZResetAbort();
        config::setEventPump(&pump_);
    }
}

TEST_F(Converters, ExitCodesDecideByTheEntry) {
    struct Case {
        const char* fields;  // use exit code; success code; enabled; second success code
        const char* script;
        int code;
        int result;
    };
    // Exit 1 passes through the second success code and fails when that field is empty; with "use
    // exit code" at 0 any code passes; " 2 " is trimmed. selfkill.sh dies by SIGTERM and is seen
    // as exit 128 + SIGTERM.
    const Case cases[] = {
        {"1;0;1;1;", "exitwith.sh", 0, prSuccess},    {"1;0;1;1;", "exitwith.sh", 1, prSuccess},
        {"1;0;1;1;", "exitwith.sh", 2, prBadExitCode}, {"1;0;1;;", "exitwith.sh", 1, prBadExitCode},
        {"1;3;1;", "exitwith.sh", 3, prSuccess},       {"0;0;1;", "exitwith.sh", 3, prSuccess},
        {"1; 2 ;1;", "exitwith.sh", 2, prSuccess},     {"1;0;1;", "selfkill.sh", 128 + SIGTERM, prBadExitCode},
    };
    for (const Case& c : cases) {
        const QString label = QStringLiteral("%1 %2 exit %3").arg(QLatin1String(c.fields), QLatin1String(c.script)).arg(c.code);
        // "$srcfile %1" hands the wanted code to exitwith.sh as $2.
        setEntry(QStringLiteral("Exit;*.txt;$srcfile %1;$appdir/Plugins/%2;0;%3")
                     .arg(c.code)
                     .arg(QLatin1String(c.script), QLatin1String(c.fields)));
        putSource(QStringLiteral("doc.txt"));
        QStringList lines;
        EXPECT_EQ(convert(lines), c.result) << qPrintable(label);
        // The exit code is kept whether or not the entry accepted it.
        EXPECT_EQ(plugIns().exitCode(), c.code) << qPrintable(label);
        if (c.result == prBadExitCode)
            EXPECT_EQ(errorTextOf(c.result), QStringLiteral("Plug-In returned error code: %1").arg(c.code));
        else
            EXPECT_EQ(lines, QStringList{QStringLiteral("converted")}) << qPrintable(label);
    }
}

TEST_F(Converters, MissingProgramsAndEmptyOutputAreReported) {
    // An empty output fails even after a success code, and an earlier run's
    // output never stands in for it.
    setEntry(QStringLiteral("Upper;*.txt;$srcfile;$appdir/Plugins/upper.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"));
    QStringList lines;
    // A successful run first, so a PIOUT.txt from it exists when the silent converter runs.
    ASSERT_EQ(convert(lines), prSuccess);
    setEntry(QStringLiteral("Silent;*.txt;$srcfile;$appdir/Plugins/silent.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"));
    EXPECT_EQ(convert(lines), prNoOutput);
    EXPECT_EQ(plugIns().openErrorCode(prNoOutput), kPlugInEmptyError);
    EXPECT_EQ(errorTextOf(prNoOutput), QStringLiteral("Plug-In output is empty!"));

    // A missing script under $appdir, a name not on PATH, and an absolute path in a missing
    // folder.
    for (const char* program : {"$appdir/Plugins/gone.sh", "tandex-no-such-converter", "/no/such/dir/conv"}) {
        setEntry(QStringLiteral("My Converter;*.txt;$srcfile;%1;0;1;0;1;").arg(QLatin1String(program)));
        putSource(QStringLiteral("doc.txt"));
        EXPECT_EQ(convert(lines), prNotFound) << program;
        EXPECT_EQ(errorTextOf(prNotFound), QStringLiteral("Plug-In not found: My Converter")) << program;
    }
}

TEST_F(Converters, FileNamesReachTheConverterWhole) {
    setEntry(QStringLiteral("Args;*.txt;-x $srcfile $dstfile;$appdir/Plugins/args.sh;0;1;0;1;"));
    // Names holding command substitution, backticks, a quote, a semicolon and a placeholder.
    for (const char* name : {"a $(touch x).txt", "it's `touch x`; b.txt", "$dstfile.txt"}) {
        const QString path = putSource(QString::fromUtf8(name));
        QStringList lines;
        ASSERT_EQ(convert(lines), prSuccess) << name;
        QFile args(plugins() + QStringLiteral("args.txt"));
        ASSERT_TRUE(args.open(QIODevice::ReadOnly)) << name;
        const QString output = access::FZTempFolder() + QStringLiteral("PIOUT.txt");
        EXPECT_EQ(QString::fromUtf8(args.readAll()),
                  QStringLiteral("-x\n") + path + QStringLiteral("\n") + output + QStringLiteral("\n"))
            << name;
        // "x" would appear in the working folder had any substitution run; the script's, the
        // source's and the test's are all checked.
        for (const QString& folder : {plugins(), root_ + QStringLiteral("src/"), QDir::currentPath() + "/"})
            EXPECT_FALSE(QFile::exists(folder + QStringLiteral("x"))) << name << " in " << qPrintable(folder);
    }
}

TEST_F(Converters, CancelStopsTheConverterAndItsChildren) {
    setEntry(QStringLiteral("Sleep;*.txt;$srcfile;$appdir/Plugins/sleeper.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"));
    bool busyWhileRunning = false;
    // Cancels once the converter and its child are up, as their ids in
    // the script's file tell, however long they took to start.
    QTimer poll;
    // The timer fires inside convert's wait, which handles this thread's events, polling every 10
    // ms until both ids are written.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QFile ids(plugins() + QStringLiteral("pids"));
        if (!ids.open(QIODevice::ReadOnly) || ids.readAll().count('\n') < 2) return;
        poll.stop();
        // Taken before the cancel, while the converter surely runs.
        busyWhileRunning = plugIns().running();
        access::FZAbortAll();
    });
    poll.start(10);
    QStringList lines;
    EXPECT_EQ(convert(lines), prCancelled);
    poll.stop();
    EXPECT_TRUE(busyWhileRunning);
    EXPECT_FALSE(plugIns().running());
    EXPECT_EQ(plugIns().openErrorCode(prCancelled), 0);

    QFile pids(plugins() + QStringLiteral("pids"));
    ASSERT_TRUE(pids.open(QIODevice::ReadOnly));
    const QList<QByteArray> ids = pids.readAll().trimmed().split('\n');
    ASSERT_EQ(ids.size(), 2);
    // The child is checked as well, so a cancel that killed only the script would fail here.
    for (const QByteArray& id : ids) EXPECT_TRUE(processEnded(id.toInt())) << id.constData();
}

TEST_F(Converters, NonNumericSuccessCodeIsTheEntrysError) {
    // The success code "x" is not a number, and the second success code is empty.
    const QString entry = QStringLiteral("Args;*.txt;$srcfile;$appdir/Plugins/args.sh;0;1;x;1;");
    setEntry(entry);
    putSource(QStringLiteral("doc.txt"));
    QStringList lines;
    EXPECT_EQ(convert(lines), prBadEntry);
    EXPECT_EQ(plugIns().openErrorCode(prBadEntry), kPlugInEntryError);
    EXPECT_EQ(errorTextOf(prBadEntry),
              QStringLiteral("Plug-In \"Args\": the success codes \"x\" and \"\" must be whole numbers"));
    // args.sh would have written args.txt; a bad entry never starts the program.
    EXPECT_FALSE(QFile::exists(plugins() + QStringLiteral("args.txt")));
    // Reporting the error does not rewrite the entry.
    EXPECT_EQ(config::AppSettings().PIConfig[0], entry);
}

TEST_F(Converters, RemoteSourceThatCannotBeCopiedIsAnOpenError) {
    setEntry(QStringLiteral("Args;*.txt;$srcfile;$appdir/Plugins/args.sh;0;1;0;1;"));
    putSource(QStringLiteral("doc.txt"));
    auto& stores = doc_.Stores;
    // A remote side with no slot cannot copy the source to a local file.
    stores.SideAccessKinds[1] = access::akFtp;
    stores.SideSlots[1] = access::FZNoSlot;
    QStringList lines;
    EXPECT_EQ(convert(lines), prAccessFailed);
    EXPECT_EQ(plugIns().openErrorCode(prAccessFailed), access::FZCheckSlot(access::FZNoSlot));
    EXPECT_NE(plugIns().openErrorCode(prAccessFailed), 0);
    EXPECT_FALSE(QFile::exists(plugins() + QStringLiteral("args.txt")));
}

TEST_F(Converters, PdfToTextFillsThePaneAndSavingOffersANewName) {
    const QString pdf = root_ + QStringLiteral("src/report.pdf");
    {
        QPdfWriter writer(pdf);
        QPainter painter(&writer);
        QFont font = painter.font();
        font.setPointSize(24);
        painter.setFont(font);
        painter.drawText(QPointF(200, 800), QStringLiteral("Converted pane text"));
    }
    QString entry = config::BuiltInConverters()[0];
    // Field 7 is the enabled switch, off in the built-in entries.
    ASSERT_TRUE(config::SetListField(entry, 7, QStringLiteral("1")));
    setEntry(entry);
    QFile f(pdf);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Same path as the PDF just written; putSource rewrites it with the same bytes and matches the
    // entry.
    putSource(QStringLiteral("report.pdf"), f.readAll());

    QStringList lines;
    // The command run is printed when the conversion fails.
    ASSERT_EQ(convert(lines), prSuccess) << qPrintable(plugIns().lastCommand());
    EXPECT_TRUE(lines.join(QLatin1Char('\n')).contains(QStringLiteral("Converted pane text"))) << qPrintable(lines.join('|'));

    EXPECT_TRUE(SaveInPlaceNeedsSaveAs(doc_.Stores, 1));
    EXPECT_EQ(SaveDefaultName(doc_.Stores, 1), QStringLiteral("report.pdf.PDF_to_Text"));
}

TEST_F(Converters, OnlyUnnamedNewAndConvertedPanesSaveAsANewFile) {
    setEntry(QStringLiteral("PDF to Text;*.pdf;$srcfile;pdftotext;0;1;0;1;"));
    auto& stores = doc_.Stores;
    stores.PlugInIndex[1] = 0;
    struct Case {
        const char* name;
        int kind;
        bool saveAs;
        const char* defaultName;
    };
    // A converted pane needs Save As and offers its name plus the entry's name with spaces as
    // underscores; an empty name or "NewL.txt" gets Save As with no name, while "NewR.txt" and an
    // ordinary file save in place.
    const Case cases[] = {
        {"a.txt", access::fkUtf8, false, "a.txt"},  {"a.pdf", access::fkPlugin, true, "a.pdf.PDF_to_Text"},
        {"", access::fkAnsi, true, ""},             {"NewL.txt", access::fkAnsi, true, ""},
        {"NewR.txt", access::fkAnsi, false, "NewR.txt"},
    };
    for (const Case& c : cases) {
        stores.FileNames[1] = QString::fromUtf8(c.name);
        stores.FileKinds[1] = quint8(c.kind);
        EXPECT_EQ(SaveInPlaceNeedsSaveAs(doc_.Stores, 1), c.saveAs) << c.name;
        EXPECT_EQ(SaveDefaultName(doc_.Stores, 1), QString::fromUtf8(c.defaultName)) << c.name;
    }
}
