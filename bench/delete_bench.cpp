// The delete list without its window, on paths given on the command line.
//
//   delete-bench [--trash] [--empty-folders --root DIR] PATH...
//
// Deletes every PATH in the order given, as the delete list does with the
// rows selected on one side: local paths and ftp://user@host:port/path items
// may be mixed (plain FTP, the password in TANDEX_FTP_PASSWORD; one port per
// user and host). --trash moves local files to the trash where the list
// allows it; --empty-folders removes the folders the deletions emptied, up to
// but not including DIR, the side's root. Every protected file is declined.
// Prints one line per item,
//   OK PATH  |  ERROR PATH: TEXT
// then one line per removed folder, FOLDER PATH, and exits non-zero when any
// item was not deleted.

#include "jobs/delete_run.h"

#include "bench/bench_sites.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "engine/pane_stores.h"

#include <QCoreApplication>
#include <QDir>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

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
    engine::paneStores().InitCompareData();
    if (emptyFolders) {
        QString folder = root.startsWith(QLatin1String("ftp://")) ? sites.location(root) : bench::AbsoluteLocal(root);
        if (!folder.endsWith(QLatin1Char('/'))) folder += QLatin1Char('/');
        engine::paneStores().FolderRoots[1] = folder;
    }
    BenchHost host;
    jobs::TDeleteList list(&host);
    list.DeleteEmptyFolders = emptyFolders;
    list.Prepare(1, int(paths.size()));
    QStringList items;
    for (int i = 0; i < paths.size(); ++i) {
        const QString path = paths[i].startsWith(QLatin1String("ftp://")) ? sites.location(paths[i])
                                                                            : bench::AbsoluteLocal(paths[i]);
        items << path;
        list.AddItem(i, path);
    }
    if (!list.Start(1)) return 2;
    list.Delete(trash);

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
    return failed ? 1 : 0;
}
