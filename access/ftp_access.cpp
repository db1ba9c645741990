#include "access/ftp_access.h"

#include "access/abort_wake.h"
#include "access/access_slots.h"
#include "access/cloud_client.h"
#include "access/error_texts.h"
#include "access/file_times.h"
#include "access/ftp_interface.h"
#include "access/ftp_hooks.h"
#include "access/ftp_listing.h"
#include "access/ftp_proxy.h"
#include "access/locations.h"
#include "access/network_work.h"
#include "access/password_prompt.h"
#include "access/program_log.h"
#include "config/event_wait.h"
#include "config/ftp_profiles.h"
#include "config/scrambler.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "config/worker_thread.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <type_traits>
#include <memory>
#include <mutex>
#include <optional>
#include <set>

namespace tandex::access {

// A folder a listing found: its name as the server has it, and its time.
struct TFtpListedFolder {
    QString name;
    FileTime time = 0;
    bool timeRead = false;
};

// A run walks a tree from the top, yet may ask for a folder's time (its
// entry in its parent's listing) before it lists the parent for the
// parent's own sake: the folders of each listing stay for the run, and a
// listing read for a time waits whole until the run asks for it once.
class TFtpFolderMemo {
public:
    void Add(const QString& folder, std::vector<TFtpListedFolder> folders, std::optional<TFZDDir> whole) {
        const std::lock_guard lock(mutex_);
        Listed& listed = listed_[folder];
        listed.folders = std::move(folders);
        listed.whole = std::move(whole);
    }
    // Whether folder was listed; found is then its subfolder of that name,
    // or empty where it has none.
    bool Find(const QString& folder, const QString& name, std::optional<TFtpListedFolder>& found) const {
        const std::lock_guard lock(mutex_);
        const auto listed = listed_.find(folder);
        if (listed == listed_.end()) return false;
        found.reset();
        for (const TFtpListedFolder& f : listed->second.folders)
            if (f.name == name) {
                found = f;
                break;
            }
        return true;
    }
    // The whole listing of folder that waits for the run, once.
    bool Take(const QString& folder, TFZDDir& listing) {
        const std::lock_guard lock(mutex_);
        const auto listed = listed_.find(folder);
        if (listed == listed_.end() || !listed->second.whole) return false;
        listing = std::move(*listed->second.whole);
        listed->second.whole.reset();
        return true;
    }
    // The listings of folders, and of every folder below "below".
    void Forget(std::initializer_list<QString> folders, const QString& below) {
        const std::lock_guard lock(mutex_);
        for (const QString& folder : folders) listed_.erase(folder);
        for (auto i = listed_.lower_bound(below); i != listed_.end() && i->first.startsWith(below);)
            i = listed_.erase(i);
    }

private:
    struct Listed {
        std::vector<TFtpListedFolder> folders;
        std::optional<TFZDDir> whole;
    };
    mutable std::mutex mutex_;
    // By serverNamesKey: ordered, so that a changed folder takes what lies
    // below it along.
    std::map<QString, Listed> listed_;
};

namespace {

// Which way a slot last moved a file, so that freeing it drops the
// progress hook of that direction only.
enum class Direction { none, reading, writing };

struct FtpUnit {
    std::mutex mutex;  // the hooks and the client table
    TFtpSiteIndexHook indexHook;
    TFtpSiteFieldHook fieldHook;
    TFtpProgressHook readHook;
    TFtpProgressHook writeHook;
    std::shared_ptr<IFtpClient> clients[FZSlotCount];
    // The folders a slot's connection keeps for its run (FZKeepFtpFolders).
    std::shared_ptr<TFtpFolderMemo> memos[FZSlotCount];
    Direction direction[FZSlotCount] = {};
    // Operations of the slot under way (offWindow).
    int busy[FZSlotCount] = {};
    // Temporary upload names of this run that may still be on a server
    // (the connection died before they could go), per site.
    std::map<QString, std::set<QString>> leftovers;
    // Sites whose MFMT refused milliseconds: they get whole seconds.
    std::set<QString> wholeSecondMfmt;
    // Per site and server folder (serverNamesKey): the server's names of
    // the listed names that differ from them, kept for the folders whose
    // names hold a "\" or a stand-in's text.
    std::map<QString, std::map<QString, QString>> serverNames;
    // The same, as the last listing of each folder gave them: a change on
    // the server drops the folder's serverNames, never these, so that a
    // job's next listing gives each name the stand-in it had.
    std::map<QString, std::map<QString, QString>> standIns;
    // Per site, while a client of it lives: whether a data connection to it
    // timed out (TFtpOptions::dataTimedOut).
    std::map<QString, std::weak_ptr<std::atomic<bool>>> dataTimedOut;
};

FtpUnit& ftpUnit() {
    static FtpUnit u;
    return u;
}

// Whether this thread's last FTP operation failed in making its connection
// rather than in its own step (FZFtpConnectFailed).
thread_local bool connectFailed = false;

std::shared_ptr<IFtpClient> clientOf(int slot) {
    if (slot < 0 || slot >= FZSlotCount) return nullptr;
    std::lock_guard lock(ftpUnit().mutex);
    return ftpUnit().clients[slot];
}

std::shared_ptr<TFtpFolderMemo> memoOf(int slot) {
    if (slot < 0 || slot >= FZSlotCount) return nullptr;
    std::lock_guard lock(ftpUnit().mutex);
    return ftpUnit().memos[slot];
}

FileTime time1900() {
    static const FileTime t = FZDateTimeToFileTime(QDateTime(QDate(1900, 1, 1), QTime(0, 0), Qt::UTC));
    return t;
}

// A "\" of a server's name is listed as a stand-in, "_1_". A folder that
// holds the stand-in's text in a real name as well keeps that name as it
// is, and its "\" name takes the next stand-in that names nothing else
// ("_2_", "_3_", ...). Listed names go back to the server's by the
// folder's listing, never by rewriting their text, so a name that really
// holds "_1_" (a local file's, a server's) reaches the server as it is.
bool holdsStandIn(const QString& name) {
    // "_", digits, "_"
    for (qsizetype i = name.indexOf(QLatin1Char('_')); i >= 0; i = name.indexOf(QLatin1Char('_'), i + 1)) {
        qsizetype end = i + 1;
        while (end < name.size() && name[end] >= QLatin1Char('0') && name[end] <= QLatin1Char('9')) ++end;
        if (end > i + 1 && end < name.size() && name[end] == QLatin1Char('_')) return true;
    }
    return false;
}

// The listed names of a folder's server names, in their order. Real names
// come first, so no stand-in takes one; a name with a "\" keeps the
// stand-in an earlier listing of the folder gave it (given: stand-in to
// server name) where no real name took it meanwhile, so that a name the
// user selected still names the same file after others went or came
// during the operation. The rest take theirs in the order of their text,
// so a folder lists alike whatever order the server sends.
std::vector<QString> listedNames(const std::vector<QString>& names,
                                 const std::map<QString, QString>& given = {}) {
    std::set<QString> taken;
    std::vector<size_t> withBackslash;
    std::vector<QString> listed(names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i].contains(QLatin1Char('\\'))) {
            withBackslash.push_back(i);
        } else {
            listed[i] = names[i];
            taken.insert(names[i]);
        }
    }
    std::map<QString, QString> kept;  // server name to its earlier stand-in
    for (const auto& [standIn, server] : given)
        if (!taken.count(standIn)) kept.emplace(server, standIn);
    std::erase_if(withBackslash, [&](size_t i) {
        const auto earlier = kept.find(names[i]);
        if (earlier == kept.end() || !taken.insert(earlier->second).second) return false;
        listed[i] = earlier->second;
        return true;
    });
    std::sort(withBackslash.begin(), withBackslash.end(), [&](size_t a, size_t b) { return names[a] < names[b]; });
    for (const size_t i : withBackslash) {
        for (int n = 1;; ++n) {
            QString candidate = names[i];
            candidate.replace(QLatin1Char('\\'), QStringLiteral("_%1_").arg(n));
            if (taken.insert(candidate).second) {
                listed[i] = std::move(candidate);
                break;
            }
        }
    }
    return listed;
}

