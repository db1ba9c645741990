// The image view of the main window: pictures load into the two picture
// controls, zoom and pan, and the image comparison window shows their
// difference. A pane's picture lives in the engine's per-pane image state,
// so releasing a side frees it.

#include "image_view.h"

#include <QApplication>
#include <QLineEdit>
#include <QBuffer>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>

#include "access/access_slots.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/program_log.h"
#include "config/app_settings.h"
#include "config/services.h"
#include "engine/folder_rows.h"
#include "engine/pane_stores.h"
#include "engine/tab_slots.h"
#include "flat_button.h"
#include "folder_view_seam.h"
#include "image_compare_wnd.h"
#include "image_loader.h"
#include "image_pane.h"
#include "jobs/job_seams.h"
#include "navigation.h"
#include "folder_view.h"
#include "print_commands.h"
#include "text_pair_view.h"
#include "tool_images.h"
#include "view_mode.h"
#include "view_tabs.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

// The lowercase suffix picks the loader. Only failures of the magic-byte loader are logged and
// turned into a null picture here; the icon, metafile and TIFF loaders throw to the caller.
QImage loadByExtension(const QString& path, bool reload, qint32& frame) {
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("ico")) {
        // A reload shows the frame that was shown: the high word of the
        // kept state, not the packed state itself.
        qint32 asked = reload ? (frame >> 16) : config::AppSettings().ICLastFrame ? -1 : -2;
        QImage picture = LoadIconImage(path, asked);
        // On success the loader has packed (index << 16) | (count - 1) into asked; a failed load
        // leaves the kept state untouched. Example: entry 1 of 3 gives 0x00010002.
        if (!picture.isNull()) frame = asked;
        return picture;
    }
    if (ext == QLatin1String("wmf") || ext == QLatin1String("emf")) return LoadMetafileImage(path);
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return LoadTiffImage(path);
    try {
        return LoadImageByMagic(path);
    } catch (const std::exception& e) {
        access::FZLog(QStringLiteral("FM1: ") + QString::fromUtf8(e.what()));
        return QImage();
    }
}

}  // namespace

// Each pane's callbacks capture its number, so one set of handlers serves both sides.
void TImageView::createImageControls(const TImageControls& controls) {
    c_ = controls;
    for (int pane = 1; pane <= 2; ++pane) {
        TImagePane* picture = pictureOf(pane);
        picture->OnMouseDown = [this, pane](QMouseEvent* e) {
            imgFileMouseDown(pane, e->buttons(), e->pos(), e->globalPosition().toPoint());
        };
        picture->OnMouseMove = [this, pane](QMouseEvent* e) { imgFileMouseMove(pane, e->buttons(), e->pos()); };
        picture->OnMouseUp = [this, pane](QMouseEvent*) { imgFileMouseUp(pane); };
        picture->OnDblClick = [this, pane](QMouseEvent*) { imgDblClick(pane); };
    }
    QObject::connect(c_.TB_1to1, &QAction::triggered, &window_, [this] { TB_1to1Click(c_.TB_1to1); });
}

// Created once on first use, with window_ as its Qt parent. A pan from the compare window moves
// only the right picture and re-places only that pane, without recomputing the comparison.
TfImgCompare* TImageView::ImgCompareWindow() {
    if (!imgCompare_) {
        imgCompare_ = new TfImgCompare(&window_);
        imgCompare_->MoveRightImage = [this](int dx, int dy) {
            if (TPaneImage* right = paneImage(shown_.Document(), 2)) {
                right->panX += dx;
                right->panY += dy;
            }
            applyZoom(false, true);
        };
        imgCompare_->ResetZoom = [this] { TB_1to1Click(c_.TB_1to1); };
        imgCompare_->MainMouseWheel = [this](Qt::KeyboardModifiers shift, int delta) {
            return peers_.nav.FormMouseWheel(shift, delta);
        };
        imgCompare_->PrintImage = [this](QObject* sender) { peers_.print.pmPrintImageClick(sender); };
        imgCompare_->DefaultPlace = [this] {
            const QPoint pos = layout_.defaultFormPos(imgCompare_);
            // The default place sits lower by the heights of P_MID and eFN1.
            return QPoint(pos.x(), pos.y() + c_.P_MID->height() + c_.eFN1->height());
        };
    }
    return imgCompare_;
}

