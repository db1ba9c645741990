// One walk over the keys serves both directions: the load visits every key
// with the value to fill and its default, the save with the value to
// write. So the file order, which makes the load cost one comparison per
// key, cannot differ between the two.

#include "config/settings_file.h"

#include "config/app_settings.h"
#include "config/color_sets.h"
#include "config/find_settings.h"
#include "config/ini_file_access.h"
#include "config/ini_store.h"
#include "config/prg_dir.h"

#include <QHash>

#include <algorithm>
#include <exception>
#include <optional>

namespace tandex::config {

namespace {

// These are the file's section names. Each walk sets the visitor's section from them before its
// keys, and the colour-set code reads kColorSets directly.
const QString kMain = QStringLiteral("Tandex");
const QString kPrinter = QStringLiteral("Printer");
const QString kColorSets = QStringLiteral("ColorSets");
const QString kDialog = QStringLiteral("Dialog");
const QString kUpdate = QStringLiteral("Update");
const QString kLogView = QStringLiteral("LogView");
const QString kDebug = QStringLiteral("Debug");
const QString kHelp = QStringLiteral("Help");

// text + index + tail: "AFHist3PathL", "FCFoldersL[3]", "COSetName5".
QString indexed(const char* text, int i, const char* tail = "") {
    // For example, indexed("FCFoldersL[", 3, "]") gives "FCFoldersL[3]", and with no tail
    // indexed("COSetName", 5) gives "COSetName5".
    return QLatin1String(text) + QString::number(i) + QLatin1String(tail);
}

// Reads each key into the value, with the default where it is missing.
class Reader {
public:
    // The settings being filled are held only so that converter can see AFIniVersion once the walk
    // has read it.
    explicit Reader(const TAppSettings& settings) : settings_(settings) {}
    QString section;

    void operator()(const QString& key, bool& value, bool def) {
        value = IniReadBool(section, key, def);
    }
    void operator()(const QString& key, int& value, int def) {
        value = IniReadInt(section, key, def);
    }
    void operator()(const QString& key, QString& value, const QString& def) {
        value = IniReadString(section, key, def);
    }
    // A 64-bit number kept as text; a text that is none reads as 0.
    void operator()(const QString& key, qint64& value, qint64 def) {
        qint64 parsed = 0;
        // The default goes in as text, so a missing key parses back to def. A stored text that
        // does not parse gives 0, not the default.
        value =
            IniParseInt(IniReadString(section, key, QString::number(def)), 64, parsed) ? parsed : 0;
    }
    // The built-in converter entries come back with every new program
    // version (or when none was stored); otherwise the user's edits stay.
    void converter(const QString& key, QString& value, const QString& def) {
        // Compares AFIniVersion, which walkMain reads from this file before any PIConfig key, with
        // CurrentVersion(), which LoadSettings sets before the walk.
        if (settings_.AFIniVersion == CurrentVersion())
            (*this)(key, value, def);
        else
            value = def;
    }

private:
    const TAppSettings& settings_;
};

// Writes each key; after the first refusal of the store nothing more is
// written.
class Writer {
public:
    QString section;
    // Starts true, and each operator() writes only while it is still true. So the first false from
    // the store leaves the rest of the walk without effect, and buildSettingsStore reports it.
    bool ok = true;

