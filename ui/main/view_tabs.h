#pragma once
// The main window's view tabs: the tab bar with its four tab panels, the
// copy of the shown comparison into its tab slot and back, the switch
// between the folder, text, binary and image views, and the tab clicks and
// closes. The geometry, captions and colours of the bar come from
// layoutTabBar (main_window_tabs.h); this part only applies them.

#include <array>

#include "main_window_tabs.h"
#include "window_services.h"

class QAction;
class QFrame;
class QHeaderView;
class QLabel;
class QLineEdit;
class QObject;
class QScrollBar;
class QWidget;

namespace tandex::ui {

class TFlatButton2;
class TImagePane;
class TImageView;
class TReadouts;
class TToolImages;
class TViewMode;

// The window's controls a view switch shows, hides, sets up or clears.
struct TTabControls {
    QScrollBar *hScrollBar = nullptr, *vScrollBar = nullptr;
    TImagePane *imgFile1 = nullptr, *imgFile2 = nullptr;
    QWidget *P_LImage = nullptr, *P_RImage = nullptr, *M_LOpenErr = nullptr, *M_ROpenErr = nullptr;
    TFlatButton2 *fbLSelAll = nullptr, *fbRSelAll = nullptr, *fbLSelNew = nullptr, *fbRSelNew = nullptr;
    QLineEdit *eFN1 = nullptr, *eFN2 = nullptr;
    QLabel *pAI1 = nullptr, *pAI2 = nullptr;
    QWidget* P_MID = nullptr;
    QHeaderView* HC1 = nullptr;
    QAction* TB_FILTER = nullptr;
};

// What the tabs ask of the window.
struct TTabServices {
    TPaneState& paneState;
    TWindowLayout& layout;
    TWindowControls& controls;
    TPairKeeping& pair;
};

class TViewTabs {
public:
    TViewTabs(QWidget& window, const TToolImages& toolImages, TImageView& images, TReadouts& readouts, TViewMode& mode,
              TShownDocument shown, TTabServices services)
        : window_(window), toolImages_(toolImages), images_(images), readouts_(readouts), mode_(mode), shown_(shown),
          paneState_(services.paneState), layout_(services.layout), controls_(services.controls),
          pair_(services.pair) {}

    // The controls the views switch, once the window has made them.
    void useControls(const TTabControls& controls) { c_ = controls; }

    // The tab bar above client; returns the widget that holds both.
    QWidget* createTabBar(QWidget* client);
    void saveTabState();
    void restoreTabState();
    void drawTabBar();
    void fitTabWidths();
    const TTabBar& TabBar() const { return tabBar_; }
    void switchView(int type, bool fresh, bool save);
    // The row filter of a view (a TViewType) from the settings, when fresh.
    void initViewFilter(int type, bool fresh);
    // The text or binary view's rows and selection as a switch to it
    // leaves them (the rows filtered anew when the view is fresh).
    void enterRowsView(bool binary, bool fresh);
    void P_TAB0Click(QObject* sender);
    void fbCloseTabClick(QObject* sender);
    void afterTabChange();
    void resetSelectButtons(int bits);
    void labelSelectButton(TFlatButton2* button);
    // paint: the cleared view is painted at once (a run shown at once
    // leaves it to the paint of its result).
    void clearFolderView(bool paint = true);
    // The folder comparison hands over the rows of a run it did not
    // finish (cancelled, or stopped at the entry limit), or none of a run
    // that failed to read its trees: the view says so until
    // clearFolderView starts the next one.
    void setFolderRunCanceled(bool canceled, bool failed = false);
    bool FolderRunCanceled() const { return folderRunCanceled_; }
    bool FolderRunFailed() const { return folderRunFailed_; }
    void calcColumnLayout();
    int viewRowCount(int viewType) const;
    // Counts the folder views cleared for a run's result.
    int FolderViewClears() const { return folderViewClears_; }
    QWidget* P_TabControl = nullptr;
    std::array<QFrame*, 4> P_TAB{}, BE_TAB{};
    std::array<QLabel*, 4> I_TabIcon{}, L_Tab{};
    std::array<TFlatButton2*, 4> B_CloseTab{};

private:
    TTabViewState tabViewState() const;
    QWidget& window_;
    const TToolImages& toolImages_;
    TImageView& images_;
    TReadouts& readouts_;
    TViewMode& mode_;
    TShownDocument shown_;
    TPaneState& paneState_;
    TWindowLayout& layout_;
    TWindowControls& controls_;
    TPairKeeping& pair_;
    TTabControls c_;
    // The comparison area under the tab bar.
    QWidget* client_ = nullptr;
    int folderViewClears_ = 0;
    TTabBar tabBar_;
    bool folderRunCanceled_ = false;
    bool folderRunFailed_ = false;
};

}  // namespace tandex::ui
