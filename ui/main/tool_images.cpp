// The window's pictures: the image lists, the two arrow bitmaps and the
// program cursors read from the resource archive, the toolbar images built
// from the 24-pixel list, and the pictures of the buttons. Whatever the
// archive lacks stays empty, and a button without its picture shows its
// caption instead.

#include "tool_images.h"

#include <QAction>
#include <QHash>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

#include <memory>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "access/access_slots.h"
#include "access/ini_file_adapter.h"
#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/resource_archive.h"
#include "config/prg_dir.h"
#include "config/sys_helpers.h"
#include "config/worker_thread.h"
#include "flat_button.h"
#include "jobs/job_seams.h"
#include "menus_toolbar.h"
#include "resource_images.h"
#include "start_images_ahead.h"

using namespace tandex::jobs;

namespace tandex::ui {

namespace {

constexpr int kImageListSizes[] = {10, 16, 17, 24, 32, 48, 72, 74, 128, 129, 256};
constexpr int kCommListSize = 129;
// The largest list: the folder and copy windows show a picture of it as they
// open, and its strip takes a decode far longer than all others together.
constexpr int kDecodedAheadSize = 256;
constexpr QLatin1String kArrowDownName("SmallArrowDown.bmp");
constexpr QLatin1String kArrowUpName("SmallArrowUp.bmp");

int imageListIndex(int size) {
    for (int i = 0; i < 11; ++i)
        if (kImageListSizes[i] == size) return i;
    return -1;
}

QString listMemberName(int size, bool flat) {
    if (size == kCommListSize) return QStringLiteral("TDXIL128comm.bin");
    return QStringLiteral("TDXIL") + QString::number(size) +
           (flat ? QStringLiteral("Flat.bin") : QStringLiteral("Classic.bin"));
}

// The image of ImageList24 each toolbar button shows until the rules of
// the views choose another.
struct TToolImage {
    QAction* TMenusToolbar::*button;
    int image;
};
constexpr TToolImage kToolImages[] = {
    {&TMenusToolbar::TB_SETINGS, 0},   {&TMenusToolbar::TB_OPENFOLDER, 1}, {&TMenusToolbar::TB_VIEWMODE, 2},
    {&TMenusToolbar::TB_FILTER, 16},   {&TMenusToolbar::TB_HEX, 3},        {&TMenusToolbar::TB_COLLAPSE, 22},
    {&TMenusToolbar::TB_DIFNEXT, 4},   {&TMenusToolbar::TB_DIFPREV, 5},    {&TMenusToolbar::TB_COPYTO, 6},
    {&TMenusToolbar::TB_RELOAD, 10},   {&TMenusToolbar::TB_DELETE, 8},     {&TMenusToolbar::TB_NEXTFILE, 11},
    {&TMenusToolbar::TB_PREVFILE, 12}, {&TMenusToolbar::TB_UNDOL, 23},     {&TMenusToolbar::TB_UNDOR, 24},
    {&TMenusToolbar::TB_1to1, 25}};

// A colour of the set, with system-colour references resolved.
TColor resolvedColor(quint32 color) {
    if ((color & 0xFF000000u) == config::kSysColorRefBase) return config::SystemColor(int(color & 0xFF));
    return color & 0xFFFFFFu;
}

// The rendered face with the colour of its top-left pixel see-through.
QImage withFaceTransparent(const QImage& face) {
    QImage image = face.convertToFormat(QImage::Format_ARGB32);
    image.setDevicePixelRatio(1);
    if (image.isNull()) return image;
    const QRgb key = image.pixel(0, 0);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if (line[x] == key) line[x] = 0;
    }
    return image;
}

QString resourceArchivePath() {
    return config::PrgDir().DataFile(QLatin1String(config::kResourceArchiveName)) + u'/';
}

// What the read ahead found: the members it read, by name, of both looks.
struct TStartRead {
    QString archive;
    QHash<QString, QByteArray> members;
};

struct TStartReadAhead {
    config::TWorkerThread thread;
    // Written by the thread, taken after the join.
    std::unique_ptr<TStartRead> read;
};

TStartReadAhead& startReadAhead() {
    static TStartReadAhead ahead;
    return ahead;
}

// Through an access of its own: the program installs the settings' one
// only once the window reads them. Bytes only: a picture's decode asks Qt
// for its format plugins, which it must not before the application object
// has settled where they lie.
std::unique_ptr<TStartRead> readStartImages(const QString& archive) {
    access::TIniFileAdapter files;
    auto read = std::make_unique<TStartRead>();
    read->archive = archive;
    int slot = -1;
    if (files.OpenLocation(read->archive, slot) != 0) return nullptr;
    const auto member = [&](const QString& name) {
        QByteArray content;
        if (files.ReadWholeFile(slot, read->archive + name, content) == 0) read->members.insert(name, content);
    };
    // Some sizes have one member for both looks: read once.
    for (const bool flat : {false, true})
        for (const int size : kImageListSizes)
            if (const QString name = listMemberName(size, flat); !read->members.contains(name)) member(name);
    member(kArrowDownName);
    member(kArrowUpName);
    files.Close(slot);
    return read;
}

// The read ahead, joined, when it is of the archive the start reads now.
std::unique_ptr<TStartRead> takeStartRead() {
    TStartReadAhead& ahead = startReadAhead();
    ahead.thread.Join();
    std::unique_ptr<TStartRead> read = std::move(ahead.read);
    if (read && read->archive != resourceArchivePath()) read.reset();
    return read;
}

}  // namespace