// A name that holds a separator or a line end could reach another folder
// or smuggle a command into the next one the program sends.
bool unsafeName(const QString& name) {
    for (QChar c : name)
        if (c == QLatin1Char('/') || c == QLatin1Char('\r') || c == QLatin1Char('\n') ||
            c == QChar(0))
            return true;
    return false;
}

QString joinServer(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// A server path with "." and ".." folded away and no trailing "/", so that
// identities compare as texts.
QString foldedPath(const QString& base, const QString& path) {
    const QString whole = path.startsWith(QLatin1Char('/')) ? path : joinServer(base, path);
    QStringList parts;
    for (const QString& part : whole.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!parts.isEmpty()) parts.removeLast();
            continue;
        }
        parts += part;
    }
    return QLatin1Char('/') + parts.join(QLatin1Char('/'));
}

QString siteOf(const TFtpOptions& o) {
    return o.user + QLatin1Char('@') + o.host + QLatin1Char(':') + QString::number(o.port);
}

QString siteOf(const IFtpClient& client) {
    return siteOf(client.options());
}

QString serverNamesKey(const IFtpClient& client, const QString& folder) {
    return siteOf(client) + QLatin1Char('\n') + foldedPath(QStringLiteral("/"), folder);
}

// What changed on the server at path (a server path): its folder's names,
// and, for a folder, every name under it. The next look-up there lists
// anew.
void forgetServerNames(const IFtpClient& client, const QString& path) {
    const QString key = serverNamesKey(client, path);
    const QString below = key.endsWith(QLatin1Char('/')) ? key : key + QLatin1Char('/');
    const QString parent = serverNamesKey(client, path + QStringLiteral("/.."));
    // A change in a folder changes the folder's own time, which is its
    // parent's listing's.
    const QString grandparent = serverNamesKey(client, path + QStringLiteral("/../.."));
    std::lock_guard lock(ftpUnit().mutex);
    auto& map = ftpUnit().serverNames;
    map.erase(parent);
    map.erase(key);
    for (auto i = map.lower_bound(below); i != map.end() && i->first.startsWith(below);) i = map.erase(i);
    for (const std::shared_ptr<TFtpFolderMemo>& memo : ftpUnit().memos)
        if (memo) memo->Forget({grandparent, parent, key}, below);
}

int codeOf(const EFtpError& e) {
    if (e.code() == errInternet) FZSetLastMessage(e.message());
    return e.code();
}

// Lists the server folder (a path as the server names it) into listing;
// timeRead tells, per item, whether its time came from the server, and
// names gives each item's name as the server has it.
void listServerFolder(IFtpClient& client, const QString& folder, TFZDDir& listing,
                      std::vector<bool>* timeRead = nullptr, std::vector<QString>* names = nullptr) {
    if (timeRead) timeRead->clear();
    if (names) names->clear();
    listing.Count = 0;
    listing.Items.clear();
    listing.Identity.clear();
    client.ChangeDir(folder);
    const bool mlsd = client.UsesMlsd();
    if (mlsd && client.HasUnique()) {
        const TFtpReply own = client.SendCmd(QStringLiteral("MLST ") + folder);
        TFtpEntry entry;
        if (own.positive() && !own.innerLines().isEmpty() &&
            FZParseMlsdLine(own.innerLines().first(), entry))
            listing.Identity = entry.unique;
    } else if (!mlsd) {
        listing.Identity = foldedPath(QStringLiteral("/"), client.CurrentDir());
    }
    const QByteArray bytes = client.ListCurrent(mlsd);
    const QDateTime now = QDateTime::currentDateTime();
    std::vector<TFtpEntry> entries;
    for (QByteArray raw : bytes.split('\n')) {
        if (raw.endsWith('\r')) raw.chop(1);
        if (raw.isEmpty()) continue;
        const QString line = QString::fromUtf8(raw);
        TFtpEntry entry;
        if (!(mlsd ? FZParseMlsdLine(line, entry) : FZParseListLine(line, now, entry))) continue;
        if (entry.kind == TFtpEntryKind::CurrentFolder || entry.name == QLatin1String(".")) continue;
        if (entry.kind == TFtpEntryKind::ParentFolder) entry.name = QStringLiteral("..");
        entries.push_back(std::move(entry));
    }
    // Every name the folder holds counts in the stand-ins, the entries
    // left out of the listing too: a stand-in never takes a name that is
    // there.
    std::vector<QString> serverNames;
    for (const TFtpEntry& entry : entries)
        if (entry.name != QLatin1String("..")) serverNames.push_back(entry.name);
    const QString key = serverNamesKey(client, folder);
    // A job (a copy, a deletion) works on names the user picked from an
    // earlier listing: its own listings keep them. Outside a job the
    // folder is listed afresh.
    std::map<QString, QString> given;
    if (FZCurrentJob()) {
        std::lock_guard lock(ftpUnit().mutex);
        const auto earlier = ftpUnit().standIns.find(key);
        if (earlier != ftpUnit().standIns.end()) given = earlier->second;
    }
    const std::vector<QString> listed = listedNames(serverNames, given);
    std::map<QString, QString> standsFor;
    bool mapped = false;
    for (size_t i = 0; i < serverNames.size(); ++i) {
        mapped = mapped || holdsStandIn(listed[i]);
        if (listed[i] != serverNames[i]) standsFor[listed[i]] = serverNames[i];
    }
    {
        std::lock_guard lock(ftpUnit().mutex);
        if (standsFor.empty())
            ftpUnit().standIns.erase(key);
        else
            ftpUnit().standIns[key] = standsFor;
        if (mapped)
            ftpUnit().serverNames[key] = std::move(standsFor);
        else
            ftpUnit().serverNames.erase(key);
    }
    bool parentSeen = false;
    size_t named = 0;
    for (const TFtpEntry& entry : entries) {
        const bool parent = entry.name == QLatin1String("..");
        const QString& listedName = parent ? entry.name : listed[named++];
        if (entry.kind == TFtpEntryKind::Other || unsafeName(entry.name)) continue;
        TFZItem item;
        item.Name = listedName;
        item.Size = entry.size;
        // LIST times are the server's local time, read in this machine's
        // zone; MLSD times come as UTC.
        item.Time = entry.time.isValid() ? FZDateTimeToFileTime(entry.time.toUTC()) : time1900();
        if (entry.time.isValid()) item.TimeSpan = entry.timeSpan;
        if (parent) {
            parentSeen = true;
            item.Attr = FZAttrDirectory;
        } else if (entry.kind == TFtpEntryKind::Folder) {
            item.Attr = FZAttrDirectory;
            item.Identity = mlsd ? entry.unique : foldedPath(listing.Identity, entry.name);
        } else if (entry.kind == TFtpEntryKind::Link) {
            item.Link = true;
            // A link is a folder when the server lets us into it; where it
            // leads tells it from the folders on the way.
            try {
                client.ChangeDir(joinServer(folder, entry.name));
                item.Attr = FZAttrDirectory;
                // A server that names the folder by the way in rather than
                // where it leads gets the link's target folded onto the
                // folder instead.
                item.Identity = foldedPath(QStringLiteral("/"), client.CurrentDir());
                if (item.Identity == foldedPath(listing.Identity, entry.name) &&
                    !entry.linkTarget.isEmpty())
                    item.Identity = foldedPath(listing.Identity, entry.linkTarget);
            } catch (const EFtpError& e) {
                if (e.code() != errInternet) throw;
            }
        }
        listing.Items.push_back(std::move(item));
        if (timeRead) timeRead->push_back(entry.time.isValid());
        if (names) names->push_back(entry.name);
    }
    if (!parentSeen) {
        TFZItem parent;
        parent.Name = QStringLiteral("..");
        parent.Attr = FZAttrDirectory;
        parent.Time = time1900();
        listing.Items.push_back(parent);
        if (names) names->push_back(parent.Name);
    }
    listing.Count = int(listing.Items.size());
}

