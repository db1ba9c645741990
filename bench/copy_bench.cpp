// The copy engine on a real tree, for bench/copy_bench.sh, or on a list of
// jobs.
//
//   copy-bench [OPTIONS] SRC DST [BUFSIZE] [BUFFERS]
//   copy-bench [OPTIONS] --jobs FILE
//
// Copies every regular file under SRC to the same relative path under DST
// through the reader, the ring and the writer thread, with "Overwrite
// existing files!" and "Copy empty files" on; BUFSIZE is the buffer-size
// index 0..7 (32 KiB << index, default 2), BUFFERS the number of buffers
// (default 200). Prints
//   files=N bytes=N errors=N ms=T
// and exits 0 when every file was copied, else non-zero with the error on
// stderr.
//
// --jobs FILE takes the jobs from FILE instead, one a line, four fields
// separated by tabs: source folder, source name, destination folder,
// destination name. A folder is a local path or ftp://user@host:port/folder/
// (plain FTP, the password in TANDEX_FTP_PASSWORD; one port per user and
// host). The destination root is the first job's destination folder.
// Options:
//   --write-through   "Disable write cache" checked: every file is flushed
//                     before its rename (else only those that replace one)
//   --backup          a backup before each replace (BKBeforeCopy), in the
//                     series of nine unless --noseq (one ".bak")
//   --bkfolder DIR    backups go into DIR (BKUseFolder)
//   --no-overwrite    existing files are asked about (CSOverWrite off), and
//   --answer yes|no   answered so (default no)
// With options or --jobs, one line per job follows the summary:
//   OK SRC -> DST  |  SKIPPED SRC -> DST: ...  |  ERROR SRC -> DST: TEXT
// (SKIPPED: the replace question was answered no, or the run leaves such a
// file out, a device or a FIFO in an archive) and the exit status is
// non-zero when any job failed.

#include "jobs/copy_engine.h"

#include "bench/bench_sites.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/prg_dir.h"
#include "jobs/job_seams.h"
#include "jobs/run_context.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>
#include <sys/stat.h>
#include <cstdio>
#include <vector>
#include <cstdlib>
#include <memory>

using namespace tandex::jobs;

using namespace tandex;