    // The third argument is the default and is ignored here. It exists only to match the walks'
    // three-argument calls; buildSettingsStore passes the settings as their own defaults.
    void operator()(const QString& key, bool value, bool) {
        if (ok) ok = IniWriteBool(section, key, value);
    }
    void operator()(const QString& key, int value, int) {
        if (ok) ok = IniWriteInt(section, key, value);
    }
    void operator()(const QString& key, const QString& value, const QString&) {
        if (ok) ok = IniWriteString(section, key, value);
    }
    void operator()(const QString& key, qint64 value, qint64) {
        // A 64-bit value is written as decimal text, the form Reader parses back.
        if (ok) ok = IniWriteString(section, key, QString::number(value));
    }
    // Unlike Reader's converter, there is no version check: the current values are always written,
    // whatever version the file had.
    void converter(const QString& key, const QString& value, const QString& def) {
        (*this)(key, value, def);
    }
};

// The text two values of a key are compared by.
QString valueText(bool value) { return value ? QStringLiteral("1") : QStringLiteral("0"); }
// ChangeFinder stores these texts and StoredValues compares against them, so both sides of a
// comparison use one form; a bool becomes "1" or "0".
QString valueText(int value) { return QString::number(value); }
QString valueText(qint64 value) { return QString::number(value); }
const QString& valueText(const QString& value) { return value; }

// For example, section "Tandex" and key "AFH" give "Tandex/AFH", the form used in
// CommandLineSettings::given and in ChangedMainSettings' result.
QString keyPath(const QString& section, const QString& key) { return section + u'/' + key; }

// The settings before a window run's command line set its values, and the
// value it set (as text) for each key it changed, by section and key. Only
// a run that keeps them holds a copy: every start forgets them, and making
// a whole set of settings only to throw it away was a good part of a short
// run's start.
struct CommandLineSettings {
    // Set by KeepStoredSettings and cleared by ForgetCommandLineSettings; MarkCommandLineSettings
    // does nothing while it is false.
    bool kept = false;
    // The copy of AppSettings() taken before the command line set its values.
    std::optional<TAppSettings> stored;
    // Maps each key path to the command line's value as text; filled by MarkCommandLineSettings.
    QHash<QString, QString> given;
};

CommandLineSettings& commandLineSettings() {
    // One instance for the process, made on first use.
    static CommandLineSettings settings;
    return settings;
}

// Notes each key whose value is not the stored one.
class ChangeFinder {
public:
    QString section;
    // Must point to a map before a walk. A key found again overwrites its earlier text.
    QHash<QString, QString>* changed = nullptr;

    template <class T>
    void operator()(const QString& key, const T& value, const T& stored) {
        // For example, AFH 600 against a stored 480 adds "Tandex/AFH" -> "600"; equal values add
        // nothing.
        if (value != stored) changed->insert(keyPath(section, key), valueText(value));
    }
    template <class T>
    void converter(const QString& key, const T& value, const T& stored) {
        (*this)(key, value, stored);
    }
};

// Gives each key that still holds the command line's value its stored one.
class StoredValues {
public:
    QString section;
    // The map filled by MarkCommandLineSettings; it must be set before a walk.
    const QHash<QString, QString>* given = nullptr;

