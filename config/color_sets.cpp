/*
 * Holds the forty colours of every built-in colour set, and the defaults of a user set, in one
 * table, kColors. A row's number is the colour's index within a TColorSet, and its key names that
 * colour in the settings file. FillBuiltInColorSets copies the built-in sets from the table's
 * columns into the settings. User sets are read from and written to a section named after the
 * set's current name. System colours come from an installable source, with fixed fallbacks when
 * none is set, and are read only when user defaults are built.
 */
#include "config/color_sets.h"

#include "config/ini_store.h"
#include "config/prg_dir.h"

#include <array>

namespace tandex::config {

namespace {

// Packs the channels as 0x00BBGGRR, red in the low byte: rgb(0, 0, 255) gives 0x00FF0000, the form
// the settings file stores.
constexpr quint32 rgb(int r, int g, int b) {
    return quint32(r) | quint32(g) << 8 | quint32(b) << 16;
}

// In the user-set defaults only: take the system colour's value when the
// default is used (a reference would follow later palette changes, which
// these defaults do not).
constexpr quint32 kReadSysColor = 0x40000000;
// Marks a user default as "read the system colour": sysColor(5) gives 0x40000005.
// UserColorSetDefaults spots the 0x40 top byte and puts SystemColor of the low byte in its place.
constexpr quint32 sysColor(int index) {
    return kReadSysColor | quint32(index);
}

// One colour across all sets: key is its name in the settings file, builtIn holds its value for
// each built-in column, and user is the default a user set gets when the key is missing.
struct ColorRow {
    const char16_t* key;
    quint32 builtIn[6];  // sets 0, 1, 2, 3, 4 and 10
    quint32 user;
};

// Row order fixes each colour's index in a TColorSet and in ColorKeyName, so inserting or moving a
// row shifts every colour that is stored by index.
constexpr ColorRow kColors[kColorsPerSet] = {
    {u"TextColL",
     {rgb(0, 0, 255), rgb(0, 0, 255), rgb(0, 0, 204), rgb(0, 0, 168), rgb(0, 0, 157), rgb(0, 0, 0)},
     rgb(0, 0, 255)},
    {u"TextColR",
     {rgb(0, 128, 0), rgb(0, 129, 0), rgb(0, 121, 0), rgb(0, 85, 0), rgb(0, 113, 0), rgb(0, 0, 0)},
     rgb(0, 128, 0)},
    {u"TextBgCol",
     {rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255), rgb(255, 255, 255),
      rgb(255, 255, 255), rgb(255, 255, 255)},
     sysColor(scWindow)},
    {u"DiffCol",
     {rgb(216, 0, 0), rgb(216, 0, 0), rgb(216, 0, 0), rgb(216, 0, 0), rgb(216, 0, 0),
      rgb(216, 0, 0)},
     rgb(255, 0, 0)},
    {u"DiffBgCol",
     {rgb(255, 230, 230), rgb(255, 230, 230), rgb(255, 230, 230), rgb(255, 230, 230),
      rgb(255, 230, 230), rgb(255, 230, 230)},
     rgb(192, 192, 192)},
    {u"LNumCol",
     {rgb(84, 84, 84), rgb(93, 93, 93), rgb(94, 94, 94), rgb(35, 35, 35),
      rgb(255, 255, 255), rgb(114, 114, 114)},
     rgb(128, 128, 128)},
    {u"LNumBgCol",
     {rgb(200, 200, 200), rgb(221, 214, 185), rgb(191, 219, 255), rgb(204, 153, 153),
      rgb(91, 91, 91), rgb(248, 248, 248)},
     sysColor(scScrollBar)},
    {u"SelLnCol",
     {rgb(47, 47, 47), rgb(59, 59, 0), rgb(59, 59, 0), rgb(255, 255, 0), rgb(0, 0, 0),
      rgb(59, 59, 0)},
     SysColorRef(scHighlightText)},
    {u"SelLnBgCol",
     {rgb(51, 153, 255), rgb(125, 163, 223), rgb(125, 163, 223), rgb(128, 64, 64),
      rgb(180, 180, 180), rgb(125, 163, 223)},
     sysColor(scHighlight)},
    {u"HeadLnCol",
     {rgb(0, 0, 0), rgb(0, 0, 128), rgb(0, 0, 128), rgb(0, 0, 128), rgb(255, 255, 255),
      rgb(0, 0, 0)},
     rgb(0, 0, 0)},
    {u"HeadLnBgCol",
     {rgb(240, 240, 240), rgb(221, 214, 183), rgb(206, 222, 238), rgb(204, 153, 153),
      rgb(83, 83, 83), rgb(255, 255, 255)},
     SysColorRef(scBtnFace)},
    {u"StatLnCol",
     {rgb(0, 0, 0), rgb(0, 0, 128), rgb(0, 0, 128), rgb(0, 0, 128), rgb(0, 0, 85), rgb(0, 0, 0)},
     rgb(0, 0, 0)},
    {u"StatLnBgCol",
     {rgb(240, 240, 240), rgb(235, 231, 214), rgb(206, 222, 238), rgb(234, 213, 213),
      rgb(125, 125, 125), rgb(255, 255, 255)},
     SysColorRef(scBtnFace)},
    {u"EditLnCol",
     {rgb(0, 0, 0), rgb(0, 0, 140), rgb(0, 0, 140), rgb(0, 0, 140), rgb(0, 0, 0), rgb(0, 0, 0)},
     rgb(0, 0, 0)},
    // On a mid grey nothing but black reads: "Dark Night" lays its details
    // on a light field, where the difference colour, the marks of blanks and
    // fills and the lines' text all show as they are meant to.
    {u"EditLnBgCol",
     {rgb(240, 240, 240), rgb(221, 215, 183), rgb(191, 219, 255), rgb(204, 153, 153),
      rgb(240, 240, 240), rgb(255, 255, 255)},
     SysColorRef(scBtnFace)},
    {u"TBStartCol",
     {rgb(240, 240, 240), rgb(221, 215, 183), rgb(191, 219, 255), rgb(255, 128, 128),
      rgb(160, 160, 160), rgb(0, 128, 192)},
     SysColorRef(scBtnFace)},
    {u"TBEndCol",
     {rgb(160, 160, 160), rgb(170, 150, 113), rgb(99, 142, 200), rgb(91, 0, 0), rgb(15, 15, 15),
      rgb(0, 128, 192)},
     SysColorRef(scBtnShadow)},
    {u"SplitterCol",
     {rgb(226, 226, 226), rgb(255, 255, 225), rgb(206, 222, 238), rgb(237, 220, 220),
      rgb(174, 174, 174), rgb(224, 224, 224)},
     SysColorRef(scInfoBk)},
    {u"AddBgCol",
     {rgb(218, 255, 218), rgb(218, 255, 218), rgb(218, 255, 218), rgb(218, 255, 218),
      rgb(218, 255, 218), rgb(218, 255, 218)},
     rgb(192, 255, 192)},
    {u"DelBgCol",
     {rgb(218, 218, 255), rgb(218, 218, 255), rgb(218, 218, 255), rgb(218, 218, 255),
      rgb(218, 218, 255), rgb(218, 218, 255)},
     rgb(192, 192, 255)},
    {u"SelTxtCol",
     {rgb(47, 47, 47), rgb(59, 59, 0), rgb(59, 59, 0), rgb(255, 255, 0), rgb(0, 0, 0),
      rgb(55, 55, 55)},
     SysColorRef(scHighlightText)},
    {u"SelTxtBgCol",
     {rgb(51, 153, 255), rgb(125, 163, 223), rgb(125, 163, 223), rgb(128, 64, 64),
      rgb(180, 180, 180), rgb(151, 183, 230)},
     sysColor(scHighlight)},
    {u"SelFldCol",
     {rgb(79, 79, 79), rgb(81, 81, 0), rgb(81, 81, 0), rgb(81, 81, 0), rgb(0, 0, 0),
      rgb(55, 55, 55)},
     SysColorRef(scHighlightText)},
    {u"SelFldBgCol",
     {rgb(192, 192, 192), rgb(192, 192, 192), rgb(192, 192, 192), rgb(192, 192, 192),
      rgb(192, 192, 192), rgb(192, 192, 192)},
     rgb(192, 192, 192)},
    {u"ModFldCol",
     {rgb(145, 34, 255), rgb(145, 34, 255), rgb(145, 34, 255), rgb(145, 34, 255), rgb(145, 34, 255),
      rgb(0, 0, 255)},
     rgb(145, 34, 255)},
    {u"ModFldBgCol",
     {rgb(255, 240, 240), rgb(255, 240, 240), rgb(255, 240, 240), rgb(255, 240, 240),
      rgb(255, 240, 240), rgb(255, 240, 240)},
     rgb(255, 230, 230)},
    {u"SelMateBgCol",
     {rgb(240, 240, 240), rgb(244, 242, 234), rgb(232, 241, 255), rgb(247, 242, 225),
      rgb(240, 240, 240), rgb(232, 241, 255)},
     rgb(240, 240, 240)},
    {u"TNBarBgCol",
     {rgb(228, 228, 228), rgb(235, 231, 214), rgb(222, 233, 243), rgb(230, 202, 202),
      rgb(167, 167, 167), rgb(255, 255, 255)},
     rgb(206, 222, 238)},
    {u"TNBarSlCol",
     {rgb(177, 177, 177), rgb(199, 189, 137), rgb(149, 194, 255), rgb(190, 124, 124),
      rgb(115, 115, 115), rgb(191, 219, 255)},
     SysColorRef(scActiveCaption)},
    {u"OrphanedCol",
     {rgb(128, 0, 0), rgb(128, 0, 0), rgb(128, 0, 0), rgb(128, 0, 0), rgb(128, 0, 0),
      rgb(128, 0, 0)},
     rgb(128, 0, 0)},
    {u"TabBarCol",
     {rgb(240, 240, 240), rgb(244, 242, 234), rgb(232, 241, 255), rgb(237, 220, 220),
      rgb(207, 207, 207), rgb(255, 255, 255)},
     SysColorRef(scBtnFace)},
    {u"TabActCol",
     {rgb(128, 128, 128), rgb(170, 150, 113), rgb(94, 142, 215), rgb(128, 64, 64),
      rgb(115, 115, 115), rgb(0, 128, 192)},
     SysColorRef(scGradientActiveCaption)},
    {u"TabInActCol",
     {rgb(223, 223, 223), rgb(221, 215, 191), rgb(202, 223, 255), rgb(226, 197, 197),
      rgb(190, 190, 190), rgb(255, 255, 255)},
     rgb(224, 224, 224)},
    {u"TabActTxtCol",
     {rgb(23, 23, 23), rgb(51, 51, 0), rgb(40, 40, 0), rgb(255, 255, 0), rgb(255, 255, 255),
      rgb(12, 12, 12)},
     rgb(0, 0, 255)},
    {u"TabInActTxtCol",
     {rgb(99, 99, 99), rgb(93, 93, 93), rgb(87, 87, 87), rgb(86, 86, 86), rgb(75, 75, 75),
      rgb(87, 87, 87)},
     rgb(64, 64, 64)},
    {u"RulerTxtCol",
     {rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0), rgb(0, 0, 0), rgb(212, 212, 212), rgb(0, 0, 0)},
     rgb(0, 0, 0)},
    {u"RulerBgCol",
     {rgb(255, 255, 255), rgb(240, 237, 225), rgb(232, 241, 255), rgb(255, 230, 230),
      rgb(92, 92, 92), rgb(255, 255, 255)},
     rgb(192, 192, 192)},
    {u"IgnTxtCol",
     {rgb(114, 114, 114), rgb(114, 114, 114), rgb(114, 114, 114), rgb(114, 114, 114),
      rgb(114, 114, 114), rgb(99, 99, 99)},
     rgb(128, 128, 128)},
    {u"IgnBgCol",
     {rgb(248, 248, 248), rgb(248, 248, 248), rgb(248, 248, 248), rgb(248, 248, 248),
      rgb(248, 248, 248), rgb(224, 224, 224)},
     rgb(248, 248, 248)},
    {u"HLCurLineCol",
     {rgb(255, 255, 230), rgb(255, 255, 202), rgb(255, 255, 230), rgb(255, 255, 230),
      rgb(255, 255, 230), rgb(255, 255, 225)},
     rgb(248, 248, 248)},
};

