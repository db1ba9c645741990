#pragma once
// The main window's image view: the two picture panes with their zoom,
// pan, icon frames and context menu, the image comparison window, and
// saving the comparison's result picture. The picture controls and their
// panels belong to the window's frame; the pictures themselves live in the
// engine's per-pane image state.

#include <QImage>
#include <QPoint>
#include <QString>
#include <Qt>
#include <QtGlobal>
#include <array>

#include "window_services.h"

class QAction;
class QLineEdit;
class QMenu;
class QObject;
class QPlainTextEdit;
class QScrollBar;
class QWidget;

namespace tandex::ui {

class TFlatButton2;
class TFolderView;
class TImagePane;
class TNavigation;
class TPrintCommands;
class TTextPairView;
class TToolImages;
class TViewMode;
class TViewTabs;
class TfImgCompare;

// The window's controls the image view works: the picture panes with their
// panels and error memos, the zoom bar (the horizontal scroll bar), the
// buttons it uses and what the comparison window is placed under.
struct TImageControls {
    TImagePane *imgFile1 = nullptr, *imgFile2 = nullptr;
    QWidget *P_LImage = nullptr, *P_RImage = nullptr;
    QPlainTextEdit *M_LOpenErr = nullptr, *M_ROpenErr = nullptr;
    QScrollBar* hScrollBar = nullptr;
    TFlatButton2 *fbSWAP = nullptr, *fbLSelAll = nullptr, *fbRSelAll = nullptr;
    QAction* TB_1to1 = nullptr;
    QWidget* P_MID = nullptr;
    QLineEdit* eFN1 = nullptr;
};

// The peers the image view calls.
struct TImagePeers {
    TNavigation& nav;
    TPrintCommands& print;
    TViewTabs& tabs;
    TTextPairView& textView;
    TFolderView& folder;
    const TToolImages& toolImages;
};

class TImageView {
public:
    TImageView(QWidget& window, TImagePeers peers, const TViewMode& mode, TShownDocument shown,
               TPaneState& paneState, TWindowLayout& layout, TSavePrompts& saving)
        : window_(window), peers_(peers), mode_(mode), shown_(shown), paneState_(paneState), layout_(layout),
          saving_(saving) {}

    void createImageControls(const TImageControls& controls);
    // Loads a pane's picture (a file of kind image) into its picture control.
    void loadPaneImage(int pane, int earlierError);
    // The zoom at which the loaded pictures fit their panels.
    void fitImageZoom();
    // Places both pictures for the zoom bar's position.
    void applyZoom(bool updateCompare, bool rightOnly);
    void releaseImages(bool flag);
    void TB_1to1Click(QObject* sender);
    // Left and Right zoom the image view by 1, with Ctrl by 10; true when
    // the key was taken (the key table calls it in the image view).
    bool imageZoomKey(int key, Qt::KeyboardModifiers shift);
    // Shows the next (step 1) or previous (-1) frame of a pane's icon file.
    void stepImageFrame(int pane, int step);
    // The select buttons' role in the image view: true when it was taken.
    bool selectButtonStepsFrame(TFlatButton2* button);
    // The image branch of the swap command.
    void swapImages();
    // 0 when both pictures are loaded, of one size, and no pixel differs
    // beyond the tolerance; else 1.
    int imageDifferenceCount();
    // The count, and the pictures to the comparison window.
    void compareLoadedImages();
    // The image items of the pane's context menu (rotate, flip, resize,
    // copy, the comparison window), for the pane's picture.
    void addImageMenuItems(QMenu* menu, int pane);
    // The image view's context menu at a screen point.
    void showImageMenu(int pane, QPoint screenPos);
    QMenu* pmImage = nullptr;
    void pmImageOp(int op, int pane);
    void pmCopyImageToClipBoardClick(int pane);
    // Writes the comparison's result picture: format 0 JPEG, 1 bitmap.
    bool saveResultPicture(const QString& path, int format);
    // The save commands in the image view: asks for a local file next to
    // the left picture (the save dialog's file type, or the extension,
    // picks bitmap or JPEG) and writes the result picture there.
    void saveResultPictureAs(int target);
    void saveResultPictureRemote(int target);
    QString resultPictureName() const;
    void showImageCompare(bool show);
    // The comparison window, made on first use.
    TfImgCompare* ImgCompareWindow();
    // The comparison window when it was made, else nullptr.
    TfImgCompare* ExistingImgCompare() const { return imgCompare_; }
    int ZoomPercent() const { return zoomPercent_; }
    // Per pane: (shown frame << 16) | (frame count - 1) of an icon file.
    qint32 ImageFrame(int pane) const { return imageFrames_[size_t(pane)]; }
    void imgFileMouseDown(int pane, Qt::MouseButtons buttons, QPoint pos, QPoint globalPos);
    void imgFileMouseMove(int pane, Qt::MouseButtons buttons, QPoint pos);
    void imgFileMouseUp(int pane);
    void imgDblClick(int pane);
    // The pane's picture goes; its panel stays only while it shows the
    // open error.
    void paneImageReleased(int pane);
    // Set while a command loads the shown pictures again: they keep their
    // zoom, pan and frames.
    bool Reloading() const { return reloading_; }
    void setReloading(bool reloading) { reloading_ = reloading; }
    // Set while the view handles a picture: a second one waits.
    bool Busy() const { return busy_; }
    void setBusy(bool busy) { busy_ = busy; }
    bool ZoomLimitReached() const { return zoomLimitReached_; }
    void clearZoomLimit() { zoomLimitReached_ = false; }

private:
    TImagePane* pictureOf(int pane) const { return pane == 1 ? c_.imgFile1 : c_.imgFile2; }

    QWidget& window_;
    TImagePeers peers_;
    const TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TSavePrompts& saving_;
    TImageControls c_;
    bool reloading_ = false;
    bool busy_ = false;
    bool zoomLimitReached_ = false;
    int zoomPercent_ = 100;
    std::array<qint32, 3> imageFrames_{};
    std::array<QPoint, 3> grabPoints_{};
    std::array<QImage, 3> unresized_;
    TfImgCompare* imgCompare_ = nullptr;
};

}  // namespace tandex::ui
