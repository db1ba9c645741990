#include "ui/folders/graph_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using tandex::ui::TGraphModel;

namespace {

// The rate graph's owners add their two series like this.
void AddRatePair(TGraphModel& m) {
    ASSERT_EQ(m.AddSeries(0x008000, QStringLiteral(" MB/s"), 0, 1.5f, 1.0f, 15, -1), 0);
    ASSERT_EQ(m.AddSeries(0x0000FF, QStringLiteral(" MB/s"), 0, 1.5f, 1.0f, 0, 0), 1);
}

TEST(GraphModel, NineSeriesAtMostAndCountCapped) {
    TGraphModel m;
    for (int i = 0; i < 9; ++i) EXPECT_EQ(m.AddSeries(0, QString(), 0, 1.5f, 1, 0, -2), i);
    EXPECT_EQ(m.AddSeries(0, QString(), 0, 1.5f, 1, 0, -2), -1);
    EXPECT_EQ(m.AddSeries(0, QStringLiteral("a unit longer than fifteen"), 0, 1, 1, 0, -2), -1);

    TGraphModel big;
    big.AddSeries(0, QStringLiteral("0123456789abcdefgh"), 0, 1.5f, 1, 0, -2);
    EXPECT_EQ(big.Series[0].Unit, QStringLiteral("0123456789abcde"));
    for (int i = 0; i < TGraphModel::kMaxSamples; ++i) big.Append(0, 1.0f, 0.5);
    EXPECT_FALSE(big.Append(0, 1.0f, 0.5).Stored);
    EXPECT_EQ(big.Series[0].Count, 999'999);
    EXPECT_EQ(big.Series[0].Samples.size(), 999'999u);
    // Places not in use or out of range take nothing.
    EXPECT_FALSE(big.Append(1, 1.0f, 0.5).Stored);
    EXPECT_FALSE(big.Append(9, 1.0f, 0.5).Stored);
    EXPECT_FALSE(big.Append(-1, 1.0f, 0.5).Stored);
    big.Reset();
    EXPECT_EQ(big.Series[0].Count, 0);
    EXPECT_TRUE(big.Series[0].Samples.empty());
}

TEST(GraphModel, ScaleRaiseTable) {
    struct Case {
        float first;
        float top, step;
    };
    const Case cases[] = {{4.2f, 10, 2}, {9.5f, 15, 3}, {3.5f, 10, 2}, {2.9f, 5, 1}, {1.2f, 1.5f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        TGraphModel m;
        AddRatePair(m);
        const auto r = m.Append(0, c.first, 0.5);
        EXPECT_EQ(r.ScaleRaised, c.top != 1.5f);
        EXPECT_FLOAT_EQ(m.Series[0].ScaleMax, c.top);
        EXPECT_FLOAT_EQ(m.Series[0].GridStep, c.step);
        // The linked average follows the current rate's scale.
        EXPECT_FLOAT_EQ(m.Series[1].ScaleMax, c.top);
        EXPECT_FLOAT_EQ(m.Series[1].GridStep, c.step);
        EXPECT_FLOAT_EQ(m.Series[1].PixelsPerUnit, float(m.BaseLine()) / c.top);
    }
    // A linked series lifts the scale it follows, for both; a fixed one
    // never moves.
    TGraphModel m;
    AddRatePair(m);
    ASSERT_EQ(m.AddSeries(0, QStringLiteral(" MB/s"), 0, 1.5f, 1.0f, 0, -2), 2);
    EXPECT_TRUE(m.Append(1, 40.0f, 0.5).ScaleRaised);
    EXPECT_FLOAT_EQ(m.Series[0].ScaleMax, 45);
    EXPECT_FLOAT_EQ(m.Series[1].ScaleMax, 45);
    EXPECT_FALSE(m.Append(2, 40.0f, 0.5).ScaleRaised);
    EXPECT_FLOAT_EQ(m.Series[2].ScaleMax, 1.5f);
}

TEST(GraphModel, ScaleHoldsTheSamplesOfAShortRunAtEverySmoothing) {
    for (int window : TGraphModel::kSmoothWindows) {
        SCOPED_TRACE(window);
        TGraphModel m;
        AddRatePair(m);
        m.SmoothWindow = window;
        // Fewer ticks than the widest window, as a fast comparison gives.
        for (float v : {4822.0f, 4790.0f, 4850.0f, 4811.0f}) {
            m.Append(0, v, 0.5);
            m.Append(1, 4822.0f, 0.5);
        }
        EXPECT_FLOAT_EQ(m.Series[1].ScaleMax, m.Series[0].ScaleMax);
        // Every sample, raw or smoothed, lies on the plot.
        const auto onPlot = [&] {
            for (int place : {0, 1})
                for (int i = 0; i < m.Series[size_t(place)].Count; ++i) {
                    const float v = i < window ? m.Series[size_t(place)].Samples[size_t(i)].Value : m.PlotValue(place, i);
                    const int row = m.RowOf(place, v);
                    EXPECT_GE(row, 0) << place << " " << i;
                    EXPECT_LT(row, m.BaseLine()) << place << " " << i;
                }
        };
        onPlot();
        m.Recompute();
        onPlot();
    }
}

TEST(GraphModel, ExtremesMeansAndTies) {
    TGraphModel m;
    AddRatePair(m);
    for (float v : {-2.0f, -1.0f}) m.Append(0, v, 0.5);
    EXPECT_FLOAT_EQ(m.Series[0].MaxSeen, 0);  // negatives never become the maximum at 0
    EXPECT_FLOAT_EQ(m.Series[0].MinSeen, -2);
    EXPECT_EQ(m.Series[0].MinIndex, 0);
    for (float v : {1.0f, 1.0f, -2.0f}) m.Append(0, v, 0.5);
    EXPECT_EQ(m.Series[0].MaxIndex, 2);  // the earlier of two equal maxima
    EXPECT_EQ(m.Series[0].MinIndex, 0);  // and of two equal minima
    float sum = 0;
    const float raw[] = {-2, -1, 1, 1, -2};
    for (int i = 0; i < 5; ++i) {
        sum += raw[i];
        EXPECT_FLOAT_EQ(m.Series[0].Samples[size_t(i)].Mean, sum / float(i + 1)) << i;
    }
}

TEST(GraphModel, SmoothingMeanSkipsItsWindow) {
    TGraphModel m;
    AddRatePair(m);
    m.SmoothWindow = 5;
    const float raw[] = {9, 1, 1, 1, 1, 2, 1.2f};
    for (int i = 0; i < 5; ++i) {
        const auto r = m.Append(0, raw[i], 0.5);
        EXPECT_FALSE(r.Drawable) << i;
        EXPECT_FALSE(r.NewExtreme) << i;
    }
    EXPECT_FLOAT_EQ(m.Series[0].MaxSeen, 0);  // the 9 inside the window is not an extreme
    EXPECT_TRUE(std::isinf(m.Series[0].MinSeen));
    EXPECT_TRUE(m.Append(0, raw[5], 0.5).Drawable);
    EXPECT_FLOAT_EQ(m.SmoothedValue(0, 5), (1 + 1 + 1 + 1 + 2) / 5.0f);
    EXPECT_FLOAT_EQ(m.SmoothedValue(0, 4), 0);
    EXPECT_FLOAT_EQ(m.Series[0].MaxSeen, 1.2f);
    EXPECT_EQ(m.Series[0].MaxIndex, 5);
    m.Append(0, raw[6], 0.5);

    // Recompute with smoothing off sees the raw values again.
    m.SmoothWindow = 0;
    m.Recompute();
    EXPECT_FLOAT_EQ(m.Series[0].MaxSeen, 9);
    EXPECT_EQ(m.Series[0].MaxIndex, 0);
    EXPECT_FLOAT_EQ(m.Series[0].ScaleMax, 15);
    EXPECT_FLOAT_EQ(m.Series[0].MinSeen, 1);
    EXPECT_EQ(m.Series[0].MinIndex, 1);
    // And back on: samples below the window keep a mean of 0, the rest Sum / (j + 1).
    m.SmoothWindow = 5;
    m.Recompute();
    // The 9 inside the window is still held by the scale.
    EXPECT_FLOAT_EQ(m.Series[0].ScaleMax, 15);
    EXPECT_FLOAT_EQ(m.Series[0].Samples[4].Mean, 0);
    const float s5 = m.SmoothedValue(0, 5), s6 = m.SmoothedValue(0, 6);
    EXPECT_FLOAT_EQ(m.Series[0].Samples[5].Mean, s5 / 6);
    EXPECT_FLOAT_EQ(m.Series[0].Samples[6].Mean, (s5 + s6) / 7);
}

TEST(GraphModel, FewSamplesSpreadOverThePlotAndTheirMarksKeepApart) {
    using tandex::ui::GraphColumnStep;
    using tandex::ui::GraphMarkInterval;
    // lastColumn 300: the newest sample of a short run lands on it.
    EXPECT_DOUBLE_EQ(GraphColumnStep(0, 300), 1.0);
    EXPECT_DOUBLE_EQ(GraphColumnStep(1, 300), 1.0);
    EXPECT_DOUBLE_EQ(GraphColumnStep(2, 300), 300.0);
    EXPECT_DOUBLE_EQ(GraphColumnStep(31, 300), 10.0);
    EXPECT_DOUBLE_EQ(GraphColumnStep(301, 300), 1.0);  // full: a column each
    EXPECT_DOUBLE_EQ(GraphColumnStep(5000, 300), 1.0);
    struct Case {
        double step;
        int spacing, interval;
    } cases[] = {{1.0, 60, 100}, {1.0, 200, 100}, {10.0, 60, 10}, {10.0, 50, 5}, {300.0, 60, 1},
                 {1.5, 60, 50},  {1.2, 200, 100}};
    for (const Case& c : cases) EXPECT_EQ(GraphMarkInterval(c.step, c.spacing), c.interval) << c.step;
}

TEST(GraphModel, ExtremeWordsGoBesideTheirSampleOffCurvesAndOneAnother) {
    using tandex::ui::PlaceExtremeLabel;
    using tandex::ui::TGraphStroke;
    const QRect plot(40, 0, 300, 120);
    const QSize word(25, 13);
    const TGraphStroke flat{QLine(40, 40, 340, 40), 1};  // a level curve through the anchor's row
    struct Case {
        const char* what;
        QPoint anchor;
        bool above;
        std::vector<TGraphStroke> strokes;
        std::vector<QRect> placed;
        QRect expected;
    } cases[] = {
        {"free: above, left of the line", {150, 60}, true, {}, {}, QRect(123, 41, 25, 13)},
        {"a minimum: below", {150, 60}, false, {}, {}, QRect(123, 66, 25, 13)},
        {"a curve over the spot: past it", {150, 60}, true, {flat}, {}, QRect(123, 25, 25, 13)},
        {"at the top: below instead", {150, 3}, true, {}, {}, QRect(123, 9, 25, 13)},
        {"at the left axis: right of the line", {45, 60}, true, {}, {}, QRect(48, 41, 25, 13)},
        {"a word there already: the other side of the line", {150, 60}, true, {}, {QRect(123, 41, 25, 13)},
         QRect(153, 41, 25, 13)},
        {"no room anywhere: the nearest place inside", {150, 60}, true, {}, {plot}, QRect(123, 41, 25, 13)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlaceExtremeLabel(c.anchor, c.above, word, plot, c.strokes, c.placed), c.expected) << c.what;
    // However many pile up on one sample, none covers the curve or another.
    std::vector<QRect> placed;
    for (int i = 0; i < 8; ++i) {
        const QRect r = PlaceExtremeLabel({150, 40}, i % 2 == 0, word, plot, {flat}, placed);
        EXPECT_TRUE(plot.contains(r)) << i;
        EXPECT_FALSE(tandex::ui::StrokeHitsRect(flat, r)) << i;
        for (const QRect& other : placed) EXPECT_FALSE(r.intersects(other)) << i;
        placed.push_back(r);
    }
}

}  // namespace
