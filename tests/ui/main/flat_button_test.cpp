/*
 * Tests TFlatButton2 by reading back its drawn face image and by sending it synthetic mouse, key,
 * enter and help events. The pixel helpers turn face pixels into TColor values with red in the low
 * byte. They also find the box of dark text pixels and look for exact colours, so each expectation
 * is a pixel of the 120x40 face the fixture places on a QDialog. Some tests change process-wide
 * settings (dpi, disabled alpha, button hints) and set them back at their end. Later tests
 * therefore start from 96 dpi, alpha 0 and the saved hint flag. A local bitmap loader supplies
 * images for list 1 only.
 */
#include "ui/main/flat_button.h"

#include <QDialog>
#include <QEnterEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QToolTip>
#include <functional>
#include <iterator>
#include <memory>

#include "config/sys_helpers.h"
#include "tests/ui/widget_harness.h"

using namespace tandex::ui;
namespace config = tandex::config;

namespace {

// Sets the screen scale for one test and restores 96 dpi afterwards.
struct ScopedDpi {
    // Scaling is global configuration, so every TFlatButton2 created while this object lives uses
    // the given dpi.
    explicit ScopedDpi(int dpi) { config::InitDpiScale(dpi); }
    ~ScopedDpi() { config::InitDpiScale(96); }
};

// ShowButtonHints() returns a writable reference; the flag is saved, forced for one scope and put
// back on destruction.
struct ScopedButtonHints {
    explicit ScopedButtonHints(bool on) : saved(config::ShowButtonHints()) {
        config::ShowButtonHints() = on;
    }
    ~ScopedButtonHints() { config::ShowButtonHints() = saved; }
    bool saved;
};

// Red goes to the low byte and blue to the third, so Qt::red reads as 0x0000FF and Qt::blue as
// 0xFF0000 in the expectations below.
TColor PixelAt(const QImage& face, int x, int y) {
    const QRgb c = face.pixel(x, y);
    return TColor(qRed(c)) | (TColor(qGreen(c)) << 8) | (TColor(qBlue(c)) << 16);
}

// The bounding box of dark (text) pixels inside rows y1..y2, from x0 up to
// but excluding x1 (default: the face's right border).
QRect InkRect(const QImage& face, int y1, int y2, int x0 = 1, int x1 = -1) {
    // x0 defaults to 1 and the default x1 stops before the last column, so the one-pixel border on
    // either side never counts as ink.
    if (x1 < 0) x1 = face.width() - 1;
    QRect ink;
    // A pixel is ink when its grey level is below 96, so text faded to mid grey yields an empty
    // rect.
    for (int y = y1; y <= y2; ++y)
        for (int x = x0; x < x1; ++x)
            if (qGray(face.pixel(x, y)) < 96) ink |= QRect(x, y, 1, 1);
    return ink;
}

// Exact match only: a blended pixel close to the colour does not count.
bool HasColour(const QImage& face, TColor colour) {
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (PixelAt(face, x, y) == colour) return true;
    return false;
}

// A 16x16 red square whose corners are green, the colour left out.
bool LoadTestBitmap(int listID, int imageID, QImage& bitmap) {
    // Any list but 1 and any image above 2 fail, which lets tests check a face drawn after a
    // failed load.
    if (listID != 1 || imageID > 2) return false;
    bitmap = QImage(16, 16, QImage::Format_RGB32);
    // Image 0 is red (0x0000FF as a TColor) and image 1 is blue (0xFF0000); tests search faces for
    // these values.
    bitmap.fill(imageID == 0 ? Qt::red : imageID == 1 ? Qt::blue : Qt::yellow);
    // Four green pixels run along the bottom edge from the left and four along the top edge from
    // the right; faces are expected to leave green out, so image pixel (0, 15) shows the
    // background.
    for (int i = 0; i < 4; ++i) {
        bitmap.setPixelColor(i, 15, Qt::green);
        bitmap.setPixelColor(15 - i, 0, Qt::green);
    }
    return true;
}

class FlatButtonTest : public tandex::testing::WidgetTest {
protected:
    // Pixel coordinates in the tests are face coordinates and depend on this flat 120x40 size.
    void SetUp() override {
        form = std::make_unique<QDialog>();
        form->resize(300, 120);
        // The dialog parents the button, so destroying form deletes it.
        button = new TFlatButton2(form.get());
        button->move(10, 10);
        button->SetFlat(true);
        button->SetWidth(120);
        button->SetHeight(40);
        Watch(form.get());
    }

