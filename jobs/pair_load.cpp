#include "pair_load.h"

#include <QElapsedTimer>
#include <QFileInfo>

#include <fcntl.h>

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "access/access_slots.h"
#include "access/archive_paths.h"
#include "access/archive_slots.h"
#include "access/archive_options.h"
#include "access/cloud_files.h"
#include "access/error_texts.h"
#include "access/file_ops.h"
#include "access/file_times.h"
#include "access/locations.h"
#include "access/ping.h"
#include "access/text_files.h"
#include "config/app_settings.h"
#include "config/local_names.h"
#include "config/num_format.h"
#include "config/services.h"
#include "compare_bin.h"
#include "converters.h"
#include "engine/compare/inline_diff.h"
#include "engine/compare/text_compare.h"
#include "engine/pane_stores.h"
#include "engine/rows.h"
#include "engine/tab_slots.h"
#include "job_seams.h"
#include "read_checks.h"

namespace tandex::jobs {

namespace {

bool batchMode() { return commandLine().BatchMode(); }

}  // namespace

void ApplyStartSettings() {
    const auto& s = config::AppSettings();
    if (s.GSBinaryUnits)
        config::SetBinarySizeUnits(s.GSForceMUnits);
    else
        config::SetDecimalSizeUnits();
    access::FZSetArchiveOptions(s.ZIPEncrypt, s.ZIPIgnFNCase, s.ZIPCompress,
                                QStringLiteral("*.zip;*.zipx;*.tar;*.gz;*.tgz;*.jar;*.obr;*.docx;*.xlsx;*.pptx;*.zhlp;") +
                                    s.ArchiveExt,
                                s.ArchivePW);
}

void ApplyAccessSettings() {
    const auto& s = config::AppSettings();
    access::FZSetDateFormat(s.GSDateTimeFmt);
    access::FZSetTabSize(s.TETabSize, s.TEMaxColumns);
    access::FZSetTimeTolerance(s.FCIgnTimeDif, s.FCIgnDST);
    access::FZSetPingOptions(s.ESUsePing, s.ESMaxPings, s.ESPingTimeOut);
}

void ApplyLoadSettings() {
    ApplyAccessSettings();
    access::FZCloudLoadToken();
}

TPairLoadSettings TPairLoadSettings::From(const config::TAppSettings& s) {
    TPairLoadSettings settings;
    settings.UsePing = s.ESUsePing;
    settings.ErrorBox = s.ESErrorBox;
    settings.WarnBox = s.ESWarnBox;
    settings.ShowBmp = s.ICShowBMP;
    settings.ShowJpg = s.ICShowJPG;
    settings.ShowGif = s.ICShowGIF;
    settings.ShowTif = s.ICShowTIF;
    settings.ShowPng = s.ICShowPNG;
    settings.ShowWmf = s.ICShowWMF;
    settings.ShowIco = s.ICShowICO;
    settings.KindRules.Selectors = s.FFTIndex;
    settings.KindRules.Masks = s.FFTFiles;
    settings.Converters = TPlugInSettings::From(s);
    settings.HexBytes = s.BCHEXBytes;
    settings.OffsetAddresses = s.BCOffsetAddr;
    settings.DynamicBlocks = s.BCDynBufSize;
    settings.HexNoCtrl = s.BCShowNoCtrl;
    settings.HexNoExt = s.BCShowNoExt;
    settings.VisibleTabs = s.TEVisibleTAB;
    settings.TabSize = s.TETabSize;
    return settings;
}

TBinaryCompareSettings TPairLoadSettings::Binary() const {
    TBinaryCompareSettings binary;
    binary.HexBytes = HexBytes;
    binary.OffsetAddresses = OffsetAddresses;
    binary.DynamicBlocks = DynamicBlocks;
    binary.ErrorBox = ErrorBox;
    binary.WarnBox = WarnBox;
    return binary;
}

void splitPath(const QString& path, QString& folder, QString& name) {
    const qsizetype cut = path.lastIndexOf(QLatin1Char('/')) + 1;
    folder = path.left(cut);
    name = path.mid(cut);
}

// ---- the listener -------------------------------------------------------------

void TPairLoadListener::showOpenError(TPairLoad& load, int pane, const QString& path, int code) {
    load.defaultShowOpenError(pane, path, code);
}

int TPairLoadListener::settleViews(TPairLoad& load, int which) { return load.defaultSettleViews(which); }

void TPairLoadListener::calcDifferences(TPairLoad& load) { load.defaultCalcDifferences(); }

void TPairLoadListener::textCompareSwitches(TPairLoad& load, engine::TextCompareOptions& options,
                                            engine::TextLineFilter& filter) {
    options = load.Input().Options;
    filter = load.Input().LineFilter;
}

void TPairLoadListener::compareText(const QString& text) { config::progressSink().setTextLine(1, text); }
void TPairLoadListener::compareStart(qint64 total) { config::progressSink().startProgress(total); }
void TPairLoadListener::compareStep(qint64 position) { config::progressSink().setProgress(position); }

namespace {

TPairLoadListener& silentListener() {
    static TPairLoadListener listener;
    return listener;
}

}  // namespace

// Forwards what the comparison tells to the load's listener.
class TPairLoad::CompareProgress : public engine::TextCompareListener {
public:
    explicit CompareProgress(TPairLoadListener& listener) : listener_(listener) {}
    void compareText(const QString& text) override { listener_.compareText(text); }
    void compareStart(qint64 total) override { listener_.compareStart(total); }
    void compareStep(qint64 position) override { listener_.compareStep(position); }
    void compareCheckpoint() override { listener_.compareCheckpoint(); }

private:
    TPairLoadListener& listener_;
};

TPairLoad::TPairLoad(TPairLoadListener* listener, TPairLoadPolicy* policy)
    : listener_(listener ? *listener : silentListener()),
      policy_(policy ? *policy : ProgramPairPolicy()),
      ownDocument_(std::make_unique<engine::PaneStores>()),
      ownEngines_(std::make_unique<engine::TextCompareEngines>()),
      ownBinary_(std::make_unique<CompareBin>(*ownEngines_->Diff)),
      ownView_(std::make_unique<engine::TDocumentView>(*ownDocument_, *ownEngines_)),
      stores_(*ownDocument_),
      engines_(*ownEngines_),
      compare_(*engines_.Text),
      inline_(*engines_.Inline),
      binary_(*ownBinary_),
      progress_(std::make_unique<CompareProgress>(listener_)) {
    ownDocument_->InitCompareData();
}

TPairLoad::~TPairLoad() {
    // A document of its own keeps no file open past its load.
    ownDocument_->CloseSideSlot(1);
    ownDocument_->CloseSideSlot(2);
}

// ---- sources ----------------------------------------------------------------

void TPairLoad::loadPaneSource(int pane) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    opened_[p] = OpenedFile{};
    QString path = stores.SideFileName(pane);
    if (path.isEmpty() && stores.FileSizes[p] == -2 && !State.FailedPaths[p].isEmpty()) {
        path = State.FailedPaths[p];
        splitPath(path, stores.FilePaths[p], stores.FileNames[p]);
    }
    if (path.isEmpty()) {
        State.CancelFlag = true;
        return;
    }
    const auto location = access::FZClassifyPath(path);
    State.FtpLike[p] = location == access::locFtp || location == access::locSftp || location == access::locScp;

