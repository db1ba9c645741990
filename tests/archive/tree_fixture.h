#pragma once
// A small tree that holds what archive tools store in their own ways: a
// path of 229 bytes (231 with the "./" of tar -C dir .), a hard link, a
// symbolic link, an empty file and an empty folder; and a summary of a
// tree on disk to set an extraction beside the tools' own.

#include "archive/archive_base.h"
#include "archive/archive_utils.h"
#include "archive/local_targets.h"
#include "archive/tar_items.h"
#include "archive/zip_records.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

#include <vector>

namespace tree_fixture {

// The long path's folders: four of 50 bytes, so the ustar split finds a
// slash within its 155-byte prefix.
inline QString longPath() {
    const QString folder(50, u'd');
    return QStringList{folder, folder, folder, folder, QString(21, u'n') + ".txt"}.join(u'/');
}

// Builds the tree in root (which must not exist yet); false on failure.
inline bool makeTree(const QString& root) {
    const auto write = [&root](const QString& name, const QByteArray& data) {
        QFile f(root + "/" + name);
        return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
    };
    const QString deep = longPath();
    return QDir().mkpath(root + "/empty_dir") && QDir().mkpath(root + "/sub") &&
           QDir().mkpath(root + "/" + deep.section(u'/', 0, 3)) && write("f.txt", "hello\n") &&
           write("empty.txt", {}) && write("sub/s.txt", "in sub\n") && write(deep, "long\n") &&
           ::link(QFile::encodeName(root + "/f.txt").constData(),
                  QFile::encodeName(root + "/hard.txt").constData()) == 0 &&
           ::symlink("f.txt", QFile::encodeName(root + "/sym.txt").constData()) == 0;
}

// One line per entry below root, sorted: "D name" for a folder,
// "L name -> text" for a symbolic link (never followed), "F name" and the
// content for anything else.
inline QStringList summary(const QString& root) {
    QStringList lines;
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString name = path.mid(root.size() + 1);
        const QFileInfo info = it.fileInfo();
        if (info.isSymLink()) {
            char text[4096];
            const ssize_t n = ::readlink(QFile::encodeName(path).constData(), text, sizeof text);
            lines << "L " + name + " -> " + QString::fromUtf8(text, n < 0 ? 0 : qsizetype(n));
        } else if (info.isDir()) {
            lines << "D " + name;
        } else {
            QFile f(path);
            lines << "F " + name + " " +
                         QString::fromLatin1(f.open(QIODevice::ReadOnly) ? f.readAll().toHex()
                                                                         : "?");
        }
    }
    lines.sort();
    return lines;
}

// Every member of the archive below out through the library's own
// extraction, symbolic links last as tar makes them; the number of members
// that failed.
inline int extractAll(tandex::archive::TArcArchive& archive, const QString& out) {
    using namespace tandex::archive;
    const auto isLink = [](const TArcArchiveItem& item) {
        if (const auto* tar = dynamic_cast<const TArcTarItem*>(&item))
            return tar->Rec.LinkFlag == '2';
        const auto* zip = dynamic_cast<const TArcZipItem*>(&item);
        return zip && zip->IsSymbolicLink();
    };
    std::vector<int> order, links;
    for (int i = 0; i < archive.GetCount(); ++i)
        (isLink(*archive.ItemList().Items(i)) ? links : order).push_back(i);
    order.insert(order.end(), links.begin(), links.end());
    int failed = 0;
    for (int i : order) {
        const TArcArchiveItem* item = archive.ItemList().Items(i);
        const std::optional<QString> target = MemberTargetPath(out, item->GetFileName());
        if (!target) continue;
        CreateFolderPath(item->GetIsDirectory() ? *target : QFileInfo(*target).path());
        try {
            archive.ExtractItemAt(i, *target);
        } catch (...) {
            ++failed;
        }
    }
    return failed;
}

}  // namespace tree_fixture