    void Enter() {
        // Sent directly, so the hot state changes without a real cursor.
        QEnterEvent e(QPointF(5, 5), QPointF(5, 5), QPointF(15, 15));
        QApplication::sendEvent(button, &e);
    }
    void Leave() {
        QEvent e(QEvent::Leave);
        QApplication::sendEvent(button, &e);
    }
    // Needed by tests that open a popup, move focus or request a tooltip; the wait fails the test
    // if activation never comes.
    void ShowActive() {
        form->show();
        form->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    }

    std::unique_ptr<QDialog> form;
    TFlatButton2* button = nullptr;  // owned by form
};

// Worked case 0x0000FF with delta 0x40: darkening gives 0xFF - 0x40 = 0xBF in red and clamps green
// and blue at 0. The byte sum 255 is below 384, so shifting lightens: 0x40 is added to green and
// blue and red clamps at 0xFF, giving 0x4040FF.
TEST(FlatButtonColours, DarkenAndShiftSaturatePerByte) {
    struct Case {
        TColor colour, delta, darkened, shifted;
    } cases[] = {
        {0xFFFFFF, 0x202020, 0xDFDFDF, 0xDFDFDF},  // light: shifting darkens
        {0x101010, 0x202020, 0x000000, 0x303030},  // dark: shifting lightens
        {0xF0F000, 0x202020, 0xD0D000, 0xD0D000},  // sum 480 >= 384, darkens
        {0x7F7F7F, 0x101010, 0x6F6F6F, 0x8F8F8F},  // sum 381 < 384, lightens
        {0x0000FF, 0x404040, 0x0000BF, 0x4040FF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DarkenColor(c.colour, c.delta), c.darkened) << std::hex << c.colour;
        EXPECT_EQ(ShiftColorContrast(c.colour, c.delta), c.shifted) << std::hex << c.colour;
    }
}

// Rows 2..19 and 20..37 are the two halves of the 40-pixel face inside its 2-pixel margin.
TEST_F(FlatButtonTest, TwoLineCaptionReadsBackJoinedAndRewritingItChangesNothing) {
    button->SetCaption(QStringLiteral("Wide\rWi"));
    EXPECT_EQ(button->Caption(), QStringLiteral("WideWi"));
    const QImage face = button->Face();
    const QRect top = InkRect(face, 2, 19);
    const QRect bottom = InkRect(face, 20, 37);
    ASSERT_FALSE(top.isEmpty());
    ASSERT_FALSE(bottom.isEmpty());
    // Both lines start at the same x, and the longer "Wide" line is wider.
    EXPECT_EQ(top.left(), bottom.left());
    EXPECT_GT(top.width(), bottom.width());

    // cacheKey changes whenever the image is modified or replaced, so an equal key means that
    // setting the joined caption it already holds drew nothing.
    const qint64 key = button->Face().cacheKey();
    button->SetCaption(QStringLiteral("WideWi"));
    EXPECT_EQ(button->Face().cacheKey(), key);

    button->SetCaption(QStringLiteral("Wide Wi"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Wide Wi"));
    const QRect one = InkRect(button->Face(), 2, 37);
    // One line is lower than the two stacked lines and wider than the top line alone.
    EXPECT_LT(one.height(), top.height() + bottom.height());
    EXPECT_GT(one.width(), top.width());
}

TEST_F(FlatButtonTest, DoubledAmpersandShowsAsOne) {
    button->SetCaption(QStringLiteral("Find & select all"));
    const QImage single = button->Face();
    button->SetCaption(QStringLiteral("Find && select all"));
    EXPECT_EQ(button->Caption(), QStringLiteral("Find && select all"));
    // The whole face is compared, so the doubled ampersand must draw exactly like the single one
    // while Caption() keeps both characters.
    EXPECT_EQ(button->Face(), single);
}

TEST_F(FlatButtonTest, CaptionCentresOverWholeWidthWithoutImageAndRightOfImageWithOne) {
    button->SetCaption(QStringLiteral("OK"));
    const QRect plain = InkRect(button->Face(), 2, 37);
    // Without an image the ink centres on x 60, half the width, and TextWidth() matches the
    // measured ink within 3 pixels.
    EXPECT_NEAR(plain.center().x(), 60, 2);
    EXPECT_NEAR(button->TextWidth(), plain.width(), 3);

    button->LoadBMPFunc = LoadTestBitmap;
    button->SetListID(1);
    button->SetImageID(0);
    const QImage face = button->Face();
    // The image sits at the margin, vertically centred; its green corner
    // pixels are left out.
    EXPECT_EQ(PixelAt(face, 2 + 8, 20), 0x0000FFu);
    // Face (2, 27) is image pixel (0, 15), a green corner, so white shows through.
    EXPECT_EQ(PixelAt(face, 2, 12 + 15), 0xFFFFFFu);
    // The caption is centred in the room right of the image (16 + 3).
    const QRect withImage = InkRect(face, 2, 37, 2 + 16);
    // Worked: the room is 120 - 19 = 101 wide starting at x 19, so the text's left edge is
    // expected at 50 - TextWidth / 2 + 19.
    EXPECT_NEAR(withImage.left(), (120 - 19) / 2 - button->TextWidth() / 2 + 19, 2);
}

// Bounding box of every pixel exactly equal to the colour; used to find where the blue image 1 was
// drawn.
QRect ColourRect(const QImage& face, TColor colour) {
    QRect found;
    for (int y = 0; y < face.height(); ++y)
        for (int x = 0; x < face.width(); ++x)
            if (PixelAt(face, x, y) == colour) found |= QRect(x, y, 1, 1);
    return found;
}

TEST_F(FlatButtonTest, ImagePlacementFollowsPositionStyleAndStretch) {
    button->LoadBMPFunc = LoadTestBitmap;
    button->SetListID(1);
    // Centred gives x 60 - 8 = 52. Split style centres the image in the part left of the separator
    // at 78, so 39 - 8 = 31. Stretched fills the 36x36 area inside the 2-pixel margins.
    struct Case {
        TFBImgPos pos;
        TFBStyle style;
        bool stretch;
        QRect drawn;
    } cases[] = {
        {IP_LEFT, BS_PUSH, false, QRect(2, 12, 16, 16)},
        {IP_CENTER, BS_PUSH, false, QRect(60 - 8, 12, 16, 16)},
        {IP_CENTER, BS_SPLIT, false, QRect(78 / 2 - 8, 12, 16, 16)},  // left of the separator
        {IP_LEFT, BS_PUSH, true, QRect(2, 2, 36, 36)},                // 2.25 times, inside margins
    };
    for (const Case& c : cases) {
        button->SetImgePos(c.pos);
        button->SetStretch(c.stretch);
        button->SetStyle(c.style);
        // Going through -1 makes image 1 a change on every pass, so the face is rebuilt with the
        // case's position, stretch and style.
        button->SetImageID(-1);
        button->SetImageID(1);
        EXPECT_EQ(ColourRect(button->Face(), 0xFF0000), c.drawn) << c.pos << c.style << c.stretch;
    }
}

TEST_F(FlatButtonTest, SplitButtonCaptionStaysLeftOfTheSeparator) {
    button->SetStyle(BS_SPLIT);
    button->SetCaption(QStringLiteral("Compare"));
    // The guard makes sure "Compare" fits in the left part with room to spare; otherwise the
    // centring check would prove nothing.
    const int split = button->SplitPos();
    const int width = button->TextWidth();
    ASSERT_LT(width + 8, split);
    QRect ink = InkRect(button->Face(), 2, 37, 1, split - 1);
    // Expected centre is half the separator's x, and the ink ends more than 2 pixels before it.
    EXPECT_NEAR(ink.center().x(), split / 2, 2);
    EXPECT_LT(ink.right(), split - 2);

    // Right alignment puts the ink's right end about 4 pixels left of the separator.
    button->SetCAlign(CA_RIGHT);
    button->SetCaption(QStringLiteral("Go"));
    ink = InkRect(button->Face(), 2, 37, 1, split - 1);
    EXPECT_NEAR(ink.right(), split - 4, 2);
}

TEST_F(FlatButtonTest, MissingImageDrawsTheFaceWithoutOne) {
    button->LoadBMPFunc = LoadTestBitmap;
    button->SetListID(2);  // the callback knows no list 2
    button->SetImageID(0);
    // 0x0000FF is the red fill that image 0 would have drawn.
    EXPECT_FALSE(HasColour(button->Face(), 0x0000FF));
    button->SetListID(-1);  // images only for lists above 0
    button->SetImageID(1);
    EXPECT_FALSE(HasColour(button->Face(), 0xFF0000));
}

// Position 0 draws no bar even with a bar colour set.
TEST_F(FlatButtonTest, InlineBarRunsFromLeftToScaledFullScale) {
    button->SetBarColor(0x008000);
    EXPECT_FALSE(HasColour(button->Face(), 0x008000));
    button->SetPosition(100);
    QImage face = button->Face();
    // At full scale the bar reaches from (4, 3) to (115, 36), and columns 3 and 116 stay clear.
    EXPECT_EQ(PixelAt(face, 4, 3), 0x008000u);
    EXPECT_EQ(PixelAt(face, 120 - 5, 40 - 4), 0x008000u);
    EXPECT_NE(PixelAt(face, 120 - 4, 20), 0x008000u);
    EXPECT_NE(PixelAt(face, 3, 20), 0x008000u);

    button->SetPosition(50);  // Round(116 / 100 * 50) = 58
    face = button->Face();
    // At half scale the last bar column is 57, the one before the 58 worked out above.
    EXPECT_EQ(PixelAt(face, 57, 20), 0x008000u);
    EXPECT_NE(PixelAt(face, 58, 20), 0x008000u);
}

TEST_F(FlatButtonTest, FullScaleOfZeroOrLessDrawsNoBar) {
    // Position goes 0 then 10, so each pass is a change. SetBarColor is never called, so the check
    // relies on the default bar colour being 0x008000, as the later disabled-look test also does.
    for (int maxPos : {0, -5}) {
        button->SetMaxPos(maxPos);
        button->SetPosition(0);
        button->SetPosition(10);
        EXPECT_FALSE(HasColour(button->Face(), 0x008000)) << maxPos;
    }
}

TEST_F(FlatButtonTest, FaceColoursFollowLookPressedAndDown) {
    // Rows 10 and 30 fall in the upper and lower halves, which the classic look colours
    // differently.
    const int x = 60, upper = 10, lower = 30;
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xFFFFFFu);
    button->SetDown(true);
    // Down gives 0xEFEFEF and a press gives 0xDFDFDF: white darkened by 0x10 and by 0x20 per byte.
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xEFEFEFu);
    button->SetDown(false);

    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(x, upper));
    EXPECT_TRUE(button->Pressed());
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xDFDFDFu);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(x, upper));
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xFFFFFFu);

    // Classic look: rounded two-tone face, the lower half slightly darker.
    button->SetFlat(false);
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xE0E0E0u);
    EXPECT_EQ(PixelAt(button->Face(), x, lower), 0xD0D0D0u);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(x, upper));
    EXPECT_EQ(PixelAt(button->Face(), x, upper), 0xF2E4D7u);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(x, upper));
}