bool TStartImagesAhead::Start() {
    TStartReadAhead& ahead = startReadAhead();
    ahead.thread.Join();
    ahead.read.reset();
    // The program's folders are this thread's to settle.
    const QString archive = resourceArchivePath();
    return ahead.thread.Start([&ahead, archive] { ahead.read = readStartImages(archive); },
                              config::TWorkerThread::irGoWithout);
}

void TStartImagesAhead::Join() { startReadAhead().thread.Join(); }

bool TStartImagesAhead::Waiting() {
    Join();
    return startReadAhead().read != nullptr;
}

// Most lists serve only a dialog or two, and a command-line comparison shows
// none of them: a strip is decoded when its list is first asked for.
QList<QImage>& TToolImages::decodedList(size_t i) const {
    if (decodingStrips_[i].valid()) {
        imageLists_[i] = decodingStrips_[i].get();
    } else if (!pendingStrips_[i].isEmpty()) {
        imageLists_[i] = SplitImageStrip(pendingStrips_[i]);
        pendingStrips_[i] = QByteArray();
    }
    return imageLists_[i];
}

QList<QImage>* TToolImages::ImageList(int size) {
    const int i = imageListIndex(size);
    return i < 0 ? nullptr : &decodedList(size_t(i));
}

bool TToolImages::loadBMPFunc(int size, int index, QImage& bitmap) const {
    bitmap = QImage();
    const int i = imageListIndex(size);
    if (i < 0) return false;
    const QList<QImage>& list = decodedList(size_t(i));
    if (index < 0 || index >= list.size()) return false;
    bitmap = list[index];
    return !bitmap.isNull();
}

bool TToolImages::loadResourceImages(bool atStartUp) {
    for (size_t i = 0; i < std::size(kImageListSizes); ++i)
        if (kImageListSizes[i] != kCommListSize || atStartUp) {
            // A decode still running is of the strips being replaced.
            if (decodingStrips_[i].valid()) decodingStrips_[i].wait();
            decodingStrips_[i] = {};
            imageLists_[i].clear();
            pendingStrips_[i] = QByteArray();
        }
    smallArrowDown_ = QImage();
    smallArrowUp_ = QImage();
    if (atStartUp) {
        screenCursors_.clear();
        cursorsPending_ = false;
    }

    // The start takes what was read ahead, of the archive it would read.
    const std::unique_ptr<TStartRead> ahead = atStartUp ? takeStartRead() : nullptr;
    int slot = -1;
    // An abort left from before does not cut this read short (the archive's
    // open resets it, as the access the program installs does).
    if (ahead)
        access::FZResetAbort();
    else if (config::OpenResourceArchive(slot) != 0)
        return false;
    const auto member = [&](const QString& name) -> std::optional<QByteArray> {
        if (!ahead) return config::OpenResourceFile(slot, name);
        const auto it = ahead->members.constFind(name);
        if (it == ahead->members.cend()) return std::nullopt;
        return *it;
    };
    const bool flat = config::FlatLook() != 0;
    for (size_t i = 0; i < std::size(kImageListSizes); ++i) {
        const int size = kImageListSizes[i];
        if (size == kCommListSize && !atStartUp) continue;
        if (const auto strip = member(listMemberName(size, flat))) pendingStrips_[i] = *strip;
    }
    // Decoded on a core that would idle, so that a folder window opened
    // soon after does not wait for it; a batch run shows none of it. At
    // start-up not before the window's first paint (startDecodeAhead):
    // beside the window's making and first showing, the worker's fresh
    // pages and copies slowed them by more than the decode saves. A "/d"
    // command line's folder window is made before that paint too, but sets
    // its pictures only once it shows.
    decodeAheadDue_ = !commandLine().BatchMode();
    if (!atStartUp) startDecodeAhead();
    if (const auto data = member(kArrowDownName)) smallArrowDown_ = ReadBitmap(*data);
    if (const auto data = member(kArrowUpName)) smallArrowUp_ = ReadBitmap(*data);
    // Fourteen small members that only a pointer over a picture or a tree
    // ever shows: read when a cursor is first asked for.
    if (atStartUp) cursorsPending_ = true;
    if (!ahead) config::CloseResourceArchive(slot);
    return true;
}

