/*
 * Shows the rate graph in a tool window. It keeps a TGraphModel for the numbers and a pixmap that
 * holds the drawn plot; TGraphPlot only copies that pixmap to the screen. AddSample passes each
 * value to the model's Append and then either draws the one new segment onto the pixmap or redraws
 * the whole plot through ImgGraphPaint. A full redraw happens when a new extreme has settled, when
 * the scale rose, or while the samples are spread over the width. scrollOffset_ and the scroll bar
 * together decide which samples are in view: ScrollPlot, the |< and >| buttons, JumpTo and Reset
 * all change them, and the plot counts as live while the bar sits at its maximum. OpenRateGraph
 * keeps the single window in F_Graph. FormCreate reads the smoothing position and the time and
 * sample options from the settings; a slider change writes the smoothing position back, and
 * FormClose writes the options back.
 */
#include "ui/folders/graph_win.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTime>
#include <algorithm>
#include <cmath>

#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/sys_helpers.h"
#include "ui/main/flat_button.h"
#include "ui/main/form_place.h"

namespace tandex::ui {

namespace {

// Grey for the axes, the base line, the time marks and the dot that carries the base line into a
// freshly scrolled column.
const QColor kGridGrey(192, 192, 192);
// Background of a max or min value label while the mouse is over it, to show that it can be
// clicked.
const QColor kHoverRed(255, 224, 224);
// Texts shown under the slider, indexed by its position 0 to 4, the same index as
// TGraphModel::kSmoothWindows.
const char* const kSmoothNames[5] = {"Off", "Low", "Mean", "High", "Max"};

// Series colours are stored as 0x00BBGGRR, with red in the low byte: 0x008000 gives (0,128,0) and
// 255 gives (255,0,0).
QColor FromBgr(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Flat buttons take their size in 96-dpi units.
void PlaceButton(TFlatButton2* b, int x, int y, int w, int h) {
    // per100 is what ScaleDpi makes of 100 units, so w * 100 / per100 turns pixels back into
    // units. If ScaleDpi(100) is 150, a width of 60 pixels becomes 40. The max keeps the divisor
    // above zero.
    const int per100 = std::max(1, config::ScaleDpi(100));
    b->move(x, y);
    b->SetWidth(w * 100 / per100);
    b->SetHeight(h * 100 / per100);
}

// Local time as a fraction of a day, the form TGraphSample::Time holds: 12:00:00 gives 43,200,000
// / 86,400,000 = 0.5.
double NowOfDay() { return QTime::currentTime().msecsSinceStartOfDay() / 86'400'000.0; }

}  // namespace

TGraphLegendItem::TGraphLegendItem(QWidget* parent) : QWidget(parent) {}

// Resizing to sizeHint matters because LayoutControls reads the item's width to place the legend
// and to widen the window.
void TGraphLegendItem::Set(const QString& name, const QColor& color, int penWidth) {
    name_ = name;
    color_ = color;
    penWidth_ = penWidth;
    setToolTip(name);
    resize(sizeHint());
    update();
}

// Room for the 24-unit sample line and gap, plus the name in the current font, one text line high.
QSize TGraphLegendItem::sizeHint() const {
    const QFontMetrics fm(font());
    return {config::ScaleDpi(24) + fm.horizontalAdvance(name_), fm.height()};
}

// Draws a short line in the series' own pen at mid height, then the name from the same 24-unit
// offset that sizeHint reserved.
void TGraphLegendItem::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int lineW = config::ScaleDpi(18);
    const int mid = height() / 2;
    p.setPen(QPen(color_, penWidth_));
    p.drawLine(1, mid, lineW, mid);
    p.drawText(QRect(config::ScaleDpi(24), 0, width(), height()), Qt::AlignLeft | Qt::AlignVCenter, name_);
}

// Opaque painting: paintEvent fills every pixel of the region from the pixmap, so Qt does not
// clear the background first.
TGraphPlot::TGraphPlot(QWidget* parent, const QPixmap& plot) : QWidget(parent), plot_(plot) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void TGraphPlot::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    // Copies only the dirty rectangle, so the small updates requested by AddSample and ScrollPlot
    // redraw only that part.
    p.drawPixmap(event->rect(), plot_, event->rect());
}

// The one open graph window. QPointer turns null when the widget is destroyed by other means.
QPointer<TF_Graph>& F_Graph() {
    static QPointer<TF_Graph> instance;
    return instance;
}

// close() comes before delete so that closeEvent runs FormClose and stores the time and sample
// options before the window is gone.
void CloseGraphWindow() {
    QPointer<TF_Graph>& g = F_Graph();
    if (!g) return;
    g->close();
    delete g.data();
    g = nullptr;
}

// Replaces any graph already open. It adds a rate series and an average series that follows the
// rate series' scale, and returns both places through the references for the caller's AddSample
// calls.
TF_Graph* OpenRateGraph(QWidget* owner, const QString& caption, int gap, int& rateSeries, int& averageSeries) {
    CloseGraphWindow();
    auto* g = new TF_Graph(owner);
    F_Graph() = g;
    // Three integer digits and no fraction digits for the scale labels and for the width of the
    // value labels.
    g->SetDigits(3, 0);
    const QString unit = QLatin1Char(' ') + config::SizeUnitName(2) + QStringLiteral("/s");
    // Flags 15 = 1|2|4|8 give the rate series its max, mean and min labels and its drawn scale;
    // green by FromBgr. With flags 0 the red average series shows no labels and no scale of its
    // own, and with the rate series as scaleLink its samples lift the rate scale. Neither flag set
    // includes 16, so no show box appears.
    rateSeries = g->AddSeries(0x008000, unit, 0, 1.5f, 1.0f, 15, -1);
    averageSeries = g->AddSeries(255, unit, 0, 1.5f, 1.0f, 0, rateSeries);
    g->SetPenWidth(averageSeries, 2);
    g->SetSeriesName(rateSeries, QStringLiteral("Current rate"));
    g->SetSeriesName(averageSeries, QStringLiteral("Average rate"));
    // The whole window gets the owner's width and half its height; the plot gets what remains
    // after the controls.
    g->SetGraphSize(owner->width(), owner->height() / 2, true);
    // Beside the owner, on the owner's screen: right of it where there is
    // room. Before its first showing the graph's frame is taken to be the
    // owner's.
    const QRect frame = owner->frameGeometry();
    // Adds the owner's frame decoration (frame size minus client size) to the graph's client size,
    // and keeps the larger of that and the graph's current frame, so the placement reserves room
    // for the title bar and borders.
    const QSize graphFrame = g->frameGeometry().size().expandedTo(g->size() + frame.size() - owner->size());
    const QScreen* screen = owner->screen();
    const QPoint at = BesideOwnerPlace(frame, graphFrame, gap, screen ? screen->availableGeometry() : QRect());
    g->SetPosition(at.x(), at.y());
    g->setWindowTitle(caption);
    // Starts the new window with no samples and scrolled to the start.
    g->Reset();
    return g;
}

