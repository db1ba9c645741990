/*
 * Shows a fixed-size properties dialog for one file or folder path and writes back the user's
 * edits. Execute resets the state and shows the dialog with a wait cursor while it opens the path
 * into slot_ and fills the widgets through ShowFile or ShowFolder. It then records the loaded
 * name, attributes and picker times as baselines, hides the dialog and runs it modally. On OK,
 * applyChanges compares the widgets against those baselines and writes attributes, then a rename,
 * then times, reporting each success through the On... callbacks. Every edit signal goes to
 * cbReadOnlyClick, which loading_ mutes while the dialog is being filled.
 */
#include "file_properties.h"

#include "config/local_names.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QTimeEdit>
#include <QTimer>
#include <cerrno>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/folder_totals.h"
#include "access/local_files.h"
#include "access/locations.h"
#include "config/num_format.h"
#include "config/services.h"
#include "config/sys_helpers.h"
#include "ui/main/form_layout.h"


namespace tandex::ui {

namespace {

using access::FileTime;

constexpr int kOpProperties = 19;
constexpr TColor kWaitColor = 27112;
constexpr TColor kBlack = 0x000000;
constexpr TColor kRed = 0x0000FF;
// Attribute bit masks kept in attributes_. cbReadOnlyClick and showAttributes map them to and from
// the four check boxes, and ShowFolder strips kAttrArchive from folder totals.
constexpr quint32 kAttrArchive = 0x20, kAttrReadOnly = 0x1, kAttrHidden = 0x2, kAttrSystem = 0x4;
// Separator used to split a path into name and location, and to join them back on rename.
const QChar kSeparator = QLatin1Char('/');

// Horizontal sunken line spanning the dialog's inner width at the scaled height y.
QFrame* MakeBevel(QWidget* parent, const char* name, int y) {
    auto* bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::HLine);
    bevel->setFrameShadow(QFrame::Sunken);
    bevel->setGeometry(ScaledRect(12, y, 376, 2));
    return bevel;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, const QRect& geometry) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setGeometry(geometry);
    return edit;
}

QCheckBox* MakeCheckBox(QWidget* parent, const char* name, const char* caption, const QRect& geometry) {
    auto* box = new QCheckBox(QLatin1String(caption), parent);
    box->setObjectName(QLatin1String(name));
    box->setGeometry(geometry);
    return box;
}

// The part of path inside an archive file ("/sub/f.txt"); empty when the
// path does not run through one.
QString InnerArchivePath(const QString& path) {
    QString inner;
    if (access::FZFindArchiveInPath(path, 0)) access::FZArchiveInnerPath(path, inner);
    return inner;
}

}  // namespace

// Sizes below 1024 are shown as a plain grouped number. From 1024 up the styled formatter is used,
// with " (" and " Bytes)" as its prefix and suffix.
QString PropertiesSizeText(qint64 bytes) {
    if (bytes < 1024) return config::Int64ToGroupedStr(bytes, 0, true);
    config::TNumStyle style;
    style.Kind = 5;
    style.Prefix = QStringLiteral(" (");
    style.Suffix = QStringLiteral(" Bytes)");
    return config::FormatInt64Styled(bytes, style);
}

// Both counts are grouped the same way and always labelled Files and Folders.
QString PropertiesContainsText(qint64 files, qint64 folders) {
    return config::Int64ToGroupedStr(files, 0, true) + QStringLiteral(" Files, ") +
           config::Int64ToGroupedStr(folders, 0, true) + QStringLiteral(" Folders");
}

// Returns an empty string when the name is acceptable, otherwise the warning text that
// applyChanges shows. Checks run in order: empty, then "." or "..", then any "/" or NUL character,
// so "a/b" gets the slash message.
QString CheckNewFileName(const QString& name) {
    if (name.isEmpty()) return QStringLiteral("The name must not be empty.");
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("\"%1\" cannot be used as a file name.").arg(name);
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)))
        return QStringLiteral("A file name must not contain \"/\":\n%1").arg(name);
    return {};
}

