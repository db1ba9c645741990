// The image view in the offscreen window: pictures load into the panes,
// zoom, pan, swap and save, and the comparison window adjusts the right
// picture's offset.

#include "ui/main/main_window.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QCheckBox>
#include <QFile>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>
#include <QLabel>
#include <QAction>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QScrollBar>
#include <QSlider>
#include <QTemporaryDir>
#include <cstdio>
#include <tuple>

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/services.h"
#include "engine/editor.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "jobs/job_seams.h"
#include "jobs/pair_load.h"
#include "tests/ui/main/main_window_fixture.h"
#include "ui/main/flat_button.h"
#include "ui/main/image_compare_wnd.h"
#include "ui/main/image_pane.h"
#include "ui/main/main_window_status.h"
#include "ui/main/print_seams.h"

namespace config = tandex::config;
namespace engine = tandex::engine;
namespace jobs = tandex::jobs;
namespace ui = tandex::ui;

namespace {

// limitZoom caps a zoom whose scaled side would pass 8000 pixels: 5000 pixels at 200% would be
// 10000, so it drops to 8000 / 5000 = 160% and raises the flag, while a request of 160% passes as
// it is and leaves the flag false.
TEST(ImageZoom, LimitAndFit) {
    bool limited = false;
    EXPECT_EQ(ui::limitZoom(5000, 300, 200, limited), 160);
    EXPECT_TRUE(limited);
    limited = false;
    EXPECT_EQ(ui::limitZoom(5000, 300, 160, limited), 160);
    EXPECT_FALSE(limited);
    struct Fit {
        int panelW, panelH, w, h, zoom;
    };
    // fitZoom takes the smaller of the panel-to-picture ratios as a whole percent: 400/800 = 50
    // beats 300/300 = 100, 300/900 gives 33, a 100x100 picture gives min(400, 300) = 300, and 3x3
    // gives 300/3 = 100 times, so 10000.
    for (const Fit& f : {Fit{400, 300, 800, 300, 50}, Fit{400, 300, 400, 900, 33}, Fit{400, 300, 100, 100, 300},
                         Fit{400, 300, 3, 3, 10000},
                         // More than 200 times its panel: 1, not 0.
                         Fit{100, 100, 30000, 50, 1}})
        EXPECT_EQ(ui::fitZoom(f.panelW, f.panelH, f.w, f.h), f.zoom) << f.w << "x" << f.h;
}

// Each test gets a fresh shown main window, a temporary folder for its pictures and a recording
// message sink, with tab slots reset around it so no tab carries over from an earlier test.
class ImageWindowTest : public tandex::testing::MainWindowFixture {
protected:
    // The sink and the engine reset come before the window is built, and the settings are set
    // before it as well: scaling on load and synchronised moves are off, so zoom starts at 100 and
    // a drag moves one picture unless a test turns these on.
    void SetUp() override {
        MainWindowFixture::SetUp();
        config::setMessageSink(&sink_);
        resetEngine();
        auto& s = config::AppSettings();
        s.ICDoScale = false;
        s.ICSyncMove = false;
        s.ICID = 0;
        window_ = std::make_unique<ui::TF_Main>();
        Watch(window_.get());
        window_->resize(900, 520);
        window_->show();
        // Running the pending jobs after show lets the window finish its start-up work before a
        // test loads anything.
        window_->firePendingJobs();
    }
    // The sink is unhooked and the window destroyed before the tab slots are reset, so nothing
    // still points at the sink_ member or at a tab the reset removes.
    void TearDown() override {
        config::setMessageSink(nullptr);
        window_.reset();
        resetEngine();
        MainWindowFixture::TearDown();
    }
    static void resetEngine() {
        engine::fccTabs().InitTabSlots();
    }
    // Writes a solid picture in the format its name's suffix picks. A non-negative odd point gets
    // one pixel of colour (1,2,3), the single difference several tests look for; the default
    // (-1,-1) adds none.
    QString picture(const QString& name, int w, int h, QRgb color, QPoint odd = {-1, -1}) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(color);
        if (odd.x() >= 0) image.setPixel(odd, qRgb(1, 2, 3));
        const QString path = dir_.filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }
    // Writes raw bytes under the temporary folder, for text files and for data that is no picture.
    QString file(const QString& name, const QByteArray& bytes) {
        const QString path = dir_.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // An icon file whose entries are PNG pictures of the given sizes.
    QString icon(const QString& name, const std::vector<int>& sizes) {
        // Each entry is first encoded as a PNG in memory, so its byte length is known before the
        // directory is written.
        std::vector<QByteArray> pngs;
        for (int n : sizes) {
            QImage image(n, n, QImage::Format_ARGB32);
            image.fill(0xFF102030u);
            QByteArray data;
            QBuffer buffer(&data);
            buffer.open(QIODevice::WriteOnly);
            EXPECT_TRUE(image.save(&buffer, "png"));
            pngs.push_back(data);
        }
        QByteArray out;
        // The icon header and entries are little-endian, built here a byte at a time.
        auto u8 = [&](int v) { out.append(char(v)); };
        auto u16 = [&](int v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); };
        auto u32 = [&](quint32 v) { u16(int(v & 0xFFFF)); u16(int(v >> 16)); };
        // Header: a zero word, type 1 for an icon, then the entry count.
        u16(0);
        u16(1);
        u16(int(sizes.size()));
        // Picture data starts after the 6-byte header and one 16-byte entry per size; with three
        // sizes the first PNG starts at 54.
        quint32 offset = 6 + 16 * quint32(sizes.size());
        for (size_t i = 0; i < sizes.size(); ++i) {
            // Each entry: width, height, no palette, a zero byte, one plane, 32 bits per pixel,
            // then the PNG's byte length and its offset, which then moves past that PNG.
            u8(sizes[i]);
            u8(sizes[i]);
            u8(0);
            u8(0);
            u16(1);
            u16(32);
            u32(quint32(pngs[i].size()));
            u32(offset);
            offset += quint32(pngs[i].size());
        }
        for (const QByteArray& png : pngs) out.append(png);
        return file(name, out);
    }
    // Every test loads through the text view's load-and-compare call with the same first argument,
    // 3.
    void load(const QString& left, const QString& right) { window_->TextView().loadAndCompare(3, left, right); }
    QString status() const { return window_->P_StatusBar->text(); }