// A tool window that stays above the others. TimeOfDay is the callable AddSample uses to stamp
// each sample; it starts as NowOfDay.
TF_Graph::TF_Graph(QWidget* owner) : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint), TimeOfDay(NowOfDay) {
    setObjectName(QStringLiteral("F_Graph"));
    FormCreate();
}

TF_Graph::~TF_Graph() = default;

void TF_Graph::FormCreate() {
    using config::ScaleDpi;
    // The bottom margin below the base line holds the time labels; the side margins hold the scale
    // labels and may grow later through GrowMargin.
    bottomMargin_ = ScaleDpi(20);
    graphMargin_ = ScaleDpi(40);
    model_.BottomMargin = bottomMargin_;
    // Room for half the top line's label above it, and a little air.
    model_.TopMargin = QFontMetrics(font()).height() / 2 + ScaleDpi(2);
    // A first plot size; SetGraphSize replaces this pixmap later.
    pixmap_ = QPixmap(ScaleDpi(400), ScaleDpi(160));
    model_.PlotHeight = pixmap_.height();
    ImgGraph = new TGraphPlot(this, pixmap_);
    ImgGraph->setObjectName(QStringLiteral("ImgGraph"));

    SBGraph = new QScrollBar(Qt::Horizontal, this);
    SBGraph->setObjectName(QStringLiteral("SBGraph"));
    // An empty range means value equals maximum, so AddSample treats the plot as live from the
    // start.
    SBGraph->setRange(0, 0);
    connect(SBGraph, &QScrollBar::valueChanged, this, [this] { SBGraphScroll(); });

    // Builds a bordered flat button whose OnClick calls the given member handler on this window.
    auto flat = [this](const char* name, const QString& caption, void (TF_Graph::*handler)()) {
        auto* b = new TFlatButton2(this);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(caption);
        b->SetFlatStyle(FS_SHOWBORDER);
        b->OnClick = [this, handler](QObject*) { (this->*handler)(); };
        return b;
    };
    fbStart = flat("fbStart", QStringLiteral("|<"), &TF_Graph::fbStartClick);
    fbEnd = flat("fbEnd", QStringLiteral(">|"), &TF_Graph::fbEndClick);
    fbClear = flat("fbClear", QStringLiteral("Clear"), &TF_Graph::fbClearClick);
    fbClear->SetFlat(config::FlatLook() != 0);

    auto title = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        l->adjustSize();
        return l;
    };
    L_MaxTit = title(QStringLiteral("Max:"));
    L_MeanTit = title(QStringLiteral("Mean:"));
    L_MinTit = title(QStringLiteral("Min:"));
    // Each of the nine places gets hidden value labels, a show box and a legend item up front;
    // AddSeries and SetSeriesName show the ones that place needs.
    for (int i = 0; i < TGraphModel::kPlaces; ++i) {
        auto label = [this, i](const char* stem) {
            auto* l = new QLabel(this);
            l->setObjectName(QStringLiteral("%1%2").arg(QLatin1String(stem)).arg(i));
            l->setAutoFillBackground(true);
            // eventFilter reads the "Tag" property to learn which place a label belongs to.
            l->setProperty("Tag", i);
            l->hide();
            return l;
        };
        L_MaxValue[size_t(i)] = label("L_MaxValue");
        L_MeanValue[size_t(i)] = label("L_MeanValue");
        L_MinValue[size_t(i)] = label("L_MinValue");
        // Only the max and min labels are watched: hovering highlights them and a click scrolls to
        // that extreme.
        for (QLabel* l : {L_MaxValue[size_t(i)], L_MinValue[size_t(i)]}) {
            l->installEventFilter(this);
            l->setCursor(Qt::PointingHandCursor);
        }
        auto* box = new QCheckBox(this);
        box->setObjectName(QStringLiteral("CB_Show%1").arg(i));
        box->setProperty("Tag", i);
        box->setChecked(true);
        box->hide();
        // clicked fires only for a user's click, not for setChecked.
        connect(box, &QCheckBox::clicked, this, [this, i] { CB_Show0Click(i); });
        CB_Show[size_t(i)] = box;
        L_Name[size_t(i)] = new TGraphLegendItem(this);
        L_Name[size_t(i)]->setObjectName(QStringLiteral("L_Name%1").arg(i));
        L_Name[size_t(i)]->hide();
    }

    TB_Smooth = new QSlider(Qt::Horizontal, this);
    TB_Smooth->setObjectName(QStringLiteral("TB_Smooth"));
    TB_Smooth->setRange(0, 4);
    TB_Smooth->setPageStep(1);
    TB_Smooth->setTickPosition(QSlider::TicksBelow);
    L_Smooth = new QLabel(this);
    L_Smooth->setAlignment(Qt::AlignCenter);
    CB_ShowTime = new QCheckBox(QStringLiteral("Time"), this);
    CB_ShowIndex = new QCheckBox(QStringLiteral("Sample"), this);

    const auto& s = config::AppSettings();
    {
        // Signals are blocked so that loading the stored position does not run
        // TB_SmoothChange(true), which would recompute and repaint.
        const QSignalBlocker quiet(TB_Smooth);
        // A stored position out of range (hand-edited settings) takes the nearest.
        TB_Smooth->setValue(std::clamp(s.PGSmoothVal, 0, 4));
    }
    // Applies the stored window and caption without recomputing; there are no samples yet.
    TB_SmoothChange(false);
    CB_ShowTime->setChecked((s.PGOpt & 1) != 0);
    CB_ShowIndex->setChecked((s.PGOpt & 2) != 0);
    // Connected only after the stored value is in place, for the same reason as the blocker above.
    connect(TB_Smooth, &QSlider::valueChanged, this, [this] { TB_SmoothChange(true); });
    connect(CB_ShowTime, &QCheckBox::clicked, this, [this] { CB_ShowTimeClick(); });
    connect(CB_ShowIndex, &QCheckBox::clicked, this, [this] { CB_ShowIndexClick(); });

    // LayoutControls resizes the window, so the overhead measured right after it is the room the
    // controls take beyond the plot; SetGraphSize subtracts it when it is given a whole-window
    // size.
    LayoutControls();
    overheadW_ = width() - pixmap_.width();
    overheadH_ = height() - pixmap_.height();
    Reset();
    EmptyLabels();
}