    int code = 0;
    if (stores.SideSlots[p] == engine::kNoSlot) {
        listener_.statusProgressStart(0);
        if (State.FtpLike[p]) listener_.setLoadProgressText(1, pane, path);
        int slot = engine::kNoSlot;
        // An archive named by itself is compared as the file it is; a gzip
        // or bzip2 file as its content, also as a member of an archive.
        code = access::FZOpenAsFile(path, access::twGenAccess, slot);
        stores.SideSlots[p] = slot;
    }
    const int slot = stores.SideSlots[p];
    const auto kind = code ? access::akNone : access::FZSlotAccessKind(slot);
    switch (kind) {
    case access::akFtp:
        State.ErrorOps[p] = kOpWeb;
        State.FtpLike[p] = true;
        code = access::FZSetPath(slot, path);
        break;
    case access::akArchive:
        State.ErrorOps[p] = kOpArchive;
        access::FZSetArchiveProgress(slot, [this](qint64 done) { listener_.statusProgressStep(done); });
        listener_.setLoadProgressText(2, pane, path);
        break;
    case access::akCloud:
        State.ErrorOps[p] = kOpCloud;
        listener_.setLoadProgressText(4, pane, path);
        listener_.hookRemoteProgress(pane, kind);
        break;
    case access::akHttp:
        State.ErrorOps[p] = kOpWeb;
        listener_.setLoadProgressText(3, pane, path);
        listener_.hookRemoteProgress(pane, kind);
        break;
    default:
        State.ErrorOps[p] = kOpLocal;
        break;
    }
    if (!code) code = openPaneFile(pane, slot);
    if (!code && kind == access::akFtp) listener_.hookRemoteProgress(pane, kind);
    if (!code && (kind == access::akArchive || kind == access::akCloud || kind == access::akHttp) &&
        access::FZSlotMode(slot) != access::twReadAccess) {
        // The download or the extraction happens here.
        if (kind == access::akArchive) listener_.setLoadProgressText(2, pane, path);
        if (kind == access::akCloud) listener_.setLoadProgressText(4, pane, path);
        listener_.statusProgressStart(stores.FileSizes[p]);
        code = access::FZReopen(slot, path, access::twReadAccess);
    }
    if (!code) stores.SideAccessKinds[p] = quint8(kind);
    stores.FileErrors[p] = code;
    // A transfer the user stopped is the load's cancel, not a file that
    // cannot be read: no error to show, and no path for a reload to retry.
    if (code == access::errUserAborted) State.CancelFlag = true;
    if (code && !State.CancelFlag) State.FailedPaths[p] = path;
}

int TPairLoad::openPaneFile(int pane, int slot) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    const QString path = stores.SideFileName(pane);
    int code = 0;
    for (;;) {
        code = access::FZSlotLocation(slot) == access::locShare ? access::FZCheckLocation(slot) : 0;
        if (!code) code = access::FZExists(slot);
        if (!code) {
            code = access::FZSlotAccessKind(slot) == access::akLocal
                       ? access::FZReopen(slot, path, access::twReadAccess)
                       : access::FZSetPath(slot, path);
            qint64 size = 0;
            access::FileTime time = 0;
            // Size and time alone are asked for again, in the texts of
            // their location.
            const auto kind = access::FZSlotAccessKind(slot);
            const int timeOp = kind == access::akCloud ? kOpCloud : kind == access::akHttp ? kOpWeb : 1;
            bool timeFailed = false;
            while (!code && (code = access::FZGetLastWriteTime(slot, size, time)) != 0) {
                lastReadError_ = code;
                timeFailed = true;
                if (askReadRetry(pane, timeOp)) code = 0;
            }
            if (!code) {
                stores.FileSizes[p] = size;
                stores.FileTimes[p] = time;
                noteOpened(pane, slot);
                break;
            }
            if (timeFailed) break;
        }
        if (code == 53 && input_.Settings.UsePing) break;
        lastReadError_ = code;
        if (!askReadRetry(pane, code == 2 ? 4 : 6)) break;
    }
    policy_.Errors().ResetRetries(0);
    return code;
}

void TPairLoad::noteOpened(int pane, int slot) {
    OpenedFile& opened = opened_[size_t(pane)];
    opened = OpenedFile{};
    // A member or a compressed file's content was read from the archive
    // or compressed file, as it was when the archive was loaded from it.
    if (access::FZSlotAccessKind(slot) == access::akArchive) {
        opened.Known = access::FZArchiveSource(slot, opened.Stat, opened.Name);
        return;
    }
    // Only a local file has a name of its own to look at again; its stat
    // is taken after its open, and the check looks at the name.
    const int fd = access::FZSlotHandle(slot);
    QString local;
    if (fd < 0 || !access::FZLocalPathOf(stores_.SideFileName(pane), local) || ::fstat(fd, &opened.Stat) != 0)
        return;
    opened.Name = config::LocalNameFromText(local);
    opened.Known = true;
}