// Indexed by the same column as ColorRow::builtIn.
const char16_t* const kBuiltInNames[6] = {u"Dull Silver", u"Desert Sand", u"Sky Blue",
                                          u"Mars Storm",  u"Dark Night",  u"Flat Blue"};

// Maps a set number to its column in the table: sets below kFirstUserSet keep their number,
// kFlatBlueSet takes column 5, and any other set, such as a user set, gives -1, which every caller
// here treats as "not built in".
int builtInColumn(int set) {
    if (set >= 0 && set < kFirstUserSet) return set;
    if (set == kFlatBlueSet) return 5;
    return -1;
}

// Built on the first call, so a source installed before any colour is read is the one used; while
// it is empty, SystemColor falls back to its own values.
SystemColorSource& systemColorSource() {
    static SystemColorSource source;
    return source;
}

// The section holding the set names under keys COSetName0 to COSetName10; each set's colours live
// in a section of their own.
const QString kColorSets = QStringLiteral("ColorSets");

}  // namespace

// An index outside 0..39 gives an empty name.
QString ColorKeyName(int color) {
    if (color < 0 || color >= kColorsPerSet) return QString();
    return QString::fromUtf16(kColors[color].key);
}

void SetSystemColorSource(SystemColorSource source) {
    systemColorSource() = std::move(source);
}