// The server's name in folder (a server path) of a listed name. A name
// that holds a stand-in's text is looked up in the folder's listing, which
// is read when this run has none of it; one the listing does not give
// (a new file's) is the server's as it is, as is every other name.
QString serverNameIn(IFtpClient& client, const QString& folder, const QString& name) {
    if (!holdsStandIn(name)) return name;
    const QString key = serverNamesKey(client, folder);
    const auto known = [&](QString& found) {
        std::lock_guard lock(ftpUnit().mutex);
        const auto& map = ftpUnit().serverNames;
        const auto listed = map.find(key);
        if (listed == map.end()) return false;
        found = listed->second.count(name) ? listed->second.at(name) : name;
        return true;
    };
    QString found;
    if (known(found)) return found;
    try {
        TFZDDir listing;
        listServerFolder(client, folder, listing);
    } catch (const EFtpError&) {
        // A folder that cannot be listed holds no name to stand for; the
        // command itself then meets what the server has.
        return name;
    }
    if (known(found)) return found;
    // Listed without a name to stand for: the next look-up here needs no
    // listing.
    std::lock_guard lock(ftpUnit().mutex);
    ftpUnit().serverNames.emplace(key, std::map<QString, QString>{});
    return name;
}

// The server's path of a path of listed names ("/" separated, from the root).
QString serverPathOf(IFtpClient* client, const QString& path) {
    if (!client || !holdsStandIn(path)) return path;
    QStringList parts = path.split(QLatin1Char('/'));
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (!holdsStandIn(parts[i])) continue;
        const QString folder = QStringList(parts.mid(0, i)).join(QLatin1Char('/'));
        parts[i] = serverNameIn(*client, folder.isEmpty() ? QStringLiteral("/") : folder, parts[i]);
    }
    return parts.join(QLatin1Char('/'));
}

// TFTPConnect: the connect runs on its own thread while this one keeps
// processing messages; an abort of all work ends it. The wait ends when
// the connect does (it says so), never at a look after a time.
int connectOnThread(IFtpClient& client) {
    std::atomic<bool> done{false};
    config::TEventWait ended;
    int result = 0;
    QString message;
    // For the connection's life: an abort of all work, or of the job the
    // thread that waits works for, ends every wait of it (a transfer's
    // politely, through its pace).
    client.setCancelCheck([] { return FZAbortRequested(); });
    const TJobAbort* job = FZCurrentJob();
    const auto connect = [&] {
        const TJobAbortScope scope(job);
        try {
            client.Connect();
        } catch (const EFtpError& e) {
            result = e.code();
            message = e.message();
        } catch (const std::exception& e) {
            result = errInternet;
            message = QString::fromUtf8(e.what());
        } catch (...) {
            result = errInternet;
            message = QStringLiteral("Connect failed");
        }
        done.store(true);
        ended.Notify();
    };
    // A thread the system refused: the connect is made here then, and
    // nothing waits for a thread that never came.
    config::TWorkerThread thread;
    if (thread.Start(connect, config::TWorkerThread::irRunHere)) ended.Wait([&] { return done.load(); });
    thread.Join();
    if (result == errInternet) FZSetLastMessage(message);
    return result;
}

// The slot's one operation while it lives: the client holds one
// conversation with its server and is not made for two threads, and every
// operation of the window's thread waits with its events turning, so an
// event handled meanwhile (a click, a timer, a progress hook) could start a
// second one on the same connection. That second one is refused instead
// (it is in use, as the cloud client answers a request made during
// another), and sends nothing. Closing the slot is no operation: it aborts
// the one under way (FZFreeFtpClient).
class SlotUse {
public:
    explicit SlotUse(int slot) : slot_(slot >= 0 && slot < FZSlotCount ? slot : FZNoSlot) {
        if (slot_ == FZNoSlot) return;
        std::lock_guard lock(ftpUnit().mutex);
        taken_ = ftpUnit().busy[slot_] == 0;
        if (taken_) ++ftpUnit().busy[slot_];
    }
    ~SlotUse() {
        if (!taken_) return;
        std::lock_guard lock(ftpUnit().mutex);
        --ftpUnit().busy[slot_];
    }
    SlotUse(const SlotUse&) = delete;
    SlotUse& operator=(const SlotUse&) = delete;
    // A slot out of range is the operation's to refuse, with its own code.
    bool Refused() const { return slot_ != FZNoSlot && !taken_; }

private:
    int slot_;
    bool taken_ = false;
};

// Runs one operation of a slot where the window's thread keeps its events
// meanwhile (network_work.h); whether its connection failed is the caller's
// to ask after it (FZFtpConnectFailed). A slot whose operation still runs
// refuses it (SlotUse): errSharingViolation, or nothing for an operation
// that returns no code.
template <class Operation>
auto offWindow(int slot, Operation&& operation) {
    using Result = decltype(operation());
    const SlotUse use(slot);
    if (use.Refused()) {
        if constexpr (std::is_same_v<Result, int>)
            return errSharingViolation;
        else
            return Result{};
    }
    Result result{};
    bool failedConnect = false;
    FZRunNetworkWork([&] {
        // The thread may have run other work before: only this operation's
        // connection counts.
        connectFailed = false;
        result = operation();
        failedConnect = connectFailed;
    });
    connectFailed = failedConnect;
    return result;
}