int TPairLoad::changedSinceOpened(int which) const {
    for (int pane = 1; pane <= 2; ++pane) {
        const OpenedFile& opened = opened_[size_t(pane)];
        if ((which & pane) && opened.Known && changedSinceOpen(opened.Stat, AT_FDCWD, opened.Name.constData()))
            return pane;
    }
    return 0;
}

void TPairLoad::noteChangedWhileRead(int which) {
    State.ChangedWhileRead.fill(false);
    if (State.CancelFlag || Result(false).Verdict != TPairVerdict::Equal) return;
    if (const int changed = changedSinceOpened(which)) State.ChangedWhileRead[size_t(changed)] = true;
}

bool TPairLoad::askReadRetry(int pane, int operation) {
    // A cancelled load asks nothing more and tries nothing again.
    if (State.CancelFlag) return false;
    ErrorDialogServices& dlg = policy_.Errors();
    if (dlg.ErrorAnswer() == eaNoAll || dlg.RetriesExhausted(0)) return false;
    if (dlg.ErrorAnswer() == eaYesAll || !input_.Settings.ErrorBox || batchMode()) {
        dlg.RetryDelay();
    } else {
        const int answer = dlg.Ask(stores_.SideFileName(pane),
                                   access::FZErrorText(-lastReadError_, operation), false, 0, true);
        if (answer != eaYes && answer != eaYesAll) return false;
    }
    dlg.CountRetry(0);
    return true;
}

void TPairLoad::detectPaneKind(int pane) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    State.PlugInIndex[p] = -1;
    const int slot = stores.SideSlots[p];
    if (slot == engine::kNoSlot) return;
    if (!State.KeepKind) stores.FileKinds[p] = 0;
    sniffedAnsi_[p] = false;
    if (!policy_.TakeAbort() && stores.FileKinds[p] == 0) {
        int kind = 0, byRule = 0;
        if (access::FZDetectFileKind(slot, kind, byRule, input_.Settings.KindRules) == 0) {
            stores.FileKinds[p] = quint8(kind);
            State.RuleFixedKinds[p] = quint8(byRule);
            sniffedAnsi_[p] = kind == access::fkAnsi && byRule == 0;
        }
    }
    const TPlugInSettings& converters = input_.Settings.Converters;
    if ((stores.FileKinds[p] == access::fkBinary || !converters.AllOff) && isImageFile(stores.SideFileName(pane)))
        stores.FileKinds[p] = access::fkImage;
    else if (policy_.MatchConverter(pane, stores.SideFileName(pane), stores_, converters))
        stores.FileKinds[p] = access::fkPlugin;
}

void TPairLoad::removeGapLines(int pane) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    auto& lines = stores.TextLines[p];
    int count = stores.LineCount[p];
    // Each run of gaps goes in one step, from the end, so that nothing
    // still to be visited moves.
    for (int i = count - 1; i >= 0;) {
        if (!lines.IsGap(i)) {
            --i;
            continue;
        }
        int first = i;
        while (first > 0 && lines.IsGap(first - 1)) --first;
        stores.RemoveLineSlots(lines, first, i, count);
        i = first - 1;
    }
    stores.LineCount[p] = count;
}


int TPairLoad::neededPaneView(int pane) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    if (State.ForceBinary) return engine::tvBinary;
    if (stores.FileErrors[p] != 0)
        stores.FileKinds[p] = 0;
    else
        detectPaneKind(pane);
    const int kind = stores.FileKinds[p];
    return kind == access::fkBinary ? engine::tvBinary : kind == access::fkImage ? engine::tvImage : engine::tvText;
}

bool TPairLoad::isImageFile(const QString& path) const {
    const TPairLoadSettings& s = input_.Settings;
    const QString ext = QFileInfo(path).suffix().toLower();
    if (ext == QLatin1String("bmp")) return s.ShowBmp;
    if (ext == QLatin1String("jpg") || ext == QLatin1String("jpeg")) return s.ShowJpg;
    if (ext == QLatin1String("gif")) return s.ShowGif;
    if (ext == QLatin1String("tif") || ext == QLatin1String("tiff")) return s.ShowTif;
    if (ext == QLatin1String("png")) return s.ShowPng;
    if (ext == QLatin1String("wmf") || ext == QLatin1String("emf")) return s.ShowWmf;
    if (ext == QLatin1String("ico")) return s.ShowIco;
    return false;
}

int TPairLoad::reopenFtpForReading(int pane) {
    auto& stores = stores_;
    const int slot = stores.SideSlots[size_t(pane)];
    if (access::FZSlotAccessKind(slot) != access::akFtp) return 0;
    // The detection stopped its download after the start; finishing that
    // read clears the stop, so the new one brings the whole file.
    access::FZCloseFile(slot);
    return access::FZReopen(slot, stores.SideFileName(pane), access::twReadAccess);
}

void TPairLoad::defaultShowOpenError(int pane, const QString& path, int code) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    State.OpenFailed[p] = true;
    State.FailedPaths[p] = path;
    stores.FileSizes[p] = -2;
    stores.FileNames[p].clear();
    stores.FilePaths[p].clear();
    // Emptying the pane cleared the code; the memo's tab and the batch job
    // read it here.
    stores.FileErrors[p] = code;
}

// ---- reading text -------------------------------------------------------------

