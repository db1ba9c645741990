// The recorder keeps a shadow of what the metafile's device context holds
// (selected pen, brush and font, colours, modes, clip) and writes a record
// only when a drawing call needs something different. Qt's world
// transform is applied here, so the page holds plain logical coordinates
// and needs no world-transform records; the mapping to reference pixels
// is the metafile's own anisotropic mapping.
//
// Clipping uses the device context's save stack: right after the mapping
// the context is saved once, and a clip that is not a narrowing of the
// current one restores that clean state and intersects again. A restore
// also drops the selected objects, so the shadow forgets them.

#include "ui/print/emf_recorder.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QTextLayout>
#include <QTransform>
#include <cmath>
#include <optional>
#include <vector>

#include "ui/print/emf_records.h"
#include "ui/print/preview_units.h"

namespace tandex::print {

using namespace emf;

namespace {

// Coordinates beyond this are clamped: a recorded page never needs them,
// and rounding a larger double into 32 bits would be undefined.
constexpr qreal kCoordLimit = 1 << 28;

// A value fails v == v only when it is NaN, which becomes 0; anything else is clamped to ±2^28 and
// rounded half away from zero, so 2.5 gives 3, -2.5 gives -3 and 1e12 gives 268435456.
qint32 roundCoord(qreal v) {
    if (!(v == v)) return 0;  // NaN
    return qint32(std::lround(qBound(-kCoordLimit, v, kCoordLimit)));
}

// Packs the colour in the metafile's COLORREF order, red in the low byte, then green, then blue,
// dropping alpha: QColor(255, 128, 0) gives 0x000080FF.
quint32 colorRef(const QColor& c) {
    const QRgb rgb = c.rgb();
    return quint32(qRed(rgb)) | (quint32(qGreen(rgb)) << 8) | (quint32(qBlue(rgb)) << 16);
}

// The largest picture a record carries; larger ones are scaled down to it,
// which keeps the 32-bit size fields and the reader's limits safe.
constexpr qint64 kMaxBitmapBytes = qint64(256) << 20;

// True only for identity, translation and scaling; rotation, shear and projection fail, and
// drawRects then falls back to polygons because a rectangle record cannot be turned.
bool isAxisAligned(const QTransform& t) {
    return t.type() <= QTransform::TxScale;
}

}  // namespace

// Paint engine that turns a QPainter's calls into metafile records in body_; the public extent,
// resolution and mapping fields are read by EmfPaintDevice for its metrics, and bits() wraps the
// body in a header and end record.
class EmfPaintEngine : public QPaintEngine {
public:
    // Extent and resolutions are held to at least 1 so the later divisions never see zero; window
    // and viewport both start at the extent, an identity mapping that is used until setMapping.
    EmfPaintEngine(QSize extent, int dpiX, int dpiY, const QString& creator, const QString& title)
        : QPaintEngine(AllFeatures), extent_(extent.expandedTo(QSize(1, 1))),
          dpiX_(qMax(1, dpiX)), dpiY_(qMax(1, dpiY)), creator_(creator), title_(title) {
        windowExt_ = extent_;
        viewportExt_ = extent_;
    }

    // Only the first begin writes the baseline, since baseline_ is never reset; the engine accepts
    // any device.
    bool begin(QPaintDevice*) override {
        ensureBaseline();
        return true;
    }
    // Nothing is finished here: bits() builds the header on demand from the body recorded so far.
    bool end() override { return true; }
    Type type() const override { return User; }

    void updateState(const QPaintEngineState& state) override;
    // Pixmaps go through the image path, so they are flattened and stored the same way.
    void drawPixmap(const QRectF& r, const QPixmap& pm, const QRectF& sr) override {
        drawImage(r, pm.toImage(), sr, Qt::AutoColor);
    }
    void drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                   Qt::ImageConversionFlags flags) override;
    void drawPath(const QPainterPath& path) override;
    void drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) override;
    void drawRects(const QRectF* rects, int count) override;
    void drawLines(const QLineF* lines, int count) override;
    void drawTextItem(const QPointF& p, const QTextItem& ti) override;

    void setMapping(QSize windowExt, QSize viewportExt, QPoint viewportOrg);
    QByteArray bits() const;

    QSize extent_;
    int dpiX_;
    int dpiY_;
    QSize windowExt_;
    QSize viewportExt_;
    QPoint viewportOrg_;
    // Set by setMapping; until then ensureBaseline writes no mapping records and the context keeps
    // its own default mapping.
    bool mapped_ = false;