// The plot comes first, then the |<, bar and >| row under it, then three rows of Max, Mean and Min
// with one column per place, then the legend, and the options at the right. The window is resized
// last. Hidden states and label widths feed into the layout, so AddSeries and SetSeriesName call
// it again.
void TF_Graph::LayoutControls() {
    using config::ScaleDpi;
    const int w = pixmap_.width();
    const int h = pixmap_.height();
    ImgGraph->setGeometry(0, 0, w, h);
    const int sbH = ScaleDpi(17);
    PlaceButton(fbStart, 0, h, graphMargin_, sbH);
    PlaceButton(fbEnd, w - graphMargin_, h, graphMargin_, sbH);
    // The scroll bar fills the space between the two buttons; one page step is half the visible
    // columns.
    SBGraph->setGeometry(graphMargin_, h, std::max(1, w - 2 * graphMargin_), sbH);
    SBGraph->setPageStep(std::max(1, (w - 2 * graphMargin_) / 2));

    const int row = QFontMetrics(font()).height() + ScaleDpi(2);
    const int top = h + sbH + ScaleDpi(4);
    const int titleW = std::max({L_MaxTit->width(), L_MeanTit->width(), L_MinTit->width()});
    const int x0 = ScaleDpi(6);
    L_MaxTit->move(x0, top);
    L_MeanTit->move(x0, top + row);
    L_MinTit->move(x0, top + 2 * row);
    labelColumn_ = x0 + titleW + ScaleDpi(4);
    int right = labelColumn_;
    for (int i = 0; i < TGraphModel::kPlaces; ++i) {
        if (!model_.Series[size_t(i)].InUse) continue;
        const int lw = LabelWidth(i);
        // Columns are placed by place index, so a place that is not in use still leaves its gap
        // before the later ones.
        const int x = labelColumn_ + i * lw;
        L_MaxValue[size_t(i)]->setGeometry(x, top, lw, row);
        L_MeanValue[size_t(i)]->setGeometry(x, top + row, lw, row);
        L_MinValue[size_t(i)]->setGeometry(x, top + 2 * row, lw, row);
        QCheckBox* box = CB_Show[size_t(i)];
        box->adjustSize();
        // The show box sits centred in a fourth row under its column.
        box->move(x + (lw - box->width()) / 2, top + 3 * row);
        // A column whose labels all stay hidden takes no room.
        const QWidget* column[] = {L_MaxValue[size_t(i)], L_MeanValue[size_t(i)], L_MinValue[size_t(i)], box};
        // A column counts towards the legend position only when one of its widgets is shown. The
        // average series, whose widgets are all hidden, takes no room.
        for (const QWidget* shown : column)
            if (!shown->isHidden()) right = std::max(right, x + lw);
    }
    // The legend: which curve is which, one a row, right of the values.
    const int legendX = right + ScaleDpi(12);
    int legendRow = 0;
    for (TGraphLegendItem* item : L_Name) {
        if (item->isHidden()) continue;
        item->move(legendX, top + legendRow++ * row);
        right = std::max(right, legendX + item->width());
    }
    const int boxH = CB_ShowTime->sizeHint().height();
    // The panel is as tall as four text rows or two check boxes, whichever is taller.
    const int panelH = std::max(4 * row + ScaleDpi(6), 2 * boxH + ScaleDpi(8));
    const int optW = ScaleDpi(70);
    // The options line up with the right end of the plot unless the value columns and the legend
    // reach past that point.
    const int optX = std::max(right + ScaleDpi(8), w - 3 * optW - ScaleDpi(6));
    L_Smooth->setGeometry(optX, top, optW, 2 * row);
    TB_Smooth->setGeometry(optX, top + 2 * row, optW, ScaleDpi(22));
    CB_ShowTime->setGeometry(optX + optW + ScaleDpi(4), top, optW, boxH);
    CB_ShowIndex->setGeometry(optX + optW + ScaleDpi(4), top + boxH + ScaleDpi(2), optW, boxH);
    PlaceButton(fbClear, optX + 2 * optW + ScaleDpi(6), top + ScaleDpi(4), optW - ScaleDpi(8), ScaleDpi(24));
    // The window is never narrower than the plot.
    resize(std::max(w, optX + 3 * optW + ScaleDpi(6)), top + panelH);
}

// Measures "0" followed by as many zeros as there are digits, then the unit. The 14 pixels and
// ".00" are added because ValueText always prints two decimals. With 3 and 0 digits the probe is
// "0000" plus the unit.
int TF_Graph::LabelWidth(int place) const {
    const QFontMetrics fm(font());
    const QString probe = QStringLiteral("0") + QString(intDigits_ + fracDigits_, QLatin1Char('0')) +
                          model_.Series[size_t(place)].Unit;
    return fm.horizontalAdvance(probe) + 14 + fm.horizontalAdvance(QStringLiteral(".00"));
}

