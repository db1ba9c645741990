/*
 * Builds, from a selection snapshot, the state of the folder view's two row menus: each item's
 * enabled flag, visibility and caption, keyed by item name. FolderMenuState and FileMenuState each
 * start an empty map and fill it through the shared copy, delete and print helpers plus their own
 * rules. Nothing is kept between calls. FolderMenuCountText gives the count wording that the copy
 * and delete captions embed.
 */
#include "folder_menus.h"

#include "config/num_format.h"

namespace tandex::ui {

namespace {

// Image indices: the copy item picks one by active pane, the delete item one by entry count.
constexpr int kCopyImageLeftToRight = 35, kCopyImageRightToLeft = 36;
constexpr int kDeleteImageOne = 31, kDeleteImageMany = 32;

// Only pane 1 reads as right; any other value reads as left.
QString sideName(int activePane) { return activePane == 1 ? QStringLiteral("right") : QStringLiteral("left"); }

// visible defaults to true, so most items pass only their enabled rule.
TItemState item(bool enabled, bool visible = true) {
    TItemState st;
    st.enabled = enabled;
    st.visible = visible;
    return st;
}

// Copy and delete read alike on both menus.
void addCopyAndDelete(TControlState& out, const TFolderMenuSnapshot& s, const QString& copyName,
                      const QString& deleteName) {
    const QString count = FolderMenuCountText(s.files, s.all);
    TItemState copy = item(s.all > 0);
    copy.caption = QStringLiteral("Copy ") + count + QStringLiteral(" to ") + sideName(s.activePane) +
                   QStringLiteral("...");
    copy.image = s.activePane == 1 ? kCopyImageLeftToRight : kCopyImageRightToLeft;
    out[copyName] = copy;
    TItemState del = item(s.all > 0);
    del.caption = QStringLiteral("Delete ") + count + QStringLiteral("...");
    // With all at 0 both items are disabled and delete keeps the single-entry image.
    del.image = s.all > 1 ? kDeleteImageMany : kDeleteImageOne;
    out[deleteName] = del;
}

// The pane under the caret prints at any time; the selection once there is one.
void addPrintItems(TControlState& out, const TFolderMenuSnapshot& s, const QString& paneName,
                   const QString& selectionName) {
    out[paneName] = item(true);
    TItemState selection = item(s.all > 0);
    selection.caption = s.singlePaneView ? QStringLiteral("PrintPreview && Print selection...")
                                         : QStringLiteral("PrintPreview && Print selection (both panes)...");
    out[selectionName] = selection;
}

}  // namespace

QString FolderMenuCountText(int files, int all) {
    // Example: files 0, all 2 gives CountText(" folder", 2); files 3, all 3 gives CountText("
    // file", 3); files 1, all 3 gives the fixed mixed text with no number.
    const int folders = all - files;
    if (files == 0) return config::CountText(QStringLiteral(" folder"), folders);
    if (folders == 0) return config::CountText(QStringLiteral(" file"), files);
    return QStringLiteral(" folders and files");
}

TControlState FolderMenuState(const TFolderMenuSnapshot& s) {
    TControlState out;
    addCopyAndDelete(out, s, QStringLiteral("pmCopyFolder"), QStringLiteral("pmDeleteFolder"));
    // Exactly one selected folder enables these; files 1, all 2 still counts one folder.
    const bool oneFolder = s.all - s.files == 1;
    for (const char* name : {"pmCompareFolderTo1", "Selectallfilesinthisfolder1", "pmSelectAllInFolderAndSubfolders1",
                             "pmFolderProperties", "pmCloseAllSubFolders", "pmOpenAllSubFolders", "pmExploreFolder"})
        out[QLatin1String(name)] = item(oneFolder);
    out[QStringLiteral("pmCloseAllFolders")] = item(s.treeView);
    out[QStringLiteral("pmOpenAllFolders")] = item(s.treeView);
    addPrintItems(out, s, QStringLiteral("pmPrintPane1"), QStringLiteral("pmPrintSelection1"));
    return out;
}

TControlState FileMenuState(const TFolderMenuSnapshot& s) {
    TControlState out;
    const bool oneFile = s.files == 1;
    for (const char* name : {"pmFileProperties", "pmCompareFiles", "pmExploreFile", "pmCompareFileTo1"})
        out[QLatin1String(name)] = item(oneFile);
    out[QStringLiteral("pmOpenWithApp1")] = item(oneFile, s.launcher);
    addCopyAndDelete(out, s, QStringLiteral("pmCopyFile"), QStringLiteral("pmDeleteFile"));
    // n indexes externalCaptions[1] and [2]; slot 0 is not read here.
    for (int n = 1; n <= 2; ++n) {
        // An empty setting falls back to the desktop's editor: with the
        // launcher there both items always have a program.
        TItemState external = item(oneFile && s.launcher, s.launcher);
        // Without the launcher the item is hidden and disabled and its caption stays empty.
        if (s.launcher) external.caption = s.externalCaptions[size_t(n)];
        out[QStringLiteral("pmOpeninexternalEditor1") + QString::number(n)] = external;
    }
    out[QStringLiteral("pmCloseAllFolders1")] = item(s.treeView);
    out[QStringLiteral("pmOpenAllFolders1")] = item(s.treeView);
    // Archive items need a single selected file whose caret row is an archive; comparing archives
    // also needs that row on both sides.
    const bool archive = oneFile && s.rowIsArchive;
    out[QStringLiteral("pmBrowseArchive1")] = item(archive);
    out[QStringLiteral("pmCompareArchives")] = item(archive && s.rowOnBothSides);
    out[QStringLiteral("pmCompareArchiveTo1")] = item(archive);
    addPrintItems(out, s, QStringLiteral("pmPrintPane2"), QStringLiteral("pmPrintSelection2"));
    return out;
}

}  // namespace tandex::ui
