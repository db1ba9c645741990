#include "archive/tar_archive.h"

#include "codec_test_support.h"
#include "tree_fixture.h"

#include "config/local_names.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

using namespace codec_test;

namespace {

struct Listed {
    QString name;
    int64_t size;
    uint8_t flag;
};

std::vector<Listed> listing(TArcTarArchive& a) {
    std::vector<Listed> out;
    for (int i = 0; i < a.GetCount(); ++i)
        out.push_back({a.TarItem(i)->GetFileName(), a.TarItem(i)->Rec.Size, a.TarItem(i)->Rec.LinkFlag});
    return out;
}

QByteArray member(TArcTarArchive& a, int index) {
    MemoryStream out;
    a.ExtractItemToStreamAt(index, out);
    return out.Memory();
}

QStringList toolList(const QString& tool, const QStringList& args, const QString& dir) {
    QByteArray out;
    EXPECT_EQ(runTool(tool, args, dir, &out), 0) << tool.toStdString();
    QStringList lines = QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts);
    return lines;
}

// A header block with the given fields and a correct checksum.
TTarBlock header(const QByteArray& name, char flag, int64_t size, const QByteArray& magic = {}) {
    TTarBlock b{};
    std::memcpy(b.data(), name.constData(), size_t(std::min<qsizetype>(name.size(), 100)));
    WriteTarNumber(b.data() + tarfield::Mode, 8, 0644);
    WriteTarNumber(b.data() + tarfield::Size, 12, size);
    WriteTarNumber(b.data() + tarfield::MTime, 12, 1700000000);
    b[tarfield::TypeFlag] = uint8_t(flag);
    std::memcpy(b.data() + tarfield::Magic, magic.constData(), size_t(std::min<qsizetype>(magic.size(), 8)));
    WriteTarNumber(b.data() + tarfield::Checksum, 8, TarHeaderSum(b));
    return b;
}

QByteArray bytesOf(const TTarBlock& b) {
    return QByteArray(reinterpret_cast<const char*>(b.data()), 512);
}

QByteArray padded(const QByteArray& data) {
    return data + QByteArray((512 - data.size() % 512) % 512, '\0');
}

class TarArchiveTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString path(const QString& name) const { return dir.filePath(name); }
};

// Where a member stands in a tar, as Python's tarfile reads it: its first
// header block (an extended header's, if it has one), its main header, its
// data and the data's size.
struct MemberAt {
    QString name;
    qint64 first = 0, main = 0, data = 0, size = 0;
};

std::vector<MemberAt> membersAt(const QString& tar) {
    const QString script =
        "import sys, tarfile\n"
        "for m in tarfile.open(sys.argv[1]):\n"
        "    print(m.offset, m.offset_data - 512, m.offset_data, m.size, m.name)\n";
    QByteArray out;
    EXPECT_EQ(runTool("/usr/bin/python3", {"-c", script, tar}, {}, &out), 0);
    std::vector<MemberAt> members;
    for (const QByteArray& line : out.split('\n')) {
        const QList<QByteArray> f = line.split(' ');
        if (f.size() < 5) continue;
        members.push_back({QString::fromUtf8(f.mid(4).join(' ')), f[0].toLongLong(), f[1].toLongLong(),
                           f[2].toLongLong(), f[3].toLongLong()});
    }
    return members;
}

// Four files, the second of a name past 100 bytes (an extended header
// before its main one) and of 3000 bytes, packed in the given order by
// GNU tar and Python's tarfile in their formats; the paths of the tars.
QStringList damageFixtures(const QString& folder, QString& middle) {
    middle = QString(110, u'm') + ".bin";
    const QString src = folder + "/src";
    EXPECT_TRUE(QDir().mkpath(src));
    EXPECT_TRUE(writeFile(src + "/a.txt", "alpha\n"));
    EXPECT_TRUE(writeFile(src + "/" + middle, randomInput(3000, 5)));
    EXPECT_TRUE(writeFile(src + "/c.txt", "cee\n"));
    EXPECT_TRUE(writeFile(src + "/d.txt", "dee\n"));
    const QStringList members{"a.txt", middle, "c.txt", "d.txt"};
    QStringList tars;
    for (const char* format : {"gnu", "posix"}) {
        tars << folder + "/tar-" + format + ".tar";
        EXPECT_EQ(runTool("tar", QStringList{QStringLiteral("--format=") + format, "-cf", tars.last()} + members, src),
                  0);
    }
    const QString script =
        "import sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=getattr(tarfile, sys.argv[2])) as t:\n"
        "    for name in sys.argv[3:]: t.add(name)\n";
    for (const char* format : {"PAX_FORMAT", "GNU_FORMAT"}) {
        tars << folder + "/python-" + format + ".tar";
        EXPECT_EQ(runTool("/usr/bin/python3", QStringList{"-c", script, tars.last(), format} + members, src), 0);
    }
    return tars;
}

// The error code and message of a listing, or how many members it found.
std::string loadError(const QByteArray& tar) {
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "x.tar");
    try {
        a.Load();
    } catch (const EArcException& e) {
        return (QString::number(e.ErrorCode()) + ' ' + e.Message()).toStdString();
    }
    return "listed " + std::to_string(a.GetCount());
}

// Whether GNU tar or bsdtar lists the file with an error.
bool aToolFails(const QString& tar) {
    const auto tarCode = runTool("tar", {"-tf", tar}, {});
    const auto bsdCode = runTool("bsdtar", {"-tf", tar}, {});
    return tarCode != 0 || bsdCode != 0;
}

TEST_F(TarArchiveTest, GnuTarFormatsListAndExtractAsTarDoes) {
    const QString src = path("src");
    const QString deep = QStringLiteral("folder-with-a-long-name-%1/").arg(QString(40, u'x'));
    ASSERT_TRUE(QDir().mkpath(src + "/d/" + deep));
    ASSERT_TRUE(writeFile(src + "/a.txt", "alpha\n"));
    ASSERT_TRUE(writeFile(src + "/bin", binaryInput(70000)));
    ASSERT_TRUE(writeFile(src + "/d/" + deep + QString(60, u'n') + ".txt", textInput().left(5000)));
    ASSERT_EQ(::symlink("a.txt", QFile::encodeName(src + "/link").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(src + "/fifo").constData(), 0644), 0);
    for (const char* format : {"v7", "gnu", "ustar", "posix"}) {
        SCOPED_TRACE(format);
        const QString tar = path(QString::fromLatin1(format) + ".tar");
        QStringList members{"a.txt", "bin", "link", "fifo", "d"};
        const QStringList args =
            QStringList{QStringLiteral("--format=") + format, "-cf", tar, "-C", src} + members;
        ASSERT_EQ(runTool("tar", args, src),
                  std::strcmp(format, "v7") == 0 ? 2 : 0);  // v7 cannot hold fifos or long names
        const QStringList names = toolList("tar", {"-tf", tar}, src);
        TArcTarArchive a(tar, fmOpenRead);
        a.Load();
        const auto listed = listing(a);
        ASSERT_EQ(listed.size(), size_t(names.size()));
        for (int i = 0; i < names.size(); ++i) {
            EXPECT_EQ(listed[size_t(i)].name, names[i]);
            // Files extract whatever their names' length; a pax file's
            // name is its path record.
            if (listed[size_t(i)].flag == '0' || listed[size_t(i)].flag == 0) {
                QByteArray expected;
                runTool("tar", {"-xOf", tar, names[i]}, src, &expected);
                EXPECT_EQ(member(a, i), expected) << names[i].toStdString();
            }
        }
        EXPECT_EQ(a.ReadOnly, std::strcmp(format, "posix") == 0);
    }
}