void TPairLoad::loadTextIntoPane(int pane, int earlierError) {
    auto& stores = stores_;
    const auto p = size_t(pane);
    policy_.Errors().Reset();
    const QString path = stores.SideFileName(pane);
    if (path.isEmpty()) return;
    const int slot = stores.SideSlots[p];
    listener_.statusProgressStart(stores.FileSizes[p]);
    listener_.setLoadProgressText(3, pane, path);
    stores.SideAccessKinds[p] = quint8(access::FZSlotAccessKind(slot));
    if (stores.FileKinds[p] == access::fkImage) {
        listener_.loadPaneImage(pane, earlierError);
        return;
    }
    if (!earlierError) earlierError = reopenFtpForReading(pane);
    // A download the user stopped is the load's cancel. Up to here the pane
    // holds what it held, and a cancel leaves it so.
    if (earlierError == access::errUserAborted) State.CancelFlag = true;
    if (State.CancelFlag) return;

    stores.ImageLoaded[p] = 0;
    State.ImageFlag = false;
    stores.BinaryMode = 0;
    State.LinesDropped[p] = true;
    stores.ResetSide(pane, false);
    if (taking_) {
        takeAheadPane(pane);
        return;
    }
    removeGapLines(1);
    removeGapLines(2);
    engine::ClearLineDifferences(stores);
    stores.LongestLine[p] = -1;

    int code = earlierError;
    int count = 0;
    bool atLimit = false;
    State.LoadCut[p] = false;
    auto& lines = stores.TextLines[p];
    // A converted pane reads the converter's output, not its own file.
    int readSlot = slot;
    bool converted = false;
    if (!earlierError && stores.FileKinds[p] == access::fkPlugin) {
        int kind = 0, result = 0;
        readSlot = plugIns().runPlugIn(pane, kind, result, stores_, input_.Settings.Converters,
                                       input_.Settings.KindRules);
        if (result != prSuccess) {
            if (result == prCancelled) State.CancelFlag = true;
            earlierError = result == prCancelled ? 0 : plugIns().openErrorCode(result);
            code = earlierError;
            readSlot = slot;
        } else {
            // The converter's output slot has its kind already.
            converted = true;
            stores.ConvertedKinds[p] = quint8(kind);
        }
    }
    if (!earlierError && !State.CancelFlag) {
        if (!converted)
            access::FZSetFileKind(readSlot, stores.FileKinds[p],
                                  sniffedAnsi_[p] && stores.FileKinds[p] == access::fkAnsi);
        const int slot = readSlot;
        qint64 bytes = 0;
        access::FZLineChunks chunks;
        // Lines equal to the other pane's share its characters, unless that
        // pane is to be read again right after this one.
        const int other = engine::PaneStores::OtherSide(pane);
        if (pane == 2 || !(State.LoadWhich & 2))
            chunks.ShareLines(stores.LineCount[size_t(other)], [&stores, other](qsizetype i) -> const QString& {
                return stores.TextLines[size_t(other)][int(i)]->Text;
            });
        const TPairReadHook& partRead = pairReadHook();
        // A file sniffed as ANSI and then taken for UTF-8 may show later that
        // it is not: the reader then starts again, as ANSI, and so does this.
        for (bool readAgain = true; readAgain;) {
            readAgain = false;
            lines.Clear();
            // A file holds at most a line per byte, and room that is never
            // filled is never touched.
            if (stores.FileSizes[p] > 0)
                lines.Reserve(int(std::min<qint64>(stores.FileSizes[p] + 1, engine::kMaxFileLines + 1)));
            count = 0;
            bytes = 0;
            atLimit = State.LoadCut[p] = false;
            stores.NoFinalBreak[p] = 0;
            for (;;) {
                QString text;
                code = access::FZReadLineChunked(slot, text, chunks);
                if ((readAgain = code == access::errReadAgain)) break;
                while (code != 0 && code != 38 && !State.CancelFlag) {
                    lastReadError_ = code;
                    if (!askReadRetry(pane, 1)) break;
                    code = access::FZReadLineChunked(slot, text, chunks);
                }
                if (code != 0 && code != 38) break;
                // The end of the data may come with a last line or without one.
                if (code == 38 && access::FZReadLineAtEnd(slot)) break;
                engine::TTextLine* line = lines.New(count);
                line->Text = std::move(text);
                line->LineNumber = count + 1;
                line->NoBreak = access::FZReadLineContinues(slot) ? 1 : 0;
                ++count;
                if (policy_.Stopped(stop_)) State.CancelFlag = true;
                bytes += line->Length() + 2;
                if (partRead) partRead(pane);
                if (count % 512 == 0 && !State.FtpLike[p]) listener_.statusProgressStep(bytes);
                if (code == 38) {
                    const access::FZLineEnd end = access::FZReadLineEnd(slot);
                    stores.NoFinalBreak[p] = end == access::FZLineEnd::LastOddByte ? 2
                                             : end == access::FZLineEnd::Last      ? 1
                                                                                   : 0;
                }
                if (code == 38 || State.CancelFlag) break;
                if (count >= engine::kMaxFileLines) {
                    atLimit = true;
                    break;
                }
            }
            // Only a file with more lines than the pane holds is cut; one
            // that ends right at the limit is whole.
            if (atLimit) {
                QString more;
                const int next = access::FZReadLine(slot, more);
                readAgain = next == access::errReadAgain;
                State.LoadCut[p] = !(next == 38 && access::FZReadLineAtEnd(slot));
            }
        }
        if (code == 38) code = 0;
        // An ANSI start may have turned out UTF-8 further on; saving keeps
        // the file's bytes in the kind it was read as.
        const int readKind = access::FZFileKind(slot);
        if (converted)
            stores.ConvertedKinds[p] = quint8(readKind);
        else if (stores.FileKinds[p] == access::fkAnsi && readKind == access::fkUtf8)
            stores.FileKinds[p] = quint8(access::fkUtf8);
        stores.LineEndings[p] = quint8(access::FZLineBreakKind(slot));
        stores.LongestLine[p] = access::FZMaxLineLength(slot);
        if (converted) access::FZClose(slot);
    }
    if (atLimit && !code && input_.Settings.WarnBox) {
        engine::TTextLine* marker = lines.New(count);
        marker->Text = engine::kMaxEntryText;
        marker->LineNumber = -1;
        ++count;
        policy_.Tell(QStringLiteral("Warning:"), engine::kMaxEntryText, config::MsgKind::Warning);
    }
    // A read the user stopped is the cancel, not an error of the file.
    if (code == access::errUserAborted) State.CancelFlag = true;
    if (State.CancelFlag || code) {
        stores.ResetSide(pane, true);
        count = 0;
        listener_.showFileNames();
        if (code && !State.CancelFlag) listener_.showOpenError(*this, pane, path, code);
    } else {
        listener_.hidePaneImage(pane);
        State.FailedPaths[p].clear();
    }
    stores.LineCount[p] = count;
    State.LoadedLineCounts[p] = count;
    stores.UpdateMaxLineCount();
}


