#pragma once
// The main window's panes as they are painted and scrolled: the text and
// binary comparisons row by row from the pane stores, the margins with the
// line numbers and modified marks, the newer-file arrows of the middle
// strip, the scroll range and pixel scrolling. Print pages are drawn by the
// same row painter.
//
// A paint event only draws. Whatever follows from the geometry (the rows
// that fit, the scroll bar, the overview bar, the focus, the caret metrics)
// runs afterwards in one queued step, so painting never changes layout or
// focus while Qt paints, and a blink of the caret, which repaints its cell
// alone, never pulls the focus back from another control.

#include <QFont>

#include "cell_text.h"
#include "main_window_layout.h"

class QObject;
class QPainter;
class QRegion;
class QScrollBar;
class QTimer;
class QWidget;

namespace tandex::engine {
class Rows;
class FolderRows;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TFolderView;
class THeaderBar;
class TMidStrip;
class TOverviewBarView;
class TPaneHeaders;
class TPaneRepaint;
class TPaneState;
class TPaneWindow;
class TPrintCommands;
class TReadouts;
class TRowArea;
class TTextPairView;
class TToolImages;
class TViewMode;
class TWindowLayout;

// What the window offers the panes' painting alone, beside the services it
// shares with other parts (window_services.h): the controls around the
// panes.
class TPaneViewWindow {
public:
    // The row area, made on the window's client area.
    virtual TRowArea* makeRowArea() = 0;
    virtual TMidStrip* midStrip() const = 0;
    virtual QScrollBar* verticalBar() const = 0;
    virtual bool rulerShown() const = 0;
    // One of the details panel's lines has the focus.
    virtual bool detailsLineFocused() const = 0;

protected:
    ~TPaneViewWindow() = default;
};

// The window's services the panes' painting uses.
struct TPaneViewServices {
    TPaneWindow& window;
    TPaneViewWindow& strip;
    TPaneState& paneState;
    TWindowLayout& layout;
    TPaneRepaint& repaint;
};

// The peers the panes' painting works with.
struct TPaneViewPeers {
    TTextPairView& textView;
    TFolderView& folder;
    TPrintCommands& print;
    TOverviewBarView& overview;
    TReadouts& readouts;
    const TPaneHeaders& headers;
    TToolImages& toolImages;
};

class TPaneView {
public:
    TPaneView(const TPaneViewServices& services, const TViewMode& viewMode, jobs::TPairLoad& load,
              const TPaneViewPeers& peers)
        : window_(services.window),
          strip_(services.strip),
          paneState_(services.paneState),
          layout_(services.layout),
          repaint_(services.repaint),
          viewMode_(viewMode),
          load_(load),
          p_(peers) {}

    void createPaintControls();
    // Before the window's members go: the widgets that call back forget it.
    void releasePaintControls();
    void paneFontApplied(const QFont& font);
    // The widget the rows are painted on, and the font they are drawn in.
    TRowArea* RowArea() const { return rowArea_; }
    const QFont& PaneFont() const { return paneFont_; }
    // Every layout draws the top ruler afresh at the next paint.
    void forgetRulerScroll() { rulerScrollPos_ = -1; }
    void placeRowArea(const TLayoutGeometry& g);

    // Called by the row area and the middle strip.
    void paintRowArea(const QRegion& region);
    void paintMidStrip(QPainter& painter);
    // Paints the rows from index row (from 0) at pixel y until y reaches
    // the last full row; leaves row behind the last row handled and y below
    // it. Print pages call it with their own painter.
    void OnPaintNew(QPainter& painter, int& row, int& y);
    void paintTimerTimer(QObject* sender);
    void repaintPanes();
    // The font ascent and the cells rows are drawn with: the print font's
    // while a report runs.
    int rowAscent() const;
    const TCellText& rowCells() const;
    // Rows that fit the row area by the current layout.
    int fittingRows() const;
    // Rows that fit the row area at the last paint.
    int VisibleRows() const { return visibleRows_; }

    void scrollPanes(int left, int dx, int dy);
    bool updateRowRange();
    bool updateScrollRange() { return updateRowRange(); }
    void setFirstVisibleRow(int row);

    QTimer* paintTimer = nullptr;

private:
    void paintRows(QPainter& painter, int& row, int& y, int yEnd);
    void paintRow(QPainter& painter, int row, int y);
    void paintMargins(QPainter& painter, int firstRow, int yStart, int yEnd);
    void queuePostPaint();
    void afterPaint();
    void setScrollRange();

    engine::Rows& rows() const;
    engine::FolderRows& folderRows() const;
    int viewType() const;
    bool singlePane() const;

    TPaneWindow& window_;
    TPaneViewWindow& strip_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TPaneRepaint& repaint_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    TPaneViewPeers p_;
    TRowArea* rowArea_ = nullptr;
    QFont paneFont_;
    // The horizontal position the top ruler was drawn for; -1 draws it
    // afresh at the next paint.
    int rulerScrollPos_ = -1;
    TCellText paneCells_;
    bool postPaintQueued_ = false;
    int visibleRows_ = 0;
    int paintedRowCount_ = -1;
    int laidOutDigits_ = -1;
    int lastPaintBottom_ = 0;
};

}  // namespace tandex::ui
