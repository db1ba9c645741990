#pragma once
// The main window's block edits and undo: inserting a text of several
// lines (paste, and the undo command putting deleted text back), cut, the
// undo command that replays the active pane's latest group of records, and
// the menu items, toolbar buttons and keys that reach them.

#include <QString>
#include <array>

class QAction;
class QObject;
class QToolBar;
class QWidget;

namespace tandex::engine {
struct TDocumentView;
struct TUndoRec;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TKeyHandling;
class TNavigation;
class TPaneRepaint;
class TPaneState;
class TPaneView;
class TReadouts;
class TTextPairView;
class TViewMode;
class TWindowCommands;
class TWindowControls;

class TEditCommands {
public:
    // The parts an edit is typed, shown and compared again by.
    struct Peers {
        TKeyHandling& keys;
        TNavigation& navigation;
        TPaneView& panes;
        TTextPairView& text;
        TReadouts& readouts;
    };
    // The window's services the edit commands use.
    struct Services {
        TPaneState& paneState;
        TPaneRepaint& repaint;
        TWindowControls& controls;
        TWindowCommands& commands;
    };
    // The window's items and buttons that reach the edits.
    struct Controls {
        QAction *paste, *cut, *remove;
        QAction *undoLeft, *undoRight;
        // Shows the undo buttons.
        QToolBar* toolBar;
    };

    // window owns the Edit menu's items and is the sender of replayed keys.
    TEditCommands(QWidget& window, const Services& services, const TViewMode& viewMode,
                  jobs::TPairLoad& load, const Peers& peers)
        : window_(window),
          paneState_(services.paneState),
          repaint_(services.repaint),
          windowControls_(services.controls),
          commands_(services.commands),
          viewMode_(viewMode),
          load_(load),
          peers_(peers) {}

    // ---- paste and cut (edit_commands.cpp) ----------------------------------
    void createEditCommands(const Controls& controls);
    // Inserts text at column of the line at index, or at the caret (index
    // -1) after deleting the selection; CR LF or CR breaks lines, LF alone
    // does not.
    void insertText(const QString& text, int index, int column);
    void pmPaste1Click(QObject* sender);
    void pmCut1Click(QObject* sender);

    // ---- undo (edit_commands_undo.cpp) --------------------------------------
    // Undoes the latest group of records of the active pane.
    void Undo1Click(QObject* sender);
    void TB_UNDOLClick(QObject* sender);
    void TB_UNDORClick(QObject* sender);
    // An undo replays its records: the window is busy meanwhile.
    bool UndoRunning() const { return undoRunning_; }
    // The first line an edit touched, for the fuzzy matrix of the next
    // comparison; the keys set it too.
    int EditLine() const { return editLine_; }
    void setEditLine(int line) { editLine_ = line; }

private:
    // Replays one record; false for a kind it does not know.
    bool replayUndo(int pane, engine::TUndoRec& rec);
    void typeBack(int pane, const engine::TUndoRec& rec, int row);
    void undoButtonClick(QAction* button, int pane);
    void restoreLineFilter();
    engine::TDocumentView& view() const;

    QWidget& window_;
    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowControls& windowControls_;
    TWindowCommands& commands_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    Peers peers_;
    Controls controls_{};
    bool undoRunning_ = false;
    int editLine_ = 0;
    // The replay switched the hide-lines filter off to reach hidden lines.
    bool undoFilterOff_ = false;
    std::array<bool, 3> undoButtonDown_{};
};

}  // namespace tandex::ui
