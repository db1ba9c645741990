/*
 * Holds window state that the whole process shares, along with small widget helpers for the main
 * window and its dialogs. The main form sits in a guarded pointer, which also gives the settings
 * layer a source for its frame that is read on demand. The title is kept beside it, and each
 * change is sent at once to that form as a private event type. The two combo-box history routines
 * share MoveToTop and ShowText; they differ in how they fold case and in whether they cap the
 * list.
 */
#include "window_helpers.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWidget>
#include <algorithm>
#include <stdexcept>
#include <string>

#include "config/services.h"
#include "config/sys_helpers.h"

namespace tandex::ui {

namespace {

QPointer<QWidget>& mainFormRef() {
    // A QPointer resets itself to null when its widget is destroyed, so MainForm never returns a
    // dangling pointer.
    static QPointer<QWidget> form;
    return form;
}

QString LowerAsciiLetters(const QString& text) {
    QString result = text;
    // Only A to Z move by 32 to a to z; every other character, accented capitals included, stays
    // as it is.
    for (QChar& c : result)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) c = QChar(c.unicode() + 32);
    return result;
}

// Per code unit, so that a folded text keeps its length.
QString LowerCodeUnits(const QString& text) {
    QString result = text;
    for (QChar& c : result)
        c = c.toLower();
    return result;
}

constexpr char frameCloseBlockerName[] = "frameCloseBlocker";

// Refuses the close requests of the window frame (its button, the window
// manager's menu and keys), as a greyed Close command does; the program's
// own close() still closes the window.
class FrameCloseBlocker : public QObject {
public:
    explicit FrameCloseBlocker(QObject* parent) : QObject(parent) {
        setObjectName(QLatin1String(frameCloseBlockerName));
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        // Only Close events from the window system are spontaneous; ignoring one and returning
        // true leaves the window open and keeps the event from reaching it.
        if (event->type() != QEvent::Close || !event->spontaneous()) return false;
        event->ignore();
        return true;
    }
};

template <class T>
T* namedChild(const QObject& owner, const QString& name, const char* kind) {
    if (T* child = owner.findChild<T*>(name)) return child;
    throw std::logic_error(std::string("no ") + kind + " named \"" + name.toStdString() + "\" in " +
                           owner.objectName().toStdString());
}

void MoveToTop(QComboBox* box, int index) {
    // Text, user data and icon are read before removeItem discards the entry; no other role of the
    // item is carried to the top.
    const QString text = box->itemText(index);
    const QVariant data = box->itemData(index);
    const QIcon icon = box->itemIcon(index);
    box->removeItem(index);
    box->insertItem(0, icon, text, data);
}

void ShowText(QComboBox* box, const QString& text) {
    // An empty box gets index -1. A non-editable box shows item 0, the entry just put there, while
    // an editable one also gets the text written over it.
    box->setCurrentIndex(box->count() > 0 ? 0 : -1);
    if (box->isEditable()) box->setEditText(text);
}

}  // namespace

void SetMainForm(QWidget* form) {
    mainFormRef() = form;
    // The lambda looks up the main form on each call, so it reports the current frame, or nothing
    // once the form is gone.
    config::SetMainFormRectSource([]() -> std::optional<QRect> {
        if (const QWidget* main = MainForm()) return main->frameGeometry();
        return std::nullopt;
    });
}

QWidget* MainForm() {
    return mainFormRef().data();
}

namespace {
QString& appTitle() {
    static QString title = QString::fromLatin1(kProgramTitle);
    return title;
}
}  // namespace

void SetAppTitle(const QString& title) {
    if (title == appTitle()) return;
    appTitle() = title;
    if (QWidget* main = MainForm()) {
        // sendEvent delivers synchronously, so the stack event outlives its handling.
        QEvent changed(AppTitleChangeEvent());
        QCoreApplication::sendEvent(main, &changed);
    }
}

QString AppTitle() {
    return appTitle();
}