// Builds every widget at fixed scaled positions; Execute later decides which of them are visible
// and enabled.
TfProperties::TfProperties(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName(QStringLiteral("fProperties"));
    setWindowTitle(QStringLiteral(" Properties "));
    setFixedSize(config::ScaleDpi(400), config::ScaleDpi(360));

    struct Title {
        QLabel** label;
        const char* name;
        const char* caption;
        int y;
    };
    // Each title label sits at x 12 with width 82, so the value widgets start at x 96 on the same
    // row.
    const Title titles[] = {{&lNameTit, "lNameTit", "Name:", 16},
                            {&lLocationTit, "lLocationTit", "Location:", 42},
                            {&lSizeTit, "lSizeTit", "Size:", 82},
                            {&lTypeTit, "lTypeTit", "Type:", 104},
                            {&lContainsTit, "lContainsTit", "Contains:", 126},
                            {&lCreatedTit, "lCreatedTit", "Created:", 164},
                            {&lModifiedTit, "lModifiedTit", "Modified:", 192},
                            {&lAccessedTit, "lAccessedTit", "Accessed:", 220},
                            {&lAttributesTit, "lAttributesTit", "Attributes:", 258}};
    for (const Title& t : titles) {
        *t.label = MakeFormLabel(this, t.name, ScaledRect(12, t.y, 82, 17));
        (*t.label)->setText(QLatin1String(t.caption));
    }

    // Caps the typed file name at 255 characters.
    eName = MakeEdit(this, "eName", ScaledRect(96, 13, 292, 22));
    eName->setMaxLength(255);
    // The location is borderless read-only text, so it can be selected but not edited.
    eLocation = MakeEdit(this, "eLocation", ScaledRect(96, 42, 292, 17));
    eLocation->setReadOnly(true);
    eLocation->setFrame(false);
    eLocation->setStyleSheet(QStringLiteral("background: transparent;"));
    Bevel1 = MakeBevel(this, "Bevel1", 70);

    lSize = MakeFormLabel(this, "lSize", ScaledRect(96, 82, 292, 17));
    lType = MakeFormLabel(this, "lType", ScaledRect(96, 104, 200, 17));
    lContains = MakeFormLabel(this, "lContains", ScaledRect(96, 126, 292, 17));
    // Shares the Type row, to the right of lType; Execute shows it only when an abort was
    // requested during loading.
    lAborted = MakeFormLabel(this, "lAborted", ScaledRect(300, 104, 88, 17), true);
    lAborted->setText(QStringLiteral("Aborted!"));
    lAborted->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    SetLabelColor(lAborted, kRed);
    // lError covers the Size, Type and Contains rows; showError hides those value widgets so the
    // message appears in their place.
    lError = MakeFormLabel(this, "lError", ScaledRect(12, 82, 376, 64));
    lError->setWordWrap(true);
    SetLabelColor(lError, kRed);
    Bevel2 = MakeBevel(this, "Bevel2", 152);

    // Dates use the current locale's long format, and times show hours, minutes and seconds.
    const QString longDate = QLocale().dateFormat(QLocale::LongFormat);
    struct Picker {
        QDateEdit** date;
        QTimeEdit** time;
        const char* dateName;
        const char* timeName;
        int y;
    };
    const Picker pickers[] = {{&dCreated, &tCreated, "dCreated", "tCreated", 161},
                              {&dModified, &tModified, "dModified", "tModified", 189},
                              {&dAccessed, &tAccessed, "dAccessed", "tAccessed", 217}};
    for (const Picker& p : pickers) {
        *p.date = new QDateEdit(this);
        (*p.date)->setObjectName(QLatin1String(p.dateName));
        (*p.date)->setGeometry(ScaledRect(96, p.y, 200, 22));
        (*p.date)->setDisplayFormat(longDate);
        (*p.date)->setCalendarPopup(true);
        *p.time = new QTimeEdit(this);
        (*p.time)->setObjectName(QLatin1String(p.timeName));
        (*p.time)->setGeometry(ScaledRect(302, p.y, 86, 22));
        (*p.time)->setDisplayFormat(QStringLiteral("HH:mm:ss"));
        // The date and time edits, the check boxes and the name field all route to
        // cbReadOnlyClick, the single change handler.
        connect(*p.date, &QDateEdit::dateChanged, this, [this] { cbReadOnlyClick(); });
        connect(*p.time, &QTimeEdit::timeChanged, this, [this] { cbReadOnlyClick(); });
    }
    Bevel3 = MakeBevel(this, "Bevel3", 248);

    cbReadOnly = MakeCheckBox(this, "cbReadOnly", "Read-only", ScaledRect(96, 257, 140, 19));
    cbHidden = MakeCheckBox(this, "cbHidden", "Hidden", ScaledRect(244, 257, 140, 19));
    cbArchive = MakeCheckBox(this, "cbArchive", "Archive", ScaledRect(96, 279, 140, 19));
    cbSystem = MakeCheckBox(this, "cbSystem", "System", ScaledRect(244, 279, 140, 19));
    for (QCheckBox* box : {cbArchive, cbReadOnly, cbHidden, cbSystem})
        connect(box, &QCheckBox::toggled, this, [this] { cbReadOnlyClick(); });
    connect(eName, &QLineEdit::textChanged, this, [this] { cbReadOnlyClick(); });
    Bevel4 = MakeBevel(this, "Bevel4", 306);

    fbOk = new TFlatButton2(this);
    fbOk->setObjectName(QStringLiteral("fbOk"));
    fbOk->move(config::ScaleDpi(204), config::ScaleDpi(320));
    fbOk->SetCaption(QStringLiteral("OK"));
    // Execute treats modal result 1 as OK, and only that result triggers applyChanges; Cancel's 2
    // skips it.
    fbOk->SetModalResult(1);
    fbCancel = new TFlatButton2(this);
    fbCancel->setObjectName(QStringLiteral("fbCancel"));
    fbCancel->move(config::ScaleDpi(300), config::ScaleDpi(320));
    fbCancel->SetCaption(QStringLiteral("Cancel"));
    fbCancel->SetModalResult(2);
    for (TFlatButton2* b : {fbOk, fbCancel}) {
        b->SetWidth(88);
        b->SetHeight(27);
        b->SetFlatStyle(FS_SHOWBORDER);
    }
    // Besides its modal result, Cancel asks the access layer to abort all running operations.
    // Execute enables it while loading and disables it when loading ends, and any later edit
    // enables it again through cbReadOnlyClick.
    fbCancel->OnClick = [this](QObject*) { bCancelClick(); };

    tWait = new QTimer(this);
    tWait->setObjectName(QStringLiteral("tWait"));
    // Each 500 ms tick advances the waiting dots drawn by tWaitTimer.
    tWait->setInterval(500);
    connect(tWait, &QTimer::timeout, this, [this] { tWaitTimer(); });
}