void TToolImages::startDecodeAhead() {
    if (!decodeAheadDue_) return;
    decodeAheadDue_ = false;
    const int i = imageListIndex(kDecodedAheadSize);
    // Asked for meanwhile, the list was decoded where it was asked for.
    if (pendingStrips_[size_t(i)].isEmpty()) return;
    try {
        decodingStrips_[size_t(i)] =
            std::async(std::launch::async, [strip = pendingStrips_[size_t(i)]] { return SplitImageStrip(strip); });
        pendingStrips_[size_t(i)] = QByteArray();
        ++decodesAhead_;
    } catch (const std::system_error&) {
        // No thread to be had (a task limit): the strip is decoded when it
        // is first needed, as the others are.
    }
}

void TToolImages::loadScreenCursors() const {
    if (!cursorsPending_) return;
    cursorsPending_ = false;
    int slot = -1;
    if (config::OpenResourceArchive(slot) != 0) return;
    for (int n = 10; n <= 16; ++n) {
        const QString stem = QStringLiteral("TDXCU") + QString::number(n);
        const auto mask = config::OpenResourceFile(slot, stem + QStringLiteral("M.bmp"));
        const auto colour = config::OpenResourceFile(slot, stem + QStringLiteral("I.bmp"));
        if (!mask || !colour) continue;
        if (auto cursor = BuildResourceCursor(*mask, *colour)) screenCursors_.emplace(n, cursor->cursor);
    }
    config::CloseResourceArchive(slot);
}

bool TToolImages::hasScreenCursor(int n) const {
    loadScreenCursors();
    return screenCursors_.count(n) != 0;
}

QCursor TToolImages::screenCursor(int n, Qt::CursorShape standard) const {
    loadScreenCursors();
    const auto it = screenCursors_.find(n);
    return it == screenCursors_.end() ? QCursor(standard) : it->second;
}

void TToolImages::buildToolbarImages() {
    // A batch run's window stays hidden: its toolbar is drawn once it shows.
    if (commandLine().BatchMode() && !window_.isVisible()) {
        toolbarImagesPending_ = true;
        return;
    }
    toolbarImagesPending_ = false;
    imageList24E_.clear();
    imageList24D_.clear();
    facesDrawn_.clear();
    faceSource_ = *ImageList(24);
    if (faceSource_.isEmpty()) {
        applyToolImages();
        return;
    }
    const auto& s = config::AppSettings();
    const auto& set = s.ColorSets[size_t(qBound(0, s.COSetIdx, int(s.ColorSets.size()) - 1))];
    faceColor_ = resolvedColor(set[config::TBEndCol]);
    imageList24E_.resize(faceSource_.size());
    imageList24D_.resize(faceSource_.size());
    facesDrawn_.assign(size_t(faceSource_.size()), false);
    // The buttons' own faces, drawn on one scratch button.
    drawToolFaces({});
    applyToolImages();
}

void TToolImages::drawToolFaces(std::vector<int> wanted) const {
    if (wanted.empty()) {
        for (const TToolImage& t : kToolImages) {
            const QVariant chosen = (menus_.*t.button)->property("ImageIndex");
            wanted.push_back(chosen.isValid() ? chosen.toInt() : t.image);
        }
    }
    std::unique_ptr<TFlatButton2> scratch;
    for (const int i : wanted) {
        if (i < 0 || size_t(i) >= facesDrawn_.size() || facesDrawn_[size_t(i)]) continue;
        facesDrawn_[size_t(i)] = true;
        if (faceSource_[i].isNull()) continue;
        if (!scratch) {
            scratch = std::make_unique<TFlatButton2>();
            scratch->SetFlat(true);
            scratch->SetMargin(0);
            scratch->SetWidth(24);
            scratch->SetHeight(24);
            scratch->SetListID(24);
            scratch->SetBgColorFlat(faceColor_);
            // The list the faces were asked from, though the lists be read
            // anew meanwhile.
            scratch->LoadBMPFunc = [source = faceSource_](int size, int index, QImage& bitmap) {
                bitmap = size == 24 && index >= 0 && index < source.size() ? source[index] : QImage();
                return !bitmap.isNull();
            };
        }
        scratch->SetEnabled(true);
        scratch->SetImageID(-1);
        scratch->SetImageID(i);
        imageList24E_[i] = withFaceTransparent(scratch->Face());
        scratch->SetEnabled(false);
        imageList24D_[i] = withFaceTransparent(scratch->Face());
    }
}

