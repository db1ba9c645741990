/*
 * Tests the archive helpers that work on data and on the file system: CRC-32, DOS and Unix time
 * stamps, attribute and mode mapping, wildcard matching, path cleaning, folder creation, file
 * searches, file queries, and the VMS temporary files with their sweep of files left by ended
 * processes. ZoneScope sets TZ for one test and puts back what was there, so the time tests do not
 * depend on the machine's zone. dt builds expected TDateTime values and flags a test failure on an
 * impossible date.
 */
#include "archive/archive_utils.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdlib>
#include <ctime>
#include <random>
#include <thread>
#include <utility>
#include <vector>

using namespace tandex::archive;

namespace {

// Runs a test in a fixed zone with daylight saving (switch to summer time
// on 2021-03-28 at 01:00 UTC, back on 2021-10-31 at 01:00 UTC).
class ZoneScope {
public:
    // Remembers whether TZ was set, and its value, before replacing it; tzset makes the C library
    // reread the variable, so local-time conversions use the new zone at once.
    explicit ZoneScope(const char* tz) {
        const char* old = std::getenv("TZ");
        had_ = old != nullptr;
        if (had_) old_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Restores the earlier TZ, or removes it if there was none, so later tests see the process's
    // own zone.
    ~ZoneScope() {
        if (had_)
            ::setenv("TZ", old_.c_str(), 1);
        else
            ::unsetenv("TZ");
        ::tzset();
    }

private:
    bool had_ = false;
    std::string old_;
};

// A POSIX TZ string: one hour east of UTC, with summer time from the last Sunday of March to the
// last Sunday of October, ending at 03:00 local.
constexpr const char* kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";

// On an impossible date the failure is reported here, and 0 is returned for the caller's
// comparison.
TDateTime dt(int y, int m, int d, int h = 0, int n = 0, int s = 0) {
    TDateTime v = 0;
    EXPECT_TRUE(TryEncodeDateTime(y, m, d, h, n, s, v));
    return v;
}

// An ASSERT failure here only leaves this helper, not the calling test.
void touch(const QString& path) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

}  // namespace

TEST(ArchiveUtils, Crc32MatchesCheckValuesAndTheByteLoop) {
    // The standard CRC-32 check value; the empty input gives 0 because the initial and final
    // inversions cancel.
    EXPECT_EQ(Crc32OfString("123456789"), 0xCBF43926u);
    EXPECT_EQ(Crc32OfString(""), 0u);
    EXPECT_EQ(Crc32OfString("The quick brown fox jumps over the lazy dog"), 0x414FA339u);
    EXPECT_EQ(Crc32Table()[1], 0x77073096u);
    EXPECT_EQ(Crc32Table()[255], 0x2D02EF8Du);
    // Random bytes from a fixed seed, checked at lengths on both sides of 8 and just under 64.
    // Crc32Update must agree with the byte-at-a-time loop when both start from the same non-zero
    // value.
    std::mt19937 rng(7);
    QByteArray data(1000, Qt::Uninitialized);
    for (char& c : data)
        c = static_cast<char>(rng());
    for (int len : {0, 1, 7, 8, 9, 63, 1000}) {
        uint32_t slow = 0x12345678;
        for (int i = 0; i < len; ++i)
            slow = Crc32UpdateByte(uint8_t(data[i]), slow);
        EXPECT_EQ(Crc32Update(0x12345678, data.constData(), size_t(len)), slow) << len;
    }
}

TEST(ArchiveUtils, DosDateTimeConversions) {
    // 2023 is stored as 43 years after 1980, in bits 9 and up of the date word. The time word
    // holds seconds halved, so 31 s becomes 15 and reads back as 30 s.
    const uint32_t dos = DateTimeToDosDateTime(dt(2023, 7, 14, 13, 45, 31));
    EXPECT_EQ(dos >> 16, uint32_t((43 << 9) | (7 << 5) | 14));
    EXPECT_EQ(dos & 0xFFFF, uint32_t((13 << 11) | (45 << 5) | 15));  // two-second steps
    EXPECT_DOUBLE_EQ(DosDateTimeToDateTime(dos >> 16, dos & 0xFFFF), dt(2023, 7, 14, 13, 45, 30));
    // Dates before 1980 or from 2108 on encode as 0; the last even second of 2107 still fits.
    EXPECT_EQ(DateTimeToDosDateTime(dt(1979, 12, 31, 23, 59, 59)), 0u);
    EXPECT_EQ(DateTimeToDosDateTime(dt(1979, 1, 1)), 0u);
    EXPECT_EQ(DateTimeToDosDateTime(dt(2108, 1, 1)), 0u);
    EXPECT_NE(DateTimeToDosDateTime(dt(2107, 12, 31, 23, 59, 58)), 0u);
    // Impossible date words (month 0, 31 February, 0 itself) read as "no date".
    EXPECT_EQ(DosDateTimeToDateTime(0, 0), 0.0);
    // February 31, 1981 is impossible, so the whole stamp reads as 0.
    EXPECT_EQ(DosDateTimeToDateTime((1 << 9) | (2 << 5) | 31, 0), 0.0);
    // An impossible time keeps the date.
    EXPECT_DOUBLE_EQ(DosDateTimeToDateTime((1 << 9) | (2 << 5) | 3, 31), dt(1981, 2, 3));
}

TEST(ArchiveUtils, UnixTimesFollowEachDatesOwnDaylightRule) {
    ZoneScope zone(kBerlin);
    // 2021-03-28 00:30 UTC is 01:30 CET; an hour later it is 03:30 CEST.
    const int64_t beforeSwitch = 1616891400;
    // In spring, local 02:00 to 03:00 does not exist, so one hour of UTC later moves the clock two
    // hours on.
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(beforeSwitch), dt(2021, 3, 28, 1, 30));
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(beforeSwitch + 3600), dt(2021, 3, 28, 3, 30));
    // Winter and summer dates convert with their own offsets whatever the
    // date of today.
    EXPECT_EQ(LocalToUnixTime(dt(2021, 1, 15, 12)), 1610708400);
    // 1610708400 is 11:00 UTC on January 15, which is 12:00 CET; 1626343200 is 10:00 UTC on July
    // 15, which is 12:00 CEST.
    EXPECT_EQ(LocalToUnixTime(dt(2021, 7, 15, 12)), 1626343200);
    // Beyond 2038 without wrapping.
    EXPECT_EQ(LocalToUnixTime(dt(2040, 7, 1, 2)), 2224713600);
    // 2224713600 exceeds 2^31, so a 32-bit time value would wrap here.
    EXPECT_DOUBLE_EQ(UnixTimeToLocal(2224713600), dt(2040, 7, 1, 2));
    // Round trips through the DOS form on both sides of both switches.
    for (int64_t s : {beforeSwitch, beforeSwitch + 3600, int64_t(1635640200), int64_t(1635651000),
                      int64_t(2224713600)}) {
        // 1635640200 (00:30 UTC) and 1635651000 (03:30 UTC) lie on either side of the October
        // switch. Local 02:30 occurs twice that night, and the round trip expects the first,
        // summer-time reading. Every chosen second is even, so the DOS step loses nothing.
        const uint32_t dos = DateTimeToDosDateTime(UnixTimeToLocal(s));
        EXPECT_EQ(LocalToUnixTime(DosDateTimeToDateTime(dos >> 16, dos & 0xFFFF)), s) << s;
    }
    // A time 400 days before 1970 gives 0.0, the no-date value.
    EXPECT_EQ(UnixTimeToLocal(-86400 * 400), 0.0);
    // The bias follows today's date, so either of the zone's offsets may appear, negated: one hour
    // in winter, two in summer.
    const int32_t bias = TimeZoneBiasSeconds();
    EXPECT_TRUE(bias == -3600 || bias == -7200) << bias;
}

