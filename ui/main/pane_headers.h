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

class TFileCommands;
class TFlatButton2;
class TPaneState;
class TPaneWindow;
class TTextPairView;
class TViewMode;
class TWindowCommands;
class TWindowLayout;

// What the window offers the header line alone, beside the services it
// shares with other parts (window_services.h): the line's controls and the
// path typed for each pane.
class THeaderLineWindow {
public:
    // Pane 1 or 2.
    virtual QLineEdit* fileNameField(int pane) const = 0;
    virtual QLabel* infoLine(int pane) const = 0;
    virtual TFlatButton2* loadButton() const = 0;
    // The path typed for a pane, which the pane's direct load takes.
    virtual void setEditedPath(int pane, const QString& path) = 0;

protected:
    ~THeaderLineWindow() = default;
};

// The window's services the pane headers uses.
struct TPaneHeadersServices {
    TPaneWindow& window;
    THeaderLineWindow& line;
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowCommands& commands;
    TFileCommands& files;
};

class TPaneHeaders {
public:
    TPaneHeaders(const TPaneHeadersServices& services, const TViewMode& viewMode,
                 jobs::TPairLoad& load, TTextPairView& textView)
        : window_(services.window),
          line_(services.line),
          paneState_(services.paneState),
          layout_(services.layout),
          commands_(services.commands),
          files_(services.files),
          viewMode_(viewMode),
          load_(load),
          textView_(textView) {}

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
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowCommands& commands_;
    TFileCommands& files_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    TTextPairView& textView_;
    int fnEditPane_ = 0;
    QObject* fnFieldFilter_ = nullptr;
};

}  // namespace tandex::ui