    config::RecordingMessageSink sink_;
    QTemporaryDir dir_;
    std::unique_ptr<ui::TF_Main> window_;
};

// Two equal solid pictures switch the window to the image view, give no differences in the pair
// load or the tab, and bring up the comparison window.
TEST_F(ImageWindowTest, PicturesLoadIntoTheImageViewAndCountByPixels) {
    load(picture("a.png", 20, 10, qRgb(0, 0, 255)), picture("b.png", 20, 10, qRgb(0, 0, 255)));
    auto& w = *window_;
    EXPECT_EQ(w.ViewType(), ui::vtImage);
    ASSERT_NE(ui::paneImage(window_->Document(), 1), nullptr);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 20);
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 0);
    EXPECT_EQ(engine::fccTabs().GetTabDiffCount(), 0);
    EXPECT_TRUE(w.ImageView().ImgCompareWindow()->isVisible());

    // One differing pixel of one file size still differs.
    load(picture("c.bmp", 20, 10, qRgb(9, 9, 9)), picture("d.bmp", 20, 10, qRgb(9, 9, 9), {4, 4}));
    // BMP files of equal size have equal length, so this check shows that only the one odd pixel
    // can tell the pair apart.
    EXPECT_EQ(QFileInfo(dir_.filePath("c.bmp")).size(), QFileInfo(dir_.filePath("d.bmp")).size());
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);
    // Different sizes differ.
    load(picture("e.png", 20, 10, qRgb(9, 9, 9)), picture("f.png", 21, 10, qRgb(9, 9, 9)));
    EXPECT_EQ(w.PairLoad().State.LastDiffCount, 1);
}

// A picture saved while the window reads it is read again: the pair is
// compared as it is now; one saved under every read differs.
TEST_F(ImageWindowTest, APictureSavedWhileItIsReadIsReadAgainNeverEqual) {
    // The guard clears the read hook on every way out of the test, including a failed assertion.
    struct HookGuard {
        ~HookGuard() { jobs::setPairReadHook({}); }
    } guard;
    auto& w = *window_;
    for (const bool everyRead : {false, true}) {
        SCOPED_TRACE(everyRead ? "saved under every read" : "saved once");
        const QString left = picture("l.png", 20, 10, qRgb(0, 0, 255));
        const QString right = picture("r.png", 20, 10, qRgb(0, 0, 255));
        int saves = 0;
        // The hook runs on each read of a pane and acts only for the right one. Saving once writes
        // a picture with an odd pixel over the right file at its first read; every-read mode puts
        // an identical picture in place at each read, so the file changes under each read but its
        // pixels never do.
        jobs::setPairReadHook([&](int pane) {
            if (pane != 2 || (saves > 0 && !everyRead)) return;
            ++saves;
            const QString saved = everyRead ? picture("new.png", 20, 10, qRgb(0, 0, 255))
                                            : picture("new.png", 20, 10, qRgb(0, 0, 255), {3, 3});
            // A rename over the right file swaps the whole file in a single step, so a read never
            // meets a half-written picture.
            ASSERT_TRUE(::rename(QFile::encodeName(saved).constData(), QFile::encodeName(right).constData()) == 0);
        });
        load(left, right);
        // Cleared before the checks so later loads in the loop and the test read the files
        // untouched.
        jobs::setPairReadHook({});
        // The once mode saves a single time; every-read mode runs once for each of the pair load's
        // reads.
        EXPECT_EQ(saves, everyRead ? jobs::TPairLoad::kPairReads : 1);
        EXPECT_EQ(w.ViewType(), ui::vtImage);
        // Read again after the single save, the right picture holds one odd pixel, so one
        // difference. Under every read the pixels match, yet the verdict must still be Different
        // and the status must name the right file as changed.
        EXPECT_EQ(w.PairLoad().State.LastDiffCount, everyRead ? 0 : 1);
        EXPECT_EQ(w.PairLoad().Result(false).Verdict, jobs::TPairVerdict::Different);
        const QString shown = ui::statusBarText(w.Readouts().statusSnapshot());
        EXPECT_FALSE(shown.contains("Files are equal")) << qPrintable(shown);
        if (everyRead) {
            EXPECT_TRUE(shown.contains("Files are different | Right file changed while it was read")) << qPrintable(shown);
        }
    }
}

