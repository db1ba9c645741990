// Playback keeps the device context that a metafile's records change: the
// mapping mode with its extents and origins, the world transform, the
// selected objects, colours, modes, the clip (in reference pixels, as
// the records' regions are) and the save stack. Geometry is drawn in the
// page's logical coordinates with the painter's world transform set to
// world × mapping × frame-to-target; text is drawn in target pixels, a
// character cluster at a time at the place its recorded advances give,
// so that it never re-flows.
//
// Every read goes through the record's own bounds checks, and the walk
// runs once without a painter when the player is made: a page that would
// fail does so before anything is drawn.

#include "ui/print/emf_player.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTextBoundaryFinder>
#include <QTextLayout>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <variant>
#include <vector>

#include "ui/print/emf_records.h"

namespace tandex::print {

using namespace emf;

namespace {

// Text whose characters are smaller or larger than this many target
// pixels is not drawn: it could not be read, or no page holds it.
constexpr qreal kMinTextPixels = 0.5;
// Both bounds are compared with the em size in target pixels; the test is written so that a NaN
// size also fails and the text is skipped.
constexpr qreal kMaxTextPixels = 20000;
// The largest bitmap a record may make: more is not drawn.
constexpr qint64 kMaxBitmapPixels = qint64(64) << 20;
// "Everything" for clip arithmetic, in reference pixels.
constexpr qreal kHuge = 1 << 27;
// A clip path with more elements than this is replaced by its bounding rectangle once it has been
// combined.
constexpr int kMaxClipElements = 4096;
// A dash pattern whose period is shorter than this many target pixels
// cannot show its dashes: the line is drawn solid.
constexpr qreal kMinDashPeriodPixels = 2;
// Smoothing a wide stroke costs about its vertices times its width squared
// in target pixels; past this the stroke is drawn without smoothing, which
// costs about its vertices times its width.
constexpr qreal kMaxSmoothStrokeCost = 12e6;
// A path with more dashes than this has its dashes cut here, and only
// those the visible page can show are stroked.
constexpr qreal kMaxDashes = 4096;
// When a dashed path's length in logical units divided by its dash period exceeds this, the pen is
// drawn solid.
constexpr qreal kMaxDashPeriods = 1e11;

// The colour reference holds red in the low byte, green in the next and blue in the third; the top
// byte is ignored. For example, 0x00FF8040 gives red 0x40, green 0x80 and blue 0xFF.
QColor fromColorRef(quint32 c) {
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// A pen as the records describe it. It is turned into a QPen only when drawing, because its width
// in target pixels depends on the transforms in force at that moment.
struct Pen {
    bool null = false;
    // A cosmetic pen is always drawn one target pixel wide, whatever the mapping.
    bool cosmetic = true;
    qreal width = 0;  // logical units for a geometric pen
    QColor color = Qt::black;
    Qt::PenStyle style = Qt::SolidLine;
    Qt::PenCapStyle cap = Qt::RoundCap;
    Qt::PenJoinStyle join = Qt::RoundJoin;
};

// A brush as the records describe it. A null brush fills nothing; any style other than solid gets
// the background colour behind it when the background mode is opaque.
struct Brush {
    bool null = false;
    QColor color = Qt::white;
    Qt::BrushStyle style = Qt::SolidPattern;
};

// A font as the records describe it. The height keeps its sign, because text() reads a negative
// height as the em and a positive one as the whole cell; the escapement is in tenths of a degree.
struct Font {
    QString family;
    qint32 height = 0;
    qint32 escapement = 0;
    int weight = 400;
    bool italic = false;
    bool underline = false;
    bool strikeOut = false;
};

using Object = std::variant<std::monostate, Pen, Brush, Font>;

// One glyph of a character cluster: its font among those the clusters
// were shaped with, and its place from the cluster's origin on the
// baseline.
struct ClusterGlyph {
    // The position in the shaper's font list (rawFonts_) of the font this glyph is drawn with.
    int font;
    quint32 index;
    QPointF offset;
};

// The drawing state that records change. SAVEDC pushes a copy of it and RESTOREDC pops one, so
// every member here is saved and restored together.
struct DC {
    quint32 mapMode = MM_TEXT;
    QPointF windowOrg, viewportOrg;
    // The extents start at 1 by 1 so that the anisotropic scale viewportExt / windowExt is never
    // divided by zero; the setters also ignore zero extents.
    QSizeF windowExt{1, 1}, viewportExt{1, 1};
    QTransform world;
    Pen pen;
    Brush brush;
    Font font;
    QColor textColor = Qt::black;
    QColor bkColor = Qt::white;
    quint32 bkMode = BK_OPAQUE;
    quint32 textAlign = 0;
    quint32 fillMode = ALTERNATE;
    std::optional<QPainterPath> clip;  // reference pixels; none = everything
    QPointF current;                   // logical
};

}  // namespace

// Plays one page, or only checks it when the painter is null. Every record is read through need()
// and the readers built on it, which compare offsets with the current record's size and throw
// EEmfError on failure.
class EmfPlayback {
public:
    // With a null painter the constructor returns at once: the walk reads and checks every record,
    // but drawing() stays false and nothing that needs the painter runs.
    EmfPlayback(const EmfPlayer& player, QPainter* painter, const QRectF& target)
        : player_(player), data_(player.page_.constData()), p_(painter),
          objects_(player.handles_) {
        if (!p_) return;
        base_ = p_->worldTransform();
        const QTransform device = p_->deviceTransform();
        bool invertible = false;
        const QTransform baseInverse = base_.inverted(&invertible);
        // viewport_ is the painter's window-to-viewport part (the device transform with the world
        // transform taken out). Setting the world transform to X times viewportInverse_ therefore
        // makes the device transform exactly X, which lets text and page fills be given in device
        // pixels.
        viewport_ = invertible ? baseInverse * device : QTransform();
        viewportInverse_ = viewport_.inverted(&invertible);
        if (!invertible) viewportInverse_ = QTransform();
        // The caller's clip is kept in the painter's coordinates under base_. applyClip reinstates
        // it under base_ before intersecting the page's own clip.
        originalClip_ = p_->hasClipping() ? std::optional(p_->clipPath()) : std::nullopt;

        // The frame's corners come from the file: 64-bit widths.
        const QRect f = player.frame_;
        // The frame is in hundredths of a millimetre; multiplying by devicePerMm100_ gives the
        // frame in reference pixels, the space in which the records' clip regions and paths are
        // held.
        const QRectF frameDev(f.left() * player.devicePerMm100_.width(),
                              f.top() * player.devicePerMm100_.height(),
                              qreal(qint64(f.right()) - f.left()) * player.devicePerMm100_.width(),
                              qreal(qint64(f.bottom()) - f.top()) * player.devicePerMm100_.height());
        // A frame with zero or negative size cannot be scaled onto the target, so the page then
        // draws nothing; the walk still checks every record.
        if (frameDev.width() > 0 && frameDev.height() > 0) {
            // frame_ maps reference pixels onto the target rectangle. For example, a frame 2000
            // pixels wide drawn into a target 500 wide gives sx = 0.25, and the frame's left edge
            // lands on target.left().
            const qreal sx = target.width() / frameDev.width();
            const qreal sy = target.height() / frameDev.height();
            frame_ = QTransform(sx, 0, 0, sy, target.left() - frameDev.left() * sx,
                                target.top() - frameDev.top() * sy);
            const QRectF device(0, 0, p_->device()->width(), p_->device()->height());
            // The target as the device shows it, cut to the device's pixel rectangle. planStroke
            // uses it to judge how much of a wide stroke can show, and the CoversPage plan fills
            // it.
            visiblePage_ = p_->deviceTransform().mapRect(target.normalized()).intersected(device);
        } else {
            drawable_ = false;
        }
    }

    void run();

private:
    // ---- reading ----
    [[noreturn]] void fail(const QString& what) const {
        // index_, type_ and offset_ always describe the record being read, so a message names the
        // exact record at fault.
        throw EEmfError(QStringLiteral("Page record %1 (type %2) at offset %3: %4")
                            .arg(index_).arg(type_).arg(offset_).arg(what));
    }
    // Every read in a record goes through here: the field's end offset must not pass the size the
    // record declares. The walk has already checked that this size fits inside the page.
    void need(qint64 bytes) const {
        if (bytes > size_) fail(QStringLiteral("the record is too short for its fields"));
    }
    quint32 u32(qint64 off) const {
        need(off + 4);
        return U32At(rec_ + off);
    }
    qint32 i32(qint64 off) const {
        need(off + 4);
        return I32At(rec_ + off);
    }
    float f32(qint64 off) const {
        need(off + 4);
        return F32At(rec_ + off);
    }
    // A POINTL: two signed 32-bit coordinates, x then y.
    QPointF point(qint64 off) const { return QPointF(i32(off), i32(off + 4)); }
    // A RECTL is given by its corners, left, top, right and bottom. The callers normalize it where
    // an inverted rectangle would matter.
    QRectF rectl(qint64 off) const {
        const qreal l = i32(off), t = i32(off + 4), r = i32(off + 8), b = i32(off + 12);
        return QRectF(QPointF(l, t), QPointF(r, b));
    }
    // An area inside the record: offset and length from the record's fields.
    void needArea(quint32 off, qint64 length, const char* what) const {
        // length is the sum of a 32-bit offset and a length that may have been computed in 64
        // bits, so neither can wrap. A negative length is refused as well.
        if (qint64(off) + length > size_ || length < 0)
            fail(QStringLiteral("the %1 lies outside the record").arg(QLatin1String(what)));
    }
    quint32 objectIndex(qint64 off) const {
        const quint32 ih = u32(off);
        // Index 0 belongs to no object, and any index at or past the handle count given in the
        // header is refused. The object table was sized from that count when the walk began.
        if (ih == 0 || ih >= objects_.size())
            fail(QStringLiteral("object index %1 is out of range (the header has %2 handles)")
                     .arg(ih).arg(objects_.size()));
        return ih;
    }

