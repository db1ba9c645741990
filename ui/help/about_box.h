#pragma once
// The about box: program name, version, release date, copyright, the
// project's addresses and a few credit lines over the program's logo. It
// is not modal, there is at most one, and it closes itself after a minute;
// its place lasts for the run only.

#include <QDialog>
#include <QPoint>
#include <QString>

#include "ui/main/command_windows.h"

class QLabel;
class QPlainTextEdit;
class QTimer;

namespace tandex::ui {
class TF_Main;
class TFlatButton2;
}  // namespace tandex::ui

namespace tandex::help {

// The project's addresses; an empty one hides its link. The build sets
// them (all empty unless configured).
struct TAboutAddresses {
    QString Homepage;
    QString EMail;
    QString HelpDesk;
};
TAboutAddresses BuildAboutAddresses();
// The build's release date, dd-Mmm-yyyy.
QString BuildReleaseDate();

class TProgrammInfo : public QDialog {
    Q_OBJECT

public:
    // main gives the logo; may be nullptr.
    explicit TProgrammInfo(ui::TF_Main* main = nullptr);
    ~TProgrammInfo() override;

    // Each piece of text up to a carriage return becomes one line.
    void SetAddInfo(const QString& caption, const QString& text);
    void fbOkClick();
    void lHomepageAddrClick();
    void lEMailAddrClick();
    void lHelpDeskAddrClick();

    QWidget* P_Info = nullptr;
    QLabel *imgLogo = nullptr, *InfoPrgTitle = nullptr, *InfoPrgName = nullptr, *InfoVers = nullptr,
           *InfoDate = nullptr, *InfoCopyright = nullptr;
    QLabel *lHomepage = nullptr, *lHomepageAddr = nullptr, *lEMail = nullptr, *lEMailAddr = nullptr,
           *lHelpDesk = nullptr, *lHelpDeskAddr = nullptr;
    QLabel* lAddInfo = nullptr;
    QPlainTextEdit* mAddInfo = nullptr;
    ui::TFlatButton2* fbOk = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void forget();
};

// The unit's state: the open box and its place for the rest of the run.
struct TAboutState {
    TProgrammInfo* ProgrammInfo = nullptr;
    int AboutLeft = 0;
    int AboutTop = -1;
    TAboutAddresses Addresses = BuildAboutAddresses();
};
TAboutState& AboutState();

// The About command: nothing while a box is open; else a new box at its
// remembered place (the first time the main window's default place for
// it, or defaultPos without a main window), filled and shown.
void ShowProgrammInfo(ui::TF_Main* main, QPoint defaultPos);

// What the main window reaches through its command-window seam: the about
// box, and none of the settings subsystem's windows.
class TAboutServices : public ui::CommandWindowServices {
public:
    explicit TAboutServices(ui::TF_Main* main = nullptr) : main_(main) {}
    ~TAboutServices() override;
    TAboutServices(const TAboutServices&) = delete;
    TAboutServices& operator=(const TAboutServices&) = delete;

    bool Has(ui::TCommandWindow window) const override { return window == ui::cwAbout; }
    void ShowColors(QPoint, bool, std::function<void(int)>) override {}
    void ShowSettings() override {}
    void ShowSettingsPage(int, int) override {}
    void ShowAbout(QPoint pos) override;

private:
    ui::TF_Main* main_;
};

}  // namespace tandex::help
