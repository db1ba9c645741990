/*
 * Builds and drives the image comparison window: a three-row header of mode buttons, slider,
 * option boxes, magnifier and read-outs sits above a scroll area holding the result picture, with
 * a status line below. The mode buttons, the slider and the option boxes store their value in the
 * app settings, or for the intensity amplification in the ImgCompare core, and then call Compute.
 * Compute asks the core for the current mode's result, shows it and places it at the zoom. While
 * setupMode adjusts the controls, the setup_ flag keeps those changes from being written back or
 * recomputed. A left drag shifts the right picture when the result fits the window or Shift is
 * held, and otherwise pans the scroll bars; adjust_ records which of the two applies. Arrow keys,
 * caught on the 1x1 Edit1, run through the same drag path.
 */
#include "ui/main/image_compare_wnd.h"
#include "ui/main/print_seams.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "details_panel.h"
#include "form_layout.h"
#include "image_pane.h"
#include "jobs/job_seams.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// Some platforms still report Shift on the release of Shift itself.
Qt::KeyboardModifiers afterRelease(const QKeyEvent* key) {
    // For a Shift release the Shift bit is masked off, so Edit1KeyUp sees Shift as up and leaves
    // the temporary move mode.
    return key->key() == Qt::Key_Shift ? key->modifiers() & ~Qt::ShiftModifier : key->modifiers();
}

// The batch run and "/gui" compare in Pixels mode; the batch run shows no window.
bool inBatchMode() { return commandLine().BatchMode(); }

}  // namespace