// Releases a slot that is still open, so a dialog destroyed before Execute's own close does not
// keep it.
TfProperties::~TfProperties() {
    if (slot_ != access::FZNoSlot) access::FZClose(slot_);
}

void TfProperties::bCancelClick() {
    access::FZAbortAll();
}

// Ignores signals while loading_ is set, so filling the widgets is not taken as an edit. After
// loading it marks a change, re-enables Cancel and rebuilds each of the four bits from its check
// box, leaving any other bits in attributes_ as loaded.
void TfProperties::cbReadOnlyClick() {
    if (loading_) return;
    changed_ = true;
    fbCancel->SetEnabled(true);
    const std::pair<QCheckBox*, quint32> bits[] = {
        {cbArchive, kAttrArchive}, {cbReadOnly, kAttrReadOnly}, {cbHidden, kAttrHidden}, {cbSystem, kAttrSystem}};
    for (const auto& [box, bit] : bits) {
        if (box->isChecked())
            attributes_ |= bit;
        else
            attributes_ &= ~bit;
    }
}

void TfProperties::tWaitTimer() {
    // The tag property holds the dot count and cycles through 1 to 10. From 1 it goes 2, 3, … 10,
    // then 10 % 10 + 1 wraps back to 1.
    int n = tWait->property("tag").toInt() % 10 + 1;
    tWait->setProperty("tag", n);
    const QString dots(n, QLatin1Char('.'));
    lSize->setText(QStringLiteral("Please wait ... calculating size ") + dots);
    lContains->setText(QStringLiteral("and counting files and folders ") + dots);
}

