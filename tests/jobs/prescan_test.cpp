/*
 * Tests for the pre-scan walk (TPreScanFolder), which fills a TScanList with folder and file items
 * ahead of a folder comparison. Each test builds a tree under a temporary folder and sets the
 * global settings in config::AppSettings() and the shared state in ProgramRunContext(). It then
 * runs a walk, either with Start and Join or with Prepare and then Execute on a chosen thread, and
 * checks the list as rendered by dump or contents, together with the counters and report the walk
 * leaves behind. The fixture saves all settings in SetUp and restores them in TearDown, and it
 * resets the run flags, report and counters every walk reads and writes, so no test sees another's
 * state. Remote cases publish one tree through a zip, a local FTP server and a cloud emulator, and
 * expect the same contents as a local walk of that tree.
 */
#include "jobs/prescan.h"
#include "jobs/run_context.h"

#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/ftp_hooks.h"
#include "access/http_requests.h"
#include "config/app_settings.h"
#include "config/ftp_profiles.h"
#include "config/scrambler.h"
#include "config/sys_helpers.h"

#include "tests/access/as_nobody.h"
#include "tests/access/ftp_test_profile.h"
#include "tests/access/local_servers.h"
#include "tests/config/failing_allocations.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <memory>
#include <set>
#include <thread>
#include <vector>

using namespace tandex::jobs;

using tandex::engine::TScanItem;
using tandex::engine::TScanList;
namespace fz = tandex::access;
namespace config = tandex::config;

namespace {

// Creates the one QCoreApplication on first use and never deletes it. argc and argv are static
// because Qt requires them to stay valid for the application object's whole lifetime. Only
// PreScanRemoteTest calls it, so the local tests run without an application object.
QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "prescan_test";
    static char* argv[] = {name, nullptr};
    static auto* instance = new QCoreApplication(argc, argv);  // lives to the end
    return *instance;
}

// Gives the path in the local 8-bit encoding QFile uses, for the POSIX calls below.
QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

// Creates the parent folders (everything before the last '/') first, then writes size bytes of
// 'x', replacing any earlier content. A failed ASSERT here returns only from writeFile, not from
// the calling test.
void writeFile(const QString& path, qint64 size) {
    QDir().mkpath(path.left(path.lastIndexOf('/')));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    f.write(QByteArray(size, 'x'));
}

// Tree entries: a name ending in "/" is a folder, anything else a file of
// the given size.
struct Node {
    // Relative to the root passed to makeTree.
    const char* path;
    // The default of 1 makes {"f"} a 1-byte file.
    qint64 size = 1;
};

// May be called again on an existing root to add nodes, as the take-over test does once per
// numbered folder. File nodes get their parent folders from writeFile, so only empty folders need
// a "/" entry.
void makeTree(const QString& root, std::initializer_list<Node> nodes) {
    QDir().mkpath(root);
    for (const Node& n : nodes) {
        const QString p = root + "/" + n.path;
        if (p.endsWith('/'))
            QDir().mkpath(p);
        else
            writeFile(p, n.size);
    }
}

// 100 ns units since 1601 of a Unix time.
constexpr qint64 fileTime(qint64 seconds, qint64 nanoseconds) {
    // Only 100 ns resolution survives: fileTime(1'600'000'000, 600'000'000) is (1'600'000'000 +
    // 11644473600) * 10000000 + 6'000'000, and any nanosecond count below 100 adds nothing.
    return (seconds + 11644473600LL) * 10000000LL + nanoseconds / 100;
}

// Sets the access time (times[0]) and modification time (times[1]) to the same instant,
// nanoseconds included. Flags 0 make utimensat follow a link to its target.
void setMtime(const QString& path, qint64 seconds, qint64 nanoseconds) {
    const timespec times[2] = {{time_t(seconds), long(nanoseconds)}, {time_t(seconds), long(nanoseconds)}};
    ASSERT_EQ(::utimensat(AT_FDCWD, native(path).constData(), times, 0), 0) << qPrintable(path);
}

// One line per item, paths below the root: "D sub/" a folder item ("D ."
// the root's), "F sub/name" a file item, "F* sub/name" the file that opens
// its folder's files (kind 2).
QStringList dump(const TScanList& list, int rootPos) {
    QStringList lines;
    for (int i = 0; i < list.Count(); ++i) {
        const TScanItem& item = list[i];
        // Name holds the item's folder with a trailing '/', and rootPos is the 1-based position of
        // the first character below the root, so mid drops the root prefix. Example: for root
        // "/tmp/x/t", rootPos is 10, and Name "/tmp/x/t/a/" gives "a/". The root's own item gives
        // an empty rel.
        const QString rel = item.Name.mid(rootPos - 1);
        // Kind 1 is a folder item. A file item's Name is its folder, so rel plus SecondName is the
        // file's path below the root.
        if (item.Kind == 1)
            lines << "D " + (rel.isEmpty() ? QString(".") : rel);
        else
            lines << (item.Kind == 2 ? "F* " : "F ") + rel + item.SecondName;
    }
    return lines;
}

// The same as a set with sizes, for walks whose order may differ.
std::set<QString> contents(const TScanList& list, int rootPos) {
    // Unlike dump, this adds file sizes and keeps the root's item as "D " with an empty path.
    // Equal lines collapse, so only lists without duplicates compare exactly.
    std::set<QString> lines;
    for (int i = 0; i < list.Count(); ++i) {
        const TScanItem& item = list[i];
        const QString rel = item.Name.mid(rootPos - 1);
        lines.insert(item.Kind == 1 ? "D " + rel
                                    : "F " + rel + item.SecondName + " " + QString::number(item.Size));
    }
    return lines;
}

// Owns the list so it stays valid after the TPreScanFolder that wrote it is gone, and keeps the
// root position needed to read its names.
struct Walked {
    std::unique_ptr<TScanList> list;
    int rootPos = 0;
    QStringList items;
};