// A tree packed by GNU tar as users pack one ("-C dir ."), in each of its
// formats, and by bsdtar in v7 form (whose folders are regular headers
// named with a trailing slash): the members list by tar's names (a pax
// path record whole), a hard link carries its target's size, and the
// library's extraction makes the very tree tar's own makes: hard links
// with their data, symbolic links as links, folders as folders.
TEST_F(TarArchiveTest, TreesPackedByTarToolsListAndExtractAsTarDoes) {
    const QString tree = path("tree");
    ASSERT_TRUE(tree_fixture::makeTree(tree));
    struct Packer {
        const char* name;
        const char* tool;
        QStringList format;
        int exitCode;
        bool whole;  // v7 holds no name past 99 bytes: the long path is left out
    } packers[] = {
        {"gnu", "tar", {"--format=gnu"}, 0, true},
        {"ustar", "tar", {"--format=ustar"}, 0, true},
        {"posix", "tar", {"--format=posix"}, 0, true},
        {"v7", "tar", {"--format=v7"}, 2, false},
        {"bsdtar-v7", "bsdtar", {"--format", "v7"}, 0, false},
    };
    for (const Packer& p : packers) {
        SCOPED_TRACE(p.name);
        const QString tar = path(QString::fromLatin1(p.name) + ".tar");
        const auto packed =
            runTool(p.tool, p.format + QStringList{"-cf", tar, "-C", tree, "."}, tree);
        ASSERT_EQ(packed, p.exitCode);
        const QString byTar = path(QString::fromLatin1(p.name) + "-tar");
        const QString byUs = path(QString::fromLatin1(p.name) + "-us");
        ASSERT_TRUE(QDir().mkpath(byTar));
        ASSERT_EQ(runTool("tar", {"-xf", tar, "-C", byTar}, tree), 0);

        TArcTarArchive a(tar, fmOpenRead);
        a.Load();
        QStringList names;
        for (int i = 0; i < a.GetCount(); ++i) {
            names << a.TarItem(i)->GetFileName();
            if (a.TarItem(i)->Rec.LinkFlag == '1') {
                EXPECT_EQ(a.TarItem(i)->GetUncompressedSize(), 6u);
            }
        }
        EXPECT_EQ(names, toolList("tar", {"-tf", tar}, tree));
        EXPECT_EQ(tree_fixture::extractAll(a, byUs), 0);
        EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(byTar));
        if (p.whole) {
            EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(tree));
        }
    }
}

// What Python's tarfile writes and no tar tool writes itself: a member of a
// type no tool defines, names from the root, hard links whose target is
// spelled with "//", "./" or a leading "/". The library's extraction makes
// the tree GNU tar's makes: every member under the name tar gives it, with
// its data. A member named with a ".." step, which GNU tar and bsdtar
// refuse, makes the archive an error that names it.
TEST_F(TarArchiveTest, EveryMemberPythonWritesIsListedAsGnuTarExtractsIt) {
    const QString script =
        "import io, sys, tarfile\n"
        "def pack(path, members):\n"
        "    with tarfile.open(path, 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "        for name, data, kind, link in members:\n"
        "            i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.mtime = 1700000000\n"
        "            i.size = len(data); t.addfile(i, io.BytesIO(data))\n"
        "pack(sys.argv[1], [('d/x', b'target data\\n', tarfile.REGTYPE, ''),\n"
        "                   ('odd.bin', b'vendor data\\n', b'Z', ''),\n"
        "                   ('/abs.txt', b'from the root\\n', tarfile.REGTYPE, ''),\n"
        "                   ('//twice/y.txt', b'y\\n', tarfile.REGTYPE, ''),\n"
        "                   ('h1', b'', tarfile.LNKTYPE, 'd//x'), ('h2', b'', tarfile.LNKTYPE, 'd/./x'),\n"
        "                   ('h3', b'', tarfile.LNKTYPE, './d/x'), ('h4', b'', tarfile.LNKTYPE, '/d/x')])\n"
        "pack(sys.argv[2], [('a.txt', b'a', tarfile.REGTYPE, ''), ('../up.txt', b'up', tarfile.REGTYPE, '')])\n"
        "pack(sys.argv[3], [('a/../b.txt', b'b', tarfile.REGTYPE, '')])\n";
    ASSERT_EQ(runTool("/usr/bin/python3", {"-c", script, path("odd.tar"), path("up.tar"), path("mid.tar")}, {}), 0);
    const QString byTar = path("by-tar");
    const QString byUs = path("by-us");
    ASSERT_TRUE(QDir().mkpath(byTar));
    ASSERT_EQ(runTool("tar", {"-xf", path("odd.tar"), "-C", byTar}, {}), 0);
    TArcTarArchive a(path("odd.tar"), fmOpenRead);
    a.Load();
    ASSERT_EQ(a.GetCount(), 8);
    for (int i = 4; i < 8; ++i)
        EXPECT_EQ(a.TarItem(i)->GetUncompressedSize(), 12u) << i;
    EXPECT_EQ(tree_fixture::extractAll(a, byUs), 0);
    EXPECT_EQ(tree_fixture::summary(byUs), tree_fixture::summary(byTar));
    EXPECT_TRUE(QFileInfo::exists(byUs + "/odd.bin"));

    const std::vector<std::pair<QString, QString>> climbing{{"up.tar", "../up.txt"}, {"mid.tar", "a/../b.txt"}};
    for (const auto& [tar, name] : climbing) {
        ASSERT_TRUE(QDir().mkpath(path("x-" + tar)));
        EXPECT_NE(runTool("tar", {"-xf", path(tar), "-C", path("x-" + tar)}, {}), 0) << tar.toStdString();
        EXPECT_EQ(loadError(readFile(path(tar))),
                  "220 Invalid Tar - the member \"" + name.toStdString() + "\" is named with a \"..\" step");
    }
}