TEST(ArchiveUtils, AttributeAndModeConversions) {
    // Type bits decide first: a directory maps to faDirectory, and links and FIFOs to faSysFile.
    // Otherwise, a missing owner-write bit gives faReadOnly, even for the unusual type bits
    // 0070000.
    EXPECT_EQ(UnixModeToDosAttr(0100444), faReadOnly);
    EXPECT_EQ(UnixModeToDosAttr(0100644), 0);
    EXPECT_EQ(UnixModeToDosAttr(040755), faDirectory);
    EXPECT_EQ(UnixModeToDosAttr(0120777), faSysFile);
    EXPECT_EQ(UnixModeToDosAttr(0010600), faSysFile);
    EXPECT_EQ(UnixModeToDosAttr(0444), faReadOnly);
    EXPECT_EQ(UnixModeToDosAttr(0070000), faReadOnly);
    // A directory maps back to 040744, with no execute bits for group or others.
    EXPECT_EQ(DosAttrToUnixMode(faReadOnly), 0444u);
    EXPECT_EQ(DosAttrToUnixMode(0), 0644u);
    EXPECT_EQ(DosAttrToUnixMode(faDirectory), 040744u);
    // The first argument is the whole and the second the part. 1 of 3 truncates to 33, a part
    // above the whole is capped at 100, and a zero whole gives 0. The last case must not overflow:
    // INT64_MAX / 2 rounds down to just under half, so 49.
    EXPECT_EQ(PercentOf(0, 5), 0);
    EXPECT_EQ(PercentOf(10, 15), 100);
    EXPECT_EQ(PercentOf(3, 1), 33);
    EXPECT_EQ(PercentOf(INT64_MAX, INT64_MAX / 2), 49);
}

