/*
 * Checks an update server for a newer release or beta version, downloads the program, the window
 * module, the core library and the network module, checks each one, and hands them to a shell
 * script that swaps the files once the program has ended. TF_Update, reached through F_Update,
 * keeps its progress in UpdateState and shows it through View, which is pushed to a TUpdateWindow
 * or to TNoWindow. CheckForUpdate fetches the version files and histories and makes an offer.
 * fbAction1Click downloads and checks the files, then calls itself again to install.
 * fbAction2Click and FormCloseQuery cancel a transfer or drop the offer. At the next start,
 * AfterUpgrade reports the version change and moves the kept old files into the backup folder.
 */
#include "online_update.h"

#include "config/local_names.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QCursor>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QSaveFile>
#include <QUrl>

#include <unistd.h>

#include "access/error_texts.h"
#include "access/http_requests.h"
#include "access/program_log.h"
#include "access/web_files.h"
#include "config/app_settings.h"
#include "config/ini_store.h"
#include "config/services.h"
#include "config/settings_file.h"
#include "help_topics.h"
#include "tandex_version.h"

namespace tandex::help {

namespace {

// Left by the updater just before it replaces the program; its presence at
// the next start tells a self-update from an installation by other means.
const QString kUpgradeMarker = QStringLiteral("tdxupgrade.tdxu");

// A version file's line is a short dotted number; a server that sends more
// sends no version.
constexpr qint64 kMaxVersionLine = 256;

// The window's own file carries the version of the program it belongs to,
// as the program file and the core library do: a downloaded window module
// is checked by it. Nothing reads the array in memory.
[[gnu::used]] const char kWindowVersion[] = TANDEX_FILE_VERSION;

// Stands in for the window while none is installed (batch runs, tests of
// the core): a modal run returns at once.
class TNoWindow : public TUpdateWindow {
public:
    void Prepare(int) override {}
    void ViewChanged(const TUpdateView&) override {}
    void LoadHistory(const QByteArray&) override {}
    void MoveTo(const QPoint&) override {}
    void SetVisible(bool) override {}
    void ShowModal() override {}
    void EndModal(int) override {}
    void SetRepaintTimer(bool) override {}
};

// Replaces the program, its window module, its core library and its network
// module once the program has ended. Arguments: the process to wait for, the seconds to
// wait at most, the marker, the suffix under which the old files are kept,
// then the files to replace, the program first, each relative to the
// program folder (the working folder), each with its download beside it
// under its name + ".update". Every name names a whole file at every
// moment: the old files get their second names by hard links (copies where
// links fail) before one rename each puts the new files in place. A failure
// leaves the old files as they were, and a new program that cannot run at
// all (126, 127: its core library does not load either) or cannot start
// its window (9: its module does not open) gives every place back.
const char* const kInstallScript = R"sh(pid=$1 limit=$2 marker=$3 kept=$4
shift 4
waited=0
while kill -0 "$pid" 2>/dev/null; do
    if [ "$waited" -ge "$((limit * 10))" ]; then
        rm -f -- "$marker"
        exit 1
    fi
    sleep 0.1
    waited=$((waited + 1))
done
# Puts the first $1 of the files named after it back from their kept names.
restore() {
    n=$1
    shift
    for f; do
        [ "$n" -gt 0 ] || break
        mv -f -- "$f$kept" "$f"
        n=$((n - 1))
    done
}
ok=true
for f; do
    if ! { rm -f -- "$f$kept" && { ln -- "$f" "$f$kept" 2>/dev/null || cp -p -- "$f" "$f$kept"; }; }; then
        ok=false
        break
    fi
done
moved=0
if $ok; then
    for f; do
        if ! mv -f -- "$f.update" "$f"; then
            ok=false
            break
        fi
        moved=$((moved + 1))
    done
fi
if $ok; then
    "./$1"
    status=$?
    if [ "$status" -ne 126 ] && [ "$status" -ne 127 ] && [ "$status" -ne 9 ]; then exit 0; fi
    restore $# "$@"
else
    restore "$moved" "$@"
    for f; do
        rm -f -- "$f.update" "$f$kept"
    done
fi
rm -f -- "$marker"
exec "./$1"
)sh";

// Accepts only 64 lower-case hex digits. ReadVersionFile lower-cases the checksums first, so a
// version file may use upper case.
bool isSha256Hex(const QString& text) {
    if (text.size() != 64) return false;
    for (const QChar c : text)
        if (!((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('f'))))
            return false;
    return true;
}

// The error of a failed transfer: HTTP answers in the web files' words,
// the rest in the general ones.
QString transferErrorText(int code, bool httpStatus) {
    // Passes the code negated. A 404 answer, for example, becomes FZErrorText(-404, eoSocket).
    return access::FZErrorText(-code, httpStatus ? access::eoSocket : access::eoNone);
}

// The version texts become folder names; one read from a settings file must
// not lead out of the backup folder.
QString backupSubfolder(const QString& version) {
    // For example, "../etc" becomes ".._etc", and a bare "." or ".." becomes "_". Only the slash
    // is replaced.
    QString name = version;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    if (name == QLatin1String(".") || name == QLatin1String("..")) name = QStringLiteral("_");
    return name;
}

// The next number of a version text, removed with its dot; false when the
// part is not a number.
bool nextVersionPart(QString& text, qint64& number) {
    // For example, "12.3.4" gives 12 and leaves "3.4". An empty part (as in "1..2" or "1."), a
    // sign, a letter, or a number too large for qint64 gives false.
    const qsizetype dot = text.indexOf(QLatin1Char('.'));
    const QString part = dot < 0 ? text : text.left(dot);
    text = dot < 0 ? QString() : text.mid(dot + 1);
    if (part.isEmpty()) return false;
    for (const QChar c : part)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    bool ok = false;
    number = part.toLongLong(&ok);
    return ok;
}

}  // namespace