void TPairLoad::compareBinaryPair() {
    auto& stores = stores_;
    stores.BinaryMode = 1;
    State.ImageFlag = false;
    State.LinesDropped[1] = State.LinesDropped[2] = true;
    stores.ResetSide(1, false);
    stores.ResetSide(2, false);
    listener_.hidePaneImage(1);
    listener_.hidePaneImage(2);
    stores.ImageLoaded = {0, 0, 0};
    State.LastDiffCount = binary_.CompareBinaryFiles(stores_, stores.SideFileName(1), stores.SideFileName(2), {},
                                                     input_.BinaryRowLimit, input_.Settings.Binary());
    State.BinaryCut = binary_.LimitReached();
    for (int pane = 1; pane <= 2; ++pane) {
        const auto p = size_t(pane);
        if (stores.FileErrors[p] == 0) continue;
        const QString& failed = State.FailedPaths[p];
        listener_.showOpenError(*this, pane, failed.isEmpty() ? stores.SideFileName(pane) : failed,
                                stores.FileErrors[p]);
    }
    stores.UpdateMaxLineCount();
}

// ---- a load run ahead ----------------------------------------------------------

bool TPairLoad::acceptsAhead(const TPairLoad& ahead, const QString& leftPath, const QString& rightPath) {
    const TPairLoadState& done = ahead.State;
    const auto& theirs = ahead.stores_;
    // Only a settled comparison of two whole texts stands for a load: all
    // else (a failure, a cut, a question it did not ask) is loaded again.
    if (done.CancelFlag || done.ImageFlag || done.CompareFailed || done.CompareStopped || done.CompareCut ||
        theirs.BinaryMode != 0 || ahead.compare_.TextCompareStopped())
        return false;
    for (int pane = 1; pane <= 2; ++pane) {
        const auto p = size_t(pane);
        if (done.OpenFailed[p] || done.LoadCut[p] || done.ChangedWhileRead[p] || theirs.FileErrors[p] != 0 ||
            theirs.SideAccessKinds[p] != access::akLocal || theirs.ConvertedKinds[p] != 0 ||
            !ahead.opened_[p].Known)
            return false;
    }
    // Read as this load would read them, and compared as it would compare.
    TPairLoadSettings settings = input_.Settings;
    settings.ErrorBox = settings.WarnBox = false;
    engine::TextCompareOptions options;
    engine::TextLineFilter filter;
    listener_.textCompareSwitches(*this, options, filter);
    return ahead.input_.Left == leftPath && ahead.input_.Right == rightPath && ahead.input_.Settings == settings &&
           ahead.input_.Options == options && ahead.input_.LineFilter == filter && !State.ForceBinary &&
           !State.KeepKind;
}

bool TPairLoad::aheadStillHolds() const {
    const auto& theirs = taking_->stores_;
    for (int pane = 1; pane <= 2; ++pane) {
        const auto p = size_t(pane);
        const OpenedFile &mine = opened_[p], &read = taking_->opened_[p];
        if (!mine.Known || mine.Name != read.Name || !sameFileState(mine.Stat, read.Stat)) return false;
        // The kind the start of the file gave, before the read settled it.
        if (stores_.FileErrors[p] != 0 || sniffedAnsi_[p] != taking_->sniffedAnsi_[p] ||
            (stores_.FileKinds[p] != theirs.FileKinds[p] &&
             !(sniffedAnsi_[p] && theirs.FileKinds[p] == access::fkUtf8)))
            return false;
    }
    return true;
}

void TPairLoad::takeAheadPane(int pane) {
    auto& stores = stores_;
    auto& theirs = taking_->stores_;
    const auto p = size_t(pane);
    // The rows as the comparison left them, gaps and marks included: the
    // comparison taken with them is theirs.
    stores.TextLines[p].swap(theirs.TextLines[p]);
    stores.LineCount[p] = std::exchange(theirs.LineCount[p], 0);
    theirs.UpdateMaxLineCount();
    State.LoadCut[p] = false;
    State.LoadedLineCounts[p] = taking_->State.LoadedLineCounts[p];
    stores.FileKinds[p] = theirs.FileKinds[p];
    stores.LineEndings[p] = theirs.LineEndings[p];
    stores.NoFinalBreak[p] = theirs.NoFinalBreak[p];
    stores.LongestLine[p] = theirs.LongestLine[p];
    listener_.hidePaneImage(pane);
    State.FailedPaths[p].clear();
    stores.UpdateMaxLineCount();
}

void TPairLoad::takeAheadComparison(const engine::TextCompareOptions& options) {
    auto& stores = stores_;
    const TPairLoadState& done = taking_->State;
    const engine::TextCompare& theirs = taking_->compare_;
    stores.IgnoredColumns = options.Columns;
    compare_.Counts = theirs.Counts;
    compare_.Options = theirs.Options;
    compare_.FuzzyMode = theirs.FuzzyMode;
    compare_.FuzzyStopState = theirs.FuzzyStopState;
    compare_.KeyHashTicks = theirs.KeyHashTicks;
    compare_.RecompareRequest = 0;
    compare_.Stopped = false;
    engines_.Keys->SetOptions(taking_->engines_.Keys->Options, taking_->engines_.Keys->Columns);
    State.CompareFailed = false;
    State.CompareFailure.clear();
    State.CompareStopped = false;
    State.CompareCut = false;
    State.HashTicks = done.HashTicks;
    State.InlineTicks = done.InlineTicks;
    State.LastDiffCount = done.LastDiffCount;
    listener_.textRowsCompared();
    listener_.showStatusText(QString());
}

// ---- the load of a pair ------------------------------------------------------

