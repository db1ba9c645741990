// The command line as a script sees it: the built program runs as a child
// process without any display (DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM
// removed), on files in a temporary folder, and its standard output and
// exit code are compared byte for byte.

#include <QDir>
#include <QImage>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/prg_dir.h"
#include "config/scrambler.h"
#include "jobs/batch_params.h"
#include "tests/access/as_nobody.h"
#include "tests/access/local_servers.h"
#include "tests/app/batch_child.h"
#include "tests/archive/tree_fixture.h"

using namespace tandex::jobs;

namespace {

using namespace tandex::testing;

class BatchRun : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tmp_.isValid());
        QDir(tmp_.path()).mkpath(QStringLiteral("sub"));
        QDir(tmp_.path()).mkpath(QStringLiteral("Git"));
        QDir(tmp_.path()).mkpath(QStringLiteral("cfg"));
        write("l1", "a\nb\nc\n");
        write("l2", "a\nB\nc\nd\n");
        write("sub/l1", "a\nb\nc\n");
        write("Git/l1", "a\nb\nc\n");
        QByteArray bytes(3000, '\0');
        for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(i * 7);
        write("b1", bytes);
        bytes[100] = 'X';
        write("b2", bytes);
        // Pictures: two equal PNGs, and two BMPs of one size (and so one
        // file size) that differ in one pixel.
        QImage picture(8, 6, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        picture.save(path("p1.png"));
        picture.save(path("p2.png"));
        picture.save(path("m1.bmp"));
        picture.setPixel(3, 2, qRgb(255, 0, 0));
        picture.save(path("m2.bmp"));
    }
    void write(const char* name, const QByteArray& bytes) {
        QFile f(tmp_.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    ChildResult run(const QStringList& args, Stdout mode = Stdout::Pipe) {
        return runTandex(tmp_.path(), args, tmp_.filePath(QStringLiteral("cfg")), mode);
    }
    QString path(const char* name) const { return tmp_.filePath(QString::fromLatin1(name)); }
    QTemporaryDir tmp_;
};

TEST_F(BatchRun, ResultsAndExitCodes) {
    struct Case {
        QStringList args;
        QByteArray lines;
        int code;
    };
    const QByteArray different = "Files are different: 1 different lines!\n";
    const QByteArray equal = "Files are equal\n";
    std::vector<Case> cases = {
        {{"/f", "l1", "l1"}, equal, 0},
        {{"/f", "l1", "l2"}, "Files are different: 2 different lines!\n", 1},
        {{"/f", "l1", "l2", "/ld"},
         "Files are different: 2 different lines!\nFile1: " + path("l1").toUtf8() + "\nFile2: " +
             path("l2").toUtf8() + "\n1:   2: b\n2:   2: B\n1:    : \n2:   4: d\n",
         1},
        {{"/f", "b1", "b2"}, different, 1},
        {{"/f", "b1", "b1"}, equal, 0},
        // Command and switches in capitals; relative operands with and
        // without a folder; "/Git" inside a path is left alone.
        {{"/F", "sub/l1", "l1", "/IC"}, equal, 0},
        {{"/f", "./Git/l1", "Git/l1"}, equal, 0},
        // Bounds and values of the switches; the first of two counts.
        {{"/f", "l1", "l1", "/tol:255"}, equal, 0},
        {{"/f", "l1", "l1", "/tol:256"}, "ERROR: Parameter out of range: /tol:256\n", 9},
        {{"/f", "l1", "l1", "/ifl:-1"}, "ERROR: Parameter out of range: /ifl:-1\n", 9},
        {{"/f", "l1", "l1", "/ill:x"}, "ERROR: Parameter out of range: /ill:x\n", 9},
        {{"/f", "l1", "l1", "/tol:7", "/TOL:300"}, equal, 0},
        {{"/f", "l1", "l1", "/tol:300", "/tol:7"}, "ERROR: Parameter out of range: /tol:300\n", 9},
        {{"/f", "l1", "l1", "/icr:14-18;x"}, "ERROR: Invalid paramter: /icr:14-18;x\n", 9},
        {{"/f", "l1"}, "ERROR: Invalid Filename!: \n", 9},
        {{"/f", "l1", "sub/"}, "ERROR: Invalid Filename!: sub/\n", 9},
        // Open errors: only the first file is reported when both fail.
        {{"/f", "nope", "l1"},
         "ERROR: File1 (" + path("nope").toUtf8() + ") not found!\nERROR: OpenRead Error 2: File not found\n", 2},
        {{"/f", "l1", "sub/nope"}, "ERROR: File2 (sub/nope) not found!\nERROR: OpenRead Error 2: File not found\n", 3},
        {{"/f", "nope", "nope2"},
         "ERROR: File1 (" + path("nope").toUtf8() + ") not found!\nERROR: OpenRead Error 2: File not found\n", 2},
        {{"/d", "sub"}, "ERROR: Invalid or missing foldername!\n", 9},
        {{"/?"}, tandex::jobs::BatchUsageText().toUtf8() + "\n", 0},
        {{"/x", "l1", "l2"}, tandex::jobs::BatchUsageText().toUtf8() + "\n", 9},
        {{"l1", "l2"}, tandex::jobs::BatchUsageText().toUtf8() + "\n", 9},
    };
    // Pictures compare pixel by pixel, not by their file sizes.
    cases.push_back({{"/f", "p1.png", "p2.png", "/ld"},
                     equal + "-> Pixels: Same=48 | Tol=0 | Diff=0\n", 0});
    cases.push_back({{"/f", "m1.bmp", "m2.bmp"}, "Images are different!\n", 1});
    cases.push_back({{"/f", "m1.bmp", "m2.bmp", "/ld"},
                     "Images are different!\n-> Pixels: Same=47 | Tol=0 | Diff=1\n", 1});
    // The binary pair differs in one hex row, and "/ld" lists that row.
    cases.push_back({{"/f", "b1", "b2", "/ld"},
                     different + "File1: " + path("b1").toUtf8() + "\nFile2: " + path("b2").toUtf8() +
                         "\n1:  60: A0 A7 AE B5 BC C3 CA D1 D8 DF E6 ED F4 FB 02 09   ................"
                         "\n2:  60: A0 A7 AE B5 58 C3 CA D1 D8 DF E6 ED F4 FB 02 09   ....X...........\n",
                     1});
    // Each ignore switch turns a difference into equality.
    struct Ignore {
        const char* sw;
        QByteArray left, right;
    } ignores[] = {
        {"/ic", "Hello\n", "hello\n"},
        {"/iw", "a b c\n", "abc\n"},
        {"/il", "   x\n", "x\n"},
        {"/it", "x   \n", "x\n"},
        {"/ie", "a\n\nb\n", "a\nb\n"},
        {"/ifl:1", "one\nsame\n", "two\nsame\n"},
        {"/ill:1", "same\none\n", "same\ntwo\n"},
        {"/icr:1-3", "abcdef\n", "xyzdef\n"},
        {"/iic://", "code // one\n", "code // two\n"},
    };
    for (const Ignore& i : ignores) {
        write("i1", i.left);
        write("i2", i.right);
        ChildResult r = run({"/f", "i1", "i2"});
        EXPECT_EQ(withoutBanner(r.out), different) << i.sw;
        EXPECT_EQ(r.code, 1) << i.sw;
        r = run({"/f", "i1", "i2", QString::fromLatin1(i.sw)});
        EXPECT_EQ(withoutBanner(r.out), equal) << i.sw;
        EXPECT_EQ(r.code, 0) << i.sw;
    }
    write("i1", "Hello\n");
    write("i2", "hello\n");
    // Parameters from the 20th on are not seen: "/ic" there changes nothing.
    QStringList twenty{"/f", "i1", "i2"};
    while (twenty.size() < 19) twenty << QStringLiteral("/x");
    twenty << QStringLiteral("/ic");
    cases.push_back({twenty, different, 1});
    twenty.insert(18, QStringLiteral("/ic"));
    cases.push_back({twenty, equal, 0});

    for (const Case& c : cases) {
        const ChildResult r = run(c.args);
        EXPECT_EQ(withoutBanner(r.out), c.lines) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    }
    // The switches changed settings for their runs only: a batch run never
    // writes the settings file.
    EXPECT_TRUE(QDir(path("cfg")).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::NoSort).isEmpty());
    EXPECT_TRUE(QDir(path("cfg/tandex")).entryList({QStringLiteral("*.ini")}, QDir::Files).isEmpty());
}

// A path into an archive compares the member it names, or ends with the
// not-found error when the archive holds no such member: a gzip or bzip2
// file holds only its one item, a packed tar the tar's members.
TEST_F(BatchRun, PathsIntoArchivesNameOneMemberOrNone) {
    QDir(tmp_.path()).mkpath(QStringLiteral("pack/dir"));
    write("pack/dir/m.txt", "a\nb\nc\n");
    write("pack/m.txt", "a\nb\nc\n");
    write("arch.ini", "[Tandex]\nArchiveExt=*.bz2;\n");
    // Made by the common tools, as a user's archives are.
    const QString script = "cd '" + path("pack") +
                           "' && zip -qr ../a.zip dir && tar cf ../a.tar dir && tar czf ../a.tar.gz dir"
                           " && tar cjf ../a.tar.bz2 dir && gzip -c m.txt > ../m.txt.gz"
                           " && tar --format=pax -czf ../pax.tar.gz dir && tar --format=pax -cjf ../pax.tar.bz2 dir"
                           " && bzip2 -c m.txt > ../m.txt.bz2";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);

    const QByteArray equal = "Files are equal\n";
    const auto notFound = [this](const char* name) {
        return "ERROR: File1 (" + path(name).toUtf8() + ") not found!\nERROR: OpenRead Error 2: File not found\n";
    };
    struct Case {
        const char* path;
        bool found;
    } cases[] = {
        // existing, missing and nested member
        {"a.zip/dir/m.txt", true}, {"a.zip/dir/none.txt", false}, {"a.zip/dir/m.txt/x", false},
        {"a.tar/dir/m.txt", true}, {"a.tar/dir/none.txt", false}, {"a.tar/dir/m.txt/x", false},
        {"m.txt.gz/m.txt", true}, {"m.txt.gz/none.txt", false}, {"m.txt.gz/dir/m.txt", false},
        {"m.txt.bz2/m.txt", true}, {"m.txt.bz2/none.txt", false}, {"m.txt.bz2/dir/m.txt", false},
        {"a.tar.gz/dir/m.txt", true}, {"a.tar.gz/no/such.txt", false},
        {"a.tar.gz/a.tar/dir/m.txt", false}, {"a.tar.bz2/dir/m.txt", true},
        {"a.tar.bz2/a.tar", false}, {"pax.tar.gz/dir/m.txt", true}, {"pax.tar.bz2/dir/m.txt", true},
    };
    for (const Case& c : cases) {
        const ChildResult r = run({"/f", path(c.path), "l1", "/IniFile=" + path("arch.ini")});
        EXPECT_EQ(withoutBanner(r.out), c.found ? equal : notFound(c.path)) << c.path;
        EXPECT_EQ(r.code, c.found ? 0 : 2) << c.path;
    }
}

