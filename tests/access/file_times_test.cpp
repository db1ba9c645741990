/*
 * Checks the conversion of FileTime values, counted at 10,000,000 ticks per second, into local
 * date texts and QDateTime, and their comparison under a seconds tolerance and a whole-hour
 * offset, also for times that stand for a whole minute or day. It also covers attribute texts and
 * the time and attribute calls on access slots. The time texts and comparisons depend on
 * process-wide state: the TZ variable, the selected date format and the tolerance. Each test that
 * changes that state sets it back at its end. Slot tests open a slot with FZOpen and get file
 * details only after FZOpenFile. The last pair of tests runs the binary again under another user
 * to reach the permission error.
 */
#include "access/file_times.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/local_files.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>
#include <ctime>

using namespace tandex::access;

namespace {

// ASSERT_TRUE returns from the enclosing function, so it can only be used in a helper that returns
// void. A failed open ends this helper, not the calling test.
void writeFile(const QString& path, const QByteArray& data) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// tzset makes the C library read the new TZ at once, so later local-time conversions in this
// process use the zone.
void setZone(const char* zone) {
    qputenv("TZ", zone);
    ::tzset();
}

// 2011-12-05 09:07:03 UTC (winter) and 2011-07-05 09:07:03 UTC (summer).
constexpr FileTime kWinter = 129675496230000000ull;
// The offset is 153 days of 86400 seconds at 10,000,000 ticks each, which moves the winter moment
// back to the same clock time on 5 July.
constexpr FileTime kSummer = kWinter - FileTime(153) * 86400 * 10000000;
// 2011-03-27 01:00:00 UTC, when Berlin moved from 02:00 CET to 03:00 CEST.
constexpr FileTime kSpringForward = 129456612000000000ull;

// The stat result is not checked. The zeroed struct means a missing file gives FZFileTimeOf(0, 0).
FileTime mtimeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return FZFileTimeOf(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
}

FileTime atimeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return FZFileTimeOf(st.st_atim.tv_sec, st.st_atim.tv_nsec);
}

}  // namespace

TEST(FileTimes, TextsInEveryFormatAndZone) {
    const QByteArray saved = qgetenv("TZ");
    struct Case {
        const char* zone;
        FileTime time;
        const char* texts[4];
    };
    // Each texts array is indexed by date format: 0 is day.month.year, 1 is year.month.day with
    // dots, 2 is ISO with dashes and 3 is month/day/year. Berlin adds one hour in winter and two
    // in summer. The spring-forward pair shows 01:59:59 followed directly by 03:00:00.
    const Case cases[] = {
        {"UTC", kWinter,
         {"05.12.2011 09:07:03", "2011.12.05 09:07:03", "2011-12-05 09:07:03", "12/05/2011 09:07:03"}},
        {"Europe/Berlin", kWinter,
         {"05.12.2011 10:07:03", "2011.12.05 10:07:03", "2011-12-05 10:07:03", "12/05/2011 10:07:03"}},
        {"Europe/Berlin", kSummer,
         {"05.07.2011 11:07:03", "2011.07.05 11:07:03", "2011-07-05 11:07:03", "07/05/2011 11:07:03"}},
        {"Europe/Berlin", kSpringForward - 10000000,
         {"27.03.2011 01:59:59", "2011.03.27 01:59:59", "2011-03-27 01:59:59", "03/27/2011 01:59:59"}},
        {"Europe/Berlin", kSpringForward,
         {"27.03.2011 03:00:00", "2011.03.27 03:00:00", "2011-03-27 03:00:00", "03/27/2011 03:00:00"}},
        {"UTC", kSummer + 9999999,  // the fraction of a second is dropped
         {"05.07.2011 09:07:03", "2011.07.05 09:07:03", "2011-07-05 09:07:03", "07/05/2011 09:07:03"}},
    };
    for (const auto& c : cases) {
        setZone(c.zone);
        for (int f = 0; f < 4; ++f) {
            FZSetDateFormat(f);
            EXPECT_EQ(FZFileTimeText(c.time), c.texts[f]) << c.zone << " " << f;
            // The explicit pattern ignores the selected one.
            EXPECT_EQ(FZFileTimeTextIn(c.time, f), c.texts[f]) << c.zone << " " << f;
            // The pattern passed explicitly is the next format round, so it differs from the one
            // just selected. This proves that the explicit argument wins.
            EXPECT_EQ(FZFileTimeTextIn(c.time, (f + 1) % 4), c.texts[(f + 1) % 4]) << c.zone << " " << f;
        }
    }
    FZSetDateFormat(0);
    // FZSetDateFormat returns the format that was selected before, or -1 for an index outside
    // 0..3. The next line gets 0 back, which shows that a rejected index leaves the selection
    // unchanged.
    EXPECT_EQ(FZSetDateFormat(4), -1);
    EXPECT_EQ(FZSetDateFormat(-1), -1);
    EXPECT_EQ(FZSetDateFormat(2), 0);
    EXPECT_EQ(FZSetDateFormat(0), 2);
    EXPECT_EQ(FZFileTimeText(FZUnreadableTime), "");
    EXPECT_EQ(FZFileTimeTextIn(kWinter, 4), "");
    EXPECT_EQ(FZFileTimeText(FileTimeNone), "");
    // A value with only the top bit set yields an empty text, like the unreadable and none
    // markers.
    EXPECT_EQ(FZFileTimeText(FileTime(1) << 63), "");

    setZone("Europe/Berlin");
    // The added 5,000,000 ticks are half a second. The result carries no milliseconds, so
    // converting it back gives exactly kSummer.
    const QDateTime local = FZFileTimeToDateTime(kSummer + 5000000);
    EXPECT_EQ(local.time(), QTime(11, 7, 3));
    EXPECT_EQ(local.time().msec(), 0);
    EXPECT_EQ(FZDateTimeToFileTime(local), kSummer);
    EXPECT_EQ(FZFileTimeToDateTime(FileTimeNone), FZFileTimeToDateTime(0));
    // TZ is restored, or removed if it was not set, so later tests see the zone the process
    // started with.
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    ::tzset();
}