// FS_SHOWBORDER draws the border, and face pixel (0, 0) lies on it; its colour darkens by 0x20 per
// byte while hot.
TEST_F(FlatButtonTest, HotAndDownImagesAndBorders) {
    button->SetFlatStyle(FS_SHOWBORDER);
    button->LoadBMPFunc = LoadTestBitmap;
    button->SetListID(1);
    button->SetImageID(0);
    button->SetHotImgID(1);
    EXPECT_EQ(button->BorderColor(), 0xDFDFDFu);

    Enter();
    EXPECT_EQ(button->CurrentImage(), 1);
    EXPECT_EQ(button->BorderColor(), 0xBFBFBFu);
    EXPECT_EQ(PixelAt(button->Face(), 0, 0), 0xBFBFBFu);
    // No down image: the hot image stays while pressed.
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->CurrentImage(), 1);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    // The base image is expected again after release even though no Leave was sent.
    EXPECT_EQ(button->CurrentImage(), 0);

    // With a down image, a press shows image 2; Leave then restores image 0 and the idle border
    // colour.
    button->SetDownImgID(2);
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(button->CurrentImage(), 2);
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(5, 5));
    Leave();
    EXPECT_EQ(button->CurrentImage(), 0);
    EXPECT_EQ(button->BorderColor(), 0xDFDFDFu);
}

