#pragma once
// The folder window's sessions and histories: the options as a session
// record and back, choosing a session, a command line's run and the shown
// comparison in the options view, and the combo histories that "Start"
// stores in the settings.

#include <QString>

class QComboBox;

namespace tandex::jobs {
struct TFolderJobInput;
}

namespace tandex::folders {

class TCmpFolder;

class TFolderSessions {
public:
    explicit TFolderSessions(TCmpFolder& window) : w_(window) {}

    // Sessions: the current options as a record, and session data 0 of the
    // settings applied to the controls.
    QString SessionString() const;
    void ApplySession();
    void applySessionData(const QString& data);
    void CB_SessionSelect(int index);
    // A run named on the command line: its folders, masks and options in
    // the options view, which the next Execute (cmCommandLine) compares,
    // the roots as the command line gave them; the options shown before
    // come back after the run.
    void ShowRunOptions(const jobs::TFolderJobInput& input);
    // Sets the options view to the shown comparison's for a refresh; false
    // when nothing was compared.
    bool replayShownRun();
    // The folder view swapped its sides: a refresh compares the pair as it
    // shows now.
    void SwapShownRun();

    // Moves or inserts the combo's text at the top of its history (the data
    // entries of the pair lists and the sessions move along).
    void UpdateHistory(QComboBox* combo);
    void fillHistories();
    // The folder boxes' items from the settings' folder pairs.
    void fillFolderHistories();
    void storeHistories();

private:
    TCmpFolder& w_;
};

}  // namespace tandex::folders