TEST(ArchiveUtils, WildcardMatching) {
    struct Case {
        const char* text;
        const char* pattern;
        bool match;
    };
    // A star may match nothing, as X against *X shows, yet an empty text does not match a lone
    // star, and an empty pattern matches only the empty text.
    const Case cases[] = {
        {"README", "*.*", true},  {"README", "*", true},      {"", "", true},
        {"", "*", false},         {"ABC", "A?C", true},       {"AB", "A?C", false},
        {"AX", "*X", true},       {"X", "*X", true},          {"XA", "*X", false},
        {"A.TXT", "*.TXT", true}, {"A.TXTX", "*.TXT", false}, {"ABC", "", false},
        {"AB", "A*B*", true},     {"AXBYB", "A*B", true},     {"AXBY", "A*B", false},
        {"A", "A*", true},        {"ABC", "ABC", true},       {"ABC", "ABD", false},
        {"A", "??", false},       {"AB", "*?", true},         {"MISSISSIPPI", "M*SS*PI", true},
    };
    // Start positions are 1-based, so 1 and 1 compare the whole strings.
    for (const auto& c : cases)
        EXPECT_EQ(MatchWildcard(c.text, 1, c.pattern, 1), c.match) << c.text << " / " << c.pattern;
    // Starting positions other than the first.
    EXPECT_TRUE(MatchWildcard("XXABC", 3, "ZA?C", 2));
    // A hostile pattern stays fast: no exponential search.
    const QString text(5000, u'A');
    // Forty '*A' pairs and then a B that never occurs, against 5000 A's: a naive backtracking
    // matcher would try a vast number of ways to split the text among the stars.
    EXPECT_FALSE(MatchWildcard(text, 1, QString("*A").repeated(40) + "B", 1));
}