// The margin must hold a scale label plus the 7-pixel gap DrawScale leaves on each side. It only
// grows, and series already placed keep their X.
void TF_Graph::GrowMargin(int place) {
    const QFontMetrics fm(font());
    const int w = fm.horizontalAdvance(QStringLiteral("0") + QString(intDigits_ + fracDigits_, QLatin1Char('0')) +
                                       model_.Series[size_t(place)].Unit) +
                  14;
    graphMargin_ = std::max(graphMargin_, w);
}

void TF_Graph::SetDigits(int integerDigits, int fractionDigits) {
    // Out-of-range digit counts are clamped: integer digits to 0..15, fraction digits to 0..6.
    intDigits_ = std::clamp(integerDigits, 0, 15);
    fracDigits_ = std::clamp(fractionDigits, 0, 6);
}

int TF_Graph::AddSeries(quint32 color, const QString& unit, float scaleBottom, float scaleTop, float gridStep,
                        int flags, int scaleLink) {
    // The model returns -1 once all nine places are in use.
    const int place = model_.AddSeries(color, unit, scaleBottom, scaleTop, gridStep, flags, scaleLink);
    if (place < 0) return -1;
    GrowMargin(place);
    TGraphSeries& s = model_.Series[size_t(place)];
    // X is the column where the series draws next; it starts at the left axis.
    s.X = graphMargin_;
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, FromBgr(color));
    for (QLabel* l : {L_MaxValue[size_t(place)], L_MeanValue[size_t(place)], L_MinValue[size_t(place)]})
        l->setPalette(pal);
    // Bits 1, 2 and 4 show the max, mean and min labels and bit 16 the show box; the model reads
    // bit 8 as ShowScale.
    L_MaxValue[size_t(place)]->setVisible((flags & 1) != 0);
    L_MeanValue[size_t(place)]->setVisible((flags & 2) != 0);
    L_MinValue[size_t(place)]->setVisible((flags & 4) != 0);
    CB_Show[size_t(place)]->setVisible((flags & 16) != 0);
    LayoutControls();
    return place;
}

void TF_Graph::SetPenWidth(int place, int width) {
    if (!model_.Valid(place)) return;
    model_.Series[size_t(place)].PenWidth = std::max(1, width);
    UpdateLegend(place);
}

void TF_Graph::SetSeriesName(int place, const QString& name) {
    if (!model_.Valid(place)) return;
    model_.Series[size_t(place)].Name = name;
    UpdateLegend(place);
    LayoutControls();
}

void TF_Graph::UpdateLegend(int place) {
    const TGraphSeries& s = model_.Series[size_t(place)];
    TGraphLegendItem* item = L_Name[size_t(place)];
    item->Set(s.Name, FromBgr(s.Color), s.PenWidth);
    // A series without a name has no legend row.
    item->setVisible(!s.Name.isEmpty());
}

// With wholeWindow the sizes are the window's, and the controls' overhead is subtracted from them.
// Otherwise they are the plot's inner area, and the margins are added: width 300 with margins of
// 40 gives a pixmap 381 wide.
void TF_Graph::SetGraphSize(int width, int height, bool wholeWindow) {
    int pw = 0, ph = 0;
    if (wholeWindow) {
        pw = width - overheadW_;
        ph = height - overheadH_;
    } else {
        pw = width + 2 * graphMargin_ + 1;
        ph = height + bottomMargin_;
    }
    // The plot keeps room for its margins and a few columns whatever the owner asks.
    pw = std::max(pw, 2 * graphMargin_ + config::ScaleDpi(20));
    ph = std::max(ph, bottomMargin_ + config::ScaleDpi(30));
    pixmap_ = QPixmap(pw, ph);
    model_.PlotHeight = ph;
    LayoutControls();
    // Only grows the window, so a request smaller than the controls need keeps the laid-out size.
    if (wholeWindow) resize(std::max(width, this->width()), std::max(height, this->height()));
    Reset();
}

void TF_Graph::SetPosition(int left, int top) { move(left, top); }

// Drops every sample but keeps the series and their settings. Each series starts drawing at the
// left axis again, and the bar is emptied with its signals blocked so that SBGraphScroll does not
// paint a second time.
void TF_Graph::Reset() {
    model_.Reset();
    for (TGraphSeries& s : model_.Series)
        if (s.InUse) s.X = graphMargin_;
    scrollOffset_ = 0;
    {
        const QSignalBlocker quiet(SBGraph);
        SBGraph->setRange(0, 0);
        SBGraph->setValue(0);
    }
    ImgGraphPaint();
}

void TF_Graph::SetScale(int place, float top, float gridStep) {
    if (!model_.Valid(place)) return;
    model_.SetScale(place, top, gridStep);
    // A new top may need a wider scale label.
    GrowMargin(place);
    ImgGraphPaint();
}

QString TF_Graph::ValueText(int place, float value) const {
    return QString::number(double(value), 'f', 2) + model_.Series[size_t(place)].Unit;
}

QPen TF_Graph::SeriesPen(int place) const {
    const TGraphSeries& s = model_.Series[size_t(place)];
    return QPen(FromBgr(s.Color), s.PenWidth);
}

