#pragma once
// Which view the window shows (main_window_layout.h's TViewType) and
// whether it shows one pane only. The window switches it; its parts read
// it here. Nothing listens for a switch: what follows one (the status bar,
// the controls) runs from the window's layout once the new layout is
// applied, never before it.

#include "main_window_layout.h"

namespace tandex::ui {

class TViewMode {
public:
    int Type() const { return type_; }
    bool SinglePane() const { return singlePane_; }
    void setType(int type) { type_ = type; }
    void setSinglePane(bool single) { singlePane_ = single; }

private:
    int type_ = vtFree;
    bool singlePane_ = false;
};

}  // namespace tandex::ui
