#include "ui/folders/graph_win.h"

#include <QCheckBox>
#include <QEnterEvent>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QScrollBar>
#include <QSlider>
#include <QTest>

#include <algorithm>
#include <cmath>

#include "config/app_settings.h"
#include "tests/ui/widget_harness.h"
#include "ui/main/flat_button.h"

namespace config = tandex::config;
namespace ui = tandex::ui;

namespace {

const QRgb kGrey = qRgb(192, 192, 192);

class GraphWin : public tandex::testing::WidgetTest {
protected:
    void SetUp() override {
        auto& s = config::AppSettings();
        s.PGOpt = 1;
        s.PGSmoothVal = 0;
        g = std::make_unique<ui::TF_Graph>();
        Watch(g.get());
        // A fixed clock: 12:34:56 plus one second per sample.
        g->TimeOfDay = [this] { return (45296.0 + ticks++) / 86400.0; };
        g->SetDigits(3, 0);
        a = g->AddSeries(0x008000, QStringLiteral(" MB/s"), 0, 1.5f, 1.0f, 15, -1);
        b = g->AddSeries(0x0000FF, QStringLiteral(" MB/s"), 0, 1.5f, 1.0f, 0, a);
        g->SetPenWidth(b, 2);
        g->SetGraphSize(300, 120, false);
        g->show();
    }
    void TearDown() override {
        WidgetTest::TearDown();
        g.reset();
    }
    QImage Inner() const {
        const QImage img = g->PlotPixmap().toImage();
        const int m = g->GraphMargin();
        return img.copy(m, 0, img.width() - 2 * m - 1, g->Model().BaseLine() + 1);
    }
    // Where two plots part, for a readable failure. A time mark crossing a
    // grid line may lie above or below it, so grey pixels do not count.
    static std::string FirstDifference(const QImage& x, const QImage& y) {
        if (x.size() != y.size()) return "sizes differ";
        for (int c = 0; c < x.width(); ++c)
            for (int r = 0; r < x.height(); ++r)
                if (x.pixel(c, r) != y.pixel(c, r) && x.pixel(c, r) != kGrey && y.pixel(c, r) != kGrey)
                    return QStringLiteral("column %1 row %2: %3 against %4")
                        .arg(c)
                        .arg(r)
                        .arg(x.pixel(c, r), 0, 16)
                        .arg(y.pixel(c, r), 0, 16)
                        .toStdString();
        return {};
    }
    // A gentle wave whose extremes lie in the first two samples.
    static float Wave(int i) { return i == 0 ? 1.4f : i == 1 ? 0.1f : 0.7f + 0.01f * std::sin(float(i) / 10); }