class PreScanTest : public ::testing::Test {
protected:
    // Resets the state each walk reads. RunState is set to rsOptions because a walk that sees
    // rsIdle ends early, as the stop test shows. Throttling starts off, so a walk calls Sleep only
    // in tests that turn it on.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // A copy of every setting, written back in TearDown so a changed filter or order never
        // reaches a later test.
        saved = config::AppSettings();
        TFolderCompareState& fc = ProgramRunContext().Compare();
        fc.RunState = rsOptions;
        fc.PreScanStop = false;
        fc.PreScanDone = false;
        fc.PreScanReport.Clear();
        ProgramRunContext().Walk().ResetCounters();
        ProgramRunContext().Walk().PreScanSubfolders = true;
        ProgramRunContext().Walk().PreScanThrottle = false;
    }
    void TearDown() override {
        config::AppSettings() = saved;
        ProgramRunContext().Compare().RunState = rsIdle;
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // The walk of root on its thread, joined; setup may change the fields.
    Walked walk(const QString& root, bool pairList = false,
                const std::function<void(TPreScanFolder&)>& setup = {}) {
        // The list is on the heap inside Walked so it outlives scan, which is destroyed when walk
        // returns. OtherRoot is the counterpart root that folder items' FolderPath is built from.
        // setup runs after these defaults and before Start, so it can override any of them,
        // including Plan.
        Walked w;
        w.list = std::make_unique<TScanList>(pairList);
        TPreScanFolder scan;
        scan.Root = root;
        scan.OtherRoot = "/right";
        scan.ScanList = w.list.get();
        if (setup) setup(scan);
        // Join before the list is read, so every item is written by the time dump runs.
        scan.Start();
        scan.Join();
        w.rootPos = scan.RootPos;
        w.items = dump(*w.list, w.rootPos);
        return w;
    }

    QTemporaryDir dir;
    config::TAppSettings saved;
};

// An empty root still gets one folder item, which counts as one folder at depth 0.
TEST_F(PreScanTest, AnEmptyRootGivesItsFolderItemAlone) {
    QDir().mkpath(path("empty"));
    const Walked w = walk(path("empty"));
    ASSERT_EQ(w.list->Count(), 1);
    const TScanItem& item = (*w.list)[0];
    EXPECT_EQ(item.Kind, 1);
    EXPECT_EQ(item.Name, path("empty") + "/");
    // Position is one past the length of "root/", i.e. the 1-based position of the first character
    // below the root, and it equals the walk's RootPos.
    EXPECT_EQ(item.Position, path("empty/").size() + 1);
    EXPECT_EQ(w.rootPos, item.Position);
    EXPECT_EQ(item.FolderPath, "/right/");
    // A list made without pair mode leaves the label null.
    EXPECT_TRUE(item.Label.isNull());
    EXPECT_TRUE(ProgramRunContext().Compare().PreScanDone);
    EXPECT_FALSE(ProgramRunContext().Compare().PreScanRunning);
    EXPECT_EQ(ProgramRunContext().Walk().PreScanFolders, 1);
    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 0);
    EXPECT_EQ(ProgramRunContext().Walk().PreScanDepth, 0);
    EXPECT_EQ(ProgramRunContext().Walk().PreScanKind, pkLocal);
    EXPECT_TRUE(ProgramRunContext().Compare().PreScanReport.Unlisted().empty());
}

// Tree: the root with b.txt (2 bytes) and c.txt (4), folder a with x.txt (3), and the empty folder
// d. In folders-first order every subfolder's items come before the root's item. In mixed order d
// follows c.txt by name, and a's file is not marked.
TEST_F(PreScanTest, BothOrdersPlaceFolderItemsAndMarksAsTheyShould) {
    makeTree(path("t"), {{"b.txt", 2}, {"a/x.txt", 3}, {"c.txt", 4}, {"d/"}});
    struct Case {
        bool foldersFirst;
        QStringList expected;
    } cases[] = {
        {true, {"D a/", "F* a/x.txt", "D d/", "D .", "F* b.txt", "F c.txt"}},
        {false, {"D a/", "F a/x.txt", "D .", "F* b.txt", "F c.txt", "D d/"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.foldersFirst);
        // Walk counters are reset each round, because the fixture reset happens only once per
        // test.
        config::AppSettings().FCFldFirst = c.foldersFirst;
        ProgramRunContext().Walk().ResetCounters();
        const Walked w = walk(path("t"));
        EXPECT_EQ(w.items, c.expected);
        // A marked file carries its folder's context as a folder item does.
        for (int i = 0; i < w.list->Count(); ++i) {
            const TScanItem& item = (*w.list)[i];
            // In this non-pair list, each folder item and marked file carries the root's position
            // and counterpart, not its own folder's, while plain file items carry neither.
            EXPECT_EQ(item.Position, item.Kind == 0 ? 0 : w.rootPos) << i;
            EXPECT_EQ(item.FolderPath, item.Kind == 0 ? QString() : "/right/") << i;
        }
        // Files a/x.txt, b.txt and c.txt; folders root, a and d; bytes 2 + 3 + 4 = 9.
        EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 3);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanFolders, 3);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanBytes, 9);
    }
}

