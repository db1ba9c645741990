#pragma once
// The main window's header line above the panes: the file-name fields that
// show each pane's location (a long path shortened to fit) and, clicked,
// take a path to load, with the load button beside the edited field; the
// fields' menu that locates the file or copies its path; and the
// information lines below them (size, time, lines, kind).

#include <QPoint>
#include <array>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QObject;
class QString;
class QWidget;

namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TFlatButton2;
class TPaneWindow;
class TTextPairView;
class TViewMode;

// What the window offers the header line beside its pane services: the
// line's controls and the window state that typing a path touches.
class THeaderLineWindow {
public:
    // Pane 1 or 2.
    virtual QLineEdit* fileNameField(int pane) const = 0;
    virtual QLabel* infoLine(int pane) const = 0;
    virtual TFlatButton2* loadButton() const = 0;
    // Where the fields' menu opened; dialogs of its items open there.
    virtual void setMenuPopupPos(QPoint at) = 0;
    // Shows the active pane's file in the file manager.
    virtual void locateActiveFile(QObject* sender) = 0;
    // The window's edit shortcuts are off while a path is typed.
    virtual void clearEditShortcuts() = 0;
    virtual void restoreEditShortcuts() = 0;
    // The path typed for a pane, which the pane's direct load takes.
    virtual void setEditedPath(int pane, const QString& path) = 0;

protected:
    ~THeaderLineWindow() = default;
};

class TPaneHeaders {
public:
    TPaneHeaders(TPaneWindow& window, THeaderLineWindow& line, const TViewMode& viewMode, jobs::TPairLoad& load,
                 TTextPairView& textView)
        : window_(window), line_(line), viewMode_(viewMode), load_(load), textView_(textView) {}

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
    // The line's controls, pane 1 or 2.
    QLineEdit* fileNameField(int pane) const;
    QLabel* infoLine(int pane) const;
    TFlatButton2* loadButton() const;

private:
    std::array<QWidget*, 5> fileNameWidgets() const;
    TPaneWindow& window_;
    THeaderLineWindow& line_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    TTextPairView& textView_;
    int fnEditPane_ = 0;
    QObject* fnFieldFilter_ = nullptr;
};

}  // namespace tandex::ui