private:
    // Every record goes through here so that records_ stays equal to the records in body_, which
    // the header's count relies on.
    void emitRecord(QByteArray record) {
        body_.append(record);
        ++records_;
    }
    void ensureBaseline();
    void writeMapping();
    void forgetContext();
    void syncClip();
    void syncPen();
    void syncNullPen();
    void syncBrush();
    void syncNullBrush();
    void syncModes();
    void selectObject(std::optional<QByteArray>& current, quint32& handle, const QByteArray& key,
                      quint32 stock);
    quint32 allocHandle();
    void freeHandle(quint32 h);
    QRect deviceBounds(const QRectF& logical) const;
    void addBounds(const QRect& device);
    RecordBuilder polyRecord(quint32 type, const QRect& bounds);
    QByteArray penKey() const;
    QByteArray brushKey() const;
    QByteArray fontKey(const QFont& font, qreal emHeight, int escapement) const;
    // For example a window 2100 wide over a viewport 794 wide gives about 2.645 logical units per
    // reference pixel.
    qreal logicalPerDevicePixel() const {
        return windowExt_.width() / qreal(qMax(1, viewportExt_.width()));
    }

    QString creator_;
    QString title_;
    QByteArray body_;
    // Body records only; the header adds 2 for itself and the end record.
    quint32 records_ = 0;
    bool baseline_ = false;
    QRect bounds_;  // device units, null until something is drawn

    // Handles: index 0 is the metafile itself.
    std::vector<quint32> freeHandles_;
    // Never decreases, even when handles are reused, so the header's handle count covers every
    // handle ever used.
    quint32 nextHandle_ = 1;

    // The shadow of the device context; nullopt means unknown.
    std::optional<QByteArray> pen_, brush_, font_;
    // 0 means none of our objects is selected in that slot, either a stock object or nothing
    // known.
    quint32 penHandle_ = 0, brushHandle_ = 0, fontHandle_ = 0;
    // Set only after the matching record is written; nullopt never compares equal, so the next
    // sync writes the record again.
    std::optional<quint32> textColor_, bkColor_, bkMode_, fillMode_;
    // The rectangles intersected since the last restore to the clean state, in order; syncClip
    // compares against it as a prefix.
    std::vector<QRect> clipInContext_;

    // What the painter asks for.
    QPen qpen_;
    QBrush qbrush_;
    // Applied by this engine to every coordinate, so no world-transform record is ever needed.
    QTransform xform_;
    QColor background_ = Qt::white;
    Qt::BGMode bgMode_ = Qt::TransparentMode;
    bool clipEnabled_ = false;
    std::vector<QRect> clip_;  // logical rectangles, intersected
};

// ---- context shadow -----------------------------------------------------

void EmfPaintEngine::writeMapping() {
    // Window origin stays at 0 and the viewport origin carries the offset, so a logical point maps
    // to device as x * viewportExt / windowExt + viewportOrg, the same formula deviceBounds uses;
    // for example window 2000 over viewport 1000 with origin (50, 0) puts logical x 100 at device
    // x 100.
    emitRecord(RecordBuilder(EMR_SETMAPMODE).u32(MM_ANISOTROPIC).finish());
    emitRecord(RecordBuilder(EMR_SETWINDOWEXTEX).i32(windowExt_.width()).i32(windowExt_.height()).finish());
    emitRecord(RecordBuilder(EMR_SETWINDOWORGEX).i32(0).i32(0).finish());
    emitRecord(
        RecordBuilder(EMR_SETVIEWPORTEXTEX).i32(viewportExt_.width()).i32(viewportExt_.height()).finish());
    emitRecord(RecordBuilder(EMR_SETVIEWPORTORGEX).i32(viewportOrg_.x()).i32(viewportOrg_.y()).finish());
}

// The mapping goes in before the save, so every later restore of level -1 returns to a state that
// already holds the mapping.
void EmfPaintEngine::ensureBaseline() {
    if (baseline_) return;
    baseline_ = true;
    if (mapped_) writeMapping();
    emitRecord(RecordBuilder(EMR_SAVEDC).finish());
}

// Extents below 1 are raised to 1 because deviceBounds, metric and the pen width divide by them.
void EmfPaintEngine::setMapping(QSize windowExt, QSize viewportExt, QPoint viewportOrg) {
    windowExt_ = windowExt.expandedTo(QSize(1, 1));
    viewportExt_ = viewportExt.expandedTo(QSize(1, 1));
    viewportOrg_ = viewportOrg;
    mapped_ = true;
    // Before the baseline only the fields change; ensureBaseline writes them when painting begins.
    if (!baseline_) return;
    // The saved clean state holds the old mapping: replace it.
    emitRecord(RecordBuilder(EMR_RESTOREDC).i32(-1).finish());
    // The restore also drops the clip and the selected objects, so the shadow is cleared and the
    // next drawing call selects and intersects again.
    forgetContext();
    writeMapping();
    emitRecord(RecordBuilder(EMR_SAVEDC).finish());
}

// After a restore the context holds the stock objects again; ours are no
// longer selected and can go.
void EmfPaintEngine::forgetContext() {
    // After a restore the stock objects are selected again, so deleting our objects now cannot
    // remove one that is in use; each handle goes back to the pool.
    for (quint32* h : {&penHandle_, &brushHandle_, &fontHandle_}) {
        if (*h) {
            emitRecord(RecordBuilder(EMR_DELETEOBJECT).u32(*h).finish());
            freeHandle(*h);
            *h = 0;
        }
    }
    pen_.reset();
    brush_.reset();
    font_.reset();
    textColor_.reset();
    bkColor_.reset();
    bkMode_.reset();
    fillMode_.reset();
    // The clean state has no clip, so an empty list makes syncClip intersect everything it wants
    // again.
    clipInContext_.clear();
}

// Freed handles are reused last in, first out, which keeps handle numbers small; only when none is
// free does a new number come from nextHandle_.
quint32 EmfPaintEngine::allocHandle() {
    if (!freeHandles_.empty()) {
        const quint32 h = freeHandles_.back();
        freeHandles_.pop_back();
        return h;
    }
    return nextHandle_++;
}

void EmfPaintEngine::freeHandle(quint32 h) {
    freeHandles_.push_back(h);
}