    // ---- transforms ----
    QTransform pageTransform() const;
    // Qt applies the leftmost factor first, so a logical point goes through the world transform,
    // then the mapping mode, then frame to target, then the caller's own world transform.
    QTransform geometry() const { return dc_.world * pageTransform() * frame_ * base_; }
    // This is the space of clip regions and recorded paths: logical units taken through the world
    // transform and the mapping mode, but not yet onto the target.
    QTransform logicalToReference() const { return dc_.world * pageTransform(); }

    // ---- drawing ----
    bool drawing() const { return p_ && drawable_; }
    void applyClip();
    void prepare(bool withPen, bool withBrush);
    QPen qpen() const;
    enum class StrokePlan { Smooth, Aliased, CoversPage, Dashes };
    StrokePlan planStroke(const QPainterPath& path, QPen& pen, QPainterPath* dashes) const;
    static QPainterPath dashesInReach(const QList<QPolygonF>& pieces, const QList<qreal>& pattern, qreal width,
                                      const QRectF& reach);
    QBrush qbrush() const;
    void drawShape(const QPainterPath& path, bool fill, bool stroke);
    void polys(bool sixteen, bool closed, bool multi);
    void polyTo(bool sixteen, bool bezier);
    void bezier(bool sixteen);
    void text();
    const std::vector<ClusterGlyph>& shapedCluster(const QString& cluster);
    void stretchDIBits();
    void blt(bool stretch);
    void selectClipRegion();
    void combineClip(const QPainterPath& area, quint32 mode);
    void drawImage(const QRectF& dest, QImage image, QRectF source);
    QImage dib(quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, quint32 usage,
               bool* bottomUp);
    void setWorld(const QTransform& t, quint32 mode);

    const EmfPlayer& player_;
    // Points at the page's bytes and is valid for as long as the player lives; rec_ always points
    // inside it.
    const char* data_;
    QPainter* p_;
    bool drawable_ = true;
    // base_ is the caller's world transform when playback starts. viewport_ and viewportInverse_
    // convert between it and device pixels, and frame_ maps reference pixels onto the target.
    QTransform base_, viewport_, viewportInverse_, frame_;
    QRectF visiblePage_;  // the part of the page the device shows, in its pixels
    std::optional<QPainterPath> originalClip_;

    // Begins as a copy of the player's handle table. Each create record overwrites its slot;
    // selecting an object copies it into dc_, so deleting the slot later leaves the selection
    // unchanged.
    std::vector<Object> objects_;
    DC dc_;
    // The SAVEDC stack; RESTOREDC cuts it back to the level it restores.
    std::vector<DC> saved_;
    // Built while inPath_ is set: drawShape adds each figure already mapped into reference pixels.
    // The path records that fill, stroke or clip with it consume it.
    std::optional<QPainterPath> path_;  // being built, reference pixels
    bool inPath_ = false;
    // The clip last handed to the painter, compared with dc_.clip so that unchanged clips are not
    // set again for every figure.
    std::optional<QPainterPath> appliedClip_;
    bool clipApplied_ = false;

    // The clusters shaped in the painter's current font: a page repeats
    // few of them many times.
    QFont shapedFont_;
    // The raw fonts met while shaping clusters. ClusterGlyph::font indexes into this list, so the
    // list is cleared together with shaped_ whenever the font changes.
    std::vector<QRawFont> rawFonts_;
    QHash<QString, std::vector<ClusterGlyph>> shaped_;
    // Buffers for the glyph run being collected, reused from one record to the next and emptied
    // each time a run is drawn.
    std::vector<quint32> glyphIndexes_;
    std::vector<QPointF> glyphPositions_;