// An archive named by itself is the file it is: two archives whose first
// members agree but whose other members differ are different files, as
// are an archive and its first member, and two zips of one tree at other
// levels. A gzip file is its content, so two of one content are equal;
// so is one that is a member of an archive. An empty file is empty.
TEST_F(BatchRun, ArchivesNamedByThemselvesAreComparedAsFiles) {
    QDir(tmp_.path()).mkpath(QStringLiteral("ar/c"));
    QDir(tmp_.path()).mkpath(QStringLiteral("ar/d"));
    QDir(tmp_.path()).mkpath(QStringLiteral("ar/t"));
    write("ar/c/m1", "same first\n");
    write("ar/d/m1", "same first\n");
    write("ar/c/m2", "second A\n");
    write("ar/d/m2", "second B\n");
    QByteArray text;
    for (int i = 0; i < 3000; ++i)
        text += "line " + QByteArray::number(i * 7 % 1000) + " of the tree\n";
    write("ar/t/text.txt", text);
    const QString script =
        "cd '" + path("ar") +
        "' && for x in c d; do (cd $x && zip -q ../$x.zip m1 m2 && zip -q ../$x.docx m1 m2"
        " && zip -q ../$x.xlsx m1 m2 && zip -q ../$x.jar m1 m2 && tar cf ../$x.tar m1 m2); done"
        " && cp c/m1 m1 && (cd t && zip -q -1 ../t1.zip text.txt && zip -q -9 ../t9.zip text.txt)"
        " && gzip -c c/m2 > g1.gz && gzip -9nc c/m2 > g2.gz && gzip -c d/m2 > g3.gz"
        " && gzip -c c.tar > c1.tar.gz && gzip -9nc c.tar > c2.tar.gz && gzip -c d.tar > d.tar.gz"
        " && tar cf gz.tar g1.gz c1.tar.gz && zip -q gz.zip g1.gz && : > e.gz && : > empty";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);
    ASSERT_NE(QFile(path("ar/t1.zip")).size(), QFile(path("ar/t9.zip")).size());
    struct Case {
        const char* left;
        const char* right;
        bool equal;
    } cases[] = {
        {"c.zip", "d.zip", false},        {"c.docx", "d.docx", false},
        {"c.xlsx", "d.xlsx", false},      {"c.jar", "d.jar", false},
        {"c.tar", "d.tar", false},        {"c.zip", "m1", false},
        {"t1.zip", "t9.zip", false},      {"c.zip", "c.zip", true},
        {"g1.gz", "g2.gz", true},         {"g1.gz", "g3.gz", false},
        {"c1.tar.gz", "c2.tar.gz", true}, {"c1.tar.gz", "d.tar.gz", false},
        {"c1.tar.gz", "c.tar", true},
        {"gz.tar/g1.gz", "g1.gz", true},  {"gz.tar/g1.gz", "g2.gz", true},
        {"g3.gz", "gz.tar/g1.gz", false}, {"gz.zip/g1.gz", "gz.tar/g1.gz", true},
        {"gz.tar/c1.tar.gz", "c.tar", true}, {"gz.tar/c1.tar.gz", "d.tar.gz", false},
        {"e.gz", "empty", true},          {"e.gz", "m1", false},
    };
    for (const Case& c : cases) {
        const QString left = "ar/" + QString::fromLatin1(c.left),
                      right = "ar/" + QString::fromLatin1(c.right);
        const ChildResult r = run({"/f", left, right});
        if (c.equal) {
            EXPECT_EQ(withoutBanner(r.out), "Files are equal\n") << c.left << " " << c.right;
        } else {
            EXPECT_TRUE(withoutBanner(r.out).startsWith("Files are different"))
                << c.left << " " << c.right;
        }
        EXPECT_EQ(r.code, c.equal ? 0 : 1) << c.left << " " << c.right;
    }
}

// Archives of one tree, made by GNU tar in each of its formats (from "."
// and from the names, and with its file of holes stored sparse), gzipped
// (its first header a pax header or a GNU long name too), by Python's
// tarfile and git archive, and zipped by bsdtar from ".", compare equal to
// the tree; with one file changed in the tree, that file differs.
TEST_F(BatchRun, ArchivesOfATreeCompareAsTheTree) {
    const QString tree = path("tree");
    ASSERT_TRUE(tree_fixture::makeTree(tree));
    const QString script =
        "cd '" + tree +
        "' && truncate -s 1M holes.bin && printf data | dd of=holes.bin bs=1 seek=600000 conv=notrunc 2>/dev/null"
        " && for f in gnu ustar pax; do tar --format=$f -cf ../$f.tar .; done"
        " && for f in gnu pax; do tar -S --format=$f -cf ../sparse-$f.tar .; done"
        " && { tar --format=v7 -cf ../v7.tar . 2>/dev/null; test $? = 2; }"
        " && mkdir ../v7 && tar -xf ../v7.tar -C ../v7 && tar -cf ../names.tar *"
        " && tar -czf ../t.tar.gz . && tar -czf ../t.tgz . && bsdtar --format=zip -cf ../bsd.zip ."
        " && tar --format=pax -czf ../pax.tar.gz ."
        " && { echo ./" + tree_fixture::longPath() + "; find . -mindepth 1 ! -name '*.txt'; find . -name '*.txt'; }"
        " | tar --format=gnu --no-recursion -czf ../long.tar.gz -T -"
        " && /usr/bin/python3 -c \"import tarfile; t = tarfile.open('../py.tar.gz', 'w:gz'); t.add('.'); t.close()\""
        " && git init -q ../repo && git --git-dir=../repo/.git --work-tree=. add -A"
        " && GIT_COMMITTER_DATE=@1700000000 git --git-dir=../repo/.git -c user.name=t -c user.email=t@t commit -qm t"
        " && git --git-dir=../repo/.git archive --format=tar.gz -o ../git.tar.gz HEAD"
        " && cp -a . ../git && rmdir ../git/empty_dir && find ../git -exec touch -h -d @1700000000 {} +"
        " && cp -a . ../changed && printf 'in sub, changed\n' > ../changed/sub/s.txt"
        " && tar -cf ../changed.tar -C ../changed . && tar --format=pax -czf ../changed.tar.gz -C ../changed .";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);
    for (const char* archive : {"gnu.tar", "ustar.tar", "pax.tar", "v7.tar", "names.tar", "t.tar.gz", "t.tgz",
                                "bsd.zip", "pax.tar.gz", "long.tar.gz", "py.tar.gz", "git.tar.gz", "sparse-gnu.tar",
                                "sparse-pax.tar"}) {
        // v7 holds no long name: its tree is what GNU tar makes of it. Git
        // keeps no empty folder, and gives every member its commit's time:
        // its tree has that time too, or a slow machine's second would pass
        // between the files and the commit.
        const QString against = std::strcmp(archive, "v7.tar") == 0     ? "v7"
                                : std::strcmp(archive, "git.tar.gz") == 0 ? "git"
                                                                          : "tree";
        ChildResult r = run({"/d", archive, against, "/cs", "/cc"});
        EXPECT_EQ(withoutBanner(r.out), "Folders are equal\n") << archive;
        EXPECT_EQ(r.code, 0) << archive;
        if (against != "tree") continue;
        r = run({"/d", archive, "changed", "/cs", "/cc"});
        EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 1 different files!\n") << archive;
        EXPECT_EQ(r.code, 1) << archive;
    }
    for (const char* archive : {"sparse-gnu.tar", "sparse-pax.tar"}) {
        const ChildResult r = run({"/f", QString::fromLatin1(archive) + "/holes.bin", "tree/holes.bin"});
        EXPECT_EQ(withoutBanner(r.out), "Files are equal\n") << archive;
        EXPECT_EQ(r.code, 0) << archive;
    }
    for (const char* archive : {"gnu.tar", "pax.tar.gz"}) {
        const char* changed = std::strcmp(archive, "gnu.tar") == 0 ? "changed.tar" : "changed.tar.gz";
        const ChildResult r = run({"/d", archive, changed, "/cs"});
        EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 1 different files!\n") << archive;
        EXPECT_EQ(r.code, 1) << archive;
    }
}