// The cases are: subfolders off lists only the root; a depth limit of 1 adds s1 but not s1/s2; a
// limit of 0 lists only the root; no limit walks all three levels, deepest first.
TEST_F(PreScanTest, SubfolderSwitchAndDepthLimitBoundTheWalk) {
    makeTree(path("t"), {{"f"}, {"s1/g"}, {"s1/s2/h"}});
    struct Case {
        bool subfolders, limit;
        int maxDepth;
        QStringList expected;
    } cases[] = {
        {false, false, 1, {"D .", "F* f"}},
        {true, true, 1, {"D s1/", "F* s1/g", "D .", "F* f"}},
        {true, true, 0, {"D .", "F* f"}},
        {true, false, 1, {"D s1/s2/", "F* s1/s2/h", "D s1/", "F* s1/g", "D .", "F* f"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.join(", ").toStdString());
        ProgramRunContext().Walk().PreScanSubfolders = c.subfolders;
        config::AppSettings().FCLimitRecScan = c.limit;
        config::AppSettings().FCMaxDepth = c.maxDepth;
        EXPECT_EQ(walk(path("t")).items, c.expected);
    }
}

// Under a limit on its user's tasks the system refuses the walk's thread:
// the walk is done on the calling thread, whole, before Start returns. The
// user's tasks are this test's alone.
TEST_F(PreScanTest, AWalkTheSystemGivesNoThreadIsDoneByItsCaller) {
    // RLIMIT_NPROC is not enforced for a privileged process, so as root the test reruns itself
    // through RunAsNobody and returns. The unprivileged run makes the checks.
    if (::geteuid() == 0) {
        tandex::testing::RunAsNobody({}, {}, tandex::testing::UserOfItsOwn());
        return;
    }
    makeTree(path("t"), {{"f"}, {"s1/g"}, {"s1/s2/h"}});
    const QStringList expected{"D s1/s2/", "F* s1/s2/h", "D s1/", "F* s1/g", "D .", "F* f"};
    struct rlimit unlimited;
    ASSERT_EQ(::getrlimit(RLIMIT_NPROC, &unlimited), 0);
    struct rlimit limited = unlimited;
    // One task is already running this test, so with a soft limit of 1 the walk's thread cannot be
    // created.
    limited.rlim_cur = 1;
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &limited), 0);
    TScanList list(false);
    TPreScanFolder scan;
    scan.Root = path("t");
    scan.OtherRoot = "/right";
    scan.ScanList = &list;
    scan.Start();
    // The limit is lifted right after Start, before any check can end the test, so later code can
    // create threads again. No Join is needed because the walk already ran inline.
    ASSERT_EQ(::setrlimit(RLIMIT_NPROC, &unlimited), 0);
    // Running() being false as soon as Start returns shows the walk did not go to another thread.
    EXPECT_FALSE(scan.Running());
    EXPECT_TRUE(ProgramRunContext().Compare().PreScanDone);
    EXPECT_FALSE(ProgramRunContext().Compare().PreScanRunning);
    EXPECT_EQ(dump(list, scan.RootPos), expected);
}