QString folderOf(const QString& path) {
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// What the clients of a site share of its data connections' time-outs:
// the note lives as long as one of them does, so a later run tries the
// server afresh.
std::shared_ptr<std::atomic<bool>> dataTimeOutOf(const TFtpOptions& options) {
    std::lock_guard lock(ftpUnit().mutex);
    auto& notes = ftpUnit().dataTimedOut;
    std::erase_if(notes, [](const auto& note) { return note.second.expired(); });
    std::weak_ptr<std::atomic<bool>>& note = notes[siteOf(options)];
    std::shared_ptr<std::atomic<bool>> shared = note.lock();
    if (!shared) {
        shared = std::make_shared<std::atomic<bool>>(false);
        note = shared;
    }
    return shared;
}

// A temporary name is noted before anything goes up under it and let go
// once it is gone or holds a file the user was told of: what stays noted
// was left by a connection that died, and the next upload to its folder,
// or the next connection to its site, takes it away.
void noteLeftover(const IFtpClient& client, const QString& path) {
    std::lock_guard lock(ftpUnit().mutex);
    ftpUnit().leftovers[siteOf(client)].insert(path);
}

void forgetLeftover(const IFtpClient& client, const QString& path) {
    std::lock_guard lock(ftpUnit().mutex);
    auto& u = ftpUnit();
    const auto site = u.leftovers.find(siteOf(client));
    if (site == u.leftovers.end()) return;
    site->second.erase(path);
    if (site->second.empty()) u.leftovers.erase(site);
}

// Deletes this run's noted temporary names of the client's site in
// folder, or in every folder when folder is empty.
void sweepLeftovers(IFtpClient& client, const QString& folder) {
    std::vector<QString> names;
    {
        std::lock_guard lock(ftpUnit().mutex);
        const auto site = ftpUnit().leftovers.find(siteOf(client));
        if (site == ftpUnit().leftovers.end()) return;
        for (const QString& path : site->second)
            if (folder.isEmpty() || folderOf(path) == folder) names.push_back(path);
    }
    const QString message = FZLastMessage();
    for (const QString& path : names) {
        try {
            const int code = client.SendCmd(QStringLiteral("DELE ") + path).code;
            if (code == 250 || code == 550) forgetLeftover(client, path);
        } catch (const EFtpError&) {
            break;
        }
    }
    FZSetLastMessage(message);
}

// The slot's client, connected anew when its connection was lost since
// its last use (a transfer the server dropped, a server that timed the
// client out): one broken connection fails the operation it broke in, not
// every later one of the slot. The new connection first takes away what
// the lost one had to leave on the server. A client torn down by an abort
// stays down, so that the work that was aborted ends.
std::shared_ptr<IFtpClient> liveClientOf(int slot, int& code) {
    code = 0;
    connectFailed = false;
    std::shared_ptr<IFtpClient> client = clientOf(slot);
    if (!client) {
        code = errInvalidHandle;
        return nullptr;
    }
    if (client->Aborted() || FZAbortRequested() || client->Alive()) return client;
    FZLog(QStringLiteral("FT1: Connection to ") + siteOf(*client) + QStringLiteral(" lost; connecting again"));
    std::shared_ptr<IFtpClient> fresh = FZNewFtpClient(client->options());
    if ((code = connectOnThread(*fresh)) != 0) {
        connectFailed = true;
        return nullptr;
    }
    {
        std::lock_guard lock(ftpUnit().mutex);
        // A slot closed meanwhile keeps no client.
        if (ftpUnit().clients[slot] != client) {
            code = errInvalidHandle;
            return nullptr;
        }
        ftpUnit().clients[slot] = fresh;
    }
    sweepLeftovers(*fresh, QString());
    return fresh;
}

// How often one folder is listed before its failure stands.
constexpr int kListingAttempts = 2;

// Whether a listing that failed this way may be asked for once more: the
// connection went on the way, or the server called its refusal passing
// (4xx, such as the 426 of a data connection it lost). What the user
// aborted, and what the server refuses for good, stands.
bool listingRetriable(const EFtpError& e, const IFtpClient& client) {
    if (client.Aborted() || FZAbortRequested() || e.code() == errUserAborted) return false;
    return e.code() == 10054 || (e.code() == errInternet && e.replyCode() >= 400 && e.replyCode() < 500);
}

// Lists the server folder on the slot's connection. A listing the server
// broke off is never taken for the folder's whole content: it is read again
// (on a new connection where the old one went), and fails the folder when
// it breaks again.
// keepWhole: a slot that keeps its run's folders keeps the whole listing
// too, until the run asks for it (a listing read for a subfolder's time).
int listSlotFolder(int slot, const QString& folder, TFZDDir& listing, std::vector<bool>* timeRead = nullptr,
                   std::vector<QString>* names = nullptr, bool keepWhole = false) {
    // A slot that keeps its run's folders needs each item's server name and
    // whether its time came from the server.
    const std::shared_ptr<TFtpFolderMemo> memo = memoOf(slot);
    std::vector<bool> ownTimeRead;
    std::vector<QString> ownNames;
    if (memo && !timeRead) timeRead = &ownTimeRead;
    if (memo && !names) names = &ownNames;
    for (int attempt = 1;; ++attempt) {
        int code = 0;
        const std::shared_ptr<IFtpClient> client = liveClientOf(slot, code);
        if (!client) return code;
        try {
            listServerFolder(*client, folder, listing, timeRead, names);
            if (memo) {
                std::vector<TFtpListedFolder> folders;
                for (int i = 0; i < listing.Count; ++i) {
                    const TFZItem& item = listing.Items[size_t(i)];
                    if (!(item.Attr & FZAttrDirectory) || item.Name == QLatin1String("..")) continue;
                    folders.push_back({(*names)[size_t(i)], item.Time,
                                       size_t(i) < timeRead->size() && (*timeRead)[size_t(i)]});
                }
                memo->Add(serverNamesKey(*client, folder), std::move(folders),
                          keepWhole ? std::optional<TFZDDir>(listing) : std::nullopt);
            }
            return 0;
        } catch (const EFtpError& e) {
            listing.Count = 0;
            listing.Items.clear();
            listing.Identity.clear();
            if (timeRead) timeRead->clear();
            if (names) names->clear();
            if (attempt < kListingAttempts && listingRetriable(e, *client)) {
                FZLog(QStringLiteral("FT2: Listing of ") + folder + QStringLiteral(" broke off (") +
                      e.message().section(QLatin1Char('\r'), 0, 0) + QStringLiteral("); listing again"));
                continue;
            }
            return codeOf(e);
        }
    }
}

}  // namespace

void FZSetFtpSiteHooks(TFtpSiteIndexHook index, TFtpSiteFieldHook field) {
    std::lock_guard lock(ftpUnit().mutex);
    ftpUnit().indexHook = std::move(index);
    ftpUnit().fieldHook = std::move(field);
}

void FZSetFtpReadProgressHook(TFtpProgressHook hook) {
    std::lock_guard lock(ftpUnit().mutex);
    ftpUnit().readHook = std::move(hook);
}

void FZSetFtpWriteProgressHook(TFtpProgressHook hook) {
    std::lock_guard lock(ftpUnit().mutex);
    ftpUnit().writeHook = std::move(hook);
}

// ---- site and path texts ----------------------------------------------------

bool FZIsFtpUrl(const QString& text) {
    // Only a scheme makes one: a local path needs no look at the mounts.
    if (!text.contains(QLatin1String("p://"), Qt::CaseInsensitive)) return false;
    const TFZLocation location = FZClassifyPath(text);
    return location >= locFtp && location <= locScp;
}

bool FZFtpSite(const QString& text, QString& site) {
    return config::FtpSiteOf(text, site);
}

void FZFtpRemotePath(int /*slot*/, const QString& location, QString& remotePath) {
    QString site;
    if (!location.contains(QLatin1String("://")) && !location.contains(QLatin1String(":##"))) {
        remotePath = location;
        return;
    }
    // Behind the site part, not behind the first "@": a user name may hold
    // one.
    remotePath = FZFtpSite(location, site) ? location.mid(site.size()) : QString();
    if (remotePath.isEmpty()) remotePath = QStringLiteral("/");
}

void FZFtpDisplayUrl(int slot, const QString& path, bool addSlash, QString& location) {
    const std::shared_ptr<IFtpClient> client = clientOf(slot);
    if (path.contains(QLatin1String("://")) || path.contains(QLatin1String(":##")) || !client)
        location = path;
    else
        location = QStringLiteral("ftp://") + client->options().user + QLatin1Char('@') +
                   (client->options().siteHost.isEmpty() ? client->options().host : client->options().siteHost) +
                   path;
    if (location.endsWith(QLatin1Char('\\'))) location.back() = QLatin1Char('/');
    if (addSlash && !location.endsWith(QLatin1Char('/'))) location += QLatin1Char('/');
}

void FZFtpRemotePathOfSlot(int slot, QString& remotePath) {
    FZFtpRemotePath(slot, FZSlotPath(slot), remotePath);
    remotePath = serverPathOf(clientOf(slot).get(), remotePath);
}

void FZFtpRemoteFolderOfSlot(int slot, QString& remoteFolder) {
    FZFtpRemotePath(slot, FZSlotRoot(slot), remoteFolder);
    remoteFolder = serverPathOf(clientOf(slot).get(), remoteFolder);
}

// ---- connecting -------------------------------------------------------------

bool FZFtpConnectFailed() {
    return connectFailed;
}