// A tar with one flipped bit in a header of a member in the middle (its
// name, size or mode), or cut inside that member (in its data, right
// after its header, at a block boundary of its data), packed by GNU tar
// and by Python, gzipped too: on either side, with or without "/cc", the
// job ends with the archive's error, never with "equal".
TEST_F(BatchRun, DamagedAndCutTarsEndTheJobWithTheirError) {
    const QString middle = QString(110, u'm') + ".bin";
    ASSERT_TRUE(QDir(tmp_.path()).mkpath("fold"));
    write("fold/a.txt", "alpha\n");
    write(("fold/" + middle).toUtf8().constData(), QByteArray(3000, 'x'));
    write("fold/c.txt", "cee\n");
    write("fold/d.txt", "dee\n");
    write("damage.py",
          "import gzip, sys, tarfile\n"
          "for tar in sys.argv[1:]:\n"
          "    whole = open(tar, 'rb').read()\n"
          "    m = [m for m in tarfile.open(tar) if m.name.endswith('.bin')][0]\n"
          "    main, data = m.offset_data - 512, m.offset_data\n"
          "    def put(name, content):\n"
          "        open(tar + '.' + name, 'wb').write(content)\n"
          "    for name, at, mask in (('name', 3, 2), ('size', 124 + 6, 1), ('mode', 100 + 4, 1)):\n"
          "        b = bytearray(whole)\n"
          "        b[main + at] ^= mask\n"
          "        put(name + '.tar', bytes(b))\n"
          "    for name, length in (('in-data', data + 1000), ('after-header', data), ('at-block', data + 1024)):\n"
          "        put(name + '.tar', whole[:length])\n"
          "    put('size.tar.gz', gzip.compress(open(tar + '.size.tar', 'rb').read()))\n"
          "    put('in-data.tar.gz', gzip.compress(whole[:data + 1000]))\n"
          "    put('main', str(main).encode())\n");
    const QString script = "cd '" + tmp_.path() +
                           "' && tar --format=gnu -cf gnu.tar -C fold ."
                           " && /usr/bin/python3 -c \"import tarfile; t = tarfile.open('py.tar', 'w'); t.add('fold', '.'); t.close()\""
                           " && /usr/bin/python3 damage.py gnu.tar py.tar";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);
    for (const char* tar : {"gnu.tar", "py.tar"}) {
        const ChildResult r = run({"/d", tar, "fold", "/cs", "/cc"});
        EXPECT_EQ(withoutBanner(r.out), "Folders are equal\n") << tar;
        for (const char* damage : {"name.tar", "size.tar", "mode.tar", "in-data.tar", "after-header.tar",
                                   "at-block.tar", "size.tar.gz", "in-data.tar.gz"}) {
            const QString damaged = QString::fromLatin1(tar) + '.' + damage;
            for (const QStringList& args : {QStringList{"/d", damaged, "fold", "/cs"},
                                            QStringList{"/d", "fold", damaged, "/cs"},
                                            QStringList{"/d", damaged, "fold", "/cs", "/cc"},
                                            QStringList{"/d", "fold", damaged, "/cs", "/cc"}}) {
                const ChildResult r = run(args);
                EXPECT_TRUE(withoutBanner(r.out).startsWith("ERROR: Tar archive Error: Invalid Tar - "))
                    << args.join(' ').toStdString() << ": " << r.out.toStdString();
                EXPECT_EQ(r.code, 9) << args.join(' ').toStdString();
            }
        }
    }
    const ChildResult r = run({"/d", "gnu.tar.size.tar", "fold"});
    QFile main(path("gnu.tar.main"));
    ASSERT_TRUE(main.open(QIODevice::ReadOnly));
    EXPECT_EQ(withoutBanner(r.out),
              "ERROR: Tar archive Error: Invalid Tar - the header at byte " + main.readAll() + " is damaged\n");
    const ChildResult cut = run({"/d", "fold", "gnu.tar.in-data.tar"});
    EXPECT_EQ(withoutBanner(cut.out),
              "ERROR: Tar archive Error: Invalid Tar - the data of \"./" + middle.toUtf8() +
                  "\" runs past the end of the archive\n");
}

// No member is left out of a comparison or given a size it does not have:
// archives that hold names from the root (tar -P, bsdtar -P, Python), a
// member of a type no tool defines, a hard link spelled "d//x", names with
// ".." steps, and gzip files whose stored name is absolute, climbs or is
// empty or which hold two members compare equal, on either side, with and
// without "/cc", to the folder GNU tar, unzip or gzip -dc make of them,
// and not equal to one that differs or is empty. Damage the tools refuse
// (a zip whose local header disagrees with its central one, a cut or
// damaged bzip2 file) ends the job with its format's error.
TEST_F(BatchRun, MembersCompareAsTheStandardToolsExtractThem) {
    ASSERT_TRUE(QDir(tmp_.path()).mkpath("m/src/pkg"));
    ASSERT_TRUE(QDir(tmp_.path()).mkpath("m/empty"));
    write("m/src/pkg/one.py", "print(1)\n");
    write("m/src/pkg/two.py", "print(2)\n");
    write("m/bz.ini", "[Tandex]\nArchiveExt=*.bz2;\n");
    const QString make =
        "import gzip, io, os, sys, tarfile, zipfile\n"
        "def tar(path, changed):\n"
        "    with tarfile.open(path, 'w', format=tarfile.GNU_FORMAT) as t:\n"
        "        for name, data, kind, link in [('/abs.txt', b'abs', tarfile.REGTYPE, ''),\n"
        "                ('odd.bin', b'vendor ' + changed, b'Z', ''), ('d/x', b'linked', tarfile.REGTYPE, ''),\n"
        "                ('h', b'', tarfile.LNKTYPE, 'd//x'), ('h2', b'', tarfile.LNKTYPE, 'd/./x')]:\n"
        "            i = tarfile.TarInfo(name); i.type = kind; i.linkname = link; i.size = len(data)\n"
        "            i.mtime = 1700000000; t.addfile(i, io.BytesIO(data))\n"
        "tar('odd.tar', b'one'); tar('odd2.tar', b'two')\n"
        "def zipped(path, changed):\n"
        "    with zipfile.ZipFile(path, 'w') as z:\n"
        "        for name in ['../up.py', '/abs.txt', 'a/../b.txt']:\n"
        "            z.writestr(zipfile.ZipInfo(name, (2024, 1, 1, 0, 0, 0)), name.encode() + changed)\n"
        "zipped('up.zip', b''); zipped('up2.zip', b'!')\n"
        "def gz(path, name, data, members=1):\n"
        "    out = b''\n"
        "    for _ in range(members):\n"
        "        b = io.BytesIO()\n"
        "        with gzip.GzipFile(name, 'wb', 9, b, mtime=1704067200) as g: g.write(data)\n"
        "        out += b.getvalue()\n"
        "    if not name: out = out[:3] + bytes([out[3] | 8]) + out[4:10] + b'\\0' + out[10:]\n"
        "    open(path, 'wb').write(out)\n"
        "for path, name in [('abs', '/etc/abs.txt'), ('up', '../up.txt'), ('noname', ''), ('two', 'two.txt')]:\n"
        "    for suffix, data in [('', b'content\\n' * 500), ('2', b'other\\n' * 500)]:\n"
        "        gz(path + suffix + '.gz', name, data, 2 if path == 'two' else 1)\n"
        "    listed = {'abs': 'abs.txt', 'up': 'up.txt', 'noname': 'unknown', 'two': 'two.txt'}[path]\n"
        "    os.makedirs('x-' + path + '.gz')\n"
        "    target = 'x-' + path + '.gz/' + listed\n"
        "    open(target, 'wb').write(gzip.decompress(open(path + '.gz', 'rb').read()))\n"
        "    os.utime(target, (1704067200, 1704067200))\n"
        "with zipfile.ZipFile('lfh.zip', 'w', zipfile.ZIP_DEFLATED) as z: z.writestr('f.txt', b'file data ' * 50)\n"
        "d = bytearray(open('lfh.zip', 'rb').read()); d[14] ^= 1; open('lfh.zip', 'wb').write(d)\n"
        "os.makedirs('x-lfh'); open('x-lfh/f.txt', 'wb').write(b'file data ' * 50)\n";
    const QString script =
        "cd '" + path("m") + "' && tar -cPf abs.tar \"$PWD/src\" && bsdtar -cPf bsdabs.tar \"$PWD/src\""
        " && /usr/bin/python3 -c \"$0\""
        " && for a in abs.tar bsdabs.tar odd.tar; do mkdir x-$a && tar -xf $a -C x-$a || exit 1; done"
        " && mkdir x-up.zip && (cd x-up.zip && unzip -qo ../up.zip; [ $? -le 1 ])"
        " && printf 'one\\n' | bzip2 > two.txt.bz2 && printf 'two\\n' | bzip2 >> two.txt.bz2"
        " && head -c 30 two.txt.bz2 > cut.txt.bz2 && tar -cjf t.tar.bz2 src && head -c 100 t.tar.bz2 > cut.tar.bz2";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script, make}), 0);
    const QByteArray equal = "Folders are equal\n";
    struct Case {
        const char* archive;
        const char* folder;
        QByteArray verdict;
    } cases[] = {
        {"abs.tar", "x-abs.tar", equal},
        {"bsdabs.tar", "x-bsdabs.tar", equal},
        {"odd.tar", "x-odd.tar", equal},
        {"up.zip", "x-up.zip", equal},
        {"abs.gz", "x-abs.gz", equal},
        {"up.gz", "x-up.gz", equal},
        {"noname.gz", "x-noname.gz", equal},
        {"two.gz", "x-two.gz", equal},
        {"abs.tar", "empty", "Folders are NOT equal: 2 different files!\n"},
        {"up.zip", "empty", "Folders are NOT equal: 3 different files!\n"},
        {"abs.gz", "empty", "Folders are NOT equal: 1 different files!\n"},
        {"noname.gz", "empty", "Folders are NOT equal: 1 different files!\n"},
        {"two.gz", "empty", "Folders are NOT equal: 1 different files!\n"},
        {"lfh.zip", "x-lfh", "ERROR: ZIP archive Error: Invalid Local File Header entry - the local header of "
                             "\"f.txt\" names another compression method or CRC-32 than the central directory\n"},
    };
    for (const Case& c : cases) {
        // Damage is found where the member is read: only "/cc" reads it.
        const bool readOnly = QByteArray(c.archive) == "lfh.zip";
        for (const bool content : {false, true}) {
            if (readOnly && !content) continue;
            for (const bool left : {true, false}) {
                QStringList args{"/d", "m/" + QString::fromLatin1(left ? c.archive : c.folder),
                                 "m/" + QString::fromLatin1(left ? c.folder : c.archive), "/cs"};
                if (content) args << "/cc";
                const ChildResult r = run(args);
                EXPECT_EQ(withoutBanner(r.out), c.verdict) << args.join(' ').toStdString();
                EXPECT_EQ(r.code, c.verdict == equal ? 0 : c.verdict.startsWith("ERROR") ? 9 : 1)
                    << args.join(' ').toStdString();
            }
        }
    }
    // Archives that differ only in a member the listing once left out.
    for (const auto& [one, other] : {std::pair{"odd.tar", "odd2.tar"}, std::pair{"up.zip", "up2.zip"},
                                     std::pair{"abs.gz", "abs2.gz"}, std::pair{"up.gz", "up2.gz"},
                                     std::pair{"noname.gz", "noname2.gz"}, std::pair{"two.gz", "two2.gz"}}) {
        const ChildResult r = run({"/d", "m/" + QString::fromLatin1(one), "m/" + QString::fromLatin1(other), "/cs", "/cc"});
        EXPECT_TRUE(withoutBanner(r.out).startsWith("Folders are NOT equal")) << one << ": " << r.out.toStdString();
        EXPECT_EQ(r.code, 1) << one;
    }
    // A bzip2 file (once listed at no bytes), and cut ones (once members
    // of no bytes), where the settings make bzip2 files archives.
    const QString ini = "/IniFile=" + path("m/bz.ini");
    ASSERT_TRUE(QDir(tmp_.path()).mkpath("m/x-bz"));
    write("m/x-bz/two.txt", "one\ntwo\n");
    const ChildResult whole = run({"/d", "m/two.txt.bz2", "m/x-bz", "/cs", "/cc", "/ld", ini});
    EXPECT_TRUE(withoutBanner(whole.out).contains("          8  ----  two.txt\n")) << whole.out.toStdString();
    for (const char* cut : {"cut.txt.bz2", "cut.tar.bz2"}) {
        for (const QStringList& args : {QStringList{"/d", "m/" + QString::fromLatin1(cut), "m/empty", "/cs", ini},
                                        QStringList{"/d", "m/src", "m/" + QString::fromLatin1(cut), "/cs", "/cc", ini}}) {
            const ChildResult r = run(args);
            EXPECT_EQ(withoutBanner(r.out),
                      "ERROR: Bzip2 archive Error: Invalid Bzip2 - the data ends before the end of its stream\n")
                << args.join(' ').toStdString();
            EXPECT_EQ(r.code, 9) << args.join(' ').toStdString();
        }
        // Read as a file, it is there, but cannot be read.
        const ChildResult r = run({"/f", "m/" + QString::fromLatin1(cut), "l1", ini});
        EXPECT_EQ(withoutBanner(r.out), "ERROR: File1 (m/" + QByteArray(cut) +
                                            ") cannot be read!\nERROR: Bzip2 archive Error: Invalid Bzip2 - the data "
                                            "ends before the end of its stream\n");
        EXPECT_EQ(r.code, 2);
    }
}