// key is the object's creation record with handle 0; an empty key selects
// the stock object.
void EmfPaintEngine::selectObject(std::optional<QByteArray>& current, quint32& handle,
                                  const QByteArray& key, quint32 stock) {
    // The key is the whole creation record, so two pens with the same colour, width and style give
    // equal bytes and no record is written; an unknown shadow never matches.
    if (current && *current == key) return;
    const quint32 old = handle;
    if (key.isEmpty()) {
        emitRecord(RecordBuilder(EMR_SELECTOBJECT).u32(STOCK_OBJECT | stock).finish());
        handle = 0;
    } else {
        // The new handle is taken while the old one is still held, so it can never be the slot of
        // the object still selected.
        handle = allocHandle();
        QByteArray record = key;
        const quint32 le = qToLittleEndian(handle);
        // Writes the real handle after the record's 8-byte type and size, replacing the 0 the key
        // holds there.
        std::memcpy(record.data() + 8, &le, 4);
        emitRecord(record);
        emitRecord(RecordBuilder(EMR_SELECTOBJECT).u32(handle).finish());
    }
    // Deleted only once something else is selected.
    if (old) {
        emitRecord(RecordBuilder(EMR_DELETEOBJECT).u32(old).finish());
        freeHandle(old);
    }
    // The stored key is the one with handle 0, so comparisons ignore which handle the object got.
    current = key;
}

// An empty key selects the null pen: no pen, a pen with no brush and a fully transparent colour
// all draw nothing.
QByteArray EmfPaintEngine::penKey() const {
    const QColor color = qpen_.color();
    if (qpen_.style() == Qt::NoPen || qpen_.brush().style() == Qt::NoBrush || color.alpha() == 0)
        return {};
    quint32 dash = PS_SOLID;
    // Custom dashes become the plain dash; styles not listed, solid included, stay solid.
    switch (qpen_.style()) {
    case Qt::DashLine:
    case Qt::CustomDashLine: dash = PS_DASH; break;
    case Qt::DotLine: dash = PS_DOT; break;
    case Qt::DashDotLine: dash = PS_DASHDOT; break;
    case Qt::DashDotDotLine: dash = PS_DASHDOTDOT; break;
    default: break;
    }
    quint32 style = dash;
    quint32 width = 1;
    const qreal w = qpen_.widthF();
    // A pen of width 0 is treated as cosmetic as well.
    bool cosmetic = qpen_.isCosmetic() || w == 0;
    qreal logical = 0;
    // A cosmetic pen of width 3 over 2.645 logical units per pixel gives 7.94 logical units,
    // rounded to 8; widths of 1 or less stay a one-pixel cosmetic pen.
    if (cosmetic) {
        // A cosmetic pen wider than a pixel keeps its width in reference
        // pixels, which only a geometric pen can say.
        if (w > 1) logical = w * logicalPerDevicePixel();
    } else {
        // The square root of the determinant's size is the average scale of the transform: a scale
        // of 2 on both axes gives determinant 4 and factor 2, so a pen 1.5 wide becomes 3.
        const qreal scale = std::sqrt(std::abs(xform_.determinant()));
        logical = w * scale;
    }
    if (logical > 0) {
        cosmetic = false;
        // Never below 1, so a very thin scaled pen still draws.
        width = quint32(qMax<qint32>(1, roundCoord(logical)));
    }
    // Only geometric pens carry caps and joins; the round cap and the bevel join take every style
    // not named.
    if (!cosmetic) {
        style |= PS_GEOMETRIC;
        switch (qpen_.capStyle()) {
        case Qt::FlatCap: style |= PS_ENDCAP_FLAT; break;
        case Qt::SquareCap: style |= PS_ENDCAP_SQUARE; break;
        default: style |= PS_ENDCAP_ROUND; break;
        }
        switch (qpen_.joinStyle()) {
        case Qt::MiterJoin:
        case Qt::SvgMiterJoin: style |= PS_JOIN_MITER; break;
        case Qt::RoundJoin: style |= PS_JOIN_ROUND; break;
        default: style |= PS_JOIN_BEVEL; break;
        }
    }
    // The fields after the handle are the empty pattern-bitmap offsets and sizes, then style,
    // width, solid brush, colour, hatch and an empty dash list.
    return RecordBuilder(EMR_EXTCREATEPEN)
        .u32(0)  // handle
        .u32(0).u32(0).u32(0).u32(0)  // no pattern bitmap
        .u32(style).u32(width).u32(BS_SOLID).u32(colorRef(color)).u32(0).u32(0)
        .finish();
}

QByteArray EmfPaintEngine::brushKey() const {
    const Qt::BrushStyle s = qbrush_.style();
    if (s == Qt::NoBrush) return {};
    QColor color = qbrush_.color();
    if (const QGradient* g = qbrush_.gradient(); g && !g->stops().isEmpty())
        color = g->stops().first().second;
    else if (s == Qt::TexturePattern)
        color = Qt::gray;
    // Checked after the colour is chosen, so a gradient whose first stop is transparent fills
    // nothing.
    if (color.alpha() == 0) return {};
    quint32 style = BS_SOLID;
    quint32 hatch = 0;
    // The six hatch patterns map one to one; dense patterns and other styles fill solid.
    switch (s) {
    case Qt::HorPattern: style = BS_HATCHED, hatch = HS_HORIZONTAL; break;
    case Qt::VerPattern: style = BS_HATCHED, hatch = HS_VERTICAL; break;
    case Qt::CrossPattern: style = BS_HATCHED, hatch = HS_CROSS; break;
    case Qt::BDiagPattern: style = BS_HATCHED, hatch = HS_BDIAGONAL; break;
    case Qt::FDiagPattern: style = BS_HATCHED, hatch = HS_FDIAGONAL; break;
    case Qt::DiagCrossPattern: style = BS_HATCHED, hatch = HS_DIAGCROSS; break;
    default: break;
    }
    return RecordBuilder(EMR_CREATEBRUSHINDIRECT).u32(0).u32(style).u32(colorRef(color)).u32(hatch).finish();
}