TEST_F(ImageWindowTest, BadPictureShowsErrorElevenAndClearsTheName) {
    // 300 bytes made by a formula that no picture reader accepts, saved under a .png name.
    QByteArray noise(300, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char(i * 37 + 11);
    load(file("x.png", noise), picture("ok.png", 10, 10, qRgb(1, 1, 1)));
    auto& w = *window_;
    // The left pane's open-error box shows the text for error 11, and the pane forgets its name,
    // path and loaded flag.
    EXPECT_FALSE(w.M_LOpenErr->isHidden());
    EXPECT_TRUE(w.M_LOpenErr->toPlainText().contains(w.TextView().openErrorText(1, 11)));
    EXPECT_TRUE(window_->Document().FileNames[1].isEmpty());
    EXPECT_TRUE(window_->Document().FilePaths[1].isEmpty());
    EXPECT_EQ(window_->Document().ImageLoaded[1], 0);
}

// The stores say a picture went; the window leaves a pane's panel up only
// while it shows the pane's open error.
TEST_F(ImageWindowTest, AReleasedPictureKeepsItsPanelOnlyWhileTheOpenErrorShows) {
    QByteArray noise(300, '\0');
    for (int i = 0; i < noise.size(); ++i) noise[i] = char(i * 37 + 11);
    load(file("x.png", noise), picture("ok.png", 10, 10, qRgb(1, 1, 1)));
    auto& w = *window_;
    ASSERT_FALSE(w.M_LOpenErr->isHidden());
    ASSERT_FALSE(w.P_LImage->isHidden());
    ASSERT_FALSE(w.P_RImage->isHidden());
    // Both panes release their pictures. The left keeps its panel because its open error still
    // shows; the right, with no error, hides its panel and clears its loaded flag.
    window_->Document().ReleaseSideImage(1, false);
    window_->Document().ReleaseSideImage(2, false);
    EXPECT_FALSE(w.P_LImage->isHidden());
    EXPECT_TRUE(w.P_RImage->isHidden());
    EXPECT_EQ(window_->Document().ImageLoaded[2], 0);
}

TEST_F(ImageWindowTest, ZoomIsClampedAndLimitedToEightThousandPixels) {
    load(picture("wide.png", 5000, 20, qRgb(5, 5, 5)), picture("small.png", 20, 20, qRgb(5, 5, 5)));
    auto& w = *window_;
    // The horizontal scroll bar sets the zoom here. 200% on a 5000-pixel side passes 8000 pixels,
    // so the view stops at 160%, reports the limit in the status bar and draws the left picture
    // 8000 wide.
    w.Navigation().hScrollBarScroll(nullptr, 200);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 160);
    EXPECT_TRUE(w.ZoomLimitReached());
    EXPECT_TRUE(status().contains(QStringLiteral(" | Zoom: 160%  => MaxZoom is reached!"))) << status().toStdString();
    EXPECT_EQ(w.imgFile1->width(), 8000);

    // 0 is raised to the 1% floor and the limit flag drops.
    w.Navigation().hScrollBarScroll(nullptr, 0);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 1);
    EXPECT_FALSE(w.ZoomLimitReached());
    // A request of 1500 is cut to the same 160% for this wide picture, and the bar shows the value
    // it was cut to.
    w.Navigation().hScrollBarScroll(nullptr, 1500);
    EXPECT_EQ(w.hScrollBar->value(), 160);  // the wide picture cuts 1000 down

    w.Navigation().hScrollBarScroll(nullptr, 100);
    // Ctrl+Right adds ten percent, 100 to 110; a plain Left takes one, 110 to 109.
    EXPECT_TRUE(w.ImageView().imageZoomKey(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 110);
    EXPECT_TRUE(w.ImageView().imageZoomKey(Qt::Key_Left, Qt::NoModifier));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 109);
    // The same through the window's key table.
    int key = Qt::Key_Left;
    // The key table gives the same steps: Ctrl+Left takes 109 to 99, and a plain Right takes it to
    // 100.
    w.Keys().FormKeyDown(&w, key, Qt::ControlModifier);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 99);
    key = Qt::Key_Right;
    w.Keys().FormKeyDown(&w, key, Qt::NoModifier);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 100);
    // The wheel: a tenth of the step scaled by the zoom, at least one.
    w.Navigation().hScrollBarScroll(nullptr, 100);
    // At 100%, a wheel step of 120 gives 120 / 10 = 12, so 112. At 5%, -12 scaled by 5/100 is
    // -0.6, which is raised to one step, so 4.
    EXPECT_TRUE(w.Navigation().FormMouseWheel(Qt::NoModifier, 120));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 112);
    w.Navigation().hScrollBarScroll(nullptr, 5);
    EXPECT_TRUE(w.Navigation().FormMouseWheel(Qt::NoModifier, -120));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 4);
    // The 1:1 button sets the zoom back to 100%.
    w.ImageView().TB_1to1Click(w.MenusToolbar().TB_1to1);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 100);
}