namespace {

class BenchHost : public jobs::TCopyHost {
public:
    void WaitForStart(jobs::TCopyEngine& engine) override { engine.Start(); }
    // The finished window is closed at once.
    void WaitForClose(jobs::TCopyEngine& engine) override { engine.Cancel(); }
    void ShowMessage(const QString& text, const QString& caption, int) override {
        QString shown = text;
        shown.replace(QLatin1Char('\r'), QLatin1Char(' '));
        lastMessage = shown.simplified();
        std::fprintf(stderr, "%s: %s\n", qPrintable(caption.trimmed()), qPrintable(shown));
    }
    void AskReplace(const QString& folder, const QString&, int category, const QString& name,
                    jobs::TReplaceAnswers& answers) override {
        answers.StoreAnswer(category, replaceYes ? jobs::eaYes : jobs::eaNo);
        if (!replaceYes) declined.insert(folder + name);
    }
    void markEntryCopied(int row, int) override {
        if (row >= 0) copied.insert(row);
        // The log is written: the jobs' results are final, and go with
        // the jobs once the run is over.
        if (row < 0 && engine)
            for (int i = 0; i < engine->JobCount(); ++i)
                results.push_back(engine->JobResultText(i));
    }
    jobs::TCopyEngine* engine = nullptr;
    QStringList results;
    bool replaceYes = false;
    QSet<int> copied;
    QSet<QString> declined;
    QString lastMessage;
};

// Every error is asked about once and answered No, so its text is known
// for the job's line; a partly written file is dropped.
class BenchErrors : public jobs::ErrorDialogServices {
public:
    int Ask(const QString& name, const QString& text, bool partly, int side, bool) override {
        if (!partly) texts[name] = text;
        exhausted_[side & 1] = true;
        return jobs::eaNo;
    }
    int ErrorAnswer() const override { return 0; }
    int PartlyAnswer() const override { return 0; }
    void Reset() override { exhausted_[0] = exhausted_[1] = false; }
    void ResetRetries(int side) override { exhausted_[side & 1] = false; }
    void CountRetry(int) override {}
    bool RetriesExhausted(int side) const override { return exhausted_[side & 1]; }
    void RetryDelay() override {}
    void ExhaustRetries(int side) override { exhausted_[side & 1] = true; }
    QHash<QString, QString> texts;

private:
    bool exhausted_[2] = {false, false};
};

// The error a job's result text (as the copy log carries it) names, in
// plain text; empty when it names none.
QString errorOfResult(QString text) {
    static const QRegularExpression codes(QStringLiteral("\\\\(cf\\d+|b0?) ?"));
    const qsizetype at = text.indexOf(QLatin1String("ERROR: ["));
    if (at < 0) return {};
    text = text.mid(at + 8);
    text.truncate(text.lastIndexOf(QLatin1Char(']')));
    return text.remove(codes).replace(QLatin1String("\\\\"), QLatin1String("\\")).trimmed();
}

// The note a job's result text carries when the run left the file out
// ("[ A device or FIFO is not copied ]"); empty for any other result.
QString noteOfResult(const QString& text) {
    if (text.contains(QLatin1String("ERROR"))) return {};
    const qsizetype open = text.indexOf(QLatin1String("[ ")),
                    close = text.lastIndexOf(QLatin1String(" ]"));
    return open >= 0 && close > open ? text.mid(open + 2, close - open - 2) : QString();
}

struct Job {
    QString srcFolder, srcName, dstFolder, dstName;
    qint64 size = -1;  // known from the walk, else asked for
};

// The regular files under a folder, one folder a step, in the order of a
// depth-first walk (a folder's files, then each of its folders in turn), so
// that the copy can start on the first folder's files while the rest is
// still unread. The folder texts are shared by their files.
class TTreeWalk {
public:
    TTreeWalk(const QString& srcFolder, const QString& dstFolder) {
        pending_.push_back({config::LocalNameFromText(srcFolder), srcFolder, dstFolder, true});
    }
    // The next folder's regular files as jobs; false once every folder was
    // listed, or when one could not be (failed() tells).
    bool next(std::vector<Job>& jobs) {
        if (pending_.empty() || failed_) return false;
        const Folder f = std::move(pending_.back());
        pending_.pop_back();
        // The root may be a link to its folder; a folder below is taken as
        // listed, never through a link swapped in since.
        const int fd = ::open(f.native.constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC | (f.root ? 0 : O_NOFOLLOW));
        DIR* dir = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (!dir) {
            if (fd >= 0) ::close(fd);
            failed_ = true;
            return false;
        }
        std::vector<Folder> folders;
        while (const dirent* e = ::readdir(dir)) {
            const char* name = e->d_name;
            if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
            unsigned type = e->d_type;
            struct stat st {};
            if (type == DT_UNKNOWN || type == DT_REG) {
                if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_UNKNOWN;
            }
            if (type == DT_DIR) {
                const QString text =
                    config::LocalNameToText(QByteArrayView(name)) + QLatin1Char('/');
                QByteArray native = f.native;
                if (!native.endsWith('/')) native += '/';
                folders.push_back({native + name, f.src + text, f.dst + text, false});
            } else if (type == DT_REG) {
                const QString text = config::LocalNameToText(QByteArrayView(name));
                jobs.push_back({f.src, text, f.dst, text, qint64(st.st_size)});
            }
        }
        ::closedir(dir);
        // Last pushed, first walked: the folders keep their listed order.
        for (auto it = folders.rbegin(); it != folders.rend(); ++it)
            pending_.push_back(std::move(*it));
        return true;
    }
    bool failed() const { return failed_; }

private:
    struct Folder {
        QByteArray native;
        QString src, dst;
        bool root;
    };
    std::vector<Folder> pending_;
    bool failed_ = false;
};

QString withSlash(const QString& folder) {
    return folder.isEmpty() || folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Paths are bytes: one that is not UTF-8 must name its own file.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << config::LocalNameToText(argv[i]);
    QString jobsFile, bkFolder, answer = QStringLiteral("no");
    bool backup = false, noSeq = false, noOverwrite = false, listed = false, writeThrough = false;
    for (int i = 0; i < args.size();) {
        const QString a = args[i];
        const bool valued = a == QLatin1String("--jobs") || a == QLatin1String("--bkfolder") ||
                            a == QLatin1String("--answer");
        if (!a.startsWith(QLatin1String("--"))) {
            ++i;
            continue;
        }
        // Changes how files reach the disk, not what is printed.
        if (a == QLatin1String("--write-through")) {
            writeThrough = true;
            args.remove(i);
            continue;
        }
        if (valued && i + 1 >= args.size()) {
            std::fprintf(stderr, "copy-bench: %s needs a value\n", qPrintable(a));
            return 2;
        }
        if (a == QLatin1String("--jobs"))
            jobsFile = args[i + 1];
        else if (a == QLatin1String("--bkfolder"))
            bkFolder = args[i + 1];
        else if (a == QLatin1String("--answer"))
            answer = args[i + 1];
        else if (a == QLatin1String("--backup"))
            backup = true;
        else if (a == QLatin1String("--noseq"))
            noSeq = true;
        else if (a == QLatin1String("--no-overwrite"))
            noOverwrite = true;
        else {
            std::fprintf(stderr, "copy-bench: unknown option %s\n", qPrintable(a));
            return 2;
        }
        args.remove(i, valued ? 2 : 1);
        listed = true;
    }
    if (answer != QLatin1String("yes") && answer != QLatin1String("no")) {
        std::fprintf(stderr, "copy-bench: --answer is yes or no\n");
        return 2;
    }
    const int positional = jobsFile.isEmpty() ? 2 : 0;
    if (args.size() < positional || args.size() > positional + 2) {
        std::fprintf(stderr,
                     "usage: copy-bench [--write-through] [--backup [--bkfolder DIR] [--noseq]] [--no-overwrite --answer yes|no]\n"
                     "                  (SRC DST | --jobs FILE) [BUFSIZE] [BUFFERS]\n");
        return 2;
    }
    // The copy log goes to a folder of its own, not the user's.
    QTemporaryDir config;
    bench::UsePrivateSettings(config);

    auto& s = config::AppSettings();
    s.CSBufSize = args.size() > positional ? args[positional].toInt() : 2;
    s.CSNumDatBuf = args.size() > positional + 1 ? args[positional + 1].toInt() : 200;
    if (s.CSBufSize < 0 || s.CSBufSize > 7 || s.CSNumDatBuf < 1 || s.CSNumDatBuf > jobs::kMaxCopyBuffers) {
        std::fprintf(stderr, "copy-bench: BUFSIZE is 0..7, BUFFERS 1..%d\n", jobs::kMaxCopyBuffers);
        return 2;
    }
    s.CSOverWrite = !noOverwrite;
    s.CSZeroBytes = true;
    s.CSAutoClose = true;
    s.CSGenLog = false;
    s.BKBeforeCopy = backup;
    s.BKUseSequence = !noSeq;
    s.BKUseFolder = !bkFolder.isEmpty();
    s.BKFolder = bkFolder.isEmpty() ? QString() : bench::AbsoluteLocal(bkFolder);
    s.BKFTPEnable = backup;
    s.ESErrorBox = true;
    s.ESMaxRetry = listed ? 1 : 0;

    BenchHost host;
    host.replaceYes = answer == QLatin1String("yes");
    BenchErrors errors;
    if (listed || !jobsFile.isEmpty()) jobs::InstallProgramErrors(&errors);
    bench::TBenchSites sites;
    std::vector<Job> jobs;
    std::unique_ptr<TTreeWalk> walk;
    QString dst;
    if (!jobsFile.isEmpty()) {
        QFile f(jobsFile);
        if (!f.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "copy-bench: cannot read %s\n", qPrintable(jobsFile));
            return 2;
        }
        int line = 0;
        while (!f.atEnd()) {
            ++line;
            const QString text = config::LocalNameToText(f.readLine())
                                     .remove(QLatin1Char('\n'))
                                     .remove(QLatin1Char('\r'));
            if (text.trimmed().isEmpty()) continue;
            const QStringList fields = text.split(QLatin1Char('\t'));
            if (fields.size() != 4) {
                std::fprintf(stderr, "copy-bench: %s:%d: four fields separated by tabs\n", qPrintable(jobsFile),
                             line);
                return 2;
            }
            jobs.push_back({withSlash(sites.location(fields[0])), fields[1], withSlash(sites.location(fields[2])),
                            fields[3]});
        }
        if (!jobs.empty()) dst = jobs.front().dstFolder;
    } else {
        const QString src = bench::AbsoluteLocal(args[0]) + "/";
        dst = bench::AbsoluteLocal(args[1]) + "/";
        if (!QFileInfo(src).isDir()) {
            std::fprintf(stderr, "copy-bench: %s is no folder\n", qPrintable(args[0]));
            return 2;
        }
        // One look at each regular file, relative to its open folder, as
        // cp's walk takes; links and other kinds are left out by the
        // folder's own listing. The first folders holding a file are walked
        // now, the rest while the copy runs, as cp copies while it walks.
        walk = std::make_unique<TTreeWalk>(src, dst);
        while (jobs.empty() && walk->next(jobs)) {
        }
        if (walk->failed()) {
            std::fprintf(stderr, "copy-bench: cannot walk %s\n", qPrintable(args[0]));
            return 2;
        }
    }