TEST(ArchiveUtils, PathRoutines) {
    // An empty path stays empty instead of becoming the root, and an existing trailing separator
    // is not doubled.
    EXPECT_EQ(AppendBackslash(""), "");
    EXPECT_EQ(AppendBackslash("/a"), "/a/");
    EXPECT_EQ(AppendBackslash("/a/"), "/a/");
    struct KindCase {
        const char* name;
        TPathKind kind;
    };
    // A leading slash or backslash, or a drive letter with colon, makes a path absolute; an inner
    // separator of either kind makes it relative.
    for (auto c :
         {KindCase{"/a/b", TPathKind::AbsolutePath}, KindCase{"\\a", TPathKind::AbsolutePath},
          KindCase{"C:x", TPathKind::AbsolutePath}, KindCase{"a/b", TPathKind::RelativePath},
          KindCase{"a\\b", TPathKind::RelativePath}, KindCase{"ab", TPathKind::NoPath},
          KindCase{"", TPathKind::NoPath}})
        EXPECT_EQ(PathKind(c.name), c.kind) << c.name;
    // Counting from 0, the second separator of /ab/cd/e is at 3; asking for a fourth, with only
    // three present, gives the length, 8.
    EXPECT_EQ(NthBackslashPos("/ab/cd/e", 2), 3);
    EXPECT_EQ(NthBackslashPos("/ab/cd/e", 4), 8);
    auto parts = SplitFileSpec("/home/u/a.txt");
    EXPECT_EQ(parts.Drive, "");
    EXPECT_EQ(parts.Path, "/home/u/");
    EXPECT_EQ(parts.Name, "a.txt");
    // Two leading slashes start a network name: server and share form the drive, and the path
    // after them loses its leading slash.
    parts = SplitFileSpec("//srv/share/d/e/f.txt");
    EXPECT_EQ(parts.Drive, "//srv/share");
    EXPECT_EQ(parts.Path, "d/e/");
    EXPECT_EQ(StripDrive("//srv/share/d/f"), "d/f");
    EXPECT_EQ(StripDrive("/x/y"), "/x/y");
    EXPECT_EQ(SplitFolders("/a/b/c/"), QStringList({"a", "b", "c"}));
    // Only the leading run of .. steps goes, with either separator. A .. after a real name stays,
    // and ..a is a name, not a step.
    EXPECT_EQ(StripLeadingDotDots("../..\\../a/../b"), "a/../b");
    EXPECT_EQ(StripLeadingDotDots("..a"), "..a");
    const std::vector<std::pair<QString, QString>> dotted{
        {"./a/b", "a/b"}, {"././a", "a"},  {".//a", "a"},   {".\\a", ".\\a"},    {".", ""},
        {"./", ""},       {"./.", ""},     {"../a", "../a"}, {".a/b", ".a/b"}, {"a/./b", "a/./b"}};
    for (const auto& [stored, name] : dotted)
        EXPECT_EQ(StripCurrentFolderPrefix(stored), name) << stored.toStdString();
    // The path a member is listed and extracted under: runs of separators
    // and "." steps name no folder of their own, a name from the root is
    // taken from the archive's and ".." steps are dropped, as GNU tar and
    // unzip extract them; a folder keeps its trailing "/" and a "\\" is a
    // character.
    const std::vector<std::pair<QString, QString>> members{
        {"c//x41", "c/x41"},  {"/json//a.py", "json/a.py"},
        {"///a", "a"},        {"a//b//", "a/b/"},
        {"./a/./b", "a/b"},   {"a/.", "a"},
        {"a/./", "a/"},       {".", ""},
        {"/", ""},            {".//", ""},
        {"a/b", "a/b"},       {"pkg/", "pkg/"},
        {"a/../b", "a/b"},    {".a/b.", ".a/b."},
        {"../../up.py", "up.py"}, {"a/..", "a"},
        {"..", ""},           {"...", "..."},
        {"..a/b..", "..a/b.."}, {"//srv/share/s", "srv/share/s"},
        {"a\\\\b", "a\\\\b"}, {"", ""}};
    for (const auto& [stored, path] : members)
        EXPECT_EQ(MemberPathOf(stored), path) << stored.toStdString();
    // A .. step counts anywhere: alone, first, inner, last or after the root.
    for (const QString stored : {"..", "../a", "a/../b", "a/..", "/.."})
        EXPECT_TRUE(HasDotDotStep(stored)) << stored.toStdString();
    // Dots that belong to a longer name are no step.
    for (const QString stored : {"...", "..a", "a..", "a/..b/c", "a/b..", ""})
        EXPECT_FALSE(HasDotDotStep(stored)) << stored.toStdString();
    QString p = "a\\b/c";
    ToForwardSlashes(p);
    EXPECT_EQ(p, "a/b/c");
    ToBackslashes(p);
    EXPECT_EQ(p, "a\\b\\c");
    // On this platform the drive is always reported as A and never as removable, and labelling
    // spanned volumes is unsupported.
    EXPECT_EQ(DriveLetterOf("/x"), "A");
    EXPECT_FALSE(IsRemovableDrive("/x"));
    EXPECT_EQ(WriteSpanVolumeLabel("A", 3), kErrorNotSupported);
}

TEST(ArchiveUtils, FolderCreationAndShortNames) {
    QTemporaryDir dir;
    const QString deep = dir.path() + "/a/b/c";
    // Makes every missing level in one call; a trailing separator on a path that now exists still
    // succeeds.
    EXPECT_TRUE(CreateFolderPath(deep));
    EXPECT_TRUE(QDir(deep).exists());
    EXPECT_TRUE(CreateFolderPath(deep + "/"));
    touch(deep + "/f.txt");
    EXPECT_EQ(ToShortPathName(deep + "/f.txt"), deep + "/f.txt");
    // A missing folder gives a plain EArcException with code 0. A missing last part, or one that
    // is a folder, gives EArcFileNotFound.
    try {
        ToShortPathName(dir.path() + "/a/x/f.txt");
        FAIL() << "missing folder accepted";
    } catch (const EArcException& e) {
        EXPECT_EQ(e.Message(), "Path not found");
        EXPECT_EQ(e.ErrorCode(), 0);
    }
    EXPECT_THROW(ToShortPathName(deep + "/g.txt"), EArcFileNotFound);
    EXPECT_THROW(ToShortPathName(dir.path() + "/a/b"), EArcFileNotFound);  // a folder
}