TEST(FileTimes, ComparisonWithToleranceAndHourOffset) {
    constexpr FileTime s = 10000000;
    const FileTime t = kWinter;
    struct Case {
        int seconds, hours;
        FileTime a, b;
        int result;
    };
    // With 2 s and 1 h, a is equal to b within 2 s of b or within 2 s of b shifted by one hour.
    // For example, t+3601 s against t is 1 s past the hour, so the result is 0, while 3603 s is 3
    // s past, so the result is 1. The result is 1 when b is later and -1 when a is later. With
    // both values zero, one tick apart still counts as equal and two ticks do not.
    const Case cases[] = {
        {2, 1, t, t + 2 * s, 0},           {2, 1, t, t + 5 * s / 2, 1},
        {2, 1, t + 5 * s / 2, t, -1},      {2, 1, t, t + 3600 * s, 0},
        {2, 1, t + 3601 * s, t, 0},        {2, 1, t, t + 3603 * s, 1},
        {2, 0, t, t + 3600 * s, 1},        {2, 0, t + 3600 * s, t, -1},
        {0, 0, t, t, 0},                   {0, 0, t, t + 1, 0},               {0, 0, t, t + 2, 1},
    };
    for (const auto& c : cases) {
        FZSetTimeTolerance(c.seconds, c.hours);
        EXPECT_EQ(FZCompareFileTimes(c.a, c.b), c.result)
            << c.seconds << " " << c.hours << " " << qint64(c.b - c.a);
    }
    FZSetTimeTolerance(2, 1);
}