// "/ld" numbers the file's lines: a line longer than the maximum line
// length takes several rows but one number.
TEST_F(BatchRun, ListedLinesCarryTheFilesLineNumbers) {
    write("long1", "a\n" + QByteArray(1500, 'x') + "\nb\n");
    write("long2", "a\n" + QByteArray(1500, 'x') + "\nc\n");
    const ChildResult r = run({"/f", "long1", "long2", "/ld"});
    EXPECT_EQ(withoutBanner(r.out), "Files are different: 1 different lines!\nFile1: " + path("long1").toUtf8() +
                                        "\nFile2: " + path("long2").toUtf8() + "\n1:   3: b\n2:   3: c\n");
    EXPECT_EQ(r.code, 1);
}

// Folder pairs L<n>/R<n>; every file has one fixed time unless a case
// moves it, so only what a case changes differs.
TEST_F(BatchRun, FolderResultsAndExitCodes) {
    // The listing shows file times in the zone of the child.
    qputenv("TZ", "UTC");
    const QDateTime fixed = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10), Qt::UTC);
    const auto put = [&](const char* name, const QByteArray& bytes, int secondsLater = 0) {
        const QString file = path(name);
        QDir().mkpath(QFileInfo(file).path());
        write(name, bytes);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(fixed.addSecs(secondsLater), QFileDevice::FileModificationTime));
    };
    put("L1/a.txt", "same");
    put("R1/a.txt", "same");
    put("L2/a.txt", "left");
    put("R2/a.txt", "right!");
    put("L2/b.txt", "b");
    put("R2/b.txt", "b");
    put("R2/c.txt", "only right");
    put("L3/s/f", "a");
    put("R3/s/f", "bb");
    put("L4/f", "abc");
    put("R4/f", "abd");
    put("L5/f", "abc");
    put("R5/f", "abc", 60);
    put("L6/f", "abc");
    put("R6/f", "abc");
    QFile(path("R6/f")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    put("L7/f", "abc");
    put("R7/f", "abc");
    put("R7/g", "abc");
    put("L8/x.c", "left");
    put("R8/x.c", "right!");
    put("L8/y.txt", "y");
    put("R8/y.txt", "y");
    put("L9/tmp1/f", "left");
    put("R9/tmp1/f", "right!");
    put("L9/f", "f");
    put("R9/f", "f");
    // Folders named like archives.
    put("L10.tar/a.txt", "same");
    put("R10.zip/a.txt", "same");
    // Packed tars and a packed file the archive list does not name, and a
    // link whose target is missing, on disk and in archives of the folder.
    const QString script = "cd '" + tmp_.path() +
                           "' && tar cjf t.tar.bz2 L1 && tar cJf t.tar.xz L1 && bzip2 -kc L1/a.txt > a.bz2"
                           " && mkdir D && ln -s nowhere D/dang && touch -h -d @1714979290 D/dang"
                           " && tar cf D.tar D && zip -qry D.zip D";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);

    struct Case {
        QStringList args;
        QByteArray lines;
        int code;
    };
    const QByteArray equal = "Folders are equal\n";
    const QByteArray one = "Folders are NOT equal: 1 different files!\n";
    const QByteArray missing = "ERROR: Error 3: Path not found\n";
    const QByteArray notArchive = "ERROR: File is not a ZIP archive or not supported!\n";
    const Case cases[] = {
        {{"/d", "L1", "R1"}, equal, 0},
        {{"/d", "L2", "R2"}, "Folders are NOT equal: 2 different files!\n", 1},
        {{"/d", "nope", "R1"}, missing, 9},
        {{"/d", "L1", "nope"}, missing, 9},
        {{"/d", "L3", "R3"}, equal, 0},
        {{"/d", "L3", "R3", "/cs"}, one, 1},
        {{"/D", "L3", "R3", "/CS"}, one, 1},
        {{"/d", "L4", "R4"}, equal, 0},
        {{"/d", "L4", "R4", "/cc"}, one, 1},
        {{"/d", "L5", "R5"}, one, 1},
        {{"/d", "L5", "R5", "/it"}, equal, 0},
        {{"/d", "L6", "R6"}, one, 1},
        {{"/d", "L6", "R6", "/ia"}, equal, 0},
        {{"/d", "L7", "R7"}, one, 1},
        {{"/d", "L7", "R7", "/ol"}, equal, 0},
        // "/ep" without patterns excludes nothing: it never takes "/ip"'s.
        {{"/d", "L8", "R8", "/ip:*.c", "/ep"}, one, 1},
        {{"/d", "L8", "R8", "/ip:*.txt"}, equal, 0},
        {{"/d", "L8", "R8", "/ep:*.c"}, equal, 0},
        {{"/d", "L9", "R9", "/cs"}, one, 1},
        {{"/d", "L9", "R9", "/cs", "/ef:tmp*"}, equal, 0},
        // No stored profile for the user and host: said as such, nothing contacted.
        {{"/d", "L1", "ftp://ux@127.0.0.1:2721/"}, "ERROR: A profile for this user name and host name is not available!\n", 9},
        {{"/d", "ftp://ux@127.0.0.1:2721/", "R1"}, "ERROR: A profile for this user name and host name is not available!\n", 9},
        {{"/d", "L10.tar", "R10.zip"}, equal, 0},
        {{"/f", "L10.tar/a.txt", "R10.zip/a.txt"}, "Files are equal\n", 0},
        {{"/d", "t.tar.bz2", "L1"}, notArchive, 9},
        {{"/d", "L1", "t.tar.xz"}, notArchive, 9},
        {{"/d", "a.bz2", "L1"}, notArchive, 9},
        {{"/d", "D.tar/D", "D", "/cc"}, equal, 0},
        {{"/d", "D", "D.tar/D", "/cc"}, equal, 0},
        {{"/d", "D.zip/D", "D"}, equal, 0},
    };
    for (const Case& c : cases) {
        const ChildResult r = run(c.args);
        EXPECT_EQ(withoutBanner(r.out), c.lines) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString();
    }
    const ChildResult r = run({"/d", "L2", "R2", "/ld"});
    // The roots as the run made them absolute; two lines per differing row.
    EXPECT_EQ(withoutBanner(r.out).toStdString(),
              ("Folders are NOT equal: 2 different files!\nFolder1: " + path("L2/").toUtf8() +
                                        "\nFolder2: " + path("R2/").toUtf8() +
                                        "\n1:   1:   [File not found]                             c.txt"
                                        "\n2:   1:             10 06.05.2024 07:08:10 a---  c.txt"
                                        "\n1:   2:              4 06.05.2024 07:08:10 a---  a.txt"
                                        "\n2:   2:              6 06.05.2024 07:08:10 a---  a.txt\n")
                  .toStdString());
    EXPECT_EQ(r.code, 1);
}