void TImageView::showImageCompare(bool show) {
    // Hiding never creates the window just to hide it.
    if (!show && !imgCompare_) return;
    ImgCompareWindow()->ShowWindow(show);
}

// ---- loading ------------------------------------------------------------------

void TImageView::loadPaneImage(int pane, int earlierError) {
    auto& stores = shown_.Document();
    const auto p = size_t(pane);
    if (mode_.Type() != vtImage)
        peers_.tabs.switchView(vtImage, engine::fccTabs().FindTabByViewType(vtImage) < 0, false);
    const QString path = stores.SideFileName(pane);
    const int slot = stores.SideSlots[p];
    // An access kind above akLocal is not read in place: it is copied to a temporary file first.
    stores.SideAccessKinds[p] = quint8(access::FZSlotAccessKind(slot));
    int code = earlierError;
    QString local = path, temporary;
    // An earlier error skips reading altogether and leads straight to the failure branch.
    if (!code) {
        if (stores.SideAccessKinds[p] > access::akLocal) {
            code = access::FZSaveToTempFile(slot, false, QString(), temporary);
            local = temporary;
        }
        // Once there is no earlier error, the slot is closed whether or not a temporary copy was
        // made.
        stores.CloseSideSlot(pane);
    }
    // Set before decoding; the failure branch clears it again.
    stores.ImageLoaded[p] = 1;
    shown_.PairLoad().State.ImageFlag = true;
    // A fresh load forgets the frame, so an icon's entry is chosen again from the settings; a
    // reload keeps the packed state.
    if (!reloading_) imageFrames_[p] = 0;

    QImage picture;
    if (!code) {
        try {
            // The TIFF, metafile and icon loaders can throw; the message is logged and the null
            // picture then becomes error 11.
            picture = loadByExtension(local, reloading_, imageFrames_[p]);
        } catch (const std::exception& e) {
            access::FZLog(QStringLiteral("FM1: ") + QString::fromUtf8(e.what()));
        }
        if (picture.isNull()) code = 11;
        // The hook runs after every decode attempt, whether it succeeded or failed.
        if (const jobs::TPairReadHook& partRead = jobs::pairReadHook()) partRead(pane);
    }
    // The temporary copy is deleted whatever the outcome.
    if (!temporary.isEmpty()) access::FZDeletePath(temporary, false);

    if (!code) {
        auto state = std::make_unique<TPaneImage>();
        // Taken before the conversion, because afterwards every picture would report 32.
        state->bitsPerPixel = bitsPerPixelOf(picture);
        state->picture = picture.convertToFormat(QImage::Format_ARGB32);
        state->width = state->shownWidth = picture.width();
        state->height = state->shownHeight = picture.height();
        // The old state is still in the stores until the move below; a reload carries its pan
        // over.
        TPaneImage* kept = paneImage(shown_.Document(), pane);
        if (kept && reloading_) {
            state->panX = kept->panX;
            state->panY = kept->panY;
        }
        QWidget* panel = pane == 1 ? c_.P_LImage : c_.P_RImage;
        // Centred at natural size; applyZoom later places the picture again with top at 0.
        state->left = panel->width() / 2 - state->width / 2;
        state->top = panel->height() / 2 - state->height / 2;
        pictureOf(pane)->setPicture(state->picture);
        stores.ImageStates[p] = std::move(state);
        (pane == 1 ? c_.M_LOpenErr : c_.M_ROpenErr)->hide();
        shown_.PairLoad().State.FailedPaths[p].clear();
        // A fresh load either fits the zoom or resets it to 100%. The blocker keeps the scroll
        // bar's signals from firing for this change.
        if (!reloading_) {
            if (config::AppSettings().ICDoScale) {
                fitImageZoom();
            } else {
                const QSignalBlocker quiet(c_.hScrollBar);
                c_.hScrollBar->setValue(100);
            }
        }
    } else {
        // On failure the side holds no picture state and shows the open error instead, and the
        // comparison window is hidden.
        stores.ImageLoaded[p] = 0;
        stores.ImageStates[p].reset();
        pictureOf(pane)->clear();
        peers_.textView.showOpenError(shown_.PairLoad(), pane, path, code);
        stores.LineCount[p] = 0;
        showImageCompare(false);
    }
    // Reset on success and on failure alike.
    stores.BinaryMode = 0;
}