TEST_F(PreScanTest, SizeTimeAttributeAndMaskFiltersKeepOnlyWhatPasses) {
    // Base time, in Unix seconds, for the mtimes below.
    const qint64 t = 1'600'000'000;
    makeTree(path("t"), {{"k1023", 1023}, {"k1024", 1024}, {"old04", 2048}, {"old06", 2048},
                         {"new04", 2048}, {"new06", 2048}, {"ro", 2048}});
    for (const char* name : {"k1023", "k1024", "ro"}) setMtime(path("t/") + name, t, 0);
    // old04, old06, new04 and new06 lie 0.4 s and 0.6 s either side of t. The time cases expect
    // 0.4 s from the bound to count as equal to it (old04 and new04 are kept) and 0.6 s to count
    // as past it (old06 and new06 are excluded).
    setMtime(path("t/old04"), t - 1, 600'000'000);
    setMtime(path("t/old06"), t - 1, 400'000'000);
    setMtime(path("t/new04"), t, 400'000'000);
    setMtime(path("t/new06"), t, 600'000'000);
    // The only read-only file, which the attribute cases select or drop.
    ASSERT_EQ(::chmod(native(path("t/ro")).constData(), 0444), 0);

    struct Case {
        const char* name;
        std::function<void(config::TAppSettings&)> set;
        QString include, exclude;
        QStringList kept;
    } cases[] = {
        {"none", [](config::TAppSettings&) {}, "", "",
         {"k1023", "k1024", "new04", "new06", "old04", "old06", "ro"}},
        {"smaller than 1 KiB",
         [](config::TAppSettings& s) {
             // By its case name, value 1 in unit 1 is 1 KiB. k1023 is dropped and k1024 kept, so a
             // size equal to the bound passes.
             s.FCExclSmaller = true;
             s.FCSmaller = 1;
             s.FCSmallerUnit = 1;
         },
         "", "", {"k1024", "new04", "new06", "old04", "old06", "ro"}},
        {"larger than 1 KiB",
         [](config::TAppSettings& s) {
             // The 1024-byte file passes here too; only the 2048-byte files are excluded.
             s.FCExclLarger = true;
             s.FCLarger = 1;
             s.FCLargerUnit = 1;
         },
         "", "", {"k1023", "k1024"}},
        {"older than an absolute time",
         [](config::TAppSettings& s) {
             s.FCUseDaysAgo = false;
             s.FCExclOlder = true;
             s.FCOlderTS = fileTime(t, 0);
         },
         "", "", {"k1023", "k1024", "new04", "new06", "old04", "ro"}},
        {"newer than an absolute time",
         [](config::TAppSettings& s) {
             s.FCUseDaysAgo = false;
             s.FCExclNewer = true;
             s.FCNewerTS = fileTime(t, 0);
         },
         "", "", {"k1023", "k1024", "new04", "old04", "old06", "ro"}},
        {"newer than days ago: all are older",
         [](config::TAppSettings& s) {
             // Every mtime lies around t, far more than a day before now, so no file counts as
             // newer.
             s.FCExclNewer = true;
             s.FCNewerDays = 1;
         },
         "", "", {"k1023", "k1024", "new04", "new06", "old04", "old06", "ro"}},
        {"read-only excluded when not set", [](config::TAppSettings& s) { s.FCExclRdOnlyF = 2; }, "",
         "", {"ro"}},
        {"read-only excluded when set", [](config::TAppSettings& s) { s.FCExclRdOnlyF = 1; }, "", "",
         {"k1023", "k1024", "new04", "new06", "old04", "old06"}},
        {"masks", [](config::TAppSettings&) {}, "k*;ro", "*23", {"k1024", "ro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the saved settings so filters from earlier cases do not stack.
        config::AppSettings() = saved;
        c.set(config::AppSettings());
        // Masks are fields of the scan itself, not settings, so they are set through the setup
        // hook.
        const Walked w = walk(path("t"), false, [&](TPreScanFolder& s) {
            s.IncludeMasks = c.include;
            s.ExcludeMasks = c.exclude;
        });
        // File names in list order; the kept lists are in byte order of the names.
        QStringList kept;
        for (int i = 0; i < w.list->Count(); ++i)
            if ((*w.list)[i].Kind != 1) kept << (*w.list)[i].SecondName;
        EXPECT_EQ(kept, c.kept);
    }
}

TEST_F(PreScanTest, AFolderWhoseFilesAreAllFilteredKeepsItsItemAfterItsSubfolders) {
    // Of the four folders, .hid is hidden and is dropped by FCExclHiddenD = 1, skipme matches the
    // excluded folder mask, and f's only file z.tmp matches "*.tmp". f still gets its folder item,
    // listed after its subfolder's items.
    makeTree(path("t"), {{"f/z.tmp"}, {"f/sub/k.txt"}, {"skipme/q.txt"}, {".hid/h.txt"}});
    config::AppSettings().FCExclHiddenD = 1;
    const Walked w = walk(path("t"), false, [](TPreScanFolder& s) {
        s.ExcludeMasks = "*.tmp";
        s.ExcludedFolders = "skip*";
    });
    EXPECT_EQ(w.items, QStringList({"D f/sub/", "F* f/sub/k.txt", "D f/", "D ."}));
}

// In pair mode, folder items carry the include, exclude and folder masks joined by " - ", and each
// item carries its own folder's position and counterpart.
TEST_F(PreScanTest, PairListItemsCarryTheirLabelAndCounterpart) {
    makeTree(path("t"), {{"s/a"}, {"b"}});
    const Walked w = walk(path("t"), true, [](TPreScanFolder& s) {
        s.IncludeMasks = "*";
        s.ExcludeMasks = "*.tmp";
        s.ExcludedFolders = "none";
    });
    // The marked file s/a keeps the root's position and counterpart, while the marked root file b
    // has no label.
    ASSERT_EQ(w.items, QStringList({"D s/", "F* s/a", "D .", "F* b"}));
    const TScanList& list = *w.list;
    EXPECT_EQ(list[0].Position, path("t/s/").size() + 1);
    EXPECT_EQ(list[0].Label, "* - *.tmp - none");
    EXPECT_EQ(list[0].FolderPath, "/right/s/");
    EXPECT_EQ(list[1].Position, w.rootPos);
    EXPECT_EQ(list[1].FolderPath, "/right/");
    EXPECT_EQ(list[2].Position, w.rootPos);
    EXPECT_EQ(list[2].Label, "* - *.tmp - none");
    EXPECT_EQ(list[2].FolderPath, "/right/");
    EXPECT_TRUE(list[3].Label.isNull());
}

TEST_F(PreScanTest, LinuxNamesLinksAndSpecialFilesAreWalkedLikeTheirTargets) {
    // "..data" only starts with two dots and must be walked as a folder. Src and src differ only
    // in case, so they are two folders. a gets a link back to itself below.
    makeTree(path("t"), {{"..data/x", 5}, {"Src/y"}, {"src/z"}, {"a/"}});
    ASSERT_EQ(::symlink("../a", native(path("t/a/l")).constData()), 0);
    ASSERT_EQ(::symlink("..data/x", native(path("t/tofile")).constData()), 0);
    // Nothing ever writes to it: opening it for reading would wait forever.
    ASSERT_EQ(::mkfifo(native(path("t/fifo")).constData(), 0644), 0);
    // Entries come in byte order, so uppercase "Src" sorts before "a". tofile is listed at its
    // target's size of 5, and the fifo is listed with size 0 without being opened.
    const Walked w = walk(path("t"));
    EXPECT_EQ(w.items, QStringList({"D ..data/", "F* ..data/x", "D Src/", "F* Src/y", "D a/", "F* a/l", "D src/",
                                    "F* src/z", "D .", "F* fifo", "F tofile"}));
    EXPECT_EQ((*w.list)[10].Size, 5);
    EXPECT_EQ((*w.list)[9].Size, 0);
    // The link back to "a" is not walked, and is no failure of the walk: it
    // is listed as the link itself, whose text is "../a".
    EXPECT_EQ((*w.list)[5].FileType, S_IFLNK >> 12);
    EXPECT_EQ((*w.list)[5].Size, 4);
    EXPECT_TRUE(ProgramRunContext().Compare().PreScanReport.Unlisted().empty());
    // Without subfolders no folder is walked: the link is a folder as any.
    const Walked flat = walk(path("t/a"), false, [](TPreScanFolder& s) {
        s.Plan = PlanWalk(config::AppSettings(), "*", "", "", false, std::nullopt);
    });
    EXPECT_EQ(flat.items, QStringList({"D ."}));
}

// A folder that cannot be read is reported, the root too (its empty list
// is no empty folder), and the report is of that walk only: the next walk
// into a fresh list starts without it.
TEST_F(PreScanTest, AnUnreadableFolderIsReportedWithItsCodeForItsWalkOnly) {
    // A privileged user can read a mode-0 folder, so as root the test reruns itself as nobody.
    if (::geteuid() == 0) return tandex::testing::RunAsNobody();
    makeTree(path("t"), {{"locked/h"}, {"ok"}});
    struct Case {
        const char* locked;
        QStringList items;
        QString unlisted;
        int folders;
    } cases[] = {
        {"t/locked", {"D .", "F* ok"}, path("t/locked/"), 1},
        {"t", {}, path("t/"), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locked);
        ProgramRunContext().Walk().ResetCounters();
        // The first case locks a subfolder: the root is still listed and counted, but not locked.
        // The second locks the root: no item at all, not even the root's own, and no folder is
        // counted.
        ASSERT_EQ(::chmod(native(path(c.locked)).constData(), 0), 0);
        const Walked w = walk(path("t"));
        ::chmod(native(path(c.locked)).constData(), 0700);
        EXPECT_EQ(w.items, c.items);
        const auto unlisted = ProgramRunContext().Compare().PreScanReport.Unlisted();
        ASSERT_EQ(unlisted.size(), 1u);
        EXPECT_EQ(unlisted[0].Path, c.unlisted);
        EXPECT_EQ(unlisted[0].Code, 5);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanFolders, c.folders);
        // A fresh walk of the now-readable folder must start with an empty report.
        walk(path("t/locked"));
        EXPECT_TRUE(ProgramRunContext().Compare().PreScanReport.Unlisted().empty());
    }
}

TEST_F(PreScanTest, ThrottleSleepsAfterTheFolderAndEachEntryButSizeRejectedFiles) {
    makeTree(path("t"), {{"a", 2}, {"empty", 0}, {"s/c"}});
    config::AppSettings().FCFldFirst = false;
    config::AppSettings().FCExclSmaller = true;
    config::AppSettings().FCSmaller = 1;
    TScanList list(false);
    TPreScanFolder scan;
    scan.Root = path("t");
    scan.ScanList = &list;
    std::vector<int> sleeps;
    // The hook stands for the real delay and records the milliseconds asked for each time.
    scan.Sleep = [&](int ms) { sleeps.push_back(ms); };
    scan.Prepare();
    // Set after Prepare, and it still takes effect, so the walk reads the throttle flag from the
    // shared state while it runs.
    ProgramRunContext().Walk().PreScanThrottle = true;
    scan.Execute();
    // t, a, (empty rejected), s: its folder and c, then s as an entry of t.
    EXPECT_EQ(sleeps, std::vector<int>(5, 100));
}

// The Sleep hook, called after the walk's first entry, turns on a size filter, a read-only filter,
// mixed order and FCUseFPL. The list must still show the settings from Prepare: the empty file a
// and the non-read-only b are kept, the order is folders first, and labels stay null.
TEST_F(PreScanTest, SettingsChangedDuringAWalkDoNotReachIt) {
    makeTree(path("t"), {{"a", 0}, {"b", 5}, {"s/c", 5}});
    TScanList list(false);
    TPreScanFolder scan;
    scan.Root = path("t");
    scan.ScanList = &list;
    scan.Sleep = [](int) {
        config::TAppSettings& s = config::AppSettings();
        s.FCExclSmaller = true;
        s.FCSmaller = 1;
        s.FCExclRdOnlyF = 2;
        s.FCFldFirst = false;
        s.FCUseFPL = true;
    };
    scan.Prepare();
    ProgramRunContext().Walk().PreScanThrottle = true;
    scan.Execute();
    EXPECT_EQ(dump(list, scan.RootPos), QStringList({"D s/", "F* s/c", "D .", "F* a", "F b"}));
    EXPECT_TRUE(list[0].Label.isNull());
}

TEST_F(PreScanTest, StopsEndTheWalkAfterTheCurrentEntry) {
    makeTree(path("t"), {{"a"}, {"b"}, {"c"}, {"d"}});
    // Mixed order puts "D ." before the files, so the second Sleep comes right after the first
    // file, a.
    config::AppSettings().FCFldFirst = false;
    struct Case {
        const char* name;
        std::function<void()> atSecondSleep;
        int itemLimit;
        QStringList expected;
        // A stop request or a closed window (RunState rsIdle) ends the walk after a, with the
        // report not cut. With ItemLimit 2 the list ends after two file items and the report is
        // marked Cut.
        bool cut;
    } cases[] = {
        {"stop request",
         [] { ProgramRunContext().Compare().PreScanStop = true; },
         kPreScanItemLimit,
         {"D .", "F a"},
         false},
        {"window closed",
         [] { ProgramRunContext().Compare().RunState = rsIdle; },
         kPreScanItemLimit,
         {"D .", "F a"},
         false},
        {"item limit", [] {}, 2, {"D .", "F a", "F b"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Earlier cases leave the stop flag set or the state idle, so both are reset before each
        // walk.
        ProgramRunContext().Compare().RunState = rsOptions;
        ProgramRunContext().Compare().PreScanReport.Clear();
        ProgramRunContext().Compare().PreScanDone = false;
        ProgramRunContext().Walk().ResetCounters();
        TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("t");
        scan.ScanList = &list;
        scan.ItemLimit = c.itemLimit;
        int sleeps = 0;
        scan.Sleep = [&](int) {
            if (++sleeps == 2) c.atSecondSleep();
        };
        scan.Prepare();
        ProgramRunContext().Walk().PreScanThrottle = true;
        // Execute runs on a thread of its own, as a started walk would, and is joined before any
        // check.
        std::thread thread([&] { scan.Execute(); });
        thread.join();
        EXPECT_EQ(dump(list, scan.RootPos), c.expected);
        EXPECT_TRUE(ProgramRunContext().Compare().PreScanDone);
        EXPECT_FALSE(ProgramRunContext().Compare().PreScanRunning);
        EXPECT_EQ(ProgramRunContext().Compare().PreScanReport.Cut(), c.cut);
    }
}

// A walk begun before its window counts apart; taken over while it walks
// or after it ended, the program's state holds what a walk started there
// would hold, and the list is the same.
TEST_F(PreScanTest, AWalkTakenOverCountsAsIfStartedThere) {
    // Folders d0..d39 each hold one file f of i bytes. With top (7 bytes) that makes 41 files and
    // 0 + ... + 39 + 7 = 787 bytes. locked is created with mode 0.
    for (int i = 0; i < 40; ++i) makeTree(path("t"), {{qPrintable(QString("d%1/f").arg(i)), i}});
    makeTree(path("t"), {{"top", 7}});
    ASSERT_EQ(::mkdir(native(path("t/locked")).constData(), 0), 0);
    // The reference: the list and the counters of a plain walk of the same tree.
    const Walked plain = walk(path("t"));
    const int files = ProgramRunContext().Walk().PreScanFiles, folders = ProgramRunContext().Walk().PreScanFolders;
    const qint64 bytes = ProgramRunContext().Walk().PreScanBytes;
    const auto unlisted = ProgramRunContext().Compare().PreScanReport.Unlisted().size();
    ASSERT_EQ(files, 41);

    for (const bool whileWalking : {true, false}) {
        SCOPED_TRACE(whileWalking ? "while walking" : "after its end");
        ProgramRunContext().Walk().ResetCounters();
        ProgramRunContext().Compare().PreScanReport.Clear();
        // The window's start, which the walk must not see.
        ProgramRunContext().Compare().RunState = rsIdle;
        // A set stop flag and an idle state would end a walk that reads the program's state; the
        // walk counting apart must run to its end regardless.
        ProgramRunContext().Compare().PreScanStop = true;
        TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("t");
        scan.OtherRoot = "/right";
        scan.ScanList = &list;
        // Holds the walk after its first entry until the take-over waits
        // for it.
        scan.Sleep = [&](int) {
            while (whileWalking && !scan.TakeOverAsked()) std::this_thread::yield();
        };
        // From here the walk counts into its own state instead of ProgramRunContext().Walk().
        // Throttling is turned on in that state so the Sleep hook is called.
        TPreScanState& own = scan.CountApart(true);
        scan.Prepare();
        own.PreScanThrottle = true;
        std::thread thread([&] { scan.Execute(); });
        // When the take-over comes after the end, the program's counters must still be zero,
        // showing that nothing was counted into them during the walk.
        if (!whileWalking) {
            thread.join();
            EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 0);
        }
        // The window starts the way a walk started there would see it: running state, before
        // TakeOver.
        ProgramRunContext().Compare().RunState = rsOptions;
        scan.TakeOver();
        if (whileWalking) thread.join();
        EXPECT_EQ(dump(list, scan.RootPos), plain.items);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, files);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanFolders, folders);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanBytes, bytes);
        EXPECT_EQ(ProgramRunContext().Walk().PreScanDepth, 0);
        EXPECT_TRUE(ProgramRunContext().Compare().PreScanDone);
        EXPECT_FALSE(ProgramRunContext().Compare().PreScanRunning);
        EXPECT_FALSE(ProgramRunContext().Compare().PreScanStop);
        // The take-over also brings the listings the walk recorded, for example the one for d7.
        EXPECT_TRUE(ProgramRunContext().Compare().PreScanReport.Listing(path("t/d7/")));
        // Not for a user who may read any folder anyway.
        if (::geteuid() != 0) {
            EXPECT_EQ(ProgramRunContext().Compare().PreScanReport.Unlisted().size(), unlisted);
        }
    }
    ::chmod(native(path("t/locked")).constData(), 0700);
}