void TToolImages::drawAllToolFaces() const {
    std::vector<int> all;
    for (size_t i = 0; i < facesDrawn_.size(); ++i)
        if (!facesDrawn_[i]) all.push_back(int(i));
    if (!all.empty()) drawToolFaces(std::move(all));
}

const QList<QImage>& TToolImages::ImageList24E() const {
    drawAllToolFaces();
    return imageList24E_;
}

const QList<QImage>& TToolImages::ImageList24D() const {
    drawAllToolFaces();
    return imageList24D_;
}

void TToolImages::setToolImage(QAction* button, int index) {
    button->setProperty("ImageIndex", index);
    button->setProperty("ShownImageIndex", index);
    drawToolFaces({index});
    const bool has = index >= 0 && index < imageList24E_.size() && !imageList24E_[index].isNull();
    QIcon icon;
    if (has) {
        icon.addPixmap(QPixmap::fromImage(imageList24E_[index]), QIcon::Normal);
        // The classic look lets the toolbar grey the picture itself.
        if (config::FlatLook() && index < imageList24D_.size())
            icon.addPixmap(QPixmap::fromImage(imageList24D_[index]), QIcon::Disabled);
    }
    button->setIcon(icon);
    if (auto* tool = qobject_cast<QToolButton*>(menus_.ToolBar1->widgetForAction(button)))
        tool->setToolButtonStyle(has ? Qt::ToolButtonIconOnly : Qt::ToolButtonTextOnly);
}

void TToolImages::applyToolImages() {
    menus_.ToolBar1->setIconSize(QSize(config::ScaleDpi(24), config::ScaleDpi(24)));
    for (const TToolImage& t : kToolImages) {
        QAction* button = menus_.*t.button;
        const QVariant chosen = button->property("ImageIndex");
        setToolImage(button, chosen.isValid() ? chosen.toInt() : t.image);
    }
}

void TToolImages::followToolImages() {
    // A hidden batch window draws its toolbar once it shows.
    if (toolbarImagesPending_) return;
    for (const TToolImage& t : kToolImages) {
        QAction* button = menus_.*t.button;
        const QVariant chosen = button->property("ImageIndex");
        if (chosen.isValid() && chosen != button->property("ShownImageIndex")) setToolImage(button, chosen.toInt());
    }
}

void TToolImages::applyButtonImages() {
    b_.fbOpenFolderL->SetImageID(0);
    b_.fbOpenFolderR->SetImageID(0);
    b_.fbSaveFileL->SetImageID(6);
    b_.fbSaveFileR->SetImageID(6);
    b_.fbSWAP->SetImageID(9);
    b_.fbLoad->SetImageID(80);
    b_.fbLoad->hide();
    // Until the views label them, the select buttons show the faces of
    // their tags: "all" and, outside the folder view, "diff".
    b_.fbLSelAll->SetImageID(67);
    b_.fbRSelAll->SetImageID(67);
    b_.fbLSelNew->SetImageID(69);
    b_.fbRSelNew->SetImageID(69);
    // Picture buttons drop their caption while their picture exists; the
    // select buttons show both.
    QImage picture;
    for (TFlatButton2* b :
         {b_.fbOpenFolderL, b_.fbOpenFolderR, b_.fbSaveFileL, b_.fbSaveFileR, b_.fbSWAP, b_.fbLoad}) {
        QVariant caption = b->property("TextCaption");
        if (!caption.isValid()) {
            caption = b->Caption();
            b->setProperty("TextCaption", caption);
        }
        b->SetCaption(loadBMPFunc(b->ListID(), b->ImageID(), picture) ? QString() : caption.toString());
    }
    for (TFlatButton2* b : {b_.fbOpenFolderL, b_.fbOpenFolderR, b_.fbSaveFileL, b_.fbSaveFileR, b_.fbSWAP,
                            b_.fbLoad, b_.fbLSelAll, b_.fbRSelAll, b_.fbLSelNew, b_.fbRSelNew}) {
        // The lists may have changed under the same indexes.
        const int id = b->ImageID();
        b->SetImageID(-1);
        b->SetImageID(id);
    }
}

}  // namespace tandex::ui