// Names are bytes on Linux, and tar keeps them so: a Latin-1 name lists by
// its bytes, never as a look-alike that another member's name may share,
// and the library's extraction makes the tree GNU tar's makes. A "\" is
// one of those bytes: "x\y.py" is a file beside "x/y.py".
TEST_F(TarArchiveTest, NamesThatAreNotUtf8KeepTheirBytes) {
    const QString tree = path("tree");
    const QString script =
        "mkdir tree && cd tree && printf e9 > \"$(printf 'a\\351.py')\" && printf e8 > \"$(printf 'a\\350.py')\""
        " && mkdir \"$(printf 'd\\377')\" && printf ff > \"$(printf 'd\\377/f')\""
        " && mkdir x && printf slash > x/y.py && printf back > 'x\\y.py'";
    ASSERT_EQ(runTool("sh", {"-c", script}, dir.path()), 0);
    for (const char* format : {"gnu", "ustar", "posix"}) {
        SCOPED_TRACE(format);
        const QString tar = path(QString::fromLatin1(format) + ".tar");
        ASSERT_EQ(runTool("tar", {QStringLiteral("--format=") + format, "-cf", tar, "-C", tree, "."}, tree), 0);
        QByteArray names;
        ASSERT_EQ(runTool("tar", {"--quoting-style=literal", "-tf", tar}, tree, &names), 0);
        TArcTarArchive a(tar, fmOpenRead);
        a.Load();
        QByteArray ours;
        for (int i = 0; i < a.GetCount(); ++i)
            ours += tandex::config::LocalNameFromText(a.TarItem(i)->GetFileName()) + '\n';
        EXPECT_EQ(ours, names);
        const QString byTar = path(QString::fromLatin1(format) + "-tar");
        const QString byUs = path(QString::fromLatin1(format) + "-us");
        ASSERT_TRUE(QDir().mkpath(byTar));
        ASSERT_EQ(runTool("tar", {"-xf", tar, "-C", byTar}, tree), 0);
        EXPECT_EQ(tree_fixture::extractAll(a, byUs), 0);
        EXPECT_EQ(runTool("diff", {"-r", byTar, byUs}, tree), 0);
    }
}

