// The panes' header line: the file-name fields above the panes, which show
// each pane's location and edit a path to load, their menu, and the
// information lines below them (pane_headers.h).

#include "pane_headers.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>

#include <cmath>
#include <tuple>

#include "access/file_ops.h"
#include "access/locations.h"
#include "config/app_settings.h"
#include "config/path_text.h"
#include "config/sys_helpers.h"
#include "engine/pane_stores.h"
#include "flat_button.h"
#include "image_pane.h"
#include "main_window.h"
#include "main_window_files.h"

namespace tandex::ui {

namespace {

TColor ToTColor(const QColor& c) {
    return TColor(c.red()) | (TColor(c.green()) << 8) | (TColor(c.blue()) << 16);
}

void SetFieldColor(QLineEdit* field, TColor color) {
    QPalette palette = field->palette();
    palette.setColor(QPalette::Base, ToQColor(color));
    field->setPalette(palette);
}

int PaneOfSender(QObject* sender) {
    return sender && sender->property("Tag").toInt() == 2 ? 2 : 1;
}

// Tells the window when the mouse enters or leaves a file-name field.
class FileNameFieldWatcher : public QObject {
public:
    explicit FileNameFieldWatcher(TF_Main* window) : QObject(window), window_(window) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) window_->Headers().eFNMouseEnter(watched);
        if (event->type() == QEvent::Leave) window_->Headers().eFNMouseLeave(watched);
        if (event->type() == QEvent::ContextMenu && watched->property("FNMenu").toBool()) {
            const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            window_->menuPopupPos = at;
            window_->Headers().pmFNEdit->popup(at);
            return true;
        }
        return false;
    }

private:
    TF_Main* window_;
};

// Enter and Escape in a file-name field; leaving it; clicks on the fields
// and the information lines below them.
class FileNameFieldFilter : public QObject {
public:
    explicit FileNameFieldFilter(TF_Main* window) : QObject(window), window_(window) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
            if ((watched == window_->eFN1 || watched == window_->eFN2) &&
                window_->Headers().eFNKeyPress(watched, static_cast<QKeyEvent*>(event)->key()))
                return true;
            break;
        case QEvent::FocusOut:
            // A menu of the field itself (paste) does not end the editing,
            // nor the load button, which takes the focus as it is pressed
            // and loads what the field holds.
            if ((watched == window_->eFN1 || watched == window_->eFN2) &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                QApplication::focusWidget() != window_->fbLoad)
                window_->Headers().eFNExit(watched);
            break;
        case QEvent::MouseButtonRelease:
            // A press on the load button that was not a click leaves the
            // typing where it was.
            if (watched == window_->fbLoad)
                QTimer::singleShot(0, window_, [window = window_] {
                    const int pane = window->Headers().FNEditPane();
                    if (pane != 0 && QApplication::focusWidget() == window->fbLoad)
                        (pane == 1 ? window->eFN1 : window->eFN2)->setFocus(Qt::OtherFocusReason);
                });
            break;
        case QEvent::MouseButtonPress: {
            if (watched == window_->fbLoad) break;
            // The window system gives a clicked field the focus before the
            // press arrives: whether it is being edited is the window's own
            // state. The press that starts the editing is kept from the field,
            // which would put its cursor there and lose the selected path.
            const int pane = watched == window_->eFN2 || watched == window_->pAI2 ? 2 : 1;
            if (window_->Headers().FNEditPane() != pane) {
                window_->Headers().eFNClick(watched);
                return true;
            }
            break;
        }
        default:
            break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    TF_Main* window_;
};

}  // namespace

// ---- the fields' menu ---------------------------------------------------------

void TPaneHeaders::createFileNameMenu() {
    pmFNEdit = new QMenu(&w_);
    pmFNEdit->setObjectName(QStringLiteral("pmFNEdit"));
    pmOpenContainingFolder = pmFNEdit->addAction(QStringLiteral("Locate file in Explorer"));
    pmOpenContainingFolder->setObjectName(QStringLiteral("pmOpenContainingFolder"));
    QObject::connect(pmOpenContainingFolder, &QAction::triggered, &w_,
                     [this] { pmOpenContainingFolderClick(pmOpenContainingFolder); });
    pmCopyFilePathName = pmFNEdit->addAction(QStringLiteral("Copy path to clipboard"));
    pmCopyFilePathName->setObjectName(QStringLiteral("pmCopyFilePathName"));
    QObject::connect(pmCopyFilePathName, &QAction::triggered, &w_,
                     [this] { pmCopyFilePathNameClick(pmCopyFilePathName); });
    auto* watcher = new FileNameFieldWatcher(&w_);
    w_.eFN1->setProperty("Tag", 1);
    w_.eFN2->setProperty("Tag", 2);
    for (QLineEdit* field : {w_.eFN1, w_.eFN2}) field->installEventFilter(watcher);
}