// Starts at the highest zoom (1000) and takes the smallest fit among the loaded pictures. The
// right pane counts only in the two-pane view, and a right state that is not loaded adds no bound.
// ICDownScale caps the result at 100, so small pictures are not enlarged. Example: fits of 50 and
// 80 give 50.
void TImageView::fitImageZoom() {
    const auto& stores = shown_.Document();
    const auto& s = config::AppSettings();
    int zoom = 1000;
    const TPaneImage* left = paneImage(shown_.Document(), 1);
    if (left && left->width > 0 && stores.ImageLoaded[1])
        zoom = fitZoom(c_.P_LImage->width(), c_.P_LImage->height(), left->width, left->height);
    const TPaneImage* right = paneImage(shown_.Document(), 2);
    if (right && right->width > 0 && !stores.SinglePaneView)
        zoom = std::min(zoom, stores.ImageLoaded[2]
                                  ? fitZoom(c_.P_RImage->width(), c_.P_RImage->height(), right->width, right->height)
                                  : 1000);
    if (s.ICDownScale) zoom = std::min(zoom, 100);
    const QSignalBlocker quiet(c_.hScrollBar);
    c_.hScrollBar->setValue(zoom);
}

int TImageView::imageDifferenceCount() {
    const auto& stores = shown_.Document();
    const TPaneImage* left = paneImage(shown_.Document(), 1);
    const TPaneImage* right = paneImage(shown_.Document(), 2);
    // 1 means "different": a side that is missing or not loaded, or a size mismatch, counts as a
    // difference without comparing pixels.
    if (!stores.ImageLoaded[1] || !stores.ImageLoaded[2] || !left || !right) return 1;
    if (left->picture.size() != right->picture.size()) return 1;
    // The Pixels counts are what the batch run reports, so they are taken
    // even when the window shows another mode; the user's mode stays.
    auto& s = config::AppSettings();
    const int mode = s.ICID;
    ImgCompare compare;
    compare.SetLeftPicture(left->picture);
    compare.SetRightPicture(right->picture);
    // Compute(0) may change s.ICID, which is why the mode is put back next. The counts are then
    // read from the shared results that Compute left behind.
    const bool computed = compare.Compute(0).has_value();
    s.ICID = mode;
    qint32 same = 0, tolerated = 0, different = 0;
    GetImageCompareCounts(same, tolerated, different);
    // 0 only when the computation succeeded and no pixel was counted as different.
    return computed && different == 0 ? 0 : 1;
}

// Resets the scroll, stores the difference count on the tab, hands both control pictures to the
// window, and passes the current zoom to the navigation's scroll handler. The window opens only
// when both sides are loaded.
void TImageView::compareLoadedImages() {
    auto& stores = shown_.Document();
    TfImgCompare* compare = ImgCompareWindow();
    compare->ResetScroll();
    shown_.PairLoad().State.LastDiffCount = imageDifferenceCount();
    // The image view skips the text steps of the load, so the tab takes
    // its count here.
    engine::fccTabs().SetTabDiffCount(shown_.PairLoad().State.LastDiffCount);
    compare->SetLeftPicture(c_.imgFile1->picture());
    compare->SetRightPicture(c_.imgFile2->picture());
    peers_.nav.hScrollBarScroll(nullptr, c_.hScrollBar->value());
    if (stores.ImageLoaded[1] && stores.ImageLoaded[2]) compare->ShowWindow(true);
}

