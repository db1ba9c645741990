/*
 * A fixed-size copy window that an engine held in engine_ drives through setup, run and end. The
 * caller calls Prepare, then AddJob for each item, then Execute. While the engine runs it calls
 * back: WaitForStart shows the setup view and pumps events until Start or Cancel changes the
 * engine's state, and the progress calls and UpdateDisplay feed the run view. WaitForClose keeps
 * the window up until the user closes it. The display reads atomic counters and change flags on
 * the engine, exchanged so that each change is shown once. A 100 ms display timer drives times,
 * rate, graph and free space. A flash timer blinks a free-space shortage or the error icons. Event
 * pumping is limited to one turn per 20 ms.
 */
#include "ui/folders/adv_copy.h"

#include "access/archive_slots.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/num_format.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "ui/folders/graph_win.h"
#include "ui/folders/replace_dlg.h"
#include "ui/main/folder_view_seam.h"
#include "ui/main/form_layout.h"
#include "ui/main/led.h"
#include "ui/main/main_window.h"
#include "ui/main/print_seams.h"
#include "ui/main/window_helpers.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QSlider>
#include <QStyle>
#include <QTimer>

#include <sys/statvfs.h>
#include <algorithm>
#include <cmath>

using namespace tandex::jobs;

namespace tandex::folders {

using ui::MakeFormLabel;
using ui::ScaledRect;
using ui::SetLabelColor;

namespace {

using ui::named;

// Sizes in unscaled units, scaled by ScaleDpi or ScaledRect. The run panel covers the same strip,
// 0 to kControlTop (128 + 262 = 390), as the info and options panels together, so only one of the
// two sets shows at a time.
constexpr int kFormWidth = 577;
constexpr int kFormHeight = 518;
constexpr int kInfoHeight = 128;
constexpr int kOptHeight = 262;
constexpr int kControlTop = kInfoHeight + kOptHeight;
constexpr int kFolderList = 128;
constexpr int kArrowList = 256;
constexpr int kFolderImageSize = 64;
constexpr ui::TColor kBlack = 0;
constexpr ui::TColor kRed = 255;
constexpr ui::TColor kDarkRed = 128;
constexpr ui::TColor kGreen = 0x8000;
constexpr ui::TColor kBlue = 0xFF0000;
constexpr ui::TColor kPurple = 0x800080;
constexpr ui::TColor kOrangeRed = 10728;
constexpr ui::TColor kSilver = 12632256;

// A 20-unit-high check box at the given place; the width defaults to 520.
QCheckBox* makeCheck(QWidget* parent, const char* name, const char* text, int x, int y, int w = 520) {
    auto* box = named(new QCheckBox(QString::fromUtf8(text), parent), name);
    box->setGeometry(ScaledRect(x, y, w, 20));
    return box;
}

// The bars count percent, 0 to 100, without text. The buffer bars get their own range in
// UpdateCopyDisplay, and the total bar turns its text on.
QProgressBar* makeBar(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* bar = named(new QProgressBar(parent), name);
    bar->setGeometry(ScaledRect(x, y, w, h));
    bar->setRange(0, 100);
    bar->setValue(0);
    bar->setTextVisible(false);
    return bar;
}

// A label's text shortened to its width in the middle, as paths are.
void setPathText(QLabel* label, const QString& text, int less = 0) {
    // The floor of 10 pixels keeps the elide width positive when the label is narrower than the
    // amount taken off.
    const QFontMetrics fm(label->font());
    label->setText(fm.elidedText(config::LocalNameShown(text), Qt::ElideMiddle,
                                 std::max(label->width() - less, 10)));
}

void setBold(QWidget* w, bool bold) {
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Gives a null pixmap when there is no loader, the load fails or the image is empty; callers test
// for that and fall back to text. Otherwise the image is scaled into a DPI-scaled square box,
// keeping its aspect ratio.
QPixmap picture(const ui::TLoadBitmap& load, int list, int index, int size) {
    QImage image;
    if (!load || !load(list, index, image) || image.isNull()) return {};
    const int px = config::ScaleDpi(size);
    return QPixmap::fromImage(image.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// QProgressBar paints itself at once on every step it can show, in the
// middle of the copy: a run of small files steps the file bars twice a
// file. Held back, a step waits for the window's next paint, as a label's
// new text does.
void setBar(QProgressBar* bar, int value) {
    // An unchanged value returns before updates are switched off and on, so repeated equal steps
    // cost nothing.
    if (bar->value() == value) return;
    bar->setUpdatesEnabled(false);
    bar->setValue(value);
    bar->setUpdatesEnabled(true);
}

// The timer starts on the first call. The +1 makes every result at least 1, because a RunStartTime
// of 0 means "no run clock" to SetDisplayTimer, SetTimerMode and RunFinished.
qint64 monotonicMs() {
    static QElapsedTimer timer;
    if (!timer.isValid()) timer.start();
    return timer.elapsed() + 1;
}

}  // namespace

// The panels are built first and the timers next; FormCreate comes last because it moves and fills
// widgets that all of these create. Clock is the time source that now() uses.
TAdvCopy::TAdvCopy(QWidget* owner, ui::TLoadBitmap loadBitmap) : QWidget(owner), loadBitmap_(std::move(loadBitmap)) {
    setObjectName(QStringLiteral("AdvCopy"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral(" Copy "));
    setFixedSize(config::ScaleDpi(kFormWidth), config::ScaleDpi(kFormHeight));
    Clock = monotonicMs;
    createInfoPanel();
    createOptionsPanel();
    createRunPanel();
    createControlPanel();
    // At 100 ms, SetTimerMode(0) computes TicksPerSecond = 1000 / 100 = 10, so the text fields are
    // refreshed on every tenth tick.
    timDispUpd = named(new QTimer(this), "timDispUpd");
    timDispUpd->setInterval(100);
    connect(timDispUpd, &QTimer::timeout, this, &TAdvCopy::timDispUpdTimer);
    // Its interval alternates between 250 and 150 ms in timFlashTimer, which gives the blink its
    // uneven rhythm.
    timFlash = named(new QTimer(this), "timFlash");
    timFlash->setInterval(250);
    connect(timFlash, &QTimer::timeout, this, &TAdvCopy::timFlashTimer);
    FormCreate();
}

TAdvCopy::~TAdvCopy() = default;

void TAdvCopy::createInfoPanel() {
    P_CopyInfo = named(new QWidget(this), "P_CopyInfo");
    P_CopyInfo->setGeometry(ScaledRect(0, 0, kFormWidth, kInfoHeight));
    P_CopyInfo->setAutoFillBackground(true);
    // The rows hold references to the member pointers, so the loop below assigns the members
    // themselves. The rows are 19 units apart from y = 8: 8, 27, 46, 65, 84, 103.
    const struct {
        QLabel*& title;
        QLabel*& value;
        const char* titleName;
        const char* valueName;
        const char* caption;
    } rows[] = {
        {L_DestTxt, L_CIDestPath, "L_DestTxt", "L_CIDestPath", "Copy to:"},
        {L_CINumFilesTxt, L_CINumFiles, "L_CINumFilesTxt", "L_CINumFiles", "Number of files to copy:"},
        {L_CINumBytesTxt, L_CINumBytes, "L_CINumBytesTxt", "L_CINumBytes", "Total size of the files:"},
        {L_CIAFSizeTxt, L_CIAFSize, "L_CIAFSizeTxt", "L_CIAFSize", "Average file size:"},
        {L_CIFreeBytesTxt, L_CIFreeBytes, "L_CIFreeBytesTxt", "L_CIFreeBytes", "Free space at destination volume:"},
        {L_CINeededBytesTxt, L_CINeededBytes, "L_CINeededBytesTxt", "L_CINeededBytes",
         "Needed space at destination volume:"},
    };
    int y = 8;
    for (const auto& r : rows) {
        r.title = MakeFormLabel(P_CopyInfo, r.titleName, ScaledRect(12, y, 250, 17));
        r.title->setText(QString::fromUtf8(r.caption));
        r.value = MakeFormLabel(P_CopyInfo, r.valueName, ScaledRect(262, y, 270, 17), true);
        y += 19;
    }
    // The destination path is moved left and widened after the loop because its "Copy to:" caption
    // is short, unlike the other captions.
    L_CIDestPath->setGeometry(ScaledRect(80, 8, 450, 17));
}

void TAdvCopy::createOptionsPanel() {
    P_CopyOpt = named(new QWidget(this), "P_CopyOpt");
    P_CopyOpt->setGeometry(ScaledRect(0, kInfoHeight, kFormWidth, kOptHeight));
    L_SettingsTitle = MakeFormLabel(P_CopyOpt, "L_SettingsTitle", ScaledRect(12, 3, 300, 17), true);
    L_SettingsTitle->setText(QStringLiteral("Copy settings"));
    CB_CopyAttr = makeCheck(P_CopyOpt, "CB_CopyAttr", "Copy source-file attributes to destination files", 20, 26);
    CB_AttrOnly = makeCheck(P_CopyOpt, "CB_AttrOnly", "", 20, 48);
    CB_CpyEmptyFile = makeCheck(P_CopyOpt, "CB_CpyEmptyFile", "Copy empty files", 20, 70);
    CB_OverWrite = makeCheck(P_CopyOpt, "CB_OverWrite", "Overwrite existing files!", 20, 92);
    CB_DisWrCache = makeCheck(P_CopyOpt, "CB_DisWrCache", "Disable write cache", 20, 120, 250);
    CB_DisRdCache = makeCheck(P_CopyOpt, "CB_DisRdCache", "Disable read cache", 20, 142, 250);
    CB_PerfGraph = makeCheck(P_CopyOpt, "CB_PerfGraph", "Show Transfer Rate Graph", 290, 120, 260);
    L_NumBuf = MakeFormLabel(P_CopyOpt, "L_NumBuf", ScaledRect(20, 186, 150, 17));
    // Its range, 0 to 7, is set in FormCreate; a page step of 1 moves it one buffer size per
    // click.
    TB_MaxBuf = named(new QSlider(Qt::Horizontal, P_CopyOpt), "TB_MaxBuf");
    TB_MaxBuf->setGeometry(ScaledRect(170, 182, 300, 26));
    TB_MaxBuf->setTickPosition(QSlider::TicksBelow);
    TB_MaxBuf->setPageStep(1);
    L_CurBufSize = MakeFormLabel(P_CopyOpt, "L_CurBufSize", ScaledRect(480, 186, 80, 17), true);
    connect(CB_AttrOnly, &QCheckBox::clicked, this, &TAdvCopy::CB_AttrOnlyClick);
    connect(CB_CopyAttr, &QCheckBox::clicked, this, &TAdvCopy::CB_CopyAttrClick);
    connect(CB_OverWrite, &QCheckBox::clicked, this, &TAdvCopy::CB_OverWriteClick);
    connect(CB_PerfGraph, &QCheckBox::clicked, this, &TAdvCopy::CB_PerfGraphClick);
    connect(CB_DisRdCache, &QCheckBox::clicked, this, &TAdvCopy::CB_DisRdCacheClick);
    connect(CB_DisWrCache, &QCheckBox::clicked, this, &TAdvCopy::CB_DisWrCacheClick);
    // valueChanged also fires on changes made in code, which is why Prepare blocks this signal
    // while it loads the saved value.
    connect(TB_MaxBuf, &QSlider::valueChanged, this, &TAdvCopy::TB_MaxBufChange);
}

void TAdvCopy::createRunPanel() {
    P_ACInfo = named(new QWidget(this), "P_ACInfo");
    P_ACInfo->setGeometry(ScaledRect(0, 0, kFormWidth, kControlTop));
    P_ACInfo->setAutoFillBackground(true);
    // Plain captions and values, bold by default, on the run panel; the captions that are not kept
    // in members are always visible.
    auto caption = [&](const char* name, const char* text, int x, int y, int w = 110) {
        QLabel* l = MakeFormLabel(P_ACInfo, name, ScaledRect(x, y, w, 17));
        l->setText(QString::fromUtf8(text));
        return l;
    };
    auto value = [&](const char* name, int x, int y, int w, bool bold = true) {
        return MakeFormLabel(P_ACInfo, name, ScaledRect(x, y, w, 17), bold);
    };
    L_FNameTxt = caption("L_FNameTxt", "Read:", 12, 8, 50);
    L_FName = value("L_FName", 62, 8, 470);
    L_SrcPath = value("L_SrcPath", 62, 26, 500, false);
    PB_ReadFile = makeBar(P_ACInfo, "PB_ReadFile", 12, 46, 553, 12);
    L_DstNameTxt = caption("L_DstNameTxt", "Write:", 12, 68, 50);
    L_DstName = value("L_DstName", 62, 68, 470);
    ledWrite = named(new ui::TLED(P_ACInfo), "ledWrite");
    ledWrite->SetRadius(config::ScaleDpi(7));
    ledWrite->move(config::ScaleDpi(544), config::ScaleDpi(66));
    ledWrite->SetLedColor(kSilver);
    L_DstPath = value("L_DstPath", 62, 86, 500, false);
    PB_WriteFile = makeBar(P_ACInfo, "PB_WriteFile", 12, 106, 553, 12);
    L_FilesizeTxt = caption("L_FilesizeTxt", "File size:", 12, 126, 80);
    L_Filesize = value("L_Filesize", 92, 126, 160);
    caption("L_FileTxt", "File", 330, 126, 30);
    L_FileXofY = value("L_FileXofY", 360, 126, 80);
    L_FileXofY->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    L_OfMaxFiles = value("L_OfMaxFiles", 445, 126, 120, false);
    caption("L_DataBufTxt", "Data buffers:", 12, 150, 100);
    PB_NumBuffer = makeBar(P_ACInfo, "PB_NumBuffer", 112, 152, 380, 12);
    L_NumDataBuf = value("L_NumDataBuf", 500, 150, 65);
    caption("L_FileBufTxt", "File buffers:", 12, 170, 100);
    PB_NumFiles = makeBar(P_ACInfo, "PB_NumFiles", 112, 172, 380, 12);
    L_NumFileBuf = value("L_NumFileBuf", 500, 170, 65);
    caption("L_TotalTxt", "Total progress:", 12, 196, 100);
    PB_CopyTotal = makeBar(P_ACInfo, "PB_CopyTotal", 112, 196, 453, 18);
    PB_CopyTotal->setTextVisible(true);
    L_TotBytCpyTxt = caption("L_TotBytCpyTxt", "Written:", 12, 222, 150);
    L_TotalFilesize = value("L_TotalFilesize", 170, 222, 390);
    caption("L_FreeBytesTxt", "Free space at destination:", 12, 240, 150);
    L_FreeBytes = value("L_FreeBytes", 170, 240, 390);
    caption("L_ElapsedTxt", "Elapsed time:", 12, 264, 150);
    L_ElapsedTime = value("L_ElapsedTime", 170, 264, 160);
    caption("L_RemainingTxt", "Remaining time:", 12, 282, 150);
    L_RemainingTime = value("L_RemainingTime", 170, 282, 160);
    caption("L_TotalTimeTxt", "Total time:", 12, 300, 150);
    L_TotalTime = value("L_TotalTime", 170, 300, 160);
    L_ASpeedTxt = caption("L_ASpeedTxt", "Transfer rate:", 12, 324, 150);
    L_TransferRate = value("L_TransferRate", 170, 324, 200);
    caption("L_PrioTxt", "Writer priority:", 12, 342, 150);
    L_Prio = value("L_Prio", 170, 342, 120);
    L_ZipState = value("L_ZipState", 12, 364, 550);
    // The run panel starts hidden; LayoutForState shows it in place of the info and options panels
    // once a run starts.
    P_ACInfo->hide();
}

void TAdvCopy::createControlPanel() {
    P_Control = named(new QWidget(this), "P_Control");
    P_Control->setGeometry(ScaledRect(0, kControlTop, kFormWidth, kFormHeight - kControlTop));
    P_Control->setAutoFillBackground(true);
    auto image = [&](const char* name, int x, int y, int w, int h) {
        auto* l = named(new QLabel(P_Control), name);
        l->setGeometry(ScaledRect(x, y, w, h));
        l->setAlignment(Qt::AlignCenter);
        return l;
    };
    // Each open folder picture shares its place with the closed one on the same side, and
    // SetFolderImages shows one of each pair.
    IMG_LFOpen = image("IMG_LFOpen", 16, 8, kFolderImageSize, kFolderImageSize);
    IMG_CopyDir = image("IMG_CopyDir", 84, 16, 64, 48);
    IMG_RFOpen = image("IMG_RFOpen", 152, 8, kFolderImageSize, kFolderImageSize);
    IMG_LFClosed = image("IMG_LFClosed", 16, 8, kFolderImageSize, kFolderImageSize);
    IMG_RFClosed = image("IMG_RFClosed", 152, 8, kFolderImageSize, kFolderImageSize);
    IMG_ErrorLF = image("IMG_ErrorLF", 16, 76, 20, 20);
    IMG_ErrorRF = image("IMG_ErrorRF", 152, 76, 20, 20);
    const int icon = config::ScaleDpi(18);
    const QPixmap error = style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(icon, icon);
    IMG_ErrorLF->setPixmap(error);
    IMG_ErrorRF->setPixmap(error);
    L_ErrCntLF = MakeFormLabel(P_Control, "L_ErrCntLF", ScaledRect(38, 76, 100, 34), true);
    L_ErrCntRF = MakeFormLabel(P_Control, "L_ErrCntRF", ScaledRect(174, 76, 110, 34), true);
    L_ErrCntTot = MakeFormLabel(P_Control, "L_ErrCntTot", ScaledRect(230, 30, 80, 17), true);
    for (QLabel* l : {L_ErrCntLF, L_ErrCntRF, L_ErrCntTot}) SetLabelColor(l, kRed);
    // Each button gets its own copy of the picture loader, set up the way the form wants its
    // buttons.
    auto button = [&](QWidget* parent, const char* name, int x, int y, int w, int h) {
        auto* b = named(new ui::TFlatButton2(parent), name);
        b->move(config::ScaleDpi(x), config::ScaleDpi(y));
        b->SetWidth(w);
        b->SetHeight(h);
        b->SetFlatStyle(ui::FS_SHOWBORDER);
        b->LoadBMPFunc = loadBitmap_;
        return b;
    };
    // Pause, Start/Close and View Logfile share a place, and the layout shows one of them at a
    // time.
    fbPause = button(P_Control, "fbPause", 310, 34, 120, 48);
    fbPause->SetCaption(QStringLiteral("Pause"));
    fbOk = button(P_Control, "fbOk", 310, 34, 120, 48);
    fbOk->SetCaption(QStringLiteral("Start"));
    fbCancel = button(P_Control, "fbCancel", 445, 34, 120, 48);
    fbCancel->SetCaption(QStringLiteral("Cancel"));
    fbShowLog = button(P_Control, "fbShowLog", 310, 34, 120, 48);
    fbHelp = button(this, "fbHelp", 543, 8, 26, 26);
    fbHelp->SetCaption(QStringLiteral("?"));
    fbOk->OnClick = [this](QObject*) { fbOkClick(); };
    fbCancel->OnClick = [this](QObject*) { fbCancelClick(); };
    fbPause->OnClick = [this](QObject*) { fbPauseClick(); };
    fbShowLog->OnClick = [this](QObject*) { fbShowLogClick(); };
    fbHelp->OnClick = [this](QObject*) { fbHelpClick(); };
}

void TAdvCopy::FormCreate() {
    // -1 can never equal a real count, so the first display update always writes the buffer bars
    // and labels, even when the counts are 0.
    ShownBuffers = ShownRecords = -1;
    ShownErrors = 0;
    TB_MaxBuf->setRange(0, 7);
    fbShowLog->SetCaption(QStringLiteral("  View\rLogfile"));
    // Puts Pause and the log button on Start's row, so swapping them in and out never shifts the
    // button row.
    fbPause->move(fbPause->x(), fbOk->y());
    fbShowLog->move(fbShowLog->x(), fbOk->y());
    IMG_LFClosed->move(IMG_LFOpen->x(), IMG_LFClosed->y());
    IMG_RFClosed->move(IMG_RFOpen->x(), IMG_RFClosed->y());
    loadImages();
    LayoutForState(cpSetUp);
}

// Called again by Prepare, so each run uses the pictures the loader gives at that time. The text
// fallback applies only where no picture came.
void TAdvCopy::loadImages() {
    IMG_LFClosed->setPixmap(picture(loadBitmap_, kFolderList, 0, kFolderImageSize));
    IMG_LFOpen->setPixmap(picture(loadBitmap_, kFolderList, 1, kFolderImageSize));
    IMG_RFClosed->setPixmap(picture(loadBitmap_, kFolderList, 2, kFolderImageSize));
    IMG_RFOpen->setPixmap(picture(loadBitmap_, kFolderList, 3, kFolderImageSize));
    // Without pictures the folders still read as such.
    const struct {
        QLabel* label;
        const char* text;
    } fallback[] = {{IMG_LFClosed, "[Left]"}, {IMG_LFOpen, "[Left]"}, {IMG_RFClosed, "[Right]"}, {IMG_RFOpen, "[Right]"}};
    for (const auto& f : fallback)
        if (f.label->pixmap().isNull()) f.label->setText(QString::fromUtf8(f.text));
}

// ---- caller --------------------------------------------------------------------

void TAdvCopy::Prepare(int side) {
    // Reasserts the fixed size, resets the engine for the side, and loads the saved buffer size
    // clamped to the slider's 0 to 7. The signal blocker keeps TB_MaxBufChange from writing the
    // value straight back or asking a running engine for a resize.
    setFixedSize(config::ScaleDpi(kFormWidth), config::ScaleDpi(kFormHeight));
    engine_.Prepare(side);
    {
        const QSignalBlocker block(TB_MaxBuf);
        TB_MaxBuf->setValue(std::clamp(config::AppSettings().CSBufSize, 0, 7));
    }
    const bool flat = config::FlatLook() != 0;
    for (ui::TFlatButton2* b : {fbHelp, fbOk, fbCancel, fbPause, fbShowLog}) b->SetFlat(flat);
    ui::SetPanelColor(P_Control, flat ? 0xF0F0F0 : 0xE0E0E0);
    loadImages();
}

void TAdvCopy::AddJob(const TCopyItem& item) {
    engine_.AddJob(item);
}

void TAdvCopy::Execute(int sourceSide, const QString& destRoot) {
    // Does nothing when there are no jobs or a run is already going; the run's event pumping could
    // otherwise let a second Execute start over the first. running_ stays set for the whole
    // engine_.Execute call, and fbOkClick and closeEvent depend on it.
    if (engine_.JobCount() == 0 || running_) return;
    running_ = true;
    DestRoot = destRoot;
    auto& s = config::AppSettings();
    const ui::TColor info = s.GSGUIStyle == 0 ? 0xC6F5FF : 0xF0F0F0;
    ui::SetPanelColor(P_CopyInfo, info);
    ui::SetPanelColor(P_ACInfo, info);
    // The main window may correct the saved position, and the result is stored back. A negative
    // top leaves the window where it is.
    if (const auto* main = qobject_cast<const ui::TF_Main*>(parentWidget())) {
        const QPoint at = main->defaultFormPos(this, QPoint(s.CFL, s.CFT));
        s.CFL = at.x();
        s.CFT = at.y();
    }
    if (s.CFT >= 0) move(s.CFL, s.CFT);
    engine_.Execute(sourceSide, destRoot);
    running_ = false;
}

// ---- set-up view -----------------------------------------------------------------

QString TAdvCopy::sizeText(qint64 bytes) const {
    // Every byte count in the window goes through one number style, so all the sizes look alike.
    config::TNumStyle style;
    style.Kind = 3;
    return config::FormatInt64Styled(bytes, style);
}

void TAdvCopy::setSpaceColors(ui::TColor freeColor, ui::TColor neededColor) {
    SetLabelColor(L_CIFreeBytesTxt, freeColor);
    SetLabelColor(L_CIFreeBytes, freeColor);
    SetLabelColor(L_CINeededBytesTxt, neededColor);
    SetLabelColor(L_CINeededBytes, neededColor);
}

// Builds the setup view from the engine's totals. The needed space is the total minus the bytes of
// files that will be replaced: 10 MB total with 4 MB replaced needs 6 MB. When that is more than
// the free space, the flash timer starts in its space mode (FlashTag 0). Otherwise the labels get
// fixed colours.
void TAdvCopy::ShowSetup() {
    const auto& s = config::AppSettings();
    LayoutForState(cpSetUp);
    SetCopyCaption(QString());
    const QString dest = DestinationText(DestRoot, engine_.SourceSide);
    // The destination labels take colour 1 of the current set when the source is side 1, and
    // colour 0 otherwise.
    const ui::TColor color = config::CurrentColorSet()[engine_.SourceSide == 1 ? 1 : 0];
    SetLabelColor(L_CIDestPath, color);
    SetLabelColor(L_DestTxt, color);
    setPathText(L_CIDestPath, dest, config::ScaleDpi(4));
    L_CINumFiles->setText(config::IntToGroupedStr(engine_.JobCount(), 0, true));
    NeededBytes = engine_.TotalBytes - engine_.ReplacedBytes;
    FlashTag = 0;
    if (NeededBytes > engine_.FreeSpace) {
        FlashLookA = false;
        timFlash->setInterval(250);
        timFlash->start();
    } else {
        timFlash->stop();
        setSpaceColors(kBlack, kPurple);
    }
    L_CIFreeBytes->setText(engine_.DestSpaceUnknown ? QStringLiteral("unknown") : sizeText(engine_.FreeSpace));
    L_NumBuf->setText(QStringLiteral("Buffer size: ") + QString::number(s.CSNumDatBuf) + QStringLiteral("  x"));
    L_CurBufSize->setText(BufSizeName(TB_MaxBuf->value()));
    CB_CopyAttr->setChecked(s.CSAttr);
    CB_OverWrite->setChecked(s.CSOverWrite);
    CB_CpyEmptyFile->setChecked(s.CSZeroBytes);
    // The click handlers bring the dependent caption, bold and enabled states into line with the
    // boxes just loaded from settings. The attribute-only handler comes last because it needs
    // NeededBytes and the flash state set above.
    CB_CopyAttrClick();
    CB_OverWriteClick();
    CB_AttrOnlyClick();
    show();
    raise();
    LastGraphBytes = 0;
    openGraph();
    // Start stays disabled when the engine reports no free space.
    fbOk->SetEnabled(engine_.FreeSpace > 0);
}

void TAdvCopy::openGraph() {
    // Any previous graph is closed first, so only one graph exists. A hidden window opens no
    // graph, and the graph's visibility follows the saved CSGraph setting.
    ui::CloseGraphWindow();
    if (!isVisible()) return;
    ui::TF_Graph* g = ui::OpenRateGraph(this, QStringLiteral("Transfer Rate Graph"), 10, graphRate_, graphAverage_);
    CB_PerfGraph->setChecked(config::AppSettings().CSGraph);
    g->setVisible(config::AppSettings().CSGraph);
}

// Attribute-only disables the size and buffer controls and shows 0 bytes. Otherwise the average is
// the total divided by at least one job: 3000 bytes over 3 jobs shows 1000, and 0 jobs cannot
// divide by zero.
void TAdvCopy::CB_AttrOnlyClick() {
    const bool only = CB_AttrOnly->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{CB_DisRdCache, CB_DisWrCache, CB_OverWrite, CB_CpyEmptyFile,
                                                      TB_MaxBuf, L_NumBuf, L_CurBufSize, L_CINumBytes,
                                                      L_CINumBytesTxt, L_CINeededBytes, L_CINeededBytesTxt,
                                                      L_CIAFSize, L_CIAFSizeTxt})
        w->setEnabled(!only);
    setBold(CB_AttrOnly, only);
    if (only) {
        L_CINumBytes->setText(QStringLiteral("0 Byte"));
        L_CIAFSize->setText(QStringLiteral("0 Byte"));
    } else {
        L_CINumBytes->setText(sizeText(engine_.TotalBytes));
        const int jobs = std::max(engine_.JobCount(), 1);
        L_CIAFSize->setText(sizeText(engine_.TotalBytes / jobs));
    }
    const TNeededSpace n = NeededSpaceText(NeededBytes, only);
    L_CINeededBytesTxt->setText(n.Caption);
    L_CINeededBytes->setText(n.Value);
    // The needed-space colours are set only when no space flash owns them, that is when the timer
    // is off or flashing errors (FlashTag not 0).
    if (!timFlash->isActive() || FlashTag != 0) {
        SetLabelColor(L_CINeededBytesTxt, n.Color);
        SetLabelColor(L_CINeededBytes, n.Color);
    }
}

void TAdvCopy::CB_CopyAttrClick() {
    CB_AttrOnly->setText(CB_CopyAttr->isChecked()
                             ? QStringLiteral("Copy only source-file timestamps and attributes (no content!)")
                             : QStringLiteral("Copy only source-file timestamps (no content!)"));
}

void TAdvCopy::CB_OverWriteClick() { setBold(CB_OverWrite, CB_OverWrite->isChecked()); }

void TAdvCopy::CB_PerfGraphClick() {
    // The setting is saved at once; the graph window may not exist, hence the check.
    config::AppSettings().CSGraph = CB_PerfGraph->isChecked();
    if (ui::F_Graph()) ui::F_Graph()->setVisible(CB_PerfGraph->isChecked());
}

void TAdvCopy::CB_DisRdCacheClick() {
    // Sequential scan, normal attributes, no buffering when checked.
    constexpr int kSequential = 0x08000000, kNormal = 0x80, kNoBuffering = 0x20000000;
    // Recomputed on each click from the box, so only the last state counts.
    ReadOpenFlags = kSequential | kNormal | (CB_DisRdCache->isChecked() ? kNoBuffering : 0);
}

void TAdvCopy::CB_DisWrCacheClick() {
    constexpr int kNormal = 0x80, kWriteThrough = int(0x80000000u);
    WriteOpenFlags = kNormal | (CB_DisWrCache->isChecked() ? kWriteThrough : 0);
}

void TAdvCopy::TB_MaxBufChange() {
    // A disabled slider (attribute-only) changes nothing. During a run the new size is also sent
    // to the engine, and ResizeRequested records that a resize was asked for.
    if (!TB_MaxBuf->isEnabled()) return;
    config::AppSettings().CSBufSize = TB_MaxBuf->value();
    L_CurBufSize->setText(BufSizeName(TB_MaxBuf->value()));
    if (engine_.CopyState() != cpSetUp) {
        ResizeRequested = true;
        engine_.RequestBufferSize(TB_MaxBuf->value());
    }
}

void TAdvCopy::fbHelpClick() {
    // The help topic follows the state: the setup topic before Start, the progress topic after it.
    ui::ShowHelpTopic(engine_.CopyState() != cpSetUp ? QStringLiteral("Copy files and folders progress")
                                                     : QStringLiteral("Copy files and folders"));
}

void TAdvCopy::fbShowLogClick() { ui::folderView().ShowLog(1); }

void TAdvCopy::fbOkClick() {
    // The same button is "Close" in the stopped layout, so any state other than setup, or no run
    // at all, takes the cancel path. In setup it saves the options, swaps in Pause and starts the
    // engine, which ends WaitForStart's wait.
    if (engine_.CopyState() != cpSetUp || !running_) {
        fbCancelClick();
        return;
    }
    auto& s = config::AppSettings();
    s.CSAttr = CB_CopyAttr->isChecked();
    s.CSZeroBytes = CB_CpyEmptyFile->isChecked();
    s.CSOverWrite = CB_OverWrite->isChecked();
    fbOk->hide();
    fbPause->show();
    engine_.Start();
}

void TAdvCopy::fbCancelClick() {
    // Cancel always resets the Pause caption. Only when the engine was running does the caption
    // become "Cancel now", followed by the wait call.
    fbPause->SetCaption(QStringLiteral("Pause"));
    const int before = engine_.CopyState();
    engine_.Cancel();
    if (before == cpRunning) {
        fbCancel->SetCaption(QStringLiteral("Cancel\r now"));
        config::CancelWaitWithMessages();
    }
}

void TAdvCopy::fbPauseClick() {
    // Toggles the engine's pause request; the caption shows what the next click will do.
    const bool on = !engine_.PauseRequested();
    engine_.SetPauseRequest(on);
    fbPause->SetCaption(on ? QStringLiteral("Con-\rtinue") : QStringLiteral("Pause"));
}

bool TAdvCopy::FormCloseQuery() {
    // A close is allowed only during setup, but the engine is told of the request in every state,
    // so a close during a run still reaches it.
    const bool may = engine_.CopyState() == cpSetUp;
    engine_.CloseRequest();
    return may;
}

// Outside Execute every close is accepted; during a run the engine's state decides.
void TAdvCopy::closeEvent(QCloseEvent* event) {
    // Outside a run there is nothing to stop.
    if (!running_) {
        event->accept();
        return;
    }
    if (FormCloseQuery())
        event->accept();
    else
        event->ignore();
}

// ---- layouts -----------------------------------------------------------------------

void TAdvCopy::LayoutForState(int state) {
    // cpSetUp shows the setup panels with Start at Pause's place. cpStopped puts Close at Cancel's
    // place and shows the log button. cpFinish only hides the option boxes. Any other state shows
    // the run panel with Pause. fbHelp belongs to the form, not a panel, and is raised last so no
    // panel covers it.
    const QList<QCheckBox*> options{CB_AttrOnly, CB_CopyAttr, CB_OverWrite, CB_CpyEmptyFile};
    switch (state) {
        case cpSetUp:
            P_ACInfo->hide();
            P_CopyInfo->show();
            P_CopyOpt->show();
            SetFolderImages(0);
            IMG_ErrorLF->hide();
            IMG_ErrorRF->hide();
            fbOk->move(fbPause->x(), fbOk->y());
            fbOk->SetCaption(QStringLiteral("Start"));
            fbOk->show();
            fbPause->hide();
            fbCancel->SetCaption(QStringLiteral("Cancel"));
            fbCancel->show();
            fbShowLog->hide();
            for (QLabel* l : {L_ErrCntLF, L_ErrCntRF, L_ErrCntTot}) l->hide();
            for (QCheckBox* c : options) c->show();
            break;
        case cpStopped:
            SetFolderImages(0);
            fbPause->hide();
            fbShowLog->show();
            fbOk->move(fbCancel->x(), fbOk->y());
            fbOk->SetCaption(QStringLiteral("Close"));
            fbOk->SetEnabled(true);
            fbOk->show();
            fbCancel->hide();
            for (QCheckBox* c : options) c->hide();
            break;
        case cpFinish:
            for (QCheckBox* c : options) c->hide();
            break;
        default:
            SetFolderImages(1);
            fbOk->hide();
            fbPause->show();
            fbCancel->SetCaption(QStringLiteral("Cancel"));
            P_CopyInfo->hide();
            P_CopyOpt->hide();
            P_ACInfo->show();
            for (QCheckBox* c : options) c->hide();
            break;
    }
    fbHelp->raise();
}

void TAdvCopy::SetFolderImages(int state) {
    // State 0 shows both folders closed and state 1 both open. For state 2 the block below
    // decides: only the source folder closes, so with SourceSide 1 the left folder is closed and
    // the right one open.
    IMG_LFClosed->setVisible(state != 1 && !(state == 2 && engine_.SourceSide == 2));
    IMG_LFOpen->setVisible(!IMG_LFClosed->isVisibleTo(P_Control));
    IMG_RFClosed->setVisible(state != 1 && !(state == 2 && engine_.SourceSide == 1));
    IMG_RFOpen->setVisible(!IMG_RFClosed->isVisibleTo(P_Control));
    if (state == 2) {
        // Only the source folder closes once reading is done.
        IMG_LFClosed->setVisible(engine_.SourceSide == 1);
        IMG_LFOpen->setVisible(engine_.SourceSide != 1);
        IMG_RFClosed->setVisible(engine_.SourceSide == 2);
        IMG_RFOpen->setVisible(engine_.SourceSide != 2);
    }
    if (engine_.SourceSide == 0) {
        IMG_CopyDir->hide();
        return;
    }
    // The arrow picture is the state (clamped to 0 to 2) plus 3 when the source is side 1. For
    // example, state 1 from side 1 loads picture 4, and from side 2 picture 1. Source side 0 shows
    // no arrow.
    const int n = std::clamp(state, 0, 2) + (engine_.SourceSide == 1 ? 3 : 0);
    const QPixmap arrow = picture(loadBitmap_, kArrowList, n, 64);
    if (arrow.isNull())
        IMG_CopyDir->setText(engine_.SourceSide == 1 ? QStringLiteral("==>") : QStringLiteral("<=="));
    else
        IMG_CopyDir->setPixmap(arrow);
    IMG_CopyDir->show();
}

void TAdvCopy::SetCopyCaption(const QString& text) {
    // The window title carries the state and the percent suffix; the application title carries the
    // suffix too.
    setWindowTitle(CopyCaptionText(text, TitleSuffix, engine_.CopyState()));
    ui::SetAppTitle(CopyAppTitle(TitleSuffix));
    // Shown with the window's next turn: the percent steps a hundred times
    // a run, each a paint of the whole window when handled at once.
    pump();
}

// ---- timers ------------------------------------------------------------------------

qint64 TAdvCopy::now() const { return Clock ? Clock() : monotonicMs(); }

void TAdvCopy::SetTimerMode(int mode) {
    // Mode 0 starts the run clock, 1 stops the ticks, 2 marks a pause, and any other mode resumes,
    // shifting the start by the pause's length. For example, start 1000, pause at 5000, resume at
    // 8000: the start becomes 4000, so the elapsed time leaves out those 3 s.
    switch (mode) {
        case 0:
            TickCount = 0;
            DispTag = 0;
            RunStartTime = LastTickTime = now();
            TicksPerSecond = 1000 / timDispUpd->interval();
            timDispUpd->start();
            break;
        case 1:
            timDispUpd->stop();
            break;
        case 2:
            timDispUpd->stop();
            PauseStart = now();
            break;
        default:
            if (RunStartTime) RunStartTime += now() - PauseStart;
            timDispUpd->start();
            break;
    }
}

void TAdvCopy::SetDisplayTimer(int kind) {
    // A dialog comes up: the window behind it shows where the run stands.
    if (kind == 5) UpdateCopyDisplay();
    // The engine's dialogs pause the clock: their time is no transfer time.
    if (!RunStartTime) return;
    SetTimerMode(kind == 5 ? 2 : 3);
}

void TAdvCopy::showErrors() {
    // The read count is passed to ErrorCountText negated and the write count as it is. The left
    // side is the source unless SourceSide is 2. A zero count leaves its icon and label as they
    // were.
    const int counts[2] = {-engine_.ReadErrors, engine_.WriteErrors};
    // The read errors belong to the source side, the write errors to the
    // destination side.
    const bool leftIsSource = engine_.SourceSide != 2;
    QLabel* images[2] = {leftIsSource ? IMG_ErrorLF : IMG_ErrorRF, leftIsSource ? IMG_ErrorRF : IMG_ErrorLF};
    QLabel* labels[2] = {leftIsSource ? L_ErrCntLF : L_ErrCntRF, leftIsSource ? L_ErrCntRF : L_ErrCntLF};
    for (int i = 0; i < 2; ++i) {
        if (counts[i] == 0) continue;
        images[i]->show();
        labels[i]->setText(ErrorCountText(counts[i]).replace(QLatin1Char('\r'), QLatin1Char('\n')));
        labels[i]->show();
    }
}

void TAdvCopy::refreshFreeSpace() {
    // Asks statvfs about the writer's current folder, or about DestRoot when there is none, and
    // walks up while that fails: "/a/b/c" tries "/a/b", then "/a", then "/". A trailing slash is
    // skipped by searching from -2. A path with no slash at all ends empty, and the label keeps
    // its text.
    if (engine_.DestSpaceUnknown) {
        L_FreeBytes->setText(QStringLiteral("unknown"));
        return;
    }
    struct statvfs st {};
    QString folder = engine_.WriterView().Folder;
    if (folder.isEmpty()) folder = DestRoot;
    while (!folder.isEmpty() &&
           ::statvfs(config::LocalNameFromText(folder).constData(), &st) != 0) {
        const int cut = int(folder.lastIndexOf(QLatin1Char('/'), folder.endsWith(QLatin1Char('/')) ? -2 : -1));
        if (cut <= 0) {
            folder = cut == 0 ? QStringLiteral("/") : QString();
            if (folder.isEmpty()) return;
            if (::statvfs("/", &st) != 0) return;
            break;
        }
        folder = folder.left(cut);
    }
    if (folder.isEmpty()) return;
    // The free space is the blocks available to unprivileged users times the fragment size; both
    // are widened before the multiplication.
    L_FreeBytes->setText(sizeText(qint64(st.f_bavail) * qint64(st.f_frsize)));
}

void TAdvCopy::timDispUpdTimer() {
    // Once RunFinished sets DispTag to -1, later ticks do nothing. The first error starts the
    // flash in error mode (FlashTag 1). The text fields change only on every TicksPerSecond-th
    // tick, which is once a second at 10 ticks.
    if (DispTag < 0) return;
    UpdateCopyDisplay();
    const int errors = engine_.ReadErrors + engine_.WriteErrors;
    if (errors != ShownErrors) {
        if (ShownErrors == 0) {
            FlashTag = 1;
            timFlash->start();
        }
        ShownErrors = errors;
        showErrors();
    }
    const qint64 t = now();
    // Both divisors are at least 1, so a tick at the same millisecond or at the run's start cannot
    // divide by zero.
    const qint64 dt = std::max<qint64>(t - LastTickTime, 1);
    const qint64 graph = engine_.GraphBytes.load();
    const qint64 delta = graph - LastGraphBytes;
    LastGraphBytes = graph;
    const qint64 elapsed = std::max<qint64>(t - RunStartTime, 1);
    LastTickTime = t;
    ++TickCount;
    const qint64 written = engine_.TotalBytesWritten.load();
    const qint64 total = engine_.TotalBytes;
    if (TickCount >= TicksPerSecond) {
        TickCount = 0;
        if (L_TotalFilesize->isVisibleTo(P_ACInfo))
            L_TotalFilesize->setText(sizeText(written) + QStringLiteral("  of  ") + sizeText(total));
        const double seconds = double(elapsed) / 1000.0;
        // The rate averages the whole run: 50,000,000 bytes in 20,000 ms gives 2,500,000 bytes per
        // second.
        const double rate = double(written) / seconds;
        if (L_TransferRate->isVisibleTo(P_ACInfo))
            L_TransferRate->setText(QLatin1Char(' ') + sizeText(std::llround(rate)) + QStringLiteral("/s"));
        const qint64 remaining = RemainingSeconds(total, written, rate, engine_.CopyState() == cpRunning);
        const qint64 elapsedSeconds = std::llround(seconds);
        if (remaining >= 0) L_RemainingTime->setText(config::SecondsToHMS(quint32(remaining)));
        L_ElapsedTime->setText(config::SecondsToHMS(quint32(elapsedSeconds)));
        const bool unknown = remaining < 0 || remaining == kRemainingUnknown;
        // An unknown remaining time leaves the total at the elapsed time; otherwise it is elapsed
        // plus remaining, so 40 s elapsed and 20 s remaining show 60 s.
        L_TotalTime->setText(config::SecondsToHMS(quint32(unknown ? elapsedSeconds : remaining + elapsedSeconds)));
        const int archive = access::ArchiveWriteState().load();
        // The dots advance only in archive states 1 and 4 and cycle from 1 to 10: after 10 comes
        // 1.
        if (archive == 1 || archive == 4) DotCount = DotCount % 10 + 1;
        const QString dots = QString(DotCount, QLatin1Char('.'));
        switch (archive) {
            case 1:
                L_ZipState->setText(QStringLiteral("Opening archive ") + dots);
                fbPause->SetEnabled(false);
                break;
            case 2:
                L_ZipState->setText(QStringLiteral("Buffering data... "));
                SetLabelColor(L_ZipState, kGreen);
                fbPause->SetEnabled(true);
                break;
            case 3:
                L_ZipState->setText(QStringLiteral("Compressing data... "));
                SetLabelColor(L_ZipState, kDarkRed);
                fbPause->SetEnabled(false);
                break;
            case 4:
                L_ZipState->setText(QStringLiteral("Updating archive ") + dots);
                SetLabelColor(L_ZipState, kBlue);
                break;
            default:
                L_ZipState->clear();
                break;
        }
    }
    if (ui::F_Graph()) {
        const double factor = double(config::SizeUnitFactor(2));
        // The first sample is the rate over this tick, the bytes since the last tick per dt
        // milliseconds, scaled by the unit factor. The second is the run's average so far.
        ui::F_Graph()->AddSample(graphRate_, false, float(double(delta) * 1000.0 / factor / double(dt)));
        ui::F_Graph()->AddSample(graphAverage_, true, float(double(written) * 1000.0 / factor / double(elapsed)));
    }
    // Free space is checked on every sixteenth tick, 1.6 s at 100 ms, because statvfs is a system
    // call.
    if (DispTag % 16 == 0) refreshFreeSpace();
    ++DispTag;
}

void TAdvCopy::timFlashTimer() {
    // The interval swaps between 250 and 150 ms, and FlashLookA is true on the ticks that follow a
    // 150 ms interval. In space mode (FlashTag 0) the free and needed colours swap. Otherwise the
    // error icons blink, but only on sides whose count label has text.
    FlashLookA = timFlash->interval() == 150;
    timFlash->setInterval(FlashLookA ? 250 : 150);
    if (FlashTag == 0) {
        setSpaceColors(FlashLookA ? kRed : kBlack, FlashLookA ? kBlack : kRed);
        return;
    }
    const bool show = FlashLookA;
    IMG_ErrorLF->setVisible(show && !L_ErrCntLF->text().isEmpty());
    IMG_ErrorRF->setVisible(show && !L_ErrCntRF->text().isEmpty());
}

// ---- the run's display ----------------------------------------------------------

void TAdvCopy::startTotal() {
    // Without bytes (attribute-only mode) the total counts files.
    totalBase_ = engine_.TotalBytes > 0 ? engine_.TotalBytes : engine_.JobCount();
    // The byte and rate labels hide when there are no bytes, as in attribute-only mode.
    rateVisible_ = engine_.TotalBytes > 0;
    for (QLabel* l : {L_FilesizeTxt, L_Filesize, L_TotBytCpyTxt, L_TotalFilesize, L_ASpeedTxt, L_TransferRate})
        l->setVisible(rateVisible_);
    totalCalc_.Truncate = true;
    totalCalc_.Start(totalBase_);
    PB_CopyTotal->setValue(0);
}

void TAdvCopy::setTotal(qint64 value) {
    // When totalCalc_.Set returns false, the bar and title are left as they are, so the caption is
    // redrawn only on a new position.
    if (!totalCalc_.Set(value)) return;
    setBar(PB_CopyTotal, totalCalc_.Position);
    TitleSuffix = TitleSuffixOf(totalCalc_.Position);
    SetCopyCaption(QString());
}

void TAdvCopy::UpdateCopyDisplay() {
    // lastDisplay_ is what UpdateDisplay measures its step from. Each engine flag is exchanged
    // back to false or 0 as it is read, so a change made between two updates is shown once, not
    // lost. The source folder is cleared after use, so a later name without a folder keeps the
    // path shown.
    lastDisplay_ = monotonicMs();
    if (sourceChanged_) {
        sourceChanged_ = false;
        L_FName->setText(sourceName_);
        if (sourceName_.isEmpty())
            L_SrcPath->clear();
        else if (!sourceFolder_.isEmpty())
            setPathText(L_SrcPath, sourceFolder_);
        sourceFolder_.clear();
    }
    setBar(PB_ReadFile, readCalc_.Position);
    // At least 1, so the buffer bars never get an empty 0 to 0 range.
    const int numBuf = std::max(config::AppSettings().CSNumDatBuf, 1);
    if (engine_.DstNameChanged.exchange(false)) {
        const TCopyEngine::TWriterView v = engine_.WriterView();
        L_DstName->setText(v.DstName);
        L_DstNameTxt->setText(v.Backup ? QStringLiteral("Backup:") : QStringLiteral("Write:"));
        SetLabelColor(L_DstNameTxt, v.Backup ? kOrangeRed : kBlack);
        SetLabelColor(L_DstName, v.Backup ? kOrangeRed : kBlack);
        if (L_Filesize->isVisibleTo(P_ACInfo)) L_Filesize->setText(sizeText(v.Size));
        L_FileXofY->setText(config::IntToGroupedStr(engine_.FilesStarted.load(), 0, true));
        writeCalc_.Start(v.Size);
    }
    if (engine_.DstFolderChanged.exchange(false)) setPathText(L_DstPath, engine_.WriterView().Folder);
    const int changes = engine_.WriteChanges.exchange(0);
    // Bit 1 of the write changes starts the file bar over; any value above 1 moves it to the
    // engine's current file bytes.
    if (changes & 1) setBar(PB_WriteFile, 0);
    if (changes > 1 && writeCalc_.Set(engine_.FileBytesShown.load())) setBar(PB_WriteFile, writeCalc_.Position);
    const int filled = engine_.FilledBuffers.load();
    if (filled != ShownBuffers) {
        ShownBuffers = filled;
        PB_NumBuffer->setRange(0, numBuf);
        setBar(PB_NumBuffer, std::clamp(filled, 0, numBuf));
        L_NumDataBuf->setText(QString::number(filled));
        // The writer's priority is decided again only when the filled-buffer count changes.
        setPriority(WriterPrioRule(filled, numBuf / 10, WriterPrio, ReadingDone, access::ArchiveWriteState().load()));
    }
    const int records = engine_.FilledRecords.load();
    if (records != ShownRecords) {
        ShownRecords = records;
        PB_NumFiles->setRange(0, numBuf);
        setBar(PB_NumFiles, std::clamp(records, 0, numBuf));
        L_NumFileBuf->setText(QString::number(records));
    }
    if (engine_.TotalChanged.exchange(false)) setTotal(rateVisible_ ? engine_.TotalBytesWritten.load()
                                                                    : engine_.FilesStarted.load());
}

void TAdvCopy::setPriority(int prio) {
    // A repeat of the same priority is skipped, except when the label is empty, as at a run's
    // start, so the first priority is always applied to the writer thread.
    if (prio == WriterPrio && !L_Prio->text().isEmpty()) return;
    WriterPrio = prio;
    L_Prio->setText(PrioText(prio));
    SetLabelColor(L_Prio, PrioColor(prio));
    AppliedNice = ApplyWriterPriority(engine_.WriterThreadId.load(), prio);
}

// ---- the engine's calls ------------------------------------------------------------

void TAdvCopy::WaitForStart(TCopyEngine& engine) {
    // Shows the setup view and pumps events until Start or Cancel moves the engine out of setup. A
    // run that did not start returns here with the setup view still up. Otherwise the engine takes
    // the boxes' states and the run display is reset to nothing.
    ShowSetup();
    waitWhileIn(engine, cpSetUp);
    timFlash->stop();
    FlashTag = 1;
    if (engine.CopyState() != cpRunning) return;
    // The boxes as the user left them at Start: "no content" must never
    // become a copy of the content over the destination files.
    engine.AttrOnly = CB_AttrOnly->isChecked();
    engine.WriteThrough = CB_DisWrCache->isChecked();
    engine.NoReadCache = CB_DisRdCache->isChecked();
    // The run begins: its display starts from nothing.
    TitleSuffix.clear();
    RunStartTime = 0;
    ShownBuffers = ShownRecords = -1;
    ShownErrors = 0;
    ReadingDone = false;
    ResizeRequested = false;
    WriterPrio = wpNormal;
    L_Prio->clear();
    DotCount = 0;
    for (QLabel* l : {L_FName, L_SrcPath, L_DstName, L_DstPath, L_Filesize, L_FileXofY, L_TotalFilesize,
                      L_ElapsedTime, L_RemainingTime, L_TotalTime, L_TransferRate, L_ZipState, L_ErrCntLF,
                      L_ErrCntRF, L_ErrCntTot})
        l->clear();
    for (QProgressBar* b : {PB_ReadFile, PB_WriteFile, PB_NumBuffer, PB_NumFiles, PB_CopyTotal}) b->setValue(0);
    L_OfMaxFiles->setText(QStringLiteral("of ") + config::IntToGroupedStr(engine.JobCount(), 0, true));
    // Zeroed before startTotal, so in attribute-only mode the total bar counts files, not bytes.
    if (CB_AttrOnly->isChecked()) engine.TotalBytes = 0;
    LayoutForState(cpRunning);
    startTotal();
    refreshFreeSpace();
    shownSrcFolder_.clear();
    sourceName_.clear();
    sourceFolder_.clear();
    sourceChanged_ = false;
    readCalc_.Position = 0;
}

void TAdvCopy::ProcessMessages() { pump(); }

void TAdvCopy::pump() {
    // The engine asks after every buffer and file and in every wait: the
    // window's turns come a few times a second, as many as it needs for its
    // clock, paints and buttons, not one per file.
    const qint64 t = monotonicMs();
    // At most one turn of events per 20 ms: calls at 100, 110 and 125 ms process events at 100 and
    // 125 and skip 110.
    if (t - lastPump_ < 20) return;
    lastPump_ = t;
    QCoreApplication::processEvents();
}

void TAdvCopy::SetCaption(const QString& text) {
    // The caption adds the finishing warning itself while the state is 2.
    SetCopyCaption(text.contains(QStringLiteral(">> Terminate")) ? QString() : text);
}

void TAdvCopy::ShowSource(const QString& folder, const QString& name) {
    // Shown with the next display update: a name a file would be read
    // faster than anyone reads it, and each would cost a paint.
    sourceName_ = name;
    if (!folder.isEmpty()) sourceFolder_ = folder;
    sourceChanged_ = true;
}

void TAdvCopy::UpdateDisplay(const TCopyEngine&) {
    // The engine asks after every buffer and file; the window shows a new
    // state as often as the eye can follow it. The display clock, a dialog
    // and the run's end show it at once.
    if (monotonicMs() - lastDisplay_ >= kDisplayStep) UpdateCopyDisplay();
}

void TAdvCopy::AskReplace(const QString& destFolder, const QString& srcFolder, int category,
                          const QString& fileName, TReplaceAnswers& answers) {
    // The replace question is a modal dialog placed 50 pixels in from the window's left edge and
    // centred on its height. Only the answer for this category is stored back.
    TF_FileReplaceDlg dlg(this);
    dlg.adjustSize();
    dlg.move(frameGeometry().left() + 50, frameGeometry().center().y() - dlg.height() / 2);
    dlg.Ask(destFolder, srcFolder, category, fileName);
    answers.StoreAnswer(category, dlg.Answers().Answer(category));
}

void TAdvCopy::ShowMessage(const QString& text, const QString& caption, int icon) {
    // Icon 2 maps to error, 1 to warning and anything else to information; the engine's carriage
    // returns become line breaks.
    const config::MsgKind kind = icon == 2   ? config::MsgKind::Error
                                 : icon == 1 ? config::MsgKind::Warning
                                             : config::MsgKind::Information;
    config::showMessage(caption, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')), kind);
}

bool TAdvCopy::AskYesNo(const QString& text, const QString& caption) {
    // True only for Yes; any other result counts as No.
    return config::showMessage(caption, QString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')),
                               config::MsgKind::Question, config::mbYes | config::mbNo, config::mrNo) == config::mrYes;
}

void TAdvCopy::markEntryCopied(int row, int side) {
    // Without a handler, a copied entry changes nothing.
    if (OnEntryCopied) OnEntryCopied(row, side);
}

void TAdvCopy::WaitForClose(TCopyEngine& engine) {
    // The final title gets the total's percent, or -1 when no total step was ever reached. The log
    // button is enabled only if a log was written. The window then waits in the stopped state
    // until it is closed.
    ui::SetAppTitle(CopyEndAppTitle(engine.RunCompleted, TitleSuffix.isEmpty() ? -1 : totalCalc_.Position));
    LayoutForState(cpStopped);
    fbShowLog->SetEnabled(engine.CopyLogWritten);
    waitWhileIn(engine, cpStopped);
}

void TAdvCopy::waitWhileIn(TCopyEngine& engine, int state) {
    config::EventPump& events = config::eventPump();
    // The state is read again after OnWait, so a hook that ends the wait does not cost another
    // round of waiting.
    while (engine.CopyState() == state) {
        if (OnWait) OnWait();
        if (engine.CopyState() != state) break;
        // One round: until events came and were handled. A pump that
        // cannot wait (no application to wait on) is turned in steps.
        if (events.canWaitForEvents())
            events.waitForEvents();
        else
            config::WaitWithMessages(25);
    }
}

// The read bar follows readCalc_ with the display.
void TAdvCopy::ReadProgressStart(qint64 size) { readCalc_.Start(size); }

void TAdvCopy::ReadProgressMoved(qint64 bytesRead) {
    // Reading a large file moves the bar and turns the window, so it still repaints and takes
    // Cancel.
    readCalc_.Set(bytesRead);
    pump();
}

void TAdvCopy::ReadProgressEnd() {
    // The read bar stands at full until the next file starts; the display shows it with its next
    // update.
    readCalc_.Moving = false;
    readCalc_.Position = 100;
    // A local file handed over whole moves no bar on its way, and a reader
    // that never waits for the writer would hold the window still for the
    // whole run: no display ticks (times, rate, graph), no paints, no
    // Cancel. Its end is a turn of the window's.
    pump();
}

void TAdvCopy::RunStarted() {
    // The title starts at 0 percent, the write LED turns red, and the run clock starts.
    TitleSuffix = TitleSuffixOf(0);
    SetCopyCaption(QString());
    ledWrite->SetLedColor(kRed);
    SetTimerMode(0);
}

void TAdvCopy::PauseChanged(bool paused) {
    // The LED is silver while the run is paused; Pause gets its caption back only on resume.
    ledWrite->SetLedColor(paused ? kSilver : kRed);
    if (!paused) fbPause->SetCaption(QStringLiteral("Pause"));
}

void TAdvCopy::ReadingFinished() {
    // Once reading is done only the source folder closes, and the writer's priority returns to
    // normal.
    SetFolderImages(2);
    ReadingDone = true;
    setPriority(wpNormal);
}

void TAdvCopy::WriterStopped() { ledWrite->SetLedColor(kSilver); }

void TAdvCopy::RunFinished(bool allWritten) {
    // A run that wrote everything jumps to full: a Position of -1 makes Set see a change even at
    // 100. The last tick is forced with TickCount 10000, which is past any TicksPerSecond, so the
    // texts update once more. DispTag -1 then stops later ticks.
    UpdateCopyDisplay();
    // Only a run that got everything through is full; a cancelled one,
    // attribute-only too, shows where it stopped.
    if (allWritten) {
        totalCalc_.Moving = true;
        totalCalc_.Position = -1;
        setTotal(totalBase_);
    }
    if (DispTag >= 0 && RunStartTime) {
        TickCount = 10000;
        timDispUpdTimer();
        DispTag = -1;
        // Over, also when cancelled: nothing remains, and the total is the
        // time the run took.
        L_RemainingTime->setText(config::SecondsToHMS(0));
        L_TotalTime->setText(L_ElapsedTime->text());
    }
    SetTimerMode(1);
    if (engine_.ErrorCount > 0) {
        showErrors();
        // "error" for exactly one and "errors" for any other count.
        L_ErrCntTot->setText(config::IntToGroupedStr(engine_.ErrorCount, 0, true) +
                             (engine_.ErrorCount == 1 ? QStringLiteral(" error") : QStringLiteral(" errors")));
        L_ErrCntTot->show();
    }
}

void TAdvCopy::RunEnded() {
    // The place is saved only while the window is visible, so a hidden window never overwrites the
    // saved position. The title returns to the program's own.
    timDispUpd->stop();
    timFlash->stop();
    auto& s = config::AppSettings();
    if (isVisible()) {
        s.CFL = x();
        s.CFT = y();
    }
    hide();
    ui::CloseGraphWindow();
    RunStartTime = 0;
    TitleSuffix.clear();
    ui::SetAppTitle(QString::fromLatin1(ui::kProgramTitle));
}

}  // namespace tandex::folders