TEST_F(ImageWindowTest, FittedZoomOnFirstLoad) {
    auto& s = config::AppSettings();
    // With scaling on load, a picture larger than its panel gets the fitted zoom of the left
    // panel's size.
    s.ICDoScale = true;
    s.ICDownScale = true;
    load(picture("big.png", 4000, 40, qRgb(5, 5, 5)), picture("tiny.png", 4, 4, qRgb(5, 5, 5)));
    auto& w = *window_;
    const int expected = ui::fitZoom(w.P_LImage->width(), w.P_LImage->height(), 4000, 40);
    EXPECT_EQ(w.ImageView().ZoomPercent(), expected);
    // Small pictures stay at 100 with ICDownScale.
    load(picture("t1.png", 4, 4, qRgb(5, 5, 5)), picture("t2.png", 4, 4, qRgb(5, 5, 5)));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 100);
}

TEST_F(ImageWindowTest, DraggingPansOneOrBothPictures) {
    // Both pictures are 40x40 and differ in colour; each round starts at 1:1 and reads the picture
    // positions from there.
    load(picture("a.png", 40, 40, qRgb(5, 5, 5)), picture("b.png", 40, 40, qRgb(6, 5, 5)));
    auto& w = *window_;
    for (bool sync : {false, true}) {
        config::AppSettings().ICSyncMove = sync;
        w.ImageView().TB_1to1Click(w.MenusToolbar().TB_1to1);
        const QPoint left = w.imgFile1->pos(), right = w.imgFile2->pos();
        // Pressing at (5,5) and moving to (12,8) drags by (7,3). The left picture moves by that
        // much, and the right one moves with it only while ICSyncMove is on.
        w.ImageView().imgFileMouseDown(1, Qt::LeftButton, {5, 5}, {});
        w.ImageView().imgFileMouseMove(1, Qt::LeftButton, {12, 8});
        w.ImageView().imgFileMouseUp(1);
        EXPECT_EQ(w.imgFile1->pos(), left + QPoint(7, 3));
        EXPECT_EQ(w.imgFile2->pos(), sync ? right + QPoint(7, 3) : right) << sync;
    }
}

TEST_F(ImageWindowTest, ComparisonWindowMovesTheRightPicture) {
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    auto& w = *window_;
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    // The main window's zoom carries over to the comparison window.
    w.Navigation().hScrollBarScroll(nullptr, 200);
    EXPECT_EQ(c->Zoom(), 200);
    // Ctrl+Right moves the right picture's offset by 10 image pixels; at 200% the main window
    // shifts its right picture by 20 screen pixels.
    EXPECT_TRUE(c->Edit1KeyDown(Qt::Key_Right, Qt::ControlModifier));
    EXPECT_EQ(c->lOffset->text(), QStringLiteral("xofs: 10\nyofs: 0"));
    EXPECT_EQ(ui::paneImage(window_->Document(), 2)->panX, 20);  // the main window's right picture, in screen pixels

    // A drag on the right picture moves the offset by the distance over the zoom.
    c->imgResultMouseDown(Qt::LeftButton, Qt::NoModifier, {30, 10});
    c->imgResultMouseMove(Qt::LeftButton, {38, 14});
    c->imgResultMouseUp();
    EXPECT_DOUBLE_EQ(c->Core().OffsetX(), 14);
    EXPECT_DOUBLE_EQ(c->Core().OffsetY(), 2);

    // Double-clicking the offset label sets the offset back to zero and the main window's zoom
    // back to 100%.
    c->lOffsetDblClick();
    EXPECT_EQ(c->lOffset->text(), QStringLiteral("xofs: 0\nyofs: 0"));
    EXPECT_EQ(w.ImageView().ZoomPercent(), 100);

    // Mode button 1 relabels the overlay and tint readouts as amplifications; button 0 sets back
    // the overlay label.
    c->fbButtonClick(1);
    EXPECT_EQ(c->lOverlay->text(), QStringLiteral("Amplify 2x"));
    EXPECT_EQ(c->lTinted->text(), QStringLiteral("Amplify 4x"));
    c->fbButtonClick(0);
    EXPECT_EQ(c->lOverlay->text(), QStringLiteral("Overlaid"));
}