TfImgCompare::TfImgCompare(QWidget* parent) : QWidget(parent, Qt::Tool) {
    setObjectName(QStringLiteral("fImgCompare"));
    setWindowTitle(QStringLiteral(" Tandex - Image Compare "));
    // A first minimum; the end of the constructor raises the width to what the finished header
    // asks for.
    setMinimumSize(620, 300);
    // Not placed yet: a top below 0 tells the main window to pick the spot.
    move(0, -1);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* head = pImgCmpHead = new QWidget(this);
    head->setObjectName(QStringLiteral("pImgCmpHead"));
    // Three rows: the mode and its parameter, the mode's options and the
    // magnifier's switch, the magnifier and the read-outs. In one row the
    // window's narrowest width cut the captions and the magnifier lay over
    // the offsets.
    auto* rows = new QVBoxLayout(head);
    rows->setContentsMargins(6, 4, 6, 4);
    rows->setSpacing(4);
    auto* row = new QHBoxLayout;
    auto* row2 = new QHBoxLayout;
    auto* row3 = new QHBoxLayout;
    for (QHBoxLayout* r : {row, row2, row3}) rows->addLayout(r);
    // Every button made through this helper goes into the first row, including Toggle and Hide,
    // which are created later, so row order follows creation order.
    auto button = [&](const char* name, const QString& caption, const QString& hint) {
        auto* b = new QPushButton(caption, head);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(hint);
        row->addWidget(b);
        return b;
    };
    fbDiff = button("fbDiff", QStringLiteral("Pixels"),
                    QStringLiteral(" Show different pixels, tolerated pixel differences \n"
                                   " and same pixels in different colors.\n"
                                   " Adjust the tolerance value with the upper slider."));
    fbLevel = button("fbLevel", QStringLiteral("Intensity"), QStringLiteral(" Show the difference degree "));
    fbBlend = button("fbBlend", QStringLiteral("Blend"), QStringLiteral(" Blend between left and right image "));
    fbBool = button("fbBool", QStringLiteral("Boolean"), QStringLiteral(" Boolean operation "));
    // The Tag property holds the mode number 0 to 3; setupMode checks the button whose Tag equals
    // the mode, and a click passes that number to fbButtonClick.
    for (auto [b, mode] : {std::pair{fbDiff, 0}, {fbLevel, 1}, {fbBlend, 2}, {fbBool, 3}}) {
        b->setCheckable(true);
        b->setProperty("Tag", mode);
        connect(b, &QPushButton::clicked, this, [this, mode] { fbButtonClick(mode); });
    }
    tbSlider = new QSlider(Qt::Horizontal, head);
    tbSlider->setObjectName(QStringLiteral("tbSlider"));
    tbSlider->setMinimumWidth(100);
    row->addWidget(tbSlider, 1);
    // Changes made by setupMode itself reach tbSliderChange too, which ignores them while setup_
    // is set.
    connect(tbSlider, &QSlider::valueChanged, this, [this](int v) { tbSliderChange(v); });
    fbToggle = button("fbToggle", QStringLiteral("Toggle L / R"), QStringLiteral(" Toggle between left and right image "));
    // Jumps the slider to the end away from the stored blend value: at 50 or below it goes to 100,
    // above 50 to 0, so ICBlend 30 shows the right picture and a second click with ICBlend 100
    // goes back to 0; the slider change then stores and recomputes.
    connect(fbToggle, &QPushButton::clicked, this,
            [this] { tbSlider->setValue(config::AppSettings().ICBlend <= 50 ? 100 : 0); });
    // Each option is a box plus a separate label in the second row; the label's event filter lets
    // a press on it click the box (see eventFilter).
    auto check = [&](const char* box, const char* label, const QString& caption) {
        auto* c = new QCheckBox(head);
        c->setObjectName(QString::fromLatin1(box));
        auto* l = new QLabel(caption, head);
        l->setObjectName(QString::fromLatin1(label));
        l->setBuddy(c);
        l->installEventFilter(this);
        row2->addWidget(c);
        row2->addWidget(l);
        return std::pair{c, l};
    };
    std::tie(cbOverlay, lOverlay) = check("cbOverlay", "lOverlay", QStringLiteral("Overlaid"));
    std::tie(cbTinted, lTinted) = check("cbTinted", "lTinted", QStringLiteral("Tinted"));
    std::tie(cbRelaxed, lRelaxed) = check("cbRelaxed", "lRelaxed", QStringLiteral("Relaxed"));
    lRelaxed->setToolTip(QStringLiteral(" Show tolerated pixel differences as same pixels "));
    connect(cbOverlay, &QCheckBox::clicked, this, [this] { cbOverlayClick(); });
    connect(cbTinted, &QCheckBox::clicked, this, [this] { cbTintedClick(); });
    connect(cbRelaxed, &QCheckBox::clicked, this, [this] { cbRelaxedClick(); });
    std::tie(cbMagnifier, lMagnify) = check("cbMagnifier", "lMagnify", QStringLiteral("Magnify 10x"));
    connect(cbMagnifier, &QCheckBox::clicked, this, [this] { cbMagnifierClick(); });
    // The magnifier factor, 1 to 20; 10 matches the initial "Magnify 10x" caption, and ShowWindow
    // later sets it from the stored value.
    tbICZPF = new QSlider(Qt::Horizontal, head);
    tbICZPF->setObjectName(QStringLiteral("tbICZPF"));
    tbICZPF->setRange(1, 20);
    tbICZPF->setValue(10);
    tbICZPF->setFixedWidth(80);
    row2->addWidget(tbICZPF);
    row2->addStretch(1);
    connect(tbICZPF, &QSlider::valueChanged, this, [this](int v) { tbICZPFChange(v); });
    // The 80x40 magnifier shows 80/m by 40/m image pixels, at least one each way, so at factor 10
    // it shows an 8x4 block.
    imgZoom = new TImagePane(head);
    imgZoom->setObjectName(QStringLiteral("imgZoom"));
    imgZoom->setFixedSize(80, 40);
    row3->addWidget(imgZoom);
    // The read-outs keep the width of their longest text, so the row does
    // not shift while the mouse moves.
    auto readOut = [&](const char* name, const QString& widest) {
        auto* l = new QLabel(head);
        l->setObjectName(QString::fromLatin1(name));
        int width = 0;
        for (const QString& line : widest.split(QLatin1Char('\n')))
            width = std::max(width, l->fontMetrics().horizontalAdvance(line));
        l->setMinimumWidth(width + 2);
        row3->addWidget(l);
        return l;
    };
    lCurPos = readOut("lCurPos", QStringLiteral("X:88888 Y:88888"));
    lRGB = readOut("lRGB", QStringLiteral("RGB:\n888,888,888"));
    lOffset = readOut("lOffset", QStringLiteral("xofs: -88888.8\nyofs: -88888.8"));
    lOffset->setToolTip(QStringLiteral(" DoubleClick to reset the offset of the right image "));
    lOffset->installEventFilter(this);
    row3->addStretch(1);
    fbHide = button("fbHide", QStringLiteral("Hide"), QStringLiteral(" Temporarily hide the image compare window "));
    connect(fbHide, &QPushButton::clicked, this, [this] { ShowWindow(false); });
    // At the right edge under Hide: the first row has no room to spare at
    // the window's default width.
    fbHelp = new QToolButton(head);
    fbHelp->setObjectName(QStringLiteral("fbHelp"));
    fbHelp->setText(QStringLiteral("?"));
    fbHelp->setToolTip(QStringLiteral(" Click to get help for Image Compare "));
    // Added after row2's stretch, so it sits at that row's right edge.
    row2->addWidget(fbHelp);
    connect(fbHelp, &QToolButton::clicked, this, [this] { fbHelpClick(); });
    // Only the keyboard target: its keys go to the window's own handler.
    Edit1 = new QLineEdit(head);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    // One pixel each way keeps it out of sight while it still takes the keyboard focus.
    Edit1->setFixedSize(1, 1);
    // Its key presses and releases reach Edit1KeyDown and Edit1KeyUp through eventFilter.
    Edit1->installEventFilter(this);
    row->addWidget(Edit1);
    outer->addWidget(head);

    // A result larger than the window scrolls; a smaller one sits centred.
    sbArea = new QScrollArea(this);
    sbArea->setAlignment(Qt::AlignCenter);
    sbArea->setFrameShape(QFrame::NoFrame);
    sbH = sbArea->horizontalScrollBar();
    sbH->setObjectName(QStringLiteral("sbH"));
    sbV = sbArea->verticalScrollBar();
    sbV->setObjectName(QStringLiteral("sbV"));
    // A range change after a zoom or resize re-evaluates whether the result scrolls and so whether
    // a drag moves the picture or pans.
    for (QScrollBar* bar : {sbH, sbV})
        connect(bar, &QScrollBar::rangeChanged, this, [this] { refreshAdjustMode(); });
    outer->addWidget(sbArea, 1);
    // Made without a parent; QScrollArea::setWidget reparents it under the scroll area.
    pImage = new QWidget;
    pImage->setObjectName(QStringLiteral("pImage"));
    sbArea->setWidget(pImage);
    imgResult = new TImagePane(pImage);
    imgResult->setObjectName(QStringLiteral("imgResult"));
    // Positions arrive in imgResult's own coordinates, which are the result's zoomed pixel
    // coordinates from its top left.
    imgResult->OnMouseDown = [this](QMouseEvent* e) { imgResultMouseDown(e->button(), e->modifiers(), e->pos()); };
    imgResult->OnMouseMove = [this](QMouseEvent* e) { imgResultMouseMove(e->buttons(), e->pos()); };
    imgResult->OnMouseUp = [this](QMouseEvent*) { imgResultMouseUp(); };
    imgResult->OnDblClick = [this](QMouseEvent*) { imgResultDblClick(); };
    lStatus = new QLabel(this);
    lStatus->setObjectName(QStringLiteral("lStatus"));
    // The whole width: a fixed limit cut the counts even in a wide window.
    lStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    outer->addWidget(lStatus);

    pmImgCmpView = new QMenu(this);
    pmImgCmpView->setObjectName(QStringLiteral("pmImgCmpView"));
    QAction* copy = pmImgCmpView->addAction(QStringLiteral("Copy the difference image to Clipboard"));
    copy->setObjectName(QStringLiteral("pmCopy"));
    connect(copy, &QAction::triggered, this, [this] { pmCopyClick(); });
    QAction* save = pmImgCmpView->addAction(QStringLiteral("Save the difference image as JPEG or Bitmap file"));
    save->setObjectName(QStringLiteral("pmSaveImage"));
    // The save menu opens at the pointer only when the main window has set SaveMenu.
    connect(save, &QAction::triggered, this, [this] {
        if (SaveMenu) SaveMenu(QCursor::pos());
    });
    QAction* reset = pmImgCmpView->addAction(QStringLiteral("Reset the right image offset"));
    reset->setObjectName(QStringLiteral("pmResetImageOffset"));
    connect(reset, &QAction::triggered, this, [this] { lOffsetDblClick(); });
    // Hidden until aboutToShow finds a PrintImage handler and a report that can print.
    pmPrintImage = pmImgCmpView->addAction(QStringLiteral("PrintPreview && Print the difference image..."));
    pmPrintImage->setObjectName(QStringLiteral("pmPrintImage"));
    pmPrintImage->setVisible(false);
    connect(pmPrintImage, &QAction::triggered, this, [this] {
        if (PrintImage) PrintImage(pmPrintImage);
    });
    // Reset is enabled only when an offset rounds to nonzero, so an offset of 0.4, -0.3 leaves it
    // disabled.
    connect(pmImgCmpView, &QMenu::aboutToShow, this, [this, reset] {
        reset->setEnabled(std::lround(core_.OffsetX()) != 0 || std::lround(core_.OffsetY()) != 0);
        pmPrintImage->setVisible(PrintImage && report().CanPrint());
    });
    // Buttons, slider and boxes reflect the stored mode before the first show.
    setupMode(config::AppSettings().ICID);
    // Never narrower than the header needs in this font.
    setMinimumSize(std::max(620, minimumSizeHint().width()), 300);
}