// Every numbered folder has files before and after its subfolders, so that
// in mixed order a file opens its folder's files again (kind 2) after them.
// A window that waits for its events learns the walk's end from the waker,
// which sees the walk ended; a waker cleared is not called.
TEST_F(PreScanTest, TheEndOfAWalkWakesTheWakerSetAndNoneCleared) {
    writeFile(path("woken/a"), 1);
    std::atomic<int> wakes{0};
    std::atomic<bool> runningAtWake{true};
    // The waker records whether the walk still showed as running when it was called.
    ProgramRunContext().Walk().SetEndWaker([&] {
        runningAtWake = ProgramRunContext().Compare().PreScanRunning.load();
        ++wakes;
    });
    walk(path("woken"));
    EXPECT_EQ(wakes, 1);
    EXPECT_FALSE(runningAtWake);
    // Clearing the waker with nullptr means the second walk's end calls nothing, so the count
    // stays at 1.
    ProgramRunContext().Walk().SetEndWaker(nullptr);
    walk(path("woken"));
    EXPECT_EQ(wakes, 1);
}

TEST_F(PreScanTest, AConsumerBehindTheWalkSeesEveryPublishedItemWhole) {
    // Each of the 60 numbered folders holds a0..a7, the subfolders "m" and "mm" (j = 0 puts that
    // round's files in the numbered folder itself), and z0..z7, with sizes 0 to 7. That gives 60 *
    // 3 * 16 = 2880 files.
    for (int i = 0; i < 60; ++i)
        for (int j = 0; j < 3; ++j) {
            const QString folder = path("big/%1/%2/").arg(i).arg(QString(j, 'm'));
            for (int k = 0; k < 8; ++k) {
                writeFile(folder + QString("a%1").arg(k), k);
                writeFile(folder + QString("z%1").arg(k), k);
            }
        }
    // Mixed order makes z0 open its folder's files again after the subfolders. The checks expect
    // one such marked file per numbered folder, 60 in all.
    config::AppSettings().FCFldFirst = false;
    struct Seen {
        int kind, position;
        QString name, secondName, counterpart;
        qint64 size;
    };
    std::vector<Seen> seen;
    TScanList list(false);
    TPreScanFolder scan;
    scan.Root = path("big");
    scan.OtherRoot = "/right";
    scan.ScanList = &list;
    scan.Start();
    // The comparison's side of the hand-over: read up to the published
    // count, copy each item, never wait for the walk to end.
    auto consume = [&] {
        // The published count is read once per pass, and only items below it are copied. An item
        // copied while the walk is still adding must already equal its final form.
        for (int n = list.Count(); int(seen.size()) < n;) {
            const TScanItem& item = list[int(seen.size())];
            seen.push_back({item.Kind, item.Position, item.Name, item.SecondName, item.FolderPath, item.Size});
        }
    };
    while (ProgramRunContext().Compare().PreScanRunning) consume();
    scan.Join();
    consume();
    ASSERT_EQ(int(seen.size()), list.Count());
    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, 60 * 3 * 16);
    int marked = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const TScanItem& item = list[int(i)];
        EXPECT_EQ(seen[i].kind, item.Kind) << i;
        EXPECT_EQ(seen[i].position, item.Position) << i;
        EXPECT_EQ(seen[i].name, item.Name) << i;
        EXPECT_EQ(seen[i].secondName, item.SecondName) << i;
        EXPECT_EQ(seen[i].counterpart, item.FolderPath) << i;
        EXPECT_EQ(seen[i].size, item.Size) << i;
        marked += item.Kind == 2;
    }
    EXPECT_EQ(marked, 60);
}

