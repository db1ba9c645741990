#pragma once
// The modal browser of locations that do not lie on a local disk: an FTP
// site (through a stored profile), the inside of an archive, the cloud
// store, or a recently loaded web address. The caller picks a mode, sets
// Location, runs Execute and reads GetSelectedPath; the access slot the
// browser used stays open for the caller after OK (OpenSlot, 4 = none).
// One instance lives for the whole program and is reused.

#include <QDialog>
#include <functional>

#include "access/access_types.h"
#include "ui/folders/fzd_browser_model.h"
#include "ui/main/flat_button.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

namespace tandex::ui {
class TF_Main;
}

namespace tandex::folders {

class TF_FZD_Browser : public QDialog {
    Q_OBJECT

public:
    // main gives the images, the default place and the status line;
    // without one (tests) the browser does without them.
    explicit TF_FZD_Browser(ui::TF_Main* main = nullptr);
    ~TF_FZD_Browser() override;

    // Before a write mode: -2 prepares an image save (filter "*.jpg"),
    // anything else names the coding item to preselect.
    void SetFileKind(int kind);
    // The modal browser in mode 0..9; true when it was closed with OK.
    bool Execute(int mode);
    QString GetSelectedPath() const;

    // The chosen coding index and line termination (1 CR LF, 2 LF, 3 CR)
    // of a write mode.
    int ChosenCoding() const;
    int ChosenLineTermination() const;
    // The codings (or image types) the caller offers in a write mode, and
    // the line termination to preselect (1 to 3).
    void SetCodings(const QStringList& items);
    void SetLineTermination(int lineEnd);

    // ---- state --------------------------------------------------------------
    int Mode = 1;
    int SourceKind = bsFtp;
    bool FolderPick = false;
    QString Location;
    QString BrowseRoot;
    QString TargetName;
    QChar PathSeparator = QLatin1Char('/');
    int OpenSlot = access::FZNoSlot;
    int SlotResult = 0;
    access::TFZDDir Listing;
    bool Busy = false;
    bool RestartBrowse = false;
    bool ImageMode = false;
    int CodingIndex = 0;
    QString SavedMask;

    // ---- routines and handlers ------------------------------------------------
    QString DisplayPath(const QString& location) const;
    QString BuildRoot(const QString& sub, bool asFolder) const;
    void ConnectRoot(const QString& location);
    void ShowBrowserMessage(const QString& text, int type);
    void LoadListing();
    void ListRecentWeb();
    void StopFlashing();
    void Timer1Timer();
    void CB_FZSelectionClick();
    void fbEnterClick();
    void fbDirUpClick();
    void LV_FZDirClick(QTreeWidgetItem* item);
    void LV_FZDirDblClick(QTreeWidgetItem* item);
    void eFilenameChange();
    void fbBrowseClick();
    void fbNewProfileClick();
    void fbFTPAbortClick();
    void cbFileCodingChange();
    // The file commands of the list's context menu, on the selected item.
    void pmFilesPopup();
    void pmOpen1Click(int tag);
    void pmSaveAsClick();
    void pmRenameClick();
    // The edited caption of a file item: renames the file; false when the
    // rename was refused or failed.
    bool LV_FZDirEdited(QTreeWidgetItem* item, const QString& newName);
    void pmDeleteClick();
    // The list item with a caption, or nullptr.
    QTreeWidgetItem* FindItem(const QString& caption) const;
    // Closing is refused while a connection or listing runs.
    void reject() override;
    void done(int r) override;

    // Tests and callers that need no file dialog: the "..." archive picker
    // and the save-as target; false as for Cancel.
    std::function<bool(QString& file)> OpenArchiveHook;
    std::function<bool(QString& file)> SaveAsHook;

    // ---- controls -------------------------------------------------------------
    QWidget *P_Head = nullptr, *pControl = nullptr, *P_Error = nullptr;
    QLabel *L_FZSelName = nullptr, *L_FTPPath = nullptr, *L_FileMask = nullptr, *L_FileFolder = nullptr,
           *iFSIcon = nullptr, *L_Coding = nullptr, *lLineTermination = nullptr, *lSSHDLLsNotFound = nullptr,
           *L_Error = nullptr;
    QComboBox *CB_FZSelection = nullptr, *CB_FZPath = nullptr, *cbFileCoding = nullptr, *cbLineTermination = nullptr;
    QLineEdit *E_FileMask = nullptr, *eFilename = nullptr;
    ui::TFlatButton2 *fbBrowse = nullptr, *fbNewProfile = nullptr, *fbEnter = nullptr, *fbDirUp = nullptr,
                     *fbHelp = nullptr, *fbOk = nullptr, *fbCancel = nullptr, *fbFTPAbort = nullptr;
    QTreeWidget* LV_FZDir = nullptr;
    QMenu* pmFiles = nullptr;
    QAction *pmOpen1 = nullptr, *pmOpen2 = nullptr, *pmOpen3 = nullptr, *pmExtractAndBrowse1 = nullptr,
            *pmSaveAs = nullptr, *pmRename = nullptr, *pmDelete = nullptr;
    QTimer* Timer1 = nullptr;
    int Timer1Tag = 0;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void createControls();
    bool runPass();
    void setUpSource();
    void fillProfiles();
    void SelectProfile(int index);
    void EnableControls(bool on);
    void applyLook();
    void layoutControls();
    void startFlashing(int tag);
    void setColumns();
    QString selectedLocation() const;
    QTreeWidgetItem* selectedItem() const;
    void closeSlot();
    bool saveSelectedAs(const QString& target, int& failedOp, int& code);
    QImage listImage(int size, int index) const;

    ui::TF_Main* main_ = nullptr;
    bool renaming_ = false;
    bool placed_ = false;
    QString renameFrom_;
    // The site of a start location that names its port, while its profile
    // is the one shown (TBrowserBoxes::Site).
    QString ftpSite_;
};

// The program's browser, made by the folder comparison subsystem's
// services; nullptr while there is none (the remote pickers stay hidden).
TF_FZD_Browser* FZDBrowser();

}  // namespace tandex::folders