int FZConnectFtp(int slot) {
    connectFailed = false;
    if (const int r = FZCheckSlot(slot)) return r;
    // The connect replaces the slot's client and waits for the server.
    const SlotUse use(slot);
    if (use.Refused()) return errSharingViolation;
    const QString path = FZSlotPath(slot);
    const TFZLocation location = FZSlotLocation(slot);
    TFtpSiteIndexHook indexHook;
    TFtpSiteFieldHook fieldHook;
    {
        std::lock_guard lock(ftpUnit().mutex);
        indexHook = ftpUnit().indexHook;
        fieldHook = ftpUnit().fieldHook;
    }
    int code = errNoFtpProfile;
    const int index = indexHook ? indexHook(path, code) : -1;
    if (index < 0) return errNoFtpProfile;
    if (!fieldHook) return errBadProfile;
    const auto field = [&](int n) { return fieldHook(index, n); };

    const bool anonymous = field(10) == QLatin1String("1");
    QString password = field(4);
    if (password.isEmpty() && !anonymous) {
        const QString scheme = location == locSftp  ? QStringLiteral(" SFTP")
                               : location == locScp ? QStringLiteral(" SCP")
                                                    : QStringLiteral(" FTP");
        TPasswordAnswer answer;
        PasswordPromptHook(scheme + QStringLiteral(": Password required!"), answer);
        password = answer.scrambled;
        if (password.isEmpty()) return 615;
    }
    if (location == locSftp) return errSftpUnsupported;
    if (location == locScp) return errScpUnsupported;

    // Numeric fields: one that is no number makes the profile unusable.
    bool numeric = true;
    const auto number = [&](int n) {
        bool ok = false;
        const int value = field(n).trimmed().toInt(&ok);
        if (!ok) numeric = false;
        return value;
    };
    TFtpOptions options;
    const int port = number(3);
    options.tlsMode = number(6);
    options.ipv6 = number(7) == 1;
    options.tlsMethod = number(8);
    options.protectData = number(9) != 0;
    options.connectTimeoutMs = number(11) * 1000;
    options.readTimeoutMs = number(12) * 1000;
    options.passive = number(13) == 1;
    options.setRts = field(14) == QLatin1String("1");
    options.utime3 = field(15) == QLatin1String("1");
    if (!numeric || port < 1 || port > 65535 || options.tlsMode < 0 || options.tlsMode > 3 ||
        options.connectTimeoutMs <= 0 || options.readTimeoutMs <= 0)
        return errBadProfile;
    options.port = quint16(port);
    options.host = field(1);
    // A port the location names wins over the profile's: the profile
    // gives the login, the location the server.
    QString site, user, hostText, host;
    int namedPort = 0;
    if (config::FtpSiteOf(path, site)) {
        config::FtpSplitSite(site, user, hostText);
        config::FtpSplitHostPort(hostText, host, namedPort);
    }
    if (namedPort > 0) {
        options.port = quint16(namedPort);
        options.siteHost = hostText;
    }
    if (anonymous) {
        options.user = QStringLiteral("anonymous");
        options.password = field(16);
    } else {
        options.user = field(2);
        options.password = config::UnscrambleText(password);
    }
    options.proxy = FZFtpProxyFromSettings();
    options.dataTimedOut = dataTimeOutOf(options);
    if (options.tlsMode > 0) FZSetSlotSslUsed(slot, true);

    std::shared_ptr<IFtpClient> client = clientOf(slot);
    if (client && client->Connected()) return 0;
    client = FZNewFtpClient(options);
    {
        std::lock_guard lock(ftpUnit().mutex);
        ftpUnit().clients[slot] = client;
        ftpUnit().memos[slot] = nullptr;
    }
    if (const int result = connectOnThread(*client)) {
        connectFailed = true;
        return result;
    }
    FZSetLastMessage(client->TlsDeclined()
                         ? QStringLiteral("SSL/TLS not supported by remote host!\rUnprotected connection established.")
                         : QString());
    return 0;
}

void FZFreeFtpClient(int slot) {
    std::shared_ptr<IFtpClient> client;
    bool busy = false;
    {
        std::lock_guard lock(ftpUnit().mutex);
        if (slot < 0 || slot >= FZSlotCount) return;
        FtpUnit& u = ftpUnit();
        client = std::move(u.clients[slot]);
        u.memos[slot] = nullptr;
        if (u.direction[slot] == Direction::reading) u.readHook = nullptr;
        if (u.direction[slot] == Direction::writing) u.writeHook = nullptr;
        u.direction[slot] = Direction::none;
        busy = u.busy[slot] > 0;
    }
    if (!client) return;
    // Closed while an operation of the slot still waits for the server (an
    // event handled meanwhile closed it): that operation ends, and its
    // thread lets the connection go.
    if (busy) {
        client->Abort();
        return;
    }
    // Only a connection that still stands has a server to wait for.
    if (client->Connected())
        FZRunNetworkWork([&] { client->Quit(); });
    else
        client->Quit();
}

// ---- listing ----------------------------------------------------------------

int FZListFtp(int slot, TFZDDir& listing) {
    listing.Count = 0;
    listing.Items.clear();
    listing.Identity.clear();
    if (const int r = FZCheckSlot(slot)) return r;
    if (FZSlotAccessKind(slot) != akFtp) return 0;
    return offWindow(slot, [&] {
        // Finding the server's names may list a parent: off the window too.
        QString folder;
        FZFtpRemotePathOfSlot(slot, folder);
        // Read already in this run for a subfolder's time.
        const std::shared_ptr<TFtpFolderMemo> memo = memoOf(slot);
        const std::shared_ptr<IFtpClient> client = memo ? clientOf(slot) : nullptr;
        if (client && memo->Take(serverNamesKey(*client, folder), listing)) return 0;
        return listSlotFolder(slot, folder, listing);
    });
}

namespace {

// The folder a server path names, and its name there ("." for the root).
void splitServerPath(QString remote, QString& parent, QString& name) {
    if (remote.size() > 1 && remote.endsWith(QLatin1Char('/'))) remote.chop(1);
    const qsizetype cut = remote.lastIndexOf(QLatin1Char('/'));
    parent = cut < 0 ? QString() : remote.left(cut);
    name = remote.mid(cut + 1);
    if (parent.isEmpty()) parent = QStringLiteral("/");
    if (name.isEmpty()) name = QStringLiteral(".");
}

// Whether the slot's memo holds the listing of the parent of remote (a
// server path); time and attributes then give what it found there.
bool folderTimeFromMemo(int slot, const QString& remote, FileTime& time, quint32& attributes) {
    const std::shared_ptr<TFtpFolderMemo> memo = memoOf(slot);
    const std::shared_ptr<IFtpClient> client = memo ? clientOf(slot) : nullptr;
    if (!client) return false;
    QString parent, name;
    splitServerPath(remote, parent, name);
    std::optional<TFtpListedFolder> found;
    if (!memo->Find(serverNamesKey(*client, parent), name, found)) return false;
    if (found) {
        time = found->timeRead ? found->time : FileTimeNone;
        attributes = 0;
    }
    return true;
}

}  // namespace

int FZGetFtpFolderTime(int slot, const QString& path, FileTime& time, quint32& attributes) {
    time = 0;
    attributes = quint32(-1);
    if (const int r = FZCheckSlot(slot)) return r;
    QString remote;
    FZFtpRemotePath(slot, path, remote);
    // A parent this run listed already answers at once, with no wait; a
    // name that may hold a stand-in is first looked up off the window.
    if (!holdsStandIn(remote) && folderTimeFromMemo(slot, remote, time, attributes)) return 0;
    TFZDDir listing;
    std::vector<bool> timeRead;
    std::vector<QString> names;
    QString name;
    bool remembered = false;
    if (const int r = offWindow(slot, [&] {
            remote = serverPathOf(clientOf(slot).get(), remote);
            if ((remembered = folderTimeFromMemo(slot, remote, time, attributes))) return 0;
            QString parent;
            splitServerPath(remote, parent, name);
            return listSlotFolder(slot, parent, listing, &timeRead, &names, true);
        }))
        return r;
    if (remembered) return 0;
    for (int i = 0; i < listing.Count; ++i) {
        const TFZItem& item = listing.Items[size_t(i)];
        if ((item.Attr & FZAttrDirectory) && names[size_t(i)] == name) {
            time = size_t(i) < timeRead.size() && timeRead[size_t(i)] ? item.Time : FileTimeNone;
            attributes = 0;
            return 0;
        }
    }
    return 0;
}

std::shared_ptr<TFtpFolderMemo> FZNewFtpFolderMemo() {
    return std::make_shared<TFtpFolderMemo>();
}

