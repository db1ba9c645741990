#pragma once
// Checks that need an ordinary user (a folder that cannot be read, a move
// that is refused) pass trivially for root. Run as root, such a test calls
// RunAsNobody, which runs the same test again in a copy of this executable
// as the user nobody and reports that run's outcome.
//
// That copy lies in a temporary folder every user may enter, unlike a
// checkout in a folder only root may enter (a clone in root's home): what
// else of the build or the sources the run needs (the program, a script)
// is named to RunAsNobody, copied beside it, and found with ForNobody; a
// sanitizer's suppressions file is copied there by itself. A program
// copied so finds the libraries named with it (its core library) in its
// library folder, which lies where its run path leads from the copy.

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/stat.h>
#include <unistd.h>

#include "config/prg_dir.h"

namespace tandex::testing {

// The path a test uses for a file of the build or the sources: the copy
// RunAsNobody made, in the run as nobody.
inline QString ForNobody(const QString& path) {
    const QString folder = qEnvironmentVariable("TANDEX_NOBODY_FILES");
    if (folder.isEmpty()) return path;
    const QString copy = folder + "/" + QFileInfo(path).fileName();
    return QFile::exists(copy) ? copy : path;
}

// A user id no account and no other process has: the tasks a limit on
// tasks counts are then this test's alone.
inline uint UserOfItsOwn() {
    return 0x7e000000u + uint(::getpid() & 0xffff);
}

inline void RunAsNobody(const QStringList& files = {}, const QStringList& libraries = {}, uint user = 65534) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromUtf8(info->test_suite_name()) + "." + info->name();
    QTemporaryDir dir(QStringLiteral("/tmp/tandex-nobody-XXXXXX"));
    ASSERT_TRUE(dir.isValid());
    ::chmod(QFile::encodeName(dir.path()).constData(), 01777);
    char self[4096];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    const QString copy = dir.filePath("test");
    ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(self, n), copy));
    ::chmod(QFile::encodeName(copy).constData(), 0755);
    const QString filesFolder = dir.filePath("files");
    ASSERT_TRUE(QDir().mkpath(filesFolder));
    ::chmod(QFile::encodeName(filesFolder).constData(), 0755);
    for (const QString& file : files) {
        const QString target = filesFolder + "/" + QFileInfo(file).fileName();
        ASSERT_TRUE(QFile::copy(file, target)) << file.toStdString();
        ::chmod(QFile::encodeName(target).constData(), 0755);
    }
    if (!libraries.isEmpty()) {
        const QString libraryFolder = QDir::cleanPath(filesFolder + "/" + config::kLibraryFolder);
        ASSERT_TRUE(QDir().mkpath(libraryFolder));
        for (QString folder = libraryFolder; folder.startsWith(dir.path() + "/"); folder = QFileInfo(folder).path())
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        for (const QString& library : libraries) {
            const QString target = libraryFolder + "/" + QFileInfo(library).fileName();
            ASSERT_TRUE(QFile::copy(library, target)) << library.toStdString();
            ::chmod(QFile::encodeName(target).constData(), 0755);
        }
    }
    QProcess child;
    auto env = QProcessEnvironment::systemEnvironment();
    // A sanitizer's runtime reads its suppressions before the test begins:
    // the child gets a copy it may read.
    static const QRegularExpression suppressions(QStringLiteral("(^|[\\s:])suppressions=([^\\s:]+)"));
    for (const QString& variable : env.keys()) {
        if (!variable.endsWith(QLatin1String("SAN_OPTIONS"))) continue;
        QString options = env.value(variable);
        const QRegularExpressionMatch m = suppressions.match(options);
        if (!m.hasMatch()) continue;
        const QString target = filesFolder + "/" + variable + ".supp";
        ASSERT_TRUE(QFile::copy(m.captured(2), target)) << m.captured(2).toStdString();
        ::chmod(QFile::encodeName(target).constData(), 0644);
        options.replace(m.capturedStart(2), m.capturedLength(2), target);
        env.insert(variable, options);
    }
    env.insert("HOME", dir.path());
    env.insert("TMPDIR", dir.path());
    env.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    env.insert("TANDEX_NOBODY_FILES", filesFolder);
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(dir.path());
    const QString id = QString::number(user);
    child.start("setpriv", {"--reuid=" + id, "--regid=" + id, "--clear-groups", copy,
                            "--gtest_filter=" + filter});
    // However long a loaded machine takes: the test's own time limit ends
    // a child that hangs.
    ASSERT_TRUE(child.waitForFinished(-1));
    const QString output =
        QString::fromLocal8Bit(child.readAllStandardOutput() + child.readAllStandardError());
    EXPECT_EQ(child.exitCode(), 0) << output.toStdString();
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
    EXPECT_FALSE(output.contains("SKIPPED")) << output.toStdString();
}

}  // namespace tandex::testing