// ---- zoom and placement ---------------------------------------------------------

void TImageView::applyZoom(bool updateCompare, bool rightOnly) {
    const auto& stores = shown_.Document();
    TPaneImage* left = paneImage(shown_.Document(), 1);
    // A right state that is not loaded is left out of both the limit and the placement.
    TPaneImage* right = stores.ImageLoaded[2] ? paneImage(shown_.Document(), 2) : nullptr;
    // The scroll bar's value is kept within 1 to 1000 percent.
    int zoom = std::clamp(c_.hScrollBar->value(), 1, 1000);
    bool limited = false;
    // Neither picture may grow beyond 8,000 pixels a side.
    if (left && !rightOnly) zoom = limitZoom(left->width, left->height, zoom, limited);
    if (right) zoom = limitZoom(right->width, right->height, zoom, limited);
    zoomLimitReached_ = limited;
    zoomPercent_ = zoom;
    // A cut zoom is written back to the scroll bar without emitting its signals.
    if (limited) {
        const QSignalBlocker quiet(c_.hScrollBar);
        c_.hScrollBar->setValue(zoom);
    }
    // Example: a picture 300 wide at 150% is shown 450 wide; in a 600-wide panel its left is 300 -
    // 225 = 75. The pan shifts only the widget's geometry, so left and top stay the centred
    // values.
    auto place = [zoom](TPaneImage* state, QWidget* panel, TImagePane* picture) {
        state->shownWidth = int(std::lround(double(state->width) * zoom / 100));
        state->shownHeight = int(std::lround(double(state->height) * zoom / 100));
        state->left = panel->width() / 2 - state->shownWidth / 2;
        state->top = 0;
        picture->setGeometry(state->left + state->panX, state->top + state->panY, state->shownWidth,
                             state->shownHeight);
        picture->show();
    };
    if (right) {
        place(right, c_.P_RImage, c_.imgFile2);
        // The comparison window is told the zoom and recomputed only when asked for and already
        // created.
        if (updateCompare && imgCompare_) {
            imgCompare_->SetZoom(zoom);
            imgCompare_->Compute(config::AppSettings().ICID);
        }
        c_.P_RImage->update();
    }
    if (!rightOnly && left) {
        place(left, c_.P_LImage, c_.imgFile1);
        if (updateCompare && imgCompare_) imgCompare_->SetImageSize(left->shownWidth, left->shownHeight);
    }
    if (!rightOnly) {
        c_.P_LImage->show();
        // The right panel is hidden in the single-pane view.
        c_.P_RImage->setVisible(!stores.SinglePaneView);
    }
}

void TImageView::releaseImages(bool) {
    auto& stores = shown_.Document();
    // Both sides are released only when either side holds a state or is marked loaded; the
    // parameter is not used.
    if (stores.ImageStates[1] || stores.ImageStates[2] || stores.ImageLoaded[1] || stores.ImageLoaded[2]) {
        stores.ReleaseSideImage(1, false);
        stores.ReleaseSideImage(2, false);
    }
    zoomLimitReached_ = false;
}

// Pan is reset on both sides. The 1:1 button, which the comparison window's ResetZoom also passes,
// sets 100%; any other sender keeps the current zoom and only re-centres.
void TImageView::TB_1to1Click(QObject* sender) {
    for (int pane = 1; pane <= 2; ++pane)
        if (TPaneImage* state = paneImage(shown_.Document(), pane)) state->panX = state->panY = 0;
    int zoom = c_.hScrollBar->value();
    if (sender == c_.TB_1to1) zoom = 100;
    peers_.nav.hScrollBarScroll(nullptr, zoom);
}