    const char* rec_ = nullptr;
    qint64 size_ = 0;
    quint32 type_ = 0;
    qint64 offset_ = 0;
    // The record's ordinal on the page, counting the header as the first record.
    int index_ = 0;
};

// ---- header -------------------------------------------------------------

EmfPlayer::EmfPlayer(const QByteArray& page) : page_(page) {
    // The header's checks come before any field is read: the size check makes every fixed offset
    // below valid, and the byte count must equal the page exactly.
    const qint64 length = page_.size();
    const char* d = page_.constData();
    // The lambda always throws, so control never goes past a failed check.
    auto fault = [](const QString& what) { throw EEmfError(QStringLiteral("The page header ") + what); };
    if (length < kMinHeaderSize) fault(QStringLiteral("is truncated (%1 bytes)").arg(length));
    if (U32At(d) != EMR_HEADER) fault(QStringLiteral("is missing: the first record has type %1").arg(U32At(d)));
    if (U32At(d + kHdrSignature) != kSignature) fault(QStringLiteral("has a wrong signature"));
    const quint32 headerSize = U32At(d + 4);
    // The header size must be a multiple of 4 and lie between the minimum header size and the page
    // length. The description and extension checks below are made against it.
    if (headerSize < kMinHeaderSize || headerSize % 4 || headerSize > length)
        fault(QStringLiteral("size %1 does not fit the page of %2 bytes").arg(headerSize).arg(length));
    const quint32 bytes = U32At(d + kHdrBytes);
    if (bytes != length)
        fault(QStringLiteral("gives the page as %1 bytes, but it has %2").arg(bytes).arg(length));
    auto rect = [&](int off) {
        return QRect(QPoint(I32At(d + off), I32At(d + off + 4)), QPoint(I32At(d + off + 8), I32At(d + off + 12)));
    };
    frame_ = rect(kHdrFrame);
    handles_ = U16At(d + kHdrHandles);

    const quint32 descChars = U32At(d + kHdrDescriptionCount);
    const quint32 descOff = U32At(d + kHdrDescriptionOffset);
    if (descChars) {
        // The description is counted in UTF-16 units of two bytes each and must lie inside the
        // header, after its fixed part.
        if (descOff < kMinHeaderSize || qint64(descOff) + qint64(descChars) * 2 > headerSize)
            fault(QStringLiteral("has a description outside the header"));
        QString desc;
        desc.reserve(qsizetype(descChars));
        for (quint32 i = 0; i < descChars; ++i) desc.append(QChar(U16At(d + descOff + 2 * i)));
        // The description holds NUL-separated strings: the first is taken as the creator and the
        // second as the title. A missing part yields an empty string.
        const QStringList parts = desc.split(QChar(0));
        creator_ = parts.value(0);
        title_ = parts.value(1);
    }

    // Reference pixels per 0.01 mm: the micrometre extension is exact,
    // the millimetres are what every writer fills.
    qint32 devW = I32At(d + kHdrDevice), devH = I32At(d + kHdrDevice + 4);
    qreal mmW = I32At(d + kHdrMillimeters), mmH = I32At(d + kHdrMillimeters + 4);
    // The extensions are there when the header is long enough and the
    // description does not sit where they would be.
    if (headerSize >= kHeaderSize && (descChars == 0 || descOff >= kHeaderSize)) {
        const qint32 umW = I32At(d + kHdrMicrometers), umH = I32At(d + kHdrMicrometers + 4);
        if (umW > 0 && umH > 0) mmW = umW / 1000.0, mmH = umH / 1000.0;
    }
    // For example, a device 1920 pixels wide and 508 mm across gives 1920 / 50800, about 0.0378
    // reference pixels per 0.01 mm. If any size is missing or not positive, a 96 dpi device is
    // assumed instead.
    if (devW > 0 && devH > 0 && mmW > 0 && mmH > 0)
        devicePerMm100_ = QSizeF(devW / (mmW * 100), devH / (mmH * 100));
    else
        devicePerMm100_ = QSizeF(96 / 2540.0, 96 / 2540.0);

    // A checking walk without a painter. Every record error is thrown here, so a player that was
    // built can be played without failing part-way through a page.
    EmfPlayback(*this, nullptr, QRectF()).run();
}

QSize EmfPlayer::naturalSize(qreal dpiX, qreal dpiY) const {
    // The frame is in hundredths of a millimetre, of which an inch holds 2540. For example, a
    // frame 21000 wide (210 mm) at 300 dpi gives 21000 × 300 / 2540 ≈ 2480.3, which rounds to
    // 2480. Each side is bounded to between 0 and a million pixels.
    const qreal w = qBound(0.0, qreal(qint64(frame_.right()) - frame_.left()) * dpiX / 2540.0, 1e6);
    const qreal h = qBound(0.0, qreal(qint64(frame_.bottom()) - frame_.top()) * dpiY / 2540.0, 1e6);
    return QSize(int(std::lround(w)), int(std::lround(h)));
}

void EmfPlayer::play(QPainter& painter, const QRectF& target) const {
    // Playback changes the painter's world transform, clip, pen, brush, font and render hints. The
    // save here and the restore on both paths keep these from reaching the caller, even when a
    // record throws.
    painter.save();
    try {
        EmfPlayback(*this, &painter, target).run();
    } catch (...) {
        painter.restore();
        throw;
    }
    painter.restore();
}

// ---- the walk -----------------------------------------------------------

void EmfPlayback::run() {
    const qint64 length = player_.page_.size();
    // The first record follows the header, whose size the player's constructor has already checked
    // against the page.
    qint64 pos = U32At(data_ + 4);
    index_ = 1;
    while (true) {
        ++index_;
        offset_ = pos;
        type_ = 0;
        // Fewer than 8 bytes cannot hold a record's type and size, so a page that runs out without
        // an end record fails here. rec_ is cleared first so that no reader runs on it.
        if (length - pos < 8) {
            rec_ = nullptr;
            throw EEmfError(QStringLiteral("Page record %1 at offset %2: the page ends before its end record")
                                .arg(index_).arg(pos));
        }
        rec_ = data_ + pos;
        type_ = U32At(rec_);
        const quint32 size = U32At(rec_ + 4);
        if (size < 8) fail(QStringLiteral("size %1 is smaller than a record").arg(size));
        if (size % 4) fail(QStringLiteral("size %1 is not a multiple of 4").arg(size));
        // Compared as length − pos, which has already been checked to be at least 8, so a large
        // 32-bit size cannot overflow the sum.
        if (size > length - pos) fail(QStringLiteral("size %1 runs past the end of the page").arg(size));
        size_ = size;
        // pos moves on before the switch, so a record that only breaks out of the switch still
        // advances the walk.
        pos += size;

        switch (type_) {
        case EMR_EOF:
            // The end record must finish the page exactly; trailing bytes are an error.
            if (pos != length) fail(QStringLiteral("the end record is followed by more data"));
            return;
        case EMR_HEADER: fail(QStringLiteral("a second header"));

        case EMR_SETMAPMODE: {
            const quint32 m = u32(8);
            // An out-of-range mode is ignored and the current mode stays.
            if (m >= MM_TEXT && m <= MM_ANISOTROPIC) dc_.mapMode = m;
            break;
        }
        case EMR_SETWINDOWEXTEX:
            // A zero extent would make pageTransform divide by zero, so a record that carries one
            // is ignored as a whole.
            if (i32(8) && i32(12)) dc_.windowExt = QSizeF(i32(8), i32(12));
            break;
        case EMR_SETWINDOWORGEX: dc_.windowOrg = point(8); break;
        case EMR_SETVIEWPORTEXTEX:
            if (i32(8) && i32(12)) dc_.viewportExt = QSizeF(i32(8), i32(12));
            break;
        case EMR_SETVIEWPORTORGEX: dc_.viewportOrg = point(8); break;
        case EMR_SCALEVIEWPORTEXTEX:
        case EMR_SCALEWINDOWEXTEX: {
            // The extent is multiplied by numerator / denominator on each axis. For example, a
            // window extent of 100 by 100 scaled by 2/1 and 1/2 becomes 200 by 50. Any zero term
            // leaves the extent unchanged.
            const qreal xn = i32(8), xd = i32(12), yn = i32(16), yd = i32(20);
            if (xn == 0 || xd == 0 || yn == 0 || yd == 0) break;
            QSizeF& ext = type_ == EMR_SCALEVIEWPORTEXTEX ? dc_.viewportExt : dc_.windowExt;
            ext = QSizeF(ext.width() * xn / xd, ext.height() * yn / yd);
            break;
        }
        case EMR_SETWORLDTRANSFORM:
            // The six floats are the matrix's m11, m12, m21, m22, dx and dy, in the same order as
            // QTransform's constructor takes them.
            setWorld(QTransform(f32(8), f32(12), f32(16), f32(20), f32(24), f32(28)), MWT_SET);
            break;
        case EMR_MODIFYWORLDTRANSFORM:
            setWorld(QTransform(f32(8), f32(12), f32(16), f32(20), f32(24), f32(28)), u32(32));
            break;

        case EMR_SETBKMODE: dc_.bkMode = u32(8); break;
        case EMR_SETBKCOLOR: dc_.bkColor = fromColorRef(u32(8)); break;
        case EMR_SETTEXTCOLOR: dc_.textColor = fromColorRef(u32(8)); break;
        case EMR_SETTEXTALIGN: dc_.textAlign = u32(8); break;
        case EMR_SETPOLYFILLMODE: dc_.fillMode = u32(8); break;
        case EMR_MOVETOEX: dc_.current = point(8); break;

        case EMR_SAVEDC:
            // A stack deeper than the page has records cannot be restored
            // anyway; the bound keeps a hostile page small.
            if (saved_.size() < 4096) saved_.push_back(dc_);
            break;
        case EMR_RESTOREDC: {
            const qint32 rel = i32(8);
            // A negative value counts back from the top of the stack; a positive one is an
            // absolute level starting at 1. With three saved states, −1 restores saved_[2] and
            // leaves two; 1 restores saved_[0] and leaves none. A level outside the stack is
            // ignored.
            qint64 level = rel < 0 ? qint64(saved_.size()) + rel : qint64(rel) - 1;
            if (level < 0 || level >= qint64(saved_.size())) break;
            dc_ = saved_[size_t(level)];
            saved_.resize(size_t(level));
            break;
        }

        case EMR_CREATEPEN: {
            const quint32 ih = objectIndex(8);
            Pen pen;
            const quint32 style = u32(12);
            const qint32 width = i32(16);
            pen.color = fromColorRef(u32(24));
            pen.null = (style & PS_STYLE_MASK) == PS_NULL;
            // A width of 0 or 1 is drawn as a one-pixel cosmetic line. A negative width is clamped
            // to 0.
            pen.cosmetic = width <= 1;
            pen.width = qMax(0, width);
            switch (style & PS_STYLE_MASK) {
            case PS_DASH: pen.style = Qt::DashLine; break;
            case PS_DOT: pen.style = Qt::DotLine; break;
            case PS_DASHDOT: pen.style = Qt::DashDotLine; break;
            case PS_DASHDOTDOT: pen.style = Qt::DashDotDotLine; break;
            default: break;
            }
            objects_[ih] = pen;
            break;
        }
        case EMR_EXTCREATEPEN: {
            const quint32 ih = objectIndex(8);
            Pen pen;
            const quint32 style = u32(28);
            const quint32 width = u32(32);
            const quint32 brushStyle = u32(36);
            pen.color = fromColorRef(u32(40));
            // A pen whose brush style is null draws nothing, just as a null pen style does.
            pen.null = (style & PS_STYLE_MASK) == PS_NULL || brushStyle == BS_NULL;
            pen.cosmetic = !(style & PS_GEOMETRIC);
            // The geometric flag decides the width: without it the pen is cosmetic and any
            // recorded width is dropped.
            pen.width = pen.cosmetic ? 0 : qreal(width);
            switch (style & PS_STYLE_MASK) {
            case PS_DASH:
            case 7:  // user style
                pen.style = Qt::DashLine;
                break;
            case PS_DOT: pen.style = Qt::DotLine; break;
            case PS_DASHDOT: pen.style = Qt::DashDotLine; break;
            case PS_DASHDOTDOT: pen.style = Qt::DashDotDotLine; break;
            default: break;
            }
            switch (style & PS_ENDCAP_MASK) {
            case PS_ENDCAP_SQUARE: pen.cap = Qt::SquareCap; break;
            case PS_ENDCAP_FLAT: pen.cap = Qt::FlatCap; break;
            default: break;
            }
            switch (style & PS_JOIN_MASK) {
            case PS_JOIN_BEVEL: pen.join = Qt::BevelJoin; break;
            case PS_JOIN_MITER: pen.join = Qt::MiterJoin; break;
            default: break;
            }
            objects_[ih] = pen;
            break;
        }
        case EMR_CREATEBRUSHINDIRECT: {
            const quint32 ih = objectIndex(8);
            Brush brush;
            const quint32 style = u32(12);
            brush.color = fromColorRef(u32(16));
            const quint32 hatch = u32(20);
            brush.null = style == BS_NULL;
            if (style == BS_HATCHED) {
                static const Qt::BrushStyle hatches[] = {Qt::HorPattern,   Qt::VerPattern,
                                                         Qt::FDiagPattern, Qt::BDiagPattern,
                                                         Qt::CrossPattern, Qt::DiagCrossPattern};
                // A hatch index past the six known hatches gives a solid brush of the same colour.
                brush.style = hatch < 6 ? hatches[hatch] : Qt::SolidPattern;
            }
            objects_[ih] = brush;
            break;
        }
        case 93:  // EMR_CREATEMONOBRUSH
        case 94: {  // EMR_CREATEDIBPATTERNBRUSHPT: a pattern shows as gray
            const quint32 ih = objectIndex(8);
            Brush brush;
            brush.color = Qt::gray;
            objects_[ih] = brush;
            break;
        }
        case 49: {  // EMR_CREATEPALETTE: only its handle matters here
            // The slot is emptied, so selecting this handle later leaves the pen, brush and font
            // unchanged.
            objects_[objectIndex(8)] = std::monostate();
            break;
        }
        case EMR_EXTCREATEFONTINDIRECTW: {
            const quint32 ih = objectIndex(8);
            // The whole font structure must fit in the record before the flag bytes at 32 to 34
            // are read straight from rec_ without a separate check.
            need(12 + kLogFontSize);
            Font font;
            font.height = i32(12);
            font.escapement = i32(20);
            font.weight = i32(28);
            font.italic = rec_[32] != 0;
            font.underline = rec_[33] != 0;
            font.strikeOut = rec_[34] != 0;
            for (int i = 0; i < kFaceNameChars; ++i) {
                const quint16 c = U16At(rec_ + 40 + 2 * i);
                // The face name ends at its first NUL or after kFaceNameChars units, whichever
                // comes first.
                if (!c) break;
                font.family.append(QChar(c));
            }
            objects_[ih] = font;
            break;
        }
        case EMR_SELECTOBJECT: {
            const quint32 ih = u32(8);
            // Stock objects are not in the handle table: the flag bit marks them, and each one
            // builds a fresh default pen or brush with its colour set. Stock indexes 10 through 17
            // reset the font to its defaults; any other stock index changes nothing.
            if (ih & STOCK_OBJECT) {
                const quint32 stock = ih & ~STOCK_OBJECT;
                Brush b;
                Pen p;
                switch (stock) {
                case WHITE_BRUSH: dc_.brush = b; break;
                case LTGRAY_BRUSH: b.color = QColor(0xC0, 0xC0, 0xC0), dc_.brush = b; break;
                case GRAY_BRUSH: b.color = QColor(0x80, 0x80, 0x80), dc_.brush = b; break;
                case DKGRAY_BRUSH: b.color = QColor(0x40, 0x40, 0x40), dc_.brush = b; break;
                case BLACK_BRUSH: b.color = Qt::black, dc_.brush = b; break;
                case NULL_BRUSH: b.null = true, dc_.brush = b; break;
                case DC_BRUSH: dc_.brush = b; break;
                case WHITE_PEN: p.color = Qt::white, dc_.pen = p; break;
                case BLACK_PEN:
                case DC_PEN: dc_.pen = p; break;
                case NULL_PEN: p.null = true, dc_.pen = p; break;
                default:
                    if (stock >= 10 && stock <= 17) dc_.font = Font();
                    break;
                }
                break;
            }
            const quint32 i = objectIndex(8);
            // An emptied or palette slot matches none of these types and leaves the state as it
            // was.
            if (const Pen* pen = std::get_if<Pen>(&objects_[i])) dc_.pen = *pen;
            else if (const Brush* brush = std::get_if<Brush>(&objects_[i])) dc_.brush = *brush;
            else if (const Font* font = std::get_if<Font>(&objects_[i])) dc_.font = *font;
            break;
        }
        case EMR_DELETEOBJECT: objects_[objectIndex(8)] = std::monostate(); break;

        case EMR_INTERSECTCLIPRECT:
        case EMR_EXCLUDECLIPRECT: {
            QPainterPath area;
            // The rectangle is mapped as a polygon, so under a rotated world transform the clip
            // gets the rotated outline, not a bounding box.
            area.addPolygon(logicalToReference().map(QPolygonF(rectl(8))));
            area.closeSubpath();
            combineClip(area, type_ == EMR_INTERSECTCLIPRECT ? RGN_AND : RGN_DIFF);
            break;
        }
        case EMR_OFFSETCLIPRGN:
            if (dc_.clip) {
                const QTransform t = logicalToReference();
                // Mapping the origin as well and subtracting removes the translation, leaving only
                // the offset vector in reference pixels. With no clip there is nothing to move.
                const QPointF d = t.map(point(8)) - t.map(QPointF(0, 0));
                dc_.clip = dc_.clip->translated(d);
            }
            break;
        case EMR_EXTSELECTCLIPRGN: selectClipRegion(); break;

        case EMR_RECTANGLE:
        case EMR_ELLIPSE:
        case EMR_ROUNDRECT: {
            const QRectF r = rectl(8).normalized();
            QPainterPath path;
            if (type_ == EMR_RECTANGLE) path.addRect(r);
            else if (type_ == EMR_ELLIPSE) path.addEllipse(r);
            else path.addRoundedRect(r, i32(24) / 2.0, i32(28) / 2.0);
            drawShape(path, true, true);
            break;
        }
        case EMR_LINETO: {
            const QPointF to = point(8);
            // The line starts at the current position, and the current position moves to its end
            // before drawing.
            QPainterPath path(dc_.current);
            path.lineTo(to);
            dc_.current = to;
            drawShape(path, false, true);
            break;
        }
        case EMR_SETPIXELV: {
            const QPointF at = point(8);
            if (drawing() && !inPath_) {
                applyClip();
                p_->setWorldTransform(geometry());
                // A zero-width pen is cosmetic, so the pixel is one target pixel whatever the
                // scale.
                p_->setPen(QPen(fromColorRef(u32(16)), 0));
                p_->drawPoint(at);
            }
            break;
        }
        case EMR_POLYGON: polys(false, true, false); break;
        case EMR_POLYGON16: polys(true, true, false); break;
        case EMR_POLYLINE: polys(false, false, false); break;
        case EMR_POLYLINE16: polys(true, false, false); break;
        case EMR_POLYPOLYGON: polys(false, true, true); break;
        case EMR_POLYPOLYGON16: polys(true, true, true); break;
        case EMR_POLYPOLYLINE: polys(false, false, true); break;
        case EMR_POLYPOLYLINE16: polys(true, false, true); break;
        case EMR_POLYLINETO: polyTo(false, false); break;
        case EMR_POLYLINETO16: polyTo(true, false); break;
        case EMR_POLYBEZIERTO: polyTo(false, true); break;
        case EMR_POLYBEZIERTO16: polyTo(true, true); break;
        case EMR_POLYBEZIER: bezier(false); break;
        case EMR_POLYBEZIER16: bezier(true); break;

        case 59:  // EMR_BEGINPATH
            inPath_ = true;
            path_ = QPainterPath();
            break;
        case 60:  // EMR_ENDPATH
            inPath_ = false;
            break;
        case 61:  // EMR_CLOSEFIGURE
            // The figure closed is the last one added to the path, whether or not the path is
            // still being built.
            if (path_) path_->closeSubpath();
            break;
        case 68:  // EMR_ABORTPATH
            inPath_ = false;
            path_.reset();
            break;
        case 62:    // EMR_FILLPATH
        case 63:    // EMR_STROKEANDFILLPATH
        case 64: {  // EMR_STROKEPATH
            // A path is used only after the end-path record, and it is consumed whether or not
            // anything is drawn.
            if (!path_ || inPath_) break;
            const QPainterPath path = *path_;
            path_.reset();
            // The path is in reference pixels: draw it without the logical
            // mapping, but keep the pen's width in logical units.
            if (drawing()) {
                applyClip();
                const QTransform saveWorld = dc_.world;
                const quint32 saveMode = dc_.mapMode;
                const QSizeF we = dc_.windowExt, ve = dc_.viewportExt;
                const QPointF wo = dc_.windowOrg, vo = dc_.viewportOrg;
                const QTransform l2r = logicalToReference();
                // The square root of the absolute determinant is the mean linear scale of logical
                // to reference units. For example, scales of 2 and 3 give √6 ≈ 2.45, so a pen 4
                // logical units wide becomes about 9.8 reference pixels.
                const qreal scale = std::sqrt(std::abs(l2r.determinant()));
                Pen pen = dc_.pen;
                pen.width *= scale;
                // With the identity world transform and MM_TEXT mapping at zero origins,
                // geometry() reduces to frame_ × base_. The path, already in reference pixels, is
                // then drawn onto the target without being mapped a second time.
                dc_.world = QTransform();
                dc_.mapMode = MM_TEXT;
                dc_.windowOrg = dc_.viewportOrg = QPointF();
                std::swap(dc_.pen, pen);
                // The fill-path record fills only, the stroke-path record strokes only, and the
                // stroke-and-fill record does both.
                drawShape(path, type_ != 64, type_ != 62);
                std::swap(dc_.pen, pen);
                dc_.world = saveWorld;
                dc_.mapMode = saveMode;
                dc_.windowExt = we, dc_.viewportExt = ve, dc_.windowOrg = wo, dc_.viewportOrg = vo;
            }
            break;
        }
        case 67: {  // EMR_SELECTCLIPPATH
            if (!path_ || inPath_) break;
            QPainterPath area = *path_;
            path_.reset();
            combineClip(area, u32(8));
            break;
        }

        case EMR_EXTTEXTOUTW: text(); break;
        case EMR_STRETCHDIBITS: stretchDIBits(); break;
        case EMR_BITBLT: blt(false); break;
        case EMR_STRETCHBLT: blt(true); break;
        case EMR_GDICOMMENT: {
            const quint32 cb = u32(8);
            // The comment is only bounds-checked; its contents are not read.
            needArea(12, cb, "comment");
            break;
        }
        default: break;  // records the pages do not need
        }
    }
}

// ---- transforms ---------------------------------------------------------

QTransform EmfPlayback::pageTransform() const {
    // MM_TEXT and any mode not listed keep a scale of 1: one logical unit is one reference pixel.
    qreal sx = 1, sy = 1;
    const QSizeF perMm(player_.devicePerMm100_.width() * 100, player_.devicePerMm100_.height() * 100);
    switch (dc_.mapMode) {
    // The metric and English modes scale by reference pixels per physical unit and flip y, so that
    // y grows upward. For example, at 3.78 reference pixels per mm, MM_LOMETRIC gives sx = 0.378
    // per 0.1 mm and sy = −0.378.
    case MM_LOMETRIC: sx = perMm.width() / 10, sy = -perMm.height() / 10; break;
    case MM_HIMETRIC: sx = perMm.width() / 100, sy = -perMm.height() / 100; break;
    case MM_LOENGLISH: sx = perMm.width() * 0.254, sy = -perMm.height() * 0.254; break;
    case MM_HIENGLISH: sx = perMm.width() * 0.0254, sy = -perMm.height() * 0.0254; break;
    case MM_TWIPS: sx = perMm.width() * 25.4 / 1440, sy = -perMm.height() * 25.4 / 1440; break;
    case MM_ISOTROPIC:
    case MM_ANISOTROPIC:
        sx = dc_.viewportExt.width() / dc_.windowExt.width();
        sy = dc_.viewportExt.height() / dc_.windowExt.height();
        if (dc_.mapMode == MM_ISOTROPIC) {
            // The isotropic mode takes the smaller of the two scales' magnitudes for both axes and
            // keeps each axis's sign. For example, sx = 2 and sy = −0.5 become 0.5 and −0.5.
            const qreal s = qMin(std::abs(sx), std::abs(sy));
            sx = sx < 0 ? -s : s;
            sy = sy < 0 ? -s : s;
        }
        break;
    default: break;
    }
    // The window origin maps onto the viewport origin: x' = viewportOrg.x + (x − windowOrg.x) ×
    // sx, and the same for y.
    return QTransform(sx, 0, 0, sy, dc_.viewportOrg.x() - dc_.windowOrg.x() * sx,
                      dc_.viewportOrg.y() - dc_.windowOrg.y() * sy);
}

void EmfPlayback::setWorld(const QTransform& t, quint32 mode) {
    // A matrix with any infinite or NaN entry is ignored as a whole, so the world transform never
    // holds one.
    for (qreal v : {t.m11(), t.m12(), t.m21(), t.m22(), t.dx(), t.dy()})
        if (!std::isfinite(v)) return;
    switch (mode) {
    case MWT_IDENTITY: dc_.world = QTransform(); break;
    // In Qt's row-vector order, t × world applies t first: the new transform acts before the
    // existing one.
    case MWT_LEFTMULTIPLY: dc_.world = t * dc_.world; break;
    case MWT_RIGHTMULTIPLY: dc_.world = dc_.world * t; break;
    case MWT_SET: dc_.world = t; break;
    default: break;
    }
}

// ---- clip ---------------------------------------------------------------

void EmfPlayback::combineClip(const QPainterPath& area, quint32 mode) {
    // Only drawing needs the clip; the checking walk skips the arithmetic.
    if (!p_) return;
    // kHuge stands for "no clip" when a region has to be combined with one, since an empty clip in
    // dc_ means everything.
    QPainterPath everything;
    everything.addRect(QRectF(-kHuge, -kHuge, 2 * kHuge, 2 * kHuge));
    const QPainterPath current = dc_.clip ? *dc_.clip : everything;
    switch (mode) {
    case RGN_AND: dc_.clip = current.intersected(area); break;
    // An OR with no clip leaves everything, which the region cannot enlarge; the clip stays at the
    // huge rectangle.
    case RGN_OR: dc_.clip = dc_.clip ? current.united(area) : current; break;
    // XOR is computed as the union minus the intersection.
    case RGN_XOR: dc_.clip = current.united(area).subtracted(current.intersected(area)); break;
    case RGN_DIFF: dc_.clip = current.subtracted(area); break;
    case RGN_COPY: dc_.clip = area; break;
    default: break;
    }
    // A region built from very many pieces is kept as its outline: exact
    // clipping of such a page is not worth unbounded path arithmetic.
    if (dc_.clip && dc_.clip->elementCount() > kMaxClipElements) {
        QPainterPath outline;
        outline.addRect(dc_.clip->boundingRect());
        dc_.clip = outline;
    }
}

void EmfPlayback::selectClipRegion() {
    // The region data follows the byte count and mode; needArea confirms that all cb bytes lie
    // inside the record before anything is read from them.
    const quint32 cb = u32(8);
    const quint32 mode = u32(12);
    needArea(16, cb, "region");
    if (cb == 0) {
        // Only a copy of nothing is meaningful: the clip is removed.
        if (mode == RGN_COPY) dc_.clip.reset();
        return;
    }
    if (cb < quint32(kRgnDataHeaderSize)) fail(QStringLiteral("the region's header is truncated"));
    // The rectangle count sits 8 bytes into the region data header. Each rectangle takes 16 bytes,
    // so a count of 3 needs 48 bytes after the header.
    const quint32 count = u32(16 + 8);
    if (qint64(count) * 16 > qint64(cb) - kRgnDataHeaderSize)
        fail(QStringLiteral("the region holds more rectangles than its data"));
    QPainterPath area;
    // Winding fill makes overlapping rectangles add up to a union instead of cancelling each other
    // out.
    area.setFillRule(Qt::WindingFill);
    for (quint32 i = 0; i < count; ++i) area.addRect(rectl(16 + kRgnDataHeaderSize + 16 * qint64(i)).normalized());
    // Simplifying merges the rectangles into one outline. It is done only when drawing, because
    // combineClip does nothing without a painter.
    if (drawing()) area = area.simplified();
    combineClip(area, mode);
}

void EmfPlayback::applyClip() {
    const bool want = dc_.clip.has_value();
    if (!want && !clipApplied_) return;
    // An unchanged clip is not set again: setting a clip path for every figure would repeat the
    // path work on every draw.
    if (want && clipApplied_ && appliedClip_ && *appliedClip_ == *dc_.clip) return;
    if (!want) {
        p_->setWorldTransform(base_);
        // The caller's clip was read under base_, so it is restored under base_ before any page
        // clip is applied.
        if (originalClip_) p_->setClipPath(*originalClip_);
        else p_->setClipping(false);
        clipApplied_ = false;
        appliedClip_.reset();
        return;
    }
    p_->setWorldTransform(base_);
    if (originalClip_) p_->setClipPath(*originalClip_);
    // The page clip is in reference pixels, so frame_ × base_ places it on the target, where it is
    // intersected with the caller's clip if there is one.
    p_->setWorldTransform(frame_ * base_);
    p_->setClipPath(*dc_.clip, originalClip_ ? Qt::IntersectClip : Qt::ReplaceClip);
    clipApplied_ = true;
    appliedClip_ = dc_.clip;
}

// ---- shapes -------------------------------------------------------------

QPen EmfPlayback::qpen() const {
    const Pen& pen = dc_.pen;
    if (pen.null) return QPen(Qt::NoPen);
    QPen q(pen.color);
    q.setStyle(pen.style);
    q.setCapStyle(pen.cap);
    q.setJoinStyle(pen.join);
    // A line never gets thinner than a pixel of the target.
    const qreal deviceScale = std::sqrt(std::abs((geometry() * viewport_).determinant()));
    if (pen.cosmetic || !(pen.width * deviceScale >= 1)) {
        q.setWidthF(0);
        q.setCosmetic(true);
    } else {
        q.setWidthF(pen.width);
    }
    return q;
}

QBrush EmfPlayback::qbrush() const {
    const Brush& b = dc_.brush;
    if (b.null) return QBrush(Qt::NoBrush);
    return QBrush(b.color, b.style);
}

void EmfPlayback::drawShape(const QPainterPath& path, bool fill, bool stroke) {
    if (inPath_) {
        // While a path is open, figures are only collected, mapped into reference pixels, and
        // nothing is drawn.
        if (path_) path_->addPath(logicalToReference().map(path));
        return;
    }
    if (!drawing()) return;
    applyClip();
    p_->setWorldTransform(geometry());
    // Only a patterned brush shows a background, and then only in opaque background mode: the gaps
    // of a hatch take bkColor.
    if (fill && (dc_.brush.style != Qt::SolidPattern && dc_.bkMode == BK_OPAQUE)) {
        p_->setBackgroundMode(Qt::OpaqueMode);
        p_->setBackground(dc_.bkColor);
    } else {
        p_->setBackgroundMode(Qt::TransparentMode);
    }
    QPainterPath filled = path;
    // The fill rule is set on a copy, because the Dashes and Aliased plans stroke the unchanged
    // path as well.
    filled.setFillRule(dc_.fillMode == WINDING ? Qt::WindingFill : Qt::OddEvenFill);
    QPen pen = stroke ? qpen() : QPen(Qt::NoPen);
    QPainterPath dashes;
    // planStroke may change the pen's style to solid and may fill dashes, so the pen must not be
    // set on the painter before this call.
    const StrokePlan plan = planStroke(path, pen, &dashes);
    if (plan == StrokePlan::Dashes) {
        // The fill is drawn without a pen, then the precomputed dashes are stroked with a solid
        // pen, because the pattern is already cut into them.
        p_->setPen(Qt::NoPen);
        p_->setBrush(fill ? qbrush() : QBrush(Qt::NoBrush));
        p_->drawPath(filled);
        pen.setStyle(Qt::SolidLine);
        p_->strokePath(dashes, pen);
        return;
    }
    if (plan == StrokePlan::CoversPage) {
        // Whatever the shape's fill, the pen lies over all of it that shows.
        p_->setWorldTransform(viewportInverse_);
        p_->fillRect(visiblePage_, pen.color());
        return;
    }
    const bool smooth = p_->testRenderHint(QPainter::Antialiasing);
    if (plan == StrokePlan::Aliased && smooth) {
        p_->setPen(Qt::NoPen);
        p_->setBrush(fill ? qbrush() : QBrush(Qt::NoBrush));
        p_->drawPath(filled);
        // Only the stroke is drawn unsmoothed; antialiasing is switched back on because this
        // branch runs only when it was on.
        p_->setRenderHint(QPainter::Antialiasing, false);
        p_->strokePath(path, pen);
        p_->setRenderHint(QPainter::Antialiasing, true);
        return;
    }
    p_->setPen(pen);
    p_->setBrush(fill ? qbrush() : QBrush(Qt::NoBrush));
    p_->drawPath(filled);
}

// A geometric pen is cut to what the page can show before the painter
// strokes it, as the stroker's work grows with the pen's width and dash
// count, not with what lands on the page:
// - a dash pattern that cannot show (a period under two target pixels, or
//   a first dash at least as long as every piece of the path) is solid;
// - a solid pen so wide that, from the path's point nearest the visible
//   page's centre, it reaches past every visible point covers all the page
//   shows: that area is filled with the pen's colour instead;
// - a stroke still too wide to smooth cheaply is drawn unsmoothed.
// The dashes of pieces that lie within reach, at the places the pattern
// (in pen widths) gives them along the whole path: every piece starts the
// pattern anew, as the painter's dashes do.
QPainterPath EmfPlayback::dashesInReach(const QList<QPolygonF>& pieces, const QList<qreal>& pattern,
                                        qreal width, const QRectF& reach) {
    // For example, a pattern of 4 and 2 with a width of 3 gives marks 12 and 18 and a period of
    // 18: dashes cover 0 to 12 and gaps 12 to 18 of each period.
    std::vector<qreal> marks;  // ends of the pattern's entries within a period
    qreal period = 0;
    for (qreal v : pattern) marks.push_back(period += v * width);
    QPainterPath out;
    for (const QPolygonF& piece : pieces) {
        // Measured along the whole piece, including the parts outside reach, so that the dashes
        // inside keep the places the full pattern gives them.
        qreal start = 0;  // where the segment begins along its piece
        bool open = false;  // a dash goes on from the segment before
        for (qsizetype i = 0; i + 1 < piece.size(); ++i) {
            const QPointF a = piece[i], b = piece[i + 1];
            const qreal length = QLineF(a, b).length();
            // The part of the segment inside reach (Liang-Barsky).
            qreal t0 = 0, t1 = 1;
            const QPointF d = b - a;
            // p and q are the four Liang-Barsky terms for the left, right, top and bottom edges. A
            // negative p is where the segment enters and raises t0; a positive p is where it
            // leaves and lowers t1; a zero p means the segment runs parallel, and it is kept only
            // if it lies inside.
            const qreal p[4] = {-d.x(), d.x(), -d.y(), d.y()};
            const qreal q[4] = {a.x() - reach.left(), reach.right() - a.x(), a.y() - reach.top(), reach.bottom() - a.y()};
            bool inside = length > 0;
            for (int k = 0; k < 4 && inside; ++k) {
                if (p[k] == 0) {
                    inside = q[k] >= 0;
                } else {
                    const qreal r = q[k] / p[k];
                    if (p[k] < 0) t0 = std::max(t0, r);
                    else t1 = std::min(t1, r);
                    inside = t0 <= t1;
                }
            }
            if (!inside) {
                open = false;
                start += length;
                continue;
            }
            const qreal from = start + t0 * length, to = start + t1 * length;
            // A segment entered part-way cannot continue a dash from the segment before, so the
            // next dash starts with a new subpath.
            if (t0 > 0) open = false;
            // Walk the pattern's entries from the one holding from.
            qreal base = std::floor(from / period) * period;
            size_t entry = 0;
            while (entry < marks.size() && base + marks[entry] <= from) ++entry;
            qreal at = from;
            while (at < to) {
                if (entry == marks.size()) {
                    entry = 0;
                    base += period;
                }
                const qreal end = std::min(to, base + marks[entry]);
                // Even entries are dashes and odd ones are gaps, as in Qt's dash patterns.
                if (entry % 2 == 0 && end > at) {
                    const QPointF x = a + d * ((at - start) / length), y = a + d * ((end - start) / length);
                    if (!open) out.moveTo(x);
                    out.lineTo(y);
                    // A dash that reaches the end of the segment stays open, so the next segment's
                    // dash continues the same subpath and the painter joins the two at the vertex.
                    open = end >= start + length;
                } else {
                    open = false;
                }
                if (end >= to) break;
                at = end;
                ++entry;
            }
            // A segment cut off before its end breaks any dash running into the next segment.
            if (t1 < 1) open = false;
            start += length;
        }
    }
    return out;
}

EmfPlayback::StrokePlan EmfPlayback::planStroke(const QPainterPath& path, QPen& pen, QPainterPath* dashes) const {
    // Cosmetic and absent pens are never costly, and with no visible page there is nothing to
    // measure against.
    if (pen.style() == Qt::NoPen || pen.isCosmetic() || visiblePage_.isEmpty()) return StrokePlan::Smooth;
    const QTransform toDevice = geometry() * viewport_;
    // The pen's width in device pixels, using the mean scale of the full transform to the device.
    // A width of one pixel or less, or a NaN, is stroked as it stands.
    const qreal width = pen.widthF() * std::sqrt(std::abs(toDevice.determinant()));
    if (!(width > 1)) return StrokePlan::Smooth;
    const QList<QPolygonF> pieces = path.toSubpathPolygons(toDevice);

    // The point of the path nearest the visible page's centre, and whether
    // its piece has ends, which a flat or square cap leaves uncovered.
    const QPointF centre = visiblePage_.center();
    qreal nearest = std::numeric_limits<qreal>::infinity();
    bool nearestHasEnds = false;
    qint64 vertices = 0;
    for (const QPolygonF& piece : pieces) {
        vertices += piece.size();
        for (qsizetype i = 0; i < piece.size(); ++i) {
            const QPointF a = piece[i];
            // The last point of a piece pairs with itself, so a single point is measured as it is.
            // For any other point, the centre is projected onto the segment and clamped to its
            // ends.
            const QPointF ab = (i + 1 < piece.size() ? piece[i + 1] : a) - a;
            const qreal squared = QPointF::dotProduct(ab, ab);
            const qreal t = squared > 0 ? qBound(0.0, QPointF::dotProduct(centre - a, ab) / squared, 1.0) : 0;
            const QPointF q = a + t * ab;
            const qreal d = std::hypot(centre.x() - q.x(), centre.y() - q.y());
            if (d < nearest) {
                nearest = d;
                nearestHasEnds = !piece.isClosed();
            }
        }
    }
    // A path with no points has no nearest point, so there is nothing to plan.
    if (!std::isfinite(nearest)) return StrokePlan::Smooth;

    if (pen.style() != Qt::SolidLine) {
        // The painter dashes in the page's logical units.
        bool invertible = false;
        const QTransform fromDevice = toDevice.inverted(&invertible);
        QList<QPolygonF> logical;
        qreal longest = 0, total = 0;
        for (const QPolygonF& piece : pieces) {
            // The pieces are taken back from device pixels into logical units, because Qt gives
            // the dash pattern in pen widths of the pen's own units.
            logical.append(fromDevice.map(piece));
            qreal length = 0;
            for (qsizetype i = 0; i + 1 < piece.size(); ++i)
                length += QLineF(logical.back()[i], logical.back()[i + 1]).length();
            longest = std::max(longest, length);
            total += length;
        }
        const QList<qreal> pattern = pen.dashPattern();
        qreal period = 0;
        for (qreal v : pattern) period += v;
        period *= pen.widthF();
        const qreal firstDash = pattern.isEmpty() ? 0 : pattern.first() * pen.widthF();
        // Along a path of more than kMaxDashPeriods periods the pattern's
        // places are lost in rounding.
        if (!invertible || !std::isfinite(total) || !(period * width / pen.widthF() >= kMinDashPeriodPixels) ||
            longest <= firstDash || total / period > kMaxDashPeriods) {
            pen.setStyle(Qt::SolidLine);
        } else if (total / period > kMaxDashes) {
            // The reach is the visible page grown by the margin and taken back into logical units,
            // so that a dash just outside the page whose cap or width reaches in is still stroked.
            const qreal margin = width * 2 + 2;  // a square cap reaches past a dash's end
            *dashes = dashesInReach(logical, pattern, pen.widthF(),
                                    fromDevice.mapRect(visiblePage_.adjusted(-margin, -margin, margin, margin)));
            return StrokePlan::Dashes;
        }
    }
    // Only a solid pen can cover the page. The nearest piece must be closed, or have round caps,
    // because a flat or square end could leave the area past it uncovered.
    if (pen.style() == Qt::SolidLine && (!nearestHasEnds || pen.capStyle() == Qt::RoundCap)) {
        // Every visible point lies within reach of the nearest point; a
        // join other than a round one covers less around a corner.
        const qreal reach = nearest + std::hypot(visiblePage_.width(), visiblePage_.height()) / 2 + 1;
        // For example, on a visible page of 1000 by 1000 pixels the half diagonal is about 707.
        // With the nearest point at the centre, reach is about 708, so a round-joined pen 1416 or
        // more pixels wide covers the page; other joins need twice that.
        if (width / 2 >= (pen.joinStyle() == Qt::RoundJoin ? 1 : 2) * reach) return StrokePlan::CoversPage;
    }
    // For example, 300 vertices at a width of 200 pixels cost exactly 12e6, which is still
    // smoothed; one vertex more is drawn aliased.
    if (qreal(vertices) * width * width > kMaxSmoothStrokeCost) return StrokePlan::Aliased;
    return StrokePlan::Smooth;
}

void EmfPlayback::polys(bool sixteen, bool closed, bool multi) {
    const int pointSize = sixteen ? 4 : 8;
    QPainterPath path;
    if (multi) {
        const quint32 nPolys = u32(24);
        const quint32 total = u32(28);
        const qint64 countsAt = 32;
        // The counts array comes first, followed by all points. The running total check below
        // keeps every point read inside the area that need() has confirmed.
        needArea(quint32(countsAt), qint64(nPolys) * 4, "polygon counts");
        const qint64 pointsAt = countsAt + qint64(nPolys) * 4;
        need(pointsAt + qint64(total) * pointSize);
        qint64 at = pointsAt;
        qint64 used = 0;
        for (quint32 i = 0; i < nPolys; ++i) {
            const quint32 n = u32(countsAt + 4 * qint64(i));
            used += n;
            if (used > total) fail(QStringLiteral("the polygon counts exceed the point count"));
            QPolygonF poly;
            poly.reserve(n);
            for (quint32 k = 0; k < n; ++k, at += pointSize)
                poly << (sixteen ? QPointF(I16At(rec_ + at), I16At(rec_ + at + 2)) : point(at));
            if (closed) path.addPolygon(poly), path.closeSubpath();
            else path.addPolygon(poly);
        }
    } else {
        const quint32 n = u32(24);
        need(28 + qint64(n) * pointSize);
        QPolygonF poly;
        poly.reserve(n);
        for (quint32 k = 0; k < n; ++k) {
            const qint64 at = 28 + qint64(k) * pointSize;
            poly << (sixteen ? QPointF(I16At(rec_ + at), I16At(rec_ + at + 2)) : point(at));
        }
        path.addPolygon(poly);
        if (closed) path.closeSubpath();
    }
    // Only closed shapes are filled. Polylines are stroked only.
    drawShape(path, closed, true);
}

void EmfPlayback::polyTo(bool sixteen, bool isBezier) {
    const int pointSize = sixteen ? 4 : 8;
    const quint32 n = u32(24);
    // The points are read only after the whole array has been checked against the record.
    need(28 + qint64(n) * pointSize);
    auto at = [&](quint32 k) {
        const qint64 o = 28 + qint64(k) * pointSize;
        return sixteen ? QPointF(I16At(rec_ + o), I16At(rec_ + o + 2)) : point(o);
    };
    QPainterPath path(dc_.current);
    if (isBezier) {
        // Each curve takes three points, starting from the current position. Leftover points are
        // ignored: with n = 7, curves use points 0–2 and 3–5, and point 6 is dropped.
        for (quint32 k = 0; k + 2 < n; k += 3) path.cubicTo(at(k), at(k + 1), at(k + 2));
    } else {
        for (quint32 k = 0; k < n; ++k) path.lineTo(at(k));
    }
    // The current position moves to the end of the last figure drawn, which the next line-to or
    // poly-to record continues from.
    dc_.current = path.currentPosition();
    drawShape(path, false, true);
}

void EmfPlayback::bezier(bool sixteen) {
    const int pointSize = sixteen ? 4 : 8;
    const quint32 n = u32(24);
    need(28 + qint64(n) * pointSize);
    // A Bézier needs a start point and at least one group of three further points. Unlike polyTo,
    // this record leaves the current position unchanged.
    if (n < 4) return;
    auto at = [&](quint32 k) {
        const qint64 o = 28 + qint64(k) * pointSize;
        return sixteen ? QPointF(I16At(rec_ + o), I16At(rec_ + o + 2)) : point(o);
    };
    QPainterPath path(at(0));
    for (quint32 k = 1; k + 2 < n; k += 3) path.cubicTo(at(k), at(k + 1), at(k + 2));
    drawShape(path, false, true);
}

// ---- text ---------------------------------------------------------------

void EmfPlayback::text() {
    const quint32 mode = u32(24);
    (void)mode;
    // The reference point, in logical units, that the alignment flags place the text against.
    QPointF ref = point(36);
    const quint32 n = u32(44);
    const quint32 offString = u32(48);
    const quint32 options = u32(52);
    qint64 at = 56;
    QRectF rcl;
    // When the rectangle is absent, the advance-list offset moves up from 72 to 56.
    if (!(options & ETO_NO_RECT)) {
        rcl = rectl(56).normalized();
        at = 72;
    }
    const quint32 offDx = u32(at);
    // The string and advance checks come before the drawing test, so the checking walk finds a
    // record whose string or advances run outside it.
    needArea(offString, qint64(n) * 2, "text");
    // With the PDY option each entry is an x and y pair of 8 bytes; only the x advance is read.
    const int dxStep = (options & ETO_PDY) ? 8 : 4;
    const bool haveDx = offDx != 0 && n != 0;
    if (haveDx) needArea(offDx, qint64(n) * dxStep, "advance list");
    if (!drawing() || inPath_ || n == 0) return;

    QString text;
    text.reserve(qsizetype(n));
    for (quint32 i = 0; i < n; ++i) text.append(QChar(U16At(rec_ + offString + 2 * qint64(i))));
    applyClip();

    const Font& lf = dc_.font;
    QFont font;
    if (!lf.family.isEmpty()) font.setFamily(lf.family);
    // A weight of 0 means the default, 400; any other value is bounded to 1 to 1000, the range
    // QFont::Weight accepts.
    font.setWeight(QFont::Weight(qBound(1, lf.weight ? lf.weight : 400, 1000)));
    font.setItalic(lf.italic);
    font.setUnderline(lf.underline);
    font.setStrikeOut(lf.strikeOut);
    if (!p_->testRenderHint(QPainter::TextAntialiasing)) font.setStyleStrategy(QFont::NoAntialias);

    const QTransform l2r = logicalToReference();
    const QTransform toDevice = l2r * frame_ * base_ * viewport_;
    // The escapement is in tenths of a degree. For example, 900 gives 90°, so dir = (0, −1) in
    // logical units; dir is the baseline's direction in logical units before mapping.
    const qreal theta = (lf.escapement / 10.0) * M_PI / 180;
    const QPointF dir(std::cos(theta), -std::sin(theta));
    const QLineF unitDir = toDevice.map(QLineF(QPointF(0, 0), dir));
    const QLineF unitUp = toDevice.map(QLineF(QPointF(0, 0), QPointF(-dir.y(), dir.x())));
    // These are the device pixels per logical unit across the baseline and along it. They convert
    // the em size and the advances into device pixels.
    const qreal perpScale = unitUp.length();
    const qreal dirScale = unitDir.length();
    // A mapping that collapses either direction, or yields NaN, leaves nothing to draw.
    if (!(perpScale > 0) || !(dirScale > 0)) return;

    // The character height in logical units: a negative height is the
    // em, a positive one the whole cell.
    qreal em;
    if (lf.height < 0) {
        em = -qreal(lf.height);
    } else if (lf.height > 0) {
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF fm(probe);
        // A positive height is the whole cell, ascent plus descent. A 100-pixel probe gives the
        // em's share of the cell: for example, height 24 with a probe cell of 120 gives an em of
        // 20.
        em = qreal(lf.height) * 100 / qMax<qreal>(1, fm.ascent() + fm.descent());
    } else {
        // With no height given, the em is 16 reference pixels, expressed in logical units. For
        // example, at a logical-to-reference scale of 2 the em is 8 logical units.
        em = 16 / qMax<qreal>(1e-9, std::sqrt(std::abs(l2r.determinant())));
    }
    const qreal emPixels = em * perpScale;
    if (!(emPixels >= kMinTextPixels) || emPixels > kMaxTextPixels) return;
    const qreal dpi = qMax(1, p_->device()->logicalDpiY());
    // The pixel size becomes points for the device's dpi. For example, 50 pixels at 600 dpi is 6
    // points.
    font.setPointSizeF(emPixels * 72 / dpi);
    const QFontMetricsF fm(font, p_->device());

    // Advances along the baseline, in logical units.
    std::vector<qreal> advance(n);
    if (haveDx) {
        for (quint32 i = 0; i < n; ++i) advance[i] = I32At(rec_ + offDx + qint64(i) * dxStep);
    } else {
        // Without recorded advances, the font's own advances in device pixels are divided by
        // dirScale to give logical units.
        for (quint32 i = 0; i < n; ++i) advance[i] = fm.horizontalAdvance(text.at(qsizetype(i))) / dirScale;
    }
    qreal total = 0;
    for (qreal a : advance) total += a;

    if (dc_.textAlign & TA_UPDATECP) ref = dc_.current;
    QPointF start = ref;
    switch (dc_.textAlign & TA_HORIZONTAL_MASK) {
    // For example, with a total advance of 300, right alignment starts the text 300 units back
    // along dir and centre alignment 150 units back.
    case TA_RIGHT: start = ref - dir * total; break;
    case TA_CENTER: start = ref - dir * (total / 2); break;
    default: break;
    }
    if (dc_.textAlign & TA_UPDATECP)
        dc_.current = (dc_.textAlign & TA_HORIZONTAL_MASK) == TA_RIGHT ? start : start + dir * total;

    qreal shift = 0;  // device pixels from the reference line down to the baseline
    switch (dc_.textAlign & TA_VERTICAL_MASK) {
    case TA_BASELINE: shift = 0; break;
    case TA_BOTTOM: shift = -fm.descent(); break;
    // The remaining case, including top alignment, moves the baseline down by the ascent from the
    // reference line.
    default: shift = fm.ascent(); break;
    }
    const QPointF down = QPointF(unitUp.dx(), unitUp.dy()) / perpScale;
    const qreal angle = std::atan2(unitDir.dy(), unitDir.dx()) * 180 / M_PI;

    const QTransform geom = geometry();
    if (options & ETO_OPAQUE && !rcl.isEmpty()) {
        p_->setWorldTransform(geom);
        p_->fillRect(rcl, dc_.bkColor);
    }
    // The save keeps the rectangle clip set for a clipped record from reaching later records;
    // restore comes after the last glyph run.
    p_->save();
    if (options & ETO_CLIPPED && !rcl.isNull()) {
        p_->setWorldTransform(geom);
        p_->setClipRect(rcl, Qt::IntersectClip);
    }
    if (dc_.bkMode == BK_OPAQUE && !(options & ETO_OPAQUE)) {
        // The character cells take the background colour.
        const QPointF o = toDevice.map(start) + down * (shift - fm.ascent());
        QTransform cell;
        cell.translate(o.x(), o.y());
        cell.rotate(angle);
        p_->setWorldTransform(cell * viewportInverse_);
        p_->fillRect(QRectF(0, 0, total * dirScale, fm.ascent() + fm.descent()), dc_.bkColor);
    }
    p_->setFont(font);
    p_->setPen(dc_.textColor);
    // Cached glyph indexes are valid only for the font they were shaped in, so a new font empties
    // both caches together.
    if (p_->font() != shapedFont_) {
        shapedFont_ = p_->font();
        rawFonts_.clear();
        shaped_.clear();
    }
    // The whole record is one glyph run a font at a time, each cluster's
    // glyphs at the place its advances give: a printer then takes one
    // text object per record instead of one per character.
    const QPointF origin = toDevice.map(start) + down * shift;
    QTransform t;
    t.translate(origin.x(), origin.y());
    t.rotate(angle);
    p_->setWorldTransform(t * viewportInverse_);
    glyphIndexes_.clear();
    glyphPositions_.clear();
    int runFont = -1;
    // Glyphs are collected while they share a font; a change of font, or the end of the text,
    // draws what has gathered as one run.
    auto drawRun = [&] {
        if (glyphIndexes_.empty()) return;
        QGlyphRun run;
        run.setRawFont(rawFonts_[size_t(runFont)]);
        run.setRawData(glyphIndexes_.data(), glyphPositions_.data(), int(glyphIndexes_.size()));
        run.setUnderline(lf.underline);
        run.setStrikeOut(lf.strikeOut);
        // The transform set above puts the origin at the text's start on the baseline, in device
        // pixels and rotated with the baseline. The positions are given in that frame, so the run
        // is drawn at (0, 0).
        p_->drawGlyphRun(QPointF(0, 0), run);
        glyphIndexes_.clear();
        glyphPositions_.clear();
    };
    QTextBoundaryFinder clusters(QTextBoundaryFinder::Grapheme, text);
    qsizetype from = 0;
    qreal done = 0;
    while (from < text.size()) {
        clusters.setPosition(from);
        qsizetype to = clusters.toNextBoundary();
        // A failed or out-of-range boundary ends the cluster at the end of the text, so the loop
        // always advances.
        if (to <= from || to > text.size()) to = text.size();
        // The cluster is placed by the sum of the recorded advances before it, not by the font's
        // metrics, so the text keeps its recorded width.
        const QPointF at(done * dirScale, 0);
        for (const ClusterGlyph& g : shapedCluster(text.mid(from, to - from))) {
            if (g.font != runFont) {
                drawRun();
                runFont = g.font;
            }
            glyphIndexes_.push_back(g.index);
            glyphPositions_.push_back(at + g.offset);
        }
        // A cluster of several UTF-16 units, such as a surrogate pair, moves on by the sum of its
        // units' advances.
        for (qsizetype i = from; i < to; ++i) done += advance[size_t(i)];
        from = to;
    }
    drawRun();
    p_->restore();
}

// The glyphs drawText gives the cluster alone in the painter's font,
// fallback fonts included.
const std::vector<ClusterGlyph>& EmfPlayback::shapedCluster(const QString& cluster) {
    // The returned reference lives in shaped_, which is cleared only when the font changes; text()
    // does not change the font while it iterates over the result.
    if (const auto it = shaped_.constFind(cluster); it != shaped_.constEnd()) return *it;
    QTextLayout layout(cluster, p_->font(), p_->device());
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    option.setTextDirection(p_->layoutDirection());
    option.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute);
    layout.setTextOption(option);
    layout.beginLayout();
    const QTextLine line = layout.createLine();
    layout.endLayout();
    std::vector<ClusterGlyph> glyphs;
    if (line.isValid()) {
        // Offsets are taken from the line's baseline origin, so glyph positions are relative to
        // the pen position on the baseline.
        const QPointF origin(line.x(), line.y() + line.ascent());
        for (const QGlyphRun& run : line.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            auto known = std::find(rawFonts_.begin(), rawFonts_.end(), raw);
            // Fallback fonts are added as they are met; a glyph's font index stays valid until
            // rawFonts_ is cleared.
            if (known == rawFonts_.end()) known = rawFonts_.insert(rawFonts_.end(), raw);
            const int font = int(known - rawFonts_.begin());
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < indexes.size() && i < positions.size(); ++i)
                glyphs.push_back({font, indexes[i], positions[i] - origin});
        }
    }
    return *shaped_.insert(cluster, std::move(glyphs));
}

