#pragma once
// Folder entries written straight into a window's document for the folder
// view's tests: both panes filled alike, in tree order, through the stores'
// own entry routines.

#include <QString>
#include <algorithm>
#include <vector>

#include "config/app_settings.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "ui/main/main_window.h"

namespace tandex::testing {

// 2011-12-05 09:07:03 UTC.
inline constexpr engine::TFileTime kEntryTime = 129675496230000000ull;

inline void addFolder(ui::TF_Main& w, int index, int depth, const QString& path, engine::TFileTime time = kEntryTime) {
    auto& s = w.Document();
    for (int pane = 1; pane <= 2; ++pane)
        s.SetFolderEntryFolder(depth, index, 0x10, s.FolderEntries[size_t(pane)], path, time);
    s.FolderEntryCount = std::max(s.FolderEntryCount, index + 1);
}

inline void addFile(ui::TF_Main& w, int index, const QString& path, qint64 size, engine::TFileTime time = kEntryTime) {
    auto& s = w.Document();
    for (int pane = 1; pane <= 2; ++pane)
        s.SetFolderEntryFile(index, 0x20, path, s.FolderEntries[size_t(pane)], size, time);
    s.FolderEntryCount = std::max(s.FolderEntryCount, index + 1);
}

inline engine::TFolderEntry* entryAt(ui::TF_Main& w, int pane, int index) {
    return w.Document().FolderEntries[size_t(pane)][index];
}

// Folder mode on, tree view, every row shown, rows built.
inline void showFolders(ui::TF_Main& w, bool tree = true) {
    w.Document().FolderMode = 1;
    config::AppSettings().FCTreeView = tree;
    w.FolderRows().RebuildFolderRows();
}

inline std::vector<int> visibleEntries(ui::TF_Main& w) {
    const auto& f = w.FolderRows();
    return {f.FolderRowMap.begin(), f.FolderRowMap.begin() + f.FolderRowCount};
}

inline int rowOfEntry(ui::TF_Main& w, int entry) {
    const auto& f = w.FolderRows();
    for (int row = 0; row < f.FolderRowCount; ++row)
        if (f.FolderRowMap[size_t(row)] == entry) return row;
    return -1;
}

}  // namespace tandex::testing
