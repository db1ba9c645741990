#pragma once
// The folder window's pre-scan view: the information panel above the
// options with the counts the walk behind them has found so far, its time
// and the colour pulse while it runs, and the message line that tells what
// keeps "Start" from running. The window's one display timer ticks here
// and hands a run's ticks to the progress view.

#include <QString>

class QLabel;
class QWidget;

namespace tandex::folders {

class TCmpFolder;

class TPreScanView {
public:
    explicit TPreScanView(TCmpFolder& window) : w_(window) {}

    void createInfoPanel();

    // The message line of the options view; outside it ShowError shows a
    // message box.
    void ShowError(int level, const QString& text);
    void ShowWarning(const QString& text);
    void ShowInfo(const QString& text);
    void clearMessageLine();
    QString MessageTitle() const;
    // The message line's text as given, line breaks included.
    QString MessageText() const { return messageText_; }

    void ResetPreScanInfo(bool start);
    // The colour pulse's target: the pre-scan information's background.
    void PulseColor(quint32 color);
    void timDispUpdTimer();

    // The information panel's controls.
    QWidget* P_CmpInfo1 = nullptr;
    QLabel *L_PSFileNumTxt = nullptr, *L_PSFileNum = nullptr, *L_PSFolderNumTxt = nullptr,
           *L_PSFolderNum = nullptr, *L_PSFSTotTxt = nullptr, *L_PSFSTot = nullptr, *L_AFSizeTxt = nullptr,
           *L_AFSize = nullptr, *L_ErrorTit = nullptr, *L_ErrorTxt = nullptr, *L_PreScanTime = nullptr;

private:
    void showMessageLine(const QString& title, quint32 color, const QString& text);

    TCmpFolder& w_;
    QString messageText_;
};

}  // namespace tandex::folders
