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
#include "window_services.h"

class QAction;
class QLineEdit;
class QObject;
class QPainter;
class QWidget;

namespace tandex::ui {

class TFolderView;
class TImagePane;
class TImageView;
class TPaneView;
class TViewMode;

// The window's controls a report reads or starts from: the file names of
// its header, the image panes and the pane menu's selection item.
struct TPrintControls {
    QLineEdit *eFN1 = nullptr, *eFN2 = nullptr;
    TImagePane *imgFile1 = nullptr, *imgFile2 = nullptr;
    QAction* pmPrintSelection = nullptr;
};

class TPrintCommands {
public:
    // The report's pages are the panes' rows, the image view's pictures or
    // its comparison; the folder view's menus start reports too. A report
    // puts its page's metrics in the window's place while it runs.
    TPrintCommands(QWidget& window, TPaneView& panes, TImageView& images, TFolderView& folder, TViewMode& mode,
                   TShownDocument shown, TPaneState& paneState, TWindowLayout& layout, TPaneSwap& swap)
        : window_(window), panes_(panes), images_(images), folder_(folder), mode_(mode), shown_(shown),
          paneState_(paneState), layout_(layout), swap_(swap) {}

    void createPrintCommands(const TPrintControls& controls);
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
    QWidget& window_;
    TPaneView& panes_;
    TImageView& images_;
    TFolderView& folder_;
    TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TPaneSwap& swap_;
    TPrintControls c_;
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
