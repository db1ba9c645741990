#include "ui/folders/graph_model.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tandex::ui {

namespace {
constexpr float kInf = std::numeric_limits<float>::infinity();
}

int TGraphModel::AddSeries(quint32 color, const QString& unit, float scaleBottom, float scaleTop, float gridStep,
                           int flags, int scaleLink) {
    int place = 0;
    while (place < kPlaces && Series[size_t(place)].InUse) ++place;
    if (place >= kPlaces) return -1;
    TGraphSeries& s = Series[size_t(place)];
    s = TGraphSeries{};
    s.ShowScale = (flags & 8) != 0;
    s.ScaleLink = scaleLink;
    s.ScaleMin = scaleBottom;
    s.ScaleMax = scaleTop;
    s.GridStep = gridStep;
    s.Color = color;
    s.PenWidth = 1;
    s.Unit = unit.left(15);
    s.MinSeen = kInf;
    UpdatePixelsPerUnit(place);
    s.Visible = true;
    s.InUse = true;
    return place;
}

void TGraphModel::UpdatePixelsPerUnit(int place) {
    TGraphSeries& s = Series[size_t(place)];
    const float span = s.ScaleMax - s.ScaleMin;
    const int rows = std::max(1, BaseLine() - TopMargin);
    // A degenerate scale would divide by zero; it draws flat instead.
    s.PixelsPerUnit = span > 0 ? float(rows) / span : 0.0f;
}

int TGraphModel::RowOf(int place, float value) const {
    const TGraphSeries& s = Series[size_t(place)];
    const double px = double(value - s.ScaleMin) * double(s.PixelsPerUnit);
    // Huge values would overflow the int conversion; the painter clips anyway.
    // Rates are never below the bottom of their scale; a value that is
    // would run into the time labels under the base line.
    const double clamped = std::clamp(std::round(px), 0.0, 1.0e6);
    return BaseLine() - int(clamped);
}

std::vector<float> TGraphModel::GridValues(int place) const {
    std::vector<float> values;
    if (!Valid(place)) return values;
    const TGraphSeries& s = Series[size_t(place)];
    if (!(s.GridStep > 0) || !(s.ScaleMax > s.ScaleMin)) return values;
    // A raised top is a multiple of the step, which rounding must not
    // lose; any other top (the first scale's 1.5 over steps of 1) gets a
    // line of its own, so that no sample lies above the last line.
    const float slack = s.GridStep * 1e-3f;
    for (int k = int(std::floor(s.ScaleMin / s.GridStep)) + 1; values.size() < 1000; ++k) {
        const float v = float(k) * s.GridStep;
        if (v > s.ScaleMax + slack) break;
        values.push_back(v);
    }
    if (values.empty() || values.back() < s.ScaleMax - slack) values.push_back(s.ScaleMax);
    return values;
}

float TGraphModel::SmoothedValue(int place, int index) const {
    if (!Valid(place) || index < SmoothWindow || index >= Series[size_t(place)].Count) return 0;
    const auto& samples = Series[size_t(place)].Samples;
    float sum = 0;
    for (int i = index - SmoothWindow + 1; i <= index; ++i) sum += samples[size_t(i)].Value;
    return sum / float(SmoothWindow);
}

double GraphColumnStep(int sampleCount, int lastColumn) {
    if (sampleCount < 2 || lastColumn <= 0 || sampleCount - 1 >= lastColumn) return 1.0;
    return double(lastColumn) / double(sampleCount - 1);
}

int GraphMarkInterval(double columnStep, int minSpacing) {
    if (columnStep <= 1.0) return 100;
    for (int interval : {1, 2, 5, 10, 20, 50})
        if (double(interval) * columnStep >= double(minSpacing)) return interval;
    return 100;
}