bool TImageView::imageZoomKey(int key, Qt::KeyboardModifiers shift) {
    if (mode_.Type() != vtImage || (key != Qt::Key_Left && key != Qt::Key_Right)) return false;
    // Left and Right change the zoom by 1%, or by 10% with Ctrl; the return value tells whether
    // the key was used.
    const int step = (shift & Qt::ControlModifier) ? 10 : 1;
    peers_.nav.hScrollBarScroll(nullptr, c_.hScrollBar->value() + (key == Qt::Key_Left ? -step : step));
    return true;
}

// ---- frames, swap and menu items ------------------------------------------------

void TImageView::stepImageFrame(int pane, int step) {
    // The packed frame state holds the shown index in the high word and the highest index in the
    // low word. Stepping wraps around: with a highest index of 2, going forward from 2 gives 0 and
    // going back from 0 gives 2.
    const auto p = size_t(pane);
    const int extra = imageFrames_[p] & 0xFFFF;
    int shown = imageFrames_[p] >> 16;
    shown += step;
    if (shown > extra) shown = 0;
    if (shown < 0) shown = extra;
    imageFrames_[p] = (shown << 16) | extra;
    // While reloading_ is set, loadPaneImage keeps the frame and pan and does not reset the zoom.
    reloading_ = true;
    peers_.textView.loadAndCompare(pane, QString(), QString());
    reloading_ = false;
}

bool TImageView::selectButtonStepsFrame(TFlatButton2* button) {
    if (mode_.Type() != vtImage) return false;
    // In the image view the two select-all buttons step through frames; a LeftClick() steps back,
    // any other click steps forward.
    const int pane = button == c_.fbLSelAll ? 1 : button == c_.fbRSelAll ? 2 : 0;
    if (!pane) return false;
    stepImageFrame(pane, button->LeftClick() ? -1 : 1);
    return true;
}

void TImageView::swapImages() {
    auto& stores = shown_.Document();
    // Every per-side value is swapped together so that states, flags, frames, unresized copies,
    // control pictures, folder rows, error memos and failed paths stay paired. The button is
    // disabled while this runs.
    c_.fbSWAP->SetEnabled(false);
    std::swap(stores.ImageStates[1], stores.ImageStates[2]);
    std::swap(stores.ImageLoaded[1], stores.ImageLoaded[2]);
    std::swap(imageFrames_[1], imageFrames_[2]);
    std::swap(unresized_[1], unresized_[2]);
    const QImage leftPicture = c_.imgFile1->picture();
    c_.imgFile1->setPicture(c_.imgFile2->picture());
    c_.imgFile2->setPicture(leftPicture);
    shown_.FolderRows().SwapFileSides(false);
    const QString text = c_.M_LOpenErr->toPlainText();
    const bool shown = !c_.M_LOpenErr->isHidden();
    c_.M_LOpenErr->setPlainText(c_.M_ROpenErr->toPlainText());
    c_.M_LOpenErr->setVisible(!c_.M_ROpenErr->isHidden());
    c_.M_ROpenErr->setPlainText(text);
    c_.M_ROpenErr->setVisible(shown);
    std::swap(shown_.PairLoad().State.FailedPaths[1], shown_.PairLoad().State.FailedPaths[2]);
    TfImgCompare* compare = ImgCompareWindow();
    compare->SetLeftPicture(c_.imgFile1->picture());
    compare->SetRightPicture(c_.imgFile2->picture());
    applyZoom(true, false);
    // Outside batch mode, the comparison window opens when both sides are loaded.
    if (!commandLine().BatchMode() && stores.ImageLoaded[1] && stores.ImageLoaded[2]) compare->ShowWindow(true);
    c_.fbSWAP->SetEnabled(true);
}

