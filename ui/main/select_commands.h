#pragma once
// The main window's selection commands: the four select buttons of the
// pane header, the Edit menu's "Select all", "Select all newer files",
// "Select all orphaned files" and "Invert selection" in either pane, and
// the row menus' selection items. Each button steps through its faces
// (select_buttons.h) and selects the rows its face names.

class QObject;

namespace tandex::ui {

class TF_Main;

class TSelectCommands {
public:
    explicit TSelectCommands(TF_Main& window) : w_(window) {}

    // Selects the rows of a kind (select_buttons.h) in a pane.
    void selectRows(int pane, int kind);
    void SelectLeftAllClick(QObject* sender);
    void SelectRightAllClick(QObject* sender);
    void SelectAllNewerLClick(QObject* sender);
    void SelectAllNewerRClick(QObject* sender);
    void Selectalllines1Click(QObject* sender);
    void SelectallDifLines1Click(QObject* sender);
    void Selectalladdedlines1Click(QObject* sender);
    void Selectallorphanfiles1Click(QObject* sender);
    void SelectOrphansLeftClick(QObject* sender);
    void SelectOrphansRightClick(QObject* sender);
    void InvertSelectionClick(QObject* sender);
    void Selectallfilesinthisfolder1Click(QObject* sender);
    // Ctrl+A's select-button step, after the key selected every row of the
    // pane: the pane's select-all button is pressed as by a click.
    void selectAllKeyStep(int pane);

private:
    TF_Main& w_;
};

}  // namespace tandex::ui
