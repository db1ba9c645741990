// Where companion windows open: the pure rules over a snapshot of the main
// window and the screens.

#include "ui/main/form_place.h"

#include <gtest/gtest.h>

namespace ui = tandex::ui;

namespace {

// One 1600 x 1000 screen (its work area), the main window's frame at
// (300, 240), 1002 x 725, its file-name row ending at screen row 372.
ui::TFormPlaceSnapshot snapshot(QSize form) {
    // The frame, name row and screen are fixed here, so each case changes only mainFrame or the
    // form size; with a single screen, mainScreen is also the only entry in screens.
    ui::TFormPlaceSnapshot s;
    s.mainFrame = QRect(300, 240, 1002, 725);
    s.nameRowBottom = 372;
    s.formFrame = form;
    s.mainScreen = QRect(0, 0, 1600, 1000);
    s.screens = {s.mainScreen};
    return s;
}

// The expected points follow x = mainFrame.x + (mainFrame.width - form.width) / 2 and y =
// nameRowBottom, then moved into the 1600 x 1000 area. For example, 300 + (1002 - 600) / 2 = 501,
// and a width of 1001 halves 401 down to 200, giving 500. A 700-high form at 372 would end at
// 1072, so y becomes 300; from x 1300 the form would overrun, so x becomes 1000.
TEST(FormPlace, ANewWindowOpensBelowTheNameRowCentredAndWholeOnTheScreen) {
    struct Case {
        const char* what;
        QRect mainFrame;
        QSize form;
        QPoint place;
    } cases[] = {
        {"centred below the name row", QRect(300, 240, 1002, 725), QSize(600, 400), QPoint(501, 372)},
        {"odd widths round to the left", QRect(300, 240, 1001, 725), QSize(600, 400), QPoint(500, 372)},
        {"too low: lifted onto the screen", QRect(300, 240, 1002, 725), QSize(600, 700), QPoint(501, 300)},
        {"main window off the right edge", QRect(1300, 240, 1002, 725), QSize(600, 400), QPoint(1000, 372)},
        {"main window off the left edge", QRect(-900, 240, 1002, 725), QSize(600, 400), QPoint(0, 372)},
        {"larger than the screen: top left inside", QRect(300, 240, 1002, 725), QSize(1700, 1200), QPoint(0, 0)},
    };
    for (const Case& c : cases) {
        ui::TFormPlaceSnapshot s = snapshot(c.form);
        s.mainFrame = c.mainFrame;
        EXPECT_EQ(ui::DefaultFormPlace(s), c.place) << c.what;
    }
}

// A reachable title bar keeps the point, even on the second screen. Other points are moved so the
// 600 x 400 form fits the main screen, with x at most 1000 and y at most 600: (5000, 3000) becomes
// (1000, 600).
TEST(FormPlace, ARememberedPlaceStaysWhileItsTitleBarCanBeReached) {
    ui::TFormPlaceSnapshot s = snapshot(QSize(600, 400));
    // A second screen right of the first, a little lower.
    s.screens << QRect(1600, 100, 1280, 1024);
    struct Case {
        const char* what;
        QPoint remembered;
        QPoint place;
    } cases[] = {
        {"on the main screen", QPoint(30, 40), QPoint(30, 40)},
        {"partly past the bottom, title bar shown", QPoint(200, 900), QPoint(200, 900)},
        {"on the second screen", QPoint(2000, 500), QPoint(2000, 500)},
        {"only a sliver of the title bar shown", QPoint(1590, 20), QPoint(1000, 20)},
        {"above the second screen's top", QPoint(2000, 50), QPoint(1000, 50)},
        {"where no screen is any more", QPoint(5000, 3000), QPoint(1000, 600)},
        {"title bar below the bottom", QPoint(100, 995), QPoint(100, 600)},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::ReachableFormPlace(c.remembered, s), c.place) << c.what;
}

// The gap is 10. With room on the right, x = 100 + 400 + 10 = 510. An owner at x 1000 would push
// the frame to 1810, so it goes left at 1000 - 10 - 400 = 590. When neither side fits, x = 1600 -
// 579 = 1021; an owner at y 900 gives y = 1000 - 150 = 850.
TEST(FormPlace, ACompanionGoesBesideItsOwnerOnTheScreen) {
    const QRect screen(0, 0, 1600, 1000);
    struct Case {
        const char* what;
        QRect owner;
        QSize frame;
        QPoint place;
    } cases[] = {
        {"room on the right", QRect(100, 100, 400, 300), QSize(400, 150), QPoint(510, 100)},
        {"room only on the left", QRect(1000, 100, 400, 300), QSize(400, 150), QPoint(590, 100)},
        {"room on neither side: as far right as it stays whole", QRect(515, 374, 579, 539), QSize(579, 284),
         QPoint(1021, 374)},
        {"owner low on the screen: lifted", QRect(100, 900, 400, 300), QSize(400, 150), QPoint(510, 850)},
    };
    for (const Case& c : cases) EXPECT_EQ(ui::BesideOwnerPlace(c.owner, c.frame, 10, screen), c.place) << c.what;
}

}  // namespace