TEST_F(PreScanTest, TheFileItemsOfLinuxHeadersAreWhatFindLists) {
    // The system's kernel headers provide a large real tree. find -L follows links the way the
    // walk does, and -type f keeps only files.
    ASSERT_TRUE(tandex::testing::RunShell("cp -r /usr/include/linux linux", dir.path()));
    const Walked w = walk(path("linux"));
    std::set<QString> walked;
    for (int i = 0; i < w.list->Count(); ++i)
        if ((*w.list)[i].Kind != 1) walked.insert((*w.list)[i].Name + (*w.list)[i].SecondName);
    QProcess find;
    find.start("find", {"-L", path("linux"), "-type", "f"});
    ASSERT_TRUE(find.waitForFinished(60000));
    std::set<QString> found;
    for (const QString& line : QString::fromUtf8(find.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts))
        found.insert(line);
    EXPECT_GT(found.size(), 100u);
    EXPECT_EQ(walked, found);
    EXPECT_EQ(ProgramRunContext().Walk().PreScanFiles, int(found.size()));
}

// A chain of depth folders named "d" below root, made relative to each
// other (the whole path may pass the longest the kernel takes), with the
// 4 bytes of leaf.txt in the last.
void makeDeepTree(const QString& root, int depth) {
    QDir().mkpath(root);
    // Each level is created and opened relative to the previous folder's descriptor, so no call is
    // handed the full path, which at 2000 levels is over 4000 bytes. Only one folder descriptor is
    // open at a time.
    int fd = ::open(native(root).constData(), O_RDONLY | O_DIRECTORY);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < depth; ++i) {
        ASSERT_EQ(::mkdirat(fd, "d", 0755), 0);
        const int sub = ::openat(fd, "d", O_RDONLY | O_DIRECTORY);
        ::close(fd);
        ASSERT_GE(sub, 0);
        fd = sub;
    }
    const int leaf = ::openat(fd, "leaf.txt", O_WRONLY | O_CREAT, 0644);
    ::close(fd);
    ASSERT_GE(leaf, 0);
    // The leaf file's 4 bytes.
    ASSERT_EQ(::write(leaf, "leaf", 4), 4);
    ::close(leaf);
}