// Hides or shows every value row, title and bevel, but not the name, location or error label, so
// an error message can take over the middle of the dialog.
void TfProperties::setValuesVisible(bool visible) {
    for (QWidget* w : std::initializer_list<QWidget*>{
             lSizeTit, lTypeTit, lCreatedTit, lModifiedTit, lAccessedTit, lContainsTit, lAttributesTit, lSize,
             lType, lContains, dCreated, dModified, dAccessed, tCreated, tModified, tAccessed, cbArchive,
             cbReadOnly, cbHidden, cbSystem, Bevel2, Bevel3})
        w->setVisible(visible);
}

void TfProperties::setPickersEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{dCreated, dModified, dAccessed, tCreated, tModified, tAccessed})
        w->setEnabled(enabled);
}

void TfProperties::setCheckBoxesEnabled(bool enabled) {
    for (QCheckBox* box : {cbArchive, cbReadOnly, cbHidden, cbSystem}) box->setEnabled(enabled);
}

// Fills and runs the dialog for one path and returns the modal result, 1 for OK. The tag is passed
// back unchanged to every callback. folder selects ShowFolder and also stops applyChanges from
// renaming.
int TfProperties::Execute(QPoint position, int tag, const QString& path, bool folder) {
    // Clears any earlier abort, so FZAbortRequested after loading reflects only this run.
    access::FZResetAbort();
    lError->hide();
    tag_ = tag;
    folder_ = folder;
    path_ = path;
    changed_ = false;
    loading_ = true;

    // A file is looked for as it is only inside an archive; a local one is
    // reopened for reading below.
    bool detectArchives = !InnerArchivePath(path_).isEmpty();
    // Folders are normalised and always opened with archive detection.
    if (folder) {
        access::FZNormalizeFolder(path_);
        detectArchives = true;
    }

    // Everything starts read-only and disabled; ShowFile and ShowFolder enable only what the
    // location lets the user change.
    setValuesVisible(true);
    setPickersEnabled(false);
    setCheckBoxesEnabled(false);
    eName->setReadOnly(true);
    lAborted->hide();
    fbOk->SetEnabled(false);
    fbCancel->SetEnabled(true);
    const bool flat = config::FlatLook() != 0;
    for (TFlatButton2* b : {fbOk, fbCancel}) {
        b->SetFlat(flat);
        b->ResetSize();
    }


    eName->clear();
    eLocation->clear();
    lSize->setText(QStringLiteral("Please wait ... "));
    lContains->clear();
    SetLabelColor(lSize, kWaitColor);
    SetLabelColor(lContains, kWaitColor);
    // Shown non-modally during loading so the wait texts and animated dots are visible while
    // events are processed.
    move(position);
    show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    QCoreApplication::processEvents();
    // The whole dialog, frame included, stays inside the work area of the
    // screen it opens on; the frame is known once the dialog is shown.
    QScreen* screen = QGuiApplication::screenAt(position);
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(position, size());
    const QSize frame = frameGeometry().size().expandedTo(size());
    // Example: a work area 1920 wide starting at x 0, with a frame 420 wide at x 1800, gives
    // min(1800, 1500) = 1500, so the dialog moves left to fit. The outer qMax keeps it from
    // crossing the left or top edge.
    const int left = qMax(area.left(), qMin(position.x(), area.right() + 1 - frame.width()));
    const int top = qMax(area.top(), qMin(position.y(), area.bottom() + 1 - frame.height()));
    move(left, top);

    int result = access::FZOpen(path_, access::twGenAccess, detectArchives, slot_);
    // The access kind is read from the slot only when opening succeeded.
    kind_ = result == 0 ? access::FZSlotAccessKind(slot_) : 0;
    if (result)
        showError(result);
    else if (folder)
        ShowFolder();
    else
        ShowFile();

    // Success, failure and abort all end here, returning the labels to black.
    SetLabelColor(lSize, kBlack);
    SetLabelColor(lContains, kBlack);
    // lAborted appears when Cancel aborted the loading; ShowFolder then shows whatever totals were
    // gathered.
    lAborted->setVisible(access::FZAbortRequested());
    // These are the baselines for applyChanges and applyTimes. The picker values as shown are
    // compared later, not loadedTimes_, so a time counts as changed only when the user changed a
    // picker.
    loadedAttributes_ = attributes_;
    loadedName_ = eName->text();
    for (int i = 0; i < 3; ++i) shownTimes_[size_t(i)] = pickerTime(i);
    // OK becomes available, and Cancel stays disabled until an edit re-enables it.
    fbOk->SetEnabled(true);
    fbCancel->SetEnabled(false);
    changed_ = false;
    loading_ = false;
    QApplication::restoreOverrideCursor();
    // Hidden so that exec shows it again as a modal dialog at the position set above.
    hide();

    const int modalResult = exec();
    // Changes are written only on OK, and only while the path is still open in a slot.
    if (modalResult == 1 && slot_ != access::FZNoSlot) applyChanges();
    // Closing saves a changed archive: its failure is the changes' failure.
    if (slot_ != access::FZNoSlot) {
        if (const int r = access::FZClose(slot_)) access::FZErrorText(r, kOpProperties);
    }
    // Reset so the destructor does not close the slot a second time.
    slot_ = access::FZNoSlot;
    return modalResult;
}

