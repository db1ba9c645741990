#pragma once
// The main window's printing commands: the File menu's print items, the
// row menus' pane and selection items and the image comparison's
// difference picture start a report through the installed report window;
// while the report runs, its pages are drawn by the window's own row
// painter with the page's geometry and print font in place of the
// screen's.

#include <QtGlobal>

#include "cell_text.h"
#include "main_window_layout.h"
#include "print_seams.h"

class QObject;
class QPainter;

namespace tandex::ui {

class TF_Main;

class TPrintCommands {
public:
    explicit TPrintCommands(TF_Main& window) : w_(window) {}

    void createPrintCommands();
    // The page callback of a report: draws one page from row position on
    // and returns the next page's first row, or the largest integer when
    // the report is complete. The first page puts the page's geometry in
    // place of the screen's until the report ends.
    int renderPrintPage(QPainter& canvas, const TPrintArea& area, int position, int paneMode, quint8 selectionOnly);
    // Puts the screen's values back after a report; nothing when none runs.
    void endPrintReport();
    // The print commands: the File menu's three items, the pane menu's
    // selection item and the image comparison's difference picture.
    void mPrintClick(QObject* sender);
    void pmPrintImageClick(QObject* sender);
    // The print items show once the report window is installed.
    void showPrintItems();
    bool Printing() const { return printing_; }
    bool PrintSelectionOnly() const { return printSelectionOnly_; }
    int PrintPaneMode() const { return printPaneMode_; }
    // The cells and font ascent of the report's page font.
    const TCellText& PrintCells() const { return printCells_; }
    int PrintAscent() const { return printAscent_; }
    // Set when the settings' orientation changed since the last report:
    // the next report takes it over.
    bool printSettingsChanged = false;

private:
    void printImagePage(const TPrintArea& area, int paneMode);
    TF_Main& w_;
    bool printing_ = false, printSelectionOnly_ = false;
    int printPaneMode_ = 0;
    // What a report replaced, and whether it swapped the panes for it.
    struct TPrintSaved {
        TLayoutGeometry geometry;
        int lineHeight = 0, charWidth = 0;
        bool singlePaneView = false;
        bool swapped = false;
    } printSaved_;
    TCellText printCells_;
    int printAscent_ = 0;
};

}  // namespace tandex::ui