TEST_F(FlatButtonTest, ClickFiresOnClickOnceAndOnlyInside) {
    int clicks = 0;
    button->OnClick = [&](QObject* sender) {
        EXPECT_EQ(sender, button);
        ++clicks;
    };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(clicks, 1);
    // LeftClick() is true after the click at x 20 and false after the one at x 100.
    EXPECT_TRUE(button->LeftClick());
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(100, 20));
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->LeftClick());
    // A right click and a left press released outside the 120-pixel width both leave the count at
    // 2, and the release clears Pressed().
    QTest::mouseClick(button, Qt::RightButton, {}, QPoint(20, 20));
    QTest::mousePress(button, Qt::LeftButton, {}, QPoint(20, 20));
    QTest::mouseRelease(button, Qt::LeftButton, {}, QPoint(130, 20));  // released outside
    EXPECT_EQ(clicks, 2);
    EXPECT_FALSE(button->Pressed());
}

// The form already holds result 1 when OnClick reads it, so the result is set before the handler
// runs.
TEST_F(FlatButtonTest, ModalResultReachesFormBeforeOnClick) {
    button->SetModalResult(1);
    int resultSeenByOnClick = -1;
    button->OnClick = [&](QObject*) { resultSeenByOnClick = form->result(); };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    EXPECT_EQ(form->result(), 1);
    EXPECT_EQ(resultSeenByOnClick, 1);
}