// A window run without a display ends with one line that says why, and
// the exit code of invalid parameters; the batch commands need none.
TEST_F(BatchRun, WithoutADisplayTheWindowRunEndsWithOneLine) {
    const QStringList variants[] = {{}, {"DISPLAY=:987654"}, {"WAYLAND_DISPLAY=tandex-none-987654"}};
    for (const QStringList& variant : variants) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        env.insert("XDG_CONFIG_HOME", path("cfg"));
        for (const QString& v : variant) env.insert(v.section('=', 0, 0), v.section('=', 1));
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(tmp_.path());
        p.start(TANDEX_EXE, {});
        ASSERT_TRUE(p.waitForFinished(60000)) << variant.join(' ').toStdString();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        EXPECT_EQ(p.exitStatus(), QProcess::NormalExit) << variant.join(' ').toStdString();
        EXPECT_EQ(p.exitCode(), 9) << variant.join(' ').toStdString();
        EXPECT_TRUE(err.startsWith("ERROR: No display") && err.endsWith("\"/f\", \"/d\" and \"/?\" work without one\n") &&
                    err.count('\n') == 1)
            << err.toStdString();
        EXPECT_TRUE(p.readAllStandardOutput().isEmpty());
    }
}

// A link to a folder already on the walk's path (the root itself, or a
// parent) is never walked on either side: the rest of the tree is compared.
// The link is an entry of its side all the same: on one side only it makes
// the folders differ, as "Only in" does for diff; the same link on both
// sides is equal.
TEST_F(BatchRun, LinksBackUpTheTreeAreEntriesThatAreNeverWalked) {
    struct Link {
        const char* at;
        const char* target;
    };
    const Link links[] = {{"loop", "."}, {"x/up", ".."}};
    const struct {
        const char* sides;
        bool left, right;
    } placements[] = {{"left", true, false}, {"right", false, true}, {"both", true, true}};
    int n = 0;
    for (const Link& link : links) {
        for (const auto& at : placements) {
            for (const bool differ : {false, true}) {
                const QString tree = QStringLiteral("t%1/").arg(n++);
                for (const char* side : {"L", "R"}) {
                    QDir().mkpath(path(qPrintable(tree + side + "/x")));
                    QDir().mkpath(path(qPrintable(tree + side + "/y")));
                    write(qPrintable(tree + side + "/x/a"), "a");
                    write(qPrintable(tree + side + "/c"), "c");
                    write(qPrintable(tree + side + "/y/b"), differ && side[0] == 'R' ? "B" : "b");
                    if ((side[0] == 'L' && at.left) || (side[0] == 'R' && at.right)) {
                        const QByteArray made = QFile::encodeName(path(qPrintable(tree + side + "/" + link.at)));
                        ASSERT_EQ(::symlink(link.target, made.constData()), 0);
                        // Made a second apart, the two links would differ by their times.
                        const timespec stamp[2] = {{1'600'000'000, 0}, {1'600'000'000, 0}};
                        ASSERT_EQ(::utimensat(AT_FDCWD, made.constData(), stamp, AT_SYMLINK_NOFOLLOW), 0);
                    }
                }
                const ChildResult r = run({"/d", tree + "L", tree + "R", "/cs", "/cc"});
                const std::string what = std::string(link.at) + " on " + at.sides + (differ ? ", y/b differs" : "");
                const int differences = (differ ? 1 : 0) + (at.left != at.right ? 1 : 0);
                const QString verdict = differences
                                            ? QString("Folders are NOT equal: %1 different files!\n").arg(differences)
                                            : QString("Folders are equal\n");
                EXPECT_EQ(withoutBanner(r.out), verdict.toUtf8())
                    << what;
                EXPECT_EQ(r.code, differences ? 1 : 0) << what;
            }
        }
    }
}

// A link to a folder is walked on either side: GNU tar and Info-ZIP store
// it as a link member, which the archive's listing looks through to the
// folder it leads to, as the local walk looks through the link and as
// diff -r looks through both after tar -x. A link back up the walk's path
// is the link itself on both sides. So a tree equals its own archive, with
// the archive on either side and for a file read through a linked folder;
// a file changed since is a difference wherever a link shows it, as
// diff -rq of the extracted tree counts it (y/b, ylink/b and bl).
TEST_F(BatchRun, ATreeWithLinksToFoldersEqualsItsOwnArchive) {
    for (const char* folder : {"T/x", "T/y/z"}) QDir().mkpath(path(folder));
    write("T/x/a", "a");
    write("T/y/b", "b");
    write("T/y/z/c", "c");
    const struct {
        const char* at;
        const char* target;
    } links[] = {{"ylink", "y"}, {"x/over", "../y/z"}, {"x/up", ".."}, {"bl", "y/b"}};
    for (const auto& link : links) {
        const QByteArray made = QFile::encodeName(path("T/") + link.at);
        ASSERT_EQ(::symlink(link.target, made.constData()), 0);
    }
    ASSERT_EQ(QProcess::execute("sh", {"-c", "cd '" + tmp_.path() +
                                                 "' && tar -czf t.tgz -C T . && cd T && zip -qry ../t.zip ."}),
              0);
    const QByteArray equal = "Folders are equal\n";
    const QStringList sw = {"/cs", "/cc", "/ia", "/it"};
    for (const char* archive : {"t.tgz", "t.zip"}) {
        for (const QStringList& args :
             {QStringList{"/d", archive, "T"} + sw, QStringList{"/d", "T", archive} + sw}) {
            const ChildResult r = run(args);
            EXPECT_EQ(withoutBanner(r.out), equal) << args.join(' ').toStdString();
            EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        }
        for (const QStringList& args : {QStringList{"/f", QString(archive) + "/ylink/z/c", "T/y/z/c"},
                                        QStringList{"/f", "T/y/z/c", QString(archive) + "/x/over/c"}}) {
            const ChildResult r = run(args);
            EXPECT_EQ(withoutBanner(r.out), "Files are equal\n") << args.join(' ').toStdString();
            EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
        }
    }
    write("T/y/b", "B");
    for (const QStringList& args : {QStringList{"/d", "t.tgz", "T"} + sw, QStringList{"/d", "T", "t.zip"} + sw}) {
        const ChildResult r = run(args);
        EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 3 different files!\n") << args.join(' ').toStdString();
        EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
    }
}

// Local names are bytes: one that is not UTF-8 is compared under its own
// name, never under a look-alike, and is shown with "\xNN".
TEST_F(BatchRun, FolderNamesThatAreNotUtf8AreComparedAsTheirBytes) {
    qputenv("TZ", "UTC");
    const auto put = [&](const QByteArray& rel, const QByteArray& bytes) {
        const QByteArray file = QFile::encodeName(tmp_.path()) + '/' + rel;
        for (qsizetype slash = file.indexOf('/', 1); slash >= 0;
             slash = file.indexOf('/', slash + 1))
            ::mkdir(file.left(slash).constData(), 0755);
        const int fd = ::open(file.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0) << file.constData();
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
        const timespec stamp[2] = {{1714979290, 0}, {1714979290, 0}};  // 06.05.2024 07:08:10 UTC
        ASSERT_EQ(::utimensat(AT_FDCWD, file.constData(), stamp, 0), 0);
    };
    // Latin-1, a cut sequence, a folder and a file inside it, and a byte
    // beside the replacement character it would decode to.
    const QByteArray names[] = {"caf\xe9.txt", "bad\xc3(.txt", "d\xe9/f\xe9", "x\xff.txt",
                                "x\xef\xbf\xbd.txt"};
    for (const char* side : {"L/", "R/", "R2/"})
        for (const QByteArray& name : names)
            put(side + name, "content of " + name.toHex());
    put("R2/new\xe9.txt", "only right");

    // GNU tar keeps the bytes in every format: its archives of the tree
    // are the tree.
    const QString pack = "cd '" + tmp_.path() +
                         "' && tar --format=gnu -cf gnu.tar -C L . && tar --format=pax -cf pax.tar -C L ."
                         " && tar --format=pax -czf pax.tar.gz -C L .";
    ASSERT_EQ(QProcess::execute("sh", {"-c", pack}), 0);
    for (const QStringList& args :
         {QStringList{"/d", "L", "R", "/cc"}, QStringList{"/d", "L", "R"}, QStringList{"/d", "gnu.tar", "L", "/cc"},
          QStringList{"/d", "pax.tar", "R", "/cc"}, QStringList{"/d", "L", "pax.tar.gz", "/cc"}}) {
        const ChildResult r = run(args);
        EXPECT_EQ(withoutBanner(r.out), "Folders are equal\n") << args.join(' ').toStdString();
        EXPECT_EQ(r.code, 0) << args.join(' ').toStdString();
    }
    const ChildResult r = run({"/d", "L", "R2", "/cc", "/ld"});
    EXPECT_EQ(withoutBanner(r.out).toStdString(),
              ("Folders are NOT equal: 1 different files!\nFolder1: " + path("L/").toUtf8() +
               "\nFolder2: " + path("R2/").toUtf8() +
               "\n1:   1:   [File not found]                             new\\xE9.txt"
               "\n2:   1:             10 06.05.2024 07:08:10 a---  new\\xE9.txt\n")
                  .toStdString());
    EXPECT_EQ(r.code, 1);
}

