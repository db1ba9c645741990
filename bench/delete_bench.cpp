// The delete list without its window, on paths given on the command line.
//
//   delete-bench [--trash] [--empty-folders --root DIR] PATH...
//
// Deletes every PATH in the order given, as the delete list does with the
// rows selected on one side: local paths and ftp://user@host:port/path items
// may be mixed (plain FTP, the password in TANDEX_FTP_PASSWORD; one port per
// user and host). A local folder stands for the files below it, as a
// selected folder row does (a link as itself), and goes itself, with its
// subfolders, once they hold nothing. --trash moves local files to the trash
// where the list allows it; --empty-folders removes the folders the
// deletions emptied, up to but not including DIR, the side's root. Every
// protected file is declined.
// Prints one line per item,
//   OK PATH  |  ERROR PATH: TEXT
// then one line per removed folder, FOLDER PATH, and exits non-zero when any
// item, or a folder named, was not deleted.

#include "jobs/delete_run.h"

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "bench/bench_sites.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "engine/compare/text_compare.h"
#include "engine/document_view.h"
#include "engine/pane_stores.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace tandex::jobs;

using namespace tandex;

namespace {

class BenchHost : public jobs::TDeleteHost {
public:
    void markEntryDeleted(int row, int) override {
        if (row >= 0) deleted.insert(row);
    }
    QSet<int> deleted;
};

// The files below a local folder in byte order of their names, each
// folder's own before those of its subfolders; the folders into folders,
// each after those below it. The folders being listed are a list of the
// walk's own: a tree as deep as the file system allows costs no stack.
void collectTree(const QString& root, QStringList& files, QStringList& folders) {
    struct Level {
        QString folder;
        QStringList below;
        qsizetype next = 0;
    };
    std::vector<Level> levels;
    // By value: the level it adds may move the one whose name it is.
    auto enter = [&](const QString folder) {
        std::vector<QByteArray> names;
        if (DIR* dir = ::opendir(config::LocalNameFromText(folder).constData())) {
            while (const dirent* e = ::readdir(dir)) {
                const QByteArray name(e->d_name);
                if (name != "." && name != "..") names.push_back(name);
            }
            ::closedir(dir);
        }
        std::sort(names.begin(), names.end());
        Level& level = levels.emplace_back();
        level.folder = folder;
        for (const QByteArray& name : names) {
            const QString path = folder + QLatin1Char('/') + config::LocalNameToText(name);
            struct stat st {};
            if (config::LocalStat(path, st, false) && S_ISDIR(st.st_mode))
                level.below << path;
            else
                files << path;
        }
    };
    enter(root);
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.next < level.below.size()) {
            enter(level.below[level.next++]);
            continue;
        }
        folders << level.folder + QLatin1Char('/');
        levels.pop_back();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Paths are bytes: one that is not UTF-8 must name its own file.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << config::LocalNameToText(argv[i]);
    bool trash = false, emptyFolders = false;
    QString root;
    QStringList paths;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == QLatin1String("--trash")) {
            trash = true;
        } else if (a == QLatin1String("--empty-folders")) {
            emptyFolders = true;
        } else if (a == QLatin1String("--root") && i + 1 < args.size()) {
            root = args[++i];
        } else if (a.startsWith(QLatin1String("--"))) {
            std::fprintf(stderr, "delete-bench: unknown option %s\n", qPrintable(a));
            return 2;
        } else {
            paths << a;
        }
    }
    if (paths.isEmpty() || (emptyFolders && root.isEmpty())) {
        std::fprintf(stderr, "usage: delete-bench [--trash] [--empty-folders --root DIR] PATH...\n");
        return 2;
    }
    // Settings of a folder of their own, not the user's.
    QTemporaryDir config;
    bench::UsePrivateSettings(config);

    bench::TBenchSites sites;
    // A document of the run's own, as a window's delete has its view's.
    engine::PaneStores document;
    engine::TextCompareEngines engines;
    engine::TDocumentView view(document, engines);
    document.InitCompareData();
    if (emptyFolders) {
        QString folder = root.startsWith(QLatin1String("ftp://")) ? sites.location(root) : bench::AbsoluteLocal(root);
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        document.FolderRoots[1] = folder;
    }
    BenchHost host;
    jobs::TDeleteList list(view.FolderRowMaps, &host);
    list.DeleteEmptyFolders = emptyFolders;
    QStringList items, folders, named;
    for (const QString& given : paths) {
        const bool ftp = given.startsWith(QLatin1String("ftp://"));
        const QString path = ftp ? sites.location(given) : bench::AbsoluteLocal(given);
        struct stat st {};
        if (!ftp && config::LocalStat(path, st, false) && S_ISDIR(st.st_mode)) {
            collectTree(path, items, folders);
            named << folders.last();
            continue;
        }
        items << path;
    }
    list.Prepare(1, int(items.size()));
    for (int i = 0; i < items.size(); ++i) list.AddItem(i, items[i]);
    if (!items.isEmpty()) {
        if (!list.Start(1)) return 2;
        list.Delete(trash);
    }

    bool failed = false;
    for (int i = 0; i < items.size(); ++i) {
        if (host.deleted.contains(i)) {
            std::printf("OK %s\n", qPrintable(config::LocalNameShown(items[i])));
            continue;
        }
        failed = true;
        // The list shows a failed item's line with its reason below it.
        QString why = QStringLiteral("not deleted");
        const QString line = list.Items[size_t(i)].Line + QStringLiteral(" => NOT deleted!");
        const qsizetype at = list.Shown.indexOf(line);
        if (at >= 0 && at + 1 < list.Shown.size()) {
            why = list.Shown[at + 1].trimmed();
            if (why.startsWith(QLatin1String("==> "))) why = why.mid(4);
            if (why.endsWith(QLatin1String(" <=="))) why.chop(4);
        }
        std::printf("ERROR %s: %s\n", qPrintable(config::LocalNameShown(items[i])),
                    qPrintable(why));
    }
    for (const QString& folder : list.DeletedFolders)
        std::printf("FOLDER %s\n", qPrintable(config::LocalNameShown(folder)));
    // Each folder after those below it: a folder named goes once emptied.
    int slot = access::FZNoSlot;
    for (const QString& folder : folders) {
        int code = slot == access::FZNoSlot ? access::FZOpen(folder, access::twGenAccess, false, slot)
                                            : access::FZSetPath(slot, folder);
        if (!code) code = access::FZRemoveFolder(slot);
        if (!code) {
            std::printf("FOLDER %s\n", qPrintable(config::LocalNameShown(folder)));
        } else if (named.contains(folder)) {
            failed = true;
            std::printf("ERROR %s: %s\n", qPrintable(config::LocalNameShown(folder)),
                        qPrintable(access::FZErrorText(-code, access::eoDelete)));
        }
    }
    if (slot != access::FZNoSlot) access::FZClose(slot);
    return failed ? 1 : 0;
}