// The walk keeps its own list of the folders it is in: a tree thousands
// of folders deep is walked whole, in both orders, on a thread whose stack
// a walk that recursed a level at a time would overrun (each case in a
// child process, which such an overrun ends).
TEST_F(PreScanTest, ATreeDeeperThanTheStackIsWalkedWhole) {
    // The expected list is the deepest folder and its leaf file, then each folder above it up to
    // level 1, then the root. The leaf is marked only in folders-first order.
    constexpr int kDepth = 2000;
    makeDeepTree(path("deep"), kDepth);
    for (const bool foldersFirst : {true, false}) {
        SCOPED_TRACE(foldersFirst);
        config::AppSettings().FCFldFirst = foldersFirst;
        QStringList expected{"D " + QString("d/").repeated(kDepth),
                             (foldersFirst ? "F* " : "F ") + QString("d/").repeated(kDepth) + "leaf.txt"};
        for (int level = kDepth - 1; level > 0; --level) expected << "D " + QString("d/").repeated(level);
        expected << "D .";
        // Each failed check returns its own code: 2 when the run on the small stack fails, 3 for a
        // wrong list, 4 for wrong counters, 5 for a report with unlisted folders or a cut.
        const int code = tandex::testing::RunInChild([&] {
            tandex::testing::OpenFilesUpToTheHardLimit();
            TScanList list(false);
            TPreScanFolder scan;
            scan.Root = path("deep");
            scan.OtherRoot = "/right";
            scan.ScanList = &list;
            scan.Prepare();
            // A 256 KiB stack (256 << 10 = 262144 bytes) for the walk.
            if (!tandex::testing::RunOnStack(256 << 10, [&] { scan.Execute(); })) return 2;
            if (dump(list, scan.RootPos) != expected) return 3;
            const TPreScanState& ps = ProgramRunContext().Walk();
            if (ps.PreScanFolders != kDepth + 1 || ps.PreScanFiles != 1 || ps.PreScanDepth != 0) return 4;
            return ProgramRunContext().Compare().PreScanReport.Unlisted().empty() &&
                           !ProgramRunContext().Compare().PreScanReport.Cut()
                       ? 0
                       : 5;
        });
        EXPECT_EQ(code, 0);
    }
}

// Memory that runs out on the walk's thread, at whichever allocation of
// the walk (the listings it publishes for the run included), ends the walk
// as cut, which the run reports as "Not Enough Memory": never the program.
TEST_F(PreScanTest, MemoryThatRunsOutAnywhereInTheWalkEndsItCut) {
    using tandex::testing::FailingAllocations;
    if (!FailingAllocations::kAvailable) GTEST_SKIP() << "a sanitizer replaces operator new";
    makeTree(path("t"), {{"a/x.txt"}, {"a/b/y.txt"}, {"a/b/c/w.txt"}, {"d/"}, {"e.txt"}, {"f/g.txt"}});
    // Returns how many allocations the walk's thread made, or -1 when the
    // walk ended cut though none failed, -2 when it ended whole though one
    // did.
    const auto armedWalk = [&](long succeeding) -> long {
        ProgramRunContext().Compare().PreScanReport.Clear();
        ProgramRunContext().Walk().ResetCounters();
        TScanList list(false);
        TPreScanFolder scan;
        scan.Root = path("t");
        scan.OtherRoot = "/right";
        scan.ScanList = &list;
        FailingAllocations::Arm(succeeding);
        scan.Start();
        scan.Join();
        const long made = FailingAllocations::Disarm();
        const bool cut = ProgramRunContext().Compare().PreScanReport.Cut();
        if (made > succeeding) return cut ? made : -2;
        return cut ? -1 : made;
    };
    // An unarmed run counts every allocation the walk makes, which sets the range of failure
    // points below.
    const long made = armedWalk(LONG_MAX);
    ASSERT_GT(made, 10);
    for (long succeeding = 0; succeeding < made; ++succeeding) {
        SCOPED_TRACE(succeeding);
        // Each failure point runs in a child process, so a crash or leak from a failed allocation
        // ends only that child.
        EXPECT_EQ(tandex::testing::RunInChild([&] { return armedWalk(succeeding) > 0 ? 0 : 1; }), 0);
    }
}

// ---- remote roots ----------------------------------------------------------

// A tree without names that differ only in letter case (archives and the
// cloud service match names without case).
void makeRemoteTree(const QString& root) {
    makeTree(root, {{"top.txt", 3}, {"..data/x.txt", 4}, {"deep/er/w.bin", 7}, {"deep/v", 2}, {"empty/"}});
}

class PreScanRemoteTest : public PreScanTest {
protected:
    // The remote walks need a Qt application object, which is created once for the whole suite.
    static void SetUpTestSuite() { app(); }

    // The local walk of the same tree, for comparison.
    std::set<QString> localContents(const QString& root) {
        // Counters are reset afterwards so they do not add to the next walk's.
        const Walked w = walk(root);
        ProgramRunContext().Walk().ResetCounters();
        return contents(*w.list, w.rootPos);
    }
    // A remote walk, with this thread waiting as the folder window does.
    std::set<QString> remoteContents(const QString& root, int* kind = nullptr) {
        TScanList list(false);
        TPreScanFolder scan;
        scan.Root = root;
        scan.ScanList = &list;
        scan.Start();
        while (ProgramRunContext().Compare().PreScanRunning) config::WaitWithMessages(50);
        scan.Join();
        // The open must have succeeded, and no access slot may still be held after Join.
        EXPECT_EQ(scan.OpenResult, 0);
        EXPECT_EQ(scan.Slot, fz::FZNoSlot);
        if (kind) *kind = ProgramRunContext().Walk().PreScanKind;
        return contents(list, scan.RootPos);
    }
};

