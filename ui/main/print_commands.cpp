// Printing a comparison: the report window calls renderPrintPage once per
// page, and the same row painter that draws the screen draws the page with
// the page's geometry and the print font. The print commands start a
// report through the installed report window.

#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPaintDevice>
#include <QPainter>

#include <climits>
#include <exception>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/services.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "flat_button.h"
#include "image_compare_wnd.h"
#include "image_pane.h"
#include "folder_view.h"
#include "image_view.h"
#include "pane_view.h"
#include "print_commands.h"
#include "print_seams.h"
#include "row_paint.h"
#include "view_mode.h"
#include "window_helpers.h"

namespace tandex::ui {

namespace {

// The File menu's print items, looked up by object name; mPrintClick tells them apart by the same
// names (PrintLeft1 gives pane mode 0, PrintRight1 gives 1, any other gives 2).
const char* const kPrintItems[] = {"PrintBoth1", "PrintLeft1", "PrintRight1"};

// A picture's size shrunk, keeping its proportions, to fit width by height.
QSize fitted(QSize natural, int width, int height) {
    // A picture without a positive natural size gives an empty QSize, which the caller treats as
    // nothing to draw.
    if (natural.width() <= 0 || natural.height() <= 0) return {};
    // Clamped to 1 so the scaling below never gets a zero or negative box.
    width = std::max(width, 1);
    height = std::max(height, 1);
    // A picture that already fits keeps its natural size, so pictures are only ever shrunk; for
    // example 400×300 into 200×200 scales to 200×150.
    if (natural.width() <= width && natural.height() <= height) return natural;
    return natural.scaled(width, height, Qt::KeepAspectRatio);
}

}  // namespace

void TPrintCommands::createPrintCommands(const TPrintControls& controls) {
    c_ = controls;
    for (const char* name : kPrintItems) {
        // Each item passes itself as the sender, so mPrintClick can pick the pane mode from its
        // object name.
        QAction* item = NamedAction(window_, QLatin1String(name));
        QObject::connect(item, &QAction::triggered, &window_, [this, item] { mPrintClick(item); });
    }
    QObject::connect(c_.pmPrintSelection, &QAction::triggered, &window_, [this] { mPrintClick(c_.pmPrintSelection); });
    // Visibility is worked out again each time the File menu opens, so the items follow whether a
    // report window can print at that moment.
    QObject::connect(NamedMenu(window_, QStringLiteral("File1")), &QMenu::aboutToShow, &window_,
                     [this] { showPrintItems(); });
}

void TPrintCommands::showPrintItems() {
    const bool shown = report().CanPrint();
    for (const char* name : kPrintItems) {
        QAction* item = NamedAction(window_, QLatin1String(name));
        item->setProperty("Built", shown);
        item->setVisible(shown);
    }
    c_.pmPrintSelection->setProperty("Built", shown);
    c_.pmPrintSelection->setVisible(shown);
}

// ---- the page callback ----------------------------------------------------------

int TPrintCommands::renderPrintPage(QPainter& canvas, const TPrintArea& area, int position, int paneMode,
                             quint8 selectionOnly) {
    // INT_MAX means the report is complete; image pages and errors keep it, so they end the report
    // after one page.
    int result = INT_MAX;
    try {
        // Only the first page of a report sets up the print metrics; later pages reuse them until
        // endPrintReport clears printing_.
        if (!printing_) {
            LockWindowRedraw(&window_);
            // The swap re-lays the window out with the screen's values: it
            // goes first, and what it leaves is what the report restores.
            // A busy window refuses the swap; only a swap that happened is
            // undone at the end.
            const bool swap = paneMode == 1 && mode_.Type() != vtImage && swap_.swapPanes();
            // Saved after any swap, so endPrintReport puts back these values first and swaps back
            // last.
            printSaved_ = {paneState_.Geometry(), paneState_.LineHeight(), paneState_.CharWidth(), mode_.SinglePane(), swap};
            printing_ = true;
            printPaneMode_ = paneMode;
            printSelectionOnly_ = selectionOnly != 0;

            const QFont font = canvas.font();
            const QFontMetrics fm = canvas.fontMetrics();
            const int dpiY = canvas.device() ? canvas.device()->logicalDpiY() : 96;
            // With no pixel size, the em comes from points at the device's vertical DPI, with 96
            // as the fallback; for example 10 pt at 96 DPI gives round(10·96/72) = 13 pixels.
            const int em = font.pixelSize() > 0 ? font.pixelSize() : qRound(font.pointSizeF() * dpiY / 72.0);
            // A row's cell holds the font's whole height: on the em height
            // alone the next row's background covers underscores and the
            // descenders of g, p and y.
            const int lineHeight = std::max(2 + em, fm.ascent() + fm.descent() + 1);
            // The advance of a space is the column width, kept at least 1.
            const int charWidth = std::max(1, fm.horizontalAdvance(QLatin1Char(' ')));
            printCells_.SetPageFont(font, charWidth, canvas.device());
            printAscent_ = fm.ascent();
            // Pane modes 0 and 1 print a single pane, so text and folder views switch to
            // single-pane for the report; mode 2 keeps the view's own setting.
            if (mode_.Type() != vtImage && paneMode < 2) mode_.setSinglePane(true);

            const auto& s = config::AppSettings();
            TPrintLayoutInput in;
            in.pageLeft = area.Left;
            in.pageTop = area.Top;
            in.pageRight = area.Right;
            in.pageBottom = area.Bottom;
            in.viewType = mode_.Type();
            in.singlePaneView = mode_.SinglePane();
            in.lineNumbers = s.GSLineNr;
            // The line-number column is measured on as many '8's as LineNumberWidth, at least one;
            // a width of 4 measures "8888".
            in.lineNumberTextWidth =
                fm.horizontalAdvance(QString(std::max(shown_.Rows().LineNumberWidth, 1), QLatin1Char('8')));
            in.charWidth = charWidth;
            in.fcTreeView = s.FCTreeView;
            in.fcShowSize = s.FCShowSize;
            in.fcShowDT = s.FCShowDT;
            in.fcShowAttr = s.FCShowAttr;
            in.hexBytes = s.BCHEXBytes;
            // The page's columns, line height and char width stand in for the screen's until
            // endPrintReport puts printSaved_ back.
            layout_.setPaneMetrics(layoutPrintColumns(in), lineHeight, charWidth);
        }
        if (mode_.Type() == vtImage) {
            printImagePage(area, paneMode);
        } else {
            // A negative position starts at row 0; OnPaintNew moves row past the last row it drew,
            // and that becomes the next page's start.
            int row = std::max(position, 0);
            int y = paneState_.Geometry().paneTop;
            panes_.OnPaintNew(canvas, row, y);
            // An aborted report returns INT_MAX so the check below ends it right away.
            result = report().Aborted() ? INT_MAX : row;
        }
    } catch (const std::exception& e) {
        // Before the page's values were in place only the redraw is off.
        if (!printing_) UnlockWindowRedraw(&window_, RDW_INVALIDATE | RDW_ALLCHILDREN);
        config::showMessage(QStringLiteral(" Tandex Print preview "), QString::fromUtf8(e.what()),
                            config::MsgKind::Error);
        result = INT_MAX;
    }
    // Reaching the visible row count ends the report here as well as through the report-ended
    // callback; endPrintReport returns at once when it has nothing left to undo.
    if (result >= shown_.Document().VisibleRowCount()) endPrintReport();
    return result;
}

// Draws pictures in page units: mode 3 draws the comparison result centred across the page, mode 0
// the left picture, mode 1 the right picture in the first column slot, and mode 2 both side by
// side.
void TPrintCommands::printImagePage(const TPrintArea& area, int paneMode) {
    ReportServices& rep = report();
    const TLayoutGeometry& g = paneState_.Geometry();
    const auto& e = g.columnEdges;
    auto draw = [&](const TImagePane* pane, const QImage& picture, int left, int width, bool centre) {
        if (picture.isNull()) return;
        // The pane's own vertical offset, turned into page units, keeps the picture at the same
        // height it has on screen.
        const int offset = pane ? rep.ScreenToUnits(0, pane->y()).y() : 0;
        // The top never goes above the page area, and the fitted height is what is left down to
        // paneBottom.
        const int top = std::max(g.paneTop + offset, area.Top);
        const QPoint natural = rep.ScreenToUnits(picture.width(), picture.height());
        const QSize size = fitted(QSize(natural.x(), natural.y()), width, g.paneBottom - top);
        if (size.isEmpty()) return;
        // Centring: a picture 600 wide in a 1000-wide box starts at left + 200.
        const int x = centre ? left + (width - size.width()) / 2 : left;
        rep.DrawGraphicFit(QRect(QPoint(x, top), size), picture, true, false, false);
    };
    if (paneMode == 3) {
        if (const TfImgCompare* images = images_.ExistingImgCompare()) {
            const QImage& result = images->imgResult->picture();
            // The result pane's picture is preferred; when it is null, the comparison's computed
            // result is drawn instead.
            draw(nullptr, result.isNull() ? images->Result() : result, area.Left, area.Right - area.Left, true);
        }
        return;
    }
    if (paneMode == 0 || paneMode == 2) draw(c_.imgFile1, c_.imgFile1->picture(), e[1], e[5] - e[1], false);
    // The second picture is only printed when the view shows two panes; mode 1 puts it in the
    // first column slot (e[1]..e[5]) because it prints alone.
    if ((paneMode == 1 || paneMode == 2) && !mode_.SinglePane()) {
        if (paneMode == 2)
            draw(c_.imgFile2, c_.imgFile2->picture(), e[7], e[11] - e[7], false);
        else
            draw(c_.imgFile2, c_.imgFile2->picture(), e[1], e[5] - e[1], false);
    }
}

void TPrintCommands::endPrintReport() {
    if (!printing_) return;
    printing_ = false;
    printSelectionOnly_ = false;
    layout_.setPaneMetrics(printSaved_.geometry, printSaved_.lineHeight, printSaved_.charWidth);
    mode_.setSinglePane(printSaved_.singlePaneView);
    // The panes are swapped back only when the report itself swapped them.
    if (printSaved_.swapped) swap_.swapPanes();
    printSaved_.swapped = false;
    UnlockWindowRedraw(&window_, RDW_INVALIDATE | RDW_ALLCHILDREN);
    // The layout is rebuilt after redraw is unlocked so that the screen metrics just restored are
    // what it lays out.
    layout_.refreshLayout();
}

// ---- the commands -----------------------------------------------------------------

void TPrintCommands::pmPrintImageClick(QObject* sender) {
    // Mode 3 is set before mPrintClick, which reads it to choose the image report and then resets
    // it to 0.
    printPaneMode_ = 3;
    mPrintClick(sender);
}

void TPrintCommands::mPrintClick(QObject* sender) {
    ReportServices& rep = report();
    // With no report window, or with a report already running, the pending pane mode is reset so a
    // stale image request cannot carry over to the next print.
    if (!rep.CanPrint() || printing_) {
        printPaneMode_ = 0;
        return;
    }
    const auto& s = config::AppSettings();
    rep.CreateReportWindow(&window_, QRect(s.APL, s.APT, s.APW, s.APH));
    // The report window calls back once per page, and again when it ends, so the screen values
    // come back however the report finishes.
    rep.SetRenderPage([this](QPainter& canvas, const TPrintArea& area, int position, int mode, quint8 selection) {
        return renderPrintPage(canvas, area, position, mode, selection);
    });
    rep.SetReportEnded([this] { endPrintReport(); });
    // The saved orientation is taken from the settings only after they change; otherwise the last
    // report's PrintLandscape stays in place.
    if (printSettingsChanged) PrintLandscape = s.PRLandscape ? 1 : 0;
    rep.SetThumbnailColor(ToQColor(paintColor(config::CurrentColorSet(), config::TNBarBgCol)));
    rep.SetupPage(PrintLandscape != 0);
    printSelectionOnly_ = false;
    printSettingsChanged = false;
    const int rows = shown_.Document().VisibleRowCount();

    if (printPaneMode_ == 3) {
        const TfImgCompare* images = images_.ExistingImgCompare();
        QString status = images ? images->lStatus->text() : QString();
        // Only the part of the status text after the first "- [" goes into the footer; without
        // that marker the whole text is used.
        const qsizetype cut = status.indexOf(QLatin1String("- ["));
        if (cut >= 0) status.remove(0, cut + 3);
        rep.SetFooterText(status);
        rep.RenderReport(QStringLiteral("Diff image of: ") + c_.eFN1->text(), QStringLiteral("and: ") + c_.eFN2->text(),
                         rows, 3, 0);
        printPaneMode_ = 0;
    } else {
        rep.SetFooterText(QString());
        // Both panes are the default; the sender's name or menu item narrows it to one.
        printPaneMode_ = 2;
        const QString name = sender ? sender->objectName() : QString();
        if (name == QLatin1String("PrintLeft1")) printPaneMode_ = 0;
        if (name == QLatin1String("PrintRight1")) printPaneMode_ = 1;
        // The row menus' "this pane" items print the active pane alone.
        if (sender && (sender == folder_.pmPrintPane1 || sender == folder_.pmPrintPane2))
            printPaneMode_ = paneState_.getActivePane(mode_.Type()) == 2 ? 1 : 0;
        if (sender && (sender == c_.pmPrintSelection || sender == folder_.pmPrintSelection1 ||
                       sender == folder_.pmPrintSelection2))
            printSelectionOnly_ = true;
        // A single-pane view printing "both" leaves the second file name out of the header.
        const bool leftAlone = mode_.SinglePane() && printPaneMode_ == 2;
        rep.RenderReport(c_.eFN1->text(), leftAlone ? QString() : c_.eFN2->text(), rows, printPaneMode_,
                         printSelectionOnly_ ? 1 : 0);
    }
    layout_.refocusMain();
}

}  // namespace tandex::ui