TEST(ArchiveUtils, FindMatchingFilesHonoursAttributesAndNeverLoops) {
    QTemporaryDir dir;
    const QString root = dir.path();
    QDir(root).mkpath("sub/deeper");
    QDir(root).mkpath(".hid");
    touch(root + "/a.txt");
    touch(root + "/B.TXT");
    touch(root + "/c.doc");
    touch(root + "/.h.txt");
    touch(root + "/sub/d.txt");
    touch(root + "/sub/deeper/e.txt");
    touch(root + "/.hid/f.txt");
    // A link from sub back to the root makes a cycle that the recursive searches must not follow
    // forever.
    ASSERT_EQ(
        ::symlink(root.toLocal8Bit().constData(), (root + "/sub/loop").toLocal8Bit().constData()),
        0);

    QStringList found;
    // Without faHidden, dot-names are left out. The match ignores case, and results come in byte
    // order, so B.TXT precedes a.txt.
    FindMatchingFiles(root + "/*.txt", faAnyFile & ~(faHidden | faDirectory), found, false);
    EXPECT_EQ(found, QStringList({root + "/B.TXT", root + "/a.txt"}));

    found.clear();
    // Recursive search with faArchive alone finds files in plain subfolders but not the hidden
    // file or the hidden folder's contents; the looping link adds nothing.
    FindMatchingFiles(root + "/*.txt", faArchive, found, true);
    EXPECT_EQ(found, QStringList({root + "/B.TXT", root + "/a.txt", root + "/sub/d.txt",
                                  root + "/sub/deeper/e.txt"}));

    found.clear();
    // With faAnyFile the hidden ones come in too, six files in all, each once despite the link.
    FindMatchingFiles(root + "/*.txt", faAnyFile, found, true);
    EXPECT_TRUE(found.contains(root + "/.h.txt"));
    EXPECT_TRUE(found.contains(root + "/.hid/f.txt"));
    EXPECT_EQ(found.size(), 6);

    found.clear();
    // faAnyFile includes folders, listed with a trailing slash; with false as the last argument
    // the search stays in the top folder.
    FindMatchingFiles(root + "/s*", faAnyFile, found, false);
    EXPECT_EQ(found, QStringList({root + "/sub/"}));
}

TEST(ArchiveUtils, FileQueriesAndTemporaryFiles) {
    ZoneScope zone(kBerlin);
    QTemporaryDir dir;
    const QString name = dir.path() + "/f.bin";
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("12345");
    }
    // An odd second is set and reads back one second earlier, so file times pass through
    // two-second steps.
    const TDateTime summer = dt(2022, 6, 1, 10, 20, 31);
    ASSERT_TRUE(SetFileDateTime(name, summer));
    TFileAttrInfo info;
    ASSERT_TRUE(GetFileAttrEx(name, info));
    EXPECT_DOUBLE_EQ(info.Time, dt(2022, 6, 1, 10, 20, 30));
    EXPECT_EQ(info.Size, 5);
    EXPECT_EQ(info.Attr, faArchive);
    EXPECT_EQ(info.Mode, 0644u);
    EXPECT_EQ(GetFileSize64(name), 5);
    EXPECT_EQ(GetFileSize64(dir.path() + "/none"), -1);
    TFileAttrInfo none;
    // A failed query sets Size and Attr to -1 rather than leaving them as they were.
    EXPECT_FALSE(GetFileAttrEx(dir.path() + "/none", none));
    EXPECT_EQ(none.Size, -1);
    EXPECT_EQ(none.Attr, -1);

    // Read-only is added to faArchive, not put in its place; clearing it afterwards makes the file
    // writable again.
    ASSERT_TRUE(SetFileAttr(name, faReadOnly));
    ASSERT_TRUE(GetFileAttrEx(name, info));
    EXPECT_EQ(info.Attr, faArchive | faReadOnly);
    ASSERT_TRUE(SetFileAttr(name, 0));

    int fd = -1;
    // Returns the name and, through fd, an open descriptor to a file only its owner may read or
    // write.
    const QString temp = CreateTempFileIn(dir.path(), &fd);
    ASSERT_GE(fd, 0);
    EXPECT_TRUE(temp.startsWith(dir.path() + "/VMS"));
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ::close(fd);
    // With the folder missing, the file goes to the system's temporary folder, outside the
    // QTemporaryDir, so the test removes it itself.
    const QString fallback = CreateTempFileIn(dir.path() + "/missing");
    EXPECT_TRUE(fallback.startsWith(QDir::tempPath() + "/VMS")) << fallback.toStdString();
    QFile::remove(fallback);

    EXPECT_GT(DriveFreeSpace(name), 0);
    EXPECT_EQ(DriveFreeSpace("/no/such/folder/x"), -1);
}

