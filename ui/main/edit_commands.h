#pragma once
// The main window's block edits and undo: inserting a text of several
// lines (paste, and the undo command putting deleted text back), cut, the
// undo command that replays the active pane's latest group of records, and
// the menu items, toolbar buttons and keys that reach them.

#include <QString>
#include <array>

class QAction;
class QObject;

namespace tandex::engine {
struct TUndoRec;
}

namespace tandex::ui {

class TF_Main;

class TEditCommands {
public:
    explicit TEditCommands(TF_Main& window) : w_(window) {}

    // ---- paste and cut (edit_commands.cpp) ----------------------------------
    void createEditCommands();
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

    TF_Main& w_;
    bool undoRunning_ = false;
    int editLine_ = 0;
    // The replay switched the hide-lines filter off to reach hidden lines.
    bool undoFilterOff_ = false;
    std::array<bool, 3> undoButtonDown_{};
};

}  // namespace tandex::ui