TEST_F(PreScanRemoteTest, AZipOfTheTreeListsTheSameFiles) {
    makeRemoteTree(path("tree"));
    // Run inside tree, this zips its contents to t.zip next to tree, so the archive's root holds
    // the tree's entries.
    ASSERT_TRUE(tandex::testing::RunShell("zip -qr ../t.zip .", path("tree")));
    int kind = -1;
    const auto remote = remoteContents(path("t.zip"), &kind);
    EXPECT_EQ(kind, pkArchive);
    // "..data" must be listed as a folder of its own, not taken as a parent reference.
    EXPECT_EQ(remote.count("F ..data/x.txt 4"), 1u);
    EXPECT_EQ(remote, localContents(path("tree")));
}

TEST_F(PreScanRemoteTest, AnFtpServerOfTheTreeListsTheSameFiles) {
    makeRemoteTree(path("tree"));
    // The script serves tree to user "u" with password "p", and the local profile points the
    // client at the port it reports.
    tandex::testing::LocalServer server(
        "/usr/bin/python3", {QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                             path("tree"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    tandex::testing::UseLocalFtpProfile(server.port());
    int kind = -1;
    const auto remote = remoteContents("ftp://u@127.0.0.1/", &kind);
    // The FTP site hooks are cleared right after the walk, before the checks.
    fz::FZSetFtpSiteHooks({}, {});
    EXPECT_EQ(kind, pkFtp);
    EXPECT_EQ(remote.count("F ..data/x.txt 4"), 1u);
    EXPECT_EQ(remote, localContents(path("tree")));
}

// A listing the server breaks off is read again; one that breaks every
// time is reported with the server's words, the root's as well as a
// subfolder's, never walked as an empty folder.
TEST_F(PreScanRemoteTest, AnFtpListingTheServerBreaksOffIsReadAgainOrReported) {
    makeRemoteTree(path("tree"));
    const std::set<QString> local = localContents(path("tree"));
    std::set<QString> withoutDeep;
    for (const QString& line : local)
        if (!line.contains("deep/")) withoutDeep.insert(line);
    struct Case {
        QStringList flags;
        std::set<QString> contents;
        QString unlisted;  // none when empty
        int code;
        QString message;
    } cases[] = {
        {{"--drop-list", "/"}, local, "", 0, ""},
        {{"--drop-list", "/deep", "--drop-list-times", "-1"}, withoutDeep, "/deep/", 10054, ""},
        {{"--drop-list", "/", "--drop-list-times", "-1"}, {}, "ftp://u@127.0.0.1/", 10054, ""},
        {{"--drop-list", "/", "--drop-list-times", "-1", "--cut-list"}, {}, "ftp://u@127.0.0.1/", fz::errInternet,
         "426 Internal error; transfer aborted."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags.join(' ').toStdString());
        ProgramRunContext().Compare().PreScanReport.Clear();
        ProgramRunContext().Walk().ResetCounters();
        // Each case starts a server of its own, with the case's flags added.
        tandex::testing::LocalServer server(
            "/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root",
                                            path("tree"), "--user", "u:p"} + c.flags);
        ASSERT_GT(server.port(), 0);
        tandex::testing::UseLocalFtpProfile(server.port());
        const auto remote = remoteContents("ftp://u@127.0.0.1/");
        fz::FZSetFtpSiteHooks({}, {});
        EXPECT_EQ(remote, c.contents);
        const auto unlisted = ProgramRunContext().Compare().PreScanReport.Unlisted();
        // The report names exactly one folder, or none when the case expects none.
        ASSERT_EQ(unlisted.size(), c.unlisted.isEmpty() ? 0u : 1u);
        if (c.unlisted.isEmpty()) continue;
        EXPECT_EQ(unlisted[0].Path, c.unlisted);
        EXPECT_EQ(unlisted[0].Code, c.code);
        EXPECT_EQ(unlisted[0].Message, c.message);
    }
}

TEST_F(PreScanRemoteTest, TheCloudServiceWithTheTreeListsTheSameFiles) {
    // A CA and server certificate for the emulator, whose CA the client is told to accept.
    ASSERT_TRUE(tandex::testing::MakeCertificates(dir.path(), "cloud"));
    fz::FZAddCaCertificates(QSslCertificate::fromPath(path("cloud-ca.pem")));
    tandex::testing::CloudEmulator emulator(dir.path(), "cloud");
    ASSERT_GT(emulator.port(), 0);
    makeRemoteTree(emulator.root() + "/tree");
    fz::TDropbox1& client = fz::FZCloudClient();
    client.SetAppKey(tandex::testing::CloudEmulator::AppKey);
    client.SetAppSecret(tandex::testing::CloudEmulator::AppSecret);
    fz::TDropboxEndpoints endpoints;
    // All three endpoints point at the emulator, so no request leaves this machine.
    endpoints.api = endpoints.content = endpoints.authorize = emulator.base();
    client.SetEndpoints(endpoints);
    QString url;
    ASSERT_EQ(fz::FZCloudAuthorize(url), 0);
    // Fetching the authorize URL before FZCloudGrant completes the grant against the emulator.
    fz::THttpRequest visit;
    visit.url = QUrl(url);
    ASSERT_EQ(fz::FZHttpRun(visit).code, 0);
    ASSERT_EQ(fz::FZCloudGrant(), 0);

    int kind = -1;
    const auto remote = remoteContents("dbox:///tree/", &kind);
    // The grant, token and added certificates are dropped before the checks, so later tests start
    // without them.
    fz::FZSetCloudGranted(false);
    client.SetToken(QString(), QString());
    fz::FZForgetTrustedCertificates();
    EXPECT_EQ(kind, pkCloud);
    EXPECT_EQ(remote.count("F ..data/x.txt 4"), 1u);
    EXPECT_EQ(remote, localContents(emulator.root() + "/tree"));
}

}  // namespace