// Replaces the value rows with the error text; the code is negated before FZErrorText is asked for
// the message.
void TfProperties::showError(int code) {
    setValuesVisible(false);
    lError->setText(access::FZErrorText(-code, kOpProperties));
    lError->show();
}

void TfProperties::showTimes(FileTime created, FileTime modified, FileTime accessed) {
    // Keeps the raw stamps so applyTimes can write unchanged ones back as loaded. Index 0 is
    // created, 1 modified and 2 accessed, the order that pickerTime and applyTimes also use.
    loadedTimes_ = {created, modified, accessed};
    const std::pair<QDateEdit*, QTimeEdit*> pairs[] = {
        {dCreated, tCreated}, {dModified, tModified}, {dAccessed, tAccessed}};
    for (int i = 0; i < 3; ++i) {
        const QDateTime time = access::FZFileTimeToDateTime(loadedTimes_[size_t(i)]);
        pairs[i].first->setDate(time.date());
        pairs[i].second->setTime(time.time());
    }
}

void TfProperties::showAttributes() {
    cbArchive->setChecked(attributes_ & kAttrArchive);
    cbReadOnly->setChecked(attributes_ & kAttrReadOnly);
    cbHidden->setChecked(attributes_ & kAttrHidden);
    cbSystem->setChecked(attributes_ & kAttrSystem);
}

QDateTime TfProperties::pickerTime(int which) const {
    const std::pair<QDateEdit*, QTimeEdit*> pairs[] = {
        {dCreated, tCreated}, {dModified, tModified}, {dAccessed, tAccessed}};
    // which must be 0, 1 or 2; the picker pair is combined as a local date and time.
    return QDateTime(pairs[which].first->date(), pairs[which].second->time(), Qt::LocalTime);
}

void TfProperties::ShowFile() {
    // A file is never a root, so applyChanges may write its attributes.
    root_ = false;
    lType->setText(QStringLiteral("File"));
    eName->setReadOnly(false);
    lContainsTit->hide();
    lContains->clear();
    lContains->hide();
    if (kind_ == access::akLocal) {
        if (const int r = access::FZReopen(slot_, path_, access::twReadAccess)) {
            showError(r);
            return;
        }
    }

    // Example: "/home/a/f.txt" splits into name "f.txt" and location "/home/a". A path without "/"
    // gives cut -1, so the whole path becomes the name and the location is empty.
    const int cut = path_.lastIndexOf(kSeparator);
    eName->setText(path_.mid(cut + 1));
    eLocation->setText(cut < 0 ? QString() : path_.left(cut));

    qint64 size = 0;
    FileTime modified = 0, created = 0, accessed = 0;
    // attributes_ is filled directly by FZGetFileDetails, and the check boxes then mirror it.
    attributes_ = 0;
    if (const int r = access::FZGetFileDetails(slot_, size, modified, attributes_, created, accessed)) {
        showError(r);
        return;
    }
    lSize->setText(PropertiesSizeText(size));
    showTimes(created, modified, accessed);
    showAttributes();

    // Local files: the birth time cannot be set, nor can the hidden bit
    // (it is the leading "."), and the archive and system bits have no
    // meaning. Archive members keep only a modified time.
    dModified->setEnabled(true);
    tModified->setEnabled(true);
    // Sources other than local files get all four boxes unless they are FTP. The created picker is
    // never enabled for a file.
    if (kind_ == access::akLocal) {
        dAccessed->setEnabled(true);
        tAccessed->setEnabled(true);
        cbReadOnly->setEnabled(true);
    } else {
        setCheckBoxesEnabled(kind_ != access::akFtp);
    }
}