void TfImgCompare::SetLeftPicture(const QImage& picture) { core_.SetLeftPicture(picture); }

void TfImgCompare::SetRightPicture(const QImage& picture) { core_.SetRightPicture(picture); }

void TfImgCompare::SetZoom(int percent) {
    // Zooms below 1 percent become 1, so zoomFactor stays positive for the divisions in the mouse
    // code.
    zoom_ = std::max(percent, 1);
    placeResult();
}

void TfImgCompare::SetImageSize(int width, int height) {
    // A size whose width and height sum to zero or less, or an unchanged size, is ignored.
    if (width + height <= 0 || QSize(width, height) == imageSize_) return;
    imageSize_ = QSize(width, height);
    placeResult();
}

void TfImgCompare::ResetScroll() {
    sbH->setValue(0);
    sbV->setValue(0);
}

// The pane gets the result's size times the zoom, rounded: a 300x200 result at 150 percent gives a
// 450x300 pane inside a 454x304 panel.
void TfImgCompare::placeResult() {
    const QImage& result = core_.Result();
    const int w = int(std::lround(result.width() * zoomFactor()));
    const int h = int(std::lround(result.height() * zoomFactor()));
    // The panel keeps a two-pixel margin round the picture.
    pImage->resize(w + 4, h + 4);
    imgResult->setGeometry(2, 2, w, h);
    refreshAdjustMode();
}

