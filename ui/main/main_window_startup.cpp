// The main window's start-up in two stages (the first while the window is
// built, the second on the timer's first tick, once the window exists), the
// look and icon sets, the general-purpose timer and the cancel routine.

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QToolBar>
#include <QToolButton>
#include <QLineEdit>
#include <QLabel>
#include <QStyle>
#include <QTimer>

#include "access/access_slots.h"
#include "access/archive_options.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/file_times.h"
#include "access/ping.h"
#include "access/program_log.h"
#include "access/text_files.h"
#include "command_windows.h"
#include "config/app_settings.h"
#include "config/num_format.h"
#include "config/prg_dir.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "config/thread_heap.h"
#include "engine/pane_stores.h"
#include "engine/compare/text_compare.h"
#include "flat_button.h"
#include "image_pane.h"
#include "jobs/compare_bin.h"
#include "jobs/job_seams.h"
#include "jobs/program_settings.h"
#include "main_window.h"
#include "print_seams.h"
#include "qt_services.h"
#include "status_win.h"
#include "window_helpers.h"

using namespace tandex::jobs;

namespace tandex::ui {

void TF_Main::FormCreate() {
    QApplication::setApplicationName(QStringLiteral("Tandex"));
    setWindowTitle(QStringLiteral("Tandex"));
    SetMainForm(this);
    engine::setPaneListener(this);

    paintLock_ = 0;
    busyDepth_ = 0;
    pairLoad_.State.CancelFlag = false;
    pairLoad_.State.ForceBinary = false;

    QString ghz;
    config::MeasureCpuGHz(1, ghz);

    access::FZSetLogFile(config::PrgDir().GetWritableRoot() + QStringLiteral("TDXLog.txt"));
    settings_ = std::make_unique<ProgramSettings>(&PaletteSystemColor);
    const auto& s = config::AppSettings();

    resize(s.AFW, s.AFH);
    move(s.AFL, s.AFT);
    if (s.AFZ) setWindowState(windowState() | Qt::WindowMaximized);

    // A configured font that is not installed is replaced.
    auto& fonts = config::AppSettings();
    const QStringList families = QFontDatabase::families();
    for (config::TFontDesc* f : {&fonts.AFFont, &fonts.APFont})
        if (!f->Name.isEmpty() && !families.contains(f->Name, Qt::CaseInsensitive))
            f->Name = QStringLiteral("Courier New");
    applyPaneFont();
    midStripWidth_ = config::ScaleDpi(28);
    midStripHalf_ = config::ScaleDpi(26) / 2;
    ApplyStartSettings();

    viewMode_.setSinglePane(false);
    activePanes_.fill(1);
    closeCountdown_ = 15;
    scratch1_ = QByteArray(8196, '\0');
    scratch2_ = QByteArray(8196, '\0');

    Document().InitCompareData();
    topRows_.fill(1);
    viewMode_.setType(vtFree);  // the free view until the view switch arrives

    loadIconSets();
    // Recent file pairs: the menu of the pairs the settings brought.
    buildFilePairMenu();
    buildFolderPairMenu();
    updateControls();
    P_MID->setVisible(!SinglePaneView());
    Document().PaneImages = {nullptr, imgFile1, imgFile2};
    qApp->installEventFilter(this);

    if (commandLine().BatchMode()) setWindowState(windowState() | Qt::WindowMinimized);

    // Items of "Treat file as": the fixed kind table, then automatic detection.
    static constexpr int kinds[] = {5, 8, 7, 10, 9, 12, 11};
    menus_.pmTreatfileAs->clear();
    for (int n = 0; n < 7; ++n) {
        QAction* item = menus_.pmTreatfileAs->addAction(access::FZFileKindText(kinds[n]));
        item->setObjectName(QStringLiteral("pmTE") + QString::number(n));
        item->setData(n);
    }
    menus_.pmTreatfileAs->addSeparator();
    QAction* autodetect = menus_.pmTreatfileAs->addAction(QStringLiteral("Don't override (use auto detection)"));
    autodetect->setObjectName(QStringLiteral("pmAutodetect1"));
    autodetect->setData(99);

    applyColorScheme();
    armTimer(tjSecondStage, 5);
}

bool TF_Main::eventFilter(QObject* watched, QEvent* event) {
    if ((!painted_ || loadCursorDue_ || heapReleaseDue_) && event->type() == QEvent::Paint &&
        watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this)
        windowPainted();
    if (ToolImages().ToolbarImagesPending() && watched == this && event->type() == QEvent::Show)
        ToolImages().buildToolbarImages();
    if (event->type() == QEvent::ToolTip) {
        if (!config::AppSettings().GSShowHints) return true;
        // A disabled toolbar button shows its hint only when the settings ask for it.
        if (auto* tool = qobject_cast<QToolButton*>(watched); tool && tool->defaultAction())
            if (const QVariant show = tool->defaultAction()->property("ShowHint"); show.isValid() && !show.toBool())
                return true;
        if (auto* widget = qobject_cast<QWidget*>(watched); widget && widget->toolTipDuration() < 0)
            widget->setToolTipDuration(30000);
    }
    if (watched == this && event->type() == QEvent::WindowActivate && started_) FormActivate();
    if (watched == menus_.L_AppTitle && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        AboutClick(menus_.L_AppTitle);
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick && (watched == lSimLevel || watched == L_HiddenLn)) {
        if (watched == lSimLevel)
            lSimLevelDblClick();
        else
            L_HiddenLnDblClick();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TF_Main::secondStage() {
    Tabs().drawTabBar();
    refreshLayout();
    captionFrameHeight_ = frameGeometry().height() - geometry().height() + menuBar()->height();

    const auto& s = config::AppSettings();
    ApplyLoadSettings();

    if (commandLine().BatchMode()) {
        commandLine().RunBatch();
        started_ = true;
        QApplication::exit(commandLine().ExitCode());
        return;
    }

    commandWindows().AllowColors();
    PrintLandscape = s.PRLandscape ? 1 : 0;
    print_.showPrintItems();
    statusWin_.WhenMade([this](TStatusWin& status) {
        status.setWindowTitle(QStringLiteral("Tandex"));
        status.SetPercentMode(true);
        status.OnCancel = [this](QObject*) { cancelOperation(); };
    });

    if (commandLine().ParamCount() < 3) {
        menus_.pmShowSettingsButton1Click(nullptr);
        menus_.miVisibleWS->setChecked(s.GSVWSDetail);
        menus_.miShowRuler->setChecked(s.GSShowDPRuler);
        config::InitButtonHints();
        // Start-up auto-load: the pair of the last load before the previous
        // exit, or the last folder comparison without its options.
        if (s.SUAutoLoad == 1) FPClick1(nullptr);
        if (s.SUAutoLoad == 2) runFolderCompare(false, -1);
    }
    // A comparison named on the command line with "/gui" runs in the window.
    if (commandLine().ParamCount() >= 3) {
        if (commandLine().GetParam(1) == QLatin1String("/f")) {
            commandLine().BatchCompareFiles();
            // A job that loaded nothing leaves nothing loaded ahead to keep.
            pairLoad_.TakePairAhead(nullptr);
        } else if (commandLine().GetParam(1) == QLatin1String("/d")) {
            commandLine().BatchCompareFolders(jobs::TFolderJobMode::Window);
            enableUI();
            showFileNames();
        }
    }

    // After an upgrade: report it and keep the previous settings; then the
    // update check when one may be due.
    updater().AfterUpgrade(QStringLiteral("Tandex"), QStringLiteral("Tandex"));
    refocusMain();
    if (s.SUAutoUpdate != 0) CheckforUpdates1Click(nullptr);
    if (s.GSShowDPRuler) readouts_.drawDPRuler(false);
    started_ = true;
    heapReleaseDue_ = true;
}

void TF_Main::CheckforUpdates1Click(QObject* sender) {
    const int state = updater().CheckForUpdate(sender != nullptr);
    // A new program waiting for installation keeps the update in front.
    if (state != UpdateServices::kUpdateReadyToInstall && isVisible()) {
        readouts_.updateStatusBar();
        refocusMain();
    }
    FormActivate();
}

void TF_Main::loadIconSets() {
    const bool flat = config::AppSettings().GSGUIStyle > 0;
    config::FlatLook() = flat ? 1 : 0;
    SetDisabledAlpha(flat ? 128 : 80);
    menus_.ToolBar1->setContentsMargins(flat ? 2 : 0, flat ? 2 : 0, flat ? 2 : 0, flat ? 2 : 0);
    // The toolbar's height goes with the look: the panes are laid out next
    // for the client area it leaves, not for the old one.
    if (QLayout* frame = layout()) frame->activate();
    P_Feet->setAutoFillBackground(true);
    QPalette feet = P_Feet->palette();
    feet.setColor(QPalette::Window, flat ? QColor(0xE0, 0xE0, 0xE0) : QColor(0xA0, 0xA0, 0xA0));
    P_Feet->setPalette(feet);
    for (QWidget* w : {static_cast<QWidget*>(eFN1), static_cast<QWidget*>(eFN2)})
        w->setStyleSheet(flat ? QStringLiteral("QLineEdit { border: none; }") : QString());
    for (TFlatButton2* b : {fbOpenFolderL, fbOpenFolderR, fbSaveFileL, fbSaveFileR, fbSWAP, fbLoad, fbLSelAll,
                            fbRSelAll, fbLSelNew, fbRSelNew, fbAlignDetails})
        b->SetFlat(flat);
    Bevel1->setVisible(flat);
    Bevel2->setVisible(flat);
    ToolImages().loadResourceImages(!started_);
    paneIconsStale_ = true;
    ToolImages().applyButtonImages();
    // The toolbar images follow the lists (and the colour scheme).
    if (started_) ToolImages().buildToolbarImages();
}

const std::array<QImage, 11>& TF_Main::PaneIcons() const {
    if (paneIconsStale_) {
        paneIconsStale_ = false;
        static constexpr int iconIndexes[] = {0, 3, 5, 1, 4, 6, 2, 8, 7, 12, 11};
        for (size_t i = 0; i < paneIcons_.size(); ++i) ToolImages().loadBMPFunc(32, iconIndexes[i], paneIcons_[i]);
    }
    return paneIcons_;
}

void TF_Main::SaveSettings() {
    if (!settings_) return;
    const config::TIniSaveFailure failure = settings_->Save();
    if (failure.At == config::TIniSaveFailure::None) return;
    // The file keeps what it held; the user must know this run's settings
    // are lost, and where the file could not be written.
    static constexpr int kOperation[] = {0, access::eoOpenWrite, access::eoWrite,
                                         access::eoCloseWrite};
    QString text = QStringLiteral("The settings were not saved!\r") + config::PrgDir().GetIniPath();
    if (failure.Code != 0)
        text += u'\r' + access::FZErrorText(-failure.Code, kOperation[failure.At]);
    config::showMessage(QStringLiteral("Tandex"), text, config::MsgKind::Error);
}

// ---- general-purpose timer --------------------------------------------------

void TF_Main::armTimer(int tag, int delayMs) {
    jobs_.Arm(tag, delayMs, clock_.elapsed());
    restartTimer();
}

void TF_Main::restartTimer() {
    const auto next = jobs_.NextDue();
    if (!next) {
        timGPTimer->stop();
        return;
    }
    timGPTimer->start(int(qMax<qint64>(0, *next - clock_.elapsed())));
}

void TF_Main::timGPTimerTimer(QObject*) {
    timGPTimer->stop();
    // A job waits until the load that pumps events meanwhile has ended;
    // the load's end starts the timer again.
    if (loading_) return;
    for (int tag : jobs_.TakeDue(clock_.elapsed())) runJob(tag);
    restartTimer();
}

void TF_Main::windowPainted() {
    if (!painted_)
        // After the first paint, not beside it.
        QMetaObject::invokeMethod(this, [this] { ToolImages().startDecodeAhead(); }, Qt::QueuedConnection);
    painted_ = true;
    if (loadCursorDue_) {
        loadCursorDue_ = false;
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loadCursorShown_ = true;
    }
    if (heapReleaseDue_) {
        heapReleaseDue_ = false;
        // The paint's end: the first turn of the loop after it.
        QMetaObject::invokeMethod(
            this, [this] { heapRelease_.Start([] { config::ReleaseStartHeap(); }, config::TWorkerThread::irRunHere); },
            Qt::QueuedConnection);
    }
}

void TF_Main::showLoadCursor() {
    if (painted_) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        loadCursorShown_ = true;
    } else {
        loadCursorDue_ = true;
    }
}

void TF_Main::hideLoadCursor() {
    loadCursorDue_ = false;
    if (loadCursorShown_) QApplication::restoreOverrideCursor();
    loadCursorShown_ = false;
}

void TF_Main::loadEnded() {
    loading_ = false;
    restartTimer();
}

void TF_Main::firePendingJobs() {
    timGPTimer->stop();
    for (int tag : jobs_.TakeAll()) runJob(tag);
    restartTimer();
}

void TF_Main::runJob(int tag) {
    switch (tag) {
    case tjLayout:
        refreshLayout();
        break;
    case tjSecondStage:
        secondStage();
        break;
    case tjRetryClose:
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        break;
    case tjImageGrace:
        images_.setBusy(false);
        break;
    case tjRecompare:
        if (textView_.RecompareRunning()) {
            armTimer(tjRecompare, 100);
            break;
        }
        textView_.recompare();
        unlockPaint();
        updateControls();
        readouts_.updateStatusBar();
        break;
    default:
        break;
    }
}

void TF_Main::cancelOperation() {
    pairLoad_.State.CancelFlag = true;
    pairLoad_.Compare().CancelTextCompare();
    pairLoad_.Binary().AbortBinaryCompare();
    access::FZAbortAll();
}

}  // namespace tandex::ui
