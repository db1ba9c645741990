#include "ui/main/form_place.h"

#include <algorithm>

namespace tandex::ui {

namespace {

// The place moved as little as needed to put the whole window inside area;
// a window larger than the area keeps its top left corner inside.
QPoint insideArea(QPoint place, QSize size, const QRect& area) {
    if (area.isEmpty()) return place;
    const int maxLeft = std::max(area.left(), area.right() + 1 - size.width());
    const int maxTop = std::max(area.top(), area.bottom() + 1 - size.height());
    return QPoint(std::clamp(place.x(), area.left(), maxLeft), std::clamp(place.y(), area.top(), maxTop));
}

}  // namespace

QPoint DefaultFormPlace(const TFormPlaceSnapshot& s) {
    const QPoint place(s.mainFrame.x() + (s.mainFrame.width() - s.formFrame.width()) / 2, s.nameRowBottom);
    return insideArea(place, s.formFrame, s.mainScreen);
}

QPoint ReachableFormPlace(QPoint place, const TFormPlaceSnapshot& s) {
    const int gripHeight = std::max(1, std::min(s.grip, s.formFrame.height()));
    const QRect titleBar(place, QSize(std::max(1, s.formFrame.width()), gripHeight));
    // Enough of the title bar to take it with the mouse: a stretch as wide as
    // two grips (or the whole bar) and at least half its height.
    const int needWidth = std::min(titleBar.width(), 2 * s.grip);
    for (const QRect& screen : s.screens) {
        const QRect shown = titleBar & screen;
        if (shown.width() >= needWidth && 2 * shown.height() >= gripHeight) return place;
    }
    return insideArea(place, s.formFrame, s.mainScreen);
}

QPoint BesideOwnerPlace(const QRect& owner, QSize frame, int gap, const QRect& screen) {
    const QPoint right(owner.right() + 1 + gap, owner.top());
    if (screen.isEmpty() || right.x() + frame.width() <= screen.right() + 1) return insideArea(right, frame, screen);
    const QPoint left(owner.left() - gap - frame.width(), owner.top());
    if (left.x() >= screen.left()) return insideArea(left, frame, screen);
    return insideArea(right, frame, screen);
}

}  // namespace tandex::ui
