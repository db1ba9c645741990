#pragma once
// A small stay-on-top window that plots up to nine series live while a
// long run goes on (the folder comparison's and the copy's rate graphs).
// The owner creates it for each run and frees it with CloseGraphWindow.

#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <array>
#include <climits>
#include <functional>
#include <vector>

#include "ui/folders/graph_model.h"

class QCheckBox;
class QLabel;
class QScrollBar;
class QSlider;

namespace tandex::ui {

class TFlatButton2;

// The paint box: shows the window's backing pixmap and nothing else.
class TGraphPlot : public QWidget {
    Q_OBJECT
public:
    explicit TGraphPlot(QWidget* parent, const QPixmap& plot);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QPixmap& plot_;
};

// One curve's name beside a piece of its line, in its colour and width.
class TGraphLegendItem : public QWidget {
    Q_OBJECT
public:
    explicit TGraphLegendItem(QWidget* parent);
    void Set(const QString& name, const QColor& color, int penWidth);
    QString Name() const { return name_; }
    QColor Color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    QColor color_;
    int penWidth_ = 1;
};

class TF_Graph : public QWidget {
    Q_OBJECT

public:
    explicit TF_Graph(QWidget* owner = nullptr);
    ~TF_Graph() override;

    void SetDigits(int integerDigits, int fractionDigits);
    int AddSeries(quint32 color, const QString& unit, float scaleBottom, float scaleTop, float gridStep, int flags,
                  int scaleLink);
    void SetPenWidth(int place, int width);
    // The name the legend gives the curve; an unnamed one is not listed.
    void SetSeriesName(int place, const QString& name);
    void SetGraphSize(int width, int height, bool wholeWindow);
    void SetPosition(int left, int top);
    void Reset();
    void AddSample(int place, bool advance, float value);
    void SetScale(int place, float top, float gridStep);

    // Handlers.
    void ImgGraphPaint();
    void SBGraphScroll();
    void fbStartClick();
    void fbEndClick();
    void fbClearClick();
    void TB_SmoothChange(bool byUser = true);
    void CB_ShowTimeClick();
    void CB_ShowIndexClick();
    void CB_Show0Click(int place);
    void L_MinValue0Click(int place);
    void L_MaxValue0Click(int place);
    void L_MinValue0MouseEnter(int place);
    void L_MinValue0MouseLeave(int place);
    void L_MaxValue0MouseEnter(int place);
    void L_MaxValue0MouseLeave(int place);

    const TGraphModel& Model() const { return model_; }
    int ScrollOffset() const { return scrollOffset_; }
    int GraphMargin() const { return graphMargin_; }
    int RepaintCountdown() const { return repaintCountdown_; }
    int PlotWidth() const { return pixmap_.width(); }
    const QPixmap& PlotPixmap() const { return pixmap_; }
    QScrollBar* SBGraph = nullptr;
    QSlider* TB_Smooth = nullptr;
    QLabel* L_Smooth = nullptr;
    QCheckBox *CB_ShowTime = nullptr, *CB_ShowIndex = nullptr;
    TFlatButton2 *fbStart = nullptr, *fbEnd = nullptr, *fbClear = nullptr;
    TGraphPlot* ImgGraph = nullptr;
    std::array<QLabel*, TGraphModel::kPlaces> L_MaxValue{}, L_MeanValue{}, L_MinValue{};
    std::array<QCheckBox*, TGraphModel::kPlaces> CB_Show{};
    std::array<TGraphLegendItem*, TGraphModel::kPlaces> L_Name{};
    // Local time of day as a fraction of a day; tests fix it.
    std::function<double()> TimeOfDay;
    // Counts full repaints, so that tests see the live path stay incremental.
    int FullRepaints = 0;
    // Where the last full repaint put the "min" and "max" words.
    std::vector<QRect> ExtremeLabels;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    void FormClose();
    void ScrollPlot();
    // A series' minimum or maximum where the curve passes it.
    struct TExtremeMark {
        int place = 0, x = 0, y = 0;
        bool isMin = false, isMax = false;
    };
    void DrawTimeMark(QPainter& p, int x, int index);
    void DrawScale(QPainter& p, int place);
    void DrawExtremeMarks(QPainter& p, const std::vector<TExtremeMark>& marks,
                          const std::vector<TGraphStroke>& strokes);
    void DrawAxes(QPainter& p);
    void UpdateLegend(int place);
    void GrowMargin(int place);
    int LabelWidth(int place) const;
    void LayoutControls();
    void UpdateMinLabel(int place);
    void UpdateMaxLabel(int place);
    void ShowMeans();
    void EmptyLabels();
    void JumpTo(int place, int index);
    void SetHover(QLabel* label, bool on);
    int Span() const { return pixmap_.width() - 2 * graphMargin_; }
    // The column of the newest sample while live, from the left axis.
    int LastColumn() const { return pixmap_.width() - 2 * graphMargin_ - 3; }
    int SamplesDrawn() const;
    double ColumnStep() const { return GraphColumnStep(SamplesDrawn(), LastColumn()); }
    QString ValueText(int place, float value) const;
    // A scale line's number, with the digits set, or more where it needs them.
    QString ScaleText(float value) const;
    QPen SeriesPen(int place) const;

    TGraphModel model_;
    QPixmap pixmap_;
    QLabel *L_MaxTit = nullptr, *L_MeanTit = nullptr, *L_MinTit = nullptr;
    int graphMargin_ = 40;
    int bottomMargin_ = 20;
    int scrollOffset_ = 0;
    int intDigits_ = 2, fracDigits_ = 1;
    int repaintCountdown_ = -1;
    int overheadW_ = 0, overheadH_ = 0;
    int labelColumn_ = 0;
    // Right end of the last time label drawn: the next one keeps clear of it.
    int timeLabelRight_ = INT_MIN;
};

// The open graph window; empty while there is none.
QPointer<TF_Graph>& F_Graph();
// Closes and frees the window when one exists.
void CloseGraphWindow();
// Opens the transfer-rate graph of a run beside its owner, gap pixels to the
// right: the current rate and its average in the size unit per second. The
// caller shows it.
TF_Graph* OpenRateGraph(QWidget* owner, const QString& caption, int gap, int& rateSeries, int& averageSeries);

}  // namespace tandex::ui