void TPaneHeaders::setFNMenuTarget(int pane) {
    for (QAction* item : {pmOpenContainingFolder, pmCopyFilePathName}) item->setProperty("Tag", pane);
    pmOpenContainingFolder->setText(w_.ViewType() == vtFolder ? QStringLiteral("Locate folder in Explorer")
                                                              : QStringLiteral("Locate file in Explorer"));
}

void TPaneHeaders::eFNMouseEnter(QObject* sender) {
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || field->hasFocus()) return;
    const QPalette info = w_.pAI1->palette();
    SetFieldColor(field, config::BlendColors(ToTColor(info.color(w_.pAI1->backgroundRole())),
                                             ToTColor(info.color(w_.pAI1->foregroundRole())), 24));
    field->setProperty("FNMenu", true);
    setFNMenuTarget(PaneOfSender(field));
}

void TPaneHeaders::eFNMouseLeave(QObject* sender) {
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || field->hasFocus()) return;
    SetFieldColor(field, ToTColor(w_.pAI1->palette().color(w_.pAI1->backgroundRole())));
    if (w_.fbLoad->property("Tag").toInt() == PaneOfSender(field)) w_.fbLoad->hide();
}

void TPaneHeaders::pmCopyFilePathNameClick(QObject* sender) {
    QGuiApplication::clipboard()->setText(w_.Document().SideDisplayPath(PaneOfSender(sender)));
}

void TPaneHeaders::pmOpenContainingFolderClick(QObject* sender) {
    const int pane = PaneOfSender(sender);
    w_.setActivePane(w_.ViewType(), pane);
    if (w_.ViewType() != vtFolder) {
        w_.pmExploreFolderClick(sender);
        return;
    }
    const QString root = w_.Document().FolderRoots[size_t(pane)];
    if (!root.isEmpty() && access::FZCheckPath(access::FZNormalizedFolder(root)) == 0)
        OpenInFileManager(LocateFolder(root, true));
}

// ---- editing a path ------------------------------------------------------------

void TPaneHeaders::createFileNameFilter() {
    fnFieldFilter_ = new FileNameFieldFilter(&w_);
    for (QWidget* w : fileNameWidgets()) w->installEventFilter(fnFieldFilter_);
}

std::array<QWidget*, 5> TPaneHeaders::fileNameWidgets() const {
    return {w_.eFN1, w_.eFN2, w_.pAI1, w_.pAI2, w_.fbLoad};
}

void TPaneHeaders::releaseFileNameFilter() {
    // The fields lose their focus as the window goes: that is no end of an
    // editing, and the window's state is gone by then.
    for (QWidget* w : fileNameWidgets()) w->removeEventFilter(fnFieldFilter_);
}

void TPaneHeaders::eFNClick(QObject* sender) {
    QLineEdit* field = sender == w_.eFN2 || sender == w_.pAI2 ? w_.eFN2 : w_.eFN1;
    const int pane = field == w_.eFN1 ? 1 : 2;
    w_.fbLoad->SetCaption(w_.ViewType() == vtFolder ? QStringLiteral("Load folder") : QStringLiteral("Load file"));
    const QFontMetrics fm(w_.fbLoad->font());
    const int width = fm.horizontalAdvance(w_.fbLoad->Caption()) + 40;
    // The button draws and takes clicks by its own size, which it scales.
    const double dpi = std::max(config::Helpers().DpiFactor, 0.01);
    w_.fbLoad->SetWidth(int(std::lround(width / dpi)));
    w_.fbLoad->SetHeight(int(std::lround(w_.pAI1->height() / dpi)));
    w_.fbLoad->move(field->geometry().right() - w_.fbLoad->Width() + 1, w_.pAI1->y() + 2);
    w_.fbLoad->setProperty("Tag", pane);
    // A shortened path would be loaded as typed: edit the full one.
    if (field->property("HelpKeyword").toString() == QLatin1String("C")) {
        field->setText(w_.Document().SideDisplayPath(pane));
        field->setProperty("HelpKeyword", QString());
    }
    // The other field may still be in its editing: it ends first.
    if (fnEditPane_ != 0 && fnEditPane_ != pane) eFNExit(fnEditPane_ == 1 ? w_.eFN1 : w_.eFN2);
    fnEditPane_ = pane;
    w_.clearEditShortcuts();
    w_.fbLoad->show();
    w_.fbLoad->raise();
    field->setProperty("FNMenu", false);
    field->setReadOnly(false);
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
}

