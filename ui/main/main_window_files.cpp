// The main window's commands on a pane's file: its properties dialog and
// the three callbacks through which the dialog reports changes, locating
// the file in the file manager, and opening the file in an external
// program.

#include "main_window.h"
#include "main_window_files.h"

#include <QAction>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QUrl>

#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/locations.h"
#include "jobs/folder_compare.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "engine/editor.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "ui/main/command_windows.h"
#include "ui/main/file_properties.h"
#include "ui/main/flat_button.h"

using namespace tandex::jobs;


namespace tandex::ui {

namespace {

// Operation code handed to FZErrorText when the file's time and size cannot be read again after
// the properties dialog changed them.
constexpr int kOpProperties = 19;

}  // namespace

// Returns the folder the file manager should show for a path, or an empty string when it cannot
// show one. For a file this is its parent folder with the trailing slash, so "/a/b/c.txt" gives
// "/a/b/". For a path inside an archive it is the folder that holds the archive file.
QString LocateFolder(const QString& path, bool isFolder) {
    if (path.isEmpty()) return {};
    // The file manager cannot look into an archive: it shows the archive
    // file instead.
    if (access::FZFindArchiveInPath(path, 0)) {
        QString archiveFile;
        access::FZArchiveFilePath(path, archiveFile);
        while (archiveFile.endsWith(QLatin1Char('/'))) archiveFile.chop(1);
        // The call goes again with the archive file treated as a plain file, and only when that
        // path differs from the input, so a path that names the archive itself cannot recurse
        // forever.
        if (!archiveFile.isEmpty() && archiveFile != path) return LocateFolder(archiveFile, false);
    }
    const access::TFZLocation location = access::FZClassifyPath(path);
    // Only local and share locations can be opened; any other kind ends in an empty string, which
    // OpenInFileManager ignores.
    if (location != access::locLocal && location != access::locShare) return {};
    // Any nonzero result from FZExistsPath ends the lookup with no folder.
    if (access::FZExistsPath(path) != 0) return {};
    QString local;
    if (!access::FZLocalPathOf(path, local)) return {};
    if (isFolder) return access::FZNormalizedFolder(local);
    // A file directly under the root ("/c.txt", cut 0) or a path with no slash (cut -1) both give
    // "/".
    const int cut = local.lastIndexOf(QLatin1Char('/'));
    return cut <= 0 ? QStringLiteral("/") : local.left(cut + 1);
}

void OpenInFileManager(const QString& folder) {
    if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

// Path of the caret row in the active folder pane, joined to that pane's root; an empty result
// means the caret lies outside the rows, and callers then do nothing.
QString TF_Main::caretRowPath() const {
    const int row = Editor().Caret.Row;
    const auto& f = FolderRows();
    if (row < 0 || row >= f.FolderRowCount) return {};
    const int pane = getActivePane(vtFolder);
    return Document().RootedPath(pane, f.FolderRowPath(pane, row));
}

void TF_Main::pmExploreFolderClick(QObject* sender) {
    Mouse().pickMode(2);
    if (ViewType() != vtFolder) {
        const int pane = getActivePane(ViewType());
        OpenInFileManager(LocateFolder(Document().SideDisplayPath(pane), false));
        return;
    }
    // A file row's file is selected in its folder; a folder row's folder
    // is opened.
    OpenInFileManager(LocateFolder(caretRowPath(), sender == folder_.pmExploreFolder));
}

void TF_Main::pmOpeninexternalEditor11Click(QObject* sender) {
    if (!sender) return;
    // The menu item's "Tag" property picks the external program and is passed to
    // RunExternalProgram unchanged.
    const int kind = sender->property("Tag").toInt();
    QString path;
    if (ViewType() == vtFolder) {
        const int row = Editor().Caret.Row;
        const auto& f = FolderRows();
        // Rows outside the list and rows whose folder state is not 0 open nothing.
        if (row < 0 || row >= f.FolderRowCount || f.RowFolderState(row) != 0) return;
        const int pane = getActivePane(vtFolder);
        path = Document().RootedPath(pane, Rows().RowCopyText(pane, row));
    } else {
        const int pane = getActivePane(ViewType());
        if (Document().FileNames[size_t(pane)].isEmpty()) return;
        path = Document().SideFileName(pane);
    }
    // An empty string means the program was started; any other text is shown as an error message.
    const QString error = commandWindows().RunExternalProgram(kind, path);
    if (!error.isEmpty()) config::showMessage(QStringLiteral("Tandex"), error, config::MsgKind::Error);
}

void TF_Main::pmFilePropertiesClick(QObject* sender) {
    Mouse().pickMode(2);
    QString path;
    int row = -1;
    bool folder = false;
    if (ViewType() == vtFolder) {
        row = Editor().Caret.Row;
        path = caretRowPath();
        if (path.isEmpty()) return;
        // The row is treated as a folder only when the folder properties item sent the command.
        folder = sender == folder_.pmFolderProperties;
    } else {
        const int pane = getActivePane(ViewType());
        path = Document().SideFileName(pane);
        if (Document().FileNames[size_t(pane)].isEmpty()) return;
    }
    // The dialog is made on first use and then reused, so the callbacks bound here stay for its
    // whole life.
    if (!fProperties) {
        fProperties = new TfProperties(this);
        fProperties->OnRenamed = [this](int row, const QString& name) { propertiesRenamed(row, name); };
        fProperties->OnTimeChanged = [this](int row, access::FileTime time) { propertiesTimeChanged(row, time); };
        fProperties->OnAttributesChanged = [this](int row, quint32 attributes) {
            propertiesAttrChanged(row, attributes);
        };
        // The count of a folder lets events through: the window is busy
        // meanwhile.
        fProperties->OnCounting = [this](bool counting) { busyDepth_ += counting ? 1 : -1; };
        const QList<QImage>* icons = ToolImages().ImageList(16);
        // The icon is set only when the 16-pixel list holds more than 28 images.
        if (icons && icons->size() > 28) fProperties->setWindowIcon(QIcon(QPixmap::fromImage(icons->at(28))));
    }
    // A file of the text view has no folder row (-1).
    fProperties->Execute(menuPopupPos, row, path, folder);
}

// Outside the folder view, the active pane's shown file name takes the new name. A folder row (row
// >= 0) also renames its entry, and the row's names-differ mark is worked out again from both
// sides.
void TF_Main::propertiesRenamed(int row, const QString& name) {
    auto& stores = Document();
    if (ViewType() != vtFolder) {
        const int pane = getActivePane(ViewType());
        stores.FileNames[size_t(pane)] = name;
        showFileNames();
    }
    if (row < 0) return;
    auto& f = FolderRows();
    const int pane = getActivePane(vtFolder);
    if (!f.RenameFolderEntry(pane, row, name)) return;
    auto nameOf = [&f, row](int side) {
        const QString path = f.FolderRowPath(side, row);
        // Text after the last '/', so "sub/a.txt" gives "a.txt". A path with no slash is returned
        // whole, because lastIndexOf then gives -1.
        return path.mid(path.lastIndexOf(u'/') + 1);
    };
    // Here the fourth argument is always true, while the time and attribute marks pass their
    // settings.
    folder_.markFolderRowResult(jobs::kEntryNamesDiffer, row, nameOf(1) != nameOf(2), true);
    if (ViewType() == vtFolder) {
        nav_.refreshSelection();
        updateControls();
    }
}

// For a folder row, the entry takes the new time as exact and is compared with the other side
// again; an empty entry on the other side counts as a difference. For a pane's file, the size and
// time are read again from disk; the folder view with no row changes nothing.
void TF_Main::propertiesTimeChanged(int row, quint64 time) {
    auto& stores = Document();
    if (row >= 0) {
        const int pane = getActivePane(vtFolder);
        const int entry = FolderRows().FolderRowEntry(row);
        engine::TFolderEntry* e = stores.FolderEntries[size_t(pane)][entry];
        if (entry < 0 || e->Empty) return;
        e->Time = time;
        e->TimeSpan = access::tsExact;
        const engine::TFolderEntry* other = stores.FolderEntries[size_t(engine::PaneStores::OtherSide(pane))][entry];
        const bool differ =
            other->Empty || access::FZCompareFileTimeSpans(e->Time, e->TimeSpan, other->Time, other->TimeSpan) != 0;
        folder_.markFolderRowResult(jobs::kEntryTimeDiffers, row, differ, config::AppSettings().FCDateTime);
        if (ViewType() == vtFolder) nav_.refreshSelection();
        return;
    }
    if (ViewType() == vtFolder) return;
    const int pane = getActivePane(ViewType());
    qint64 size = 0;
    access::TFZFileInfo info;
    // On a nonzero result the error is reported, and the stored size and time stay as they were.
    if (const int r = access::FZGetPathFileTime(stores.SideDisplayPath(pane), size, info)) {
        access::FZErrorText(r, kOpProperties);
        return;
    }
    stores.FileSizes[size_t(pane)] = size;
    stores.FileTimes[size_t(pane)] = info.LastWriteTime;
    refreshView();
}

void TF_Main::propertiesAttrChanged(int row, quint32 attributes) {
    // Only folder rows keep attributes; a pane's file shows none.
    if (row < 0) return;
    auto& stores = Document();
    const int pane = getActivePane(vtFolder);
    const int entry = FolderRows().FolderRowEntry(row);
    engine::TFolderEntry* e = stores.FolderEntries[size_t(pane)][entry];
    if (entry < 0 || e->Empty) return;
    e->Attributes = attributes;
    // Read-only, hidden and system count; the archive bit never does.
    constexpr quint32 kCompared = 7;
    const engine::TFolderEntry* other = stores.FolderEntries[size_t(engine::PaneStores::OtherSide(pane))][entry];
    const bool differ = (e->Attributes & kCompared) != (other->Attributes & kCompared);
    // The mark takes effect only while the FCAttr setting is nonzero.
    folder_.markFolderRowResult(jobs::kEntryAttributesDiffer, row, differ, config::AppSettings().FCAttr != 0);
    if (ViewType() == vtFolder) nav_.refreshSelection();
}

}  // namespace tandex::ui
