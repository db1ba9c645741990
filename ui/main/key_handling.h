#pragma once
// The main window's keys: the key table of the views, the character
// handler that types into a text pane, the application key hook that keeps
// keys away from the wrong control, and changedEdit, which every caret move
// and edit ends with.

#include <QChar>
#include <Qt>

#include "engine/pane_stores.h"

class QEvent;
class QKeyEvent;
class QObject;
class QScrollBar;
class QWidget;

namespace tandex::engine {
struct TDocumentView;
}
namespace tandex::jobs {
class TPairLoad;
}

namespace tandex::ui {

class TEditCommands;
class TFolderView;
class TImageView;
class TMenusToolbar;
class TNavigation;
class TPairKeeping;
class TPaneHeaders;
class TPaneMouse;
class TPaneRepaint;
class TPaneState;
class TPaneView;
class TReadouts;
class TSelectCommands;
class TTextPairView;
class TViewMode;
class TViewTabs;
class TWindowCommands;
class TWindowControls;
class TWindowLayout;

class TKeyHandling {
public:
    // The parts the keys drive: every command with a key of its own.
    struct Peers {
        TNavigation& navigation;
        TPaneView& panes;
        TTextPairView& text;
        TViewTabs& tabs;
        TReadouts& readouts;
        TEditCommands& edits;
        TSelectCommands& selection;
        TPaneMouse& mouse;
        TMenusToolbar& menus;
        TImageView& images;
        TFolderView& folders;
        TPaneHeaders& headers;
    };
    // The window's services the keys use.
    struct Services {
        TPaneState& paneState;
        TPaneRepaint& repaint;
        TWindowLayout& layout;
        TWindowControls& controls;
        TWindowCommands& commands;
        TPairKeeping& pairKeeping;
    };
    // The window's controls the keys look at or move.
    struct Controls {
        QScrollBar* horizontal;
        // The strip between the panes, repainted when a key scrolls a row.
        QWidget* midStrip;
        // Fields that keep their keys: the details lines and file names.
        QWidget *detailsLeft, *detailsRight, *nameLeft, *nameRight;
        // The image panels and their error memos, which take no key.
        QWidget *imageLeft, *imageRight, *errorLeft, *errorRight;
    };

    // window takes every key and owns the menus' items; viewMode is
    // switched to both panes for a new text comparison.
    TKeyHandling(QWidget& window, const Services& services, TViewMode& viewMode,
                 jobs::TPairLoad& load, const Peers& peers)
        : window_(window),
          paneState_(services.paneState),
          repaint_(services.repaint),
          layout_(services.layout),
          windowControls_(services.controls),
          commands_(services.commands),
          pairKeeping_(services.pairKeeping),
          viewMode_(viewMode),
          load_(load),
          peers_(peers) {}

    void createKeyHandling(const Controls& controls);
    // The window's key events: the key table, then the character the key types.
    void keyPressEvent(QKeyEvent* event);
    // The key table: the Qt handlers and the undo replay both call it; a
    // consumed key comes back as 0.
    void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
    // The character handler: types into the active text pane.
    void FormKeyPress(QObject* sender, QChar& key);
    // The application-wide key hook: keys reach the panes, never the error
    // memos; Tab and Enter type. True when the event was handled.
    bool applicationMessage(QObject* watched, QEvent* event);
    // Ends every caret move and edit: changeType 1 in-line edit, 2 Tab,
    // 3 caret moved, 4 lines inserted or removed; scrollKind 0 .. 3 says
    // how the view follows the caret horizontally.
    void changedEdit(Qt::KeyboardModifiers shift, int changeType, int scrollKind);
    // changedEdit after a typed character, with the rows laid out again
    // when it opened a row.
    void changedTyping(int changeType);
    // True when the active pane must not be edited; asks or explains why.
    bool editingBlocked();
    // mode 0 deletes the selection only, 1 Delete, 2 Backspace.
    void deleteAtCaret(int mode);
    void pmDelete1Click(QObject* sender);
    void NewTextCompare1Click(QObject* sender);
    // Starts an empty document "NewL.txt" or "NewR.txt" holding one empty line.
    void newEmptyPane(bool typeEnter, int pane, engine::TFileTime time);

    // A key's edit inserts or removes lines: the window is busy meanwhile.
    bool StructuralEdit() const { return structuralEdit_; }

private:
    void refreshShortcutMenus(const QKeyEvent& key);
    void scrollOneRowDown();
    engine::TDocumentView& docView() const;

    QWidget& window_;
    TPaneState& paneState_;
    TPaneRepaint& repaint_;
    TWindowLayout& layout_;
    TWindowControls& windowControls_;
    TWindowCommands& commands_;
    TPairKeeping& pairKeeping_;
    TViewMode& viewMode_;
    jobs::TPairLoad& load_;
    Peers peers_;
    Controls controls_{};
    bool structuralEdit_ = false;
    bool newTextSetup_ = false;
};

}  // namespace tandex::ui
