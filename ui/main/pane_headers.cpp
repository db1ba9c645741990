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
#include "jobs/pair_load.h"
#include "main_window_files.h"
#include "main_window_state.h"
#include "text_pair_view.h"
#include "view_mode.h"
#include "window_services.h"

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

// Tells the header line when the mouse enters or leaves a file-name field.
class FileNameFieldWatcher : public QObject {
public:
    FileNameFieldWatcher(TPaneHeaders& headers, TWindowLayout& layout, QObject* parent)
        : QObject(parent), headers_(headers), layout_(layout) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Enter) headers_.eFNMouseEnter(watched);
        if (event->type() == QEvent::Leave) headers_.eFNMouseLeave(watched);
        if (event->type() == QEvent::ContextMenu && watched->property("FNMenu").toBool()) {
            const QPoint at = static_cast<QContextMenuEvent*>(event)->globalPos();
            layout_.MenuPopupPos() = at;
            headers_.pmFNEdit->popup(at);
            return true;
        }
        return false;
    }

private:
    TPaneHeaders& headers_;
    TWindowLayout& layout_;
};

// Enter and Escape in a file-name field; leaving it; clicks on the fields
// and the information lines below them.
class FileNameFieldFilter : public QObject {
public:
    FileNameFieldFilter(TPaneHeaders& headers, QObject* parent) : QObject(parent), headers_(headers) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        QLineEdit* const left = headers_.fileNameField(1);
        QLineEdit* const right = headers_.fileNameField(2);
        QWidget* const load = headers_.loadButton();
        switch (event->type()) {
        case QEvent::KeyPress:
            if ((watched == left || watched == right) &&
                headers_.eFNKeyPress(watched, static_cast<QKeyEvent*>(event)->key()))
                return true;
            break;
        case QEvent::FocusOut:
            // A menu of the field itself (paste) does not end the editing,
            // nor the load button, which takes the focus as it is pressed
            // and loads what the field holds.
            if ((watched == left || watched == right) &&
                static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason &&
                QApplication::focusWidget() != load)
                headers_.eFNExit(watched);
            break;
        case QEvent::MouseButtonRelease:
            // A press on the load button that was not a click leaves the
            // typing where it was.
            if (watched == load)
                QTimer::singleShot(0, parent(), [&headers = headers_] {
                    const int pane = headers.FNEditPane();
                    if (pane != 0 && QApplication::focusWidget() == headers.loadButton())
                        headers.fileNameField(pane)->setFocus(Qt::OtherFocusReason);
                });
            break;
        case QEvent::MouseButtonPress: {
            if (watched == load) break;
            // The window system gives a clicked field the focus before the
            // press arrives: whether it is being edited is the window's own
            // state. The press that starts the editing is kept from the field,
            // which would put its cursor there and lose the selected path.
            const int pane = watched == right || watched == headers_.infoLine(2) ? 2 : 1;
            if (headers_.FNEditPane() != pane) {
                headers_.eFNClick(watched);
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
    TPaneHeaders& headers_;
};

}  // namespace

// ---- the fields' menu ---------------------------------------------------------

void TPaneHeaders::createFileNameMenu() {
    pmFNEdit = new QMenu(&window_.frame());
    pmFNEdit->setObjectName(QStringLiteral("pmFNEdit"));
    pmOpenContainingFolder = pmFNEdit->addAction(QStringLiteral("Locate file in Explorer"));
    pmOpenContainingFolder->setObjectName(QStringLiteral("pmOpenContainingFolder"));
    QObject::connect(pmOpenContainingFolder, &QAction::triggered, &window_.frame(),
                     [this] { pmOpenContainingFolderClick(pmOpenContainingFolder); });
    pmCopyFilePathName = pmFNEdit->addAction(QStringLiteral("Copy path to clipboard"));
    pmCopyFilePathName->setObjectName(QStringLiteral("pmCopyFilePathName"));
    QObject::connect(pmCopyFilePathName, &QAction::triggered, &window_.frame(),
                     [this] { pmCopyFilePathNameClick(pmCopyFilePathName); });
    auto* watcher = new FileNameFieldWatcher(*this, layout_, &window_.frame());
    fileNameField(1)->setProperty("Tag", 1);
    fileNameField(2)->setProperty("Tag", 2);
    for (QLineEdit* field : {fileNameField(1), fileNameField(2)}) field->installEventFilter(watcher);
}

void TPaneHeaders::setFNMenuTarget(int pane) {
    for (QAction* item : {pmOpenContainingFolder, pmCopyFilePathName}) item->setProperty("Tag", pane);
    pmOpenContainingFolder->setText(viewMode_.Type() == vtFolder ? QStringLiteral("Locate folder in Explorer")
                                                              : QStringLiteral("Locate file in Explorer"));
}

void TPaneHeaders::eFNMouseEnter(QObject* sender) {
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || field->hasFocus()) return;
    const QLabel* const info = infoLine(1);
    const QPalette palette = info->palette();
    SetFieldColor(field, config::BlendColors(ToTColor(palette.color(info->backgroundRole())),
                                             ToTColor(palette.color(info->foregroundRole())), 24));
    field->setProperty("FNMenu", true);
    setFNMenuTarget(PaneOfSender(field));
}

void TPaneHeaders::eFNMouseLeave(QObject* sender) {
    auto* field = qobject_cast<QLineEdit*>(sender);
    if (!field || field->hasFocus()) return;
    const QLabel* const info = infoLine(1);
    SetFieldColor(field, ToTColor(info->palette().color(info->backgroundRole())));
    if (loadButton()->property("Tag").toInt() == PaneOfSender(field)) loadButton()->hide();
}

void TPaneHeaders::pmCopyFilePathNameClick(QObject* sender) {
    QGuiApplication::clipboard()->setText(load_.Document().SideDisplayPath(PaneOfSender(sender)));
}

void TPaneHeaders::pmOpenContainingFolderClick(QObject* sender) {
    const int pane = PaneOfSender(sender);
    paneState_.setActivePane(viewMode_.Type(), pane);
    if (viewMode_.Type() != vtFolder) {
        files_.pmExploreFolderClick(sender);
        return;
    }
    const QString root = load_.Document().FolderRoots[size_t(pane)];
    if (!root.isEmpty() && access::FZCheckPath(access::FZNormalizedFolder(root)) == 0)
        OpenInFileManager(LocateFolder(root, true));
}

// ---- editing a path ------------------------------------------------------------

void TPaneHeaders::createFileNameFilter() {
    fnFieldFilter_ = new FileNameFieldFilter(*this, &window_.frame());
    for (QWidget* w : fileNameWidgets()) w->installEventFilter(fnFieldFilter_);
}

QLineEdit* TPaneHeaders::fileNameField(int pane) const { return line_.fileNameField(pane); }
QLabel* TPaneHeaders::infoLine(int pane) const { return line_.infoLine(pane); }
TFlatButton2* TPaneHeaders::loadButton() const { return line_.loadButton(); }

std::array<QWidget*, 5> TPaneHeaders::fileNameWidgets() const {
    return {fileNameField(1), fileNameField(2), infoLine(1), infoLine(2), loadButton()};
}

void TPaneHeaders::releaseFileNameFilter() {
    // The fields lose their focus as the window goes: that is no end of an
    // editing, and the window's state is gone by then.
    for (QWidget* w : fileNameWidgets()) w->removeEventFilter(fnFieldFilter_);
}

void TPaneHeaders::eFNClick(QObject* sender) {
    QLineEdit* field = sender == fileNameField(2) || sender == infoLine(2) ? fileNameField(2) : fileNameField(1);
    const int pane = field == fileNameField(1) ? 1 : 2;
    TFlatButton2* const load = loadButton();
    QLabel* const info = infoLine(1);
    load->SetCaption(viewMode_.Type() == vtFolder ? QStringLiteral("Load folder") : QStringLiteral("Load file"));
    const QFontMetrics fm(load->font());
    const int width = fm.horizontalAdvance(load->Caption()) + 40;
    // The button draws and takes clicks by its own size, which it scales.
    const double dpi = std::max(config::Helpers().DpiFactor, 0.01);
    load->SetWidth(int(std::lround(width / dpi)));
    load->SetHeight(int(std::lround(info->height() / dpi)));
    load->move(field->geometry().right() - load->Width() + 1, info->y() + 2);
    load->setProperty("Tag", pane);
    // A shortened path would be loaded as typed: edit the full one.
    if (field->property("HelpKeyword").toString() == QLatin1String("C")) {
        field->setText(load_.Document().SideDisplayPath(pane));
        field->setProperty("HelpKeyword", QString());
    }
    // The other field may still be in its editing: it ends first.
    if (fnEditPane_ != 0 && fnEditPane_ != pane) eFNExit(fnEditPane_ == 1 ? fileNameField(1) : fileNameField(2));
    fnEditPane_ = pane;
    commands_.clearEditShortcuts();
    load->show();
    load->raise();
    field->setProperty("FNMenu", false);
    field->setReadOnly(false);
    field->setFocus(Qt::MouseFocusReason);
    field->selectAll();
}

void TPaneHeaders::eFNExit(QObject* sender) {
    QLineEdit* field = sender == fileNameField(2) ? fileNameField(2) : fileNameField(1);
    const int pane = field == fileNameField(1) ? 1 : 2;
    if (fnEditPane_ != pane) return;
    fnEditPane_ = 0;
    line_.setEditedPath(pane, field->text());
    field->setReadOnly(true);
    field->deselect();
    loadButton()->hide();
    commands_.restoreEditShortcuts();
    showFileNames();
}

bool TPaneHeaders::eFNKeyPress(QObject* sender, int key) {
    QLineEdit* field = sender == fileNameField(2) ? fileNameField(2) : fileNameField(1);
    if (fnEditPane_ != (field == fileNameField(1) ? 1 : 2)) return false;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        line_.setEditedPath(field == fileNameField(1) ? 1 : 2, field->text());
        layout_.refocusMain();
        textView_.LoadDirect(field == fileNameField(1) ? 1 : 2);
        return true;
    }
    if (key == Qt::Key_Escape) {
        eFNExit(field);
        layout_.refocusMain();
        return true;
    }
    return false;
}

void TPaneHeaders::exitFNEdit() {
    eFNExit(fileNameField(1));
    eFNExit(fileNameField(2));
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
    const auto& stores = load_.Document();
    const bool folder = viewMode_.Type() == vtFolder;
    for (auto [pane, edit, info] : {std::tuple<int, QLineEdit*, QLabel*>{1, fileNameField(1), infoLine(1)},
                                    {2, fileNameField(2), infoLine(2)}}) {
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
        pi.forcedKind = load_.State.ForcedKinds[p];
        pi.lineEnding = stores.LineEndings[p];
        // Cut to the line's width with an ellipsis, the whole text as its hint.
        const QString line = paneInfoText(pi);
        const QString fits = info->fontMetrics().elidedText(line, Qt::ElideRight, info->contentsRect().width());
        info->setText(fits);
        info->setToolTip(fits == line ? QString() : line);
    }
}

}  // namespace tandex::ui