bool StrokeHitsRect(const TGraphStroke& stroke, const QRect& box) {
    const QRect r = box.adjusted(-stroke.halfWidth, -stroke.halfWidth, stroke.halfWidth, stroke.halfWidth);
    QPoint a = stroke.line.p1(), b = stroke.line.p2();
    if (a.x() > b.x()) std::swap(a, b);
    const int left = std::max(a.x(), r.left()), right = std::min(b.x(), r.right());
    if (left > right) return false;
    // The rows the line passes through between those columns.
    auto rowAt = [&](int x) {
        if (b.x() == a.x()) return double(a.y());
        return a.y() + double(b.y() - a.y()) * (x - a.x()) / (b.x() - a.x());
    };
    double top = std::min(rowAt(left), rowAt(right)), bottom = std::max(rowAt(left), rowAt(right));
    if (b.x() == a.x()) {
        top = std::min(a.y(), b.y());
        bottom = std::max(a.y(), b.y());
    }
    return bottom >= r.top() - 0.5 && top <= r.bottom() + 0.5;
}

QRect PlaceExtremeLabel(QPoint anchor, bool above, QSize size, const QRect& plot,
                        const std::vector<TGraphStroke>& strokes, const std::vector<QRect>& placed) {
    const int w = size.width(), h = size.height();
    // Every place tried lies within these columns: only the strokes there
    // can be in the way.
    std::vector<TGraphStroke> near;
    for (const TGraphStroke& s : strokes) {
        const int pad = s.halfWidth + 2;
        if (std::max(s.line.x1(), s.line.x2()) + pad >= anchor.x() - w - 2 &&
            std::min(s.line.x1(), s.line.x2()) - pad <= anchor.x() + w + 3)
            near.push_back(s);
    }
    auto free = [&](const QRect& r) {
        if (!plot.contains(r)) return false;
        for (const QRect& other : placed)
            if (other.intersects(r)) return false;
        for (const TGraphStroke& s : near)
            if (StrokeHitsRect(s, r.adjusted(-1, -1, 1, 1))) return false;
        return true;
    };
    // The preferred side first, nearer before farther; beside the mark's
    // line the word stands left of it, then right of it, then over it.
    for (bool up : {above, !above}) {
        for (int d = 6; d <= plot.height(); d += std::max(2, h / 3)) {
            const int top = up ? anchor.y() - d - h : anchor.y() + d;
            if (up ? top < plot.top() : top + h - 1 > plot.bottom()) break;
            for (int left : {anchor.x() - w - 2, anchor.x() + 3, anchor.x() - w / 2}) {
                const QRect r(left, top, w, h);
                if (free(r)) return r;
            }
        }
    }
    QRect nearest(anchor.x() - w - 2, above ? anchor.y() - 6 - h : anchor.y() + 6, w, h);
    nearest.moveLeft(std::clamp(nearest.left(), plot.left(), std::max(plot.left(), plot.right() + 1 - w)));
    nearest.moveTop(std::clamp(nearest.top(), plot.top(), std::max(plot.top(), plot.bottom() + 1 - h)));
    return nearest;
}

float TGraphModel::PlotValue(int place, int index) const {
    return SmoothWindow > 0 ? SmoothedValue(place, index) : Series[size_t(place)].Samples[size_t(index)].Value;
}

float TGraphModel::RaisedTop(float value) {
    const qint64 above = qint64(std::trunc(double(value) + 1)) + 1;
    return float(5 * (above / 5 + 1));
}

void TGraphModel::SetScale(int place, float top, float gridStep) {
    if (!Valid(place)) return;
    TGraphSeries& s = Series[size_t(place)];
    s.ScaleMax = top;
    s.GridStep = gridStep;
    UpdatePixelsPerUnit(place);
}

bool TGraphModel::SetMaxLabel(int place, int index, float value) {
    TGraphSeries& s = Series[size_t(place)];
    s.MaxSeen = value;
    s.MaxIndex = index;
    return RaiseScaleFor(place, value);
}