// Feeds one value to a place. advance allows scrolling, time marks, growing the bar while scrolled
// back and the repaint countdown; X moves on either way. Samples past kMaxSamples are dropped here
// as well as in the model.
void TF_Graph::AddSample(int place, bool advance, float value) {
    if (!model_.Valid(place)) return;
    TGraphSeries& s = model_.Series[size_t(place)];
    if (s.Count >= TGraphModel::kMaxSamples) return;
    // Live means the bar is at its end; a user who scrolled back sees no drawing until returning
    // there.
    const bool live = SBGraph->value() == SBGraph->maximum();
    // stop is the last column a sample takes before the plot starts to scroll, two columns left of
    // the right axis.
    const int stop = pixmap_.width() - graphMargin_ - 3;
    // While the samples are spread over the width every new one moves all
    // the others: the plot is drawn whole, up to the first sample that
    // takes a column of its own.
    const bool wasSpread = ColumnStep() > 1.0;
    if (live && advance && !wasSpread) {
        // Scroll only once the last column holds a sample: the first sample
        // that reaches it must not shift its predecessor a column too far.
        if (s.X >= stop && graphMargin_ + s.Count - scrollOffset_ > stop) ScrollPlot();
        // Every hundredth sample gets a mark at the previous column. Count 101 marks index 100;
        // index 0 gets a line on the axis but no label.
        if ((s.Count - 1) % 100 == 0 && s.Count > 0) {
            QPainter p(&pixmap_);
            DrawTimeMark(p, s.X - 1, s.Count - 1);
            ImgGraph->update(graphMargin_, 0, Span(), pixmap_.height());
        }
    } else if (!live && advance) {
        // Scrolled back: the bar's range grows by one so the new sample can still be reached.
        // Signals are blocked so the view does not move.
        const QSignalBlocker quiet(SBGraph);
        SBGraph->setMaximum(SBGraph->maximum() + 1);
    }
    // The row of the previous point, read before Append overwrites LastY, starts the new segment.
    const int previousY = s.LastY;
    const TGraphModel::TAddResult r = model_.Append(place, value, TimeOfDay());
    const bool spread = wasSpread || ColumnStep() > 1.0;
    const bool draws = live && r.Drawable;
    if (r.NewExtreme) {
        UpdateMaxLabel(place);
        UpdateMinLabel(place);
        // Asks for a full repaint two advancing samples later when this call advances, three when
        // it does not; the countdown stops at -1.
        repaintCountdown_ = 3;
    }
    if (advance && repaintCountdown_ >= 0) --repaintCountdown_;
    if (r.ScaleRaised) GrowMargin(place);
    // A full repaint also redraws the min and max words, the raised scale and, while the samples
    // are spread, the positions of all of them.
    if (repaintCountdown_ == 0 || (r.ScaleRaised && live) || (spread && live)) {
        ImgGraphPaint();
    } else if (draws && s.Visible) {
        // A segment needs a drawn point before it. With smoothing window w, index w is the first
        // drawable sample and has none, so Count - 1 must exceed w.
        if (s.X > graphMargin_ && s.Count > 1 && (model_.SmoothWindow == 0 || s.Count - 1 > model_.SmoothWindow)) {
            QPainter p(&pixmap_);
            p.setRenderHint(QPainter::Antialiasing, false);
            p.setPen(SeriesPen(place));
            p.drawLine(s.X - 1, previousY, s.X, s.LastY);
            const int pad = s.PenWidth + 1;
            // Only the segment's bounding box, padded by the pen width plus one, is sent to the
            // screen.
            ImgGraph->update(QRect(QPoint(s.X - 1, std::min(previousY, s.LastY)),
                                   QPoint(s.X, std::max(previousY, s.LastY)))
                                 .adjusted(-pad, -pad, pad, pad));
        }
    }
    // X stops at stop; after that ScrollPlot makes room for each new column.
    if (s.X < stop) ++s.X;
}

// Moves everything between the axes one column left, and moves the time-label strip under the base
// line as well, up to the pixmap's right edge. The emptied column is cleared and receives its grid
// dots and base-line dot, then scrollOffset_ and the bar follow.
void TF_Graph::ScrollPlot() {
    const int left = graphMargin_;
    const int right = pixmap_.width() - graphMargin_ - 1;  // the right axis stays
    const int base = model_.BaseLine();
    const QRect plot(left, 0, right - left, base + 1);
    // The time labels below the base line may reach into the right margin.
    const QRect labels(left, base + 1, pixmap_.width() - left, pixmap_.height() - base - 1);
    pixmap_.scroll(-1, 0, plot);
    pixmap_.scroll(-1, 0, labels);
    {
        QPainter p(&pixmap_);
        // x is the column the scroll has just freed, left of the right axis.
        const int x = right - 1;
        p.setPen(Qt::white);
        p.drawLine(x, 0, x, base);
        // Clears the right-most column of the label strip, the one the strip's scroll left stale.
        p.drawLine(pixmap_.width() - 1, base + 1, pixmap_.width() - 1, pixmap_.height() - 1);
        // Keep the grid and base line running through the fresh column.
        for (int place = 0; place < TGraphModel::kPlaces; ++place) {
            const TGraphSeries& s = model_.Series[size_t(place)];
            if (!s.InUse || !s.Visible || !s.ShowScale || s.GridStep <= 0) continue;
            p.setPen(FromBgr(config::ColorAddSat(s.Color, 200)));
            for (float v : model_.GridValues(place)) p.drawPoint(x, model_.RowOf(place, v));
        }
        p.setPen(kGridGrey);
        p.drawPoint(x, model_.BaseLine());
    }
    ++scrollOffset_;
    // timeLabelRight_ is in pixmap columns, so it moves with the labels; INT_MIN marks "no label
    // yet" and must not be decremented.
    if (timeLabelRight_ != INT_MIN) --timeLabelRight_;
    {
        const QSignalBlocker quiet(SBGraph);
        SBGraph->setMaximum(scrollOffset_);
        SBGraph->setValue(scrollOffset_);
    }
    ImgGraph->update(QRect(left, 0, pixmap_.width() - left, pixmap_.height()));
}

void TF_Graph::DrawAxes(QPainter& p) {
    const int w = pixmap_.width();
    const int base = model_.BaseLine();
    p.setPen(QPen(kGridGrey, 1));
    p.setBrush(Qt::NoBrush);
    // Both axes run from ScaleDpi(5) below the top down to the base line; the base line reaches 5
    // pixels past each axis.
    p.drawLine(graphMargin_ - 1, config::ScaleDpi(5), graphMargin_ - 1, base);
    p.drawLine(w - graphMargin_ - 1, config::ScaleDpi(5), w - graphMargin_ - 1, base);
    p.drawLine(graphMargin_ - 5, base, w - graphMargin_ + 5, base);
}