// Python's tarfile in ustar form stores a folder whose own name runs to
// 100 bytes or more whole in the prefix, its name field left empty: that
// header is a member, first or later, and the members behind it follow.
TEST_F(TarArchiveTest, UstarHeadersWithAnEmptyNameFieldAreMembers) {
    const QString folder(120, u'd');
    ASSERT_TRUE(QDir().mkpath(path("src/" + folder)));
    ASSERT_TRUE(writeFile(path("src/" + folder + "/f.txt"), "inside\n"));
    ASSERT_TRUE(writeFile(path("src/a.txt"), "after\n"));
    const QString script =
        "import sys, tarfile\n"
        "with tarfile.open(sys.argv[1], 'w', format=tarfile.USTAR_FORMAT) as t:\n"
        "    for name in sys.argv[2:]: t.add(name, recursive=False)\n";
    struct Case {
        const char* file;
        QStringList members;
    } cases[] = {
        {"first.tar", {folder, folder + "/f.txt", "a.txt"}},
        {"between.tar", {"a.txt", folder, folder + "/f.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const QStringList args = QStringList{"-c", script, path(c.file)} + c.members;
        ASSERT_EQ(runTool("/usr/bin/python3", args, path("src")), 0);
        const QStringList byTar = toolList("tar", {"-tf", path(c.file)}, dir.path());
        ASSERT_EQ(byTar.size(), 3);
        EXPECT_EQ(toolList("bsdtar", {"-tf", path(c.file)}, dir.path()), byTar);
        TArcTarArchive a(path(c.file), fmOpenRead);
        a.Load();
        QStringList names;
        for (int i = 0; i < a.GetCount(); ++i)
            names << a.TarItem(i)->GetFileName();
        ASSERT_EQ(names, byTar);
        EXPECT_TRUE(a.TarItem(int(names.indexOf(folder + "/")))->GetIsDirectory());
        EXPECT_EQ(member(a, int(names.indexOf(folder + "/f.txt"))), "inside\n");
        EXPECT_EQ(member(a, int(names.indexOf("a.txt"))), "after\n");
    }
}

// A pax member's size record stands for its header's size field (which
// holds nothing for 8 GiB and more): the walk steps over that much data.
TEST_F(TarArchiveTest, PaxSizeRecordSaysHowMuchDataFollows) {
    const QByteArray pax = "12 size=700\n21 path=named/by/pax\n";
    const QByteArray data = QByteArray(700, 'd');
    const QByteArray ustar("ustar\0" "00", 8);
    QByteArray tar;
    tar += bytesOf(header("./PaxHeaders/x", 'x', pax.size(), ustar)) + padded(pax);
    tar += bytesOf(header("cut", '0', 0, ustar)) + padded(data);
    tar += bytesOf(header("next", '0', 3, ustar)) + padded("abc");
    tar += QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "pax.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 2);
    EXPECT_EQ(a.TarItem(0)->GetFileName(), "named/by/pax");
    EXPECT_EQ(a.TarItem(0)->GetUncompressedSize(), 700u);
    EXPECT_EQ(member(a, 0), data);
    EXPECT_EQ(a.TarItem(1)->GetFileName(), "next");
    EXPECT_EQ(member(a, 1), "abc");
}

// Extended headers that hold more than a listing reads make an error of the
// archive, never a gap in its listing; a cut inside or right after them is
// a cut archive, not its end.
TEST_F(TarArchiveTest, ExtendedHeadersPastTheBoundOrCutAreErrors) {
    const QByteArray ustar("ustar\0" "00", 8);
    const QByteArray first = bytesOf(header("first", '0', 1)) + padded("1");
    const QByteArray record = "16 path=abcdefg\n";
    const auto pax = [&](int64_t size) {
        return bytesOf(header("PaxHeaders/x", 'x', size, ustar));
    };
    const char* cut = "Invalid Tar - the archive ends inside a header";
    struct Case {
        const char* what;
        QByteArray tar;
        const char* message;
    } cases[] = {
        {"past the bound",
         first + pax(kTarMaxExtraData + 1) + padded(QByteArray(kTarMaxExtraData + 1, '\n')) +
             bytesOf(header("x", '0', 0, ustar)) + QByteArray(1024, '\0'),
         "Invalid Tar - the extended headers at byte 1024 hold more than 16 MiB"},
        {"cut inside", first + pax(2000) + QByteArray(1024, '\n'), cut},
        {"cut after", first + pax(record.size()) + padded(record), cut},
        {"followed by the end", first + pax(record.size()) + padded(record) + QByteArray(1024, '\0'),
         "Invalid Tar - the header at byte 2048 is damaged"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream stream(c.tar);
        TArcTarArchive a(&stream, "x.tar");
        try {
            a.Load();
            ADD_FAILURE() << "loaded " << a.GetCount();
        } catch (const EArcException& e) {
            EXPECT_EQ(e.ErrorCode(), 220);
            EXPECT_EQ(e.Message(), c.message);
        }
    }
}

// One flipped bit in a header of a member in the middle: in its name,
// size, mode or checksum, in its extended header, or its name's first byte
// made NUL. Every header proves itself by its checksum: the damaged one is
// an error, never a member under a wrong name, a walk that goes on from a
// wrong place, nor the end of the archive.
TEST_F(TarArchiveTest, DamagedHeadersAreErrorsNeverMembersNorTheEnd) {
    QString middle;
    const QStringList tars = damageFixtures(dir.path(), middle);
    struct Flip {
        const char* what;
        bool extended;  // in the extended header, else in the main one
        int offset;
        uint8_t mask;  // 0: the byte made NUL
    } flips[] = {
        {"name", false, 1, 0x02},
        {"name made empty", false, 0, 0},
        {"size", false, tarfield::Size + 6, 0x01},
        {"mode", false, tarfield::Mode + 4, 0x01},
        {"checksum", false, tarfield::Checksum + 2, 0x01},
        {"extended header's size", true, tarfield::Size + 9, 0x01},
        {"extended header's type", true, tarfield::TypeFlag, 0x20},
    };
    for (const QString& tar : tars) {
        SCOPED_TRACE(tar.toStdString());
        const QByteArray whole = readFile(tar);
        {
            TArcTarArchive a(tar, fmOpenRead);
            a.Load();
            ASSERT_EQ(a.GetCount(), 4);
            EXPECT_EQ(a.TarItem(1)->GetFileName(), middle);
        }
        const std::vector<MemberAt> at = membersAt(tar);
        ASSERT_EQ(at.size(), 4u);
        ASSERT_LT(at[1].first, at[1].main);  // the long name's extended header
        for (const Flip& f : flips) {
            SCOPED_TRACE(f.what);
            const qint64 block = f.extended ? at[1].first : at[1].main;
            QByteArray damaged = whole;
            char& byte = damaged[block + f.offset];
            byte = f.mask ? char(byte ^ f.mask) : '\0';
            ASSERT_NE(damaged, whole);
            ASSERT_TRUE(writeFile(path("damaged.tar"), damaged));
            EXPECT_TRUE(aToolFails(path("damaged.tar")));
            EXPECT_EQ(loadError(damaged), "220 Invalid Tar - the header at byte " + std::to_string(block) + " is damaged");
        }
    }
    // Old Unix tars summed a header's bytes as signed chars: a name with
    // bytes past 127 then has a smaller sum, which tar readers accept.
    TTarBlock old = header("caf\xe9\xff.txt", '0', 2);
    int64_t signedSum = 0;
    for (int i = 0; i < 512; ++i)
        signedSum += i >= tarfield::Checksum && i < tarfield::Checksum + 8 ? ' ' : int8_t(old[size_t(i)]);
    WriteTarNumber(old.data() + tarfield::Checksum, 8, signedSum);
    ASSERT_FALSE(TarHeaderSum(old) == uint32_t(signedSum));
    const QByteArray signedTar = bytesOf(old) + padded("ok") + QByteArray(1024, '\0');
    ASSERT_TRUE(writeFile(path("signed.tar"), signedTar));
    EXPECT_EQ(runTool("tar", {"-tf", path("signed.tar")}, {}), 0);
    MemoryStream stream(signedTar);
    TArcTarArchive a(&stream, "signed.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(member(a, 0), "ok");
}

// A tar cut short (an interrupted download) is an error when it is
// listed, never a listing of whole members: cut inside a member's data,
// at a block boundary in it, right after its header, inside its padding
// or inside a header. Cut between two members it is a tar whose end blocks
// are missing, which tar readers take as it is.
TEST_F(TarArchiveTest, CutArchivesAreErrorsWhenListed) {
    QString middle;
    const QStringList tars = damageFixtures(dir.path(), middle);
    const QString pastTheEnd = "220 Invalid Tar - the data of \"" + middle + "\" runs past the end of the archive";
    for (const QString& tar : tars) {
        SCOPED_TRACE(tar.toStdString());
        const QByteArray whole = readFile(tar);
        const std::vector<MemberAt> at = membersAt(tar);
        ASSERT_EQ(at.size(), 4u);
        const MemberAt& m = at[1];
        struct Cut {
            const char* what;
            qint64 length;
            QString error;  // empty: listed as tar lists it
        } cuts[] = {
            {"inside its data", m.data + 1000, pastTheEnd},
            {"at a block boundary in its data", m.data + 1024, pastTheEnd},
            {"right after its header", m.data, pastTheEnd},
            {"inside its padding", m.data + m.size + 10,
             "220 Invalid Tar - the archive ends inside the last block of \"" + middle + "\""},
            {"inside its main header", m.main + 200, "220 Invalid Tar - the archive ends inside a header"},
            {"inside its extended header", m.first + 200, "220 Invalid Tar - the archive ends inside a header"},
            {"before it", m.first, {}},
            {"behind it", m.data + 3072, {}},
        };
        for (const Cut& c : cuts) {
            SCOPED_TRACE(c.what);
            const QByteArray cut = whole.left(c.length);
            ASSERT_TRUE(writeFile(path("cut.tar"), cut));
            EXPECT_EQ(aToolFails(path("cut.tar")), !c.error.isEmpty());
            if (!c.error.isEmpty()) {
                EXPECT_EQ(loadError(cut), c.error.toStdString());
                continue;
            }
            MemoryStream stream(cut);
            TArcTarArchive a(&stream, "cut.tar");
            a.Load();
            QStringList names;
            for (int i = 0; i < a.GetCount(); ++i)
                names << a.TarItem(i)->GetFileName();
            EXPECT_EQ(names, toolList("tar", {"-tf", path("cut.tar")}, dir.path()));
        }
    }
}

// A hard link whose target is not before it, and a symbolic link where no
// link can be made, are errors of that member, never an empty file.
TEST_F(TarArchiveTest, LinksThatCannotBeMadeFailTheirMember) {
    QByteArray tar;
    TTarBlock orphan = header("orphan", '1', 0);
    std::memcpy(orphan.data() + tarfield::LinkName, "later", 5);
    WriteTarNumber(orphan.data() + tarfield::Checksum, 8, TarHeaderSum(orphan));
    TTarBlock link = header("link", '2', 0);
    std::memcpy(link.data() + tarfield::LinkName, "later", 5);
    WriteTarNumber(link.data() + tarfield::Checksum, 8, TarHeaderSum(link));
    tar += bytesOf(orphan) + bytesOf(link) + bytesOf(header("later", '0', 3)) + padded("abc");
    tar += QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "links.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_THROW(member(a, 0), EArcTarException);
    EXPECT_THROW(a.ExtractItemAt(0, path("orphan")), EArcTarException);
    EXPECT_FALSE(QFileInfo::exists(path("orphan")));
    // A folder in the way of the link cannot be replaced by it.
    ASSERT_TRUE(QDir().mkpath(path("link/inside")));
    EXPECT_THROW(a.ExtractItemAt(1, path("link")), StreamError);
    EXPECT_TRUE(QFileInfo(path("link/inside")).isDir());
    // A link already there is replaced, never written through.
    ASSERT_TRUE(writeFile(path("victim"), "keep"));
    ASSERT_EQ(::symlink(QFile::encodeName(path("victim")).constData(),
                        QFile::encodeName(path("l2")).constData()),
              0);
    a.ExtractItemAt(1, path("l2"));
    EXPECT_EQ(QFileInfo(path("l2")).symLinkTarget(), path("later"));
    EXPECT_EQ(readFile(path("victim")), "keep");
}

TEST_F(TarArchiveTest, SavedArchivesPassTarAndBsdtarWithIdenticalMembers) {
    const QString src = path("src");
    ASSERT_TRUE(QDir().mkpath(src + "/sub"));
    const QString longName = QString(40, u'p') + "/" + QString(40, u'q') + "/" + QString(68, u'r');
    ASSERT_TRUE(QDir().mkpath(src + "/" + longName.section(u'/', 0, 1)));
    const QByteArray text = textInput().left(123457);
    ASSERT_TRUE(writeFile(src + "/text.txt", text));
    ASSERT_TRUE(writeFile(src + "/" + longName, text));
    ASSERT_TRUE(writeFile(src + "/empty", {}));
    for (TTarFormat format : {tfOld, tfGnu, tfUstar}) {
        SCOPED_TRACE(int(format));
        const QString tar = path(QStringLiteral("ours%1.tar").arg(int(format)));
        {
            TArcTarArchive a(tar, fmCreate);
            a.Load();
            a.ArchiveFormat = format;
            a.SetBaseDirectory(src);
            for (const QString& name : {QStringLiteral("text.txt"), QStringLiteral("empty"),
                                        QStringLiteral("sub")})
                a.Add(a.CreateItem(name));
            // A 150-byte name: GNU long-name blocks (an old archive turns
            // GNU for it), or the ustar split.
            a.Add(a.CreateItem(longName));
            a.SaveIfChanged();
            EXPECT_EQ(a.ArchiveFormat, format == tfOld ? tfGnu : format);
        }
        QByteArray verbose;
        ASSERT_EQ(runTool("tar", {"-tvf", tar}, src, &verbose), 0);
        const QStringList names = toolList("bsdtar", {"-tf", tar}, src);
        ASSERT_EQ(names.size(), 4);
        QByteArray out;
        runTool("tar", {"-xOf", tar, "text.txt"}, src, &out);
        EXPECT_EQ(out, text);
        runTool("tar", {"-xOf", tar, names[3]}, src, &out);
        EXPECT_EQ(out, text);
        EXPECT_EQ(names[3].size(), 150);
        // And we read back what we wrote.
        TArcTarArchive back(tar, fmOpenRead);
        back.Load();
        ASSERT_EQ(back.GetCount(), 4);
        EXPECT_EQ(member(back, 0), text);
        EXPECT_TRUE(back.TarItem(2)->GetIsDirectory());
        EXPECT_TRUE(back.TarItem(3)->Rec.ChecksumOK);
    }
    // Every member deleted: still an archive, an empty one, for tar as for us.
    const QString tar = path("ours1.tar");
    {
        TArcTarArchive a(tar, fmOpenReadWrite);
        a.Load();
        while (a.GetCount() > 0) a.DeleteAt(0);
        a.SaveIfChanged();
    }
    QByteArray listing;
    EXPECT_EQ(runTool("tar", {"-tvf", tar}, src, &listing), 0);
    EXPECT_TRUE(listing.isEmpty()) << listing.toStdString();
    TArcTarArchive back(tar, fmOpenRead);
    back.Load();
    EXPECT_EQ(back.GetCount(), 0);
}

// A file with holes packed by GNU tar -S, in the old GNU form (more runs
// than its header holds, so map blocks follow it) and each pax form: it
// lists under its own name and size, reads as the whole file, and the
// member after it is found where it is.
TEST_F(TarArchiveTest, SparseMembersReadAsTheWholeFile) {
    const QString script =
        "mkdir sp && cd sp && /usr/bin/python3 -c \"import os\n"
        "f = open('holes.bin', 'wb'); f.truncate(6 << 20)\n"
        "for i, at in enumerate([0, 1 << 20, (2 << 20) + 5, 3 << 20, 4 << 20, (5 << 20) + 7]):\n"
        "    f.seek(at); f.write(bytes([i + 1]) * 5000)\n\""
        " && touch -d @1700000001.123456789 holes.bin && printf after > after.txt";
    ASSERT_EQ(runTool("sh", {"-c", script}, dir.path()), 0);
    const QByteArray file = readFile(path("sp/holes.bin"));
    ASSERT_EQ(file.size(), 6 << 20);
    for (const QStringList& form : {QStringList{"--format=gnu"}, QStringList{"--format=pax", "--sparse-version=0.0"},
                                    QStringList{"--format=pax", "--sparse-version=0.1"},
                                    QStringList{"--format=pax", "--sparse-version=1.0"}}) {
        SCOPED_TRACE(form.join(' ').toStdString());
        const QString tar = path("sparse.tar");
        ASSERT_EQ(runTool("tar", form + QStringList{"-S", "-cf", tar, "holes.bin", "after.txt"}, path("sp")), 0);
        TArcTarArchive a(tar, fmOpenRead);
        a.Load();
        ASSERT_EQ(a.GetCount(), 2);
        EXPECT_EQ(a.TarItem(0)->GetFileName(), "holes.bin");
        EXPECT_EQ(a.TarItem(0)->GetUncompressedSize(), uint64_t(file.size()));
        EXPECT_LT(a.TarItem(0)->GetCompressedSize(), 100000u);  // the runs alone
        EXPECT_TRUE(member(a, 0) == file);
        EXPECT_EQ(a.TarItem(1)->GetFileName(), "after.txt");
        EXPECT_EQ(member(a, 1), "after");
        EXPECT_NO_THROW(a.TestItemAt(1));
        // Extracted, the file keeps its holes (it takes about what its runs
        // take, never its size) and its time: to the second, or to the
        // nanosecond of a pax record.
        a.ExtractItemAt(0, path("out.bin"));
        EXPECT_TRUE(readFile(path("out.bin")) == file);
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(path("out.bin")).constData(), &st), 0);
        EXPECT_LT(st.st_blocks * 512, 1 << 20);
        EXPECT_EQ(st.st_mtim.tv_sec, 1700000001);
        EXPECT_EQ(st.st_mtim.tv_nsec, form[0] == "--format=gnu" ? 0 : 123456789);
    }
}

// A sparse map is checked against the data stored and the file's size: one
// that does not fit, or a form this library cannot read, is an error of
// that member alone.
TEST_F(TarArchiveTest, SparseMapsThatDoNotFitFailTheirMember) {
    const QByteArray ustar("ustar\0" "00", 8);
    const auto paxRecord = [](const QByteArray& keyword, const QByteArray& value) {
        const QByteArray body = " " + keyword + "=" + value + "\n";
        qsizetype length = body.size() + 1;
        while (QByteArray::number(length).size() + body.size() != length) ++length;
        return QByteArray::number(length) + body;
    };
    // A pax sparse member: its records, and its stored data.
    const auto paxSparse = [&](const QByteArray& records, const QByteArray& data) {
        return bytesOf(header("PaxHeaders/s", 'x', records.size(), ustar)) + padded(records) +
               bytesOf(header("GNUSparseFile.1/s", '0', data.size(), ustar)) + padded(data);
    };
    const QByteArray v10 = paxRecord("GNU.sparse.major", "1") + paxRecord("GNU.sparse.minor", "0") +
                           paxRecord("GNU.sparse.name", "s") + paxRecord("GNU.sparse.realsize", "100");
    const QByteArray v01 = paxRecord("GNU.sparse.size", "100") + paxRecord("GNU.sparse.name", "s");
    // Old GNU: the first map entry at 386, the whole size at 483.
    const auto oldSparse = [&](int64_t offset, int64_t length, int64_t realSize, const QByteArray& data) {
        TTarBlock h = header("s", 'S', data.size(), QByteArray("ustar  \0", 8));
        WriteTarNumber(h.data() + 386, 12, offset);
        WriteTarNumber(h.data() + 398, 12, length);
        WriteTarNumber(h.data() + 483, 12, realSize);
        WriteTarNumber(h.data() + tarfield::Checksum, 8, TarHeaderSum(h));
        return bytesOf(h) + padded(data);
    };
    struct Case {
        const char* what;
        QByteArray member;
        QByteArray content;  // empty: the member fails
    } cases[] = {
        {"1.0, fits", paxSparse(v10, padded("1\n10\n3\n") + "abc"), QByteArray(10, '\0') + "abc" + QByteArray(87, '\0')},
        {"1.0, a run past the end", paxSparse(v10, padded("1\n98\n3\n") + "abc"), {}},
        {"1.0, more data than runs", paxSparse(v10, padded("1\n10\n3\n") + "abcd"), {}},
        {"1.0, no map", paxSparse(v10, "abc"), {}},
        {"1.0, runs out of order",
         paxSparse(v10, padded("2\n50\n1\n10\n1\n") + "ab"), {}},
        {"2.0", paxSparse(paxRecord("GNU.sparse.major", "2") + paxRecord("GNU.sparse.minor", "0") +
                              paxRecord("GNU.sparse.name", "s") + paxRecord("GNU.sparse.realsize", "100"),
                          padded("1\n10\n3\n") + "abc"),
         {}},
        {"0.1, fits", paxSparse(v01 + paxRecord("GNU.sparse.map", "97,3"), "abc"), QByteArray(97, '\0') + "abc"},
        {"0.1, runs overlap", paxSparse(v01 + paxRecord("GNU.sparse.map", "10,3,11,3"), "abcdef"), {}},
        {"0.1, odd map", paxSparse(v01 + paxRecord("GNU.sparse.map", "10,3,20"), "abc"), {}},
        {"0.0, a length missing", paxSparse(v01 + paxRecord("GNU.sparse.offset", "10"), "abc"), {}},
        {"old, fits", oldSparse(1, 3, 5, "abc"), QByteArray(1, '\0') + "abc" + QByteArray(1, '\0')},
        {"old, whole size too small", oldSparse(1, 3, 2, "abc"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryStream stream(c.member + bytesOf(header("next", '0', 4)) + padded("next") + QByteArray(1024, '\0'));
        TArcTarArchive a(&stream, "s.tar");
        a.Load();
        ASSERT_EQ(a.GetCount(), 2);
        EXPECT_EQ(a.TarItem(0)->GetFileName(), "s");
        if (c.content.isEmpty()) {
            try {
                member(a, 0);
                ADD_FAILURE() << "read";
            } catch (const EArcException& e) {
                EXPECT_EQ(e.Message(), "Invalid Tar - the sparse map of \"s\" cannot be read");
            }
        } else {
            EXPECT_EQ(member(a, 0), c.content);
            EXPECT_EQ(a.TarItem(0)->GetUncompressedSize(), uint64_t(c.content.size()));
        }
        EXPECT_EQ(member(a, 1), "next");
    }
}

TEST_F(TarArchiveTest, HandBuiltHeadersOfEveryKind) {
    const QByteArray pax = "20 path=other/name\n";
    QByteArray tar;
    tar += bytesOf(header("plain", '0', 3)) + padded("abc");
    // A type of no known kind: a regular file, as POSIX asks readers to
    // take one and GNU tar and bsdtar extract it.
    tar += bytesOf(header("queer", 'Q', 600)) + padded(QByteArray(600, 'q'));
    tar += bytesOf(header("sparse", 'S', 5)) + padded("12345");
    tar += bytesOf(header("dumpdir", 'D', 0));
    tar += bytesOf(header("label", 'V', 0));
    tar += bytesOf(header("chardev", '3', 0));
    tar += bytesOf(header("fifo", '6', 0));
    tar += bytesOf(header("./PaxHeaders/x", 'x', pax.size(), QByteArray("ustar\0" "00", 8))) + padded(pax);
    tar += bytesOf(header("paxed", '0', 2, QByteArray("ustar\0" "00", 8))) + padded("zz");
    tar += QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "hand.tar");
    int unhandled = 0;
    a.OnConfirmProcessItem = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType type, bool&) {
        unhandled += type == ptFoundUnhandled;
    };
    a.Load();
    const auto listed = listing(a);
    const std::vector<std::pair<QString, int>> expected{
        {"plain", 0}, {"queer", 0}, {"sparse", 1}, {"dumpdir", 1}, {"label", 1}, {"chardev", 1}, {"fifo", 1},
        {"paxed", 1}};
    ASSERT_EQ(listed.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(listed[i].name, expected[i].first);
        EXPECT_EQ(a.TarItem(int(i))->Rec.ItemType, expected[i].second) << i;
    }
    EXPECT_EQ(unhandled, 0);
    EXPECT_EQ(member(a, 0), "abc");
    EXPECT_EQ(a.TarItem(1)->GetUncompressedSize(), 600u);
    EXPECT_EQ(member(a, 1), QByteArray(600, 'q'));
    // A sparse member whose map holds none of its five stored bytes is an
    // error, never those bytes.
    EXPECT_THROW(member(a, 2), EArcTarException);
    EXPECT_EQ(member(a, 7), "zz");
    EXPECT_TRUE(a.ReadOnly);
    EXPECT_EQ(a.ArchiveFormat, tfPax);
    EXPECT_THROW(a.CreateItem("new"), EArcTarBadOp);
    a.TarItem(7)->SetFileName("renamed");  // read-only: nothing happens
    EXPECT_EQ(a.TarItem(7)->GetFileName(), "paxed");
}

// A sparse member is read through its map whatever its name's length; the
// other listed-only kinds keep the rule.
TEST_F(TarArchiveTest, ListedOnlyMemberWithLongNameIsNotExtracted) {
    QByteArray tar;
    const QByteArray name(120, 'n');
    tar += bytesOf(header("././@LongLink", 'L', name.size() + 1, QByteArray("ustar  \0", 8)));
    tar += padded(name + '\0');
    tar += bytesOf(header(name.left(100), 'M', 0, QByteArray("ustar  \0", 8)));
    tar += QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "s.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(a.TarItem(0)->GetFileName(), QString::fromLatin1(name));
    MemoryStream out;
    EXPECT_THROW(a.ExtractItemToStreamAt(0, out), EArcTarBadOp);
}

TEST_F(TarArchiveTest, EmptyStreamAndZeroBlocksEndTheListing) {
    MemoryStream empty;
    TArcTarArchive a(&empty, "e.tar");
    a.Load();
    EXPECT_EQ(a.GetCount(), 0);
    EXPECT_EQ(a.ArchiveFormat, tfOld);
    a.IsDirty = true;
    a.SaveIfChanged();
    // An archive with no member is its two end blocks, which tar readers need.
    EXPECT_EQ(empty.Size(), 1024);

    QByteArray tar = bytesOf(header("one", '0', 1)) + padded("1") + QByteArray(1024, '\0') +
                     bytesOf(header("after", '0', 0));
    MemoryStream stream(tar);
    TArcTarArchive b(&stream, "z.tar");
    b.Load();
    ASSERT_EQ(b.GetCount(), 1);
    EXPECT_EQ(b.TarItem(0)->GetFileName(), "one");
}

TEST_F(TarArchiveTest, LinkAndFolderSizeFieldsAreNeverCopiedAsData) {
    // A symbolic link whose size field claims a block is followed by that
    // block, as GNU tar skips it: read as a header it would be a phantom
    // member. A folder's size field names no data. Neither is extracted as
    // data, and a save keeps the link's block.
    QByteArray tar = bytesOf(header("link", '2', 512)) + bytesOf(header("phantom", '0', 0)) +
                     bytesOf(header("dir/", '5', 512)) + bytesOf(header("file", '0', 2)) + padded("ok") +
                     QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "l.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 3);
    EXPECT_EQ(a.TarItem(1)->GetFileName(), "dir/");
    EXPECT_EQ(member(a, 0), QByteArray());
    for (int i = 0; i < 3; ++i) EXPECT_NO_THROW(a.TestItemAt(i));
    a.Move(a.TarItem(2), "file2");
    a.SaveIfChanged();
    EXPECT_EQ(stream.Size(), 512 * 4 + 512 + 1024);
    TArcTarArchive b(&stream, "l.tar");
    b.Load();
    ASSERT_EQ(b.GetCount(), 3);
    EXPECT_EQ(b.TarItem(1)->GetFileName(), "dir/");
    EXPECT_EQ(b.TarItem(2)->GetFileName(), "file2");
    EXPECT_EQ(member(b, 2), "ok");
}

TEST_F(TarArchiveTest, AFileCutAfterItWasListedFailsTestAndExtractionOfTheCutMember) {
    // Headers listed once prove nothing of the file later: a member whose
    // data the file no longer holds whole fails, the members before it
    // stay good.
    const QByteArray first = randomInput(3000, 1), second = randomInput(2500, 2);
    const QByteArray tar = bytesOf(header("a.bin", '0', first.size())) + padded(first) +
                           bytesOf(header("b.bin", '0', second.size())) + padded(second) +
                           QByteArray(1024, '\0');
    const qsizetype secondData = 512 + padded(first).size() + 512;
    for (qsizetype cut = 1024; cut < secondData + second.size(); cut += 1024) {
        SCOPED_TRACE(cut);
        MemoryStream stream(tar);
        TArcTarArchive a(&stream, "c.tar");
        a.Load();
        ASSERT_EQ(a.GetCount(), 2);
        stream.SetSize(cut);
        const int cutMember = cut < secondData - 512 ? 0 : 1;
        if (cutMember == 1) {
            EXPECT_NO_THROW(a.TestItemAt(0));
            EXPECT_EQ(member(a, 0), first);
        }
        for (int step = 0; step < 2; ++step) {
            try {
                if (step == 0)
                    a.TestItemAt(cutMember);
                else
                    a.ExtractItemAt(cutMember, path("out.bin"));
                ADD_FAILURE() << "no error";
            } catch (const EArcException& e) {
                EXPECT_EQ(e.ErrorCode(), 220);
                EXPECT_EQ(e.Message(), QStringLiteral("Invalid Tar - the data of \"%1\" runs past the end of the archive")
                                           .arg(cutMember ? "b.bin" : "a.bin"));
            }
        }
        EXPECT_FALSE(QFileInfo::exists(path("out.bin")));
    }
}

// Claims more bytes than it delivers.
class FailingStream : public MemoryStream {
public:
    FailingStream() : MemoryStream(QByteArray(100000, 'x')) {}
    int64_t Read(void* buffer, int64_t count) override {
        if (Position() > 60000) throw StreamIoError("device gone", 31);
        return MemoryStream::Read(buffer, count);
    }
};

TEST_F(TarArchiveTest, MemberWhoseAddingFailsPartWayIsCutOff) {
    const QString tar = path("cut.tar");
    ASSERT_TRUE(writeFile(tar, bytesOf(header("keep", '0', 4)) + padded("keep") + QByteArray(1024, '\0')));
    TArcTarArchive a(tar, fmOpenReadWrite);
    a.Load();
    std::vector<TArcErrorClass> failures;
    a.OnProcessItemFailure = [&](TArcArchive&, TArcArchiveItem*, TArcProcessType type,
                                 TArcErrorClass errorClass, int32_t) {
        EXPECT_EQ(type, ptAdd);
        failures.push_back(errorClass);
    };
    a.AddFromStream("broken", std::make_shared<FailingStream>());
    auto missing = a.CreateItem("/nonexistent/file");
    a.Add(std::move(missing));
    a.SaveIfChanged();
    EXPECT_EQ(failures, (std::vector<TArcErrorClass>{ecFileOpenError, ecFileOpenError}));
    ASSERT_EQ(a.GetCount(), 1);
    EXPECT_EQ(toolList("tar", {"-tf", tar}, dir.path()), QStringList{"keep"});
    EXPECT_EQ(QFileInfo(tar).size(), 512 + 512 + 1024);
}

TEST_F(TarArchiveTest, SaveByFileNameReplacesTheFileAndKeepsItsPermissions) {
    const QString tar = path("perm.tar");
    ASSERT_TRUE(writeFile(tar, bytesOf(header("a", '0', 1)) + padded("a") + QByteArray(1024, '\0')));
    ASSERT_EQ(::chmod(QFile::encodeName(tar).constData(), 0640), 0);
    struct stat before {};
    ::stat(QFile::encodeName(tar).constData(), &before);
    {
        TArcTarArchive a(tar, fmOpenReadWrite);
        a.Load();
        a.AddFromStream("b", std::make_shared<MemoryStream>(QByteArray("bee")));
        ASSERT_EQ(a.GetCount(), 2);
        EXPECT_EQ(member(a, 1), "bee");  // the archive reads its new file
    }
    struct stat after {};
    ::stat(QFile::encodeName(tar).constData(), &after);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 07777, 0640u);
    EXPECT_EQ(toolList("tar", {"-tf", tar}, dir.path()), (QStringList{"a", "b"}));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);  // no file left behind
}