TEST(ArchiveUtils, StaleTemporaryFilesOfEndedProcessesAreRemoved) {
    QTemporaryDir dir;
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t ended = ::fork();
    ASSERT_GE(ended, 0);
    if (ended == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
    const QString dead = QStringLiteral("VMS%1-abc123").arg(ended);
    // Besides the listed cases, a name with an extension after the pattern is kept, as is an
    // unrelated file.
    const QStringList kept = {QStringLiteral("VMS%1-abc123").arg(::getpid()),  // this process
                              QStringLiteral("VMS1-abc123"),                   // running, not ours
                              QStringLiteral("VMSabc123"),                     // no owner to tell
                              QStringLiteral("VMS%1-abc123.txt").arg(ended), QStringLiteral("notes.txt")};
    for (const QString& name : kept + QStringList{dead}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    // A folder of that name is none of ours either.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("VMS%1-folder").arg(ended)));
    // The sweep returns the count it removed: only the ended process's plain file, not the folder
    // of the same pattern.
    EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
    QStringList left = kept + QStringList{QStringLiteral("VMS%1-folder").arg(ended)};
    left.sort();
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);

    // A file made by CreateTempFileIn of a process that ended goes too.
    const pid_t maker = ::fork();
    ASSERT_GE(maker, 0);
    // The child exits with 1 if CreateTempFileIn failed; otherwise its file stays behind under a
    // name the sweep must recognise as the child's.
    if (maker == 0) ::_exit(CreateTempFileIn(dir.path()).isEmpty() ? 1 : 0);
    int status = 0;
    ASSERT_EQ(::waitpid(maker, &status, 0), maker);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(RemoveStaleTempFiles(dir.path()), 1);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name), left);
}

// The sweep a short run puts off runs once, before the first name the run
// makes and never before: a file still without a name calls for none.
TEST(ArchiveUtils, TaskBeforeFirstTempNameRunsOnceFirst) {
    QTemporaryDir dir;
    const auto names = [&] { return QDir(dir.path()).entryList({QStringLiteral("VMS*")}, QDir::Files); };
    int runs = 0;
    QStringList seen{QStringLiteral("not run")};
    // The task records which VMS files existed when it ran; "not run" stays if it never runs.
    SetBeforeFirstTempName([&] {
        ++runs;
        seen = names();
    });
    QString name;
    // CreateNewFileIn may return an open file with no name yet; then the task must not have run,
    // and NameNewFile names the file and triggers the task.
    const int fd = CreateNewFileIn(dir.path(), name);
    ASSERT_GE(fd, 0);
    if (name.isEmpty()) {
        EXPECT_EQ(runs, 0);
        ASSERT_TRUE(NameNewFile(fd, dir.path(), name));
    }
    ::close(fd);
    EXPECT_EQ(runs, 1);
    // The task saw no VMS file, so it ran before the first name appeared.
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
    // A second file does not run the task again.
    EXPECT_FALSE(CreateTempFileIn(dir.path()).isEmpty());
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(names().size(), 2);

    // Threads that make names at once: the task runs once, before any of them.
    runs = 0;
    seen = QStringList{QStringLiteral("not run")};
    QTemporaryDir second;
    SetBeforeFirstTempName([&] {
        ++runs;
        seen = QDir(second.path()).entryList(QDir::Files);
    });
    // Four threads race to make the first name; the task runs once and sees none of their files.
    std::vector<std::thread> makers;
    for (int i = 0; i < 4; ++i) makers.emplace_back([&] { CreateTempFileIn(second.path()); });
    for (std::thread& t : makers) t.join();
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(seen.isEmpty()) << seen.join(u' ').toStdString();
    EXPECT_EQ(QDir(second.path()).entryList(QDir::Files).size(), 4);

    // An empty task clears one still waiting.
    SetBeforeFirstTempName([&] { ++runs; });
    // An empty task replaces the pending one, so the next file increments nothing.
    SetBeforeFirstTempName({});
    EXPECT_FALSE(CreateTempFileIn(dir.path()).isEmpty());
    EXPECT_EQ(runs, 1);
}