bool TPairLoad::loadPair(int which, const QString& leftPath, const QString& rightPath) {
    State.ChangedWhileRead.fill(false);
    tookAhead_ = false;
    // A load ahead serves this load alone, and is let go with it.
    const std::shared_ptr<TPairLoadAhead> ahead = std::move(ahead_);
    ahead_.reset();
    const struct EndTake {
        TPairLoad*& taking;
        ~EndTake() { taking = nullptr; }
    } endTake{taking_};
    if (ahead && which == 3 && !leftPath.isEmpty() && !rightPath.isEmpty()) {
        // A wait that lasts shows what it waits for, and Cancel.
        if (!ahead->Ended()) listener_.setLoadProgressText(3, 1, leftPath);
        TPairLoad* done = ahead->Wait(*this);
        // Cancelled while waiting: nothing was loaded.
        if (State.CancelFlag) return true;
        taking_ = done && ahead->ReadUnderCurrentTabs() && acceptsAhead(*done, leftPath, rightPath)
                      ? done
                      : nullptr;
    }
    for (int read = 1;; ++read) {
        const bool loaded =
            loadPairOnce(which, read == 1 ? leftPath : QString(), read == 1 ? rightPath : QString());
        if (taking_) tookAhead_ = true;
        // A read again reads the files.
        taking_ = nullptr;
        if (!loaded) return false;
        // Only "equal" needs the files to be what was read: a change
        // (an editor's save by rename, a part rewritten after it was read)
        // makes a pair that read alike differ, or not, as they are now.
        if (State.CancelFlag || Result(false).Verdict != TPairVerdict::Equal) return true;
        // Each read opens the files it compares afresh and notes only those.
        const int changed = changedSinceOpened(3);
        if (!changed) return true;
        if (read == kPairReads) {
            State.ChangedWhileRead[size_t(changed)] = true;
            return true;
        }
        // The next read opens both names afresh.
        stores_.CloseSideSlot(1);
        stores_.CloseSideSlot(2);
    }
}

bool TPairLoad::loadPairOnce(int which, const QString& leftPath, const QString& rightPath) {
    auto& stores = stores_;
    opened_.fill(OpenedFile{});
    State.OpenFailed.fill(false);
    State.LinesDropped.fill(false);
    State.BinaryCut = false;
    for (int pane = 1; pane <= 2; ++pane) {
        if (!(which & pane)) continue;
        const QString& path = pane == 1 ? leftPath : rightPath;
        if (!path.isEmpty()) splitPath(path, stores.FilePaths[size_t(pane)], stores.FileNames[size_t(pane)]);
        State.ForcedKinds[size_t(pane)] = false;
        loadPaneSource(pane);
        // Cancelled: the other pane's location is not even opened.
        if (State.CancelFlag) break;
    }
    const int binary = listener_.settleViews(*this, which);
    if (taking_ && (binary != 0 || State.CancelFlag || !aheadStillHolds())) taking_ = nullptr;
    if (binary < 0) {
        stores.CloseSideSlot(1);
        stores.CloseSideSlot(2);
        return false;
    }
    if (binary && !State.CancelFlag) {
        // The binary comparison reads both files again; the pane not loaded
        // now had its slot closed at the end of the load before.
        if (!stores.SinglePaneView)
            for (int pane = 1; pane <= 2; ++pane)
                if (!(which & pane) && stores.SideSlots[size_t(pane)] == engine::kNoSlot &&
                    !stores.SideFileName(pane).isEmpty())
                    loadPaneSource(pane);
        if (!State.CancelFlag) {
            compareBinaryPair();
            listener_.binaryRowsCompared();
        }
    } else if (!State.CancelFlag) {
        if (which & 1) loadTextIntoPane(1, stores.FileErrors[1]);
        if (!State.CancelFlag && (which & 2)) loadTextIntoPane(2, stores.FileErrors[2]);
        if (!State.CancelFlag) compareLoaded();
    }
    // Cancelled once lines were let go: what the panes showed is gone, and
    // a pane being loaded has the new file's name over whatever it holds.
    // They are empty again; a cancel before leaves every pane as it was.
    if (State.CancelFlag && (State.LinesDropped[1] || State.LinesDropped[2]))
        for (int pane = 1; pane <= 2; ++pane)
            if ((which & pane) || State.LinesDropped[size_t(pane)]) stores.ResetSide(pane, true);
    return true;
}

int TPairLoad::defaultSettleViews(int which) {
    std::array<int, 3> needed{};
    for (int pane = 1; pane <= 2 && !State.CancelFlag; ++pane)
        if (which & pane) needed[size_t(pane)] = neededPaneView(pane);
    if (which == 3 && (State.ForceBinary || needed[1] != needed[2])) {
        State.ForceBinary = true;
        needed[1] = needed[2] = engine::tvBinary;
    }
    const int view = needed[which == 2 ? 2 : 1];
    if (view == engine::tvImage) return -1;
    // The stores hold the lines of that view from now on.
    auto& stores = stores_;
    stores.FolderMode = 0;
    stores.BinaryMode = view == engine::tvBinary ? 1 : 0;
    return binaryNeeded(which);
}

int TPairLoad::binaryNeeded(int which) {
    auto& stores = stores_;
    if (State.ForceBinary) return 1;
    const int k1 = stores.FileKinds[1], k2 = stores.FileKinds[2];
    if (stores.FileErrors[1] || stores.FileErrors[2]) {
        if (k1 == 0) stores.FileKinds[1] = quint8(k2);
        if (k2 == 0) stores.FileKinds[2] = quint8(k1);
        return 0;
    }
    const bool oneBinary = k1 == access::fkBinary || k2 == access::fkBinary;
    const int loaded = which == 1 ? k1 : k2;
    return oneBinary && (which == 3 || loaded == access::fkBinary) ? 1 : 0;
}

void TPairLoad::compareLoaded() {
    auto& stores = stores_;
    stores.UpdateMaxLineCount();
    State.LastDiffCount = 0;
    if (State.ImageFlag) {
        listener_.compareLoadedImages();
        return;
    }
    const bool comparing = !stores.FileNames[1].isEmpty() && !stores.FileNames[2].isEmpty() && !State.CancelFlag &&
                           !stores.SinglePaneView;
    listener_.textRowsLoaded(comparing);
    if (comparing) listener_.calcDifferences(*this);
}

