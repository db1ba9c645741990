#pragma once
// The main window's pictures: the image lists, the two arrow bitmaps and
// the program cursors read from the resource archive, the toolbar images
// built from the 24-pixel list, and the pictures of the pane buttons.

#include <QByteArray>
#include <QCursor>
#include <QImage>
#include <QList>
#include <array>
#include <cstddef>
#include <future>
#include <map>
#include <vector>

class QAction;
class QWidget;

namespace tandex::ui {

class TFlatButton2;
class TMenusToolbar;

// The pane buttons whose pictures come from the lists.
struct TPaneButtons {
    TFlatButton2 *fbOpenFolderL = nullptr, *fbOpenFolderR = nullptr, *fbSaveFileL = nullptr, *fbSaveFileR = nullptr,
                 *fbSWAP = nullptr, *fbLoad = nullptr, *fbLSelAll = nullptr, *fbRSelAll = nullptr,
                 *fbLSelNew = nullptr, *fbRSelNew = nullptr;
};

class TToolImages {
public:
    // The toolbar's buttons are the menus part's; a hidden window draws
    // their faces once it shows.
    TToolImages(const QWidget& window, TMenusToolbar& menus) : window_(window), menus_(menus) {}
    // The pane buttons, once the window has made them.
    void useButtons(const TPaneButtons& buttons) { b_ = buttons; }

    // The image of a list by its size (10 .. 256; 129 the 128 list of the
    // comparison pictures) into bitmap; false, and bitmap empty, for an
    // unknown size or index.
    bool loadBMPFunc(int size, int index, QImage& bitmap) const;
    // The image lists as loaded, by the sizes loadBMPFunc takes.
    QList<QImage>* ImageList(int size);
    // Reads the image lists and arrow bitmaps from the resource archive,
    // at start-up also ImageList128comm and the cursors; false when the
    // archive cannot be opened (every list then stays empty).
    bool loadResourceImages(bool atStartUp);
    // The largest list's decode on a worker, once the window has painted
    // after a start-up read (a later read starts it at once); nothing when
    // the list was asked for meanwhile or a batch run read it.
    void startDecodeAhead();
    // How many decodes of the largest list began on a worker.
    int DecodesAhead() const { return decodesAhead_; }
    // ImageList24E and ImageList24D from ImageList24 on the colour set's
    // toolbar face; the toolbar takes them at once.
    void buildToolbarImages();
    // Every face of the lists, those no button has shown yet drawn first.
    const QList<QImage>& ImageList24E() const;
    const QList<QImage>& ImageList24D() const;
    // A batch run's hidden window builds its toolbar images once it shows.
    bool ToolbarImagesPending() const { return toolbarImagesPending_; }
    // A toolbar button's picture by its index in ImageList24; a button
    // whose picture is missing shows its caption.
    void setToolImage(QAction* button, int index);
    // Program cursor n (10 .. 16) from the resource archive, else the
    // standard shape given.
    QCursor screenCursor(int n, Qt::CursorShape standard = Qt::ArrowCursor) const;
    bool hasScreenCursor(int n) const;
    const QImage& SmallArrowDown() const { return smallArrowDown_; }
    const QImage& SmallArrowUp() const { return smallArrowUp_; }
    void applyToolImages();
    // Shows the picture each toolbar button's rules chose, where it is not
    // the one shown yet.
    void followToolImages();
    // The pane buttons' pictures, their captions where a picture is missing.
    void applyButtonImages();

private:
    QList<QImage>& decodedList(size_t i) const;
    void loadScreenCursors() const;
    // Draws the faces of the indexes given that are not drawn yet; none
    // given, those the toolbar's buttons show.
    void drawToolFaces(std::vector<int> wanted) const;
    void drawAllToolFaces() const;

    const QWidget& window_;
    TMenusToolbar& menus_;
    TPaneButtons b_;
    // ImageList10 .. ImageList256 with ImageList128comm, in the order of
    // kImageListSizes.
    mutable std::array<QList<QImage>, 11> imageLists_;
    // A list's strip as read from the archive, until the list is first used.
    mutable std::array<QByteArray, 11> pendingStrips_;
    // A list decoded on a worker while the window starts, taken when first used.
    mutable std::array<std::future<QList<QImage>>, 11> decodingStrips_;
    QImage smallArrowDown_, smallArrowUp_;
    // The toolbar's faces, each drawn when a button first shows it: most
    // pictures of the list belong to views the window may never show.
    mutable QList<QImage> imageList24E_, imageList24D_;
    mutable std::vector<bool> facesDrawn_;
    // What the faces are drawn from: the list and the face colour at the
    // time they were asked for.
    QList<QImage> faceSource_;
    quint32 faceColor_ = 0;
    mutable std::map<int, QCursor> screenCursors_;
    mutable bool cursorsPending_ = false;
    bool toolbarImagesPending_ = false;
    bool decodeAheadDue_ = false;
    int decodesAhead_ = 0;
};

}  // namespace tandex::ui