// The result scrolls as soon as either bar has any range.
bool TfImgCompare::scrolls() const { return sbH->maximum() > 0 || sbV->maximum() > 0; }

// The status only changes when the mode flips, so range changes that keep the mode cost nothing.
void TfImgCompare::refreshAdjustMode() {
    const bool adjust = !scrolls();
    if (adjust == adjust_) return;
    adjust_ = adjust;
    refreshStatus();
}

// The open hand shows only in move mode, once the pointer has been over the result (hoverPos_
// starts at -1, -1), and only over the right picture.
void TfImgCompare::refreshStatus(bool requested) {
    const bool adjust = adjust_ || requested;
    // A drag or pan keeps its own cursor until the button is released.
    if (!dragging_ && !panning_) {
        if (adjust && hoverPos_.x() >= 0 && overRightImage(hoverPos_))
            imgResult->setCursor(Qt::OpenHandCursor);
        else
            imgResult->unsetCursor();
    }
    lStatus->setText((adjust ? QStringLiteral("[Adjust offset]  - ") : QStringLiteral("[Move image]  - ")) +
                     modeText_);
}

void TfImgCompare::ShowWindow(bool show) {
    auto& s = config::AppSettings();
    if (!show) {
        // Bounds are stored only while the window is showing, so hiding an already hidden window
        // keeps the last stored ones.
        if (isVisible()) {
            // The same rectangle the next show applies, so that the window
            // does not creep by its frame on each hide.
            s.ICL = geometry().x();
            s.ICT = geometry().y();
            s.ICW = width();
            s.ICH = height();
        }
        hide();
        return;
    }
    const bool batch = inBatchMode();
    // Batch runs force the stored mode to 0 before setupMode and Compute below use it.
    if (batch) s.ICID = 0;
    if (s.ICT < 0 && DefaultPlace) {
        // The bottom edge lands on the panes' bottom at the height the window gets.
        const QPoint place = DefaultPlace();
        s.ICL = place.x();
        // With the default place at y 700, a stored height of 250 and a minimum height of 300, the
        // top becomes 700 - 300 = 400; tops above the screen clamp to 0.
        s.ICT = std::max(place.y() - std::max(s.ICH, minimumHeight()), 0);
    }
    // Geometry is applied only to a hidden window, so showing an open window again does not move
    // it; width and height never go below the minimum.
    if (s.ICT >= 0 && !isVisible())
        setGeometry(s.ICL, s.ICT, std::max(s.ICW, minimumWidth()), std::max(s.ICH, minimumHeight()));
    const bool wasHidden = !isVisible();
    // When this changes the slider, tbICZPFChange stores the clamped value back and updates the
    // caption.
    tbICZPF->setValue(std::clamp(s.ICMagnify, 1, 20));
    cbMagnifier->setChecked(s.ICMagnifier);
    setupMode(s.ICID);
    Compute(s.ICID);
    // Shown only on the hidden-to-visible step outside batch runs; the theme is applied on the
    // first show only, and Edit1 gets the focus so the arrow keys work at once.
    if (wasHidden && !batch) {
        QWidget::show();
        if (!themed_) ApplyTheme();
        Edit1->setFocus();
    }
}

