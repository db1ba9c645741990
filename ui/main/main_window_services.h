#pragma once
// The window's side of window_services.h: it hands each part the
// services it was made with.

#include "window_services.h"

namespace tandex::ui {

class TF_Main;

class TMainWindowServices final : public TPaneState, public TWindowLayout, public TWindowControls,
                                  public TPaneSwap,
                                  public TSavePrompts,
                                  public TPairKeeping,
                                  public TFolderRunStart,
                                  public TFileCommands,
                                  public TMenuCommands {
public:
    explicit TMainWindowServices(TF_Main& window) : w_(window) {}
    TMainWindowServices(const TMainWindowServices&) = delete;
    TMainWindowServices& operator=(const TMainWindowServices&) = delete;

    int topRow(int viewType) const override;
    void setTopRow(int viewType, int row, int rowCount) override;
    int getActivePane(int viewType) const override;
    void setActivePane(int viewType, int pane) override;
    const TLayoutGeometry& Geometry() const override;
    int LineHeight() const override;
    int CharWidth() const override;

    void arrangeLayout(int viewType) override;
    void refreshLayout() override;
    void relayoutAfresh() override;
    bool updateHScrollBar() override;
    void setHScrollNeeded(bool needed) override;
    void setPaneMetrics(const TLayoutGeometry& g, int lineHeight, int charWidth) override;
    void placeImagePanels(bool force) override;
    QPoint defaultFormPos(const QWidget* form) const override;
    QPoint& MenuPopupPos() override;
    void refocusMain() override;

    bool Busy() const override;
    void enterBusy() override;
    void leaveBusy() override;
    bool ControlsEnabled() const override;
    void updateControls() override;
    void disableUI() override;
    void enableUI() override;
    void applyControlState(const TControlState& state) override;
    void refreshView() override;
    void showFileNames() override;
    void armTimer(int tag, int delayMs) override;
    int FilterImage() const override;
    void setFilterImage(int image) override;
    int PaintLock() const override;
    bool Loading() const override;
    void FormActivate() override;

    bool swapPanes() override;

    bool askSaveModified(int which) override;
    void stopHistoryTimer() override;

    bool runFolderCompare(bool showOptions, int mode, int rootPane, const QString& root) override;
    int& LastFolderRow() override;

    void BB_COPYTOClick(QObject* sender) override;
    void pmFilePropertiesClick(QObject* sender) override;
    void pmExploreFolderClick(QObject* sender) override;
    void pmOpeninexternalEditor11Click(QObject* sender) override;

    void ViewlastCopyLogClick(QObject* sender) override;
    void ViewlastFCLogClick(QObject* sender) override;
    void Exit1Click(QObject* sender) override;
    void pmHelp1Click(QObject* sender) override;
    void mmScreenFont1Click(QObject* sender) override;
    void mmPrinterFont1Click(QObject* sender) override;
    void mmCenter1Click(QObject* sender) override;
    void mmShowLN1Click(QObject* sender) override;
    void mmShowThumbnailBar1Click(QObject* sender) override;
    void mmShowDetailsPanel1Click(QObject* sender) override;
    void mmShowStatusBar1Click(QObject* sender) override;
    void mmColors1Click(QObject* sender) override;
    void BB_SETINGSClick(QObject* sender) override;
    void mmIgnoreWS1Click(QObject* sender) override;
    void mmIgnoreCase1Click(QObject* sender) override;
    void mmIgnoreEmptyLines1Click(QObject* sender) override;
    void AboutClick(QObject* sender) override;
    void CheckforUpdates1Click(QObject* sender) override;
    void Info1Click(QObject* sender) override;
    void BB_VIEWMODEClick(QObject* sender) override;
    void TB_FILTERClick(QObject* sender) override;
    void pmDiffViewPopup(QObject* sender) override;
    void pmDV_Click(QObject* sender) override;
    void showCommandWindowItems() override;
    void createSplitterDrag() override;

    void showSaveAsMenu(int pane) override;
    const std::function<bool(TSaveDialogChoice&)>& SaveDialogHook() const override;

private:
    TF_Main& w_;
};

}  // namespace tandex::ui