TEST_F(ImageWindowTest, ReadOutsShowThePixelAndColourOfTheResultUnderThePointer) {
    // The right picture has its odd pixel at (16,5), one step right of the pixel the pointer will
    // be over.
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5), {16, 5}));
    auto& w = *window_;
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    w.Navigation().hScrollBarScroll(nullptr, 200);
    // Mode button 2 is picked; with the slider at 100 the result shows the right picture alone, so
    // the readout shows its colour.
    c->fbButtonClick(2);
    c->tbSlider->setValue(100);  // the right picture alone
    // At 200% the pointer at (30,10) lies over image pixel (30/2, 10/2) = (15,5).
    c->imgResultMouseMove(Qt::NoButton, {30, 10});
    EXPECT_EQ(c->lCurPos->text(), QStringLiteral("X:15 Y:5"));
    EXPECT_EQ(c->lRGB->text(), QStringLiteral("RGB:\n9,5,5"));

    // The magnifier blows up the pixels round the pointer's: 80 x 40 shows
    // 8 x 4 pixels at 10x, 4 x 2 at 20x; the odd pixel lies right of the centre.
    ASSERT_TRUE(c->cbMagnifier->isChecked());
    // The pointer's pixel starts at x 40 in the 80x40 magnifier. At 10x it covers 40 to 49, so the
    // odd pixel fills 50 to 59 and is read at 55; at 20x it covers 40 to 59, so the odd pixel is
    // read at 65 and the pointer's own colour at 55.
    ASSERT_EQ(c->imgZoom->picture().size(), QSize(80, 40));
    EXPECT_EQ(c->imgZoom->picture().pixel(55, 25), qRgb(1, 2, 3));
    EXPECT_EQ(c->imgZoom->picture().pixel(45, 25), qRgb(9, 5, 5));
    // The magnify slider writes its factor into the settings and relabels itself.
    c->tbICZPF->setValue(20);
    EXPECT_EQ(c->lMagnify->text(), QStringLiteral("Magnify 20x"));
    EXPECT_EQ(config::AppSettings().ICMagnify, 20);
    EXPECT_EQ(c->imgZoom->picture().pixel(65, 25), qRgb(1, 2, 3));
    EXPECT_EQ(c->imgZoom->picture().pixel(55, 25), qRgb(9, 5, 5));
    // Turning the magnifier off saves that in the settings, hides the magnified picture and
    // disables its slider.
    c->cbMagnifier->click();
    EXPECT_FALSE(config::AppSettings().ICMagnifier);
    EXPECT_FALSE(c->imgZoom->isVisible());
    EXPECT_FALSE(c->tbICZPF->isEnabled());

    // At slider 0 the readout gives the left picture's colour; (31,11) still falls in pixel
    // (15,5).
    c->tbSlider->setValue(0);
    c->imgResultMouseMove(Qt::NoButton, {31, 11});
    EXPECT_EQ(c->lRGB->text(), QStringLiteral("RGB:\n5,5,5"));
    c->imgResultMouseMove(Qt::NoButton, {200, 10});  // past the picture's edge
    EXPECT_EQ(c->lRGB->text(), QString());
}

TEST_F(ImageWindowTest, ResultLargerThanTheWindowScrollsAndPans) {
    // An 80x60 result at 100% fits the window, so there is nothing to scroll and a plain drag
    // adjusts the offset.
    load(picture("a.png", 80, 60, qRgb(5, 5, 5)), picture("b.png", 80, 60, qRgb(9, 5, 5)));
    auto& w = *window_;
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    ASSERT_TRUE(c->isVisible());
    EXPECT_EQ(c->sbH->maximum(), 0);
    EXPECT_TRUE(c->AdjustOffset());
    EXPECT_TRUE(c->lStatus->text().startsWith(QStringLiteral("[Adjust offset]  - ")));

    // At 1000% the 800x600 result outgrows the window: both bars gain range and a plain drag pans
    // instead.
    w.Navigation().hScrollBarScroll(nullptr, 1000);  // 800 x 600, larger than the window
    ASSERT_GT(c->sbH->maximum(), 0);
    ASSERT_GT(c->sbV->maximum(), 0);
    EXPECT_FALSE(c->AdjustOffset());
    EXPECT_TRUE(c->lStatus->text().startsWith(QStringLiteral("[Move image]  - ")));

    // A plain drag pans and leaves the offset alone; the bars stop at 0.
    c->imgResultMouseDown(Qt::LeftButton, Qt::NoModifier, {300, 300});
    c->imgResultMouseMove(Qt::LeftButton, {260, 270});
    c->imgResultMouseUp();
    EXPECT_EQ(c->sbH->value(), 40);
    EXPECT_EQ(c->sbV->value(), 30);
    EXPECT_EQ(c->lOffset->text(), QStringLiteral("xofs: 0\nyofs: 0"));
    c->imgResultMouseDown(Qt::LeftButton, Qt::NoModifier, {300, 300});
    c->imgResultMouseMove(Qt::LeftButton, {400, 300});
    c->imgResultMouseUp();
    EXPECT_EQ(c->sbH->value(), 0);

    // Shift + drag moves the right picture instead: 40 screen pixels are four image pixels.
    c->imgResultMouseDown(Qt::LeftButton, Qt::ShiftModifier, {300, 300});
    c->imgResultMouseMove(Qt::LeftButton, {340, 300});
    c->imgResultMouseUp();
    EXPECT_DOUBLE_EQ(c->Core().OffsetX(), 4);

    // A double click switches the plain drag to moving the picture.
    c->imgResultDblClick();
    EXPECT_TRUE(c->AdjustOffset());
    EXPECT_TRUE(c->lStatus->text().startsWith(QStringLiteral("[Adjust offset]  - ")));

    // ResetScroll puts the bars back at the start.
    c->sbV->setValue(50);
    c->ResetScroll();
    EXPECT_EQ(c->sbV->value(), 0);
}