// A time that stands for a minute or a day equals every time inside it
// (and within the tolerance and the hour offset around it); outside, the
// order is the one of the times it may be.
TEST(FileTimes, ATimeGivenToTheMinuteOrDayEqualsEveryMomentOfIt) {
    const QByteArray saved = qgetenv("TZ");
    setZone("Europe/Berlin");
    constexpr FileTime s = 10000000;
    // Builds the FileTime of a Berlin wall-clock moment, because the day and minute spans are
    // bounded by local time.
    const auto at = [](int y, int mo, int d, int h, int mi, int sec) {
        return FZDateTimeToFileTime(QDateTime(QDate(y, mo, d), QTime(h, mi, sec), Qt::LocalTime));
    };
    const FileTime day = at(2011, 12, 5, 0, 0, 0);
    // The day the clocks went forward has 23 hours.
    const FileTime shortDay = at(2011, 3, 27, 0, 0, 0);
    const FileTime minute = at(2011, 12, 5, 10, 7, 0);
    struct Case {
        int hours;
        FileTime a;
        quint8 aSpan;
        FileTime b;
        quint8 bSpan;
        int result;
    };
    // A day span runs from local midnight to the next local midnight. So 27 March ends after 23
    // hours, and 00:30 on the 28th lies past it and gives 1, where a fixed 24 hours would contain
    // it. The tolerance of 2 s stretches each edge: 00:00:02 is equal, while 00:00:03 after the
    // end, or 23:59:57 before the start, is not.
    const Case cases[] = {
        {0, day, tsDay, at(2011, 12, 5, 0, 0, 0), tsExact, 0},
        {0, day, tsDay, at(2011, 12, 5, 23, 59, 59), tsExact, 0},
        {0, day, tsDay, at(2011, 12, 6, 0, 0, 2), tsExact, 0},  // the tolerance past its end
        {0, day, tsDay, at(2011, 12, 6, 0, 0, 3), tsExact, 1},
        {0, day, tsDay, at(2011, 12, 4, 23, 59, 57), tsExact, -1},
        {0, at(2011, 12, 5, 13, 37, 21), tsExact, day, tsDay, 0},
        {0, at(2011, 12, 7, 13, 37, 21), tsExact, day, tsDay, -1},
        {0, shortDay, tsDay, at(2011, 3, 27, 23, 59, 59), tsExact, 0},
        {0, shortDay, tsDay, at(2011, 3, 28, 0, 30, 0), tsExact, 1},
        {1, day, tsDay, at(2011, 12, 6, 0, 59, 0), tsExact, 0},  // the hour offset past its end
        {1, day, tsDay, at(2011, 12, 6, 1, 1, 0), tsExact, 1},
        {0, minute, tsMinute, minute + 59 * s, tsExact, 0},
        {0, minute, tsMinute, minute + 62 * s, tsExact, 0},
        {0, minute, tsMinute, minute + 63 * s, tsExact, 1},
        {0, minute, tsMinute, minute - 3 * s, tsExact, -1},
        {0, minute, tsMinute, day, tsDay, 0},
        {0, day + 86400 * s, tsDay, minute, tsMinute, -1},
        {0, minute, tsExact, minute + 3 * s, tsExact, 1},  // exact times as ever
    };
    for (const auto& c : cases) {
        FZSetTimeTolerance(2, c.hours);
        EXPECT_EQ(FZCompareFileTimeSpans(c.a, c.aSpan, c.b, c.bSpan), c.result)
            << FZFileTimeText(c.a).toStdString() << " (" << int(c.aSpan) << ") " << FZFileTimeText(c.b).toStdString()
            << " (" << int(c.bSpan) << ") hours " << c.hours;
    }
    // The tolerance goes back to 2 s and 1 h, the values the other tests leave set.
    FZSetTimeTolerance(2, 1);
    if (saved.isEmpty())
        qunsetenv("TZ");
    else
        qputenv("TZ", saved);
    ::tzset();
}

TEST(FileTimes, AttributeTexts) {
    // From these cases, bit 32 gives a, 1 gives r, 2 gives h and 4 gives s. Bit 16 shows nothing,
    // so 48 prints like 32, and -1 prints nothing at all.
    const std::pair<qint64, const char*> cases[] = {
        {33, " ar--"}, {0, " ----"}, {7, " -rhs"}, {32 | 16, " a---"}, {-1, ""}};
    for (const auto& [attr, text] : cases)
        EXPECT_EQ(FZAttrText(attr), text) << attr;
}

class FileTimeSlots : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
    QString path(const QString& name) const { return dir_.filePath(name); }
    QTemporaryDir dir_;
};