void FZKeepFtpFolders(int slot, std::shared_ptr<TFtpFolderMemo> memo) {
    if (slot < 0 || slot >= FZSlotCount) return;
    std::lock_guard lock(ftpUnit().mutex);
    if (ftpUnit().clients[slot]) ftpUnit().memos[slot] = std::move(memo);
}

QStringList FZFtpCapabilities(int slot) {
    const std::shared_ptr<IFtpClient> client = clientOf(slot);
    return client ? client->Features() : QStringList();
}

QStringList FZFtpHelp(int slot) {
    return offWindow(slot, [&]() -> QStringList {
        int code = 0;
        const std::shared_ptr<IFtpClient> client = liveClientOf(slot, code);
        if (!client) return {};
        try {
            return client->Help();
        } catch (const EFtpError& e) {
            codeOf(e);
            return {};
        }
    });
}

// ---- the slots' handler -----------------------------------------------------

int TFZFtpHandler::connect(int slot, TFZAccessMode) {
    return FZConnectFtp(slot);
}

// ---- file transfers ---------------------------------------------------------

namespace {

constexpr qint64 kTransferChunk = 32768;
constexpr auto kReportInterval = std::chrono::milliseconds(50);

// The work events of one transfer on a slot. The transfer asks for its
// pace between reads and writes and whenever a stop or an abort wakes its
// wait; that is where progress is reported (at most every 50 ms), so a
// hook that aborts is heard at the very next read or write. The read
// limit's stop ends a download early (kind detection needs only the
// start), while an abort of all work or of this transfer (which clears
// the limit) ends it with 1235 so that part of a file never passes for
// all of it.
class TransferWork {
public:
    TransferWork(int slot, Direction direction) : slot_(slot), direction_(direction) {
        std::lock_guard lock(ftpUnit().mutex);
        ftpUnit().direction[slot] = direction;
    }
    // Work end: the next transfer of the slot starts without a stop
    // request, whatever ended this one.
    ~TransferWork() { FZClearStopRequest(slot_); }
    TransferWork(const TransferWork&) = delete;
    TransferWork& operator=(const TransferWork&) = delete;

    // The most bytes to move next, 0 to end without an error, -1 to abort;
    // moved is the count of the file's bytes moved so far.
    qint64 pace(qint64 moved) {
        const auto now = Clock::now();
        if (now - lastReport_ >= kReportInterval) {
            if (moved != reported_) {
                report(moved);
            } else if (direction_ == Direction::writing && !hook()) {
                FZCallWaitingThread([] { config::eventPump().processEvents(); });
            }
            lastReport_ = now;
        }
        if (FZAbortRequested()) return -1;
        if (!FZStopRequested(slot_)) return kTransferChunk;
        const qint64 limit = FZReadLimit();
        if (limit <= 0) return -1;
        if (direction_ == Direction::reading && moved >= limit) return 0;
        return std::min(limit, kTransferChunk);
    }
    // The whole count once the file is through.
    void finish(qint64 moved) {
        if (moved != reported_) report(moved);
    }

private:
    using Clock = std::chrono::steady_clock;

    TFtpProgressHook hook() const {
        std::lock_guard lock(ftpUnit().mutex);
        return direction_ == Direction::reading ? ftpUnit().readHook : ftpUnit().writeHook;
    }
    void report(qint64 moved) {
        if (direction_ == Direction::writing) FZSetTransferDelta(moved - reported_);
        reported_ = moved;
        // The hook is the windows' business: it runs on the thread that
        // waits for the transfer.
        FZCallWaitingThread([&] {
            if (const TFtpProgressHook h = hook())
                h(moved);
            else if (direction_ == Direction::writing)
                config::eventPump().processEvents();
        });
    }

    int slot_;
    Direction direction_;
    qint64 reported_ = 0;  // the slot's last work position
    Clock::time_point lastReport_ = Clock::now();
};

}  // namespace

int TFZFtpHandler::fetch(int slot, TFZMemStream& stream) {
    return offWindow(slot, [&]() -> int {
        int code = 0;
        const std::shared_ptr<IFtpClient> client = liveClientOf(slot, code);
        if (!client) return code;
        QString remote;
        FZFtpRemotePathOfSlot(slot, remote);
        TransferWork work(slot, Direction::reading);
        qint64 moved = 0;
        try {
            // The size before the transfer is what the whole file must come
            // to; a server that gives none cannot be checked.
            qint64 size = -1;
            const TFtpReply sized = client->SendCmd(QStringLiteral("SIZE ") + remote);
            if (sized.code == 213) {
                bool ok = false;
                size = sized.text().mid(4).trimmed().toLongLong(&ok);
                if (!ok || size < 0) size = -1;
            }
            const bool whole = client->Retrieve(
                remote, size, [&] { return work.pace(moved); },
                [&](const char* data, qint64 count) {
                    stream.write(data, count);
                    moved += count;
                },
                [&] {
                    stream.clear();
                    moved = 0;
                });
            if (whole) work.finish(moved);
        } catch (const EFtpError& e) {
            return codeOf(e);
        }
        return 0;
    });
}

// ---- operations -------------------------------------------------------------