TEST_F(TarArchiveTest, ExtractionReplacesTheTargetOnlyOnSuccess) {
    // The second member's data is cut short once the archive was listed.
    QByteArray tar = bytesOf(header("good", '0', 5)) + padded("hello") +
                     bytesOf(header("bad", '0', 4000)) + padded(QByteArray(4000, 'b')) + QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "x.tar");
    a.Load();
    ASSERT_EQ(a.GetCount(), 2);
    stream.SetSize(1024 + 600);
    const QString target = path("target");
    ASSERT_TRUE(writeFile(target, "old content"));
    EXPECT_THROW(a.ExtractItemAt(1, target), EArcTarException);
    EXPECT_EQ(readFile(target), "old content");
    a.ExtractItemAt(0, target);
    EXPECT_EQ(readFile(target), "hello");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_EQ(QFileInfo(target).lastModified().toSecsSinceEpoch(), 1700000000);
}

TEST_F(TarArchiveTest, RenamingPerFormat) {
    QByteArray tar = bytesOf(header("old", '0', 0)) + QByteArray(1024, '\0');
    MemoryStream stream(tar);
    TArcTarArchive a(&stream, "o.tar");
    a.Load();
    EXPECT_THROW(a.TarItem(0)->SetFileName(QString(150, u'o')), EArcTarBadFileName);
    auto gnu = std::make_unique<TArcTarItem>();
    gnu->Rec.Format = tfGnu;
    gnu->SetFileName(QString(150, u'g'));
    EXPECT_EQ(gnu->Blocks.size(), 3u);  // "L" header, one data block, main header
    gnu->SetFileName("short");
    EXPECT_EQ(gnu->Blocks.size(), 1u);
}