// The mark runs 5 pixels below the base line. The clip keeps marks and labels out of the left
// margin. Labels come from series 0, for index above 0 and a stored time above 0.
void TF_Graph::DrawTimeMark(QPainter& p, int x, int index) {
    const int base = model_.BaseLine();
    p.save();
    p.setClipRect(QRect(graphMargin_, 0, pixmap_.width() - graphMargin_, pixmap_.height()));
    p.setPen(QPen(kGridGrey, 1));
    p.drawLine(x, 1, x, base + 5);
    const TGraphSeries& s0 = model_.Series[0];
    if (index > 0 && index < s0.Count && s0.Samples[size_t(index)].Time > 0) {
        QString text;
        if (CB_ShowTime->isChecked()) {
            // A time of 0.75 gives 64,800,000 ms, "18:00:00". The modulo maps a time that rounds
            // to a full day onto 00:00:00.
            const int ms = int(std::lround(s0.Samples[size_t(index)].Time * 86'400'000.0)) % 86'400'000;
            text = QTime::fromMSecsSinceStartOfDay(ms).toString(QStringLiteral("HH:mm:ss"));
        }
        if (CB_ShowIndex->isChecked()) text += QStringLiteral(" (") + config::IntToGroupedStr(index, 0, true) + ')';
        const QFontMetrics fm(p.font());
        const int tw = fm.horizontalAdvance(text);
        // A label that would run into the one before it is left out; its
        // mark still shows.
        if (!text.isEmpty() && x - tw / 2 > timeLabelRight_ + config::ScaleDpi(6)) {
            p.setPen(Qt::black);
            p.drawText(x - tw / 2, base + 5 + fm.ascent(), text);
            timeLabelRight_ = x - tw / 2 + tw;
        }
    }
    p.restore();
    ShowMeans();
}

// The mean labels show the running Mean of each series' last sample. They are refreshed with every
// time mark.
void TF_Graph::ShowMeans() {
    for (int place = 0; place < TGraphModel::kPlaces; ++place) {
        const TGraphSeries& s = model_.Series[size_t(place)];
        if (s.InUse && s.Count > 0) L_MeanValue[size_t(place)]->setText(ValueText(place, s.Samples.back().Mean));
    }
}

// Grid lines use the series colour passed through ColorAddSat with 200. Each value is labelled in
// both margins, 7 pixels from its axis and centred on its line.
void TF_Graph::DrawScale(QPainter& p, int place) {
    const TGraphSeries& s = model_.Series[size_t(place)];
    const int w = pixmap_.width();
    const QFontMetrics fm(p.font());
    const int half = fm.height() / 2;
    const QColor text = FromBgr(s.Color);
    const QColor line = FromBgr(config::ColorAddSat(s.Color, 200));
    p.save();
    p.setClipRect(pixmap_.rect());
    // Up to the top of the scale, which lies TopMargin rows under the
    // plot's edge: the largest sample is never above the last line.
    for (float v : model_.GridValues(place)) {
        const int y = model_.RowOf(place, v);
        p.setPen(line);
        p.drawLine(graphMargin_ - 5, y, w - graphMargin_ + 5, y);
        const QString label = ScaleText(v) + s.Unit;
        const int tw = fm.horizontalAdvance(label);
        p.setPen(text);
        p.drawText(QRect(graphMargin_ - 7 - tw, y - half, tw, fm.height()), Qt::AlignRight | Qt::AlignVCenter,
                   label);
        p.drawText(QRect(w - graphMargin_ + 7, y - half, tw, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   label);
    }
    p.restore();
}

// Tries the configured fraction digits, then one and two more, until the printed number lies
// within 1e-4 (relative above 1) of the value. A top of 1.5 with no fraction digits prints a whole
// number 0.5 away, so the next try gives "1.5". intDigits_ is a field width that pads with spaces.
QString TF_Graph::ScaleText(float value) const {
    // A line between the steps (the first scale's top) shows its own
    // value, not the nearest one the digits give.
    for (int fraction = fracDigits_; fraction < fracDigits_ + 3; ++fraction) {
        const QString text = QStringLiteral("%1").arg(double(value), intDigits_, 'f', fraction);
        if (std::abs(text.toDouble() - double(value)) <= 1e-4 * std::max(1.0, std::abs(double(value)))) return text;
    }
    return QStringLiteral("%1").arg(double(value), intDigits_, 'f', fracDigits_ + 3);
}

// The longest series decides how many samples there are to mark.
int TF_Graph::SamplesDrawn() const {
    int count = 0;
    for (const TGraphSeries& s : model_.Series)
        if (s.InUse) count = std::max(count, s.Count);
    return count;
}

// ExtremeLabels is rebuilt on each paint; each word is placed clear of the words placed before it.
void TF_Graph::DrawExtremeMarks(QPainter& p, const std::vector<TExtremeMark>& marks,
                                const std::vector<TGraphStroke>& strokes) {
    // Each word goes where it covers no curve and no other word, between
    // the axes and above the base line, joined to its sample by a thin
    // line: on a curve it could not be read, and it could be taken for
    // the other curve's.
    const QFontMetrics fm(p.font());
    // Between the axes and above the base-line row.
    const QRect plot(graphMargin_, 0, pixmap_.width() - 2 * graphMargin_ - 1, model_.BaseLine());
    ExtremeLabels.clear();
    for (const TExtremeMark& m : marks) {
        const TGraphSeries& s = model_.Series[size_t(m.place)];
        for (bool isMax : {true, false}) {
            if (isMax ? !m.isMax : !m.isMin) continue;
            const QString word = isMax ? QStringLiteral("max") : QStringLiteral("min");
            const QSize size(fm.horizontalAdvance(word), fm.height());
            const QRect r = PlaceExtremeLabel(QPoint(m.x, m.y), isMax, size, plot, strokes, ExtremeLabels);
            ExtremeLabels.push_back(r);
            p.setPen(QPen(FromBgr(s.Color), 1));
            // The side is read from where the box landed, since PlaceExtremeLabel may fall back to
            // the other side.
            const bool labelAbove = r.bottom() < m.y;
            const int from = labelAbove ? m.y - 2 : m.y + 2;
            const int to = labelAbove ? r.bottom() : r.top();
            // No connector is drawn when the box overlaps the 2-pixel gap next to the sample, as
            // its fallback place can.
            if (labelAbove ? to < from : to > from) p.drawLine(m.x, from, m.x, to);
            p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter, word);
        }
    }
}