// ---- bitmaps ------------------------------------------------------------

QImage EmfPlayback::dib(quint32 offBmi, quint32 cbBmi, quint32 offBits, quint32 cbBits, quint32 usage,
                        bool* bottomUp) {
    // Both areas are checked inside the record first, so every read from h and from the bits stays
    // within it once the sizes below have also been compared.
    needArea(offBmi, cbBmi, "bitmap header");
    needArea(offBits, cbBits, "bitmap");
    if (cbBmi < quint32(kBitmapInfoHeaderSize)) fail(QStringLiteral("the bitmap header is truncated"));
    const char* h = rec_ + offBmi;
    const quint32 headerSize = U32At(h);
    const qint32 width = I32At(h + 4);
    const qint32 height = I32At(h + 8);
    const quint16 bpp = U16At(h + 14);
    const quint32 compression = U32At(h + 16);
    quint32 colors = U32At(h + 32);
    if (headerSize < quint32(kBitmapInfoHeaderSize) || headerSize > cbBmi)
        fail(QStringLiteral("the bitmap header's size %1 does not fit").arg(headerSize));
    // A width or height of zero, a negative width, or the minimum 32-bit height gives no image,
    // and nothing is drawn.
    if (width <= 0 || height == 0 || height == INT32_MIN) return {};
    // A positive height stores rows bottom-up; a negative one stores them top-down.
    const qint64 rows = height < 0 ? -qint64(height) : qint64(height);
    *bottomUp = height > 0;
    if (qint64(width) * rows > kMaxBitmapPixels) return {};
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return {};
    if (compression != BI_RGB && !(compression == BI_BITFIELDS && (bpp == 16 || bpp == 32))) return {};
    // Rows are padded to 4 bytes. For example, 10 pixels at 24 bits is 240 bits, which rounds up
    // to 256 bits, a stride of 32 bytes.
    const qint64 stride = ((qint64(width) * bpp + 31) / 32) * 4;
    if (stride * rows > cbBits) fail(QStringLiteral("the bitmap's pixels exceed its data"));

    std::vector<QRgb> palette;
    quint32 masksAt = headerSize;
    if (bpp <= 8) {
        // A colour count of zero, or one beyond what the depth can index, means the full table, 2
        // to the power of bpp entries.
        if (colors == 0 || colors > (1u << bpp)) colors = 1u << bpp;
        if (qint64(headerSize) + qint64(colors) * (usage == DIB_RGB_COLORS ? 4 : 2) > cbBmi)
            fail(QStringLiteral("the bitmap's colour table lies outside its header"));
        // The palette always has 2^bpp entries, so any pixel index is in range; entries past the
        // colour count stay black.
        palette.resize(1u << bpp, qRgb(0, 0, 0));
        for (quint32 i = 0; i < colors; ++i) {
            if (usage == DIB_RGB_COLORS) {
                const char* q = h + headerSize + 4 * i;
                // Table entries are stored blue, green, red and a reserved byte.
                palette[i] = qRgb(quint8(q[2]), quint8(q[1]), quint8(q[0]));
            } else {
                // Palette-index entries cannot be resolved here, so they are shown as an even grey
                // ramp. For example, four colours give 0, 85, 170 and 255.
                const int g = int(i * 255 / qMax(1u, colors - 1));
                palette[i] = qRgb(g, g, g);
            }
        }
    }
    // These are the default masks used when bitfields are not given; they also stay for header
    // sizes that hold no masks.
    quint32 rMask = 0x7C00, gMask = 0x03E0, bMask = 0x001F;
    if (compression == BI_BITFIELDS) {
        if (headerSize == quint32(kBitmapInfoHeaderSize) && qint64(masksAt) + 12 > cbBmi)
            fail(QStringLiteral("the bitmap's colour masks lie outside its header"));
        // Masks follow a plain info header, and lie inside longer headers at 40 bytes in; a header
        // whose size is between those two keeps the default masks.
        if (headerSize == quint32(kBitmapInfoHeaderSize) || headerSize >= 52) {
            const char* m = h + (headerSize == quint32(kBitmapInfoHeaderSize) ? masksAt : 40);
            rMask = U32At(m), gMask = U32At(m + 4), bMask = U32At(m + 8);
        }
    }
    auto channel = [](quint32 v, quint32 mask) -> int {
        if (!mask) return 0;
        int shift = 0;
        while (!((mask >> shift) & 1)) ++shift;
        const quint32 max = mask >> shift;
        // The field is scaled to 0 to 255 with rounding. For example, mask 0x03E0 gives shift 5
        // and max 31, so a field value of 16 becomes (16 × 255 + 15) / 31 = 132.
        return int((((v & mask) >> shift) * 255 + max / 2) / max);
    };

    // The checking walk stops here: every size has been checked, and decoding the pixels is needed
    // only for drawing.
    if (!p_) return {};
    QImage image(width, int(rows), QImage::Format_RGB32);
    if (image.isNull()) return {};
    const char* bits = rec_ + offBits;
    for (qint64 y = 0; y < rows; ++y) {
        const uchar* src = reinterpret_cast<const uchar*>(bits + y * stride);
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (qint32 x = 0; x < width; ++x) {
            switch (bpp) {
            // One-bit pixels are packed most significant bit first, and four-bit pixels high
            // nibble first.
            case 1: out[x] = palette[(src[x / 8] >> (7 - x % 8)) & 1]; break;
            case 4: out[x] = palette[(src[x / 2] >> (x % 2 ? 0 : 4)) & 0xF]; break;
            case 8: out[x] = palette[src[x]]; break;
            case 16: {
                const quint32 v = quint32(src[2 * x]) | (quint32(src[2 * x + 1]) << 8);
                out[x] = qRgb(channel(v, rMask), channel(v, gMask), channel(v, bMask));
                break;
            }
            case 24: out[x] = qRgb(src[3 * x + 2], src[3 * x + 1], src[3 * x]); break;
            default:
                if (compression == BI_BITFIELDS) {
                    const quint32 v = U32At(reinterpret_cast<const char*>(src) + 4 * x);
                    out[x] = qRgb(channel(v, rMask), channel(v, gMask), channel(v, bMask));
                } else {
                    out[x] = qRgb(src[4 * x + 2], src[4 * x + 1], src[4 * x]);
                }
                break;
            }
        }
    }
    // A bottom-up bitmap's first stored row is its bottom row, so it is flipped into top-down
    // order.
    return *bottomUp ? image.mirrored(false, true) : image;
}