TEST_F(FlatButtonTest, ModalResultEndsAModalRunAfterOnClickUnlessOnClickClearsIt) {
    button->SetModalResult(2);
    bool openInOnClick = false;
    bool keepOpen = true;
    button->OnClick = [&](QObject*) {
        QCoreApplication::processEvents();  // as a message box's own event loop would
        openInOnClick = form->isVisible();
        // Putting the result back to 0 inside OnClick keeps the modal run going.
        if (keepOpen) form->setResult(0);
    };
    auto click = [&] {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
        // Lets any pending end of the modal run happen before the checks.
        QCoreApplication::processEvents();
    };
    form->open();
    click();
    EXPECT_TRUE(openInOnClick);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 0);

    keepOpen = false;
    click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(form->result(), 2);

    // A click from code ends the run when events are processed next.
    form->open();
    button->OnClick = nullptr;
    // Click() from code with no OnClick still ends the run, but only once events are processed.
    button->Click();
    EXPECT_TRUE(form->isVisible());
    QCoreApplication::processEvents();
    EXPECT_FALSE(form->isVisible());

    // Without a modal run the result is set but the form stays.
    form->setWindowModality(Qt::NonModal);
    form->show();
    click();
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->result(), 2);
}

TEST_F(FlatButtonTest, SplitPartOpensPopupWithoutOnClickButStillSetsModalResult) {
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    button->SetStyle(BS_SPLIT);
    button->SetPopup(&menu);
    button->SetModalResult(2);
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    ShowActive();
    // Worked: 120 - 120 / 3 - 2 = 78; the split part takes a third of the width plus 2.
    const int split = 120 - 120 / 3 - 2;
    EXPECT_EQ(button->SplitPos(), split);

    // A click at x 80, right of the separator, opens the popup, skips OnClick and still sets
    // result 2.
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(split + 2, 20));
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(form->result(), 2);
    menu.hide();

    form->show();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(split - 2, 20));
    EXPECT_EQ(clicks, 1);
    EXPECT_FALSE(menu.isVisible());

    form->show();
    // Alt+Down opens the popup from the keyboard.
    QTest::keyClick(button, Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
}