// A source that has been set answers every index by itself; otherwise the switch serves, and an
// index it does not list reads as black, 0x00000000.
quint32 SystemColor(int index) {
    if (const auto& source = systemColorSource()) return source(index);
    switch (index) {
        case scWindow:
            return rgb(255, 255, 255);
        case scScrollBar:
            return rgb(200, 200, 200);
        case scHighlight:
            return rgb(0, 120, 215);
        case scHighlightText:
            return rgb(255, 255, 255);
        case scBtnFace:
            return rgb(240, 240, 240);
        case scBtnShadow:
            return rgb(160, 160, 160);
        case scInfoBk:
            return rgb(255, 255, 225);
        case scActiveCaption:
            return rgb(153, 180, 209);
        case scGradientActiveCaption:
            return rgb(185, 209, 234);
        default:
            return rgb(0, 0, 0);
    }
}

// Empty for any set that has no built-in column.
QString BuiltInColorSetName(int set) {
    const int column = builtInColumn(set);
    return column < 0 ? QString() : QString::fromUtf16(kBuiltInNames[column]);
}

// A set with no built-in column comes back with all forty entries zero.
TColorSet BuiltInColorSet(int set) {
    TColorSet colors{};
    const int column = builtInColumn(set);
    if (column < 0) return colors;
    for (int c = 0; c < kColorsPerSet; ++c)
        colors[size_t(c)] = kColors[c].builtIn[column];
    return colors;
}

