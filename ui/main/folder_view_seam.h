#pragma once
// What the main window uses of the folder comparison subsystem: what the
// tab bar and the view switch read of the last folder comparison, and the
// log viewer. That subsystem links this library and installs its answers
// at start; until then no folder comparison has run (no session caption,
// roots on local disks) and there is no log viewer.

#include <QPoint>
#include <QString>
#include <QStringList>

#include "jobs/copy_item.h"

class QWidget;

namespace tandex::ui {

class FolderViewServices {
public:
    virtual ~FolderViewServices() = default;
    // The caption of the current folder-pair session.
    virtual QString FolderSessionCaption() const { return {}; }
    // The access kind of a pane's folder root (1 local or share).
    virtual int FolderRootKind(int /*pane*/) const { return 1; }
    // The deepest folder level the last comparison reached.
    virtual int FolderMaxDepth() const { return 0; }
    // The comparison's run state (2 while it compares: the stores are
    // being filled and the folder view paints nothing).
    virtual int FolderRunState() const { return 0; }

    // The log viewer: shows run log n (0 folder comparison, 1 copy).
    virtual void ShowLog(int /*n*/) {}
    // The look changed: the log viewer follows it, flat or classic.
    virtual void ApplyTheme(bool /*flat*/) {}
    // Puts the log viewer's selected text on the clipboard.
    virtual void CopyToClipboard() {}
    virtual bool LogViewVisible() const { return false; }

    // The folder window's difference count: the copy and delete callbacks
    // and a changed property keep it in step with the folder tab's.
    virtual int FolderDiffCount() const { return 0; }
    virtual void SetFolderDiffCount(int /*count*/) {}

    // The main window swapped the folder view's two sides: what the folder
    // window keeps per side (the roots' kinds) changes places too.
    virtual void SwapSides() {}
    // The delete list window, nullptr while there is none (the delete
    // commands stay hidden then). The main window places it by this; it
    // is made on this first call.
    virtual QWidget* DeleteList() const { return nullptr; }
    // Whether DeleteList() gives a window, without making it: the window
    // state asks at every refresh, the first of them before the first paint.
    virtual bool HasDeleteList() const { return false; }
    // The delete list in the caller's order: Prepare at a place for a pane
    // and the expected number of items, AddItem per file (its row and full
    // path), then Run, which returns once the user closed the list and
    // reports every deleted row through TF_Main::markEntryDeleted.
    virtual void Prepare(const QPoint& /*position*/, int /*side*/, int /*expectedCount*/) {}
    virtual void AddItem(int /*row*/, const QString& /*path*/) {}
    virtual void Run(int /*storeSide*/) {}

    // Runs the folder comparison window in a mode (1112: its options only,
    // for the settings dialog); false when nothing ran.
    virtual bool Execute(bool /*showOptions*/, int /*mode*/) { return false; }
    // "Cancel" of the folder window: stops a running comparison, or ends
    // its options or its finished view.
    virtual void fbCancelClick() {}
    virtual void SetFolderRunState(int /*state*/) {}
    virtual bool FolderWindowVisible() const { return false; }
    virtual void CloseFolderWindow() {}

    // ---- the copy window: Prepare, the totals, AddJob..., Execute ----
    // Without one, nothing can be copied and the copy items stay hidden.
    virtual bool CopyWindowExists() const { return false; }
    // side: the source pane (1 left, 2 right); 0 empties the job list.
    virtual void CopyPrepare(int /*side*/) {}
    virtual qint64 CopyTotalBytes() const { return 0; }
    virtual void SetCopyTotalBytes(qint64 /*bytes*/) {}
    virtual qint64 CopyReplacedBytes() const { return 0; }
    virtual void SetCopyReplacedBytes(qint64 /*bytes*/) {}
    virtual void CopyAddJob(const jobs::TCopyItem& /*item*/) {}
    // Runs the copy and returns once its window was closed.
    virtual void CopyExecute(int /*sourceSide*/, const QString& /*destRoot*/) {}
    // The main window closes: a copy window still shown goes.
    virtual void CloseCopyWindow() {}

    // ---- the browser of FTP sites, archives, the cloud and the web ----
    // Without one, the load and save items of those sources stay hidden.
    virtual bool BrowserExists() const { return false; }
    // Runs it in mode 0..9 from a start location; true when closed with OK.
    virtual bool BrowserExecute(int /*mode*/, const QString& /*location*/) { return false; }
    virtual QString BrowserSelectedPath() const { return {}; }
    // Before a write mode: -2 an image, else the coding item to preselect.
    virtual void BrowserSetFileKind(int /*kind*/) {}
    // The slot the browser left open after OK (4 none): the caller takes
    // it, then hands back 4, or closes it.
    virtual int BrowserOpenSlot() const { return 4; }
    virtual void SetBrowserOpenSlot(int /*slot*/) {}
    // A write mode's coding choices (codings or image types) and line
    // termination (1 CR LF, 2 LF, 3 CR), set before and read after it.
    virtual void BrowserSetCodings(const QStringList& /*items*/, int /*lineEnd*/) {}
    virtual int BrowserCoding() const { return 0; }
    virtual int BrowserLineTermination() const { return 1; }
};

FolderViewServices& folderView();
// Installing nullptr restores the default; the caller keeps ownership.
void setFolderView(FolderViewServices* services);

}  // namespace tandex::ui