TEST_F(FlatButtonTest, EnterAndSpaceClickUnlessFormTakesTheKeys) {
    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    // Return and Space each click and A does not, so the count is 2.
    QTest::keyClick(button, Qt::Key_Return);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(clicks, 2);

    // The characters still reach OnKeyPress after the button acted on them.
    QString chars;
    // Space clicks and still reaches OnKeyPress, and A only reaches OnKeyPress, giving " a".
    button->OnKeyPress = [&](QObject*, QChar& c) { chars += c; };
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(button, Qt::Key_A);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(chars, QStringLiteral(" a"));

    int seenKey = 0;
    // Once OnKeyDown is assigned, Return reaches it and no click follows, although the handler
    // leaves key unchanged.
    button->OnKeyDown = [&](QObject*, int& key, Qt::KeyboardModifiers) { seenKey = key; };
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 3);
    EXPECT_EQ(seenKey, int(Qt::Key_Return));
}

TEST_F(FlatButtonTest, DisablingDropsFocusFrameAndTabStopAndIgnoresInput) {
    // The disabled alpha is global, so it is reset to 0 at the end.
    SetDisabledAlpha(128);
    button->SetCaption(QStringLiteral("Go"));
    ShowActive();
    button->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(button->Focused());
    // A focused button draws FocusColor somewhere on its face.
    EXPECT_TRUE(HasColour(button->Face(), button->FocusColor()));

    // Only the button's own enabled state changes: focus is dropped and the policy becomes
    // NoFocus, while TabStop is kept so re-enabling can restore Qt::TabFocus.
    button->SetEnabled(false);
    EXPECT_FALSE(button->Enabled());
    EXPECT_TRUE(button->isEnabled());  // the widget itself stays enabled
    EXPECT_FALSE(button->Focused());
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button->TabStop());
    // Faded: black text over white at alpha 128 becomes mid grey.
    const QRect ink = InkRect(button->Face(), 2, 37);
    EXPECT_TRUE(ink.isEmpty());
    EXPECT_FALSE(HasColour(button->Face(), button->FocusColor()));

    int clicks = 0;
    button->OnClick = [&](QObject*) { ++clicks; };
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    // Neither the mouse nor Return clicks while disabled.
    QTest::keyClick(button, Qt::Key_Return);
    EXPECT_EQ(clicks, 0);

    button->SetEnabled(true);
    EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
    EXPECT_FALSE(InkRect(button->Face(), 2, 37).isEmpty());

    // With TabStop false, re-enabling leaves the policy at NoFocus.
    button->SetTabStop(false);
    button->SetEnabled(false);
    button->SetEnabled(true);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    // Without a tab stop the button may take the focus but draws no frame.
    button->clearFocus();
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(20, 20));
    // The click still gives Qt focus, but Focused() stays false, so no focus frame is drawn.
    EXPECT_TRUE(button->hasFocus());
    EXPECT_FALSE(button->Focused());
    SetDisabledAlpha(0);
}

