#pragma once
// Which view the window shows (main_window_layout.h's TViewType) and
// whether it shows one pane only. The window switches it; its parts read
// it here, and whatever must follow a switch listens to the signals.

#include <QObject>

#include "main_window_layout.h"

namespace tandex::ui {

class TViewMode : public QObject {
    Q_OBJECT

public:
    int Type() const { return type_; }
    bool SinglePane() const { return singlePane_; }
    // Each signals only a real change.
    void setType(int type);
    void setSinglePane(bool single);

signals:
    void typeChanged(int type);
    void singlePaneChanged(bool single);

private:
    int type_ = vtFree;
    bool singlePane_ = false;
};

}  // namespace tandex::ui