TEST_F(FileTimeSlots, InformationOfOpenFilesOnly) {
    writeFile(path(".hidden.txt"), "12345");
    int slot = FZNoSlot;
    qint64 size = -1;
    TFZFileInfo info;
    // A slot from FZOpen has only its path. File details fail with errInvalidHandle until
    // FZOpenFile opens the file.
    ASSERT_EQ(FZOpen(path(".hidden.txt"), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZGetFileTime(slot, size, info), errInvalidHandle);
    // The outputs start at 1, so the following checks prove that a failing FZGetFileDetails zeroes
    // size, write time and attributes.
    FileTime write = 1;
    quint32 attr = 1;
    FileTime creation = 1, access = 1;
    EXPECT_EQ(FZGetFileDetails(slot, size, write, attr, creation, access), errInvalidHandle);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(write, 0u);
    EXPECT_EQ(attr, 0u);
    ASSERT_EQ(FZOpenFile(slot, twReadAccess), 0);
    ASSERT_EQ(FZGetFileTime(slot, size, info), 0);
    EXPECT_EQ(size, 5);
    // The leading dot of the name gives the hidden bit, and the plain file carries archive.
    EXPECT_EQ(info.Attributes, FZAttrArchive | FZAttrHidden);
    EXPECT_EQ(info.LastWriteTime, mtimeOf(path(".hidden.txt")));
    EXPECT_NE(info.CreationTime, 0u);
    EXPECT_EQ(FZGetFileInformation(slot, info), 0);
    FZClose(slot);

    // The folder ends in a slash and the name starts with one. The call still finds the file, so
    // the doubled separator does no harm.
    EXPECT_EQ(FZGetPathLastWriteTime(dir_.path() + "/", "/.hidden.txt", size, write), 0);
    EXPECT_EQ(size, 5);
    EXPECT_EQ(write, mtimeOf(path(".hidden.txt")));
    EXPECT_EQ(FZGetPathFileTime(path("missing"), size, info), errFileNotFound);
    EXPECT_EQ(FZGetFileTime(FZNoSlot, size, info), errInvalidHandle);

    // Kinds that cannot answer refuse, each with its own code: an FTP slot
    // without a connection.
    EXPECT_EQ(FZKindHandler(akFtp).fileInfo(0, info), errInvalidHandle);
    // An archive slot without a current member has nothing to answer for.
    EXPECT_EQ(FZKindHandler(akArchive).setFileTime(0, 0, 0, 0), errFileNotFound);
    EXPECT_EQ(FZKindHandler(akArchive).getAttributes(0, attr), errFileNotFound);
    EXPECT_EQ(FZKindHandler(akCloud).checkLocation(0), errCloudNotGranted);
}

TEST_F(FileTimeSlots, SetTimesByPathAndAtCommit) {
    writeFile(path("a.txt"), "a");
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(path("a.txt"), twGenWrAccess, false, slot), 0);
    // The third argument sets the last-access time and the fourth the last-write time. Here both
    // get kWinter.
    EXPECT_EQ(FZSetFileTime(slot, 0, kWinter, kWinter), 0);
    EXPECT_EQ(mtimeOf(path("a.txt")), kWinter);
    EXPECT_EQ(atimeOf(path("a.txt")), kWinter);
    // A last-access time of 0 leaves the file's own.
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, kSummer), 0);
    EXPECT_EQ(mtimeOf(path("a.txt")), kSummer);
    EXPECT_EQ(atimeOf(path("a.txt")), kWinter);
    // An empty last-write time stamps the file with now.
    const FileTime before = FZDateTimeToFileTime(QDateTime::currentDateTimeUtc()) - 10000000;
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, 0), 0);
    EXPECT_GE(mtimeOf(path("a.txt")), before);
    FZClose(slot);

    ASSERT_EQ(FZOpen(path("a.txt"), twReadAccess, false, slot), 0);
    // A slot opened only for reading refuses to set times with errInvalidAccessCode.
    EXPECT_EQ(FZSetFileTime(slot, 0, kSummer, kSummer), errInvalidAccessCode);
    FZClose(slot);

    // Set before the last write: the flush on close must not undo it.
    ASSERT_EQ(FZOpen(path("b.txt"), twWriteAccess, false, slot), 0);
    qint64 done = 0;
    ASSERT_EQ(FZWrite(slot, "first", 5, done), 0);
    // The times are stored with the slot and applied again when FZCloseFile flushes, so the later
    // write leaves kSummer in place.
    EXPECT_EQ(FZSetFileTime(slot, 0, kSummer, kSummer), 0);
    ASSERT_EQ(FZWrite(slot, " second", 7, done), 0);
    EXPECT_EQ(FZCloseFile(slot), 0);
    EXPECT_EQ(mtimeOf(path("b.txt")), kSummer);
    EXPECT_EQ(atimeOf(path("b.txt")), kSummer);
    // FZOpenFile reopens the same slot for a second round. Only the write time is given, and the
    // access time is still expected to be non-zero.
    ASSERT_EQ(FZOpenFile(slot, twWriteAccess), 0);
    ASSERT_EQ(FZWrite(slot, "third", 5, done), 0);
    EXPECT_EQ(FZSetFileTime(slot, 0, 0, kWinter), 0);
    EXPECT_EQ(FZCloseFile(slot), 0);
    EXPECT_EQ(mtimeOf(path("b.txt")), kWinter);
    EXPECT_NE(atimeOf(path("b.txt")), FileTime(0));
    FZClose(slot);
}