void EmfPlayback::drawImage(const QRectF& dest, QImage image, QRectF source) {
    if (!drawing() || inPath_ || image.isNull()) return;
    // The source is cut to the image, so a request outside it draws only the part that exists, or
    // nothing.
    source = source.intersected(QRectF(image.rect()));
    if (source.isEmpty() || dest.width() == 0 || dest.height() == 0) return;
    if (dest.width() < 0 || dest.height() < 0) {
        image = image.mirrored(dest.width() < 0, dest.height() < 0);
        // A negative destination width or height mirrors the image, so the source rectangle is
        // reflected to match. For example, in an image 100 wide, a source from 10 to 30 becomes 70
        // to 90.
        source = QRectF(dest.width() < 0 ? image.width() - source.right() : source.left(),
                        dest.height() < 0 ? image.height() - source.bottom() : source.top(),
                        source.width(), source.height());
    }
    applyClip();
    p_->setWorldTransform(geometry());
    p_->drawImage(dest.normalized(), image, source);
}

void EmfPlayback::stretchDIBits() {
    // The destination is x and y with the destination width and height read at 72 and 76; a
    // negative size mirrors the image in drawImage.
    const QRectF dest(i32(24), i32(28), i32(72), i32(76));
    const qreal xSrc = i32(32), ySrc = i32(36), cxSrc = i32(40), cySrc = i32(44);
    const quint32 offBmi = u32(48), cbBmi = u32(52), offBits = u32(56), cbBits = u32(60);
    const quint32 usage = u32(64);
    bool bottomUp = false;
    const QImage image = dib(offBmi, cbBmi, offBits, cbBits, usage, &bottomUp);
    if (image.isNull()) return;
    // A bottom-up bitmap counts its source rows from the bottom.
    const qreal top = bottomUp ? image.height() - ySrc - cySrc : ySrc;
    drawImage(dest, image, QRectF(xSrc, top, cxSrc, cySrc));
}