TEST_F(ImageWindowTest, ComparisonWindowFirstShowsOverThePanesAndKeepsItsPlace) {
    auto& s = config::AppSettings();
    auto& w = *window_;
    // ICT of -1 marks a comparison window that was never placed; its first show stores a real
    // place.
    ASSERT_EQ(s.ICT, -1);
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    ASSERT_TRUE(c->isVisible());
    EXPECT_GE(s.ICT, 0);
    // Once more from scratch, now that the image view's layout stands.
    c->hide();
    c->move(0, -1);
    s.ICT = -1;
    const QPoint spot = c->DefaultPlace();
    c->ShowWindow(true);
    EXPECT_EQ(s.ICL, spot.x());
    EXPECT_EQ(s.ICT, std::max(spot.y() - s.ICH, 0));
    EXPECT_EQ(c->geometry().topLeft(), QPoint(s.ICL, s.ICT));

    // Hiding stores the bounds; the next show puts the window back there.
    c->setGeometry(40, 50, 700, 320);
    c->ShowWindow(false);
    EXPECT_EQ(std::tuple(s.ICL, s.ICT, s.ICW, s.ICH), std::tuple(40, 50, 700, 320));
    c->ShowWindow(true);
    EXPECT_EQ(c->geometry(), QRect(40, 50, 700, 320));
}

TEST_F(ImageWindowTest, ResultSavesAsJpegAndBitmapAndSwapTwiceRestores) {
    // Red 16x12 against green 10x12, so the pair differs in both size and colour.
    const QString a = picture("left.png", 16, 12, qRgb(200, 0, 0));
    const QString b = picture("right.png", 10, 12, qRgb(0, 200, 0));
    load(a, b);
    auto& w = *window_;
    // The result's default name is the left picture's name with a .jpg suffix, in the same folder.
    EXPECT_EQ(w.ImageView().resultPictureName(), dir_.filePath(QStringLiteral("left.jpg")));
    ASSERT_TRUE(w.ImageView().saveResultPicture(w.ImageView().resultPictureName(), 0));
    // The save command asks for the file next to the left picture.
    QString offered;
    // The hook stands in for the save dialog: it records the folder and name it offers and answers
    // with a .bmp path, so the save takes the bitmap format.
    w.SaveDialogHook = [&](ui::TSaveDialogChoice& choice) {
        offered = choice.folder + choice.defaultName;
        choice.path = dir_.filePath(QStringLiteral("left.bmp"));
        return true;
    };
    // The save command reads the tag property of the object that sent it.
    QObject button;
    button.setProperty("Tag", 0);
    w.N1SaveFileClick(&button);
    EXPECT_EQ(offered, w.ImageView().resultPictureName());
    EXPECT_EQ(QImage(dir_.filePath(QStringLiteral("left.jpg"))).size(), QSize(16, 12));
    EXPECT_EQ(QImage(dir_.filePath(QStringLiteral("left.bmp"))).pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu & qRgb(255, 0, 0))
        << "the Pixels result paints different pixels in red";

    // A swap moves the pictures, names and shown images between the panes; swapping twice puts
    // each back.
    w.mmSwapFiles1Click(nullptr);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 10);
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("right.png"));
    EXPECT_EQ(w.imgFile1->picture().width(), 10);
    w.mmSwapFiles1Click(nullptr);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 16);
    EXPECT_EQ(ui::paneImage(window_->Document(), 2)->width, 10);
    EXPECT_EQ(window_->Document().FileNames[2], QStringLiteral("right.png"));
    EXPECT_EQ(w.imgFile2->picture().pixel(0, 0) & 0xFFFFFF, 0xFFFFFFu & qRgb(0, 200, 0));
}

TEST_F(ImageWindowTest, IconFramesStepWrapAndSurviveAReload) {
    // With ICLastFrame on, an icon opens at its last entry.
    config::AppSettings().ICLastFrame = true;
    load(icon("a.ico", {16, 32, 48}), picture("b.png", 16, 16, qRgb(5, 5, 5)));
    auto& w = *window_;
    ASSERT_NE(ui::paneImage(window_->Document(), 1), nullptr);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 48);  // the last frame
    // ImageFrame packs the shown frame index into the high 16 bits and the last index into the low
    // ones; 48 is frame 2 of 0..2.
    EXPECT_EQ(w.ImageView().ImageFrame(1), (2 << 16) | 2);
    struct Step {
        int step, size;
    };
    // Steps wrap at both ends: forward from 48 goes to 16 and back from 48 goes to 32, so this run
    // ends on 32, frame 1.
    for (const Step& s : {Step{1, 16}, Step{-1, 48}, Step{-1, 32}, Step{1, 48}, Step{1, 16}, Step{1, 32}}) {
        w.ImageView().stepImageFrame(1, s.step);
        ASSERT_NE(ui::paneImage(window_->Document(), 1), nullptr);
        EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, s.size) << s.step;
    }
    // A reload shows the frame that was shown, not the packed state.
    w.Navigation().hScrollBarScroll(nullptr, 150);
    w.TextView().TB_ReloadClick(w.MenusToolbar().TB_RELOAD);
    ASSERT_NE(ui::paneImage(window_->Document(), 1), nullptr);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 32);
    EXPECT_EQ(w.ImageView().ImageFrame(1), (1 << 16) | 2);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 150);
    // The select button steps forward (its right part).
    w.SelectCommands().SelectLeftAllClick(w.fbLSelAll);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 48);
}