namespace {

// The slot's client and its remote path, or the refusal code.
int prepared(int slot, std::shared_ptr<IFtpClient>& client, QString& remote) {
    int code = 0;
    client = liveClientOf(slot, code);
    if (!client) return code;
    FZFtpRemotePathOfSlot(slot, remote);
    return 0;
}

// A command whose reply must be one of codes; any other gives 99990 with
// the reply as the last message.
int expect(IFtpClient& client, const QString& command, std::initializer_list<int> codes,
           TFtpReply* out = nullptr) {
    try {
        const TFtpReply reply = client.SendCmd(command);
        if (out) *out = reply;
        for (int code : codes)
            if (reply.code == code) return 0;
        FZSetLastMessage(reply.text());
        return errInternet;
    } catch (const EFtpError& e) {
        return codeOf(e);
    }
}

QString stamp(const QDateTime& time) {
    return time.toString(QStringLiteral("yyyyMMddHHmmss"));
}

bool announces(const QStringList& lines, const QString& form) {
    for (const QString& line : lines)
        if (line.simplified().compare(form, Qt::CaseInsensitive) == 0) return true;
    return false;
}

bool namesUtime(const QStringList& lines) {
    for (const QString& line : lines)
        for (const QString& word : line.split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (word.compare(QLatin1String("UTIME"), Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QDateTime FZParseFtpTime(const QString& text) {
    static const QRegularExpression form(QStringLiteral("(?:^|\\s)(\\d{14})(?:\\.(\\d{1,9}))?(?:\\s|$)"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) return {};
    QDateTime time = QDateTime::fromString(m.captured(1), QStringLiteral("yyyyMMddHHmmss"));
    if (!time.isValid()) return {};
    time = QDateTime(time.date(), time.time(), Qt::UTC);
    if (m.capturedLength(2)) time = time.addMSecs(m.captured(2).left(3).leftJustified(3, QLatin1Char('0')).toInt());
    return time;
}

int FtpSetModTime(IFtpClient& client, const QString& file, const QDateTime& utcTime) {
    if (!client.options().setRts) return 0;
    const QDateTime utc = utcTime.toUTC();
    const QStringList& features = client.Features();
    const std::initializer_list<int> success{200, 213, 250, 253};
    if (FZFtpHasFeature(features, QStringLiteral("MFMT"))) {
        const QString seconds = QStringLiteral("MFMT ") + stamp(utc) + QLatin1Char(' ') + file;
        const int ms = utc.time().msec();
        const QString site = siteOf(client);
        {
            std::lock_guard lock(ftpUnit().mutex);
            if (!ms || ftpUnit().wholeSecondMfmt.count(site)) return expect(client, seconds, success);
        }
        TFtpReply reply;
        const int r = expect(client,
                             QStringLiteral("MFMT ") + stamp(utc) + QStringLiteral(".%1").arg(ms, 3, 10, QLatin1Char('0')) +
                                 QLatin1Char(' ') + file,
                             success, &reply);
        // Many servers read the time as 14 digits only and refuse the
        // fraction as a syntax error or a bad argument: the second is
        // what they can keep.
        if (r != errInternet || (reply.code != 500 && reply.code != 501 && reply.code != 550)) return r;
        const int whole = expect(client, seconds, success);
        if (!whole) {
            std::lock_guard lock(ftpUnit().mutex);
            ftpUnit().wholeSecondMfmt.insert(site);
        }
        return whole;
    }
    // No server type is taken as knowing an MDTM syntax it does not
    // announce: the SYST names say too little about how a server reads it.
    if (announces(features, QStringLiteral("MDTM YYYYMMDDHHMMSS[+-TZ];filename")))
        return expect(client, QStringLiteral("MDTM ") + stamp(utc) + QLatin1Char(' ') + file, success);
    const QDateTime local = utc.toLocalTime();
    const int offsetMinutes = local.offsetFromUtc() / 60;
    if (announces(features, QStringLiteral("MDTM YYYYMMDDHHMMSS[+-TZ] filename"))) {
        const QString offset = (offsetMinutes < 0 ? QStringLiteral("-") : QStringLiteral("+")) +
                               QString::number(std::abs(offsetMinutes));
        return expect(client,
                      QStringLiteral("MDTM ") + stamp(local) +
                          offset + QLatin1Char(' ') + file,
                      success);
    }
    // The server's own offset is never known here, so its MDTM form is out.
    bool utime = namesUtime(features);
    if (!utime) {
        try {
            const TFtpReply help = client.SendCmd(QStringLiteral("SITE HELP"));
            utime = help.positive() && namesUtime(help.lines);
        } catch (const EFtpError& e) {
            return codeOf(e);
        }
    }
    if (utime) {
        const QString t = stamp(utc) + QLatin1Char(' ');
        const QString times = client.options().utime3 ? t + t + t : t;
        return expect(client, QStringLiteral("SITE UTIME ") + file + QLatin1Char(' ') + times + QStringLiteral("UTC"),
                      success);
    }
    return expect(client,
                  QStringLiteral("MDTM ") + stamp(local) +
                      QLatin1Char(' ') + file,
                  success);
}

int TFZFtpHandler::fileInfo(int slot, TFZFileInfo& info) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        TFtpReply reply;
        qint64 size = -1;
        // A file fetched already is read from what came, which the fetch held
        // to the server's size; a size asked again could be another's.
        if (const TFZMemStream* held =
                FZSlotMode(slot) == twReadAccess ? FZSlotStream(slot) : nullptr) {
            size = held->size();
        } else {
            if (const int r = expect(*client, QStringLiteral("SIZE ") + remote, {213}, &reply))
                return r;
            bool ok = false;
            size = reply.text().mid(4).trimmed().toLongLong(&ok);
            if (!ok || size < 0) {
                FZSetLastMessage(reply.text());
                return errInternet;
            }
        }
        if (const int r = expect(*client, QStringLiteral("MDTM ") + remote, {213}, &reply))
            return r;
        const QDateTime time = FZParseFtpTime(reply.text().mid(4));
        if (!time.isValid()) {
            FZSetLastMessage(reply.text());
            return errInternet;
        }
        info = TFZFileInfo{};
        info.LastWriteTime = info.CreationTime = info.LastAccessTime = FZDateTimeToFileTime(time);
        info.SizeHigh = quint32(quint64(size) >> 32);
        info.SizeLow = quint32(quint64(size));
        return 0;
    });
}

int TFZFtpHandler::setFileTime(int slot, FileTime, FileTime, FileTime write) {
    if (FZSlotMode(slot) == twReadAccess) return errInvalidAccessCode;
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        // The milliseconds travel too (MFMT takes them).
        const qint64 ms = qint64(write % 10000000 / 10000);
        return FtpSetModTime(*client, remote, FZFileTimeToDateTime(write).addMSecs(ms));
    });
}

// Servers keep no attributes a user could see or set here.
int TFZFtpHandler::getAttributes(int, quint32& attributes) {
    attributes = 0;
    return 0;
}

int TFZFtpHandler::setAttributes(int, quint32) {
    return 0;
}

int TFZFtpHandler::checkLocation(int slot) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        FZFtpRemoteFolderOfSlot(slot, remote);
        TFtpReply reply;
        const int r = expect(*client, QStringLiteral("CWD ") + remote, {200, 250}, &reply);
        return r == errInternet && reply.code == 550 ? errPathNotFound : r;
    });
}

namespace {

enum class Presence { absent, present, unknown, failed };

// Whether a file or folder holds path on the server. SIZE answers for
// files, and only in binary mode, on servers that have it; any other answer
// is asked again of MLST and then of the folder's listing. What none of
// their answers decides is unknown, which callers that could overwrite take
// as present. A look that got no answer (a cancel, a time-out, a lost
// connection) tells nothing at all: it failed, with failure set to its code.
Presence presenceOf(IFtpClient& client, QString path, QString* why = nullptr, int* failure = nullptr) {
    try {
        const TFtpReply sized = client.SendCmd(QStringLiteral("SIZE ") + path);
        if (sized.code == 213) return Presence::present;
        if (why) *why = sized.text();
        if (client.UsesMlsd()) {
            const TFtpReply listed = client.SendCmd(QStringLiteral("MLST ") + path);
            if (listed.code == 250) return Presence::present;
            if (listed.code == 550) {
                if (why) *why = listed.text();
                return Presence::absent;
            }
        }
        if (path.size() > 1 && path.endsWith(QLatin1Char('/'))) path.chop(1);
        const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
        if (cut < 0) return Presence::unknown;
        const QString name = path.mid(cut + 1);
        TFZDDir listing;
        std::vector<QString> names;
        listServerFolder(client, cut == 0 ? QStringLiteral("/") : path.left(cut), listing, nullptr, &names);
        return std::find(names.begin(), names.end(), name) != names.end() ? Presence::present : Presence::absent;
    } catch (const EFtpError& e) {
        // A refusal is the server's answer, if not a telling one.
        if (e.code() == errInternet) return Presence::unknown;
        if (failure) *failure = codeOf(e);
        return Presence::failed;
    }
}

}  // namespace

int TFZFtpHandler::exists(int slot) {
    // A file downloaded already is there.
    if (FZSlotMode(slot) == twReadAccess && FZSlotStream(slot)) return 0;
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        QString why;
        const QString message = FZLastMessage();
        int failure = 0;
        const Presence presence = presenceOf(*client, remote, &why, &failure);
        FZSetLastMessage(message);
        if (presence == Presence::failed) return failure;
        if (presence != Presence::absent) return 0;
        FZSetLastMessage(
            why.isEmpty() ? QStringLiteral("550 ") + remote + QStringLiteral(": not found") : why);
        return errInternet;
    });
}

int TFZFtpHandler::makeFolder(int slot) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        FZFtpRemoteFolderOfSlot(slot, remote);
        if (const int r = expect(*client, QStringLiteral("CWD /"), {200, 250})) return r;
        QString made;
        for (const QString& part : remote.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
            made += QLatin1Char('/') + part;
            if (expect(*client, QStringLiteral("CWD ") + part, {200, 250}) == 0) continue;
            const int r = expect(*client, QStringLiteral("MKD ") + part, {257});
            forgetServerNames(*client, made);
            if (r) return r;
            if (const int r = expect(*client, QStringLiteral("CWD ") + part, {200, 250})) return r;
        }
        return 0;
    });
}