// Compares the parts from the left. The first part where the candidate is larger returns true,
// unless an earlier part was smaller. "1.2" against "1.3" is newer; "2.0" against "1.5" is not.
// When either text runs out, the answer is false, so "1.2" against "1.2.1" is not newer. Any part
// that does not parse makes both the answer and valid false.
bool IsNewerVersion(const QString& current, const QString& candidate, bool& valid) {
    QString a = current, b = candidate;
    bool result = true;
    valid = true;
    for (;;) {
        qint64 have = 0, offered = 0;
        if (!nextVersionPart(a, have) || !nextVersionPart(b, offered)) {
            valid = false;
            return false;
        }
        if (offered > have) return result;
        if (offered < have) result = false;
        if (a.isEmpty() || b.isEmpty()) return false;
    }
}

TF_Update& F_Update() {
    // A single instance, made on the first call and shared by every caller.
    static TF_Update update;
    return update;
}

QString UpdateServerAddress() {
    // The environment variable, when set, replaces the built-in address. Trailing slashes are
    // removed so that appending "/Downloads/" never gives a double slash.
    QString address = qEnvironmentVariableIsSet("TANDEX_UPDATE_URL")
                          ? qEnvironmentVariable("TANDEX_UPDATE_URL")
                          : QStringLiteral(TANDEX_BUILD_UPDATE_URL);
    address = address.trimmed();
    while (address.endsWith(QLatin1Char('/'))) address.chop(1);
    return address;
}

TF_Update::TF_Update() : BetaBuild(TANDEX_BETA_BUILD != 0) {
    // Starts with button 1 as "Update to latest release" and button 2 as Cancel. StartDetached can
    // be replaced, so that install() need not start a real process.
    SetButtonKind(1, 3);
    SetButtonKind(2, 0);
    StartDetached = [](const QString& program, const QStringList& arguments, const QString& folder) {
        return QProcess::startDetached(program, arguments, folder);
    };
}

TUpdateWindow& TF_Update::window() {
    static TNoWindow none;
    // With no window installed, every view call goes to a shared TNoWindow that ignores it.
    return Window ? *Window : none;
}

void TF_Update::viewChanged() {
    window().ViewChanged(View);
}

void TF_Update::setStatus(const QString& line1, const QString& line2, bool error) {
    View.Status1 = line1;
    View.Status2 = line2;
    View.Status2Error = error;
    viewChanged();
}

QString TF_Update::localPath(const QString& name) const {
    // The name is appended directly to the writable root. Version files, histories, the check time
    // and the marker all live there.
    return config::PrgDir().GetWritableRoot() + name;
}

void TF_Update::AfterUpgrade(const QString& name, const QString& displayName) {
    AppName = name;
    AppTitle = displayName;
    while (AppTitle.startsWith(QLatin1Char(' '))) AppTitle.remove(0, 1);
    Initialized = !AppName.isEmpty() && !AppTitle.isEmpty();

    auto& s = config::AppSettings();
    const QString running = config::CurrentVersion();
    // Runs only when settings were loaded and they carry a different version. A first start with
    // no settings file reports nothing.
    if (config::IniStore().IniLoaded && s.AFIniVersion != running) {
        // The wait cursor needs a GUI application, which batch runs and core tests may not have.
        const bool cursor = qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr;
        if (cursor) QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        bool valid = true;
        // An empty stored version counts as an upgrade. A stored version that cannot be parsed
        // makes IsNewerVersion false, so it is reported as a downgrade.
        const bool upgraded = s.AFIniVersion.isEmpty() || help::IsNewerVersion(s.AFIniVersion, running, valid);
        QString report;
        // The marker exists only when install() wrote it. Removing it chooses the "complete"
        // wording and also clears it for later starts.
        if (QFile::remove(config::PrgDir().GetWritableRoot() + kUpgradeMarker))
            report = (upgraded ? QStringLiteral("The upgrade") : QStringLiteral("The downgrade")) +
                     QStringLiteral(" of ") + AppName + QStringLiteral(" to version ") + running +
                     QStringLiteral(" is now complete!\n");
        else
            report = (upgraded ? QStringLiteral("You have upgraded to a newer")
                               : QStringLiteral("You have downgraded to an older")) +
                     QStringLiteral(" version of ") + AppName + QStringLiteral(" (v") + running +
                     QStringLiteral(")!\n");
        const QString release = MoveOldProgramToBackup(QLatin1Char('r'), report);
        const QString beta = MoveOldProgramToBackup(QLatin1Char('b'), report);
        // When no kept program was found, the settings are still backed up, into a folder named
        // after the old version.
        if (release.isEmpty() && beta.isEmpty()) {
            const QString folder = backupSubfolder(s.AFIniVersion);
            config::BackupSettingsFile(folder);
            report += QStringLiteral("\nThe previous configuration file (") + AppName +
                      QStringLiteral(".ini) has been saved in folder: ") + config::AppBackupsFolder() + folder;
        }
        if (cursor) QGuiApplication::restoreOverrideCursor();
        config::showMessage(AppName + QStringLiteral(" installation"), report, config::MsgKind::Information);
    }
    // The next save stores the running version, so the built-in converter
    // entries come back once per version change, not at every start.
    s.AFIniVersion = running;
}