// The faded face is blended over the flat face colour in the flat look and
// over the parent's colour in the classic look.
TEST_F(FlatButtonTest, DisabledLookBlendsOverFlatFaceOrParentColour) {
    QPalette grey = form->palette();
    grey.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    form->setPalette(grey);
    button->SetPosition(100);  // a green bar to watch
    // Worked, with the face weighing alpha/255: at 128 over white, red is 255 × (1 − 128/255) ≈
    // 127 and green 128 × 0.5 + 255 × 0.5 ≈ 191. At 80 over 0x808080, red is 128 × (1 − 80/255) ≈
    // 88 and green stays 128.
    struct Case {
        bool flat;
        int alpha;
        int red, green;  // of a bar pixel: 0x008000 blended over the fill
    } cases[] = {
        {true, 128, 127, 191},  // over white
        {false, 80, 88, 128},   // over 0x808080
    };
    for (const Case& c : cases) {
        SetDisabledAlpha(c.alpha);
        button->SetFlat(c.flat);
        button->SetEnabled(false);
        // (10, 20) lies on the bar, which spans the face at position 100.
        const QColor bar = button->Face().pixelColor(10, 20);
        EXPECT_NEAR(bar.red(), c.red, 2) << c.flat;
        EXPECT_NEAR(bar.green(), c.green, 2) << c.flat;
        button->SetEnabled(true);
    }
    SetDisabledAlpha(0);
}

// A caption set while disabled is faded too: its black text ends mid grey, so InkRect finds
// nothing.
TEST_F(FlatButtonTest, PropertyChangeWhileDisabledKeepsTheFadedLook) {
    SetDisabledAlpha(80);
    button->SetEnabled(false);
    button->SetCaption(QStringLiteral("Go"));
    EXPECT_TRUE(InkRect(button->Face(), 2, 37).isEmpty());
    EXPECT_FALSE(button->Enabled());
    SetDisabledAlpha(0);
}

// A window sets a button's picture, caption, size and look one after
// another, and many of its buttons stay hidden: the face is drawn once,
// when it is painted or read, not at every change.
TEST_F(FlatButtonTest, FaceIsDrawnWhenPaintedOrReadNotAtEveryChange) {
    // The loader runs once per face drawing, so its call count counts draws.
    int draws = 0;
    button->LoadBMPFunc = [&draws](int listID, int imageID, QImage& bitmap) {
        ++draws;
        return LoadTestBitmap(listID, imageID, bitmap);
    };
    button->SetListID(1);
    button->SetImageID(0);
    button->SetCaption(QStringLiteral("Go"));
    button->SetWidth(100);
    button->SetHeight(30);
    button->SetFlat(false);
    button->SetEnabled(false);
    button->SetEnabled(true);
    // Nine property changes and still no drawing.
    EXPECT_EQ(draws, 0);
    EXPECT_EQ(button->Face().size(), QSize(100, 30));
    // The test places the image's left edge at x 5 and its top at (30 - 16) / 2 = 7, so (13, 15)
    // is image pixel (8, 8).
    EXPECT_EQ(PixelAt(button->Face(), 5 + 8, 15), 0x0000FFu);  // the red picture
    EXPECT_EQ(draws, 1);
    (void)button->grab();
    // Painting after a read reuses the face already drawn.
    EXPECT_EQ(draws, 1);
    button->SetImageID(1);
    // Changing the image only marks the face for redrawing; the grab then draws it once.
    EXPECT_EQ(draws, 1);
    const QImage painted = button->grab().toImage();
    EXPECT_EQ(draws, 2);
    EXPECT_EQ(PixelAt(painted, 5 + 8, 15), 0xFF0000u);  // now the blue one
}

