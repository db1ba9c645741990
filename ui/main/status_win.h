#pragma once
// The program's one progress window: up to three text lines, a bar and a
// Cancel button. Long operations on the user-interface thread report to it
// and rely on its progress calls to process pending events at a fixed
// rhythm, so that Cancel and the rest of the program stay responsive while
// they run. Its visibility is the callers' business; Cancel hides it.
//
// It is also the window-backed progress sink of the core libraries, which
// know it only through that interface.

#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "config/services.h"
#include "ui/main/flat_button.h"

class QLabel;
class QProgressBar;

namespace tandex::ui {

class TStatusWin : public QWidget, public config::ProgressSink {
    Q_OBJECT

public:
    explicit TStatusWin(QWidget* parent = nullptr);

    // Called with the window as sender when the user presses Cancel.
    TNotifyEvent OnCancel;

    void SetPercentMode(bool on);
    void SetText(const QString& text);
    void StartProgress(qint64 total);
    void SetProgress(qint64 position);
    void fbCancelClick(QObject* sender);

    bool PercentMode() const { return percentMode_; }
    bool Active() const { return active_; }
    float Factor() const { return factor_; }
    bool Marquee() const;

    // config::ProgressSink
    void setTextLine(int line, const QString& text) override;
    void startProgress(qint64 total) override;
    void setProgress(qint64 position) override;
    bool cancelRequested() const override { return cancelled_; }
    void showProgress() override;
    void hideProgress() override;

    QLabel* L_TextLine1 = nullptr;
    QLabel* L_TextLine2 = nullptr;
    QProgressBar* PBar1 = nullptr;
    QLabel* L_TextLine3 = nullptr;
    TFlatButton2* fbCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void SetMarquee(bool on);

    bool percentMode_ = false;
    bool active_ = false;
    float factor_ = 0;
    qint32 lastPercent_ = 0;
    qint32 callCount_ = 0;
    bool cancelled_ = false;
};

// The progress window of a window run, made when first needed: the
// window's start shows none, and building it (its fonts, its button's
// face) would hold up the main window's first frame. It is the run's
// progress sink from the start all the same; a call that shows nothing of
// a window not yet made (a cancel asked, a hide) makes none.
class TLazyStatusWin : public config::ProgressSink {
public:
    TLazyStatusWin() = default;
    ~TLazyStatusWin() override;
    TLazyStatusWin(const TLazyStatusWin&) = delete;
    TLazyStatusWin& operator=(const TLazyStatusWin&) = delete;

    // The window, made now if it is not yet.
    TStatusWin* Window();
    // The window if it is made; null until then.
    TStatusWin* Made() const { return window_.get(); }
    // Calls prepare with the window once it is made, at once if it is.
    void WhenMade(std::function<void(TStatusWin&)> prepare);

    // config::ProgressSink
    void setTextLine(int line, const QString& text) override { Window()->setTextLine(line, text); }
    void startProgress(qint64 total) override { Window()->startProgress(total); }
    void setProgress(qint64 position) override { Window()->setProgress(position); }
    bool cancelRequested() const override { return window_ && window_->cancelRequested(); }
    void showProgress() override { Window()->showProgress(); }
    void hideProgress() override {
        if (window_) window_->hideProgress();
    }

private:
    std::unique_ptr<TStatusWin> window_;
    std::vector<std::function<void(TStatusWin&)>> prepare_;
};

// How the main window reaches its progress window: one made already, one
// made when first needed, or none (a run without one).
class TStatusWinRef {
public:
    // Implicit: a window, or a lazy one, is passed where a reference is.
    TStatusWinRef(TStatusWin* window = nullptr) : window_(window) {}
    TStatusWinRef(TLazyStatusWin* lazy) : lazy_(lazy) {}

    // Whether there is a progress window, made or to be made.
    explicit operator bool() const { return window_ || lazy_; }
    // The window, made now if it is not yet; null when there is none.
    TStatusWin* Window() { return lazy_ ? lazy_->Window() : window_; }
    TStatusWin* operator->() { return Window(); }
    // The window if it is made; null until then.
    TStatusWin* Made() const { return lazy_ ? lazy_->Made() : window_; }
    // Calls prepare with the window once it is made (at once if it is).
    void WhenMade(std::function<void(TStatusWin&)> prepare);

private:
    TStatusWin* window_ = nullptr;
    TLazyStatusWin* lazy_ = nullptr;
};

}  // namespace tandex::ui