namespace {

// Uploads wait beside their target under a name of this prefix and six
// random letters or digits until they are whole.
const QString kUploadPrefix = QStringLiteral(".~tdx");
constexpr int kUploadNameAttempts = 20;

// A name in folder that holds no file yet, empty when none was found. A
// name the server cannot tell about is taken: six random characters
// behind the prefix are nobody's file. A look that got no answer ends the
// search with its code in failure.
QString freshUploadName(IFtpClient& client, const QString& folder, int& failure) {
    static const char chars[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    const QString message = FZLastMessage();
    failure = 0;
    for (int attempt = 0; attempt < kUploadNameAttempts; ++attempt) {
        QString name = folder + kUploadPrefix;
        for (int i = 0; i < 6; ++i)
            name += QLatin1Char(chars[QRandomGenerator::global()->bounded(int(sizeof chars - 1))]);
        const Presence presence = presenceOf(client, name, nullptr, &failure);
        if (presence == Presence::failed) return {};
        if (presence != Presence::present) {
            FZSetLastMessage(message);
            return name;
        }
    }
    FZSetLastMessage(message);
    return {};
}

// Removes a file, whatever the answer: the caller reports its own failure.
// True when the server took it away.
bool removeQuietly(IFtpClient& client, const QString& path) {
    const QString message = FZLastMessage();
    bool removed = false;
    try {
        removed = client.SendCmd(QStringLiteral("DELE ") + path).code == 250;
    } catch (const EFtpError&) {
    }
    FZSetLastMessage(message);
    return removed;
}

int renameRemote(IFtpClient& client, const QString& from, const QString& to) {
    if (const int r = expect(client, QStringLiteral("RNFR ") + from, {350})) return r;
    return expect(client, QStringLiteral("RNTO ") + to, {250});
}

// What a cancelled upload left under temporary names in folder goes at
// once: the cancel ends the job, and no later upload or connection of it
// would take the names away. The clean-up is no part of what was cancelled,
// so its waits look past the job's abort; an abort of all work (a second
// Cancel) still ends them. On the upload's own connection where it still
// serves (a transfer stopped politely), else on a connection of its own:
// a wait the cancel ended left the upload's connection closed.
void sweepAfterCancel(IFtpClient& client, const QString& folder) {
    const TJobAbortScope detached(nullptr);
    if (client.Connected() && !client.Aborted()) {
        const IFtpClient::TWindDown windDown(client);
        sweepLeftovers(client, folder);
        return;
    }
    const QString message = FZLastMessage();
    const std::shared_ptr<IFtpClient> fresh = FZNewFtpClient(client.options());
    fresh->setCancelCheck([] { return FZAbortRequested(); });
    try {
        fresh->Connect();
        sweepLeftovers(*fresh, folder);
        fresh->Quit();
    } catch (const EFtpError&) {
        // What stays noted goes with the next connection to the site.
    }
    FZSetLastMessage(message);
}

// A failure that leaves the new file under its temporary name: the
// server's reply, and where the file is.
int keptUpload(IFtpClient& client, const QString& reply, const QString& upload) {
    forgetLeftover(client, upload);
    FZSetLastMessage(reply + QStringLiteral(" The new file was kept as ") + upload);
    return errInternet;
}

// Gives the whole upload the target's name. The target is never deleted
// before the new file holds its name: where the server will not rename
// onto an existing file, the target steps aside under a temporary name
// for the moment of the rename and comes back when that fails.
int placeUpload(IFtpClient& client, const QString& upload, const QString& remote) {
    const int r = renameRemote(client, upload, remote);
    if (!r) {
        forgetLeftover(client, upload);
        return 0;
    }
    // A dead connection can do no more; the upload stays noted.
    if (r != errInternet) return r;
    const QString refusal = FZLastMessage();
    int failure = 0;
    const Presence target = presenceOf(client, remote, nullptr, &failure);
    if (target == Presence::failed) return failure;
    if (target == Presence::absent) return keptUpload(client, refusal, upload);
    const QString aside = freshUploadName(client, folderOf(remote), failure);
    if (failure) return failure;
    if (aside.isEmpty()) return keptUpload(client, refusal, upload);
    noteLeftover(client, aside);
    if (const int moved = renameRemote(client, remote, aside)) {
        forgetLeftover(client, aside);
        return moved == errInternet ? keptUpload(client, refusal, upload) : moved;
    }
    if (renameRemote(client, upload, remote) == 0) {
        forgetLeftover(client, upload);
        // The old file stays noted when the server keeps it: the next
        // upload here takes it away.
        if (removeQuietly(client, aside)) forgetLeftover(client, aside);
        return 0;
    }
    const QString second = FZLastMessage();
    if (renameRemote(client, aside, remote) == 0) {
        forgetLeftover(client, aside);
        return keptUpload(client, second, upload);
    }
    // Both files are on the server, neither under the target's name.
    forgetLeftover(client, aside);
    keptUpload(client, second, upload);
    FZSetLastMessage(FZLastMessage() + QStringLiteral(", the old one as ") + aside);
    return errInternet;
}

}  // namespace

// The file goes up under a fresh name beside the target and replaces it
// only once it arrived whole: a line that breaks half-way, a full disk or
// a cancel leave the target as it was and take the partial upload away.
int TFZFtpHandler::store(int slot, TFZMemStream& stream) {
    return offWindow(slot, [&]() -> int {
        int code = 0;
        const std::shared_ptr<IFtpClient> client = liveClientOf(slot, code);
        if (!client) return code;
        QString remote;
        FZFtpRemotePathOfSlot(slot, remote);
        const QString folder = folderOf(remote);
        const auto changed = qScopeGuard([&] { forgetServerNames(*client, remote); });
        sweepLeftovers(*client, folder);
        int failure = 0;
        const QString upload = freshUploadName(*client, folder, failure);
        if (failure) return failure;
        if (upload.isEmpty()) {
            FZSetLastMessage(QStringLiteral("No free name for the upload beside ") + remote);
            return errInternet;
        }
        noteLeftover(*client, upload);
        stream.seek(0);
        TransferWork work(slot, Direction::writing);
        qint64 moved = 0;
        try {
            client->Store(
                upload, [&] { return work.pace(moved); },
                [&](char* buffer, qint64 size) {
                    const qint64 given = stream.read(buffer, size);
                    if (given > 0) moved += given;
                    return given;
                });
        } catch (const EFtpError& e) {
            const int code = codeOf(e);
            if (code == errUserAborted)
                sweepAfterCancel(*client, folder);
            else if (removeQuietly(*client, upload))
                forgetLeftover(*client, upload);
            return code;
        }
        if (const int r = placeUpload(*client, upload, remote)) {
            if (r == errUserAborted) sweepAfterCancel(*client, folder);
            return r;
        }
        work.finish(moved);
        return 0;
    });
}

int TFZFtpHandler::rename(int slot, const QString& newPath) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        QString target;
        FZFtpRemotePath(slot, newPath, target);
        target = serverPathOf(client.get(), target);
        if (const int r = expect(*client, QStringLiteral("RNFR ") + remote, {350})) return r;
        const int r = expect(*client, QStringLiteral("RNTO ") + target, {250});
        forgetServerNames(*client, remote);
        forgetServerNames(*client, target);
        return r;
    });
}

int TFZFtpHandler::deleteFile(int slot) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        const int r = expect(*client, QStringLiteral("DELE ") + remote, {250});
        forgetServerNames(*client, remote);
        return r;
    });
}

int TFZFtpHandler::removeFolder(int slot) {
    return offWindow(slot, [&]() -> int {
        std::shared_ptr<IFtpClient> client;
        QString remote;
        if (const int r = prepared(slot, client, remote)) return r;
        if (remote.size() > 1 && remote.endsWith(QLatin1Char('/'))) remote.chop(1);
        const int r = expect(*client, QStringLiteral("RMD ") + remote, {250});
        forgetServerNames(*client, remote);
        return r;
    });
}

int TFZFtpHandler::release(int slot) {
    FZFreeFtpClient(slot);
    return 0;
}

void TFZFtpHandler::abort(int slot) {
    if (const std::shared_ptr<IFtpClient> client = clientOf(slot)) client->Abort();
}

int TFZFtpHandler::listFolder(int slot, TFZDDir& listing) {
    return FZListFtp(slot, listing);
}

}  // namespace tandex::access