TPairLoadResult TPairLoad::Run(const TPairLoadInput& input) {
    input_ = input;
    State.CompareCut = false;
    State.CompareFailed = false;
    State.CompareFailure.clear();
    State.CompareStopped = false;
    State.CancelFlag = policy_.BeginRun(stop_);
    State.LoadWhich = 3;
    State.LastDiffCount = 0;
    // Two pictures by their names go to the window before anything is
    // fetched: that load would fetch them again.
    auto& stores = stores_;
    TPairLoadResult needsWindow;
    needsWindow.Verdict = TPairVerdict::NeedsWindow;
    if (isImageFile(input.Left) && isImageFile(input.Right)) return needsWindow;
    if (!loadPair(3, input.Left, input.Right)) return needsWindow;
    // A cancelled load leaves no count.
    if (State.CancelFlag) State.LastDiffCount = 0;
    TPairLoadResult found = Result(input.ListRows);
    stores.CloseSideSlot(1);
    stores.CloseSideSlot(2);
    return found;
}

TPairLoadResult TPairLoad::Result(bool listRows) const {
    const auto& stores = stores_;
    TPairLoadResult r;
    r.Binary = stores.BinaryMode != 0;
    r.Images = State.ImageFlag;
    r.Differences = State.LastDiffCount;
    r.CompareCut = State.CompareCut;
    r.CompareFailed = !r.Binary && State.CompareFailed;
    r.CompareFailure = r.CompareFailed ? State.CompareFailure : QString();
    // A load cancelled (a converter or a question answered with Cancel)
    // compared nothing: like a stopped comparison, no verdict.
    r.CompareStopped = State.CancelFlag || (!r.Binary && State.CompareStopped);
    r.BinaryCut = State.BinaryCut;
    for (int side = 1; side <= 2; ++side)
        r.OpenErrors[size_t(side)] = State.OpenFailed[size_t(side)] ? stores.FileErrors[size_t(side)] : 0;
    r.ChangedWhileRead = State.ChangedWhileRead;
    NoteBinaryFailure(r, binary_);
    r.Verdict = PairVerdict(State.OpenFailed, r);
    CollectPairRows(r, listRows, stores_, input_.Settings);
    return r;
}

void CollectPairRows(TPairLoadResult& r, bool listRows, const engine::PaneStores& stores,
                     const TPairLoadSettings& settings) {
    for (int side = 1; side <= 2; ++side) {
        const auto p = size_t(side);
        r.RowCounts[p] = stores.LineCount[p];
        if (!r.Binary) continue;
        // The last line holding bytes, within the side's rows.
        const auto& lines = stores.BinaryLines[p];
        for (int i = std::min(stores.LineCount[p], lines.StoredSize()) - 1; i >= 0; --i) {
            if (lines.IsGap(i)) continue;
            r.LastOffsets[p] = lines[i]->Offset;
            break;
        }
    }
    if (!listRows) return;
    for (int i = 0; i < stores.MaxLineCount;) {
        TPairRow row;
        row.Index = i;
        if (r.Binary) {
            // Plain lines facing plain lines never differ: a run at a time.
            const int runEnd = std::min({stores.BinaryLines[1].PlainRunEnd(i), stores.BinaryLines[2].PlainRunEnd(i),
                                         stores.MaxLineCount});
            if (runEnd > i) {
                i = runEnd;
                continue;
            }
            const engine::TBinLine left = stores.BinaryLines[1][i], right = stores.BinaryLines[2][i];
            ++i;
            if (!left.Differs && !right.Differs) continue;
            for (int side = 1; side <= 2; ++side) {
                const engine::TBinLine line = side == 1 ? left : right;
                TPairRowSide& out = row.Sides[size_t(side)];
                out.Present = !line.Gap;
                if (!out.Present) continue;
                out.Number = line.Offset;
                out.Text = QString::fromLatin1(line.HexText(settings.HexNoCtrl, settings.HexNoExt));
            }
        } else {
            const engine::TTextLine* left = stores.TextLines[1][i];
            const engine::TTextLine* right = stores.TextLines[2][i];
            ++i;
            if (!left->Differs && !right->Differs) continue;
            for (int side = 1; side <= 2; ++side) {
                const engine::TTextLine* line = side == 1 ? left : right;
                TPairRowSide& out = row.Sides[size_t(side)];
                out.Present = !line->Gap;
                if (!out.Present) continue;
                out.Continues = stores.IsContinuationLine(side, row.Index);
                out.Number = line->LineNumber < 0 ? line->LineNumber : stores.FileLineNumber(side, row.Index);
                out.Text = line->Text;
            }
        }
        r.Rows.push_back(std::move(row));
    }
}

void NoteBinaryFailure(TPairLoadResult& r, const CompareBin& binary) {
    if (!r.Binary || !binary.Failed()) return;
    r.BinaryFailed = true;
    r.BinaryFailure = binary.FailureText();
}

TPairVerdict PairVerdict(const std::array<bool, 3>& failed, const TPairLoadResult& r) {
    if (failed[1]) return TPairVerdict::LeftFailed;
    if (failed[2]) return TPairVerdict::RightFailed;
    // What was read of a file that changed meanwhile is not the file.
    if (r.ChangedWhileRead[1] || r.ChangedWhileRead[2]) return TPairVerdict::Different;
    // A comparison that failed counted nothing: neither equal nor different.
    if (r.CompareFailed && !r.Images) return TPairVerdict::Unsettled;
    // Nor did one that was stopped.
    if (r.CompareStopped && !r.Images) return TPairVerdict::Unsettled;
    if (r.Differences != 0) return TPairVerdict::Different;
    // Nothing differed in the rows the comparison holds, yet the files go
    // on past them, or a binary comparison stopped before they ended: that
    // is no verdict, and never "equal".
    return (r.CompareCut || r.BinaryFailed) && !r.Images ? TPairVerdict::Unsettled : TPairVerdict::Equal;
}