// A folder job starts from the stored session, as the folder window does
// (here its filter drops files under 5 bytes), and writes the compare log.
TEST_F(BatchRun, AFolderJobTakesTheStoredSessionAndWritesTheCompareLog) {
    QDir(tmp_.path()).mkpath(QStringLiteral("L"));
    QDir(tmp_.path()).mkpath(QStringLiteral("R"));
    write("L/small", "ab");
    write("R/small", "xy");
    write("L/large", "0123456789");
    write("R/large", "0123456789");
    QStringList session(38, QStringLiteral("0"));
    session[16] = "1";  // exclude files smaller than
    session[18] = "5";  // 5 bytes
    const QByteArray sessionLine =
        "FCSessData[0]=X->" + session.join(QChar(0x1E)).toUtf8() + "\x1E" + "X\n";
    const struct {
        const char* ini;
        QByteArray settings;
        QByteArray lines;
        int code;
        const char* logged;
    } cases[] = {
        {"log.ini", "[Tandex]\nFCGenLog=1\n", "Folders are NOT equal: 1 different files!\n", 1, "NOT Equal"},
        {"session.ini", "[Tandex]\nFCGenLog=1\n" + sessionLine, "Folders are equal\n", 0, "large"},
    };
    for (const auto& c : cases) {
        write(c.ini, c.settings);
        const ChildResult r = run({"/d", "L", "R", "/cc", "/it", "/IniFile=" + path(c.ini)});
        EXPECT_EQ(withoutBanner(r.out), c.lines) << c.ini;
        EXPECT_EQ(r.code, c.code) << c.ini;
        QFile log(path(c.ini).replace(".ini", ".log0"));
        ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << c.ini;
        const QByteArray text = log.readAll();
        EXPECT_TRUE(text.contains(c.logged)) << c.ini << text.toStdString();
        EXPECT_EQ(text.contains("small"), c.code == 1) << c.ini;
    }
}

// A compare log that cannot be written is said on the console, after the
// verdict, which keeps its exit code; the previous run's log stays as it
// was. The log's name taken by a folder fails on any machine; a full file
// system needs a small tmpfs, which only root may mount.
TEST_F(BatchRun, ACompareLogThatCannotBeWrittenIsSaidOnTheConsole) {
    QDir(tmp_.path()).mkpath(QStringLiteral("L"));
    QDir(tmp_.path()).mkpath(QStringLiteral("R"));
    write("L/f", "abc");
    write("R/f", "abd");
    QDir(tmp_.path()).mkpath(QStringLiteral("taken/t.log0"));
    QDir(tmp_.path()).mkpath(QStringLiteral("full"));
    const QString full = path("full");
    const bool mounted =
        ::geteuid() == 0 && ::mount("tandex-test", QFile::encodeName(full).constData(), "tmpfs", 0, "size=64k") == 0;
    if (mounted) {
        write("full/t.ini", "");
        write("full/t.log0", "previous run");
        // Filled to the last block: the new log finds no room.
        QFile filler(path("full/filler"));
        ASSERT_TRUE(filler.open(QIODevice::WriteOnly));
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size() && filler.flush()) {
        }
        filler.close();
    }
    const struct {
        const char* ini;
        const char* cause;
        bool runs;
    } cases[] = {
        {"taken/t.ini", "Error 5", true},
        {"full/t.ini", "Error 112", mounted},
    };
    for (const auto& c : cases) {
        if (!c.runs) continue;
        const QString log = path(c.ini).replace(".ini", ".log0");
        const ChildResult r = run({"/d", "L", "R", "/cc", "/it", "/IniFile=" + path(c.ini)});
        const QList<QByteArray> lines = withoutBanner(r.out).split('\n');
        ASSERT_GE(lines.size(), 2) << c.ini;
        EXPECT_EQ(lines[0], "Folders are NOT equal: 1 different files!") << c.ini;
        EXPECT_TRUE(lines[1].startsWith("ERROR: Failed to open/write the Logfile: " + log.toUtf8() + " (")) << c.ini;
        EXPECT_TRUE(lines[1].contains(c.cause)) << c.ini << " " << lines[1].toStdString();
        EXPECT_EQ(r.code, 1) << c.ini;
    }
    if (mounted) {
        QFile previous(path("full/t.log0"));
        EXPECT_TRUE(previous.open(QIODevice::ReadOnly));
        EXPECT_EQ(previous.readAll(), "previous run");
        ::umount2(QFile::encodeName(full).constData(), MNT_DETACH);
    }
    // Written, the log says nothing on the console.
    const ChildResult r = run({"/d", "L", "R", "/cc", "/it"});
    EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 1 different files!\n");
}