// Redraws everything in this order: axes, time marks, scales, curves, then the min and max words.
// Strokes and marks are collected while the curves are drawn, so the words avoid every visible
// curve. FullRepaints counts these calls.
void TF_Graph::ImgGraphPaint() {
    ++FullRepaints;
    pixmap_.fill(Qt::white);
    QPainter p(&pixmap_);
    p.setFont(font());
    DrawAxes(p);
    const int span = Span();
    const double step = ColumnStep();
    // Clearing the edge lets the first label of this pass be drawn.
    timeLabelRight_ = INT_MIN;
    if (step > 1.0) {
        // Spread samples: as many marks as their labels leave room for.
        const QFontMetrics fm(p.font());
        const int n = SamplesDrawn();
        QString widest;
        // The widest label sizes the spacing, using the largest sample count for the index part.
        if (CB_ShowTime->isChecked()) widest = QStringLiteral("00:00:00");
        if (CB_ShowIndex->isChecked()) widest += QStringLiteral(" (") + config::IntToGroupedStr(n, 0, true) + ')';
        const int spacing =
            widest.isEmpty() ? config::ScaleDpi(40) : fm.horizontalAdvance(widest) + config::ScaleDpi(8);
        const int interval = GraphMarkInterval(step, spacing);
        // Sample k sits at margin + round(k * step). With step 4 and spacing 60, interval 10 gives
        // 40 pixels and 20 gives 80, so every twentieth sample gets a mark.
        for (int k = interval; k < n; k += interval) DrawTimeMark(p, graphMargin_ + int(std::lround(k * step)), k);
    } else {
        // Column d shows sample scrollOffset_ + d, so marks stay on every hundredth sample as the
        // view scrolls. With offset 250, column 50 marks 300.
        for (int d = 1; d <= span - 1; ++d)
            if ((scrollOffset_ + d) % 100 == 0) DrawTimeMark(p, graphMargin_ + d, scrollOffset_ + d);
    }
    for (int place = 0; place < TGraphModel::kPlaces; ++place) {
        const TGraphSeries& s = model_.Series[size_t(place)];
        if (s.InUse && s.Visible && s.ShowScale) DrawScale(p, place);
    }
    const int smooth = model_.SmoothWindow;
    std::vector<TExtremeMark> marks;
    std::vector<TGraphStroke> strokes;
    for (int place = 0; place < TGraphModel::kPlaces; ++place) {
        TGraphSeries& s = model_.Series[size_t(place)];
        // A series with no samples at or after the offset has nothing in view.
        if (!s.InUse || !s.Visible || scrollOffset_ >= s.Count) continue;
        p.setPen(SeriesPen(place));
        // Pen width 1 or 2 gives a half width of 1.
        const int halfWidth = (s.PenWidth + 1) / 2;
        bool started = false;
        int lastX = 0, lastY = 0;
        // Spread samples are all drawn; otherwise drawing stops after span columns.
        for (int f = 0; (step > 1.0 || f <= span) && scrollOffset_ + f < s.Count; ++f) {
            const int index = scrollOffset_ + f;
            // Samples inside the smoothing window are not plotted, the same rule as the model's
            // Drawable.
            if (smooth > 0 && index < smooth) continue;
            const int x = graphMargin_ + (step > 1.0 ? int(std::lround(f * step)) : f);
            const int y = model_.RowOf(place, model_.PlotValue(place, index));
            if (started) p.drawLine(lastX, lastY, x, y);
            // The first point becomes a zero-length stroke, so the words also avoid a lone point.
            strokes.push_back({started ? QLine(lastX, lastY, x, y) : QLine(x, y, x, y), halfWidth});
            started = true;
            lastX = x;
            lastY = y;
            // An infinite MinSeen means no minimum yet, and a MaxSeen of 0 means no maximum, the
            // same tests the value labels use.
            const bool isMin = index == s.MinIndex && !std::isinf(s.MinSeen);
            const bool isMax = index == s.MaxIndex && s.MaxSeen > 0;
            if (isMin || isMax) marks.push_back({place, x, y, isMin, isMax});
        }
        // Later single segments in AddSample continue from the last point drawn here.
        if (started) s.LastY = lastY;
    }
    DrawExtremeMarks(p, marks, strokes);
    p.end();
    ImgGraph->update();
}

// The bar's value is the offset of the first sample shown.
void TF_Graph::SBGraphScroll() {
    scrollOffset_ = SBGraph->value();
    ImgGraphPaint();
}

void TF_Graph::fbStartClick() {
    // Blocked so that SBGraphScroll does not paint a second time.
    const QSignalBlocker quiet(SBGraph);
    SBGraph->setValue(0);
    scrollOffset_ = 0;
    ImgGraphPaint();
}

void TF_Graph::fbEndClick() {
    // Jumping to the end makes the plot live again.
    const QSignalBlocker quiet(SBGraph);
    SBGraph->setValue(SBGraph->maximum());
    scrollOffset_ = SBGraph->maximum();
    ImgGraphPaint();
}

void TF_Graph::fbClearClick() {
    // The series stay; only their samples and texts go.
    Reset();
    EmptyLabels();
}