QStringList DifferingRowLines(const TPairLoadResult& result, const TPairLoadInput& input) {
    // The rows the view lists: a text view hides what its line filter
    // matches.
    std::vector<const TPairRow*> shown;
    const engine::TextLineFilter& filter = input.LineFilter;
    for (const TPairRow& row : result.Rows) {
        if (!result.Binary && filter.Hides(row.Sides[1].Present ? row.Sides[1].Text : QString(),
                                           row.Sides[2].Present ? row.Sides[2].Text : QString(), true, false))
            continue;
        shown.push_back(&row);
    }
    // The number column is as wide as the largest number the view shows.
    const bool offsets = input.Settings.OffsetAddresses;
    qint64 largest = 0;
    if (result.Binary) {
        for (int side = 1; side <= 2; ++side) {
            if (offsets) largest = std::max(largest, result.LastOffsets[size_t(side)]);
            else largest = std::max<qint64>(largest, result.RowCounts[size_t(side)]);
        }
    } else {
        // The last numbered row holds the largest line number.
        for (auto it = shown.rbegin(); it != shown.rend() && largest == 0; ++it)
            for (int side = 1; side <= 2; ++side)
                if ((*it)->Sides[size_t(side)].Present) largest = std::max(largest, (*it)->Sides[size_t(side)].Number);
    }
    const int width = engine::LineNumberWidth(largest, result.Binary && offsets ? 16 : 10);
    const QString blank(width, u' ');
    QStringList lines;
    for (int n = 0; n < result.Differences; ++n) {
        const TPairRow* row = n < int(shown.size()) ? shown[size_t(n)] : nullptr;
        for (int side = 1; side <= 2; ++side) {
            QString number, text;
            if (row) {
                const TPairRowSide& s = row->Sides[size_t(side)];
                // A row that carries on a long line has no number in the
                // view, whose row above shows it; listed alone, it takes its
                // line's number, or a difference there would say no line.
                if (!s.Present)
                    number = blank;
                else if (result.Binary)
                    number = (offsets ? QString::number(s.Number, 16).toUpper() : QString::number(row->Index + 1))
                                 .rightJustified(width, u' ');
                else
                    number = QString::number(s.Number).rightJustified(width, u' ');
                if (s.Present)
                    text = result.Binary ? s.Text
                                         : engine::ShownLineText(s.Text, input.Settings.VisibleTabs,
                                                                 input.Settings.TabSize);
            }
            lines << QString::number(side) + QStringLiteral(": ") + number + QStringLiteral(": ") + text;
        }
    }
    return lines;
}

// ---- comparison run ---------------------------------------------------------------

bool TPairLoad::compareTexts(const engine::TextCompareOptions& options, const engine::TextLineFilter& filter) {
    auto& stores = stores_;
    auto& tc = compare_;
    State.CompareCut = false;
    if (stores.MaxLineCount <= 0) return false;
    if (taking_) {
        takeAheadComparison(options);
        return true;
    }
    listener_.showStatusText(QStringLiteral("Calculating hashes..."));
    listener_.statusProgressStart(qint64(stores.LineCount[1]) + stores.LineCount[2]);

    QElapsedTimer clock;
    clock.start();
    // The columns the rows are compared without, which the panes mark.
    stores.IgnoredColumns = options.Columns;
    State.CompareFailed = false;
    State.CompareFailure.clear();
    State.CompareStopped = false;
    tc.Listener = progress_.get();
    tc.StopFlag = &stop_;
    struct ListenerGuard {
        engine::TextCompare& tc;
        ~ListenerGuard() {
            tc.Listener = nullptr;
            tc.StopFlag = nullptr;
        }
    } listenerGuard{tc};
    // A comparison that failed left no counts of its own: what the counters
    // hold is an earlier run's, or nothing, and never the verdict "equal".
    // The flag says so; an exception that gives no reason is told as a run
    // that failed for none the program knows.
    const auto fail = [&](const QString& why) {
        State.CompareFailed = true;
        State.CompareFailure =
            why.isEmpty() ? access::FZErrorText(-access::errInvalidFunction, access::eoNone) : why;
        tc.Counts = engine::TextCompareCounts{};
        policy_.Tell(QStringLiteral("Error"), State.CompareFailure, config::MsgKind::Error);
    };
    try {
        tc.CompareTextFiles(stores.Sides(), options);
    } catch (const std::exception& e) {
        // Rows past the limit are the cut's to tell.
        if (tc.Counts.RecordCount > engine::kMaxFileLines)
            policy_.Tell(QStringLiteral("Error"), QString::fromStdString(e.what()),
                         config::MsgKind::Error);
        else
            fail(dynamic_cast<const std::bad_alloc*>(&e)
                     ? access::FZErrorText(-access::errNotEnoughMemory, access::eoNone)
                     : QString::fromLocal8Bit(e.what()));
    } catch (...) {
        fail(QString());
    }
    State.CompareCut = State.LoadCut[1] || State.LoadCut[2] || tc.Counts.RecordCount > engine::kMaxFileLines;
    State.HashTicks = clock.nsecsElapsed();

    // A stopped comparison counted nothing: no count, and no verdict.
    State.CompareStopped = tc.TextCompareStopped();
    State.LastDiffCount = State.CompareStopped ? 0 : tc.GetDifferentLineCount();
    listener_.textRowsCompared();

    if (!stores.SinglePaneView && options.InlineDetail != engine::idNone && !State.CompareStopped) {
        listener_.showStatusText(QStringLiteral("Calculating line differences..."));
        clock.restart();
        // Every row that differs and that the hide-lines filter keeps.
        auto& inl = inline_;
        for (int i = 0; i < stores.MaxLineCount; ++i) {
            engine::TTextLine* left = stores.TextLines[1][i];
            engine::TTextLine* right = stores.TextLines[2][i];
            if (!left->Differs && !right->Differs) continue;
            if (filter.Hides(left->Text, right->Text, true, false)) continue;
            inl.CompareLinePair(engine::PlainLineText(left->Text), engine::PlainLineText(right->Text), left, right,
                                options);
        }
        State.InlineTicks = clock.nsecsElapsed();
    }
    listener_.showStatusText(QString());
    return true;
}

}  // namespace tandex::jobs