QString TF_Update::MoveOldProgramToBackup(QChar kind, QString& report) {
    // The suffix names the build that was replaced: install() keeps a beta build as ".beta" and
    // any other as ".outdated".
    const QString suffix = kind == QLatin1Char('r') ? QStringLiteral(".outdated") : QStringLiteral(".beta");
    const QString old = config::PrgDir().GetProgramFolder() + ExeName() + suffix;
    const QString version = FileVersion ? FileVersion(old) : QString();
    // With no kept file, or no FileVersion hook, nothing is moved and the empty result tells
    // AfterUpgrade so.
    if (version.isEmpty()) return version;
    // The kind letter goes before the version, so release 2.1.0 goes to "r2.1.0" and a beta of it
    // to "b2.1.0".
    const QString subfolder = backupSubfolder(kind + version);
    const QString folder = config::AppBackupsFolder() + subfolder + QLatin1Char('/');
    config::BackupSettingsFile(subfolder);
    QDir().mkpath(folder);
    const QString target = folder + ExeName();
    // QFile::rename does not overwrite, so an earlier backup of the same version is removed first.
    QFile::remove(target);
    QFile file(old);
    if (file.rename(target))
        report += QStringLiteral("\nThe previous version of ") + ExeName() +
                  QStringLiteral(" has been saved together with the configuration file (") + AppName +
                  QStringLiteral(".ini) in folder: ") + folder + QLatin1Char('\n');
    else
        access::FZLog(QStringLiteral("UP1:") + file.errorString());
    // The old program runs only with its own modules and core library: a
    // roll-back from the backup folder needs all four.
    for (const QString& name : {ModuleName(), CoreLibraryName(), NetworkModuleName()}) {
        QFile library(ModuleFolder() + name + suffix);
        if (!library.exists()) continue;
        QFile::remove(folder + name);
        if (!library.rename(folder + name)) access::FZLog(QStringLiteral("UP1:") + library.errorString());
    }
    return version;
}

QString TF_Update::fromProgramFolder(const QString& library) const {
    // Gives the path relative to the program folder. The install script runs there and takes every
    // name relative to it.
    return QLatin1String(config::kLibraryFolder) + library;
}

QString TF_Update::ModuleFolder() const {
    // cleanPath removes any "../" or doubled slash in the folder part, and the trailing slash lets
    // callers append file names directly.
    return QDir::cleanPath(config::PrgDir().GetProgramFolder() + QLatin1String(config::kLibraryFolder)) +
           QLatin1Char('/');
}

// ---- the check -------------------------------------------------------------

bool TF_Update::IsNewerVersion(const QString& current, const QString& candidate) {
    bool valid = true;
    const bool newer = help::IsNewerVersion(current, candidate, valid);
    // A version that cannot be parsed is reported in the window and ends as usBadVersion. The
    // answer is then false, so nothing is offered.
    if (!valid) {
        View.Status1 = QStringLiteral("Error: Invalid version string!");
        viewChanged();
        UpdateState = usBadVersion;
    }
    return newer;
}

bool TF_Update::UpdateDue() const {
    QFile file(localPath(AppName + QStringLiteral(".lastUpdateCheck")));
    // A missing or unreadable check file, or one that does not hold an ISO time, makes the check
    // due.
    if (!file.open(QIODevice::ReadOnly)) return true;
    const QString line = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed();
    const QDateTime last = QDateTime::fromString(line, Qt::ISODate);
    if (!last.isValid()) return true;
    QDateTime threshold;
    // Setting 1 makes every call due. Settings 2, 3 and 4 wait 1, 7 and 30 days. Any other value
    // is due at any moment after the last check. For example, with setting 3 and a last check on
    // Monday at 10:00, the check is due after 10:00 on the next Monday.
    switch (config::AppSettings().SUAutoUpdate) {
    case 1:
        return true;
    case 2:
        threshold = last.addDays(1);
        break;
    case 3:
        threshold = last.addDays(7);
        break;
    case 4:
        threshold = last.addDays(30);
        break;
    default:
        threshold = last;
        break;
    }
    return QDateTime::currentDateTime() > threshold;
}

void TF_Update::SaveLastCheckTime() {
    // A check time that cannot be written only makes the next check due.
    QSaveFile file(localPath(AppName + QStringLiteral(".lastUpdateCheck")));
    if (!file.open(QIODevice::WriteOnly)) return;
    file.write(QDateTime::currentDateTime().toString(Qt::ISODate).toLatin1() + '\n');
    file.commit();
}

QString TF_Update::ReadVersionFile(bool beta) {
    const QString path = localPath(AppName + (beta ? QStringLiteral(".bver") : QStringLiteral(".ver")));
    QString line, checksum, moduleChecksum, coreChecksum, networkChecksum;
    {
        QFile file(path);
        // The lines are, in order: the version, then the checksums of the program, window module,
        // core library and network module. Each read stops at kMaxVersionLine bytes, and missing
        // lines stay empty, so downloadRelease later refuses to fetch anything.
        if (file.open(QIODevice::ReadOnly)) {
            line = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed();
            checksum = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed().toLower();
            moduleChecksum = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed().toLower();
            coreChecksum = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed().toLower();
            networkChecksum = QString::fromLatin1(file.readLine(kMaxVersionLine)).trimmed().toLower();
        }
    }
    (beta ? BetaChecksum : ReleaseChecksum) = checksum;
    (beta ? BetaModuleChecksum : ReleaseModuleChecksum) = moduleChecksum;
    (beta ? BetaCoreChecksum : ReleaseCoreChecksum) = coreChecksum;
    (beta ? BetaNetworkChecksum : ReleaseNetworkChecksum) = networkChecksum;
    // The file is removed after reading. If it could not be read, the empty version makes
    // IsNewerVersion report a bad version.
    QFile::remove(path);
    return line;
}