void TfProperties::ShowFolder() {
    // Starts the dots animation at one dot; it runs until the totals are in.
    tWait->setProperty("tag", 1);
    tWait->start();
    // root_ is true when the path is its own root. A root gets no editable times or attributes,
    // and applyChanges never writes its attributes.
    root_ = access::FZPathRoot(path_) == path_;
    lType->setText(root_ ? QStringLiteral("Root") : QStringLiteral("Folder"));
    eName->setReadOnly(true);
    lContainsTit->show();
    lContains->show();

    // Example: "/data/photos/" loses one trailing "/" to become "/data/photos", giving name
    // "photos" and location "/data". For "/" the trimmed string is empty, so both fields stay
    // empty. The name is capped at 100 characters.
    QString trimmed = path_;
    if (trimmed.endsWith(kSeparator)) trimmed.chop(1);
    const int cut = trimmed.lastIndexOf(kSeparator);
    eName->setText(trimmed.mid(cut + 1).left(100));
    eLocation->setText(cut < 0 ? QString() : trimmed.left(cut));

    access::TFZFolderTotals totals;
    int result = 0;
    // counting_ and OnCounting bracket the walk, so other code can tell that a count is running.
    counting_ = true;
    if (OnCounting) OnCounting(true);
    // Local folders are totalled from their path and archive folders from their inner path through
    // the open slot; any other kind ends with a fixed error code.
    if (kind_ == access::akLocal)
        result = access::FZLocalFolderTotals(path_, totals);
    else if (kind_ == access::akArchive)
        result = access::FZRemoteFolderTotals(slot_, InnerArchivePath(path_), totals);
    // Network sources: FTP and cloud folders are walked by their location.
    else if (kind_ == access::akFtp || kind_ == access::akCloud)
        result = access::FZRemoteFolderTotals(slot_, path_, totals);
    else
        result = 10;
    counting_ = false;
    if (OnCounting) OnCounting(false);
    tWait->stop();
    // An abort is not treated as an error: the partial totals are shown, and Execute then reveals
    // lAborted.
    if (result && !access::FZAbortRequested()) {
        showError(result);
        return;
    }

    lSize->setText(PropertiesSizeText(totals.Bytes));
    lContains->setText(PropertiesContainsText(totals.Files, totals.Folders));
    showTimes(totals.CreationTime, totals.LastWriteTime, totals.LastAccessTime);
    // The archive bit is dropped from a folder's attributes, so that box never shows checked for a
    // folder.
    attributes_ = totals.Attributes & ~kAttrArchive;
    showAttributes();
    if (root_) return;

    // A time the location does not keep cannot be edited.
    const std::pair<QDateEdit*, QTimeEdit*> pairs[] = {
        {dCreated, tCreated}, {dModified, tModified}, {dAccessed, tAccessed}};
    // Example: a local folder with all three stamps set gets modified and accessed editable, but
    // not created. An archive or cloud folder gets only modified, and only when it is nonzero. FTP
    // gets none.
    for (int i = 0; i < 3; ++i) {
        bool editable = loadedTimes_[size_t(i)] != 0;
        if (i == kCreated && kind_ == access::akLocal) editable = false;
        if (i != kModified && kind_ != access::akLocal) editable = false;
        if (kind_ == access::akFtp) editable = false;
        pairs[i].first->setEnabled(editable);
        pairs[i].second->setEnabled(editable);
    }
    // Only local folders can toggle read-only; the other boxes stay disabled.
    cbReadOnly->setEnabled(kind_ == access::akLocal);
}