// Built like penKey: the whole creation record with handle 0 is the key, so a font is recreated
// only when size, angle, weight or family changes.
QByteArray EmfPaintEngine::fontKey(const QFont& font, qreal emHeight, int escapement) const {
    RecordBuilder b(EMR_EXTCREATEFONTINDIRECTW);
    b.u32(0);  // handle
    // A negative height asks for the character's em height rather than its cell height; an em of
    // 37.6 gives -38, and at least -1.
    b.i32(-qMax<qint32>(1, roundCoord(emHeight)));
    b.i32(0);           // width: natural
    b.i32(escapement);  // tenths of a degree
    b.i32(escapement);  // orientation
    // Weight is held to 1 to 1000.
    b.i32(qBound(1, int(font.weight()), 1000));
    // Underline and strike-out are drawn by the painter as lines.
    b.u8(font.style() != QFont::StyleNormal ? 1 : 0).u8(0).u8(0);
    b.u8(1);  // DEFAULT_CHARSET
    b.u8(0).u8(0).u8(0);  // precisions, quality
    b.u8(font.fixedPitch() ? 0x31 : 0);
    // One character short of the field, so the name always ends with a zero.
    const QString family = font.family().left(kFaceNameChars - 1);
    for (int i = 0; i < kFaceNameChars; ++i) b.u16(i < family.size() ? family.at(i).unicode() : 0);
    // The full name, the style and the PANOSE part that readers expect
    // after the plain LOGFONT.
    for (int i = 0; i < 64; ++i) b.u16(i < family.size() ? family.at(i).unicode() : 0);
    b.zeros(64);   // style
    b.zeros(16);   // version, style size, match, reserved
    b.zeros(4);    // vendor
    b.zeros(4);    // culture
    b.zeros(12);   // PANOSE and padding
    return b.finish();
}

void EmfPaintEngine::syncPen() {
    // The sync helpers only write records when the wanted object differs from the shadow; the null
    // variants force the stock null object.
    selectObject(pen_, penHandle_, penKey(), NULL_PEN);
}
void EmfPaintEngine::syncNullPen() {
    selectObject(pen_, penHandle_, {}, NULL_PEN);
}
void EmfPaintEngine::syncBrush() {
    selectObject(brush_, brushHandle_, brushKey(), NULL_BRUSH);
}
void EmfPaintEngine::syncNullBrush() {
    selectObject(brush_, brushHandle_, {}, NULL_BRUSH);
}

// Background mode and colour are written only on change, starting from unknown after each restore.
void EmfPaintEngine::syncModes() {
    const quint32 mode = bgMode_ == Qt::OpaqueMode ? BK_OPAQUE : BK_TRANSPARENT;
    if (bkMode_ != mode) {
        emitRecord(RecordBuilder(EMR_SETBKMODE).u32(mode).finish());
        bkMode_ = mode;
    }
    const quint32 bk = colorRef(background_);
    if (bkColor_ != bk) {
        emitRecord(RecordBuilder(EMR_SETBKCOLOR).u32(bk).finish());
        bkColor_ = bk;
    }
}

// With clipping off the wanted list is empty, which never narrows, so turning the clip off is one
// restore to the clean state.
void EmfPaintEngine::syncClip() {
    static const std::vector<QRect> none;
    const std::vector<QRect>& want = clipEnabled_ ? clip_ : none;
    if (want == clipInContext_) return;
    // Narrowing means the context's list is a strict prefix of the wanted one: context [A] and
    // want [A, B] only intersect B, while want [B] restores, saves and intersects B alone.
    const bool narrowing = want.size() > clipInContext_.size() &&
                           std::equal(clipInContext_.begin(), clipInContext_.end(), want.begin());
    size_t from = clipInContext_.size();
    if (!narrowing) {
        // The restore loses pen, brush, font and modes as well, which is why every drawing call
        // syncs the clip before anything else.
        emitRecord(RecordBuilder(EMR_RESTOREDC).i32(-1).finish());
        forgetContext();
        emitRecord(RecordBuilder(EMR_SAVEDC).finish());
        from = 0;
    }
    // The record's right and bottom are exclusive, so left plus width is written: a QRect from 10
    // to 109 gives 10 and 110.
    for (size_t i = from; i < want.size(); ++i) {
        const QRect& r = want[i];
        emitRecord(RecordBuilder(EMR_INTERSECTCLIPRECT)
                       .i32(r.left()).i32(r.top()).i32(r.left() + r.width()).i32(r.top() + r.height())
                       .finish());
    }
    clipInContext_ = want;
}

// ---- state --------------------------------------------------------------

