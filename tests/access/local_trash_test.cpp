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
        const QString name = from.mid(from.lastIndexOf('/') + 1);
        const QString owner = QString::number(user);
        for (const QString& made : {trash, trash + "/files", trash + "/info"}) {
            if (!before.filter(QRegularExpression(" " + QRegularExpression::escape(made) + "$")).isEmpty())
                continue;
            before << "d0700 " + owner + " " + made;
        }
        const QStringList moved = before.filter(QRegularExpression(" " + QRegularExpression::escape(from) + "$"));
        if (moved.size() == 1) {
            before.removeOne(moved[0]);
            before << moved[0].left(moved[0].size() - from.size()) + trash + "/files/" + name;
        }
        before << "f0600 " + owner + " " + trash + "/info/" + name + ".trashinfo";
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
// his own, nothing moves and the failure says so.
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
         ".Trash/0", 0, "disk/data"},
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

}  // namespace
