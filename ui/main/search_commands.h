#pragma once
// The main window's find and replace commands: the Search menu's Find,
// Find next and Replace, the find dialog's events, and the search itself,
// which walks the rows of the view shown from the caret and selects what
// it finds there. The dialog (find_replace.h) only asks and reports.

#include <QString>

class QLabel;
class QObject;
class QWidget;

namespace tandex::engine {
struct TDocumentView;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TKeyHandling;
class TNavigation;
class TPaneRepaint;
class TPaneState;
class TPaneView;
class TReadouts;
class TViewMode;
class TViewTabs;
class TWindowCommands;
class TWindowControls;
class TWindowLayout;
class TfReplace;

class TSearchCommands {
public:
    // The parts a match is shown and followed up by.
    struct Peers {
        TNavigation& navigation;
        TKeyHandling& keys;
        TPaneView& panes;
        TViewTabs& tabs;
        TReadouts& readouts;
    };
    // The window's services the search use.
    struct Services {
        TPaneState& paneState;
        TPaneRepaint& repaint;
        TWindowLayout& layout;
        TWindowControls& controls;
        TWindowCommands& commands;
    };

    // window owns the Search menu's items and the dialog.
    TSearchCommands(QWidget& window, const Services& services, const TViewMode& viewMode,
                    jobs::TPairLoad& load, const Peers& peers)
        : window_(window),
          paneState_(services.paneState),
          repaint_(services.repaint),
          layout_(services.layout),
          windowControls_(services.controls),
          commands_(services.commands),
          viewMode_(viewMode),
          load_(load),
          peers_(peers) {}

    // statusBar shows "not found" while the dialog is hidden.
    void createSearchControls(QLabel* statusBar);
    // Search menu: "Find..." (Ctrl+F), "Find next" (F3), "Replace..." (Ctrl+R).
    void Find1Click(QObject* sender);
    void FindNext1Click(QObject* sender);
    void Replace1Click(QObject* sender);
    // The find dialog's events.
    void FindDialog1Show();
    void FindDialog1Close();
    void FindDialog1Find();
    void ReplaceDialog1Find();
    void ReplaceDialog1Replace();
    // One search step from the caret; true when a match was found (or the
    // dialog's Abort ended the search).
    bool findText(int scope, int options);
    // Replaces the match selected in the caret row of the active pane.
    void replaceMatch(const QString& replacement);
    // The dialog, made on first use.
    TfReplace* FindDialog();
    // At the window's close: hidden, its settings handed back.
    void closeFindDialog();
    bool FindDialogOpen() const { return findDialogOpen_; }
    const QString& LastSearchText() const { return lastSearchText_; }
    int SearchRow() const { return searchRow_; }

private:
    void openFindDialog(bool replaceMode);
    // Opens a closed folder row that a search reaches; returns the row the
    // search goes on with.
    int openFolderForSearch(int row, bool down);
    bool searchScopeRow(int scope, int row, int column, int flags);
    bool searchPaneRow(int pane, int row, int column, int flags);
    engine::TDocumentView& view() const;

    QWidget& window_;
    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowLayout& layout_;
    TWindowControls& windowControls_;
    TWindowCommands& commands_;
    const TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    Peers peers_;
    QLabel* statusBar_ = nullptr;
    TfReplace* findDialog_ = nullptr;
    QString lastSearchText_;
    int searchRow_ = -1;
    // The folder row of the last match, -1 when the next search starts at
    // the caret.
    int folderMatchRow_ = -1;
    bool findDialogOpen_ = false;
};

}  // namespace tandex::ui
