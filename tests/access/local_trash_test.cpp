#include "access/local_trash.h"

#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/access_slots.h"
#include "config/prg_dir.h"

#include "tests/config/qt_print.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace tandex::access;
using namespace tandex::config;

// The trash on disks several users share. Each test runs in a mount
// namespace of its own on fresh tmpfs disks: root lays a disk out with the
// owners a case needs, then the user of the case moves a file to the trash
// as himself. The whole tree of the disk is compared before and after, so a
// file that went anywhere but where it should shows, and so does any folder
// made on the way.
namespace {

constexpr uid_t kRoot = 0;
constexpr uid_t kDaemon = 1;
constexpr uid_t kNobody = 65534;

// Runs what follows as another user, real and effective, as the trash asks
// the real one; root stays the saved user, to come back to.
class AsUser {
public:
    explicit AsUser(uid_t user) {
        groups_.resize(size_t(std::max(::getgroups(0, nullptr), 0)));
        if (::getgroups(int(groups_.size()), groups_.data()) < 0) groups_.clear();
        ok_ = ::setgroups(0, nullptr) == 0 && ::setresgid(user, user, 0) == 0 &&
              ::setresuid(user, user, 0) == 0;
    }
    ~AsUser() {
        if (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0 ||
            ::setgroups(groups_.size(), groups_.data()) != 0)
            std::abort();  // every later test would run as the wrong user
    }
    bool ok() const { return ok_; }

private:
    std::vector<gid_t> groups_;
    bool ok_ = false;
};

class ScopedEnv {
public:
    ScopedEnv(const char* name, const QByteArray& value) : name_(name), old_(qgetenv(name)) {
        had_ = qEnvironmentVariableIsSet(name);
        qputenv(name, value);
    }
    ~ScopedEnv() {
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }

private:
    const char* name_;
    QByteArray old_;
    bool had_ = false;
};

QByteArray native(const QString& path) {
    return QFile::encodeName(path);
}

class SharedDisk : public ::testing::Test {
public:  // the cases lay their disks out with these
    void SetUp() override {
        if (::geteuid() != 0) GTEST_SKIP() << "mounting and acting as other users need root";
        if (::unshare(CLONE_NEWNS) != 0 ||
            ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            GTEST_SKIP() << "no private mount namespace here (" << std::strerror(errno) << ")";
        ASSERT_TRUE(dir.isValid());
        ::chmod(native(dir.path()).constData(), 0755);
        TPrgDirSources sources;
        sources.executablePath = dir.filePath("bin/tandex");
        sources.arguments = {sources.executablePath};
        sources.configHome = dir.filePath("config");
        sources.home = dir.path();
        SetPrgDir(std::make_unique<TPrgDir>(sources));
    }
    void TearDown() override {
        for (int i = 0; i < FZSlotCount; ++i)
            FZClose(i);
        SetPrgDir(nullptr);
        for (auto it = mounts.rbegin(); it != mounts.rend(); ++it)
            ::umount2(it->constData(), MNT_DETACH);
    }
    QString path(const QString& name) const { return dir.filePath(name); }

    // A fresh tmpfs at name, its top folder open to all as on a shared disk.
    void mountDisk(const QString& name) {
        ASSERT_TRUE(QDir().mkpath(path(name)));
        ASSERT_EQ(::mount("tandex-test", native(path(name)).constData(), "tmpfs", 0,
                          "size=1m,mode=1777"),
                  0)
            << std::strerror(errno);
        mounts.push_back(native(path(name)));
    }
    void bind(const QString& from, const QString& at, bool readOnly) {
        ASSERT_TRUE(QDir().mkpath(path(at)));
        const QByteArray target = native(path(at));
        ASSERT_EQ(::mount(native(path(from)).constData(), target.constData(), nullptr, MS_BIND,
                          nullptr),
                  0);
        mounts.push_back(target);
        if (readOnly) readOnlyNow(at, MS_BIND);
    }
    void readOnlyNow(const QString& at, unsigned long more = 0) {
        ASSERT_EQ(::mount(nullptr, native(path(at)).constData(), nullptr,
                          MS_REMOUNT | MS_RDONLY | more, nullptr),
                  0)
            << std::strerror(errno);
    }
    void folder(const QString& name, uid_t owner, mode_t mode = 0700) {
        const QByteArray p = native(path(name));
        ASSERT_EQ(::mkdir(p.constData(), 0700), 0) << name.toStdString();
        ASSERT_EQ(::chown(p.constData(), owner, owner), 0);
        ASSERT_EQ(::chmod(p.constData(), mode), 0);
    }
    void file(const QString& name, uid_t owner, const QByteArray& content) {
        QFile f(path(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name.toStdString();
        f.write(content);
        f.close();
        ASSERT_EQ(::chown(native(path(name)).constData(), owner, owner), 0);
        ASSERT_EQ(::chmod(native(path(name)).constData(), 0600), 0);
    }
    void link(const QString& name, const QString& target, uid_t owner) {
        ASSERT_EQ(::symlink(native(target).constData(), native(path(name)).constData()), 0);
        ASSERT_EQ(::lchown(native(path(name)).constData(), owner, owner), 0);
    }
    // The user's data folder, on the test's own folder: no disk of a test.
    QByteArray dataHome(uid_t user) {
        const QString home = QStringLiteral("home-%1").arg(user);
        if (!QFile::exists(path(home))) {
            folder(home, user);
            folder(home + "/data", user);
        }
        return native(path(home + "/data"));
    }
    // Every entry below a folder, links not followed: type, mode, owner and
    // path, a link with its target.
    QStringList tree(const QString& top) const {
        QStringList lines;
        const QDir d(path(top));
        for (const QString& name :
             d.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)) {
            const QString rel = top + "/" + name;
            struct stat st {};
            if (::lstat(native(path(rel)).constData(), &st) != 0) continue;
            const char type = S_ISDIR(st.st_mode) ? 'd' : S_ISLNK(st.st_mode) ? 'l' : 'f';
            QString line = QStringLiteral("%1%2 %3 %4")
                               .arg(QChar(type))
                               .arg(st.st_mode & 07777, 4, 8, QChar('0'))
                               .arg(st.st_uid)
                               .arg(rel);
            if (S_ISLNK(st.st_mode)) line += " -> " + QFile::symLinkTarget(path(rel));
            lines << line;
            if (S_ISDIR(st.st_mode)) lines << tree(rel);
        }
        return lines;
    }
    // The tree after a file moved into a trash folder: the folders the move
    // made, the file and its record in, the file gone from where it was.
    QStringList treeAfterMove(QStringList before, const QString& from, const QString& trash,
                              uid_t user) const {
        const QString owner = QString::number(user);
        for (const QString& made : {trash, trash + "/files", trash + "/info"}) {
            if (!before.filter(QRegularExpression(" " + QRegularExpression::escape(made) + "$")).isEmpty())
                continue;
            before << "d0700 " + owner + " " + made;
        }
        return treeAfterMoveInto(before, from, trash + "/files", trash + "/info", user);
    }
    // The same where the file and its record end in folders that are there.
    QStringList treeAfterMoveInto(QStringList before, const QString& from, const QString& files,
                                  const QString& info, uid_t user) const {
        const QString name = from.mid(from.lastIndexOf('/') + 1);
        const QStringList moved = before.filter(QRegularExpression(" " + QRegularExpression::escape(from) + "$"));
        if (moved.size() == 1) {
            before.removeOne(moved[0]);
            before << moved[0].left(moved[0].size() - from.size()) + files + "/" + name;
        }
        before << "f0600 " + QString::number(user) + " " + info + "/" + name + ".trashinfo";
        return sorted(before);
    }
    static QStringList sorted(QStringList lines) {
        lines.sort();
        return lines;
    }
    QString recordedPath(const QString& info) const {
        QFile f(path(info));
        if (!f.open(QIODevice::ReadOnly)) return "<missing>";
        static const QRegularExpression line("\nPath=([^\n]*)\n");
        const QRegularExpressionMatch m = line.match(QString::fromUtf8(f.readAll()));
        return m.hasMatch() ? QString::fromUtf8(QByteArray::fromPercentEncoding(m.captured(1).toUtf8()))
                            : "<no path>";
    }
    // Moves a file to the trash, or deletes it, as the user, with his own
    // data folder: what the window's delete and the batch delete do.
    int deleteAs(uid_t user, const QString& name, bool toTrash, const QString& data = {}) {
        ScopedEnv home("XDG_DATA_HOME", data.isEmpty() ? dataHome(user) : native(path(data)));
        AsUser as(user);
        EXPECT_TRUE(as.ok());
        if (!as.ok()) return -1;
        return FZDeletePath(path(name), toTrash);
    }

    QTemporaryDir dir{QStringLiteral("/tmp/tandex-trash-XXXXXX")};
    std::vector<QByteArray> mounts;
};

// A ".Trash/uid" on a shared disk is only the user's trash while it, its
// "files" and its "info" are real folders of his own: one that another user
// made first, or a link in its place, would hand him the user's private
// files. The user's ".Trash-uid" then takes the file; where that too is not
// his own, nothing moves and the failure says so. A data folder on the disk
// that is not the user's fails the move as well: no trash at the disk's top
// stands in for the home trash.
TEST_F(SharedDisk, ATrashFolderAnotherUserMadeIsNeverUsed) {
    struct Case {
        const char* what;
        uid_t user;
        void (*lay)(SharedDisk&);
        const char* trash;  // where the file ends, relative to the disk; empty: it stays
        int result;
        const char* data = "";  // the user's data folder where not his own beside the disk
    } cases[] = {
        {"another user made the user's .Trash/uid with its files and info", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/.Trash/65534", kDaemon, 0777);
             t.folder("disk/.Trash/65534/files", kDaemon, 0777);
             t.folder("disk/.Trash/65534/info", kDaemon, 0777);
         },
         ".Trash-65534", 0},
        {"a user made root's .Trash/0", kRoot,
         [](SharedDisk& t) {
             t.folder("disk/.Trash/0", kNobody, 0777);
             t.folder("disk/.Trash/0/files", kNobody, 0777);
             t.folder("disk/.Trash/0/info", kNobody, 0777);
         },
         ".Trash-0", 0},
        {"the user's .Trash/uid holds another user's files folder", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/.Trash/65534", kNobody, 0777);
             t.folder("disk/.Trash/65534/files", kDaemon, 0777);
             t.folder("disk/.Trash/65534/info", kNobody);
         },
         ".Trash-65534", 0},
        {"a link to another user's folder stands for .Trash/uid", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/bait", kDaemon, 0777);
             t.folder("disk/bait/files", kDaemon, 0777);
             t.folder("disk/bait/info", kDaemon, 0777);
             t.link("disk/.Trash/65534", "../bait", kDaemon);
         },
         ".Trash-65534", 0},
        {"the user's own .Trash/uid", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/.Trash/65534", kNobody);
             t.folder("disk/.Trash/65534/files", kNobody);
             t.folder("disk/.Trash/65534/info", kNobody);
         },
         ".Trash/65534", 0},
        {"no .Trash/uid yet", kNobody, [](SharedDisk&) {}, ".Trash/65534", 0},
        {"root's data folder is another user's on the same disk", kRoot,
         [](SharedDisk& t) {
             t.folder("disk/data", kNobody);
             t.folder("disk/data/Trash", kNobody);
             t.folder("disk/data/Trash/files", kNobody);
             t.folder("disk/data/Trash/info", kNobody);
         },
         "", errAccessDenied, "disk/data"},
        {"the user's .Trash-uid holds another user's info folder", kNobody,
         [](SharedDisk& t) {
             ::rmdir(native(t.path("disk/.Trash")).constData());
             t.folder("disk/.Trash-65534", kNobody, 0777);
             t.folder("disk/.Trash-65534/files", kNobody);
             t.folder("disk/.Trash-65534/info", kDaemon, 0777);
         },
         "", errAccessDenied},
        {"another user made the user's .Trash-uid", kNobody,
         [](SharedDisk& t) {
             ::rmdir(native(t.path("disk/.Trash")).constData());
             t.folder("disk/.Trash-65534", kDaemon, 0777);
             t.folder("disk/.Trash-65534/files", kDaemon, 0777);
             t.folder("disk/.Trash-65534/info", kDaemon, 0777);
         },
         "", errAccessDenied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        mountDisk("disk");
        folder("disk/.Trash", kRoot, 01777);
        const QString own = QStringLiteral("disk/private-%1").arg(c.user);
        folder(own, c.user);
        file(own + "/mine.txt", c.user, "private");
        c.lay(*this);
        const QStringList before = tree("disk");

        EXPECT_EQ(deleteAs(c.user, own + "/mine.txt", true, QString::fromUtf8(c.data)), c.result);

        const QString trash = c.trash[0] ? "disk/" + QString::fromUtf8(c.trash) : QString();
        EXPECT_EQ(sorted(tree("disk")),
                  trash.isEmpty() ? sorted(before) : treeAfterMove(before, own + "/mine.txt", trash, c.user));
        if (!trash.isEmpty()) {
            EXPECT_EQ(recordedPath(trash + "/info/mine.txt.trashinfo"), own.mid(5) + "/mine.txt");
        }
        ::umount2(mounts.back().constData(), MNT_DETACH);
        mounts.pop_back();
    }
}