QString TImageView::resultPictureName() const {
    const auto& stores = shown_.Document();
    const QString name = stores.FileNames[1];
    // The name is cut after its first dot, not its last. Example: "scan.v2.png" gives "scan.jpg";
    // a name with no dot gets ".jpg" appended.
    const qsizetype dot = name.indexOf(QLatin1Char('.'));
    return stores.FilePaths[1] + (dot < 0 ? name + QLatin1Char('.') : name.left(dot + 1)) + QStringLiteral("jpg");
}

bool TImageView::saveResultPicture(const QString& path, int format) {
    if (!imgCompare_ || imgCompare_->Result().isNull()) return false;
    // Fails when no comparison window or no result exists; format 1 writes BMP, any other value
    // writes JPG.
    const QImage shown = OpaqueForDisplay(imgCompare_->Result());
    return shown.save(path, format == 1 ? "BMP" : "JPG");
}

void TImageView::saveResultPictureAs(int target) {
    if (!imgCompare_) return;
    // The result picture has no file of its own to save in place.
    if (target == -1) {
        saving_.showSaveAsMenu(1);
        return;
    }
    if (target >= 1 && target <= 3) {
        saveResultPictureRemote(target);
        return;
    }
    if (target != 0) return;
    const QString defaultPath = resultPictureName();
    TSaveDialogChoice choice;
    choice.title = QStringLiteral(" Save left file ");
    choice.folder = shown_.Document().FilePaths[1];
    choice.defaultName = QFileInfo(defaultPath).fileName();
    // When a save dialog hook is set, it fills the choice instead of the file dialog, and a false
    // return cancels the save.
    if (saving_.SaveDialogHook()) {
        if (!saving_.SaveDialogHook()(choice)) return;
    } else {
        QString filter = QStringLiteral("Jpeg file (*.jpg)");
        choice.path = QFileDialog::getSaveFileName(&window_, choice.title, defaultPath,
                                                   QStringLiteral("Jpeg file (*.jpg);;Bitmap file (*.bmp)"), &filter);
        if (choice.path.isEmpty()) return;
        // ".bmp" is added only when the Bitmap filter was picked and the name has no suffix.
        if (filter.startsWith(QLatin1String("Bitmap")) && QFileInfo(choice.path).suffix().isEmpty())
            choice.path += QStringLiteral(".bmp");
    }
    // The format follows the suffix, case-insensitively, so any suffix other than bmp saves a
    // JPEG.
    const bool bitmap = QFileInfo(choice.path).suffix().compare(QLatin1String("bmp"), Qt::CaseInsensitive) == 0;
    if (!saveResultPicture(choice.path, bitmap ? 1 : 0)) {
        config::showMessage(QStringLiteral("Tandex"), QStringLiteral("Unable to write the file:\r") + choice.path,
                            config::MsgKind::Error);
        return;
    }
    peers_.folder.markFileWritten(choice.path);
}