bool TGraphModel::RaiseScaleFor(int place, float value) {
    const TGraphSeries& s = Series[size_t(place)];
    // A series drawn on another's scale would leave the plot as surely as
    // that one's own samples: it lifts the scale it follows.
    if (s.ScaleLink >= 0 && s.ScaleLink != place && Valid(s.ScaleLink) &&
        Series[size_t(s.ScaleLink)].ScaleLink == -1)
        return RaiseScaleFor(s.ScaleLink, value);
    if (s.ScaleLink != -1 || !(value > s.ScaleMax) || !std::isfinite(value)) return false;
    const float top = RaisedTop(value);
    SetScale(place, top, top / 5);
    for (int p = 0; p < kPlaces; ++p)
        if (p != place && Series[size_t(p)].InUse && Series[size_t(p)].ScaleLink == place) SetScale(p, top, top / 5);
    return true;
}

void TGraphModel::SetMinLabel(int place, int index, float value) {
    TGraphSeries& s = Series[size_t(place)];
    s.MinSeen = value;
    s.MinIndex = index;
}

TGraphModel::TAddResult TGraphModel::Append(int place, float value, double timeOfDay) {
    TAddResult r;
    if (!Valid(place)) return r;
    TGraphSeries& s = Series[size_t(place)];
    if (s.Count >= kMaxSamples) return r;
    const int index = s.Count;
    s.Samples.push_back({timeOfDay, value, 0});
    ++s.Count;
    r.Stored = true;
    float v = value;
    r.Drawable = index >= SmoothWindow;
    if (SmoothWindow > 0 && r.Drawable) v = SmoothedValue(place, index);
    s.LastY = RowOf(place, v);
    s.Sum += v;
    s.Samples[size_t(index)].Mean = s.Sum / float(s.Count);
    if (r.Drawable) {
        if (v > s.MaxSeen) {
            r.ScaleRaised = SetMaxLabel(place, index, v);
            r.NewExtreme = true;
        }
        if (v < s.MinSeen) {
            SetMinLabel(place, index, v);
            r.NewExtreme = true;
        }
        if (r.ScaleRaised) s.LastY = RowOf(place, v);
    } else {
        // Inside the smoothing window a sample is no extreme, but the scale
        // still has to hold it: a short run may never leave the window.
        r.ScaleRaised = RaiseScaleFor(place, v);
    }
    return r;
}

void TGraphModel::Recompute() {
    for (int p = 0; p < kPlaces; ++p) {
        TGraphSeries& s = Series[size_t(p)];
        if (!s.InUse) continue;
        s.Sum = 0;
        s.MinSeen = kInf;
        s.MaxSeen = 0;
        if (s.ScaleLink != -2) s.ScaleMax = 1.5f;
    }
    for (int p = 0; p < kPlaces; ++p) {
        TGraphSeries& s = Series[size_t(p)];
        if (!s.InUse) continue;
        for (int j = 0; j < s.Count; ++j) {
            TGraphSample& sample = s.Samples[size_t(j)];
            if (SmoothWindow > 0 && j < SmoothWindow) {
                sample.Mean = 0;
                RaiseScaleFor(p, sample.Value);
                continue;
            }
            const float v = PlotValue(p, j);
            s.Sum += v;
            if (v > s.MaxSeen) SetMaxLabel(p, j, v);
            if (v < s.MinSeen) SetMinLabel(p, j, v);
            sample.Mean = s.Sum / float(j + 1);
        }
    }
}

void TGraphModel::Reset() {
    for (int p = 0; p < kPlaces; ++p) {
        TGraphSeries& s = Series[size_t(p)];
        if (s.InUse) UpdatePixelsPerUnit(p);
        s.Samples.clear();
        s.Samples.shrink_to_fit();
        s.MinSeen = kInf;
        s.MaxSeen = 0;
        s.Count = 0;
        s.Sum = 0;
        s.MinIndex = s.MaxIndex = 0;
    }
}

}  // namespace tandex::ui