void TPaneHeaders::eFNExit(QObject* sender) {
    QLineEdit* field = sender == w_.eFN2 ? w_.eFN2 : w_.eFN1;
    const int pane = field == w_.eFN1 ? 1 : 2;
    if (fnEditPane_ != pane) return;
    fnEditPane_ = 0;
    (pane == 1 ? w_.editedPathLeft : w_.editedPathRight) = field->text();
    field->setReadOnly(true);
    field->deselect();
    w_.fbLoad->hide();
    w_.restoreEditShortcuts();
    showFileNames();
}

bool TPaneHeaders::eFNKeyPress(QObject* sender, int key) {
    QLineEdit* field = sender == w_.eFN2 ? w_.eFN2 : w_.eFN1;
    if (fnEditPane_ != (field == w_.eFN1 ? 1 : 2)) return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        (field == w_.eFN1 ? w_.editedPathLeft : w_.editedPathRight) = field->text();
        w_.refocusMain();
        w_.TextView().LoadDirect(field == w_.eFN1 ? 1 : 2);
        return true;
    }
    if (key == Qt::Key_Escape) {
        eFNExit(field);
        w_.refocusMain();
        return true;
    }
    return false;
}

void TPaneHeaders::exitFNEdit() {
    eFNExit(w_.eFN1);
    eFNExit(w_.eFN2);
}

// ---- the locations and information lines -------------------------------------------

namespace {

// The lines of the pane's file, not its aligned rows: gap rows hold none.
int fileLineCount(const engine::PaneStores& stores, int pane) {
    const auto p = size_t(pane);
    const int rows = stores.LineCount[p];
    if (stores.BinaryMode) return stores.BinaryLines[p].PresentCount(rows);
    // A line longer than a row continues on the next rows; it is still one
    // line of the file.
    return stores.FileLineCount(pane);
}

}  // namespace

void TPaneHeaders::showFileNames() {
    const auto& stores = w_.Document();
    const bool folder = w_.ViewType() == vtFolder;
    for (auto [pane, edit, info] : {std::tuple<int, QLineEdit*, QLabel*>{1, w_.eFN1, w_.pAI1}, {2, w_.eFN2, w_.pAI2}}) {
        const QString path = stores.SideDisplayPath(pane);
        const QFontMetrics fm(edit->font());
        const QString shown = path.isEmpty() ? QString()
                                             : config::ShortenPathToWidth(
                                                   [&fm](const QString& t) { return fm.horizontalAdvance(t); }, path,
                                                   edit->contentsRect().width() - 6);
        edit->setText(shown);
        // A shortened path shows in full as a hover text.
        edit->setProperty("HelpKeyword", shown != path ? QStringLiteral("C") : QString());
        const size_t p = size_t(pane);
        TPaneInfo pi;
        pi.folderView = folder;
        pi.fileName = stores.FileNames[p];
        pi.size = folder ? stores.FolderTotalSizes[p] : stores.FileSizes[p];
        pi.fileTime = stores.FileTimes[p];
        pi.image = stores.ImageLoaded[p] != 0;
        if (const TPaneImage* state = pi.image ? paneImage(stores, pane) : nullptr) {
            pi.width = state->width;
            pi.height = state->height;
            pi.bitsPerPixel = state->bitsPerPixel;
        }
        pi.lineCount = fileLineCount(stores, pane);
        pi.fileKind = stores.FileKinds[p];
        pi.forcedKind = w_.PairLoad().State.ForcedKinds[p];
        pi.lineEnding = stores.LineEndings[p];
        // Cut to the line's width with an ellipsis, the whole text as its hint.
        const QString line = paneInfoText(pi);
        const QString fits = info->fontMetrics().elidedText(line, Qt::ElideRight, info->contentsRect().width());
        info->setText(fits);
        info->setToolTip(fits == line ? QString() : line);
    }
}

}  // namespace tandex::ui