TEST_F(ImageWindowTest, ContextMenuTurnsAndResizesThePicture) {
    load(picture("a.png", 30, 10, qRgb(5, 5, 5)), picture("b.png", 20, 40, qRgb(5, 5, 5)));
    auto& w = *window_;
    // A right press in the left pane opens the pane's context menu; its items are then looked up
    // by object name.
    w.ImageView().imgFileMouseDown(1, Qt::RightButton, {}, {10, 10});
    ASSERT_NE(w.ImageView().pmImage, nullptr);
    auto item = [&](const char* name) { return w.ImageView().pmImage->findChild<QAction*>(QString::fromLatin1(name)); };
    ASSERT_NE(item("pmRotateClockwise"), nullptr);
    // Turning clockwise swaps the sides of the stored picture: 30x10 becomes 10x30.
    item("pmRotateClockwise")->trigger();
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 10);
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->height, 30);
    w.ImageView().pmImage->close();

    // Same size stretches the left view to the right picture's 20x40. The item then offers a
    // restore, and restoring shows the turned 10x30 again; the pane's stored picture stays 10 wide
    // throughout.
    w.ImageView().showImageMenu(1, {10, 10});
    item("pmSameSize")->trigger();
    EXPECT_EQ(w.imgFile1->picture().size(), QSize(20, 40));
    w.ImageView().showImageMenu(1, {10, 10});
    EXPECT_EQ(item("pmSameSize")->text(), QStringLiteral("Restore original image size"));
    item("pmSameSize")->trigger();
    EXPECT_EQ(w.imgFile1->picture().size(), QSize(10, 30));
    EXPECT_EQ(ui::paneImage(window_->Document(), 1)->width, 10);
}

TEST_F(ImageWindowTest, TabsKeepTheirStateAcrossViews) {
    auto& w = *window_;
    // A text pair first, then a picture pair, so both a text tab and an image tab exist.
    w.TextView().loadAndCompare(3, file("t1.txt", "a\nb\n"), file("t2.txt", "a\nc\n"));
    ASSERT_EQ(w.ViewType(), ui::vtText);
    load(picture("a.png", 20, 10, qRgb(5, 5, 5)), picture("b.png", 20, 10, qRgb(5, 5, 5)));
    ASSERT_EQ(w.ViewType(), ui::vtImage);
    auto& tabs = engine::fccTabs();
    const int imageTab = tabs.CurrentTab;
    const int textTab = tabs.FindTabByViewType(ui::vtText);
    ASSERT_GE(textTab, 0);
    // The tab click handler takes the tab index from the sender's Tag property.
    QObject tab;
    tab.setProperty("Tag", textTab);
    // Going to the text tab hides the comparison window and brings back the text file names; going
    // back brings back the picture names and a picture in the left view.
    w.Tabs().P_TAB0Click(&tab);
    EXPECT_EQ(w.ViewType(), ui::vtText);
    EXPECT_FALSE(w.ImageView().ImgCompareWindow()->isVisible());
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("t1.txt"));
    tab.setProperty("Tag", imageTab);
    w.Tabs().P_TAB0Click(&tab);
    EXPECT_EQ(w.ViewType(), ui::vtImage);
    EXPECT_EQ(window_->Document().FileNames[1], QStringLiteral("a.png"));
    ASSERT_NE(ui::paneImage(window_->Document(), 1), nullptr);
    EXPECT_FALSE(w.imgFile1->picture().isNull());
}

}  // namespace

TEST_F(ImageWindowTest, ComparisonWindowTakesTheColourSetWhenFirstShown) {
    auto& s = config::AppSettings();
    // Colour settings keep red in the low byte, so the window background comes out as (0x30, 0x20,
    // 0x10); the lambda below reads colour-set entries the same way.
    s.ICBgCol = 0x102030;  // stored as blue, green, red
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    ui::TfImgCompare* c = window_->ImageView().ImgCompareWindow();
    ASSERT_TRUE(c->isVisible());
    EXPECT_TRUE(c->Themed());
    auto colour = [](quint32 bgr) { return QColor(int(bgr & 0xFF), int((bgr >> 8) & 0xFF), int((bgr >> 16) & 0xFF)); };
    EXPECT_EQ(c->palette().color(QPalette::Window), QColor(0x30, 0x20, 0x10));
    // The header, status line and diff button take their colours from the colour set in use,
    // selected by COSetIdx.
    const auto& set = s.ColorSets[size_t(s.COSetIdx)];
    EXPECT_EQ(c->pImgCmpHead->palette().color(QPalette::Window), colour(set[config::TBEndCol]));
    EXPECT_EQ(c->lStatus->palette().color(QPalette::Window), colour(set[config::StatLnBgCol]));
    EXPECT_EQ(c->fbDiff->palette().color(QPalette::Button), colour(set[config::TBEndCol]));
    EXPECT_TRUE(c->fbHide->toolTip().contains(QStringLiteral("DoubleClick to show it again!")));

    // Another set takes effect on the next theming.
    s.ColorSets[size_t(s.COSetIdx)][config::TBEndCol] = 0x0000FF;
    c->ApplyTheme();
    EXPECT_EQ(c->pImgCmpHead->palette().color(QPalette::Window), QColor(Qt::red));
}