    jobs::TCopyEngine engine(&host);
    host.engine = &engine;
    engine.WriteThrough = writeThrough;
    engine.Prepare(1);
    qint64 bytes = 0;
    const auto addJobs = [&](size_t from) {
        for (size_t i = from; i < jobs.size(); ++i) {
            const Job& j = jobs[i];
            // A remote source tells its size when it is opened.
            qint64 size = j.size;
            if (size < 0) {
                const QFileInfo f(j.srcFolder + j.srcName);
                size = f.exists() ? f.size() : 0;
            }
            engine.AddJob({j.srcFolder, j.srcName, j.dstFolder, j.dstName, size, int(i)});
            bytes += size;
        }
        engine.TotalBytes = bytes;
    };
    addJobs(0);
    bool walkFailed = false;
    if (walk)
        engine.MoreJobs = [&] {
            const size_t known = jobs.size();
            if (!walk->next(jobs)) {
                walkFailed = walk->failed();
                return false;
            }
            addJobs(known);
            return true;
        };
    QElapsedTimer t;
    t.start();
    if (!jobs.empty()) engine.Execute(1, dst);
    const qint64 ms = t.elapsed();
    if (walkFailed) {
        std::fprintf(stderr, "copy-bench: cannot walk %s\n", qPrintable(args[0]));
        return 2;
    }
    const int files = int(jobs.size());
    const int failed = files - engine.FilesCopied.load();
    std::printf("files=%d bytes=%lld errors=%d ms=%lld\n", files, static_cast<long long>(bytes), failed,
                static_cast<long long>(ms));
    bool anyFailed = failed != 0 && jobsFile.isEmpty() && !listed;
    if (listed || !jobsFile.isEmpty()) {
        for (int i = 0; i < files; ++i) {
            const Job& j = jobs[size_t(i)];
            const QString from = j.srcFolder + j.srcName, to = j.dstFolder + j.dstName;
            if (host.copied.contains(i)) {
                std::printf("OK %s -> %s\n", qPrintable(config::LocalNameShown(from)),
                            qPrintable(config::LocalNameShown(to)));
                continue;
            }
            if (host.declined.contains(to)) {
                std::printf("SKIPPED %s -> %s: the existing file is kept\n",
                            qPrintable(config::LocalNameShown(from)),
                            qPrintable(config::LocalNameShown(to)));
                continue;
            }
            // A file the run leaves out on purpose carries a note, no error.
            if (const QString note = noteOfResult(host.results.value(i)); !note.isEmpty()) {
                std::printf("SKIPPED %s -> %s: %s\n", qPrintable(config::LocalNameShown(from)),
                            qPrintable(config::LocalNameShown(to)), qPrintable(note));
                continue;
            }
            anyFailed = true;
            QString why = errors.texts.value(to, errors.texts.value(from));
            // A failure no dialog told of (an archive's save) stands in the
            // job's result.
            if (why.isEmpty() && i < host.results.size()) why = errorOfResult(host.results[i]);
            if (why.isEmpty()) why = host.lastMessage.isEmpty() ? QStringLiteral("not copied") : host.lastMessage;
            std::printf("ERROR %s -> %s: %s\n", qPrintable(config::LocalNameShown(from)),
                        qPrintable(config::LocalNameShown(to)), qPrintable(why));
        }
        jobs::InstallProgramErrors(nullptr);
    }
    if (anyFailed) {
        std::fprintf(stderr, "copy-bench: %d of %d files were not copied (%d errors)\n", failed, files,
                     engine.ErrorCount);
        return 1;
    }
    return 0;
}