void TF_Update::showHistory() {
    // The old history is cleared first, so a failed rendering leaves the window with no history
    // rather than with an old one.
    window().LoadHistory(QByteArray());
    const QString path = localPath(AppName + QStringLiteral("History.txt"));
    THelpState& help = HelpState();
    const QString label = help.HelpFileLabel;
    // The label is swapped only around this rendering, so the renderer's error lines name the
    // history file. The help window's own label is restored afterwards.
    help.HelpFileLabel = QStringLiteral("History");
    QByteArray rtf;
    if (RenderHelpTopic(QStringLiteral("History"), QStringLiteral("Tahoma"), path, rtf) == 0)
        window().LoadHistory(rtf);
    help.HelpFileLabel = label;
    QFile::remove(path);
}

void TF_Update::SetButtonKind(int button, int kind) {
    static const char* const captions[] = {"Cancel",
                                           "  OK  ",
                                           " Abort",
                                           " Update to latest release",
                                           "   Install Tandex",
                                           " Revert to latest release"};
    // A kind outside 0 to 5 is ignored. Button 1 selects Action1, and any other number selects
    // Action2.
    if (kind < 0 || kind > 5) return;
    TUpdateButtonView& b = button == 1 ? View.Action1 : View.Action2;
    b.Kind = kind;
    b.Caption = QLatin1String(captions[kind]);
    // Only kinds 0 to 2 set a modal result. Kinds 3 to 5 keep the result the button had before.
    if (kind == 0) b.ModalResult = config::mrCancel;
    if (kind == 1) b.ModalResult = config::mrOk;
    if (kind == 2) b.ModalResult = config::mrNone;
    viewChanged();
}

void TF_Update::ShowUpdateWindow() {
    // Action1 shows when something is on offer and the check was not stopped. On a beta build it
    // always shows, where it can offer a return to the release.
    View.Action1.Visible = (!UpdateAbort && UpdateState != usNothingToDo) || BetaBuild;
    View.Action2.Visible = true;
    viewChanged();
    window().SetVisible(false);
    // Once the window is shown, a failure is no longer a hidden one for UpdateFailed.
    HiddenCheck = false;
    window().SetRepaintTimer(true);
    window().ShowModal();
}