void EmfPaintEngine::updateState(const QPaintEngineState& state) {
    // Only remembers what the painter wants; records are written by the next drawing call that
    // needs them.
    const DirtyFlags flags = state.state();
    if (flags & DirtyTransform) xform_ = state.transform();
    if (flags & DirtyPen) qpen_ = state.pen();
    if (flags & DirtyBrush) qbrush_ = state.brush();
    // Only the background brush's colour is kept; its pattern is dropped.
    if (flags & DirtyBackground) background_ = state.backgroundBrush().color();
    if (flags & DirtyBackgroundMode) bgMode_ = state.backgroundMode();
    if (flags & DirtyClipEnabled) clipEnabled_ = state.isClipEnabled();
    // The clip is mapped by the state's transform into page coordinates, the same space the
    // drawing calls write.
    if (flags & (DirtyClipPath | DirtyClipRegion)) {
        QRectF area;
        if (flags & DirtyClipPath) {
            // A clip that is not a rectangle keeps its bounding rectangle:
            // the pages clip to cells and columns only.
            area = state.transform().map(state.clipPath()).boundingRect();
        } else {
            area = state.transform().mapRect(QRectF(state.clipRegion().boundingRect()));
        }
        // QRect's right and bottom are inclusive, hence the - 1: an area from (10, 20) to (110,
        // 70) gives a rectangle 100 by 50.
        const QRect r(QPoint(roundCoord(area.left()), roundCoord(area.top())),
                      QPoint(roundCoord(area.right()) - 1, roundCoord(area.bottom()) - 1));
        switch (state.clipOperation()) {
        // NoClip empties the list but leaves clipEnabled_ as the flags set it.
        case Qt::NoClip: clip_.clear(); break;
        case Qt::ReplaceClip:
            clip_.assign(1, r);
            clipEnabled_ = true;
            break;
        case Qt::IntersectClip:
            // Appending keeps the earlier rectangles as a prefix, so syncClip can add just the new
            // one.
            clip_.push_back(r);
            clipEnabled_ = true;
            break;
        }
    }
}

// ---- bounds -------------------------------------------------------------

QRect EmfPaintEngine::deviceBounds(const QRectF& logical) const {
    // Maps like the context does, then rounds outward so the box never misses a partly covered
    // pixel: window 2000 over viewport 1000 turns logical 10.5 to 31 into 5.25 to 15.5, hence
    // device 5 to 16.
    const qreal sx = viewportExt_.width() / qreal(windowExt_.width());
    const qreal sy = viewportExt_.height() / qreal(windowExt_.height());
    const QRectF d(logical.left() * sx + viewportOrg_.x(), logical.top() * sy + viewportOrg_.y(),
                   logical.width() * sx, logical.height() * sy);
    return QRect(QPoint(roundCoord(std::floor(d.left())), roundCoord(std::floor(d.top()))),
                 QPoint(roundCoord(std::ceil(d.right())), roundCoord(std::ceil(d.bottom()))));
}

// The first drawn box replaces the null rectangle; later ones are united with it.
void EmfPaintEngine::addBounds(const QRect& device) {
    bounds_ = bounds_.isNull() ? device : bounds_.united(device);
}

// Starts a record whose first fields are the bounds in device units, which the header's bounds
// also use.
RecordBuilder EmfPaintEngine::polyRecord(quint32 type, const QRect& bounds) {
    RecordBuilder b(type);
    b.i32(bounds.left()).i32(bounds.top()).i32(bounds.right()).i32(bounds.bottom());
    return b;
}

// ---- drawing ------------------------------------------------------------

void EmfPaintEngine::drawRects(const QRectF* rects, int count) {
    // A turned rectangle becomes a four-point polygon under the odd-even rule.
    if (!isAxisAligned(xform_)) {
        for (int i = 0; i < count; ++i) drawPolygon(QPolygonF(rects[i]).constData(), 4, OddEvenMode);
        return;
    }
    // Clip first, because its restore would drop a pen or brush selected before it; the same order
    // holds in every drawing call.
    syncClip();
    syncModes();
    syncPen();
    syncBrush();
    for (int i = 0; i < count; ++i) {
        // Normalised first so a rectangle with negative width or height still maps to the right
        // corners.
        const QRectF m = xform_.mapRect(rects[i].normalized());
        const QRect box(QPoint(roundCoord(m.left()), roundCoord(m.top())),
                        QPoint(roundCoord(m.right()), roundCoord(m.bottom())));
        addBounds(deviceBounds(m));
        emitRecord(RecordBuilder(EMR_RECTANGLE)
                       .i32(box.left()).i32(box.top()).i32(box.right()).i32(box.bottom())
                       .finish());
    }
}

void EmfPaintEngine::drawLines(const QLineF* lines, int count) {
    if (count <= 0) return;
    syncClip();
    syncModes();
    syncPen();
    // pen_ is set after syncPen; an empty key is the null pen, and lines with it would draw
    // nothing.
    if (!pen_ || pen_->isEmpty()) return;
    std::vector<QPointF> ends;
    ends.reserve(size_t(count) * 2);
    QRectF area;
    for (int i = 0; i < count; ++i) {
        ends.push_back(xform_.map(lines[i].p1()));
        ends.push_back(xform_.map(lines[i].p2()));
        // Each line adds its own normalised box, so the bounds cover every end point.
        area = area.united(QRectF(ends[ends.size() - 2], ends.back()).normalized());
    }
    const QRect dev = deviceBounds(area);
    addBounds(dev);
    RecordBuilder r = polyRecord(EMR_POLYPOLYLINE, dev);
    // All lines go in one record: 3 lines give 3 polylines and 6 points, then a count of 2 for
    // each polyline, then the 6 points.
    r.u32(quint32(count)).u32(quint32(count) * 2);
    for (int i = 0; i < count; ++i) r.u32(2);
    for (const QPointF& p : ends) r.i32(roundCoord(p.x())).i32(roundCoord(p.y()));
    emitRecord(r.finish());
}

