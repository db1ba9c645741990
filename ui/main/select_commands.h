#pragma once
// The main window's selection commands: the four select buttons of the
// pane header, the Edit menu's "Select all", "Select all newer files",
// "Select all orphaned files" and "Invert selection" in either pane, and
// the row menus' selection items. Each button steps through its faces
// (select_buttons.h) and selects the rows its face names.

class QObject;

namespace tandex::engine {
struct TDocumentView;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TFlatButton2;
class TImageView;
class TNavigation;
class TPaneRepaint;
class TPaneState;
class TPaneView;
class TReadouts;
class TTextPairView;
class TViewMode;
class TViewTabs;
class TWindowControls;

class TSelectCommands {
public:
    // The parts a selection is shown and followed up by.
    struct Peers {
        TTextPairView& text;
        TNavigation& navigation;
        TPaneView& panes;
        TViewTabs& tabs;
        TReadouts& readouts;
        TImageView& images;
    };
    // The window's services the selection commands use.
    struct Services {
        TPaneState& paneState;
        TPaneRepaint& repaint;
        TWindowControls& controls;
    };
    // The pane header's select buttons, left and right.
    struct Buttons {
        TFlatButton2 *leftAll, *leftNew, *rightAll, *rightNew;
    };

    TSelectCommands(const Services& services, const TViewMode& viewMode, jobs::TPairLoad& load,
                    const Peers& peers)
        : paneState_(services.paneState),
          repaint_(services.repaint),
          windowControls_(services.controls),
          viewMode_(viewMode),
          load_(load),
          peers_(peers) {}

    // The buttons, once the window made them.
    void createSelectCommands(const Buttons& buttons) { buttons_ = buttons; }

    // Selects the rows of a kind (select_buttons.h) in a pane.
    void selectRows(int pane, int kind);
    void SelectLeftAllClick(QObject* sender);
    void SelectRightAllClick(QObject* sender);
    void SelectAllNewerLClick(QObject* sender);
    void SelectAllNewerRClick(QObject* sender);
    void Selectalllines1Click(QObject* sender);
    void SelectallDifLines1Click(QObject* sender);
    void Selectalladdedlines1Click(QObject* sender);
    void Selectallorphanfiles1Click(QObject* sender);
    void SelectOrphansLeftClick(QObject* sender);
    void SelectOrphansRightClick(QObject* sender);
    void InvertSelectionClick(QObject* sender);
    void Selectallfilesinthisfolder1Click(QObject* sender);
    // Ctrl+A's select-button step, after the key selected every row of the
    // pane: the pane's select-all button is pressed as by a click.
    void selectAllKeyStep(int pane);

private:
    engine::TDocumentView& view() const;

    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowControls& windowControls_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    Peers peers_;
    Buttons buttons_{};
};

}  // namespace tandex::ui