TEST_F(ImageWindowTest, WheelOverTheComparisonWindowZoomsTheMainWindow) {
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    auto& w = *window_;
    ui::TfImgCompare* c = w.ImageView().ImgCompareWindow();
    w.Navigation().hScrollBarScroll(nullptr, 100);
    // A real wheel event is sent to the comparison window; one notch up moves the main window's
    // zoom from 100 to 112, and the comparison window follows.
    auto wheel = [c](int delta) {
        QWheelEvent event(QPointF(5, 5), c->mapToGlobal(QPointF(5, 5)), {}, QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(c, &event);
    };
    wheel(120);
    EXPECT_EQ(w.ImageView().ZoomPercent(), 112);
    EXPECT_EQ(c->Zoom(), 112);
    wheel(-120);
    EXPECT_LT(w.ImageView().ZoomPercent(), 112);

    // With the slider focused the wheel stays with it.
    const int zoom = w.ImageView().ZoomPercent();
    // The window is made active so the slider can really take focus; with it focused, the wheel
    // handler reports it did not act and the zoom stays put.
    QApplication::setActiveWindow(c);
    c->tbSlider->setFocus();
    ASSERT_TRUE(c->tbSlider->hasFocus());
    EXPECT_FALSE(c->FormMouseWheel(Qt::NoModifier, 120));
    EXPECT_EQ(w.ImageView().ZoomPercent(), zoom);
}

TEST_F(ImageWindowTest, ShiftHeldSwitchesTheStatusToMovingThePicture) {
    load(picture("a.png", 80, 60, qRgb(5, 5, 5)), picture("b.png", 80, 60, qRgb(9, 5, 5)));
    ui::TfImgCompare* c = window_->ImageView().ImgCompareWindow();
    window_->Navigation().hScrollBarScroll(nullptr, 1000);
    ASSERT_FALSE(c->AdjustOffset());
    // The part of the status after the mode prefix is kept so the checks below can show that Shift
    // changes only the prefix.
    const QString mode = c->lStatus->text().mid(QStringLiteral("[Move image]  - ").size());
    ASSERT_TRUE(c->lStatus->text().startsWith(QStringLiteral("[Move image]  - ")));

    // Holding Shift shows the offset mode in the status, while the mode set by a double click
    // stays off.
    EXPECT_TRUE(c->Edit1KeyDown(Qt::Key_Shift, Qt::ShiftModifier));
    EXPECT_EQ(c->lStatus->text(), QStringLiteral("[Adjust offset]  - ") + mode);
    EXPECT_FALSE(c->AdjustOffset());  // only while Shift is held
    // Releasing Shift, even where the release still reports it, goes back.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::ShiftModifier);
    QCoreApplication::sendEvent(c->Edit1, &release);
    EXPECT_EQ(c->lStatus->text(), QStringLiteral("[Move image]  - ") + mode);
}

TEST_F(ImageWindowTest, ComparisonWindowKeepsHideAtTheRightEdgeWhenResized) {
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    ui::TfImgCompare* c = window_->ImageView().ImgCompareWindow();
    // At both widths the hide button stays within 30 pixels of the right edge, and the colour
    // readout ends to its left.
    for (int width : {1100, 1400}) {
        c->resize(width, 400);
        EXPECT_LT(c->width() - c->fbHide->geometry().right(), 30) << width;
        EXPECT_LT(c->lRGB->geometry().right(), c->fbHide->geometry().left()) << width;
    }
    // The small result stays centred and moves the picture, not the view.
    EXPECT_EQ(c->sbH->maximum(), 0);
    EXPECT_TRUE(c->AdjustOffset());
}

TEST_F(ImageWindowTest, HelpButtonOpensTheImageCompareTopic) {
    // Records each help topic asked for instead of showing it; the theme and close calls do
    // nothing.
    struct RecordingHelp : ui::HelpServices {
        void ShowHelpTopic(const QString& topic) override { topics << topic; }
        void ApplyTheme() override {}
        void CloseHelp() override {}
        QStringList topics;
    } help;
    // Installed before the load so the comparison window finds this help when it is built, and
    // removed before the checks so nothing keeps a pointer to the local object.
    ui::setHelp(&help);
    load(picture("a.png", 40, 30, qRgb(5, 5, 5)), picture("b.png", 40, 30, qRgb(9, 5, 5)));
    ui::TfImgCompare* c = window_->ImageView().ImgCompareWindow();
    // The help button shows near the right edge, and one click asks for exactly one topic.
    EXPECT_TRUE(c->fbHelp->isVisible());
    EXPECT_LT(c->width() - c->fbHelp->geometry().right(), 30);
    c->fbHelp->click();
    ui::setHelp(nullptr);
    EXPECT_EQ(help.topics, QStringList{QStringLiteral("Image Compare")});
}
