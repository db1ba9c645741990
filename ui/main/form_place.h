#pragma once
// Where a companion window of the main window opens, as pure rules over a
// snapshot of the screens and the main window: a window never placed goes
// below the main window's file-name row, centred on the main window; a
// window the user moved goes back where it was left, unless no screen
// shows its title bar any more. All rectangles are screen coordinates and
// include the window frames.

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace tandex::ui {

struct TFormPlaceSnapshot {
    QRect mainFrame;        // the main window
    int nameRowBottom = 0;  // the first screen row below the main window's file-name row
    QSize formFrame;        // the window to place
    QRect mainScreen;       // work area of the main window's screen; empty when unknown
    QList<QRect> screens;   // work areas of all screens
    int grip = 20;          // height of the title bar that must stay reachable
};

// The place of a window never placed. Kept whole on the main window's
// screen: a main window near the screen's bottom or right edge moves it up
// or left.
QPoint DefaultFormPlace(const TFormPlaceSnapshot& s);

// A remembered place, kept unless no screen shows enough of the window's
// title bar to drag it (a screen that was unplugged, a resolution that
// shrank); such a place is moved onto the main window's screen.
QPoint ReachableFormPlace(QPoint place, const TFormPlaceSnapshot& s);

// A window that accompanies another (owner), gap pixels beside it: right
// of it where it fits whole on the screen, else left of it, else as far
// right as the screen allows. Its top is the owner's, kept on the screen.
QPoint BesideOwnerPlace(const QRect& owner, QSize frame, int gap, const QRect& screen);

}  // namespace tandex::ui