void EmfPlayback::blt(bool stretch) {
    const QRectF dest(i32(24), i32(28), i32(32), i32(36));
    const quint32 rop = u32(40);
    const qint64 fields = stretch ? kStretchBltFixed : kBitBltFixed;
    // Every fixed field up to the bitmap offsets must fit before any of them is read.
    need(fields);
    const quint32 usage = u32(80);
    const quint32 offBmi = u32(84), cbBmi = u32(88), offBits = u32(92), cbBits = u32(96);
    // Either size being zero means the record has no bitmap, and only the raster operation's fill
    // is drawn.
    if (cbBmi == 0 || cbBits == 0) {
        // No source: the operation fills with the brush or a fixed colour.
        QPainterPath path;
        path.addRect(dest.normalized());
        if (inPath_ || !drawing()) return;
        applyClip();
        p_->setWorldTransform(geometry());
        if (rop == BLACKNESS) p_->fillPath(path, Qt::black);
        else if (rop == WHITENESS) p_->fillPath(path, Qt::white);
        else if (!dc_.brush.null) p_->fillPath(path, qbrush());
        return;
    }
    bool bottomUp = false;
    const QImage image = dib(offBmi, cbBmi, offBits, cbBits, usage, &bottomUp);
    if (image.isNull()) return;
    QRectF source(0, 0, image.width(), image.height());
    // Without stretching, the source is the destination's size taken from the image's top-left
    // corner, so the image is drawn at its own scale and cut to the destination.
    if (!stretch) source.setSize(QSizeF(qAbs(dest.width()), qAbs(dest.height())));
    drawImage(dest, image, source);
}

}  // namespace tandex::print