void TImageView::saveResultPictureRemote(int target) {
    // An FTP server, an archive or the cloud, through the browser.
    if (!folderView().BrowserExists() || !imgCompare_ || imgCompare_->Result().isNull()) return;
    folderView().BrowserSetCodings({QStringLiteral("Jpeg file (*.jpg)"), QStringLiteral("Bitmap file (*.bmp)")}, 1);
    folderView().BrowserSetFileKind(-2);
    folderView().SetBrowserOpenSlot(access::FZNoSlot);
    // Indexed by target 1 to 3; the first element is not used.
    static constexpr int kWriteModes[] = {0, 0, 3, 6};
    if (!folderView().BrowserExecute(kWriteModes[target], resultPictureName())) return;
    const QString location = folderView().BrowserSelectedPath();
    // The browser may hand over a slot it already opened; clearing it there leaves closing it to
    // this method.
    int slot = folderView().BrowserOpenSlot();
    folderView().SetBrowserOpenSlot(access::FZNoSlot);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    const bool bitmap = folderView().BrowserCoding() == 1;
    // The picture is encoded into memory first, so nothing is opened or written when encoding
    // fails. The location is opened only when no slot was handed over.
    int code = OpaqueForDisplay(imgCompare_->Result()).save(&buffer, bitmap ? "BMP" : "JPG") ? 0 : 1;
    if (!code && slot == access::FZNoSlot) code = access::FZOpen(location, access::twGenWrAccess, true, slot);
    if (!code) code = access::FZReopen(slot, location, access::twWriteAccess);
    qint64 written = 0;
    if (!code) code = access::FZWrite(slot, data.constData(), data.size(), written);
    // A short write counts as a full disk.
    if (!code && written != data.size()) code = access::errDiskFull;
    // The target is replaced only by a whole picture.
    if (!code)
        code = access::FZCloseFile(slot);
    else if (slot != access::FZNoSlot)
        access::FZEndFailedWrite(slot, false);
    // The slot is closed in every case; an error from closing is reported only when nothing failed
    // before it.
    if (slot != access::FZNoSlot) {
        const int closed = access::FZClose(slot);
        if (!code) code = closed;
    }
    if (code) {
        config::showMessage(QStringLiteral("Tandex"), QStringLiteral("Unable to write the file:\r") + location,
                            config::MsgKind::Error);
        return;
    }
    peers_.folder.markFileWritten(location);
}

// Ops 0 to 3 rotate and flip, 4 to 6 resize to the other picture, and 7 restores the size.
void TImageView::pmImageOp(int op, int pane) {
    TPaneImage* state = paneImage(shown_.Document(), pane);
    if (!state) return;
    const auto p = size_t(pane);
    if (op == 7) {
        if (unresized_[p].isNull()) return;
        state->picture = unresized_[p];
        unresized_[p] = QImage();
    } else {
        // The unresized copy is taken only before the first resize, so op 7 returns to the size as
        // loaded even after several resizes.
        if (op >= 4 && op <= 6 && unresized_[p].isNull()) unresized_[p] = state->picture;
        ImgCompare& core = ImgCompareWindow()->Core();
        // Both control pictures go to the core so that the size operations can see the other side.
        core.SetLeftPicture(c_.imgFile1->picture());
        core.SetRightPicture(c_.imgFile2->picture());
        QImage& target = const_cast<QImage&>(pane == 1 ? core.LeftPicture() : core.RightPicture());
        core.TransformImage(target, op);
        // The transformed picture replaces this pane's state; afterwards the natural size, the
        // control, the zoom and the comparison all follow the new picture.
        state->picture = target.convertToFormat(QImage::Format_ARGB32);
    }
    state->width = state->picture.width();
    state->height = state->picture.height();
    pictureOf(pane)->setPicture(state->picture);
    TfImgCompare* compare = ImgCompareWindow();
    compare->SetLeftPicture(c_.imgFile1->picture());
    compare->SetRightPicture(c_.imgFile2->picture());
    applyZoom(true, false);
    compare->Compute(config::AppSettings().ICID);
}

void TImageView::pmCopyImageToClipBoardClick(int pane) {
    if (const TPaneImage* state = paneImage(shown_.Document(), pane)) CopyGraphicToClipboard(state->picture);
}

void TImageView::showImageMenu(int pane, QPoint screenPos) {
    if (mode_.Type() != vtImage) return;
    if (!pmImage) {
        pmImage = new QMenu(&window_);
        pmImage->setObjectName(QStringLiteral("pmImage"));
    }
    pmImage->clear();
    addImageMenuItems(pmImage, pane);
    layout_.MenuPopupPos() = screenPos;
    pmImage->popup(screenPos);
}