TEST_F(FileTimeSlots, ReadOnlySetAndCleared) {
    writeFile(path("r.txt"), "r");
    int slot = FZNoSlot;
    quint32 attr = 0;
    ASSERT_EQ(FZOpen(path("r.txt"), twGenAccess, false, slot), 0);
    // Hidden is not kept, since r.txt has no leading dot. Read-only is kept by removing the
    // owner's write permission, as the check two lines below shows.
    EXPECT_EQ(FZSetAttributes(slot, FZAttrReadOnly | FZAttrArchive | FZAttrHidden), 0);
    EXPECT_EQ(FZGetAttributes(slot, attr), 0);
    EXPECT_EQ(attr, FZAttrReadOnly | FZAttrArchive);
    EXPECT_FALSE(QFileInfo(path("r.txt")).permissions() & QFile::WriteOwner);
    EXPECT_EQ(FZSetAttributes(slot, FZAttrArchive), 0);
    EXPECT_EQ(FZGetAttributes(slot, attr), 0);
    EXPECT_EQ(attr, FZAttrArchive);
    FZClose(slot);
    ASSERT_EQ(FZOpen(path("gone.txt"), twGenAccess, false, slot), 0);
    // Setting attributes on a missing file gives 501, while reading them gives errFileNotFound.
    EXPECT_EQ(FZSetAttributes(slot, FZAttrReadOnly), 501);
    EXPECT_EQ(FZGetAttributes(slot, attr), errFileNotFound);
    FZClose(slot);
}

TEST(FileTimePermissions, ChildRun) {
    const QByteArray file = qgetenv("TANDEX_TIMES_FOREIGN_FILE");
    // The variable is set only by ForeignFileGives501, so in a normal run this test skips.
    if (file.isEmpty()) GTEST_SKIP() << "run by FileTimePermissions.ForeignFileGives501";
    int slot = FZNoSlot;
    ASSERT_EQ(FZOpen(QString::fromLocal8Bit(file), twGenAccess, false, slot), 0);
    EXPECT_EQ(FZSetAttributes(slot, FZAttrReadOnly), 501);
    FZClose(slot);
}

TEST(FileTimePermissions, ForeignFileGives501) {
    // Only the owner may change a file's mode: as root the test runs itself
    // again as nobody on a file root owns.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to run a second user";
    // The folder under /tmp is opened to mode 0755, so that the unprivileged child can reach it
    // and run files in it.
    QTemporaryDir dir(QStringLiteral("/tmp/tandex-times-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
    writeFile(dir.filePath("root.txt"), "x");
    ::chmod(QFile::encodeName(dir.filePath("root.txt")).constData(), 0666);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const QString copy = dir.filePath("times_test");
    // The child runs a copy inside the open folder, so that it can be executed whatever access the
    // original binary's location allows.
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(self, n), copy));
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    env.insert("TANDEX_TIMES_FOREIGN_FILE", dir.filePath("root.txt"));
    env.insert("HOME", dir.path());
    env.insert("TMPDIR", dir.path());
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    // setpriv switches real and effective user and group to 65534 and drops supplementary groups.
    // It then runs only ChildRun.
    child.start("setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", copy,
                            "--gtest_filter=FileTimePermissions.ChildRun"});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString output =
        QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    // Exactly one passed test, and no skip, shows that the variable reached the child and its
    // check really ran.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}