// A file reached through a link to a folder goes to the trash of the disk
// it is on, at the disk's top, and its record names it from there: where a
// file manager of that disk looks, and where a restore puts it back.
TEST_F(SharedDisk, AFileReachedThroughALinkGoesToTheTrashAtItsDisksTop) {
    const struct {
        const char* what;
        const char* link;
        const char* target;
        const char* reached;
    } cases[] = {
        {"a link beside the disk to a folder on it", "outer", "disk/dir", "outer/sub/f1"},
        {"a link on the disk to a folder of it", "disk/inner", "dir", "disk/inner/sub/f1"},
        {"a link to the disk itself", "to-disk", "disk", "to-disk/dir/sub/f1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        mountDisk("disk");
        folder("disk/dir", kNobody);
        folder("disk/dir/sub", kNobody);
        file("disk/dir/sub/f1", kNobody, "one");
        const QString target = QString::fromUtf8(c.target);
        link(c.link, target.startsWith("disk") ? path(target) : target, kNobody);
        const QStringList before = tree("disk");

        EXPECT_EQ(deleteAs(kNobody, c.reached, true), 0);

        EXPECT_EQ(sorted(tree("disk")), treeAfterMove(before, "disk/dir/sub/f1", "disk/.Trash-65534", kNobody));
        EXPECT_EQ(recordedPath("disk/.Trash-65534/info/f1.trashinfo"), QStringLiteral("dir/sub/f1"));
        ::unlink(native(path(c.link)).constData());
        ::umount2(mounts.back().constData(), MNT_DETACH);
        mounts.pop_back();
    }
}

// A mount that cannot be written says so, for the trash as for the delete;
// a mount of a folder of the data folder's own disk (a bind mount) is a
// disk of its own, which a rename cannot leave: its trash is at its top.
TEST_F(SharedDisk, TheTrashOnAMountOfItsOwnNamesWhyItFails) {
    // A read-only disk.
    mountDisk("disk");
    folder("disk/pub", kNobody);
    file("disk/pub/f", kNobody, "kept");
    readOnlyNow("disk");
    QStringList before = tree("disk");
    EXPECT_EQ(deleteAs(kNobody, "disk/pub/f", true), 19);
    EXPECT_EQ(deleteAs(kNobody, "disk/pub/f", false), 19);
    EXPECT_EQ(tree("disk"), before);
    EXPECT_EQ(FZErrorText(-19, eoDelete), "Delete Error 19: Drive is write protected");

    // Folders of the data folder's disk mounted elsewhere, read-only and not.
    mountDisk("homedisk");
    folder("homedisk/home-65534", kNobody);
    folder("homedisk/home-65534/data", kNobody);
    folder("homedisk/shared", kNobody);
    file("homedisk/shared/f", kNobody, "bound");
    file("homedisk/shared/g", kNobody, "bound too");
    const QByteArray data = native(path("homedisk/home-65534/data"));
    bind("homedisk/shared", "ro", true);
    bind("homedisk/shared", "rw", false);
    before = tree("homedisk");
    {
        ScopedEnv home("XDG_DATA_HOME", data);
        AsUser as(kNobody);
        ASSERT_TRUE(as.ok());
        EXPECT_EQ(FZDeletePath(path("ro/f"), true), 19);
        EXPECT_EQ(FZDeletePath(path("ro/f"), false), 19);
        EXPECT_EQ(FZDeletePath(path("rw/g"), true), 0);
    }
    EXPECT_EQ(sorted(tree("homedisk")),
              treeAfterMove(before, "homedisk/shared/g", "homedisk/shared/.Trash-65534", kNobody));
    EXPECT_EQ(recordedPath("homedisk/shared/.Trash-65534/info/g.trashinfo"), QStringLiteral("g"));
}

// A trash, a folder that holds one and whatever lies in one never go to a
// trash: a trash moved into itself would take its own files and records in
// as new items, the earlier ones losing their records, and a restore would
// put them back into the trash. The window and the batch delete a folder as
// the files below it, so each of those is refused on its own. Nothing
// changes, not even a trash made on the way.
TEST_F(SharedDisk, NoTrashNorWhatHoldsOrLiesInOneGoesToATrash) {
    mountDisk("disk");
    mountDisk("usb");
    folder("usb/.Trash", kRoot, 01777);
    for (const uid_t user : {kNobody, kRoot}) {
        SCOPED_TRACE(user);
        const QString home = QStringLiteral("disk/home-%1").arg(user);
        const QString data = home + "/.local/share";
        folder(home, user);
        folder(home + "/.local", user);
        folder(data, user);
        file(data + "/keep.txt", user, "keep");
        const QStringList holding{home, home + "/.local", data};
        QStringList before = tree("disk");
        for (const QString& target : holding)
            EXPECT_EQ(deleteAs(user, target, true, data), errInvalidParameter)
                << target.toStdString();
        EXPECT_EQ(tree("disk"), before);

        const QString trash = data + "/Trash";
        const QString usb = QStringLiteral("usb/.Trash-%1").arg(user);
        for (const QString& t : {trash, usb}) {
            folder(t, user);
            folder(t + "/files", user);
            folder(t + "/info", user);
            file(t + "/files/old.txt", user, "trashed");
            file(t + "/info/old.txt.trashinfo", user, "[Trash Info]\nPath=/old.txt\n");
        }
        folder(trash + "/files/olddir", user);
        file(trash + "/files/olddir/inner.txt", user, "trashed with its folder");
        file(trash + "/info/olddir.trashinfo", user, "[Trash Info]\nPath=/olddir\n");
        before = tree("disk");
        const QStringList usbBefore = tree("usb");
        for (const QString& target :
             holding + QStringList{trash, trash + "/files", trash + "/info",
                                   trash + "/files/old.txt", trash + "/info/old.txt.trashinfo",
                                   trash + "/files/olddir", trash + "/files/olddir/inner.txt", usb,
                                   usb + "/files/old.txt", usb + "/info/old.txt.trashinfo",
                                   "usb/.Trash"})
            EXPECT_EQ(deleteAs(user, target, true, data), errInvalidParameter)
                << target.toStdString();
        EXPECT_EQ(tree("disk"), before);
        EXPECT_EQ(tree("usb"), usbBefore);

        // What lies beside the trash still goes to it.
        EXPECT_EQ(deleteAs(user, data + "/keep.txt", true, data), 0);
        EXPECT_EQ(sorted(tree("disk")), treeAfterMove(before, data + "/keep.txt", trash, user));
    }
}

// Entries on the data folder's disk go to the user's home trash, which may
// be a link he made to a folder of his own, as may its "files" and "info".
// A home trash that is another user's, a link anyone else made, a link to a
// folder that is not his or that lies on another disk: the move fails with
// its reason. No trash is made at the top of the disk in its place: root's
// would sit on the system disk, a user's one his file manager never shows.
TEST_F(SharedDisk, TheHomeTrashIsTheUsersOwnOrTheMoveFails) {
    struct Case {
        const char* what;
        uid_t user;
        void (*lay)(SharedDisk&);
        const char* data;
        int result;
        const char* files = "";  // where the file and its record end; empty: it stays
        const char* info = "";
    } cases[] = {
        {"the home trash a link the user made to a folder of his own", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/home-65534/mine", kNobody);
             t.folder("disk/home-65534/mine/files", kNobody);
             t.folder("disk/home-65534/mine/info", kNobody);
             t.link("disk/home-65534/data/Trash", "../mine", kNobody);
         },
         "disk/home-65534/data", 0, "disk/home-65534/mine/files", "disk/home-65534/mine/info"},
        {"root's home trash a link he made to a folder of his own", kRoot,
         [](SharedDisk& t) {
             t.folder("disk/home-0/mine", kRoot);
             t.folder("disk/home-0/mine/files", kRoot);
             t.folder("disk/home-0/mine/info", kRoot);
             t.link("disk/home-0/data/Trash", t.path("disk/home-0/mine"), kRoot);
         },
         "disk/home-0/data", 0, "disk/home-0/mine/files", "disk/home-0/mine/info"},
        {"its files and info links the user made to folders of his own", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/home-65534/data/Trash", kNobody);
             t.folder("disk/home-65534/tf", kNobody);
             t.folder("disk/home-65534/ti", kNobody);
             t.link("disk/home-65534/data/Trash/files", "../../tf", kNobody);
             t.link("disk/home-65534/data/Trash/info", "../../ti", kNobody);
         },
         "disk/home-65534/data", 0, "disk/home-65534/tf", "disk/home-65534/ti"},
        {"the home trash a link to another user's folder", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/bait", kDaemon, 0777);
             t.folder("disk/bait/files", kDaemon, 0777);
             t.folder("disk/bait/info", kDaemon, 0777);
             t.link("disk/home-65534/data/Trash", "../../bait", kNobody);
         },
         "disk/home-65534/data", errAccessDenied},
        {"its info a link to another user's folder", kNobody,
         [](SharedDisk& t) {
             t.folder("disk/home-65534/data/Trash", kNobody);
             t.folder("disk/home-65534/data/Trash/files", kNobody);
             t.folder("disk/bait", kDaemon, 0777);
             t.link("disk/home-65534/data/Trash/info", "../../../bait", kNobody);
         },
         "disk/home-65534/data", errAccessDenied},
        {"root's data folder another user's, its trash his link to a folder of root's", kRoot,
         [](SharedDisk& t) {
             t.folder("disk/rootdir", kRoot);
             t.folder("disk/rootdir/files", kRoot);
             t.folder("disk/rootdir/info", kRoot);
             t.link("disk/home-65534/data/Trash", "../../rootdir", kNobody);
         },
         "disk/home-65534/data", errAccessDenied},
        {"the home trash a link to a folder of his own on another disk", kNobody,
         [](SharedDisk& t) {
             t.mountDisk("other");
             t.folder("other/mine", kNobody);
             t.folder("other/mine/files", kNobody);
             t.folder("other/mine/info", kNobody);
             t.link("disk/home-65534/data/Trash", t.path("other/mine"), kNobody);
         },
         "disk/home-65534/data", 17},
        {"the home trash a link that leads nowhere", kNobody,
         [](SharedDisk& t) { t.link("disk/home-65534/data/Trash", "../gone", kNobody); },
         "disk/home-65534/data", errFileNotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t mounted = mounts.size();
        mountDisk("disk");
        for (const uid_t user : {kNobody, kRoot}) {
            const QString home = QStringLiteral("disk/home-%1").arg(user);
            folder(home, user, 0755);
            folder(home + "/data", user);
        }
        const QString from = QStringLiteral("disk/home-%1/mine.txt").arg(c.user);
        file(from, c.user, "private");
        c.lay(*this);
        const QStringList before = tree("disk");
        const QStringList otherBefore = tree("other");

        EXPECT_EQ(deleteAs(c.user, from, true, QString::fromUtf8(c.data)), c.result);

        if (c.files[0]) {
            EXPECT_EQ(sorted(tree("disk")),
                      treeAfterMoveInto(before, from, QString::fromUtf8(c.files),
                                        QString::fromUtf8(c.info), c.user));
            EXPECT_EQ(recordedPath(QString::fromUtf8(c.info) + "/mine.txt.trashinfo"), path(from));
        } else {
            EXPECT_EQ(tree("disk"), before);
        }
        EXPECT_EQ(tree("other"), otherBefore);
        while (mounts.size() > mounted) {
            ::umount2(mounts.back().constData(), MNT_DETACH);
            mounts.pop_back();
        }
    }
}

}  // namespace