// What cannot be read ends the job with its error, never with a verdict,
// and without a question.
TEST_F(BatchRun, UnreadableEntriesEndTheFolderJobWithAnError) {
    if (::geteuid() == 0) {
        RunAsNobody({TANDEX_EXE}, {TANDEX_CORE_LIBRARY});
        return;
    }
    QDir(tmp_.path()).mkpath(QStringLiteral("L/s"));
    QDir(tmp_.path()).mkpath(QStringLiteral("R/s"));
    write("L/f", "abc");
    write("R/f", "abd");
    write("L/s/g", "g");
    write("R/s/g", "g");
    ASSERT_TRUE(QFile(path("L/f")).setPermissions({}));
    ChildResult r = run({"/d", "L", "R", "/cc", "/it"});
    EXPECT_EQ(withoutBanner(r.out), "ERROR: Error 5: File access denied\n");
    EXPECT_EQ(r.code, 9);
    ASSERT_TRUE(QFile(path("L/f")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    write("L/f", "abd");
    ASSERT_TRUE(QFile(path("L/s")).setPermissions({}));
    r = run({"/d", "L", "R", "/cs", "/it"});
    EXPECT_EQ(withoutBanner(r.out), "ERROR: Error 5: File access denied\n");
    EXPECT_EQ(r.code, 9);
    QFile(path("L/s")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // The left root itself: an empty walk is no empty folder.
    ASSERT_TRUE(QFile(path("L")).setPermissions({}));
    r = run({"/d", "L", "R", "/cs", "/it"});
    EXPECT_EQ(withoutBanner(r.out), "ERROR: Error 5: File access denied\n");
    EXPECT_EQ(r.code, 9);
    QFile(path("L")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A folder listing that an FTP server breaks off half-way is read again on
// a new connection, or ends the job with its error: the files of a listing
// never read are never "equal", whichever side the server is on and
// whatever the switches.
TEST_F(BatchRun, AnFtpListingTheServerBreaksOffIsReadAgainOrEndsTheJob) {
    const QDateTime fixed = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10), Qt::UTC);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QDir(tmp_.path()).mkpath(QFileInfo(name).path());
        QFile f(tmp_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        ASSERT_TRUE(f.setFileTime(fixed, QFileDevice::FileModificationTime));
    };
    // 300 files on the server, three of them otherwise in L (and in Top/t).
    for (int i = 0; i < 300; ++i) {
        const QString name = QString("f%1.txt").arg(i);
        const QByteArray bytes = i == 7 || i == 150 || i == 299 ? "changed " + name.toUtf8() : name.toUtf8();
        put("srv/t/" + name, name.toUtf8());
        put("L/" + name, bytes);
        put("Top/t/" + name, bytes);
    }
    const QByteArray three = "Folders are NOT equal: 3 different files!\n";
    const QByteArray reset = "ERROR: Error 10054: The connection was reset by the remote host\n";
    struct Case {
        QStringList server;
        QString remote, local;
        QStringList switches;
        QByteArray lines;
        int code;
    } cases[] = {
        {{}, "/t/", "L", {"/cc"}, three, 1},
        {{"--drop-list", "/t"}, "/t/", "L", {"/cc"}, three, 1},
        {{"--drop-list", "/t"}, "/t/", "L", {}, three, 1},
        {{"--drop-list", "/t", "--drop-list-times", "-1"}, "/t/", "L", {"/cc"}, reset, 9},
        {{"--drop-list", "/t", "--drop-list-times", "-1"}, "/t/", "L", {}, reset, 9},
        {{"--drop-list", "/t", "--drop-list-times", "-1", "--cut-list"}, "/t/", "L", {"/cc"},
         "ERROR: Socket Error: 426 Internal error; transfer aborted.\n", 9},
        {{"--drop-list", "/"}, "/", "Top", {"/cc", "/cs"}, three, 1},
        {{"--drop-list", "/t", "--drop-list-times", "-1"}, "/", "Top", {"/cc", "/cs"}, reset, 9},
        {{"--drop-list", "/", "--drop-list-times", "-1"}, "/", "Top", {"/cc", "/cs"}, reset, 9},
    };
    for (const Case& c : cases) {
        for (const bool ftpLeft : {true, false}) {
            const std::string shown = c.server.join(' ').toStdString() + (ftpLeft ? " left " : " right ") +
                                      c.switches.join(' ').toStdString();
            LocalServer server("/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py",
                                                              "--root", path("srv"), "--user", "u:p"} +
                                                       c.server);
            ASSERT_GT(server.port(), 0);
            write("ftp.ini", "[Tandex]\nFTPProfile[0]=Test;127.0.0.1;u;" + QByteArray::number(server.port()) + ";" +
                                 tandex::config::ScrambleText("p").toLatin1() + ";;0;0;0;0;0;5;10;1;1;0\n");
            const QString remote = "ftp://u@127.0.0.1" + c.remote;
            QStringList args{"/d", ftpLeft ? remote : c.local, ftpLeft ? c.local : remote, "/IniFile=" + path("ftp.ini")};
            const ChildResult r = run(args + c.switches);
            EXPECT_EQ(withoutBanner(r.out), c.lines) << shown;
            EXPECT_EQ(r.code, c.code) << shown;
        }
    }
}

// A server whose certificate the machine trusts is reached over TLS, as a
// web server is, without a question: here its CA is the only root of the
// system's store in a mount namespace of the run's own, which only root
// may make. A server the machine does not trust is still refused.
TEST_F(BatchRun, FtpOverTlsTrustsWhatTheMachineTrustsAndRefusesTheRest) {
    if (::geteuid() != 0) GTEST_SKIP() << "a mount namespace of the run's own needs root";
    ASSERT_TRUE(MakeCertificates(tmp_.path(), "ftp"));
    // The store as the system keeps it: each root under the hash of its name.
    QDir(tmp_.path()).mkpath(QStringLiteral("roots"));
    ASSERT_TRUE(QFile::copy(path("ftp-ca.pem"), path("roots/tandex-test-ca.pem")));
    ASSERT_TRUE(RunShell("openssl rehash roots", tmp_.path()));
    const std::string roots = path("roots").toStdString();
    const auto machineTrusts = [&roots] {
        return ::unshare(CLONE_NEWNS) == 0 && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
               ::mount(roots.c_str(), "/etc/ssl/certs", nullptr, MS_BIND, nullptr) == 0;
    };
    QDir(tmp_.path()).mkpath(QStringLiteral("srv/sub"));
    write("srv/l1", "a\nb\nc\n");
    write("srv/sub/l1", "a\nb\nc\n");
    for (const bool implicit : {false, true}) {
        const std::string shown = implicit ? "implicit" : "explicit";
        QStringList flags{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", path("srv"),
                          "--user", "u:p", "--tls", path("ftp.pem"), path("ftp.key")};
        if (implicit) flags << "--implicit";
        LocalServer server("/usr/bin/python3", flags);
        ASSERT_GT(server.port(), 0);
        write("ftp.ini", "[Tandex]\nFTPProfile[0]=Test;127.0.0.1;u;" + QByteArray::number(server.port()) + ";" +
                             tandex::config::ScrambleText("p").toLatin1() + ";;" + (implicit ? "1" : "3") +
                             ";0;0;1;0;5;10;1;1;0\n");
        const QString ini = "/IniFile=" + path("ftp.ini");
        const QStringList file{"/f", "ftp://u@127.0.0.1/l1", "l1", ini};
        const QStringList folder{"/d", "sub", "ftp://u@127.0.0.1/sub/", "/cc", ini};
        ChildResult r = runTandex(tmp_.path(), file, path("cfg"), Stdout::Pipe, {}, machineTrusts);
        EXPECT_EQ(withoutBanner(r.out), "Files are equal\n") << shown;
        EXPECT_EQ(r.code, 0) << shown;
        r = runTandex(tmp_.path(), folder, path("cfg"), Stdout::Pipe, {}, machineTrusts);
        EXPECT_EQ(withoutBanner(r.out), "Folders are equal\n") << shown;
        EXPECT_EQ(r.code, 0) << shown;
        for (const QStringList& args : {file, folder}) {
            r = run(args);
            EXPECT_TRUE(withoutBanner(r.out).contains("ERROR: Socket Error: Certificate not trusted for 127.0.0.1: "))
                << shown << ": " << r.out.toStdString();
            EXPECT_EQ(r.code, args == file ? 2 : 9) << shown;
        }
    }
}

// Names that hold the stand-in's text ("_1_") compare and download as the
// files they name, and a server's "\" name as the local file of its listed
// name, whichever side the server is on.
TEST_F(BatchRun, FtpNamesThatHoldTheStandInsTextAreTheFilesTheyName) {
    const QDateTime fixed = QDateTime(QDate(2024, 5, 6), QTime(7, 8, 10), Qt::UTC);
    const auto put = [&](const QString& name, const QByteArray& bytes) {
        QDir(tmp_.path()).mkpath(QFileInfo(name).path());
        QFile f(tmp_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // Written out first: a write behind the time would set it anew.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(fixed, QFileDevice::FileModificationTime));
    };
    const struct {
        const char* server;
        const char* local;
    } names[] = {
        {"dataclass_module_1_str.py", "dataclass_module_1_str.py"},
        {"back\\slash.txt", "back_1_slash.txt"},
        {"both_1_and\\.txt", "both_1_and_1_.txt"},
        {"plain.txt", "plain.txt"},
    };
    for (const auto& n : names) {
        put(QString("srv/R/") + n.server, QByteArray("content of ") + n.server);
        put(QString("L/") + n.local, QByteArray("content of ") + n.server);
    }
    for (const bool mlsd : {true, false}) {
        const std::string shown = mlsd ? "MLSD" : "LIST";
        QStringList flags{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py", "--root", path("srv"),
                          "--user", "u:p"};
        if (!mlsd) flags << "--no-mlst";
        LocalServer server("/usr/bin/python3", flags);
        ASSERT_GT(server.port(), 0);
        write("ftp.ini", "[Tandex]\nFTPProfile[0]=Test;127.0.0.1;u;" + QByteArray::number(server.port()) + ";" +
                             tandex::config::ScrambleText("p").toLatin1() + ";;0;0;0;0;0;5;10;1;1;0\n");
        const QString ini = "/IniFile=" + path("ftp.ini");
        const QString remote = "ftp://u@127.0.0.1/R/";
        for (const QStringList& args : {QStringList{"/d", "L", remote, "/cs", "/cc", ini},
                                        QStringList{"/d", remote, "L", "/cs", "/cc", ini}}) {
            const ChildResult r = run(args);
            EXPECT_EQ(withoutBanner(r.out), "Folders are equal\n") << shown << " " << args.join(' ').toStdString();
            EXPECT_EQ(r.code, 0) << shown;
        }
        for (const auto& n : names) {
            const ChildResult r = run({"/f", remote + n.local, QString("L/") + n.local, ini});
            EXPECT_EQ(withoutBanner(r.out), "Files are equal\n") << shown << " " << n.local;
            EXPECT_EQ(r.code, 0) << shown << " " << n.local;
        }
    }
}

// A server that lists in the "ls -l" form gives an older file its day
// and no time, and a newer one its minute without the seconds: what it
// did not give makes no difference, what it gave still does, whichever
// side the server is on and whether contents are compared or not.
TEST_F(BatchRun, TheTimeOfDayOrSecondsAListingLeftOutMakeNoDifference) {
    const QDate today = QDate::currentDate();
    const auto put = [&](const QString& name, const QDateTime& time) {
        QDir(tmp_.path()).mkpath(QFileInfo(name).path());
        QFile f(tmp_.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("same bytes\n");
        // Written out first: a write behind the time would set it anew.
        ASSERT_TRUE(f.flush());
        ASSERT_TRUE(f.setFileTime(time, QFileDevice::FileModificationTime));
    };
    const QDateTime old(today.addDays(-400), QTime(13, 37, 21));
    const QDateTime recent(today.addDays(-2), QTime(9, 41, 37));
    for (const char* side : {"srv", "L"}) {
        put(QString(side) + "/old.txt", old);
        put(QString(side) + "/sub/recent.txt", recent);
    }
    // A day apart: the day the server gives says so.
    put("srv/moved.txt", old);
    put("L/moved.txt", old.addDays(1));
    LocalServer server("/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py",
                                                      "--root", path("srv"), "--user", "u:p", "--no-mlst",
                                                      "--local-times"});
    ASSERT_GT(server.port(), 0);
    write("ftp.ini", "[Tandex]\nFTPProfile[0]=Test;127.0.0.1;u;" + QByteArray::number(server.port()) + ";" +
                         tandex::config::ScrambleText("p").toLatin1() + ";;0;0;0;0;0;5;10;1;1;0\n");
    const QString ini = "/IniFile=" + path("ftp.ini");
    const QString remote = "ftp://u@127.0.0.1/";
    for (const bool ftpLeft : {true, false}) {
        for (const QStringList& switches : {QStringList{}, QStringList{"/cc"}}) {
            const QStringList args =
                QStringList{"/d", ftpLeft ? remote : "L", ftpLeft ? "L" : remote, "/cs", ini} + switches;
            const ChildResult r = run(args);
            EXPECT_EQ(withoutBanner(r.out), "Folders are NOT equal: 1 different files!\n")
                << args.join(' ').toStdString();
            EXPECT_EQ(r.code, 1) << args.join(' ').toStdString();
        }
    }
}

// The program is its file and its library folder (its core library, its
// window module) where its run path leads: copied into a folder of their
// own, a job that needs the window module runs (pictures), and the window,
// like the run without one (folders), takes the copied program's folder as
// its own (a portable settings file there puts the run's files beside it).
TEST_F(BatchRun, TheProgramCopiedElsewhereRunsWindowJobsFromItsOwnFolder) {
    const QString libraryFolder = QDir::cleanPath(path("prog/bin/") + tandex::config::kLibraryFolder) + "/";
    QDir(tmp_.path()).mkpath(QStringLiteral("prog/bin"));
    QDir().mkpath(libraryFolder);
    QDir(tmp_.path()).mkpath(QStringLiteral("L"));
    QDir(tmp_.path()).mkpath(QStringLiteral("R"));
    write("L/f", "abc");
    write("R/f", "abd");
    write("prog/bin/Tandex.ini", "");
    const QString program = path("prog/bin/tandex");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TANDEX_EXE), program));
    const QDir libraries(QFileInfo(QStringLiteral(TANDEX_EXE)).absolutePath() + "/" + tandex::config::kLibraryFolder);
    const QStringList libraryFiles = libraries.entryList(QDir::Files);
    ASSERT_TRUE(libraryFiles.contains(QStringLiteral("tandex-window.so")));
    ASSERT_TRUE(libraryFiles.contains(QStringLiteral("libtandex-core.so")));
    for (const QString& name : libraryFiles)
        ASSERT_TRUE(QFile::copy(libraries.filePath(name), libraryFolder + name)) << name.toStdString();
    const struct {
        QStringList args;
        QByteArray lines;
        int code;
        const char* written;
    } jobs[] = {
        {{"/d", "L", "R", "/cc", "/it"}, "Folders are NOT equal: 1 different files!\n", 1, "prog/bin/Tandex.log0"},
        {{"/f", "m1.bmp", "m2.bmp"}, "Images are different!\n", 1, "prog/bin/TDXLog.txt"},
    };
    for (const auto& job : jobs) {
        QFile::remove(path(job.written));
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("cfg"));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(tmp_.path());
        child.start(program, job.args);
        ASSERT_TRUE(child.waitForFinished(60000)) << job.written;
        EXPECT_EQ(withoutBanner(child.readAllStandardOutput()), job.lines) << job.written;
        EXPECT_EQ(child.exitCode(), job.code) << job.written;
        EXPECT_TRUE(QFileInfo::exists(path(job.written))) << job.written;
        EXPECT_FALSE(QFileInfo::exists(path("cfg/tandex"))) << job.written;
    }
}