void TF_Graph::EmptyLabels() {
    for (int i = 0; i < TGraphModel::kPlaces; ++i)
        for (QLabel* l : {L_MaxValue[size_t(i)], L_MeanValue[size_t(i)], L_MinValue[size_t(i)]}) l->clear();
}

// Stores the position at once. When the user moved the slider, the extremes, means and scales are
// recomputed from the stored samples with the new window and the labels are refreshed.
void TF_Graph::TB_SmoothChange(bool byUser) {
    const int pos = std::clamp(TB_Smooth->value(), 0, 4);
    model_.SmoothWindow = TGraphModel::kSmoothWindows[pos];
    L_Smooth->setText(QStringLiteral("Smooth\n") + QLatin1String(kSmoothNames[pos]));
    config::AppSettings().PGSmoothVal = pos;
    if (!byUser) return;
    model_.Recompute();
    for (int place = 0; place < TGraphModel::kPlaces; ++place) {
        if (!model_.Series[size_t(place)].InUse) continue;
        UpdateMaxLabel(place);
        UpdateMinLabel(place);
    }
    ImgGraphPaint();
}

void TF_Graph::CB_ShowTimeClick() { ImgGraphPaint(); }
void TF_Graph::CB_ShowIndexClick() { ImgGraphPaint(); }

void TF_Graph::CB_Show0Click(int place) {
    if (!model_.Valid(place)) return;
    // A hidden series is not drawn and its value labels no longer jump.
    model_.Series[size_t(place)].Visible = CB_Show[size_t(place)]->isChecked();
    ImgGraphPaint();
}

void TF_Graph::UpdateMaxLabel(int place) {
    const TGraphSeries& s = model_.Series[size_t(place)];
    // Empty until a drawable sample above zero has set MaxSeen.
    L_MaxValue[size_t(place)]->setText(s.MaxSeen > 0 ? ValueText(place, s.MaxSeen) : QString());
}

void TF_Graph::UpdateMinLabel(int place) {
    const TGraphSeries& s = model_.Series[size_t(place)];
    // An infinite MinSeen means no minimum yet.
    L_MinValue[size_t(place)]->setText(std::isinf(s.MinSeen) ? QString() : ValueText(place, s.MinSeen));
}

void TF_Graph::JumpTo(int place, int index) {
    const TGraphSeries& s = model_.Series[size_t(place)];
    const int span = Span();
    // Does nothing while the sample is at least 50 columns inside both edges of the view.
    if (index >= scrollOffset_ + 50 && index <= scrollOffset_ + span - 50) return;
    // Puts the sample 100 columns from the left edge, but no later than the last full page and no
    // earlier than 0. With span 300 and 1000 samples, index 950 gives min(850, 700) = 700; index
    // 120 gives 20.
    const int offset = std::max(0, std::min(index - 100, s.Count - span));
    {
        const QSignalBlocker quiet(SBGraph);
        // The range may lag behind a run that was scrolled back; the offset wins.
        SBGraph->setMaximum(std::max(SBGraph->maximum(), offset));
        SBGraph->setValue(offset);
    }
    scrollOffset_ = offset;
    ImgGraphPaint();
}

void TF_Graph::L_MinValue0Click(int place) {
    if (model_.Valid(place) && model_.Series[size_t(place)].Visible && !std::isinf(model_.Series[size_t(place)].MinSeen))
        JumpTo(place, model_.Series[size_t(place)].MinIndex);
}

void TF_Graph::L_MaxValue0Click(int place) {
    if (model_.Valid(place) && model_.Series[size_t(place)].Visible && model_.Series[size_t(place)].MaxSeen > 0)
        JumpTo(place, model_.Series[size_t(place)].MaxIndex);
}

// Hover turns the background red and the text bold; leaving restores the window's own background
// colour. The colour shows because the labels fill their background.
void TF_Graph::SetHover(QLabel* label, bool on) {
    QPalette pal = label->palette();
    pal.setColor(QPalette::Window, on ? kHoverRed : palette().color(QPalette::Window));
    label->setPalette(pal);
    QFont f = label->font();
    f.setBold(on);
    label->setFont(f);
}

void TF_Graph::L_MinValue0MouseEnter(int place) { SetHover(L_MinValue[size_t(place)], true); }
void TF_Graph::L_MinValue0MouseLeave(int place) { SetHover(L_MinValue[size_t(place)], false); }
void TF_Graph::L_MaxValue0MouseEnter(int place) { SetHover(L_MaxValue[size_t(place)], true); }
void TF_Graph::L_MaxValue0MouseLeave(int place) { SetHover(L_MaxValue[size_t(place)], false); }

// Only the max and min labels have this filter. The "Tag" property gives their place, and a label
// that is not that place's max label is its min label. Events still go on to the base class.
bool TF_Graph::eventFilter(QObject* watched, QEvent* event) {
    auto* label = qobject_cast<QLabel*>(watched);
    if (!label) return QWidget::eventFilter(watched, event);
    const int place = label->property("Tag").toInt();
    const bool isMax = L_MaxValue[size_t(place)] == label;
    switch (event->type()) {
    case QEvent::Enter:
        isMax ? L_MaxValue0MouseEnter(place) : L_MinValue0MouseEnter(place);
        break;
    case QEvent::Leave:
        isMax ? L_MaxValue0MouseLeave(place) : L_MinValue0MouseLeave(place);
        break;
    case QEvent::MouseButtonRelease:
        isMax ? L_MaxValue0Click(place) : L_MinValue0Click(place);
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void TF_Graph::FormClose() {
    // Bit 1 is the time option and bit 2 the sample option, the bits FormCreate reads.
    config::AppSettings().PGOpt = (CB_ShowTime->isChecked() ? 1 : 0) + 2 * (CB_ShowIndex->isChecked() ? 1 : 0);
}

void TF_Graph::closeEvent(QCloseEvent* event) {
    // Reached through CloseGraphWindow's close() as well as the window's own close button.
    FormClose();
    QWidget::closeEvent(event);
}

}  // namespace tandex::ui
