#pragma once
// Two files whose names differ only where one is not UTF-8 ("x\xff.txt")
// and the other holds U+FFFD, read back the way a folder comparison reads
// them, for the tests of what acts on a row: the copy and the delete.

#include "config/app_settings.h"
#include "engine/pane_stores.h"
#include "jobs/folder_compare.h"
#include "jobs/prescan.h"
#include "jobs/run_context.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <map>
#include <memory>

#include <gtest/gtest.h>

using namespace tandex::jobs;

namespace tandex::testing {

// By the order of their bytes, which is the walk's.
inline const QByteArray kOddNames[] = {QByteArray("x\xef\xbf\xbd.txt"), QByteArray("x\xff.txt")};

inline QByteArray oddContent(int i) {
    return QByteArray("content of ") + kOddNames[i].toHex();
}

// Writes both files into folder (a plain ASCII path) by their raw names.
inline void writeOddNames(const QString& folder) {
    for (int i = 0; i < 2; ++i) {
        const QByteArray path = QFile::encodeName(folder) + '/' + kOddNames[i];
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        const QByteArray data = oddContent(i);
        ASSERT_EQ(::write(fd, data.constData(), size_t(data.size())), data.size());
        ::close(fd);
    }
}

// The raw names in a folder with their content.
inline std::map<QByteArray, QByteArray> rawEntries(const QString& folder) {
    std::map<QByteArray, QByteArray> out;
    const QByteArray base = QFile::encodeName(folder);
    const std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(base.constData()), ::closedir);
    if (!dir) return out;
    while (const dirent* e = ::readdir(dir.get())) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..") continue;
        QByteArray data;
        const int fd = ::open((base + '/' + name).constData(), O_RDONLY);
        char buffer[256];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buffer, sizeof buffer)) > 0;)
            data.append(buffer, n);
        if (fd >= 0) ::close(fd);
        out[name] = data;
    }
    return out;
}

// Deletes the files of a folder by their raw names: Qt's own clean-up
// cannot reach a name that is not UTF-8.
inline void removeRawFiles(const QString& folder) {
    for (const auto& entry : rawEntries(folder))
        ::unlink((QFile::encodeName(folder) + '/' + entry.first).constData());
}

// The files of a local folder as the comparison's walk names them: the
// folder (with its "/") and the name of each file item, in walk order.
inline std::vector<std::pair<QString, QString>> walkedFiles(const QString& root) {
    using namespace tandex::jobs;
    TFolderCompareState& fc = ProgramRunContext().Compare();
    fc.RunState = rsComparing;
    fc.PreScanStop = false;
    fc.PreScanReport.Clear();
    ProgramRunContext().Walk().ResetCounters();
    ProgramRunContext().Walk().PreScanThrottle = false;
    engine::TScanList list(false);
    TPreScanFolder scan;
    scan.Root = root;
    scan.OtherRoot = root;
    scan.ScanList = &list;
    scan.Start();
    scan.Join();
    fc.RunState = rsIdle;
    std::vector<std::pair<QString, QString>> files;
    for (int i = 0; i < list.Count(); ++i)
        if (list[i].Kind != 1) files.emplace_back(list[i].Name, list[i].SecondName);
    return files;
}

}  // namespace tandex::testing