    template <class T>
    void operator()(const QString& key, T& value, const T& stored) {
        const auto it = given->constFind(keyPath(section, key));
        // For example, the command line set TETabSize to 8 over a stored 4. If it is still 8, it
        // gets 4 back; if the user changed it to 2 during the run, 2 stays. Keys absent from the
        // map keep their value.
        if (it != given->cend() && valueText(value) == *it) value = stored;
    }
    template <class T>
    void converter(const QString& key, T& value, const T& stored) {
        (*this)(key, value, stored);
    }
};

// The key is the member's name.
#define TDX_KEY(name) v(QStringLiteral(#name), s.name, d.name)

// Section "Tandex", in file order. s holds the values, d the defaults.
template <class V, class S>
void walkMain(V& v, S& s, const TAppSettings& d) {
    // The same template serves all four visitors: Reader and StoredValues get writable settings,
    // Writer and ChangeFinder const ones. A key added here therefore joins the load, the save and
    // both command-line comparisons at once.
    v.section = kMain;
    TDX_KEY(AFH);
    TDX_KEY(AFW);
    TDX_KEY(AFL);
    TDX_KEY(AFT);
    TDX_KEY(AFZ);
    v(QStringLiteral("AFFontName"), s.AFFont.Name, d.AFFont.Name);
    v(QStringLiteral("AFFontSize"), s.AFFont.Size, d.AFFont.Size);
    v(QStringLiteral("AFFontStyle"), s.AFFont.Style, d.AFFont.Style);
    // Must stay ahead of the PIConfig keys, because Reader::converter compares the version read
    // here.
    TDX_KEY(AFIniVersion);
    // Four keys per recent pair, such as AFHist0PathL, AFHist0PathR, AFHist0NameL and
    // AFHist0NameR.
    for (int i = 0; i < kRecentPairs; ++i) {
        auto& pair = s.AFHist[size_t(i)];
        const auto& def = d.AFHist[size_t(i)];
        v(indexed("AFHist", i, "PathL"), pair.PathL, def.PathL);
        v(indexed("AFHist", i, "PathR"), pair.PathR, def.PathR);
        v(indexed("AFHist", i, "NameL"), pair.NameL, def.NameL);
        v(indexed("AFHist", i, "NameR"), pair.NameR, def.NameR);
    }

    TDX_KEY(SUBetaVers);
    TDX_KEY(SUAutoUpdate);
    TDX_KEY(SUAutoLoad);
    TDX_KEY(SUSettingPage);

    TDX_KEY(GSStaDisp);
    TDX_KEY(GSDetailPanel);
    TDX_KEY(GSShowHints);
    TDX_KEY(GSShowHintDB);
    TDX_KEY(GSShowDiffBar);
    TDX_KEY(GSLineNr);
    TDX_KEY(GSBinaryUnits);
    TDX_KEY(GSForceMUnits);
    TDX_KEY(GSClrTmpFld);
    TDX_KEY(GSShowDPRuler);
    TDX_KEY(GSAdaptivHT);
    TDX_KEY(GSLineSelect);
    TDX_KEY(GSVWSDetail);
    TDX_KEY(GSVSettings);
    TDX_KEY(GSTNBarWidth);
    TDX_KEY(GSDateTimeFmt);
    TDX_KEY(GSGUIStyle);
    TDX_KEY(GSDetailView);
    TDX_KEY(GSTempPath);

    TDX_KEY(BKBeforeSave);
    TDX_KEY(BKBeforeCopy);
    TDX_KEY(BKUseSequence);
    TDX_KEY(BKUseFolder);
    TDX_KEY(BKFTPEnable);
    TDX_KEY(BKUseFTPFolder);
    TDX_KEY(BKArcEnable);
    TDX_KEY(BKUseArcFolder);
    TDX_KEY(BKDBOEnable);
    TDX_KEY(BKUseDBOFolder);
    TDX_KEY(BKFolder);
    TDX_KEY(BKFTPFolder);
    TDX_KEY(BKArcFolder);
    TDX_KEY(BKDBOFolder);

    TDX_KEY(CFNestedArc);
    TDX_KEY(CFCopyLines);
    TDX_KEY(CFOverwrite);
    TDX_KEY(CFDelConfig);
    TDX_KEY(CFCMConflict);
    TDX_KEY(CFCMCDefault);

    TDX_KEY(TEEnabled);
    TDX_KEY(TECurBEOL);
    TDX_KEY(TETrimWSEOL);
    TDX_KEY(TEAutoIndent);
    TDX_KEY(TEAutoHomeKey);
    TDX_KEY(TEUndoPastSav);
    TDX_KEY(TEEnableLinks);
    TDX_KEY(TELinkDblClk);
    TDX_KEY(TEFilterEna);
    TDX_KEY(TEHideLnStart);
    TDX_KEY(TEHideLnWith);
    TDX_KEY(TEHideLnEnd);
    TDX_KEY(TEHideLines);
    TDX_KEY(TEAndOr1);
    TDX_KEY(TEAndOr2);
    TDX_KEY(TENotStart);
    TDX_KEY(TENotWith);
    TDX_KEY(TENotEnd);
    TDX_KEY(TEFindCurWord);
    TDX_KEY(TEHLCurLine);
    TDX_KEY(TEMatchLFCase);
    TDX_KEY(TEVisibleWS);
    TDX_KEY(TEVisibleTAB);
    TDX_KEY(TEMarkMod);
    TDX_KEY(TETabSize);
    TDX_KEY(TEMaxColumns);
    TDX_KEY(TEGotoTL);
    TDX_KEY(TEGotoDL);
    TDX_KEY(TEGotoBL);
    TDX_KEY(TEModCol);
    TDX_KEY(TEExtEditor);
    TDX_KEY(TEExtEditor2);
    TDX_KEY(TEHideTxStart);
    TDX_KEY(TEHideTxWith);
    TDX_KEY(TEHideTxEnd);

    TDX_KEY(TCDifOnly);
    TDX_KEY(TCIgnAllBl);
    TDX_KEY(TCIgnLeadBl);
    TDX_KEY(TCIgnTrailBl);
    TDX_KEY(TCIgnCase);
    TDX_KEY(TCSelFirstDif);
    TDX_KEY(TCHoverText);
    TDX_KEY(TCShowRuler);
    TDX_KEY(TCIgnColRange);
    TDX_KEY(TCIgnEmptyLn);
    TDX_KEY(TCIgnLineCom);
    TDX_KEY(TCFPEnabled);
    TDX_KEY(TCFPIgnCase);
    TDX_KEY(TCFPEnhance);
    TDX_KEY(TCDiffDetect);
    TDX_KEY(TCIgnLnStart);
    TDX_KEY(TCIgnLnEnd);
    TDX_KEY(TCFPTime);
    TDX_KEY(TCSimilarity);
    TDX_KEY(TCIgnColumns);
    TDX_KEY(TCIgnLnComPat);
    for (int i = 0; i < kFileTypeRules; ++i) {
        v(indexed("FFTIndex[", i, "]"), s.FFTIndex[size_t(i)], d.FFTIndex[size_t(i)]);
        v(indexed("FFTFiles[", i, "]"), s.FFTFiles[size_t(i)], d.FFTFiles[size_t(i)]);
    }

    TDX_KEY(BCDetailed);
    TDX_KEY(BCDifOnly);
    TDX_KEY(BCSelFirstDif);
    TDX_KEY(BCHoverText);
    TDX_KEY(BCOffsetAddr);
    TDX_KEY(BCShowNoCtrl);
    TDX_KEY(BCShowNoExt);
    TDX_KEY(BCDynBufSize);
    TDX_KEY(BCShowRuler);
    TDX_KEY(BCHEXBytes);

    TDX_KEY(ICShowBMP);
    TDX_KEY(ICShowJPG);
    TDX_KEY(ICShowGIF);
    TDX_KEY(ICShowTIF);
    TDX_KEY(ICShowPNG);
    TDX_KEY(ICShowWMF);
    TDX_KEY(ICShowICO);
    TDX_KEY(ICDoScale);
    TDX_KEY(ICDownScale);
    TDX_KEY(ICLastFrame);
    TDX_KEY(ICSyncMove);
    TDX_KEY(ICTinted);
    TDX_KEY(ICRelaxed);
    TDX_KEY(ICOverlay);
    TDX_KEY(ICMagnifier);
    TDX_KEY(ICID);
    TDX_KEY(ICMagnify);
    TDX_KEY(ICBlend);
    TDX_KEY(ICDifTol);
    TDX_KEY(ICDVType);
    TDX_KEY(ICBOType);
    TDX_KEY(ICEqCol);
    TDX_KEY(ICTolCol);
    TDX_KEY(ICDifCol);
    TDX_KEY(ICBgCol);

    TDX_KEY(FCHScroll);
    TDX_KEY(FCDifOnly);
    TDX_KEY(FCGenLog);
    TDX_KEY(FCBGFlash);
    TDX_KEY(FCTreeView);
    TDX_KEY(FCAutoExpAll);
    TDX_KEY(FCAutoExpand);
    TDX_KEY(FCHLFldDif);
    TDX_KEY(FCFldFirst);
    TDX_KEY(FCShowSize);
    TDX_KEY(FCShowDT);
    TDX_KEY(FCShowAttr);
    TDX_KEY(FCDateTime);
    TDX_KEY(FCShowSession);
    TDX_KEY(FCShowMoreSet);
    TDX_KEY(FCAttr);
    TDX_KEY(FCIgnDST);
    TDX_KEY(FCSubDir);
    TDX_KEY(FCLimitRecScan);
    TDX_KEY(FCChkBoth);
    TDX_KEY(FCUseFPL);
    TDX_KEY(FCGraph);
    TDX_KEY(FCAutoClose);
    TDX_KEY(FCSelFirstDif);
    TDX_KEY(FCHoverText);
    TDX_KEY(FCExclSmaller);
    TDX_KEY(FCExclLarger);
    TDX_KEY(FCExclArchive);
    TDX_KEY(FCExclRdOnlyF);
    TDX_KEY(FCExclHiddenF);
    TDX_KEY(FCExclSystemF);
    TDX_KEY(FCExclRdOnlyD);
    TDX_KEY(FCExclHiddenD);
    TDX_KEY(FCExclSystemD);
    TDX_KEY(FCExclOlder);
    TDX_KEY(FCExclNewer);
    TDX_KEY(FCUseDaysAgo);
    TDX_KEY(FCOlderDays);
    TDX_KEY(FCNewerDays);
    TDX_KEY(FCOlderTS);
    TDX_KEY(FCNewerTS);
    TDX_KEY(FCSmaller);
    TDX_KEY(FCLarger);
    TDX_KEY(FCSmallerUnit);
    TDX_KEY(FCLargerUnit);
    TDX_KEY(FCBufSize);
    TDX_KEY(FCMaxDepth);
    TDX_KEY(FCContent);
    TDX_KEY(FCIgnTimeDif);
    for (int i = 0; i < kListSize; ++i) {
        const size_t k = size_t(i);
        v(indexed("FCFoldersL[", i, "]"), s.FCFoldersL[k], d.FCFoldersL[k]);
        v(indexed("FCFoldersR[", i, "]"), s.FCFoldersR[k], d.FCFoldersR[k]);
        v(indexed("FCFPLNames[", i, "]"), s.FCFPLNames[k], d.FCFPLNames[k]);
        v(indexed("FCFPLParam[", i, "]"), s.FCFPLParam[k], d.FCFPLParam[k]);
        v(indexed("FCIncMasks[", i, "]"), s.FCIncMasks[k], d.FCIncMasks[k]);
        v(indexed("FCExcMasks[", i, "]"), s.FCExcMasks[k], d.FCExcMasks[k]);
        v(indexed("FCExcFldMasks[", i, "]"), s.FCExcFldMasks[k], d.FCExcFldMasks[k]);
        v(indexed("FCSessions[", i, "]"), s.FCSessions[k], d.FCSessions[k]);
        v(indexed("FCSessData[", i, "]"), s.FCSessData[k], d.FCSessData[k]);
    }
    // The options-only session keeps its data but has no name.
    v(indexed("FCSessData[", kListSize, "]"), s.FCSessData[kListSize], d.FCSessData[kListSize]);

    TDX_KEY(CSAutoClose);
    TDX_KEY(CSNumDatBuf);
    TDX_KEY(CSGenLog);
    TDX_KEY(CSBufSize);
    TDX_KEY(CSAttr);
    TDX_KEY(CSZeroBytes);
    TDX_KEY(CSOverWrite);
    TDX_KEY(CSGraph);

    TDX_KEY(FTPHidePW);
    TDX_KEY(FTPProfIdx);
    TDX_KEY(FTPAnoEmail);
    for (int i = 0; i < kListSize; ++i)
        v(indexed("FTPProfile[", i, "]"), s.FTPProfile[size_t(i)], d.FTPProfile[size_t(i)]);

    TDX_KEY(ProxyEnable);
    TDX_KEY(ProxyIsSame);
    TDX_KEY(ProxyHttpPort);
    TDX_KEY(ProxyFtpPort);
    TDX_KEY(ProxyFtpType);
    TDX_KEY(ProxyHttpServer);
    TDX_KEY(ProxyHttpUser);
    TDX_KEY(ProxyHttpPW);
    TDX_KEY(ProxyFtpServer);
    TDX_KEY(ProxyFtpUser);
    TDX_KEY(ProxyFtpPW);

    TDX_KEY(ZIPHidePW);
    TDX_KEY(ZIPEncrypt);
    TDX_KEY(ZIPIgnFNCase);
    TDX_KEY(ZIPCompress);
    TDX_KEY(ArchivePW);
    TDX_KEY(ArchiveExt);
    for (int i = 0; i < kListSize; ++i)
        v(indexed("ZIPFiles[", i, "]"), s.ZIPFiles[size_t(i)], d.ZIPFiles[size_t(i)]);

    TDX_KEY(DBOSecret);
    TDX_KEY(DBOKey);
    for (int i = 0; i < kListSize; ++i)
        v(indexed("WEBFiles[", i, "]"), s.WEBFiles[size_t(i)], d.WEBFiles[size_t(i)]);

    TDX_KEY(PIDisableAll);
    TDX_KEY(PIConfigIdx);
    for (int i = 0; i < kListSize; ++i) {
        // The first kBuiltInConverters entries go through the visitor's converter, so a load after
        // a version change resets them; later entries are plain keys.
        const QString key = indexed("PIConfig[", i, "]");
        if (i < kBuiltInConverters)
            v.converter(key, s.PIConfig[size_t(i)], d.PIConfig[size_t(i)]);
        else
            v(key, s.PIConfig[size_t(i)], d.PIConfig[size_t(i)]);
    }

    TDX_KEY(ESErrorBox);
    TDX_KEY(ESWarnBox);
    TDX_KEY(ESUsePing);
    TDX_KEY(ESMaxPings);
    TDX_KEY(ESPingTimeOut);
    TDX_KEY(ESMaxRetry);
    TDX_KEY(ESMinRDelay);
    TDX_KEY(ESMaxRDelay);

    TDX_KEY(TSLargeFetch);
    TDX_KEY(TSShowTimes);
    TDX_KEY(PGOpt);
    TDX_KEY(PGSmoothVal);
}

template <class V, class S>
void walkPrinter(V& v, S& s, const TAppSettings& d) {
    // Section "Printer", which in the file comes after the main section and before the colour
    // sets.
    v.section = kPrinter;
    TDX_KEY(APH);
    TDX_KEY(APW);
    TDX_KEY(APL);
    TDX_KEY(APT);
    TDX_KEY(PRTPZoom);
    TDX_KEY(PRPPZoomState);
    TDX_KEY(PRLeft);
    TDX_KEY(PRTop);
    TDX_KEY(PRRight);
    TDX_KEY(PRBottom);
    TDX_KEY(PRLandscape);
    v(QStringLiteral("APFontName"), s.APFont.Name, d.APFont.Name);
    v(QStringLiteral("APFontSize"), s.APFont.Size, d.APFont.Size);
    v(QStringLiteral("APFontStyle"), s.APFont.Style, d.APFont.Style);
}

// "Dialog", "Update", "LogView", "Debug" and "Help".
template <class V, class S>
void walkWindows(V& v, S& s, const TAppSettings& d) {
    // One walk covers five sections, switching the section before each group. Moving a key between
    // groups therefore changes its section in the file.
    v.section = kDialog;
    TDX_KEY(SFL);
    TDX_KEY(SFT);
    TDX_KEY(CFL);
    TDX_KEY(CFT);
    TDX_KEY(ICL);
    TDX_KEY(ICT);
    TDX_KEY(ICW);
    TDX_KEY(ICH);
    TDX_KEY(BCL);
    TDX_KEY(BCT);
    TDX_KEY(BCW);
    TDX_KEY(BCH);
    TDX_KEY(FML);
    TDX_KEY(FMT);
    v.section = kUpdate;
    TDX_KEY(UFH);
    v.section = kLogView;
    TDX_KEY(LFH);
    TDX_KEY(LFW);
    TDX_KEY(LFL);
    TDX_KEY(LFT);
    TDX_KEY(LFSearch);
    v.section = kDebug;
    TDX_KEY(DFH);
    TDX_KEY(DFW);
    TDX_KEY(DFL);
    TDX_KEY(DFT);
    v.section = kHelp;
    TDX_KEY(HFL);
    TDX_KEY(HFT);
    TDX_KEY(HFH);
}

#undef TDX_KEY

// Builds the whole file in the INI store; false when the store refused a
// line or the building failed otherwise.
bool buildSettingsStore() {
    // Only a run with a kept snapshot and at least one changed key builds a copy; otherwise the
    // live settings are written as they are.
    const CommandLineSettings& cl = commandLineSettings();
    std::optional<TAppSettings> kept;
    if (!cl.given.isEmpty() && cl.stored) {
        // The copy starts from the current settings, and StoredValues restores in it each key
        // still holding the command line's value. AppSettings() itself stays untouched for the
        // rest of the run.
        kept.emplace(AppSettings());
        StoredValues back;
        back.given = &cl.given;
        walkMain(back, *kept, *cl.stored);
        walkPrinter(back, *kept, *cl.stored);
        walkWindows(back, *kept, *cl.stored);
    }
    // StoredValues does not walk the colour sets or COSetIdx, so they come from the copy exactly
    // as in AppSettings().
    const TAppSettings& s = kept ? *kept : AppSettings();
    Writer w;
    // Writer ignores defaults, so the settings stand in for them.
    walkMain(w, s, s);
    walkPrinter(w, s, s);
    // Colour sets go between the printer and window sections, which fixes their place in the file
    // order. The loop ends at the first refusal.
    w.section = kColorSets;
    for (int i = kFirstUserSet; i <= kLastUserSet && w.ok; ++i) {
        w(indexed("COSetName", i), s.COSetName[size_t(i)], QString());
        // A name of "-" marks an unused slot: only its name is written, and SaveColorSet runs only
        // for named sets.
        if (w.ok && s.COSetName[size_t(i)] != u"-") w.ok = SaveColorSet(i);
    }
    // Like every Writer call, this is skipped once ok is false.
    w(QStringLiteral("COSetIdx"), s.COSetIdx, 0);
    walkWindows(w, s, s);
    // The find-and-replace settings are written only after everything else succeeded, and their
    // failure fails the whole build.
    return w.ok && WriteFindReplaceSettings();
}

}  // namespace

void LoadSettings() {
    // What an earlier command line gave belongs to the settings it gave it.
    ForgetCommandLineSettings();
    TIniFileAccess& file = IniFileAccess();
    const QString root = PrgDir().GetWritableRoot();
    // The backups folder is set before any backup can be made. Failing to create it is only
    // logged, and the load goes on.
    AppBackupsFolder() = root + QStringLiteral("TDX_AppBackups/");
    if (file.MakeFolderPath(AppBackupsFolder()) != 0)
        file.Log(QStringLiteral("AD1 Cannot create folder ") + AppBackupsFolder());
    // Set before the walk, since Reader::converter compares the file's AFIniVersion with it.
    CurrentVersion() = GetProgramVersion();

    // The walks below read from the lines loaded here; any missing key takes its default.
    IniLoad(PrgDir().GetIniPath());

    // The defaults are an object separate from s, which the walk overwrites key by key.
    TAppSettings defaults(root);
    // Marks a file from before the style setting, or none at all.
    defaults.GSGUIStyle = kGuiStyleMissing;
    TAppSettings& s = AppSettings();
    Reader r(s);
    walkMain(r, s, defaults);
    // For example, a stored 50 becomes 43 and 5 becomes 10.
    s.GSTNBarWidth = std::clamp(s.GSTNBarWidth, 10, 43);
    // Runs only after walkMain has read GSTempPath.
    file.SetTempFolder(s.GSTempPath);
    // Caps at 8192, the same column limit SaveSettings uses while it builds the file.
    s.TEMaxColumns = std::min(s.TEMaxColumns, 8192);
    // No key is read for the options-only session's name, so clearing keeps it empty whatever s
    // held before this load.
    s.FCSessions[kListSize].clear();

    walkPrinter(r, s, defaults);
    // A window left of the screen could not be reached.
    if (s.APL + s.APW < 5) s.APL = 0;

    // Built-in sets are filled first. Each user slot then reads its name, with an empty or missing
    // name counting as "-", the unused mark.
    FillBuiltInColorSets(s);
    for (int i = kFirstUserSet; i <= kLastUserSet; ++i) {
        QString name = IniReadString(kColorSets, indexed("COSetName", i), QStringLiteral("-"));
        if (name.isEmpty()) name = QStringLiteral("-");
        s.COSetName[size_t(i)] = name;
        if (name != u"-")
            LoadColorSet(i);
        else
            s.ColorSets[size_t(i)] = UserColorSetDefaults();
    }
    // Such a file starts in the flat style with the "Flat Blue" colours.
    if (s.GSGUIStyle == kGuiStyleMissing) {
        // The marker comes only from the defaults, so holding it means the key was missing. The
        // style becomes 1, and COSetIdx is not read from the file.
        s.GSGUIStyle = 1;
        s.COSetIdx = kFlatBlueSet;
    } else {
        // Otherwise COSetIdx comes from the file, or 2 when it is missing.
        s.COSetIdx = IniReadInt(kColorSets, QStringLiteral("COSetIdx"), 2);
    }

    // Window places come last, matching their place after the colour sets in the file.
    walkWindows(r, s, defaults);
}

TIniSaveFailure SaveSettings() {
    TIniFileAccess& file = IniFileAccess();
    // The tab size is set to 4 and 8192 while the file is built and saved. It is set back from the
    // user's TETabSize and TEMaxColumns at the end.
    file.SetTabSize(4, 8192);
    // The store is emptied first, so only keys that the walks and colour sets write reach the
    // file.
    IniClear();
    bool built = false;
    // A std::exception thrown while building counts as a failed build; other exception types are
    // not caught here.
    try {
        built = buildSettingsStore();
    } catch (const std::exception&) {
        built = false;
    }
    TIniSaveFailure failure;
    if (built) {
        // IniSave fills failure; At stays None only when the file was written.
        IniSave(PrgDir().GetIniPath(), &failure);
        if (failure.At != TIniSaveFailure::None)
            file.Log(QStringLiteral("FI6 Settings not saved, kept ") + PrgDir().GetIniPath());
    } else {
        // A partly built file would lose every setting behind the break.
        file.Log(QStringLiteral("FI4 Settings not saved, kept ") + PrgDir().GetIniPath());
        // The partly built lines are freed and the result is marked as a write failure, though no
        // save was attempted.
        IniFreeLines();
        failure.At = TIniSaveFailure::Write;
    }
    const TAppSettings& s = AppSettings();
    file.SetTabSize(s.TETabSize, s.TEMaxColumns);
    return failure;
}

void KeepStoredSettings() {
    CommandLineSettings& cl = commandLineSettings();
    // Takes a full copy of the current settings. Earlier given keys are dropped, so the next Mark
    // starts from this snapshot.
    cl.stored = AppSettings();
    cl.given.clear();
    cl.kept = true;
}

void MarkCommandLineSettings() {
    CommandLineSettings& cl = commandLineSettings();
    // Does nothing unless KeepStoredSettings ran since the last ForgetCommandLineSettings.
    if (!cl.kept || !cl.stored) return;
    ChangeFinder finder;
    // Keys are added to given without clearing it, so a second call adds to or overwrites the
    // first call's entries.
    finder.changed = &cl.given;
    const TAppSettings& s = AppSettings();
    walkMain(finder, s, *cl.stored);
    walkPrinter(finder, s, *cl.stored);
    walkWindows(finder, s, *cl.stored);
}

// Only the main section is compared, and only the keys are returned, not their value texts.
QStringList ChangedMainSettings(const TAppSettings& a, const TAppSettings& b) {
    QHash<QString, QString> changed;
    ChangeFinder finder;
    finder.changed = &changed;
    walkMain(finder, a, b);
    QStringList keys = changed.keys();
    // Sorted because QHash keys come in no fixed order.
    keys.sort();
    return keys;
}

void ForgetCommandLineSettings() {
    CommandLineSettings& cl = commandLineSettings();
    cl.kept = false;
    cl.given.clear();
    cl.stored.reset();
}

void BackupSettingsFile(const QString& subfolder) {
    TIniFileAccess& file = IniFileAccess();
    file.SetTabSize(4, 8192);
    const QString iniPath = PrgDir().GetIniPath();
    // Reloads the file from disk into the store, replacing whatever lines it held. The backup is
    // written from these lines, not copied byte for byte.
    IniLoad(iniPath);
    const QString folder =
        subfolder.isEmpty() ? AppBackupsFolder() : AppBackupsFolder() + subfolder + u'/';
    // An unreadable settings file must not put an empty copy in place of a
    // backup made before.
    if (IniStore().IniLoaded) {
        if (file.MakeFolderPath(folder) != 0)
            file.Log(QStringLiteral("AD2 Cannot create folder ") + folder);
        else
            IniSave(folder + iniPath.mid(iniPath.lastIndexOf(u'/') + 1));
    }
    // The lines are freed whether or not the file loaded.
    IniFreeLines();
    const TAppSettings& s = AppSettings();
    // Restores the user's tab size after the fixed 4 and 8192 used while loading and saving the
    // copy.
    file.SetTabSize(s.TETabSize, s.TEMaxColumns);
}

}  // namespace tandex::config