void EmfPaintEngine::drawPolygon(const QPointF* points, int count, PolygonDrawMode mode) {
    if (count <= 0) return;
    syncClip();
    syncModes();
    // Polylines need only the pen; closed polygons also need the brush and the fill rule.
    const bool polyline = mode == PolylineMode;
    syncPen();
    if (polyline) {
        if (!pen_ || pen_->isEmpty()) return;
    } else {
        syncBrush();
        const quint32 fill = mode == WindingMode ? WINDING : ALTERNATE;
        // The fill rule is written only when it differs from the shadow.
        if (fillMode_ != fill) {
            emitRecord(RecordBuilder(EMR_SETPOLYFILLMODE).u32(fill).finish());
            fillMode_ = fill;
        }
    }
    // Points are mapped by the engine's transform before rounding, so the record holds page
    // coordinates.
    QPolygonF mapped = xform_.map(QPolygonF(QList<QPointF>(points, points + count)));
    const QRect dev = deviceBounds(mapped.boundingRect());
    addBounds(dev);
    RecordBuilder r = polyRecord(polyline ? EMR_POLYLINE : EMR_POLYGON, dev);
    r.u32(quint32(count));
    for (const QPointF& p : mapped) r.i32(roundCoord(p.x())).i32(roundCoord(p.y()));
    emitRecord(r.finish());
}

// A path is filled first with the null pen and then outlined separately, so the outline lies on
// top of the fill and fill polygons never get their edges stroked.
void EmfPaintEngine::drawPath(const QPainterPath& path) {
    if (path.isEmpty()) return;
    syncClip();
    syncModes();
    // One record for a list of polygons: polygon count, total point count, each polygon's count,
    // then all the points, with bounds over them all.
    auto polyPoly = [&](quint32 type, const QList<QPolygonF>& polys) {
        if (polys.isEmpty()) return;
        QRectF area;
        quint32 total = 0;
        for (const QPolygonF& p : polys) {
            area = area.united(p.boundingRect());
            total += quint32(p.size());
        }
        const QRect dev = deviceBounds(area);
        addBounds(dev);
        RecordBuilder r = polyRecord(type, dev);
        r.u32(quint32(polys.size())).u32(total);
        for (const QPolygonF& p : polys) r.u32(quint32(p.size()));
        for (const QPolygonF& p : polys)
            for (const QPointF& pt : p) r.i32(roundCoord(pt.x())).i32(roundCoord(pt.y()));
        emitRecord(r.finish());
    };
    // brushKey decides whether there is a fill at all; syncBrush builds it again to select it.
    if (!brushKey().isEmpty()) {
        syncNullPen();
        syncBrush();
        const quint32 fill = path.fillRule() == Qt::WindingFill ? WINDING : ALTERNATE;
        if (fillMode_ != fill) {
            emitRecord(RecordBuilder(EMR_SETPOLYFILLMODE).u32(fill).finish());
            fillMode_ = fill;
        }
        // toFillPolygons applies the transform and flattens curves into polygons.
        polyPoly(EMR_POLYPOLYGON, path.toFillPolygons(xform_));
    }
    if (!penKey().isEmpty()) {
        syncPen();
        // Subpaths are stroked as polylines, so an open subpath is not closed.
        polyPoly(EMR_POLYPOLYLINE, path.toSubpathPolygons(xform_));
    }
}

// The conversion flags are not used; the picture is always stored as 32-bit RGB.
void EmfPaintEngine::drawImage(const QRectF& r, const QImage& image, const QRectF& sr,
                               Qt::ImageConversionFlags) {
    if (image.isNull() || r.isEmpty()) return;
    // Only the aligned source rectangle is kept, and only copied when it is smaller than the
    // image.
    QImage part = sr.toAlignedRect() == image.rect() ? image : image.copy(sr.toAlignedRect());
    if (part.isNull()) return;
    // Halved until it fits: 20000 by 20000 needs 1.6e9 bytes, 10000 by 10000 still 4e8, so 5000 by
    // 5000 at 1e8 bytes is stored.
    while (qint64(part.width()) * part.height() * 4 > kMaxBitmapBytes)
        part = part.scaled(qMax(1, part.width() / 2), qMax(1, part.height() / 2));
    // The bitmap record has no alpha: transparent parts show the paper.
    QImage flat(part.size(), QImage::Format_RGB32);
    // Drawing the image over white blends any alpha into white before it is dropped.
    flat.fill(Qt::white);
    {
        QPainter p(&flat);
        p.drawImage(0, 0, part);
    }
    // Only the clip matters here: a plain source copy uses neither pen nor brush.
    syncClip();
    const QRectF m = xform_.mapRect(r);
    // Right and bottom minus 1 make dest.width() the rounded extent: a mapped rectangle from 10 to
    // 110 gives width 100.
    const QRect dest(QPoint(roundCoord(m.left()), roundCoord(m.top())),
                     QPoint(roundCoord(m.right()) - 1, roundCoord(m.bottom()) - 1));
    const QRect dev = deviceBounds(m);
    addBounds(dev);
    const int w = flat.width(), h = flat.height();
    const quint32 bitsSize = quint32(w) * quint32(h) * 4;
    RecordBuilder b = polyRecord(EMR_STRETCHDIBITS, dev);
    // Destination corner, then source origin 0,0 and the whole bitmap, which playback stretches to
    // dest's size.
    b.i32(dest.left()).i32(dest.top()).i32(0).i32(0).i32(w).i32(h);
    // The bitmap header follows the record's fixed part directly, and the pixels follow the
    // header.
    b.u32(kStretchDIBitsFixed).u32(kBitmapInfoHeaderSize)
        .u32(kStretchDIBitsFixed + kBitmapInfoHeaderSize).u32(bitsSize);
    b.u32(DIB_RGB_COLORS).u32(SRCCOPY).i32(dest.width()).i32(dest.height());
    // A positive height marks the rows as bottom-up; 32 bits per pixel, uncompressed.
    b.u32(kBitmapInfoHeaderSize).i32(w).i32(h).u16(1).u16(32).u32(BI_RGB).u32(bitsSize)
        .i32(0).i32(0).u32(0).u32(0);
    // Bottom-up rows of blue, green, red and an unused byte.
    QByteArray pixels(qsizetype(bitsSize), Qt::Uninitialized);
    char* out = pixels.data();
    // The last scanline is written first for the bottom-up order.
    for (int y = h - 1; y >= 0; --y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(flat.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            *out++ = char(qBlue(line[x]));
            *out++ = char(qGreen(line[x]));
            *out++ = char(qRed(line[x]));
            *out++ = 0;
        }
    }
    b.raw(pixels);
    emitRecord(b.finish());
}