// With text from the core, the mode text and the result are shown; without it, the left picture is
// shown and the previous mode text stays in the status line.
void TfImgCompare::Compute(int mode) {
    const auto text = core_.Compute(mode);
    if (text) {
        modeText_ = *text;
        refreshStatus();
        imgResult->setPicture(core_.Result());
    } else {
        imgResult->setPicture(core_.LeftPicture());
    }
    lOffset->setText(core_.OffsetText());
    placeResult();
    refreshMagnifier();
}

// setup_ stays set while the ranges and values change, because setRange and setValue can emit
// changes that would otherwise be stored and recomputed.
void TfImgCompare::setupMode(int mode) {
    const auto& s = config::AppSettings();
    setup_ = true;
    for (QPushButton* b : {fbDiff, fbLevel, fbBlend, fbBool}) b->setChecked(b->property("Tag").toInt() == mode);
    // Slider ranges per mode: 1 (intensity) 0 to 4 with the boxes taken from amplification bits 1
    // and 2; 2 (blend) 0 to 100; 3 (boolean) 0 to 4; 0 and any other number use the Pixels
    // tolerance 0 to 255.
    switch (mode) {
    case 1:
        tbSlider->setRange(0, 4);
        tbSlider->setValue(s.ICDVType);
        cbOverlay->setChecked(core_.Amplification() & 1);
        cbTinted->setChecked(core_.Amplification() & 2);
        break;
    case 2:
        tbSlider->setRange(0, 100);
        tbSlider->setValue(s.ICBlend);
        break;
    case 3:
        tbSlider->setRange(0, 4);
        tbSlider->setValue(s.ICBOType);
        break;
    default:
        tbSlider->setRange(0, 255);
        tbSlider->setValue(s.ICDifTol);
        cbOverlay->setChecked(s.ICOverlay);
        cbTinted->setChecked(s.ICTinted);
        cbRelaxed->setChecked(s.ICRelaxed);
        break;
    }
    setup_ = false;
    // refreshMode reads the stored mode, not this argument, so callers set ICID first.
    refreshMode();
}

void TfImgCompare::refreshMode() {
    // The overlay and tinted boxes show in modes 0 and 1, renamed to the amplifications in mode 1;
    // Relaxed shows only in mode 0; Toggle only in blend mode.
    const int mode = config::AppSettings().ICID;
    const bool intensity = mode == 1;
    SetPanelColor(this, TColor(config::AppSettings().ICBgCol));
    lOverlay->setText(intensity ? QStringLiteral("Amplify 2x") : QStringLiteral("Overlaid"));
    lTinted->setText(intensity ? QStringLiteral("Amplify 4x") : QStringLiteral("Tinted"));
    fbToggle->setVisible(mode == 2);
    for (QWidget* w : {static_cast<QWidget*>(cbOverlay), static_cast<QWidget*>(lOverlay),
                       static_cast<QWidget*>(cbTinted), static_cast<QWidget*>(lTinted)})
        w->setVisible(mode <= 1);
    cbRelaxed->setVisible(mode == 0);
    lRelaxed->setVisible(mode == 0);
    imgZoom->setVisible(cbMagnifier->isChecked());
    tbICZPF->setEnabled(cbMagnifier->isChecked());
    refreshMagnifier();
}

void TfImgCompare::cbMagnifierClick() {
    // Stored at once, so the next ShowWindow restores the same state.
    config::AppSettings().ICMagnifier = cbMagnifier->isChecked();
    refreshMode();
}

void TfImgCompare::tbICZPFChange(int position) {
    config::AppSettings().ICMagnify = position;
    lMagnify->setText(QStringLiteral("Magnify %1x").arg(position));
    refreshMagnifier();
}

