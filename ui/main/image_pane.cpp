/*
 * Implements the picture control and the helpers the image view uses to size pictures. A control
 * keeps one QImage, repaints after every change, draws it stretched over its whole rectangle, and
 * passes each mouse event to whichever callback the window has set. The free functions find a
 * pane's picture state, bound and fit the zoom percentage, and report a picture's bits per pixel.
 */
#include "ui/main/image_pane.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace tandex::ui {

// Only panes 1 and 2 hold pictures; the cast gives nullptr for an empty slot or for a state of
// another kind.
TPaneImage* paneImage(const engine::PaneStores& stores, int pane) {
    if (pane < 1 || pane > 2) return nullptr;
    return dynamic_cast<TPaneImage*>(stores.ImageStates[size_t(pane)].get());
}

TImagePane::TImagePane(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);
    // Painting covers the whole rectangle, so Qt need not erase it first.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TImagePane::setPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void TImagePane::clear() {
    picture_ = QImage();
    update();
}

void TImagePane::paintEvent(QPaintEvent*) {
    if (picture_.isNull()) return;
    QPainter painter(this);
    // The fourth byte of a loaded picture is no alpha channel.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // The wrapper shares picture_'s pixel buffer, so no copy is made; it lives only for this
    // paint.
    const QImage shown = picture_.format() == QImage::Format_ARGB32
                             ? QImage(picture_.constBits(), picture_.width(), picture_.height(),
                                      picture_.bytesPerLine(), QImage::Format_RGB32)
                             : picture_;
    painter.drawImage(rect(), shown);
}

void TImagePane::mousePressEvent(QMouseEvent* event) {
    if (OnMouseDown) OnMouseDown(event);
}

void TImagePane::mouseMoveEvent(QMouseEvent* event) {
    if (OnMouseMove) OnMouseMove(event);
}

void TImagePane::mouseReleaseEvent(QMouseEvent* event) {
    if (OnMouseUp) OnMouseUp(event);
}

void TImagePane::mouseDoubleClickEvent(QMouseEvent* event) {
    if (OnDblClick) OnDblClick(event);
}

// limited is only ever set to true here, so the caller must start it at false.
int limitZoom(int width, int height, int zoom, bool& limited) {
    constexpr double kMaxSide = 8000;
    const int larger = std::max(width, height);
    if (larger <= 0) return zoom;
    // Example: a 2000-pixel side at 500% would be 10000 > 8000, so the result is 800000 / 2000 =
    // 400%, which gives exactly 8000 pixels.
    if (std::round(double(larger) * zoom / 100) > kMaxSide) {
        limited = true;
        return std::max(int(800000 / larger), 1);
    }
    return zoom;
}

int fitZoom(int panelWidth, int panelHeight, int width, int height) {
    // A picture with no size puts no bound on the zoom: 1000 is the highest percentage.
    if (width <= 0 || height <= 0) return 1000;
    // Example: an 800x600 panel and a 1600x900 picture give 50 by width and 67 by height, so the
    // result is 50.
    const int byWidth = int(std::lround(double(panelWidth) / width * 100));
    const int byHeight = int(std::lround(double(panelHeight) / height * 100));
    return std::max(std::min(byWidth, byHeight), 1);
}

int bitsPerPixelOf(const QImage& picture) {
    switch (picture.format()) {
    case QImage::Format_Mono:
    case QImage::Format_MonoLSB: return 1;
    // Palettes of up to 16 colours count as 4-bit.
    case QImage::Format_Indexed8: return picture.colorCount() > 0 && picture.colorCount() <= 16 ? 4 : 8;
    case QImage::Format_Grayscale8:
    case QImage::Format_Alpha8: return 8;
    case QImage::Format_RGB555:
    case QImage::Format_ARGB8555_Premultiplied: return 15;
    case QImage::Format_RGB16:
    case QImage::Format_RGB444:
    case QImage::Format_ARGB4444_Premultiplied: return 16;
    case QImage::Format_RGB888:
    case QImage::Format_BGR888: return 24;
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGBX8888:
    case QImage::Format_RGBA8888:
    case QImage::Format_RGBA8888_Premultiplied: return 32;
    default: return 0;
    }
}

}  // namespace tandex::ui