void EmfPaintEngine::drawTextItem(const QPointF& p, const QTextItem& ti) {
    const QString text = ti.text();
    if (text.isEmpty()) return;
    const QFont font = ti.font();
    // Logical units per inch vertically, the same value metric reports: dpi 96 with window 2100
    // over viewport 794 gives about 253.
    const int dpiY = qMax(1, MulDiv(dpiY_, windowExt_.height(), viewportExt_.height()));
    // A size in points becomes logical units at that resolution, so 10 points give about 35 units.
    const qreal em = font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF() * dpiY / 72.0;

    // Each character's advance as Qt lays the run out, so that playback
    // places every character where it was and never re-flows the text.
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    // Without its cache the layout drops the shaped glyphs when it ends,
    // and every cursorToX below would shape the run again.
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    const int n = int(text.size());
    std::vector<qreal> x(static_cast<size_t>(n) + 1);
    // x[i] is the left edge of character i and x[n] the run's width; without a valid line all are
    // 0.
    for (int i = 0; i <= n; ++i) x[size_t(i)] = line.isValid() ? line.cursorToX(i) : 0;

    // The lengths of the transformed unit axes: the text's horizontal and vertical scale.
    const qreal ux = std::hypot(xform_.m11(), xform_.m12());
    const qreal uy = std::hypot(xform_.m21(), xform_.m22());
    // Escapement is in tenths of a degree counterclockwise, while Qt's y axis points down, hence
    // the sign: a quarter turn with m11 0 and m12 1 gives 90 degrees and escapement 2700.
    const qreal angle = std::atan2(xform_.m12(), xform_.m11()) * 180 / M_PI;
    int escapement = int(std::lround(-angle * 10)) % 3600;
    if (escapement < 0) escapement += 3600;

    syncClip();
    syncModes();
    // fontKey never returns an empty key, so the stock argument is never used.
    selectObject(font_, fontHandle_, fontKey(font, em * uy, escapement), 0);
    // Text takes the pen's colour, written only on change.
    const quint32 color = colorRef(qpen_.color());
    if (textColor_ != color) {
        emitRecord(RecordBuilder(EMR_SETTEXTCOLOR).u32(color).finish());
        textColor_ = color;
    }

    // The reference point is the top of the run, the baseline minus the ascent, mapped to the
    // page.
    const QPointF top = xform_.map(QPointF(p.x(), p.y() - ti.ascent()));
    const qreal height = (ti.ascent() + ti.descent()) * uy;
    std::vector<qint32> dx(static_cast<size_t>(n));
    // Advances are differences of rounded positions, so rounding never adds up: positions 0, 5.4
    // and 10.8 give 5 and 6, ending at 11 where the run ends.
    for (int i = 0; i < n; ++i)
        dx[size_t(i)] = roundCoord(x[size_t(i) + 1] * ux) - roundCoord(x[size_t(i)] * ux);
    const qreal width = x[size_t(n)] * ux;
    // mapRect gives the box around the turned rectangle, so rotated text stays inside the bounds.
    const QRectF area = xform_.mapRect(QRectF(p.x(), p.y() - ti.ascent(), x[size_t(n)],
                                              ti.ascent() + ti.descent()));
    const QRect dev = deviceBounds(area);
    addBounds(dev);

    const quint32 stringBytes = quint32(n) * 2;
    // The string is padded to 4 bytes before the advances: 3 characters take 6 bytes, so the
    // advances start 8 bytes after the fixed part.
    const quint32 offDx = kExtTextOutFixed + ((stringBytes + 3) & ~3u);
    // 2540 over the resolution is hundredths of a millimetre per reference pixel; viewport over
    // window turns it into per logical unit, and dividing by the text's scale gives the record's
    // scale fields.
    const qreal mm100X = 2540.0 / dpiX_ / ux * viewportExt_.width() / windowExt_.width();
    const qreal mm100Y = 2540.0 / dpiY_ / uy * viewportExt_.height() / windowExt_.height();
    RecordBuilder b = polyRecord(EMR_EXTTEXTOUTW, dev);
    b.u32(GM_COMPATIBLE).f32(float(mm100X)).f32(float(mm100Y));
    b.i32(roundCoord(top.x())).i32(roundCoord(top.y()));
    // Character count, string right after the fixed part, and options 0, so the rectangle below
    // neither clips nor fills.
    b.u32(quint32(n)).u32(kExtTextOutFixed).u32(0);
    b.i32(roundCoord(top.x())).i32(roundCoord(top.y()))
        .i32(roundCoord(top.x() + width)).i32(roundCoord(top.y() + height));
    b.u32(offDx);
    // UTF-16 code units, then zero padding up to the advances' offset.
    for (QChar c : text) b.u16(c.unicode());
    while (b.size() < int(offDx)) b.u8(0);
    for (qint32 d : dx) b.i32(d);
    emitRecord(b.finish());
}