void TfProperties::applyChanges() {
    // Attributes are written only when changed and never for a root; the callback reports the new
    // bits only after a successful write.
    if (!root_ && attributes_ != loadedAttributes_) {
        if (const int r = access::FZSetAttributes(slot_, attributes_))
            access::FZErrorText(r, kOpProperties);
        else if (OnAttributesChanged)
            OnAttributesChanged(tag_, attributes_);
    }

    const QString name = eName->text();
    // Folders are never renamed here, even though their name field shows a name.
    if (!folder_ && name != loadedName_) {
        const QString refusal = CheckNewFileName(name);
        if (!refusal.isEmpty()) {
            config::showMessage(windowTitle().trimmed(), refusal, config::MsgKind::Warning);
        } else {
            // Joined from the shown location, so the file stays in its folder; a name that yields
            // the old path causes no rename.
            const QString newPath = access::FZJoinPath(eLocation->text(), name, kSeparator);
            if (newPath != path_) {
                if (const int r = access::FZRename(slot_, newPath)) {
                    access::FZErrorText(r, kOpProperties);
                } else {
                    // The time stamps below are written to the file under
                    // its new name.
                    path_ = newPath;
                    if (const int c = access::FZClose(slot_)) access::FZErrorText(c, kOpProperties);
                    slot_ = access::FZNoSlot;
                    // The slot is reopened on the new path so the stamps below reach the renamed
                    // file; archive detection is requested only for non-local sources.
                    access::FZOpen(path_, access::twGenAccess, kind_ != access::akLocal, slot_);
                    if (OnRenamed) OnRenamed(tag_, name);
                }
            }
        }
    }
    // Times are applied last, after any rename, and are attempted even when the attribute write or
    // the rename failed.
    applyTimes();
}

void TfProperties::applyTimes() {
    // times starts as the loaded stamps, and only the changed entries are replaced, so sources
    // that take all three stamps get the unchanged ones back as loaded.
    std::array<bool, 3> differs{};
    std::array<FileTime, 3> times = loadedTimes_;
    bool any = false;
    for (int i = 0; i < 3; ++i) {
        const QDateTime shown = pickerTime(i);
        differs[size_t(i)] = shown != shownTimes_[size_t(i)];
        if (differs[size_t(i)]) times[size_t(i)] = access::FZDateTimeToFileTime(shown);
        any = any || differs[size_t(i)];
    }
    if (!any) return;

    int result = 0;
    if (kind_ == access::akLocal) {
        // Only the stamps the user changed are written: the others keep
        // every digit the file system holds. The birth time cannot be set.
        QString local;
        // Uses the local form of the path when one exists, and removes one trailing "/" except
        // from "/" itself.
        if (!access::FZLocalPathOf(path_, local)) local = path_;
        if (local.endsWith(kSeparator) && local.size() > 1) local.chop(1);
        const timespec stamps[2] = {
            differs[kAccessed] ? access::FZTimespecOf(times[kAccessed]) : timespec{0, UTIME_OMIT},
            differs[kModified] ? access::FZTimespecOf(times[kModified]) : timespec{0, UTIME_OMIT}};
        // Flags 0 follows symbolic links, so a link's target receives the stamps; a failure is
        // mapped from errno for this path.
        if (::utimensat(AT_FDCWD, config::LocalNameFromText(local).constData(), stamps, 0) != 0)
            result = access::FZCodeForPath(errno, local);
    } else if (slot_ != access::FZNoSlot) {
        result = access::FZSetFileTime(slot_, times[kCreated], times[kAccessed], times[kModified]);
    } else {
        // Without an open slot a non-local source cannot be written, and this is reported as an
        // invalid handle.
        result = access::errInvalidHandle;
    }
    if (result) {
        access::FZErrorText(result, kOpProperties);
        return;
    }
    // Only a change to the modified time is reported to the caller.
    if (differs[kModified] && OnTimeChanged) OnTimeChanged(tag_, times[kModified]);
}

}  // namespace tandex::ui