TEST_F(BatchRun, ConsoleGoneKeepsTheExitCode) {
    for (Stdout mode : {Stdout::Closed, Stdout::ReaderGone}) {
        EXPECT_EQ(run({"/f", "l1", "l2", "/ld"}, mode).code, 1);
        EXPECT_EQ(run({"/f", "l1", "l1"}, mode).code, 0);
    }
}

}  // namespace

namespace {

// A job that shows nothing loads no window library and starts no window
// system (the dynamic loader names every library it opens), while a job on
// pictures still gets its window and the right result.
TEST_F(BatchRun, JobsWithoutPicturesLoadNoWindowLibrary) {
    struct Case {
        QStringList args;
        int code;
        bool window;
    };
    const Case cases[] = {
        {{"/f", "l1", "l2", "/ld"}, 1, false},
        {{"/f", "b1", "b2"}, 1, false},
        {{"/f", "nope", "l1"}, 2, false},
        {{"/?"}, 0, false},
        {{"/f", "m1.bmp", "m2.bmp"}, 1, true},
        // Folders, equal, different (listed), and with a root missing.
        {{"/d", "sub", "Git", "/cs", "/cc", "/ia", "/it"}, 0, false},
        {{"/d", "sub", ".", "/cs", "/cc", "/ld"}, 1, false},
        {{"/d", "sub", "nope"}, 9, false},
    };
    for (const Case& c : cases) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("cfg"));
        env.insert(QStringLiteral("LD_DEBUG"), QStringLiteral("files"));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(tmp_.path());
        child.start(QStringLiteral(TANDEX_EXE), c.args);
        ASSERT_TRUE(child.waitForFinished(60000)) << c.args.join(u' ').toStdString();
        const QByteArray loaded = child.readAllStandardError();
        EXPECT_EQ(child.exitCode(), c.code) << c.args.join(u' ').toStdString();
        EXPECT_EQ(loaded.contains("/platforms/libq"), c.window) << c.args.join(u' ').toStdString();
        EXPECT_EQ(loaded.contains("libQt6Widgets"), c.window) << c.args.join(u' ').toStdString();
        // Nor does it load the network (Qt Network brings Kerberos and more)
        // or the codecs of archives it does not read.
        if (!c.window) {
            for (const char* library : {"libQt6Network", "tandex-network.so", "libbz2", "liblzma", "libwavpack"})
                EXPECT_FALSE(loaded.contains(library)) << library << ": " << c.args.join(u' ').toStdString();
        }
    }
}

// The codec libraries open on the first entry that needs them. With one
// that cannot be opened (an empty file, or a library without its routines,
// found first on the library path), local files still compare, and a
// member that needs it ends with the reason, never with a crash or a
// member reported missing for no reason.
TEST_F(BatchRun, ACodecLibraryThatCannotBeOpenedFailsOnlyItsMembersAndSaysWhy) {
    QDir(tmp_.path()).mkpath(QStringLiteral("pack/dir"));
    QDir(tmp_.path()).mkpath(QStringLiteral("libs"));
    QByteArray lines;
    for (int i = 0; i < 2000; ++i) lines += QByteArray::number(i) + '\n';
    write("pack/dir/m.txt", lines);
    write("m.txt", lines);
    write("arch.ini", "[Tandex]\nArchiveExt=*.bz2;\n");
    // Made by the common tools; 7z stores what it cannot pack smaller.
    const QString script = "cd '" + path("pack") +
                           "' && tar cjf ../a.tar.bz2 dir && bzip2 -c dir/m.txt > ../m.txt.bz2"
                           " && 7z a -tzip -mm=LZMA ../l.zip dir/m.txt > /dev/null";
    ASSERT_EQ(QProcess::execute("sh", {"-c", script}), 0);
    const auto runWith = [&](const QStringList& args, const QString& libraryPath) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("cfg"));
        env.insert(QStringLiteral("LD_LIBRARY_PATH"), libraryPath);
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(tmp_.path());
        child.start(QStringLiteral(TANDEX_EXE), args + QStringList{"/IniFile=" + path("arch.ini")});
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << args.join(u' ').toStdString();
        return std::pair{child.exitCode(), withoutBanner(child.readAllStandardOutput())};
    };
    QFile zlib(QStringLiteral("/lib/x86_64-linux-gnu/libz.so.1"));
    ASSERT_TRUE(zlib.open(QIODevice::ReadOnly));
    const QByteArray otherLibrary = zlib.readAll();

    const struct {
        const char* file;  // as the loader looks for it
        const char* what;
        QStringList members;
    } codecs[] = {
        {"libbz2.so.1.0", "The bzip2 library cannot be loaded (", {"a.tar.bz2/dir/m.txt", "m.txt.bz2/m.txt"}},
        {"liblzma.so.5", "The LZMA library cannot be loaded (", {"l.zip/dir/m.txt"}},
    };
    for (const auto& codec : codecs) {
        for (const QByteArray& broken : {QByteArray(), otherLibrary}) {
            const QString where = path("libs");
            QFile::remove(where + "/" + codec.file);
            QFile file(where + "/" + codec.file);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            ASSERT_EQ(file.write(broken), broken.size());
            file.close();
            const std::string label = std::string(codec.file) + (broken.isEmpty() ? " empty" : " without routines");
            const auto local = runWith({"/f", "m.txt", "pack/dir/m.txt"}, where);
            EXPECT_EQ(local.first, 0) << label;
            EXPECT_EQ(local.second, "Files are equal\n") << label;
            for (const QString& member : codec.members) {
                const auto packed = runWith({"/f", member, "m.txt"}, where);
                EXPECT_EQ(packed.first, 2) << label << " " << member.toStdString();
                EXPECT_TRUE(packed.second.contains(codec.what)) << label << ": " << packed.second.toStdString();
                EXPECT_TRUE(packed.second.contains(codec.file)) << label << ": " << packed.second.toStdString();
                // With the library found, the same member compares.
                const auto whole = runWith({"/f", member, "m.txt"}, QString());
                EXPECT_EQ(whole.first, 0) << member.toStdString() << ": " << whole.second.toStdString();
                EXPECT_EQ(whole.second, "Files are equal\n") << member.toStdString();
            }
        }
        QFile::remove(path("libs/") + codec.file);
    }
}

// The network module opens on the first remote call. A copy of the program
// whose module is missing or cut short still runs its local jobs, and a
// run on an FTP site ends with one line that says why, never with a crash.
TEST_F(BatchRun, AMissingOrBrokenNetworkModuleFailsOnlyRemoteRunsAndSaysWhy) {
    const QString libraryFolder = QDir::cleanPath(path("prog/bin/") + tandex::config::kLibraryFolder) + "/";
    QDir(tmp_.path()).mkpath(QStringLiteral("prog/bin"));
    QDir().mkpath(libraryFolder);
    QDir(tmp_.path()).mkpath(QStringLiteral("L"));
    QDir(tmp_.path()).mkpath(QStringLiteral("srv"));
    write("L/f", "abc");
    write("srv/f", "abc");
    const QString program = path("prog/bin/tandex");
    ASSERT_TRUE(QFile::copy(QStringLiteral(TANDEX_EXE), program));
    const QDir libraries(QFileInfo(QStringLiteral(TANDEX_EXE)).absolutePath() + "/" + tandex::config::kLibraryFolder);
    for (const QString& name : libraries.entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(libraries.filePath(name), libraryFolder + name)) << name.toStdString();
    const QString module = libraryFolder + "tandex-network.so";
    QFile whole(module);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    whole.close();

    LocalServer server("/usr/bin/python3", QStringList{QString(TANDEX_SOURCE_DIR) + "/tests/access/ftp_server.py",
                                                      "--root", path("srv"), "--user", "u:p"});
    ASSERT_GT(server.port(), 0);
    write("ftp.ini", "[Tandex]\nFTPProfile[0]=Test;127.0.0.1;u;" + QByteArray::number(server.port()) + ";" +
                         tandex::config::ScrambleText("p").toLatin1() + ";;0;0;0;0;0;5;10;1;1;0\n");
    const QStringList remoteRun{"/d", "L", "ftp://u@127.0.0.1/", "/cc", "/IniFile=" + path("ftp.ini")};
    const auto runCopy = [&](const QStringList& args) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), path("cfg"));
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(tmp_.path());
        child.start(program, args);
        EXPECT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(child.exitStatus(), QProcess::NormalExit) << args.join(u' ').toStdString();
        return std::pair{child.exitCode(), withoutBanner(child.readAllStandardOutput())};
    };

    const struct {
        const char* module;
        qsizetype length;  // of the module's bytes; -1: no file
    } cases[] = {{"missing", -1}, {"cut short", bytes.size() / 2}, {"empty", 0}};
    for (const auto& c : cases) {
        QFile::remove(module);
        if (c.length >= 0) {
            QFile cut(module);
            ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
            ASSERT_EQ(cut.write(bytes.left(c.length)), c.length);
        }
        const auto local = runCopy({"/f", "L/f", "srv/f"});
        EXPECT_EQ(local.first, 0) << c.module;
        EXPECT_EQ(local.second, "Files are equal\n") << c.module;
        const auto remote = runCopy(remoteRun);
        EXPECT_EQ(remote.first, 9) << c.module;
        EXPECT_TRUE(remote.second.startsWith("ERROR: ")) << c.module << ": " << remote.second.toStdString();
        EXPECT_TRUE(remote.second.contains("The network library cannot be loaded (")) << c.module << ": "
                                                                                       << remote.second.toStdString();
        EXPECT_TRUE(remote.second.contains("tandex-network.so")) << c.module << ": " << remote.second.toStdString();
    }
    // Whole again, the same copy reaches the site.
    QFile::remove(module);
    QFile restored(module);
    ASSERT_TRUE(restored.open(QIODevice::WriteOnly));
    ASSERT_EQ(restored.write(bytes), bytes.size());
    restored.close();
    const auto remote = runCopy(remoteRun);
    EXPECT_EQ(remote.first, 0) << remote.second.toStdString();
    EXPECT_EQ(remote.second, "Folders are equal\n");
}

}  // namespace
