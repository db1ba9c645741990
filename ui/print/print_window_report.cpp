/*
 * Builds a paginated report in the preview window and exposes it to the main window through
 * TReportServices. RenderReport stores the titles, mode and end position, then RenderPages opens
 * the preview document and loops. Each pass, DrawPageHeader writes the version line, page number
 * and titles, then passes the canvas, text area and position to OnRenderPage, which returns where
 * the next page starts. The loop stops at EndPosition or after an abort, the footer goes on the
 * last page, and OnReportEnd runs.
 */
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <climits>

#include "config/app_settings.h"
#include "config/services.h"
#include "ui/main/main_window.h"
#include "ui/main/window_helpers.h"
#include "ui/print/picture_routines.h"
#include "ui/print/print_window.h"

namespace tandex::print {

namespace {

// The pages a report may have; the callback's next page ends it.
constexpr int kPageLimit = 10000;

// Draws text with its top at y, the way the page's header lines are placed.
void TextOut(QPainter& canvas, int x, int y, const QString& text) {
    // drawText places the baseline, so the ascent is added: with ascent 10 and y 20 the baseline
    // is at 30.
    canvas.drawText(QPoint(x, y + canvas.fontMetrics().ascent()), text);
}

}  // namespace

void TF_Print::SetupPage(bool landscape) {
    PreviewDocument& doc = preview_->Document();
    const TPrinterOrientation orientation = landscape ? poLandscape : poPortrait;
    doc.SetOrientation(orientation);
    if (doc.Printer()) doc.Printer()->SetOrientation(orientation);
    PageSetup.MeasureUnits = pmuMillimeters;
    // Width and height swap with the orientation, and the stored margins are scaled by 100 to
    // these units, so 15 becomes 1500.
    PageSetup.PageWidth = landscape ? 29700 : 21000;
    PageSetup.PageHeight = landscape ? 21000 : 29700;
    const config::TAppSettings& s = config::AppSettings();
    PageSetup.MarginLeft = s.PRLeft * 100;
    PageSetup.MarginTop = s.PRTop * 100;
    PageSetup.MarginRight = s.PRRight * 100;
    PageSetup.MarginBottom = s.PRBottom * 100;
    // The stored zoom state is clamped to the range zsZoomOther to zsZoomToFit before the cast.
    preview_->SetZoomState(TZoomState(qBound(int(zsZoomOther), s.PRPPZoomState, int(zsZoomToFit))));
}

// Raises each margin to a floor and keeps larger ones: a top of 800 becomes 1200, and a top of
// 2000 stays.
void TF_Print::ClampMargins() {
    PageSetup.MarginLeft = qMax(PageSetup.MarginLeft, 400);
    PageSetup.MarginTop = qMax(PageSetup.MarginTop, 1200);
    PageSetup.MarginRight = qMax(PageSetup.MarginRight, 500);
    PageSetup.MarginBottom = qMax(PageSetup.MarginBottom, 400);
}

void TF_Print::SizeThumbnailPane(int zoom) {
    // zoom is a percentage of the page's screen width: 25 and a 480-pixel page give 120 pixels,
    // plus the scroll bar while it shows.
    int width = zoom * preview_->Document().PageScreenSize().width() / 100;
    if (thumbnails_->VerticalScrollBarShown()) width += scrollBarWidth_;
    // The 15 pixels fit a narrow list's frame; where this list lays more
    // beside a page, the pane grows so that no thumbnail is cut off.
    thumbnails_->Widget()->setFixedWidth(width + qMax(15, thumbnails_->ItemMargin()));
}

void TF_Print::RenderReport(const QString& leftTitle, const QString& rightTitle, int endPosition, int mode,
                            quint8 selectionOnly) {
    LeftTitle = leftTitle;
    RightTitle = rightTitle;
    PrintMode = mode;
    SelectionOnly = selectionOnly;
    EndPosition = endPosition;
    // modal_ is true only while the exec below runs; a call made then, as ReRender makes, only
    // redraws into the open dialog and returns.
    if (!modal_) show();
    RenderPages();
    if (modal_) return;
    SizeThumbnailPane(config::AppSettings().PRTPZoom);
    // Hidden first so that exec shows it again as a modal dialog.
    hide();
    modal_ = true;
    exec();
    modal_ = false;
}

void TF_Print::ReRender() {
    RenderReport(LeftTitle, RightTitle, EndPosition, PrintMode, SelectionOnly);
    // The pane is sized with the thumbnail list's current zoom, not the saved setting.
    SizeThumbnailPane(thumbnails_->Zoom());
}

void TF_Print::RenderPages() {
    AbortQuestion = QStringLiteral(" Abort preview rendering? ");
    Aborted = false;
    SetAbortShown(true);
    repaint();
    PreviewDocument& doc = preview_->Document();
    textRect_ = doc.ApplyPageSetupDialog(PageSetup);
    // The flag is the failure; the text says why and may say nothing.
    bool failed = false;
    QString failure;
    doc.BeginDoc();
    try {
        const QPoint mm = doc.ConvertToUnitsXY(mmLoMetric, 10, 10);
        area_ = {textRect_.left(), textRect_.top(), textRect_.left() + textRect_.width(),
                 textRect_.top() + textRect_.height(), mm.x(), mm.y()};
        HeaderText = QStringLiteral("Tandex Version ") + config::CurrentVersion();
        // For example, Left 200 and Right 2000 put the centre at 1100.
        centre_ = area_.Left + (area_.Right - area_.Left) / 2;
        int position = 0;
        for (;;) {
            // A callback that goes on after the abort would never end the
            // report: the page it draws then is the last all the same.
            const bool abortedBefore = Aborted;
            position = DrawPageHeader(position);
            // INT_MAX from DrawPageHeader is at least any EndPosition, so it ends the report.
            if (position >= EndPosition || abortedBefore) break;
            doc.NewPage();
            // Setting Aborted here makes the next pass fill the page just added and then stop, so
            // the last page is not left blank.
            if (Aborted || PreviewDrawError != 0 || doc.TotalPages() > kPageLimit) Aborted = true;
        }
    } catch (const std::exception& e) {
        failed = true;
        failure = QString::fromStdString(e.what());
    }
    // The footer goes only on the last page, at the text area's bottom.
    if (!FooterText.isEmpty() && doc.Canvas()) TextOut(*doc.Canvas(), area_.Left, area_.Bottom, FooterText);
    // EndDoc runs even after a failure, and when both steps fail the first message is kept.
    try {
        doc.EndDoc();
    } catch (const std::exception& e) {
        if (!failed) failure = QString::fromStdString(e.what());
        failed = true;
    }
    SetAbortShown(false);
    // OnReportEnd runs before any error message, whether the report succeeded, aborted or failed.
    if (OnReportEnd) OnReportEnd();
    if (failed)
        config::showMessage(QStringLiteral(" Tandex Print "), failure, config::MsgKind::Error);
}

int TF_Print::DrawPageHeader(int position) {
    PreviewDocument& doc = preview_->Document();
    QPainter* canvas = doc.Canvas();
    if (!canvas) return INT_MAX;
    QFont font = ui::FontOfDesc(config::AppSettings().APFont);
    const qreal savedSize = font.pointSizeF();
    font.setPointSize(8);
    canvas->setFont(font);
    const int h = canvas->fontMetrics().height();
    int y = h;
    TextOut(*canvas, area_.Left, y, HeaderText);
    // TotalPages counts the pages before this one, so the first page reads "Page 1".
    const QString pageText = QStringLiteral("Page ") + QString::number(doc.TotalPages() + 1);
    TextOut(*canvas, centre_ - canvas->fontMetrics().horizontalAdvance(pageText) / 2, y, pageText);
    y = 2 * h;
    canvas->drawLine(area_.Left, y, area_.Right, y);
    y += h / 3;
    // Mode 1 prints only RightTitle, at the left edge; mode 0 prints only LeftTitle; any other
    // mode prints both, with RightTitle starting at the centre.
    if (PrintMode == 1) {
        TextOut(*canvas, area_.Left, y, RightTitle);
    } else {
        TextOut(*canvas, area_.Left, y, LeftTitle);
        if (PrintMode != 0) TextOut(*canvas, centre_, y, RightTitle);
    }
    // A font sized in pixels has no positive point size, and then the callback draws in 8-point
    // type.
    if (savedSize > 0) font.setPointSizeF(savedSize);
    canvas->setFont(font);
    // Without a callback, the header alone makes a one-page report.
    if (!OnRenderPage) return INT_MAX;
    return OnRenderPage(*canvas, area_, position, PrintMode, SelectionOnly);
}

void TF_Print::PrintPreviewNewPage() {
    QPainter* canvas = preview_->Document().Canvas();
    if (!canvas) return;
    QPen pen(Qt::black);
    // The pen is 3 mmLoMetric units converted to device units, and the empty brush leaves shapes
    // unfilled.
    pen.setWidth(preview_->Document().ConvertToUnitsX(mmLoMetric, 3));
    canvas->setPen(pen);
    canvas->setBrush(Qt::NoBrush);
}

// ---- the main window's side ----------------------------------------------------

TReportServices::TReportServices() = default;

TReportServices::~TReportServices() { delete window_.data(); }

void TReportServices::CreateReportWindow(QWidget* owner, const QRect& bounds) {
    // The window is made once and reused; empty bounds keep its current size and place.
    if (!window_) window_ = new TF_Print(owner);
    if (bounds.width() <= 0 || bounds.height() <= 0) return;
    // Sized first: a window never placed (top below 0) is centred on the
    // main window by its own width. The place is the frame's, as closing
    // stores it.
    window_->resize(bounds.size());
    QPoint at = bounds.topLeft();
    if (const auto* main = qobject_cast<const ui::TF_Main*>(owner)) at = main->defaultFormPos(window_, at);
    if (at.y() >= 0) window_->move(at);
}

void TReportServices::SetRenderPage(ui::TRenderPageEvent callback) {
    // This and the other setters do nothing before CreateReportWindow.
    if (window_) window_->OnRenderPage = std::move(callback);
}

void TReportServices::SetReportEnded(std::function<void()> callback) {
    if (window_) window_->OnReportEnd = std::move(callback);
}

void TReportServices::SetupPage(bool landscape) {
    if (window_) window_->SetupPage(landscape);
}

void TReportServices::SetThumbnailColor(const QColor& color) {
    if (window_) window_->ThumbnailPreview().SetColor(color);
}

void TReportServices::SetFooterText(const QString& text) {
    if (window_) window_->FooterText = text;
}

void TReportServices::RenderReport(const QString& leftTitle, const QString& rightTitle, int endPosition, int mode,
                                   quint8 selectionOnly) {
    if (window_) window_->RenderReport(leftTitle, rightTitle, endPosition, mode, selectionOnly);
}

bool TReportServices::Aborted() const { return window_ && window_->Aborted; }

QPoint TReportServices::ScreenToUnits(int x, int y) const {
    // Without a window, the coordinates come back unchanged.
    return window_ ? window_->PrintPreview().Document().ScreenToUnits(x, y) : QPoint(x, y);
}

std::optional<QRect> TReportServices::DrawGraphicFit(const QRect& r, const QImage& picture, bool proportional,
                                                     bool shrinkOnly, bool center) {
    // With no window or an empty image, nothing is drawn and no rectangle is returned.
    if (!window_ || picture.isNull()) return std::nullopt;
    const TGraphic graphic = TGraphic::FromBitmap(picture);
    return window_->PrintPreview().Document().DrawGraphicFit(r, &graphic, proportional, shrinkOnly, center);
}

}  // namespace tandex::print