void TImageView::addImageMenuItems(QMenu* menu, int pane) {
    auto item = [&](const char* name, const QString& caption, std::function<void()> run) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        QObject::connect(a, &QAction::triggered, &window_, std::move(run));
        return a;
    };
    item("pmRotateClockwise", QStringLiteral("Rotate clockwise"), [this, pane] { pmImageOp(0, pane); });
    item("pmRotateCounterClockwise", QStringLiteral("Rotate counter-clockwise"), [this, pane] { pmImageOp(1, pane); });
    item("pmFlipVertical", QStringLiteral("Flip vertically"), [this, pane] { pmImageOp(2, pane); });
    item("pmFlipHorizontal", QStringLiteral("Flip horizontally"), [this, pane] { pmImageOp(3, pane); });
    // Once a resized copy exists, the first size item restores the original instead of resizing
    // again.
    const bool resized = !unresized_[size_t(pane)].isNull();
    item("pmSameSize", resized ? QStringLiteral("Restore original image size") : QStringLiteral("Same size as other image"),
         [this, pane, resized] { pmImageOp(resized ? 7 : 4, pane); });
    item("pmSameHeight", QStringLiteral("Same height as other image"), [this, pane] { pmImageOp(5, pane); });
    item("pmSameWidth", QStringLiteral("Same width as other image"), [this, pane] { pmImageOp(6, pane); });
    menu->addSeparator();
    item("pmCopyImageToClipBoard", QStringLiteral("Copy image to Clipboard"),
         [this, pane] { pmCopyImageToClipBoardClick(pane); });
    item("pmShowImageCompare", QStringLiteral("Show the image compare window"), [this] { showImageCompare(true); });
}

// ---- mouse ----------------------------------------------------------------------

void TImageView::imgFileMouseDown(int pane, Qt::MouseButtons buttons, QPoint pos, QPoint globalPos) {
    // Buttons must match exactly, so chords do nothing: a left press alone starts a drag, and a
    // right press alone makes the pane active and opens its menu.
    if (buttons == Qt::LeftButton) {
        pictureOf(pane)->setCursor(peers_.toolImages.screenCursor(12, Qt::OpenHandCursor));
        grabPoints_[size_t(pane)] = pos;
    } else if (buttons == Qt::RightButton) {
        paneState_.setActivePane(vtImage, pane);
        showImageMenu(pane, globalPos);
    }
}

void TImageView::imgFileMouseMove(int pane, Qt::MouseButtons buttons, QPoint pos) {
    // busy_ keeps a move that arrives while applyZoom runs from being handled inside it.
    if (busy_) return;
    busy_ = true;
    if (buttons == Qt::LeftButton) {
        // The dragged widget moves by each delta, so the grab point stays under the cursor and
        // every event adds only the new movement.
        const QPoint delta = pos - grabPoints_[size_t(pane)];
        for (int side = 1; side <= 2; ++side) {
            // With ICSyncMove both pictures pan together; otherwise only the dragged one moves.
            if (side != pane && !config::AppSettings().ICSyncMove) continue;
            if (TPaneImage* state = paneImage(shown_.Document(), side)) {
                state->panX += delta.x();
                state->panY += delta.y();
            }
        }
        applyZoom(true, false);
    }
    busy_ = false;
}

void TImageView::imgFileMouseUp(int pane) { pictureOf(pane)->unsetCursor(); }

void TImageView::imgDblClick(int) {
    // A double click opens the comparison only in the two-pane image view.
    if (mode_.Type() == vtImage && !mode_.SinglePane()) showImageCompare(true);
}

// ---- engine services ------------------------------------------------------------

void TImageView::paneImageReleased(int pane) {
    if (TImagePane* picture = pictureOf(pane)) picture->clear();
    shown_.Document().ImageLoaded[size_t(pane)] = 0;
    const QPlainTextEdit* memo = pane == 1 ? c_.M_LOpenErr : c_.M_ROpenErr;
    // While its open-error memo is visible, the panel stays shown so the message can still be
    // read.
    if (memo && !memo->isHidden()) return;
    if (QWidget* panel = pane == 1 ? c_.P_LImage : c_.P_RImage) panel->hide();
}

}  // namespace tandex::ui