// Disabled before its face was drawn, or after, a button shows the same
// faded face: faded once.
TEST_F(FlatButtonTest, DisabledFaceIsTheSameWhetherDrawnBeforeOrAfter) {
    // The reference face is drawn first and disabled afterwards.
    SetDisabledAlpha(128);
    button->LoadBMPFunc = LoadTestBitmap;
    button->SetListID(1);
    button->SetImageID(0);
    button->SetCaption(QStringLiteral("Go"));
    (void)button->Face();
    button->SetEnabled(false);
    // copy() keeps the reference apart from the button's own face.
    const QImage expected = button->Face().copy();
    const std::function<void(TFlatButton2&)> orders[] = {
        [](TFlatButton2& b) {
            b.SetImageID(0);
            b.SetCaption(QStringLiteral("Go"));
            b.SetEnabled(false);
        },
        [](TFlatButton2& b) {
            b.SetEnabled(false);
            b.SetCaption(QStringLiteral("Go"));
            b.SetImageID(0);
        },
        [](TFlatButton2& b) {
            b.SetImageID(0);
            b.SetEnabled(false);
            b.SetCaption(QStringLiteral("Go"));
        },
    };
    // Each setter order runs on a fresh button; comparing the face before and after painting shows
    // that neither path fades it a second time.
    for (size_t i = 0; i < std::size(orders); ++i) {
        auto* other = new TFlatButton2(form.get());
        other->SetFlat(true);
        other->SetWidth(120);
        other->SetHeight(40);
        other->LoadBMPFunc = LoadTestBitmap;
        other->SetListID(1);
        orders[i](*other);
        EXPECT_EQ(other->Face(), expected) << i;
        (void)other->grab();
        EXPECT_EQ(other->Face(), expected) << i << " painted";
    }
    SetDisabledAlpha(0);
}

TEST_F(FlatButtonTest, DisabledButtonShowsHintOnlyWithButtonHints) {
    button->setToolTip(QStringLiteral("Does things"));
    ShowActive();
    // Hiding first means a tooltip left over from an earlier request cannot make the check pass.
    auto requestHint = [&] {
        QToolTip::hideText();
        QHelpEvent e(QEvent::ToolTip, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(button, &e);
        return QToolTip::isVisible() && QToolTip::text() == QStringLiteral("Does things");
    };
    {
        // With hints off, a disabled button shows no hint and an enabled one does.
        ScopedButtonHints hints(false);
        button->SetEnabled(false);
        EXPECT_FALSE(button->ShowHint());
        EXPECT_FALSE(requestHint());
        button->SetEnabled(true);
        EXPECT_TRUE(button->ShowHint());
        EXPECT_TRUE(requestHint());
    }
    {
        // With hints on, a disabled button shows its hint as well.
        ScopedButtonHints hints(true);
        button->SetEnabled(false);
        EXPECT_TRUE(button->ShowHint());
        EXPECT_TRUE(requestHint());
    }
    QToolTip::hideText();
}

TEST_F(FlatButtonTest, SizesScaleAt120DpiAndHeightReadsBackUnscaled) {
    // 120 dpi scales sizes by 120 / 96 = 1.25.
    ScopedDpi dpi(120);
    TFlatButton2 b(form.get());
    b.SetWidth(100);  // 125.5 rounds to even
    EXPECT_EQ(b.Width(), 126);
    EXPECT_EQ(b.width(), 126);
    // 25 × 1.25 = 31.25 gives a height of 32, and Height() reads back 32 / 1.25 = 25.6, rounded to
    // 26 rather than the 25 that was set.
    b.SetHeight(25);
    EXPECT_EQ(b.height(), 32);
    EXPECT_EQ(b.Height(), 26);
    EXPECT_EQ(b.Face().size(), QSize(126, 32));
    // A new value equal to the old scaled size is still a change.
    b.SetWidth(126);
    // 126 × 1.25 = 157.5 gives 158.
    EXPECT_EQ(b.Width(), 158);
    b.SetHeight(32);
    EXPECT_EQ(b.height(), 40);
    EXPECT_EQ(b.Height(), 32);
    b.resize(10, 10);
    // ResetSize reapplies the last scaled sizes after a plain resize.
    b.ResetSize();
    EXPECT_EQ(b.size(), QSize(158, 40));
}

}  // namespace