QEvent::Type AppTitleChangeEvent() {
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

void AddComboHistory(QComboBox* box, const QString& text, bool caseInsensitive) {
    int found = -1;
    const QString key = caseInsensitive ? LowerAsciiLetters(text) : text;
    for (int i = 0; i < box->count() && found < 0; ++i) {
        const QString item = box->itemText(i);
        if ((caseInsensitive ? LowerAsciiLetters(item) : item) == key) found = i;
    }
    // Example: with items "b", "A" and text "a" folded, the match is at 1, so "A" moves to the top
    // while an editable box shows "a". A match at 0 changes nothing.
    if (found > 0)
        MoveToTop(box, found);
    else if (found < 0)
        box->insertItem(0, text);
    ShowText(box, text);
}

// Searches only items that exist, however large maxIndex is, and caps the
// list afterwards so that a history never grows past maxIndex + 1 items.
int UpdateComboHistory(QComboBox* box, int maxIndex, bool caseInsensitive) {
    const QString text = box->currentText();
    const QString key = caseInsensitive ? LowerCodeUnits(text) : text;
    // With maxIndex 4 and 10 items, only items 0 to 4 are searched. Text held only at item 7
    // leaves found at 5, so it is inserted at the top, and the trim to 5 items drops the older
    // copy.
    const int last = std::min(maxIndex, box->count() - 1);
    int found = maxIndex + 1;
    for (int i = 0; i <= last; ++i) {
        const QString item = box->itemText(i);
        if ((caseInsensitive ? LowerCodeUnits(item) : item) == key) {
            found = i;
            break;
        }
    }
    if (found > maxIndex)
        box->insertItem(0, text);
    else if (found > 0)
        MoveToTop(box, found);
    // At least one item stays, so the text just inserted survives a negative maxIndex.
    const int keep = std::max(maxIndex + 1, 1);
    while (box->count() > keep)
        box->removeItem(box->count() - 1);
    // Item 0 is shown as stored, so a case-insensitive match shows the list's spelling, not the
    // typed one.
    ShowText(box, box->itemText(0));
    return found;
}

int UpdateComboHistoryNoCase(QComboBox* box, int maxIndex) {
    return UpdateComboHistory(box, maxIndex, true);
}

void LockWindowRedraw(QWidget* window) {
    if (window) window->setUpdatesEnabled(false);
}

void UnlockWindowRedraw(QWidget* window, int flags) {
    if (!window) return;
    window->setUpdatesEnabled(true);
    // Only RDW_INVALIDATE, which queues a paint, and RDW_UPDATENOW, which paints before returning,
    // are read from flags.
    if (flags & RDW_INVALIDATE) window->update();
    if (flags & RDW_UPDATENOW) window->repaint();
}

void ShowMessageBoxOk(const QString& caption, const QString& text) {
    config::showMessage(caption, text, config::MsgKind::Information, config::mbOK, config::mrOk);
}

void DisableSystemMenuClose(QWidget* window) {
    if (!window) return;
    // The search covers direct children by name, so calling this again on the same window adds no
    // second filter.
    if (!window->findChild<QObject*>(QLatin1String(frameCloseBlockerName),
                                     Qt::FindDirectChildrenOnly))
        window->installEventFilter(new FrameCloseBlocker(window));  // owned by window
    // The flags already hold the hints the window type gets by default;
    // customising keeps exactly those, less the close button (a dialog
    // must not grow minimise and maximise buttons here).
    Qt::WindowFlags flags = window->windowFlags() | Qt::CustomizeWindowHint;
    flags &= ~Qt::WindowCloseButtonHint;
    // Changing the flags of a shown window hides it; show it again.
    const bool visible = window->isVisible();
    window->setWindowFlags(flags);
    if (visible) window->show();
}

QAction* NamedAction(const QObject& owner, const QString& name) {
    return namedChild<QAction>(owner, name, "menu item");
}

QMenu* NamedMenu(const QObject& owner, const QString& name) { return namedChild<QMenu>(owner, name, "menu"); }

void CopyPopupMenuItems(QMenu* target, QMenu* popup) {
    if (!target || !popup) return;
    for (QAction* source : popup->actions()) {
        auto* copy = new QAction(source->icon(), source->text(), target);  // owned by target
        // Only icon, text, data and the separator flag are copied; check state, shortcut and
        // enabled state are not.
        copy->setData(source->data());
        copy->setSeparator(source->isSeparator());
        // The copy runs the source's click handlers, which see the same tag.
        QObject::connect(copy, &QAction::triggered, source, &QAction::triggered);
        target->addAction(copy);
    }
}

QFont FontOfDesc(const config::TFontDesc& d) {
    // With no stored name, "Monospace" plus the TypeWriter hint lets the font matcher pick a
    // fixed-pitch family. A size of 0 or less becomes 1.
    QFont font(d.Name.isEmpty() ? QStringLiteral("Monospace") : d.Name);
    font.setStyleHint(QFont::TypeWriter);
    font.setPointSize(qMax(1, d.Size));
    font.setBold(d.Style & config::fsBold);
    font.setItalic(d.Style & config::fsItalic);
    font.setUnderline(d.Style & config::fsUnderline);
    font.setStrikeOut(d.Style & config::fsStrikeOut);
    return font;
}

config::TFontDesc DescOfFont(const QFont& font) {
    config::TFontDesc d;
    d.Name = font.family();
    // pointSize() is -1 for a font sized in pixels, and such a font is stored at 9 points.
    d.Size = font.pointSize() > 0 ? font.pointSize() : 9;
    d.Style = (font.bold() ? config::fsBold : 0) | (font.italic() ? config::fsItalic : 0) |
              (font.underline() ? config::fsUnderline : 0) | (font.strikeOut() ? config::fsStrikeOut : 0);
    return d;
}

}  // namespace tandex::ui