TEST_F(TarArchiveTest, PeerFixtures) {
    struct Case {
        const char* file;
        std::vector<std::pair<QString, int64_t>> members;
    };
    const QString long1 = QString::fromLatin1("1234567890").repeated(20);
    const QString long2 = QString::fromLatin1("abcdefghij").repeated(20);
    const Case cases[] = {
        {"test_compat_gtar_1.tar", {{long1, 0}, {long2, 0}}},
        {"test_compat_gtar_2.tar", {{"file_with_big_uid_gid", 119}}},
        // Sparse files of GNU's pax format 1.0, as GNU tar lists them.
        {"test_read_format_gtar_sparse_1_17_posix10.tar", {{"sparse", 3145728}, {"sparse2", 99000001}, {"non-sparse", 0}}},
        {"test_read_format_tar_concatenated.tar", {{"file1", 0}}},
        // A header whose name is empty is a member still (a folder here),
        // as GNU tar and Python list it; only a block of zeros ends the walk.
        {"test_read_format_tar_empty_filename.tar", {{"", 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        TArcTarArchive a(QStringLiteral(TANDEX_TEST_DATA "/peer/") + c.file, fmOpenRead);
        a.Load();
        ASSERT_EQ(size_t(a.GetCount()), c.members.size());
        for (size_t i = 0; i < c.members.size(); ++i) {
            EXPECT_EQ(a.TarItem(int(i))->GetFileName(), c.members[i].first);
            EXPECT_EQ(int64_t(a.TarItem(int(i))->GetUncompressedSize()), c.members[i].second);
        }
    }
    const QString sparse = QStringLiteral(TANDEX_TEST_DATA "/peer/test_read_format_gtar_sparse_1_17_posix10.tar");
    TArcTarArchive holes(sparse, fmOpenRead);
    holes.Load();
    QByteArray byTar;
    ASSERT_EQ(runTool("tar", {"-xOf", sparse, "sparse"}, dir.path(), &byTar), 0);
    EXPECT_EQ(member(holes, 0), byTar);
    TArcTarArchive gtar(QStringLiteral(TANDEX_TEST_DATA "/peer/test_compat_gtar_1.tar"), fmOpenRead);
    gtar.Load();
    EXPECT_EQ(gtar.TarItem(1)->Rec.LinkFlag, '2');
    EXPECT_EQ(gtar.TarItem(1)->Rec.LinkName, long1);
    // Damaged on purpose. A header of a negative base-256 size, whose
    // checksum fails too, is damage; a pax record's absurd size is never
    // read, so its member stays listed (read-only, as every member with
    // extended headers).
    TArcTarArchive negative(QStringLiteral(TANDEX_TEST_DATA "/peer/test_read_format_tar_V_negative_size.tar"),
                            fmOpenRead);
    try {
        negative.Load();
        ADD_FAILURE() << "listed " << negative.GetCount();
    } catch (const EArcException& e) {
        EXPECT_EQ(e.Message(), "Invalid Tar - the header at byte 0 is damaged");
    }
    TArcTarArchive pax(QStringLiteral(TANDEX_TEST_DATA "/peer/test_read_format_tar_invalid_pax_size.tar"),
                       fmOpenRead);
    pax.Load();
    ASSERT_EQ(pax.GetCount(), 1);
    EXPECT_EQ(pax.TarItem(0)->GetFileName(), "aaa");
    EXPECT_TRUE(pax.ReadOnly);
}

}  // namespace