// ---- the page -----------------------------------------------------------

QByteArray EmfPaintEngine::bits() const {
    // Creator and title, each ending in a zero, with one more zero closing the description.
    QString description = creator_ + QChar(0) + title_ + QChar(0) + QChar(0);
    const quint32 descChars = quint32(description.size());
    // Two bytes a character, rounded up to 4: 28 characters give 56 bytes.
    const quint32 descBytes = (descChars * 2 + 3) & ~3u;
    const quint32 headerSize = kHeaderSize + descBytes;
    const quint32 total = headerSize + quint32(body_.size()) + kEofSize;

    // The frame in hundredths of a millimetre: 794 pixels at 96 dpi give 21002.
    const int w100 = MulDiv(extent_.width(), 2540, dpiX_);
    const int h100 = MulDiv(extent_.height(), 2540, dpiY_);
    // With nothing drawn the bounds are (0,0)-(-1,-1), whose right lies left of its left.
    const QRect b = bounds_.isNull() ? QRect(QPoint(0, 0), QPoint(-1, -1)) : bounds_;
    RecordBuilder h(EMR_HEADER);
    h.i32(b.left()).i32(b.top()).i32(b.right()).i32(b.bottom());
    h.i32(0).i32(0).i32(w100).i32(h100);
    // The record count adds the header and the end record to the body's records.
    h.u32(kSignature).u32(kVersion).u32(total).u32(records_ + 2);
    // The handle count is nextHandle_, counting the metafile's own slot 0, held to the 16-bit
    // field.
    h.u16(quint16(qMin<quint32>(0xFFFF, nextHandle_))).u16(0);
    // Description length in characters, its offset right after the fixed header, and no palette.
    h.u32(descChars).u32(kHeaderSize).u32(0);
    h.i32(extent_.width()).i32(extent_.height());
    // Size in millimetres, pixels times 25.4 over dpi: 794 pixels at 96 dpi give 210, and at least
    // 1.
    h.i32(qMax(1, MulDiv(extent_.width(), 254, dpiX_ * 10)))
        .i32(qMax(1, MulDiv(extent_.height(), 254, dpiY_ * 10)));
    h.u32(0).u32(0).u32(0);
    // The same size in micrometres.
    h.i32(MulDiv(extent_.width(), 25400, dpiX_)).i32(MulDiv(extent_.height(), 25400, dpiY_));
    for (QChar c : description) h.u16(c.unicode());
    QByteArray out = h.finish();
    out.reserve(total);
    out.append(body_);
    // An end record with no palette entries.
    out.append(RecordBuilder(EMR_EOF).u32(0).u32(16).u32(kEofSize).finish());
    return out;
}

// ---- the device ---------------------------------------------------------

EmfPaintDevice::EmfPaintDevice(QSize extent, int dpiX, int dpiY, const QString& creator,
                               const QString& title)
    : engine_(std::make_unique<EmfPaintEngine>(extent, dpiX, dpiY, creator, title)) {}

// Defined here, where EmfPaintEngine is a complete type, so the unique_ptr can delete it.
EmfPaintDevice::~EmfPaintDevice() = default;

void EmfPaintDevice::setMapping(QSize windowExtent, QSize viewportExtent, QPoint viewportOrigin) {
    engine_->setMapping(windowExtent, viewportExtent, viewportOrigin);
}

QSize EmfPaintDevice::extent() const {
    return engine_->extent_;
}
int EmfPaintDevice::referenceDpiX() const {
    return engine_->dpiX_;
}
int EmfPaintDevice::referenceDpiY() const {
    return engine_->dpiY_;
}

QByteArray EmfPaintDevice::metafileBits() const {
    // While a painter is still active on the device the result is empty; callers end the painter
    // first.
    if (engine_->isActive()) return {};
    return engine_->bits();
}

QPaintEngine* EmfPaintDevice::paintEngine() const {
    return engine_.get();
}

// Width and height are the window extent, so the painter's coordinates are the page's logical
// units; the millimetre size comes from the reference pixels.
int EmfPaintDevice::metric(PaintDeviceMetric metric) const {
    const EmfPaintEngine& e = *engine_;
    switch (metric) {
    case PdmWidth: return e.windowExt_.width();
    case PdmHeight: return e.windowExt_.height();
    case PdmWidthMM: return qMax(1, MulDiv(e.extent_.width(), 254, e.dpiX_ * 10));
    case PdmHeightMM: return qMax(1, MulDiv(e.extent_.height(), 254, e.dpiY_ * 10));
    case PdmNumColors: return INT_MAX;
    case PdmDepth: return 32;
    // Logical units per inch: fonts given in points take their size in
    // the page's units.
    case PdmDpiX:
    // Logical units per inch, reference dpi times window over viewport: 96 dpi with window 2100
    // over viewport 794 gives 253.
    case PdmPhysicalDpiX: return qMax(1, MulDiv(e.dpiX_, e.windowExt_.width(), e.viewportExt_.width()));
    case PdmDpiY:
    case PdmPhysicalDpiY:
        return qMax(1, MulDiv(e.dpiY_, e.windowExt_.height(), e.viewportExt_.height()));
    case PdmDevicePixelRatio: return 1;
    case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
    }
    // Metrics not listed report 0.
    return 0;
}

}  // namespace tandex::print
