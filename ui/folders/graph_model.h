#pragma once
// The numbers behind the rate graph: up to nine series of time-stamped
// samples with their running mean, extremes, smoothing and vertical scale.
// Kept apart from the window so that scaling and smoothing can be checked
// without painting anything.

#include <QLine>
#include <QRect>
#include <QString>
#include <QtGlobal>
#include <array>
#include <vector>

namespace tandex::ui {

struct TGraphSample {
    double Time = 0;  // local time of day as a fraction of a day
    float Value = 0;
    float Mean = 0;  // Sum / samples so far
};

struct TGraphSeries {
    bool InUse = false;
    bool Visible = false;
    bool ShowScale = false;
    qint32 Count = 0;
    qint32 X = 0;
    qint32 LastY = 0;
    qint32 MinIndex = 0, MaxIndex = 0;
    qint32 ScaleLink = -1;  // -1 own scale raised on demand, -2 fixed, 0..8 follows that place
    float ScaleMin = 0, ScaleMax = 1.5f;
    float GridStep = 1;
    float PixelsPerUnit = 0;
    float MinSeen = 0;
    float Sum = 0;
    float MaxSeen = 0;
    quint32 Color = 0;  // 0x00BBGGRR
    qint32 PenWidth = 1;
    QString Unit;
    QString Name;  // what the legend calls the curve
    // Grows with the run instead of reserving the whole store up front.
    std::vector<TGraphSample> Samples;
};

class TGraphModel {
public:
    static constexpr int kPlaces = 9;
    static constexpr qint32 kMaxSamples = 999'999;
    static constexpr int kSmoothWindows[5] = {0, 2, 5, 9, 19};

    // What one sample changed, for the window to redraw.
    struct TAddResult {
        bool Stored = false;
        bool Drawable = false;    // past the smoothing window
        bool NewExtreme = false;  // minimum or maximum moved
        bool ScaleRaised = false;
    };

    std::array<TGraphSeries, kPlaces> Series;
    int SmoothWindow = 0;
    int PlotHeight = 200;
    int BottomMargin = 20;
    // Rows kept free above the top of a scale, so that its top line's
    // label shows whole and no sample touches the plot's edge.
    int TopMargin = 0;

    int AddSeries(quint32 color, const QString& unit, float scaleBottom, float scaleTop, float gridStep,
                  int flags, int scaleLink);
    TAddResult Append(int place, float value, double timeOfDay);
    float SmoothedValue(int place, int index) const;
    void Recompute();
    void SetScale(int place, float top, float gridStep);
    // Returns true when the scale of the place (and its linked series) rose.
    bool SetMaxLabel(int place, int index, float value);
    // Lifts the scale that value would leave: the series' own, or the one
    // it follows; true when it rose.
    bool RaiseScaleFor(int place, float value);
    void SetMinLabel(int place, int index, float value);
    void UpdatePixelsPerUnit(int place);
    void Reset();
    int BaseLine() const { return PlotHeight - BottomMargin; }
    // The row of a value: the scale's top at TopMargin, its bottom (and
    // anything below it) on the base line.
    int RowOf(int place, float value) const;
    // The values of a series' grid lines, from the first above the bottom
    // of its scale up to and including its top.
    std::vector<float> GridValues(int place) const;
    // The value plotted for sample index: smoothed or raw.
    float PlotValue(int place, int index) const;
    bool Valid(int place) const { return place >= 0 && place < kPlaces && Series[size_t(place)].InUse; }

    // The top a new maximum lifts an own scale to: the smallest multiple
    // of five above trunc(value + 1) + 1.
    static float RaisedTop(float value);
};

// Pixels from one plotted sample to the next. Once the samples reach the
// live end of the plot (lastColumn, counted from the left axis) each takes
// one column and the plot scrolls; fewer samples are spread over the whole
// width, so that a short run spans the time axis too.
double GraphColumnStep(int sampleCount, int lastColumn);

// Samples from one time mark to the next: 100 at one column a sample; with
// spread samples the fewest of 1, 2, 5, 10, 20, 50 and 100 that keep the
// marks minSpacing pixels apart.
int GraphMarkInterval(double columnStep, int minSpacing);

// A line of a drawn curve and half its pen's width.
struct TGraphStroke {
    QLine line;
    int halfWidth = 0;
};

// Whether the stroke covers any pixel of the box.
bool StrokeHitsRect(const TGraphStroke& stroke, const QRect& box);

// The box of a minimum's or maximum's word (its size given) beside the
// extreme at the anchor: inside the plot, clear of every stroke and of the
// boxes placed before, on the side away from the curve (above a maximum,
// below a minimum) where there is room, else on the other; as near the
// anchor as that allows. A box that finds no such place keeps the nearest
// place inside the plot.
QRect PlaceExtremeLabel(QPoint anchor, bool above, QSize size, const QRect& plot,
                        const std::vector<TGraphStroke>& strokes, const std::vector<QRect>& placed);

}  // namespace tandex::ui