int TF_Update::Download(bool showErrors, const QString& remotePath, const QString& localName,
                        const QString& folder) {
    ErrorText.clear();
    lastVerified_ = false;
    // folder must end with a separator, because localName is appended directly; downloadRelease
    // passes a path with '/' added.
    const QString target = folder.isEmpty() ? localPath(localName) : folder + localName;
    int result = 0;
    QFile file(target);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        ErrorText = file.errorString();
        result = 1;
    } else {
        access::THttpWork work;
        work.workBegin = [this](qint64 expected) {
            downloadTotal_ = expected > 0 ? expected : 0;
            lastPercent_ = -1;
        };
        work.work = [this](qint64 position) {
            // Rounds to the nearest percent: 1 of 3 bytes gives (100 + 1) / 3 = 33. With an
            // unknown size, the percent is -1.
            const int percent =
                downloadTotal_ > 0 ? int((position * 100 + downloadTotal_ / 2) / downloadTotal_) : -1;
            // The view is pushed only when the percent changes, not on every block received.
            if (percent == lastPercent_) return;
            lastPercent_ = percent;
            View.Progress = percent;
            // An error already on show stays there.
            if (UpdateState == usChecking || UpdateState == usDownloading)
                View.Status1 = QStringLiteral("Downloading ... ") + QString::number(percent) + QLatin1Char('%');
            viewChanged();
        };
        access::THttpRequest request;
        request.url = QUrl(server_ + QStringLiteral("/Downloads/") + remotePath);
        request.target = &file;
        request.cancel = &UpdateAbort;
        request.work = &work;
        request.proxy = proxy_.get();
        // Proxies and caches in between must not answer with an old
        // version file.
        request.headers = {{"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}, {"Accept", "text/html, */*"}};
        downloadTotal_ = 0;
        lastPercent_ = -1;
        const access::THttpResult answer = access::FZHttpRun(request);
        const bool written = file.flush();
        file.close();
        // Only a complete, flushed 200 answer counts as a file. The certificate result is kept for
        // downloadRelease and CheckForUpdate.
        if (answer.code == 0 && answer.status == 200 && written) {
            result = 0;
            lastVerified_ = answer.certificateVerified;
        } else if (answer.code == 0 && !written) {
            ErrorText = file.errorString();
            result = 1;
        } else if (answer.code == 0 || (answer.status >= 400 && answer.code == answer.status)) {
            // An answer other than 200 is no file, even without an error.
            result = answer.status > 0 ? answer.status : 1;
            ErrorText = transferErrorText(result, true);
        } else {
            ErrorText = transferErrorText(answer.code, false);
            result = 1;
        }
    }
    // A stop by the user wins over any other result and is reported as aborted, whether or not
    // errors are to be shown.
    if (UpdateAbort) {
        View.Status1 = QStringLiteral("Download aborted!");
        viewChanged();
        UpdateState = usAborted;
        result = 1;
    } else if (result != 0 && showErrors) {
        setStatus(QStringLiteral("Download failed - Please try again!"), ErrorText, true);
        UpdateState = usFailed;
    }
    // What a failed transfer left is no file of the server's.
    if (result != 0) QFile::remove(target);
    return result;
}

int TF_Update::CheckForUpdate(const QPoint& position, bool shown) {
    if (!Initialized) {
        config::showMessage(QStringLiteral("Update error"), QStringLiteral("Update not initialized!"),
                            config::MsgKind::Error);
        // Without AfterUpgrade's name and title, the check stops here and reports
        // usNotInitialized.
        return usNotInitialized;
    }
    auto& s = config::AppSettings();
    lastHiddenFailed_ = false;
    window().Prepare(s.UFH);
    UpdateState = usNothingToDo;
    // Link hovering in the help window pauses while this check runs, and resumes at the end.
    HelpState().HoverSuspended = true;

    // A hidden check runs only when UpdateDue says so. A shown check always runs.
    if (shown || UpdateDue()) {
        proxy_ = access::FZSharedHttpProxy();
        server_ = UpdateServerAddress();
        BetaAvailable = false;
        window().LoadHistory(QByteArray());
        UpdateState = usChecking;

        View.Caption = QStringLiteral(" Update ") + AppTitle;
        InstallerPath = QStringLiteral("download-") + AppName + QStringLiteral("-tdx.php");
        ModuleInstallerPath = QStringLiteral("download-") + AppName + QStringLiteral("-window-tdx.php");
        CoreInstallerPath = QStringLiteral("download-") + AppName + QStringLiteral("-core-tdx.php");
        NetworkInstallerPath = QStringLiteral("download-") + AppName + QStringLiteral("-network-tdx.php");
        // Only ASCII capitals are lowered. For example, AppName "Abc" gives
        // "download-abc-tdx.php".
        for (QString* path : {&InstallerPath, &ModuleInstallerPath, &CoreInstallerPath, &NetworkInstallerPath})
            for (QChar& c : *path)
                if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
        View.Action1.Visible = false;
        View.Action1.Enabled = true;
        SetButtonKind(1, 3);
        SetButtonKind(2, 0);
        View.ProgressVisible = false;
        View.Progress = 0;
        setStatus(QStringLiteral("Checking versions ..."), QString());
        UpdateAbort = false;
        window().MoveTo(position);
        window().SetVisible(shown);
        HiddenCheck = !shown;
        // Lets the window appear and paint before the download blocks.
        config::eventPump().processEvents();

        const QString running = config::CurrentVersion();
        releaseVerified_ = betaVerified_ = false;
        downloadFolder_.clear();
        handOverReason_.clear();
        handedOver_ = false;
        // Download has already set the failed status and usFailed. Only the close button is shown,
        // and the window appears only for a shown check.
        if (Download(true, QStringLiteral("version-check.php"), AppName + QStringLiteral(".ver")) != 0) {
            View.Action2.Visible = true;
            viewChanged();
            if (shown) ShowUpdateWindow();
        } else {
            releaseVerified_ = lastVerified_;
            ReleaseVersion = ReadVersionFile(false);
            const bool newer = IsNewerVersion(running, ReleaseVersion);
            // A stopped check goes no further: the closing main window waits
            // for it, and the user who pressed Cancel wants no offer.
            if ((!BetaBuild || newer) && !UpdateAbort) {
                if (Download(true, AppName + QStringLiteral("HistoryE.txt"), AppName + QStringLiteral("History.txt")) ==
                    0)
                    showHistory();
            }
            // Beta versions are looked for only when the release is not newer. A newer release is
            // offered on its own.
            if ((BetaBuild || s.SUBetaVers) && !newer && !UpdateAbort) {
                if (Download(false, QStringLiteral("beta/") + AppName + QStringLiteral(".ver"),
                             AppName + QStringLiteral(".bver")) == 0) {
                    betaVerified_ = lastVerified_;
                    BetaVersion = ReadVersionFile(true);
                    BetaAvailable = IsNewerVersion(running, BetaVersion);
                    if (Download(false, QStringLiteral("beta/") + AppName + QStringLiteral("HistoryE.txt"),
                                 AppName + QStringLiteral("History.txt")) == 0)
                        showHistory();
                } else {
                    BetaAvailable = false;
                }
            }

            // The check time is saved only with an offer or an up-to-date answer. A failed or
            // stopped check stays due at the next start.
            if ((newer || BetaAvailable) && !UpdateAbort) {
                SaveLastCheckTime();
                UpdateState = usOffered;
                // A beta offer takes precedence over a release offer. The Action1 caption is
                // changed directly, because no button kind has this caption.
                if (BetaAvailable) {
                    setStatus(QStringLiteral("There is a new beta version of ") + AppTitle + QStringLiteral(" available!"),
                              (BetaBuild ? QStringLiteral("Your beta version: ") : QStringLiteral("Your release version: ")) +
                                  running + QStringLiteral("  -  Available beta version: ") + BetaVersion);
                    View.Action1.Caption = QStringLiteral(" Update to latest beta");
                    viewChanged();
                } else {
                    setStatus(QStringLiteral("There is an updated version of ") + AppTitle + QStringLiteral(" available!"),
                              QStringLiteral("Your version: ") + running +
                                  QStringLiteral("  -  Available update version: ") + ReleaseVersion);
                }
                ShowUpdateWindow();
            } else {
                // A bad version string or a stop has already moved UpdateState away from
                // usChecking, so these cases keep their own status text.
                if (UpdateState == usChecking) {
                    SaveLastCheckTime();
                    if (BetaBuild) {
                        setStatus(QStringLiteral("Your are running the latest beta version (") + running +
                                      QStringLiteral(") of ") + AppTitle,
                                  QStringLiteral("Do you want to revert to the latest release version: ") +
                                      ReleaseVersion + QLatin1Char('?'));
                        // The revert button fetches the release, because BetaAvailable is false
                        // here and fbAction1Click downloads the beta only when it is true.
                        SetButtonKind(1, 5);
                        UpdateState = usRevertOffered;
                    } else {
                        SetButtonKind(2, 1);
                        setStatus(QStringLiteral("Your version (") + running + QStringLiteral(") of ") + AppTitle +
                                      QStringLiteral(" is up-to-date!"),
                                  s.SUBetaVers ? QString()
                                               : QStringLiteral("The check for beta versions is currently disabled, "
                                                                "you can enable it under:\n"
                                                                "Settings->Startup->Check for beta versions"));
                        UpdateState = usNothingToDo;
                        View.Action2.Visible = true;
                        viewChanged();
                    }
                }
                if (shown) ShowUpdateWindow();
            }
        }
    }

    HelpState().HoverSuspended = false;
    window().SetRepaintTimer(false);
    const int result = UpdateState;
    // Remembers a hidden failure before UpdateState is reset, so UpdateFailed can still report it
    // after the check has ended.
    lastHiddenFailed_ = HiddenCheck && (result == usFailed || result == usBadVersion);
    UpdateState = usIdle;
    return result;
}

bool TF_Update::UpdateFailed() const {
    // Covers a hidden check that is still running as well as the last one that ended.
    return (HiddenCheck && (UpdateState == usFailed || UpdateState == usBadVersion)) || lastHiddenFailed_;
}

void TF_Update::fbAction2Click() {
    // The kind at the click decides whether the window closes: an Abort
    // turns into Cancel here but must not close the window.
    const int modalResult = View.Action2.ModalResult;
    // During a transfer, this only asks the transfer to stop and turns Abort back into Cancel. The
    // window stays open to show the result.
    if (UpdateState == usChecking || UpdateState == usDownloading) {
        access::FZCancelHttpRequest(UpdateAbort);
        SetButtonKind(2, 0);
        return;
    }
    dropOffer();
    // An mrNone result, which belongs to the Abort kind, drops the offer but leaves the window
    // open.
    if (modalResult != config::mrNone) window().EndModal(modalResult);
}

QString TF_Update::programDownload() const {
    // Downloads sit beside the files they replace, unless fbAction1Click chose the writable root
    // because a folder could not be written.
    const QString folder = downloadFolder_.isEmpty() ? config::PrgDir().GetProgramFolder() : downloadFolder_;
    return folder + ExeName() + QStringLiteral(".update");
}

QString TF_Update::moduleDownload() const {
    const QString folder = downloadFolder_.isEmpty() ? ModuleFolder() : downloadFolder_;
    return folder + ModuleName() + QStringLiteral(".update");
}

QString TF_Update::coreDownload() const {
    const QString folder = downloadFolder_.isEmpty() ? ModuleFolder() : downloadFolder_;
    return folder + CoreLibraryName() + QStringLiteral(".update");
}

QString TF_Update::networkDownload() const {
    const QString folder = downloadFolder_.isEmpty() ? ModuleFolder() : downloadFolder_;
    return folder + NetworkModuleName() + QStringLiteral(".update");
}

void TF_Update::dropOffer() {
    // Downloads handed to the user are theirs now.
    if (!handedOver_) {
        for (const QString& download : {programDownload(), moduleDownload(), coreDownload(), networkDownload()})
            QFile::remove(download);
    }
    // The results "nothing to do", failed and bad version keep their values. Any other state
    // becomes usAborted.
    if (UpdateState != usNothingToDo && UpdateState != usFailed && UpdateState != usBadVersion)
        UpdateState = usAborted;
}

// ---- download and installation ----------------------------------------------

void TF_Update::fbAction1Click() {
    // An offer starts the download. A successful download sets usReadyToInstall and calls this
    // method again, which goes straight on to install().
    if (UpdateState == usOffered || UpdateState == usRevertOffered) {
        UpdateState = usDownloading;
        SetButtonKind(2, 2);
        View.Action1.Enabled = false;
        View.ProgressVisible = true;
        View.Progress = 0;
        viewChanged();
        const bool beta = BetaAvailable;
        // Folders their user cannot write (an installation for the whole
        // system) are not replaced from here; all files then go to the
        // writable root.
        auto writable = [](const QString& folder) {
            // Checks write access on the file system's own encoding of the path, for the user
            // running the program.
            return ::access(config::LocalNameFromText(folder).constData(), W_OK) == 0;
        };
        const QString programFolder = config::PrgDir().GetProgramFolder();
        const QString moduleFolder = ModuleFolder();
        handOverReason_.clear();
        if (!writable(programFolder))
            handOverReason_ =
                QStringLiteral("The program folder ") + programFolder + QStringLiteral(" cannot be written");
        else if (!writable(moduleFolder))
            handOverReason_ = QStringLiteral("The program's library folder ") + moduleFolder +
                              QStringLiteral(" cannot be written");
        // An empty folder means each download sits beside its target. Otherwise all four go to the
        // writable root for the user to put in place.
        downloadFolder_ = handOverReason_.isEmpty() ? QString() : config::PrgDir().GetWritableRoot();
        handedOver_ = false;
        bool fromVerifiedServer = false;
        const bool verified = downloadRelease(beta, fromVerifiedServer);
        SetButtonKind(2, 0);
        if (verified) {
            if (handOverReason_.isEmpty() && !fromVerifiedServer)
                handOverReason_ = QStringLiteral("It was not downloaded from a verified https address");
            SetButtonKind(1, 4);
            View.Action1.Enabled = true;
            viewChanged();
            UpdateState = usReadyToInstall;
            // The second call finds usReadyToInstall and runs install() at once, with Install as
            // the button's caption.
            fbAction1Click();
        } else {
            View.Action1.Enabled = true;
            viewChanged();
            // After a failure, the offer is made again with UpdateAbort cleared, so the user can
            // retry. The failure text stays on show.
            UpdateAbort = false;
            UpdateState = usOffered;
        }
        return;
    }
    if (UpdateState == usReadyToInstall) install();
}

bool TF_Update::downloadRelease(bool beta, bool& fromVerifiedServer) {
    const QString folder = beta ? QStringLiteral("beta/") : QString();
    const QString expected = beta ? BetaVersion : ReleaseVersion;
    const struct {
        QString remotePath, checksum, what, download, replaces;
    } files[] = {
        {InstallerPath, beta ? BetaChecksum : ReleaseChecksum, QStringLiteral("program"), programDownload(),
         config::PrgDir().GetProgramFolder() + ExeName()},
        {ModuleInstallerPath, beta ? BetaModuleChecksum : ReleaseModuleChecksum, QStringLiteral("window module"),
         moduleDownload(), ModuleFolder() + ModuleName()},
        {CoreInstallerPath, beta ? BetaCoreChecksum : ReleaseCoreChecksum, QStringLiteral("core library"),
         coreDownload(), ModuleFolder() + CoreLibraryName()},
        {NetworkInstallerPath, beta ? BetaNetworkChecksum : ReleaseNetworkChecksum, QStringLiteral("network module"),
         networkDownload(), ModuleFolder() + NetworkModuleName()},
    };
    // A new program with the old core library (or the other way round)
    // would not start, and with the old network module it would refuse
    // every transfer: without every file's checksum nothing is fetched.
    for (const auto& file : files) {
        if (!isSha256Hex(file.checksum)) {
            downloadFailed(QStringLiteral("The version file gives no checksum of the new ") + file.what +
                           QLatin1Char('!'));
            return false;
        }
    }
    // Starts from the verification state of the version file, and becomes false as soon as any one
    // download came over an unverified connection.
    fromVerifiedServer = beta ? betaVerified_ : releaseVerified_;
    QStringList kept;
    for (const auto& file : files) {
        const QFileInfo download(file.download);
        // Each download goes to the folder chosen by programDownload() and its siblings. The added
        // '/' matches Download's folder + localName rule.
        bool ok = Download(true, folder + file.remotePath, download.fileName(), download.path() + '/') == 0;
        fromVerifiedServer = fromVerifiedServer && lastVerified_;
        ok = ok && verifyDownload(file.download, file.checksum, expected, file.replaces);
        if (!ok) {
            // Part of a release installs nothing.
            for (const QString& path : kept) QFile::remove(path);
            return false;
        }
        kept << file.download;
    }
    return true;
}

void TF_Update::downloadFailed(const QString& reason) {
    setStatus(QStringLiteral("Download failed - Please try again!"), reason, true);
    UpdateState = usFailed;
}

bool TF_Update::verifyDownload(const QString& path, const QString& checksum, const QString& expected,
                               const QString& replaces) {
    QString reason;
    {
        QFile file(path);
        // A file that cannot be opened or is empty counts as empty, and its hash is not computed.
        if (!file.open(QIODevice::ReadOnly) || file.size() == 0) {
            reason = QStringLiteral("The downloaded file is empty!");
        } else {
            QCryptographicHash hash(QCryptographicHash::Sha256);
            // Compares lower-case hex with the lower-cased checksum from the version file.
            if (!hash.addData(&file) || hash.result().toHex() != checksum.toLatin1())
                reason = QStringLiteral("The downloaded file does not match its checksum!");
        }
    }
    if (reason.isEmpty()) {
        const QString found = FileVersion ? FileVersion(path) : QString();
        // The file's embedded version must equal the offered version text exactly: a file of "2.1"
        // does not pass for "2.1.0". Without a FileVersion hook, found is empty.
        if (found != expected)
            reason = QStringLiteral("The downloaded file is not version ") + expected +
                     (found.isEmpty() ? QStringLiteral("!") : QStringLiteral(" but ") + found + QLatin1Char('!'));
    }
    if (!reason.isEmpty()) {
        QFile::remove(path);
        downloadFailed(reason);
        return false;
    }
    // It runs like the file it replaces.
    QFileDevice::Permissions mode = QFile::permissions(replaces);
    // If the replaced file is not executable by its owner, or does not exist, the download gets
    // rwxr-xr-x.
    if (!(mode & QFileDevice::ExeOwner))
        mode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
               QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Owner write is always added to the mode taken from the file being replaced.
    QFile::setPermissions(path, mode | QFileDevice::WriteOwner);
    return true;
}

void TF_Update::install() {
    const QString caption = BetaAvailable ? QStringLiteral(" Installing beta application version ") + BetaVersion
                                          : QStringLiteral(" Installing ") + AppTitle + QStringLiteral(" version ") +
                                                ReleaseVersion;
    // A hand-over installs nothing. handedOver_ keeps dropOffer from deleting the files, and each
    // distinct download folder is opened once.
    if (!handOverReason_.isEmpty()) {
        handedOver_ = true;
        config::showMessage(caption,
                            QStringLiteral("The new version of ") + AppTitle +
                                QStringLiteral(" has been downloaded and verified:\n") + programDownload() +
                                QLatin1Char('\n') + moduleDownload() + QLatin1Char('\n') + coreDownload() +
                                QLatin1Char('\n') + networkDownload() + QStringLiteral("\n\n") + handOverReason_ +
                                QStringLiteral(", so it is not installed automatically. Please put them in place "
                                               "of:\n") +
                                config::PrgDir().GetProgramFolder() + ExeName() + QLatin1Char('\n') + ModuleFolder() +
                                ModuleName() + QLatin1Char('\n') + ModuleFolder() + CoreLibraryName() +
                                QLatin1Char('\n') + ModuleFolder() + NetworkModuleName(),
                            config::MsgKind::Information);
        QStringList folders;
        for (const QString& download : {programDownload(), moduleDownload(), coreDownload(), networkDownload()})
            if (!folders.contains(QFileInfo(download).absolutePath())) folders << QFileInfo(download).absolutePath();
        for (const QString& folder : folders) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
        return;
    }
    // Must match MoveOldProgramToBackup at the next start, which looks for ".beta" or ".outdated"
    // after a version change.
    const QString kept = BetaBuild ? QStringLiteral(".beta") : QStringLiteral(".outdated");
    const QString replaced = ExeName() + kept;
    const QString question =
        AppTitle + QStringLiteral(" will now be closed in order to allow the new version to be installed. ") +
        QStringLiteral("After installation, the new version will be started automatically.") +
        QStringLiteral("\n\nHint:\nFor any roll-back purposes, the installation process saves your current version of ") +
        ExeName() + QStringLiteral(" and ") + AppName + QStringLiteral(".ini to folder: ") + config::AppBackupsFolder() +
        QStringLiteral("\n\nDo you want to continue?");
    if (config::showMessage(caption, question, config::MsgKind::Question, config::mbYes | config::mbNo,
                            config::mrYes) != config::mrYes)
        return;
    // The main window does not close over a modal window.
    window().EndModal(config::mrOk);
    // If the main window refuses to close, or no way to close it is set, the downloads are removed
    // and the program keeps running.
    if (!CloseMainWindow || !CloseMainWindow()) {
        dropOffer();
        return;
    }
    const QString marker = config::PrgDir().GetWritableRoot() + kUpgradeMarker;
    {
        // A marker that cannot be written only changes the next start's words.
        QSaveFile file(marker);
        if (file.open(QIODevice::WriteOnly)) {
            // The marker holds the kept program name in the file system's encoding. AfterUpgrade
            // only checks that the marker exists.
            file.write(config::LocalNameFromText(replaced) + '\n');
            file.commit();
        }
    }
    // Waits for InstallWaitsFor when it is set, otherwise for this process.
    const qint64 pid = InstallWaitsFor > 0 ? InstallWaitsFor : QCoreApplication::applicationPid();
    // With sh -c, the word after the script becomes $0. The script then takes, in order: the
    // process id, the time limit, the marker, the kept suffix, and the files with the program
    // first.
    const QStringList arguments = {QStringLiteral("-c"),
                                   QString::fromLatin1(kInstallScript),
                                   QStringLiteral("tandex-install"),
                                   QString::number(pid),
                                   QString::number(InstallWaitSeconds),
                                   marker,
                                   kept,
                                   ExeName(),
                                   fromProgramFolder(ModuleName()),
                                   fromProgramFolder(CoreLibraryName()),
                                   fromProgramFolder(NetworkModuleName())};
    // The script runs in the program folder, where every file name resolves. If it cannot start,
    // the marker is removed so the next start does not report an upgrade.
    if (!StartDetached || !StartDetached(QStringLiteral("/bin/sh"), arguments, config::PrgDir().GetProgramFolder())) {
        QFile::remove(marker);
        access::FZLog(QStringLiteral("UP2: the installation could not be started"));
        config::showMessage(caption, QStringLiteral("The installation could not be started!"), config::MsgKind::Error);
    }
}

bool TF_Update::FormCloseQuery() {
    // A running transfer is stopped first; its window then shows why.
    if (UpdateState == usChecking || UpdateState == usDownloading) {
        // Refuses to close while a transfer runs. The transfer stops, and the window stays to show
        // the abort.
        access::FZCancelHttpRequest(UpdateAbort);
        return false;
    }
    // Closing the window is its Cancel: a downloaded program is not left
    // behind unasked.
    dropOffer();
    return true;
}

void TF_Update::FormClose(int height) {
    // Only the height is kept. CheckForUpdate passes it to Prepare on the next check.
    config::AppSettings().UFH = height;
}

}  // namespace tandex::help