    std::unique_ptr<ui::TF_Graph> g;
    int a = -1, b = -1;
    int ticks = 0;
};

TEST_F(GraphWin, LiveSamplesScrollOnePixelEachAndMatchAFullRepaint) {
    const int n = 700;
    const int m = g->GraphMargin();
    const int stop = g->PlotWidth() - m - 3;
    // Until the samples fill the plot they are spread over it, and drawn
    // whole; from then on each takes a column and the plot scrolls.
    const int filled = stop - m + 1;
    int repaints = 0;
    for (int i = 0; i < n; ++i) {
        if (i == filled) repaints = g->FullRepaints;
        g->AddSample(a, true, Wave(i));
    }
    EXPECT_EQ(g->FullRepaints, repaints) << "the live path repainted the whole plot";
    EXPECT_EQ(g->ScrollOffset(), n - 1 - (stop - m));
    EXPECT_EQ(g->SBGraph->maximum(), g->ScrollOffset());
    EXPECT_EQ(g->SBGraph->value(), g->ScrollOffset());
    // Time marks every 100 samples: sample k sits at column GraphMargin + k - ScrollOffset.
    const QImage img = g->PlotPixmap().toImage();
    for (int k = 100; k < n; k += 100) {
        const int x = m + k - g->ScrollOffset();
        if (x <= m || x >= stop) continue;
        EXPECT_EQ(img.pixel(x, 2), kGrey) << k;
        EXPECT_NE(img.pixel(x + 1, 2), kGrey) << k;
    }
    const QImage live = Inner();
    g->ImgGraphPaint();
    EXPECT_EQ(FirstDifference(live, Inner()), "") << "incremental drawing differs from a full repaint";
}

TEST_F(GraphWin, AShortRunSpansTheTimeAxis) {
    const int m = g->GraphMargin();
    const int stop = g->PlotWidth() - m - 3;
    const int base = g->Model().BaseLine();
    for (int i = 0; i < 30; ++i) {
        g->AddSample(a, false, 0.5f + 0.02f * float(i));
        g->AddSample(b, true, 0.6f);
    }
    EXPECT_EQ(g->ScrollOffset(), 0);
    const QImage img = g->PlotPixmap().toImage();
    int rightmost = -1;
    for (int x = m; x <= stop; ++x)
        for (int y = 0; y < base; ++y)
            if (img.pixel(x, y) == qRgb(0, 128, 0)) rightmost = x;
    // The newest sample at the live end.
    EXPECT_EQ(rightmost, stop);
    // Time labels under the base line, though no sample is the 100th.
    int ink = 0;
    for (int x = m; x < img.width(); ++x)
        for (int y = base + 5; y < img.height(); ++y) ink += img.pixel(x, y) == qRgb(0, 0, 0);
    EXPECT_GT(ink, 20);
    tandex::testing::GrabToPng(g.get(), QStringLiteral("GraphWin.ShortRun"));
}

TEST_F(GraphWin, ExtremeMarksStayBetweenTheAxes) {
    // Both series peak on the first sample, at the left axis beside its
    // scale labels, and bottom out together on the second.
    for (int i = 0; i < 200; ++i) {
        g->AddSample(a, false, Wave(i));
        g->AddSample(b, true, i == 0 ? 1.0f : i == 1 ? 0.15f : 0.6f);
    }
    g->ImgGraphPaint();
    const QImage img = g->PlotPixmap().toImage();
    const int m = g->GraphMargin();
    const int base = g->Model().BaseLine();
    // The red series shows no scale: any red beside the axes (past the
    // reach of its pen) or under the base line is a "min" or "max" out of
    // place.
    // Text is smoothed: any clearly red pixel counts.
    auto reddish = [](QRgb c) { return qRed(c) - std::max(qGreen(c), qBlue(c)) > 80; };
    int outside = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (reddish(img.pixel(x, y)) && (x < m - 2 || x > img.width() - m || y > base + 1)) ++outside;
    EXPECT_EQ(outside, 0);
    tandex::testing::GrabToPng(g.get(), QStringLiteral("GraphWin.ExtremeMarks"));
}

// A run that nears or passes the top of its scale, as a copy whose rate
// climbs: the scale's top line holds the largest sample of either curve,
// every sample is drawn under it, and the "min" and "max" words sit
// inside the plot, clear of the curves and of each other.
TEST_F(GraphWin, SamplesAboveTheLastScaleStayInsideThePlot) {
    struct Case {
        const char* name;
        float rateAt350, averageAt350;
    };
    const Case cases[] = {
        {"near the top of the scale", 53.04f, 40.0f},  // a peak of 49 set the scale to 55
        {"above the last scale", 71.3f, 40.0f},
        {"the average above the rate's scale", 49.0f, 62.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g->Reset();
        for (int i = 0; i < 400; ++i) {
            const float wave = 30 + 15 * std::sin(float(i) / 20) + (i == 120 ? 4 : 0);
            g->AddSample(a, false, i == 350 ? c.rateAt350 : wave);
            g->AddSample(b, true, i == 350 ? c.averageAt350 : 35.0f);
        }
        g->ImgGraphPaint();
        const ui::TGraphModel& m = g->Model();
        const int base = m.BaseLine();
        const float top = m.Series[size_t(a)].ScaleMax;
        EXPECT_FLOAT_EQ(m.Series[size_t(b)].ScaleMax, top);
        EXPECT_GE(top, std::max(c.rateAt350, c.averageAt350));
        // The top line and its label are drawn, the label whole.
        const std::vector<float> grid = m.GridValues(a);
        ASSERT_FALSE(grid.empty());
        EXPECT_FLOAT_EQ(grid.back(), top);
        const int topRow = m.RowOf(a, top);
        const QImage img = g->PlotPixmap().toImage();
        const int m0 = g->GraphMargin();
        EXPECT_EQ(img.pixel(m0 - 3, topRow), qRgb(200, 128, 0)) << "top line at row " << topRow;
        EXPECT_GE(topRow, QFontMetrics(g->font()).height() / 2);
        // Every drawn sample between the top line and the base line.
        for (int place : {a, b})
            for (int i = g->ScrollOffset(); i < m.Series[size_t(place)].Count; ++i) {
                const int row = m.RowOf(place, m.PlotValue(place, i));
                EXPECT_GE(row, topRow) << place << " " << i;
                EXPECT_LE(row, base) << place << " " << i;
            }
        // The words: inside the plot, apart, and off both curves (sample
        // k of the view at column GraphMargin + k, joined to the next).
        const QRect plot(m0, 0, g->PlotWidth() - 2 * m0 - 1, base);
        ASSERT_FALSE(g->ExtremeLabels.empty());
        for (size_t k = 0; k < g->ExtremeLabels.size(); ++k) {
            const QRect r = g->ExtremeLabels[k];
            EXPECT_TRUE(plot.contains(r)) << k;
            for (size_t j = 0; j < k; ++j) EXPECT_FALSE(r.intersects(g->ExtremeLabels[j])) << k << " " << j;
            for (int place : {a, b}) {
                const int pen = m.Series[size_t(place)].PenWidth;
                for (int x = std::max(r.left(), m0 + 1); x <= r.right(); ++x) {
                    const int i = g->ScrollOffset() + x - m0;
                    if (i >= m.Series[size_t(place)].Count) break;
                    const int y0 = m.RowOf(place, m.PlotValue(place, i - 1));
                    const int y1 = m.RowOf(place, m.PlotValue(place, i));
                    const int lo = std::min(y0, y1) - pen, hi = std::max(y0, y1) + pen;
                    EXPECT_TRUE(hi < r.top() || lo > r.bottom())
                        << "label " << k << " on curve " << place << " at column " << x;
                }
            }
        }
    }
    tandex::testing::GrabToPng(g.get(), QStringLiteral("GraphWin.AboveTheScale"));
}

// The two curves of a rate graph are named, each beside a piece of its
// line, apart from the other controls.
TEST_F(GraphWin, TheRateGraphNamesItsCurves) {
    QWidget owner;
    owner.resize(577, 518);
    int rate = -1, average = -1;
    ui::TF_Graph* graph = ui::OpenRateGraph(&owner, QStringLiteral("Transfer Rate Graph"), 10, rate, average);
    ASSERT_NE(graph, nullptr);
    graph->show();
    const struct {
        int place;
        const char* name;
        QColor color;
    } legend[] = {{rate, "Current rate", QColor(0, 128, 0)}, {average, "Average rate", QColor(255, 0, 0)}};
    std::vector<QWidget*> others = {graph->L_Smooth, graph->TB_Smooth, graph->CB_ShowTime, graph->CB_ShowIndex};
    others.push_back(graph->fbClear);
    for (int i = 0; i < ui::TGraphModel::kPlaces; ++i)
        for (QWidget* w : {static_cast<QWidget*>(graph->L_MaxValue[size_t(i)]),
                           static_cast<QWidget*>(graph->L_MeanValue[size_t(i)]),
                           static_cast<QWidget*>(graph->L_MinValue[size_t(i)])})
            if (w->isVisible()) others.push_back(w);
    for (const auto& l : legend) {
        const ui::TGraphLegendItem* item = graph->L_Name[size_t(l.place)];
        EXPECT_TRUE(item->isVisible()) << l.name;
        EXPECT_EQ(item->Name(), QLatin1String(l.name));
        EXPECT_EQ(item->Color(), l.color);
        EXPECT_TRUE(graph->rect().contains(item->geometry())) << l.name;
        for (QWidget* w : others) EXPECT_FALSE(item->geometry().intersects(w->geometry())) << l.name;
    }
    EXPECT_FALSE(graph->L_Name[size_t(rate)]->geometry().intersects(graph->L_Name[size_t(average)]->geometry()));
    tandex::testing::GrabToPng(graph, QStringLiteral("GraphWin.Legend"));
    ui::CloseGraphWindow();
}

TEST_F(GraphWin, ScrolledBackGrowsTheRangeWithoutDrawingAndEndGoesLive) {
    for (int i = 0; i < 500; ++i) g->AddSample(a, true, Wave(i));
    const int live = g->ScrollOffset();
    g->fbStartClick();
    EXPECT_EQ(g->ScrollOffset(), 0);
    const QImage before = g->PlotPixmap().toImage();
    for (int i = 500; i < 520; ++i) g->AddSample(a, true, Wave(i));
    EXPECT_EQ(g->SBGraph->maximum(), live + 20);
    EXPECT_EQ(g->ScrollOffset(), 0);
    EXPECT_EQ(g->PlotPixmap().toImage(), before);
    g->fbEndClick();
    EXPECT_EQ(g->ScrollOffset(), live + 20);
    g->AddSample(a, true, Wave(520));
    EXPECT_EQ(g->ScrollOffset(), live + 21);
}

TEST_F(GraphWin, MaxLabelBringsAFarSampleIntoView) {
    for (int i = 0; i < 2000; ++i) g->AddSample(a, true, i == 700 ? 4.2f : Wave(i % 2 + 2));
    ASSERT_EQ(g->Model().Series[size_t(a)].MaxIndex, 700);
    EXPECT_FLOAT_EQ(g->Model().Series[size_t(a)].ScaleMax, 10);
    EXPECT_EQ(g->L_MaxValue[size_t(a)]->text(), QStringLiteral("4.20 MB/s"));
    QTest::mouseClick(g->L_MaxValue[size_t(a)], Qt::LeftButton);
    EXPECT_EQ(g->ScrollOffset(), 600);
    EXPECT_EQ(g->SBGraph->value(), 600);
    // Already well inside the view: nothing moves.
    QTest::mouseClick(g->L_MaxValue[size_t(a)], Qt::LeftButton);
    EXPECT_EQ(g->ScrollOffset(), 600);
    // Near the end the view stops at the last full page.
    g->AddSample(a, true, 9.0f);
    QTest::mouseClick(g->L_MaxValue[size_t(a)], Qt::LeftButton);
    const int span = g->PlotWidth() - 2 * g->GraphMargin();
    EXPECT_EQ(g->ScrollOffset(), 2001 - span);
}

TEST_F(GraphWin, HoverShowsExtremeLabelsBoldOnLightRed) {
    g->AddSample(a, true, 1.0f);
    QLabel* label = g->L_MinValue[size_t(a)];
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(label, &enter);
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(label->palette().color(QPalette::Window), QColor(255, 224, 224));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(label, &leave);
    EXPECT_FALSE(label->font().bold());
    EXPECT_EQ(label->palette().color(QPalette::Window), g->palette().color(QPalette::Window));
}

TEST_F(GraphWin, ShowBoxHidesItsCurve) {
    for (int i = 0; i < 50; ++i) {
        g->AddSample(a, false, 1.0f);
        g->AddSample(b, true, 0.5f);
    }
    auto countRed = [this] {
        const QImage img = Inner();
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) n += img.pixel(x, y) == qRgb(255, 0, 0);
        return n;
    };
    g->ImgGraphPaint();
    EXPECT_GT(countRed(), 50);
    g->CB_Show[size_t(b)]->setChecked(false);
    g->CB_Show0Click(b);
    EXPECT_EQ(countRed(), 0);
    EXPECT_FALSE(g->Model().Series[size_t(b)].Visible);
}

TEST_F(GraphWin, SmoothPositionsAndOptionsPersist) {
    const char* names[] = {"Off", "Low", "Mean", "High", "Max"};
    const int windows[] = {0, 2, 5, 9, 19};
    for (int pos : {4, 0, 2, 3, 1}) {
        g->TB_Smooth->setValue(pos);
        EXPECT_EQ(g->L_Smooth->text(), QStringLiteral("Smooth\n") + QLatin1String(names[pos]));
        EXPECT_EQ(config::AppSettings().PGSmoothVal, pos);
        EXPECT_EQ(g->Model().SmoothWindow, windows[pos]);
    }
    EXPECT_TRUE(g->CB_ShowTime->isChecked());
    EXPECT_FALSE(g->CB_ShowIndex->isChecked());
    g->CB_ShowTime->setChecked(false);
    g->CB_ShowIndex->setChecked(true);
    g->close();
    EXPECT_EQ(config::AppSettings().PGOpt, 2);

    config::AppSettings().PGOpt = 3;
    config::AppSettings().PGSmoothVal = 7;  // out of range in a hand-edited file
    ui::TF_Graph again;
    EXPECT_TRUE(again.CB_ShowTime->isChecked());
    EXPECT_TRUE(again.CB_ShowIndex->isChecked());
    EXPECT_EQ(again.TB_Smooth->value(), 4);
}

TEST_F(GraphWin, CloseGraphWindowFreesTheInstance) {
    ui::F_Graph() = new ui::TF_Graph();
    QPointer<ui::TF_Graph> seen = ui::F_Graph();
    ui::CloseGraphWindow();
    EXPECT_TRUE(ui::F_Graph().isNull());
    EXPECT_TRUE(seen.isNull());
    ui::CloseGraphWindow();  // nothing open: no harm
}

// A simulated compare run, saved for a developer to look at.
TEST_F(GraphWin, SimulatedRunGrab) {
    g->SetGraphSize(575, 260, true);
    g->CB_ShowIndex->setChecked(true);
    double total = 0;
    for (int i = 0; i < 460; ++i) {
        const float rate = float(6 + 3 * std::sin(i / 25.0) + (i % 37 == 0 ? 4 : 0) - (i % 53 == 0 ? 5 : 0));
        total += rate;
        g->AddSample(a, false, rate);
        g->AddSample(b, true, float(total / (i + 1)));
    }
    g->ImgGraphPaint();
    EXPECT_FLOAT_EQ(g->Model().Series[size_t(a)].ScaleMax, 15);
    EXPECT_FALSE(tandex::testing::GrabToPng(g.get(), QStringLiteral("GraphWin.SimulatedRun")).isEmpty());
}

}  // namespace