// Samples the picture shown in imgResult, which is the left picture when the core computed
// nothing; with the box unchecked nothing is refreshed.
void TfImgCompare::refreshMagnifier() {
    if (!cbMagnifier->isChecked()) return;
    const QImage& shown = imgResult->picture();
    if (shown.isNull()) {
        imgZoom->clear();
        return;
    }
    const int m = std::max(tbICZPF->value(), 1);
    const QSize area(std::max(imgZoom->width() / m, 1), std::max(imgZoom->height() / m, 1));
    // The sampled area is centred on pixel_: at factor 10 an 8x4 area starts at pixel_ minus (4,
    // 2).
    const QRect source(pixel_ - QPoint(area.width() / 2, area.height() / 2), area);
    // Pixel by pixel, so that single pixels stay readable as blocks.
    imgZoom->setPicture(shown.copy(source).scaled(imgZoom->size(), Qt::IgnoreAspectRatio, Qt::FastTransformation));
}

// A new mode is stored, set up and computed; the last setupMode also runs for the active mode, so
// a click that unchecked its checkable button checks it again.
void TfImgCompare::fbButtonClick(int mode) {
    if (mode != config::AppSettings().ICID) {
        config::AppSettings().ICID = mode;
        setupMode(mode);
        Compute(mode);
    }
    setupMode(config::AppSettings().ICID);
}

void TfImgCompare::tbSliderChange(int position) {
    if (setup_) return;
    auto& s = config::AppSettings();
    // Each mode keeps its own slider value; an unknown mode stores nothing and skips the
    // recompute.
    switch (s.ICID) {
    case 0: s.ICDifTol = position; break;
    case 1: s.ICDVType = position; break;
    case 2: s.ICBlend = position; break;
    case 3: s.ICBOType = position; break;
    default: return;
    }
    Compute(s.ICID);
}

void TfImgCompare::cbOverlayClick() {
    if (setup_) return;
    auto& s = config::AppSettings();
    if (s.ICID == 0) s.ICOverlay = cbOverlay->isChecked();
    // Bit 1 follows the box: amplification 3 with the box unchecked becomes (3 & ~1) | 0 = 2.
    if (s.ICID == 1) core_.SetAmplification((core_.Amplification() & ~1) | (cbOverlay->isChecked() ? 1 : 0));
    Compute(s.ICID);
}

void TfImgCompare::cbTintedClick() {
    if (setup_) return;
    auto& s = config::AppSettings();
    if (s.ICID == 0) s.ICTinted = cbTinted->isChecked();
    // Bit 2 follows the box: amplification 1 with the box checked becomes (1 & ~2) | 2 = 3.
    if (s.ICID == 1) core_.SetAmplification((core_.Amplification() & ~2) | (cbTinted->isChecked() ? 2 : 0));
    Compute(s.ICID);
}

void TfImgCompare::cbRelaxedClick() {
    if (setup_) return;
    auto& s = config::AppSettings();
    if (s.ICID == 0) s.ICRelaxed = cbRelaxed->isChecked();
    Compute(s.ICID);
}

void TfImgCompare::fbHelpClick() {
    ShowHelpTopic(QStringLiteral("Image Compare"));
}

// Zero offset, a recompute, and the main window resets its zoom if it set ResetZoom.
void TfImgCompare::lOffsetDblClick() {
    core_.SetOffset(0, 0);
    Compute(config::AppSettings().ICID);
    if (ResetZoom) ResetZoom();
}

// The right picture's zoomed rectangle, half-open: an offset of (10, 5) at 200 percent starts it
// at (20, 10), and a 100-pixel-wide right picture covers x 20 to 219.
bool TfImgCompare::overRightImage(QPoint pos) const {
    const double z = zoomFactor();
    const QImage& right = core_.RightPicture();
    const long x0 = std::lround(core_.OffsetX() * z), y0 = std::lround(core_.OffsetY() * z);
    return pos.x() >= x0 && pos.x() < x0 + std::lround(right.width() * z) && pos.y() >= y0 &&
           pos.y() < y0 + std::lround(right.height() * z);
}