// Example: TextBgCol's user default is sysColor(scWindow); with no source set, this yields
// rgb(255, 255, 255), that is 0x00FFFFFF. Entries without the 0x40 top byte, plain rgb values and
// the SysColorRef ones alike, are copied unchanged.
TColorSet UserColorSetDefaults() {
    TColorSet colors{};
    for (int c = 0; c < kColorsPerSet; ++c) {
        const quint32 v = kColors[c].user;
        colors[size_t(c)] = (v & 0xFF000000) == kReadSysColor ? SystemColor(int(v & 0xFF)) : v;
    }
    return colors;
}

// Only the built-in sets get names and colours here; the user sets' entries keep whatever the
// caller gave them, which is why the TAppSettings constructor names those "-" itself.
void FillBuiltInColorSets(TAppSettings& settings) {
    for (int set = 0; set < kColorSetCount; ++set) {
        if (builtInColumn(set) < 0) continue;
        settings.COSetName[size_t(set)] = BuiltInColorSetName(set);
        settings.ColorSets[size_t(set)] = BuiltInColorSet(set);
    }
}

// The section follows the set's current name, not its number. Renaming a set therefore moves where
// its colours are read and written, and two sets with the same name share one section. The caller
// keeps set within 0..kColorSetCount-1, because the index is not checked.
QString ColorSetSection(int set) {
    return QStringLiteral("ColorSet:") + AppSettings().COSetName[size_t(set)];
}

// Each colour falls back to the user default when its key is missing, whatever kind of set this
// is. Values pass through qint32, so a value with the top bit set is stored as a negative number
// and comes back unchanged by the cast.
void LoadColorSet(int set) {
    const QString section = ColorSetSection(set);
    const TColorSet defaults = UserColorSetDefaults();
    TColorSet& colors = AppSettings().ColorSets[size_t(set)];
    for (int c = 0; c < kColorsPerSet; ++c)
        colors[size_t(c)] =
            quint32(IniReadInt(section, ColorKeyName(c), qint32(defaults[size_t(c)])));
}

// Writes the name first, under the key COSetName plus the number (set 7 gives COSetName7), then
// the forty colours. The first failed write stops the rest and makes the result false, so a partly
// written section can remain.
bool SaveColorSet(int set) {
    TAppSettings& settings = AppSettings();
    bool ok = IniWriteString(kColorSets, QStringLiteral("COSetName") + QString::number(set),
                             settings.COSetName[size_t(set)]);
    const QString section = ColorSetSection(set);
    for (int c = 0; c < kColorsPerSet && ok; ++c)
        ok = IniWriteInt(section, ColorKeyName(c),
                         qint32(settings.ColorSets[size_t(set)][size_t(c)]));
    return ok;
}

// Removes the whole given section from the settings file at PrgDir()'s ini path. The caller passes
// the section text itself rather than a set number, for example one taken from ColorSetSection.
void DeleteColorSetSection(const QString& section) {
    IniDeleteSection(section, PrgDir().GetIniPath());
}

}  // namespace tandex::config
