#pragma once
// The main window's header line above the panes: the file-name fields that
// show each pane's location (a long path shortened to fit) and, clicked,
// take a path to load, with the load button beside the edited field; the
// fields' menu that locates the file or copies its path; and the
// information lines below them (size, time, lines, kind).

#include <array>

class QAction;
class QMenu;
class QObject;
class QWidget;

namespace tandex::ui {

class TF_Main;

class TPaneHeaders {
public:
    explicit TPaneHeaders(TF_Main& window) : w_(window) {}

    // ---- the fields' menu and their mouse tracking ---------------------------
    void createFileNameMenu();
    // The file-name fields' menu items; their Tag names the pane.
    void pmOpenContainingFolderClick(QObject* sender);
    void pmCopyFilePathNameClick(QObject* sender);
    void eFNMouseEnter(QObject* sender);
    void eFNMouseLeave(QObject* sender);
    void setFNMenuTarget(int pane);
    QMenu* pmFNEdit = nullptr;
    QAction *pmOpenContainingFolder = nullptr, *pmCopyFilePathName = nullptr;

    // ---- editing a path in a field ---------------------------------------------
    // Keys, focus and clicks of the fields, the information lines and the
    // load button; released before the window's members go.
    void createFileNameFilter();
    void releaseFileNameFilter();
    void eFNClick(QObject* sender);
    void eFNExit(QObject* sender);
    bool eFNKeyPress(QObject* sender, int key);
    void exitFNEdit();
    // The pane whose file-name field is being edited, 0 when none is.
    int FNEditPane() const { return fnEditPane_; }

    // ---- the locations and information lines -----------------------------------
    void showFileNames();

private:
    std::array<QWidget*, 5> fileNameWidgets() const;
    TF_Main& w_;
    int fnEditPane_ = 0;
    QObject* fnFieldFilter_ = nullptr;
};

}  // namespace tandex::ui