void TfImgCompare::imgResultMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers shift, QPoint pos) {
    // Edit1 takes the focus so the arrow keys act after any click on the result.
    Edit1->setFocus();
    dragging_ = panning_ = false;
    lastPos_ = pos;
    if (button == Qt::LeftButton) {
        // In move mode a drag starts only over the right picture; elsewhere it only shows the
        // arrow cursor. A left press that neither moves nor pans does nothing.
        if (adjust_ || (shift & Qt::ShiftModifier)) {
            dragging_ = overRightImage(pos);
            imgResult->setCursor(dragging_ ? Qt::ClosedHandCursor : Qt::ArrowCursor);
        } else if (scrolls()) {
            // Panning measures in window pixels: the picture moves under the pointer.
            panning_ = true;
            panFrom_ = imgResult->mapTo(this, pos);
            panBars_ = QPoint(sbH->value(), sbV->value());
            imgResult->setCursor(Qt::SizeAllCursor);
        }
    } else if (button == Qt::RightButton) {
        pmImgCmpView->popup(imgResult->mapToGlobal(pos));
    }
}

void TfImgCompare::imgResultMouseMove(Qt::MouseButtons, QPoint pos) {
    // moving_ blocks re-entry while Compute and the scroll bars run inside this handler; an
    // unchanged position is ignored.
    if (moving_ || pos == lastPos_) return;
    moving_ = true;
    hoverPos_ = pos;
    const double z = zoomFactor();
    if (panning_) {
        const QPoint moved = imgResult->mapTo(this, pos) - panFrom_;
        // The bars move against the pointer from their start values: a bar at 100 with the pointer
        // 30 pixels to the right goes to 70; values below 0 clamp to 0.
        sbH->setValue(std::max(panBars_.x() - moved.x(), 0));
        sbV->setValue(std::max(panBars_.y() - moved.y(), 0));
        moving_ = false;
        return;
    }
    if (dragging_ && z > 0) {
        const int dx = pos.x() - lastPos_.x(), dy = pos.y() - lastPos_.y();
        // Screen pixels divided by the zoom give image pixels: 6 screen pixels at 200 percent add
        // 3; the offset keeps fractions, so small steps add up.
        core_.SetOffset(core_.OffsetX() + dx / z, core_.OffsetY() + dy / z);
        lastPos_ = pos;
        Compute(config::AppSettings().ICID);
        if (MoveRightImage) MoveRightImage(dx, dy);
    } else {
        imgResult->setCursor(overRightImage(pos) ? Qt::OpenHandCursor : Qt::ArrowCursor);
    }
    showReadOuts(pos);
    moving_ = false;
}

void TfImgCompare::showReadOuts(QPoint pos) {
    const double z = zoomFactor();
    if (z <= 0) return;
    // The pointer divided by the zoom, rounded: (151, 40) at 200 percent gives pixel (76, 20).
    const int px = int(std::lround(pos.x() / z)), py = int(std::lround(pos.y() / z));
    pixel_ = QPoint(px, py);
    refreshMagnifier();
    lCurPos->setText(QStringLiteral("X:%1 Y:%2").arg(px).arg(py));
    // The colour comes from the shown picture itself, so that it is the
    // computed value whatever the screen's depth or a window above it.
    const QImage& shown = imgResult->picture();
    // Outside the shown picture the colour read-out is emptied, while the position still shows.
    if (!shown.valid(px, py)) {
        lRGB->clear();
        return;
    }
    const QRgb c = shown.pixel(px, py);
    lRGB->setText(QStringLiteral("RGB:\n%1,%2,%3").arg(qRed(c)).arg(qGreen(c)).arg(qBlue(c)));
}

void TfImgCompare::imgResultMouseUp() {
    dragging_ = panning_ = false;
    // The keyboard is asked for Shift, so a Shift still held keeps the move mode after the button
    // is released.
    refreshStatus(QGuiApplication::queryKeyboardModifiers() & Qt::ShiftModifier);
}

void TfImgCompare::imgResultDblClick() {
    // Only a scrolling result toggles; one that fits always stays in move mode, and the next
    // scroll range change sets the mode from the scrolling again.
    if (!scrolls()) return;
    adjust_ = !adjust_;
    refreshStatus();
}

bool TfImgCompare::Edit1KeyDown(int key, Qt::KeyboardModifiers shift) {
    // Keys do nothing during a mouse drag, and other keys return false so they go on to the base
    // handlers.
    if (dragging_) return false;
    int dx = 0, dy = 0;
    switch (key) {
    case Qt::Key_Left: dx = -1; break;
    case Qt::Key_Up: dy = -1; break;
    case Qt::Key_Right: dx = 1; break;
    case Qt::Key_Down: dy = 1; break;
    case Qt::Key_Shift:
        refreshStatus(true);
        return true;
    default: return false;
    }
    int step = (shift & Qt::ControlModifier) ? 10 : 1;
    // Above 100 percent the step is scaled to screen pixels, so Ctrl at 300 percent gives 30
    // screen pixels, 10 image pixels; at or below 100 percent it stays in screen pixels, so one
    // step at 50 percent moves 2 image pixels.
    if (zoomFactor() > 1) step = int(std::lround(step * zoomFactor()));
    // A key step is a drag by that many screen pixels.
    dragging_ = true;
    const QPoint from = lastPos_;
    imgResultMouseMove(Qt::LeftButton, from + QPoint(dx * step, dy * step));
    dragging_ = false;
    return true;
}

