/*
 * Stores a new view type or single-pane flag and emits its change signal; an unchanged value emits
 * nothing.
 */
#include "view_mode.h"

namespace tandex::ui {

void TViewMode::setType(int type) {
    if (type == type_) return;
    type_ = type;
    emit typeChanged(type);
}

void TViewMode::setSinglePane(bool single) {
    if (single == singlePane_) return;
    singlePane_ = single;
    emit singlePaneChanged(single);
}

}  // namespace tandex::ui