// With Shift released the status falls back to the scroll-dependent mode.
void TfImgCompare::Edit1KeyUp(Qt::KeyboardModifiers shift) { refreshStatus(shift & Qt::ShiftModifier); }

bool TfImgCompare::FormMouseWheel(Qt::KeyboardModifiers shift, int wheelDelta) {
    // With the slider focused the wheel is left to the slider; otherwise the main window's handler
    // decides whether it is used.
    if (tbSlider->hasFocus() || !MainMouseWheel) return false;
    return MainMouseWheel(shift, wheelDelta);
}

void TfImgCompare::ApplyTheme() {
    const auto& s = config::AppSettings();
    const auto& set = config::CurrentColorSet();
    // The panels give what lies on them (option labels, read-outs, status
    // text) a text colour that reads on their face.
    SetPanelColor(pImgCmpHead, set[config::TBEndCol]);
    SetPanelColor(lStatus, set[config::StatLnBgCol]);
    const QColor head = pImgCmpHead->palette().color(QPalette::Window);
    // Styles above 0 make the buttons flat and the help button auto-raised.
    const bool flat = s.GSGUIStyle > 0;
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{fbDiff, fbLevel, fbBlend, fbBool, fbHide,
                                                                      fbHelp, fbToggle}) {
        QPalette palette = b->palette();
        palette.setColor(QPalette::Button, head);
        // Every header button gets the header's face colour and a text colour readable on the
        // TBEndCol colour.
        palette.setColor(QPalette::ButtonText, ToQColor(ReadableTextOn(set[config::TBEndCol])));
        b->setPalette(palette);
    }
    for (QPushButton* b : {fbDiff, fbLevel, fbBlend, fbBool, fbHide, fbToggle}) b->setFlat(flat);
    fbHelp->setAutoRaise(flat);
    fbHide->setToolTip(QStringLiteral(" Temporarily hide the image compare window \n => DoubleClick to show it again!"));
    // ShowWindow checks this and applies the theme only on the first show.
    themed_ = true;
}

void TfImgCompare::pmCopyClick() { CopyGraphicToClipboard(core_.Result()); }

void TfImgCompare::keyPressEvent(QKeyEvent* event) {
    // Keys that Edit1KeyDown does not handle go to the base class.
    if (!Edit1KeyDown(event->key(), event->modifiers())) QWidget::keyPressEvent(event);
}

void TfImgCompare::keyReleaseEvent(QKeyEvent* event) {
    // Releases always go on to the base class as well.
    Edit1KeyUp(afterRelease(event));
    QWidget::keyReleaseEvent(event);
}

void TfImgCompare::wheelEvent(QWheelEvent* event) {
    if (FormMouseWheel(event->modifiers(), event->angleDelta().y()))
        event->accept();
    else
        QWidget::wheelEvent(event);
}

void TfImgCompare::closeEvent(QCloseEvent* event) {
    // Closing hides the window and stores its bounds, like Hide.
    ShowWindow(false);
    event->accept();
}

bool TfImgCompare::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Edit1 && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The key press is consumed only when Edit1KeyDown handled it.
        return Edit1KeyDown(key->key(), key->modifiers());
    }
    if (watched == Edit1 && event->type() == QEvent::KeyRelease) {
        Edit1KeyUp(afterRelease(static_cast<QKeyEvent*>(event)));
        // Releases are never consumed, so Edit1 still sees them.
        return false;
    }
    if (watched == lOffset && event->type() == QEvent::MouseButtonDblClick) {
        lOffsetDblClick();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // A check box's label toggles it.
        for (auto [label, box] : {std::pair{lOverlay, cbOverlay}, {lTinted, cbTinted}, {lRelaxed, cbRelaxed},
                                  {lMagnify, cbMagnifier}})
            if (watched == label && (box->isEnabled() || box == cbMagnifier)) {
                box->click();
                return true;
            }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace tandex::ui
