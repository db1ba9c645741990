/*
 * Works out the look of a text, binary or folder row as plain values, with no widget involved.
 * fillTextRowFlags and fillBinaryRowFlags give each character a flag byte, and markLinks and
 * markVisibleBlanks add link and blank bits to it. splitCharRuns then cuts a line into runs that
 * share one flag and one selection state, and gives each run a font and a brush from the colour
 * set. cellColorsForPane picks the cell colour kind from both panes' selection kinds, and
 * setCellColors turns that kind into colours. The folder-row helpers compute icon roles, icon
 * boxes, tree guide lines, per-column diff runs and header details for the folder view.
 */
#include "ui/main/row_paint.h"

#include <algorithm>
#include <optional>

#include "config/color_sets.h"
#include "config/sys_helpers.h"
#include "engine/rows.h"
#include "ui/main/form_layout.h"

namespace tandex::ui {

namespace {

using namespace config;

constexpr TColor kBlack = 0;
constexpr TColor kWhite = 0xFFFFFF;

// How far a visible blank's colour goes from the background to the font.
constexpr int kBlankBlend = 114;

// The 21 characters that end a word before a link.
const QString kLinkDelimiters = QStringLiteral(" :=,.()[]<>*/\\+-;'@\"!");

// Only a blank, a closing bracket or a quote ends a link, so punctuation such as '.' or ',' inside
// a URL stays part of it.
bool endsLink(QChar c) {
    return c == u' ' || c == u')' || c == u']' || c == u'"' || c == u'\'';
}

// Compares only at index, the first character of the word that getLink walked back to, so a scheme
// buried mid-word does not count.
bool startsWithScheme(const QString& text, int index) {
    static const char* const schemes[] = {"http://", "https://", "ftp://", "sftp://", "mailto:"};
    for (const char* scheme : schemes)
        if (QStringView(text).mid(index).startsWith(QLatin1String(scheme))) return true;
    return false;
}

// Outside the flags array a column reads as equal, so a text longer than its flags draws in the
// plain look.
quint8 flagAt(const TCharFlags& flags, int index) {
    return index >= 0 && index < int(flags.size()) ? flags[size_t(index)] : quint8(cfEqual);
}

// range packs the first column in the low 16 bits and the end column (exclusive) in the high 16
// bits; 0 means no selection. For example, 0x00080003 selects columns 3 to 7, and an end of
// kSelectionToEnd reaches to the end of the line.
bool inSelection(quint32 range, int column) {
    if (range == 0) return false;
    const int first = int(range & 0xFFFF);
    const int end = int(range >> 16);
    return column >= first && (end == int(engine::kSelectionToEnd) || column < end);
}

}  // namespace

TColor runPen(const TCharRun& run) { return run.blank ? run.font : ReadableTextOn(run.font, run.brush); }

// A stored value whose top byte equals kSysColorRefBase names a system colour by its low byte and
// is looked up at paint time; any other value is used as it stands.
TColor paintColor(const TColorSet& colors, int index) {
    const quint32 c = colors[size_t(index)];
    return (c & 0xFF000000) == kSysColorRefBase ? SystemColor(int(c & 0xFF)) : c;
}

TCellColors setCellColors(int kind, int mate, const TRowLook& row, const TColorSet& colors) {
    auto c = [&](int index) { return paintColor(colors, index); };
    // Rows where one side is absent use OrphanedCol for the difference font, and their brush comes
    // from missingBrush.
    const bool eitherMissing = row.leftMissing || row.rightMissing;
    TCellColors mateDefault;
    // mateDefault is used for the selection kinds when the other pane holds the selection: the
    // pane's own text colour on the mirrored selection background. Mate 0 falls back to black on
    // the text background.
    switch (mate) {
    case 1:
        mateDefault = {c(TextColL), c(SelMateBgCol)};
        break;
    case 2:
        mateDefault = {c(TextColR), c(SelMateBgCol)};
        break;
    default:
        mateDefault = {kBlack, c(TextBgCol)};
        break;
    }
    // A missing left line shows the added background and a missing right line the deleted one;
    // only when both lines are present does the brush named by otherwise apply.
    auto missingBrush = [&](int otherwise) {
        if (row.leftMissing) return c(AddBgCol);
        if (row.rightMissing) return c(DelBgCol);
        return c(otherwise);
    };
    switch (kind) {
    case 0:
        return {c(TextColL), c(TextBgCol)};
    case 1:
        return {c(TextColR), c(TextBgCol)};
    case 2: {
        const TColor font = eitherMissing ? c(OrphanedCol) : c(DiffCol);
        return {font, missingBrush(row.rowModified ? DiffBgCol : TextBgCol)};
    }
    case 3:
        return {c(LNumCol), c(LNumBgCol)};
    case 4:
        // Kinds 4, 5 and 7 take the selection colours only in the selecting pane; the other pane
        // shows mateDefault. Kinds 6 and 8 keep their difference font and borrow only the brush.
        return mate == 0 ? TCellColors{c(SelLnCol), c(SelLnBgCol)} : mateDefault;
    case 5:
        return mate == 0 ? TCellColors{c(SelTxtCol), c(SelTxtBgCol)} : mateDefault;
    case 6:
        return {eitherMissing ? c(OrphanedCol) : c(DiffCol), mate == 0 ? c(SelTxtBgCol) : mateDefault.brush};
    case 7:
        return mate == 0 ? TCellColors{c(SelFldCol), c(SelFldBgCol)} : mateDefault;
    case 8:
        return {eitherMissing ? c(OrphanedCol) : c(ModFldCol), mate == 0 ? c(SelFldBgCol) : mateDefault.brush};
    case 9:
        return {eitherMissing ? c(OrphanedCol) : c(ModFldCol), missingBrush(ModFldBgCol)};
    default:
        return {kBlack, kWhite};
    }
}

TCellChoice cellColorsForPane(int pane, int selThis, int selOther, const TRowLook& row,
                              const TColorSet& colors) {
    TCellChoice choice;
    choice.sel = selThis;
    // When this pane has no selection, the other pane's selection decides the colours, and mate
    // records which side mirrors it.
    if (choice.sel == 0) {
        choice.sel = selOther;
        choice.mate = pane == 1 ? 1 : 2;
    }
    choice.kind = pane == 1 ? 0 : 1;
    // For example: pane 1, selThis 0, selOther 1, the row differs and the row is not in folder
    // mode gives kind 2 and mate 1, and setCellColors then ignores the mate for kind 2.
    switch (choice.sel) {
    case 1:
        if (row.rowDiffers)
            choice.kind = row.folderMode ? 6 : 2;
        else if (row.folderMode)
            choice.kind = 5;
        break;
    case 2:
        choice.kind = row.rowDiffers ? 8 : 7;
        break;
    // With no selection on either side, the mate is cleared, so kinds 0, 1, 2 and 9 never see a
    // mate.
    default:
        if (row.rowDiffers) choice.kind = row.folderState != 0 ? 9 : 2;
        choice.mate = 0;
        break;
    }
    choice.colors = setCellColors(choice.kind, choice.mate, row, colors);
    return choice;
}

// ---- flags --------------------------------------------------------------------

namespace {

// An empty text counts as blank, because all_of over no characters is true.
bool blankOnly(const QString& text) {
    return std::all_of(text.begin(), text.end(), [](QChar ch) { return ch.isSpace() || ch == QChar(kFillerChar); });
}

void fill(TCharFlags& flags, qsizetype size, quint8 value) { flags.assign(size_t(size), value); }

}  // namespace

TTextRowFlags fillTextRowFlags(const TTextRowInput& in, const TAppSettings& s) {
    TTextRowFlags out;
    out.left = in.left;
    out.right = in.right;
    out.rowDiffers = in.rowDiffers;
    // Equal rows start all-equal. If engine flags are present they replace this fill; otherwise
    // the ignore rules below can still override it.
    if (!out.rowDiffers) {
        fill(out.flagsLeft, out.left.size(), cfEqual);
        fill(out.flagsRight, out.right.size(), cfEqual);
    }
    // The engine's per-character flags win when both lines have them. The resize pads a short
    // array with cfEqual or trims a long one to the text's length.
    if (in.engineLeft && in.engineRight) {
        out.flagsLeft.assign(in.engineLeft->begin(), in.engineLeft->end());
        out.flagsRight.assign(in.engineRight->begin(), in.engineRight->end());
        out.flagsLeft.resize(size_t(out.left.size()), cfEqual);
        out.flagsRight.resize(size_t(out.right.size()), cfEqual);
    } else {
        // An ignored empty line is a differing row where exactly one side is missing and the
        // present side holds only blanks or fillers. It is redrawn as equal and flagged
        // ignoredEmptyRow.
        if (out.rowDiffers && s.TCIgnEmptyLn && in.leftMissing != in.rightMissing &&
            blankOnly(in.leftMissing ? in.right : in.left)) {
            out.rowDiffers = false;
            out.ignoredEmptyRow = true;
            fill(out.flagsLeft, out.left.size(), cfEqual);
            fill(out.flagsRight, out.right.size(), cfEqual);
        }
        if (out.rowDiffers) {
            fill(out.flagsLeft, out.left.size(), cfDiffers);
            fill(out.flagsRight, out.right.size(), cfDiffers);
        }
        // Head and tail lines are ignored by index. For example, with TCIgnLnStart 2, TCIgnLnEnd 1
        // and maxLineCount 10, indexes 0, 1 and 9 get cfIgnored.
        if (in.lineIndex < s.TCIgnLnStart || in.lineIndex >= in.maxLineCount - s.TCIgnLnEnd) {
            fill(out.flagsLeft, out.left.size(), cfIgnored);
            fill(out.flagsRight, out.right.size(), cfIgnored);
        } else if (in.ignoredColumns) {
            // The mask is 1-based, so character i (0-based) reads mask entry i+1, up to
            // ignoredColumnCount characters.
            for (TCharFlags* flags : {&out.flagsLeft, &out.flagsRight})
                for (size_t i = 0; i < flags->size() && int(i) < in.ignoredColumnCount; ++i)
                    if (in.ignoredColumns[i + 1]) (*flags)[i] = cfIgnored;
        }
    }
    // Links and blanks are added after the base flags, as bits ORed on top, so every earlier fill
    // keeps its value underneath.
    markLinks(out.left, out.flagsLeft, s.TEEnableLinks);
    markLinks(out.right, out.flagsRight, s.TEEnableLinks);
    if (s.TEVisibleWS) {
        markVisibleBlanks(out.left, out.flagsLeft, 1);
        markVisibleBlanks(out.right, out.flagsRight, 1);
    }
    return out;
}

TCharFlags fillBinaryRowFlags(const QString* mine, const QString* other, bool mineIsLeft, bool rowDiffers,
                              int hexBytes) {
    TCharFlags flags;
    if (!mine) return flags;
    const qsizetype size = mine->size();
    if (!rowDiffers) {
        fill(flags, size, cfEqual);
        return flags;
    }
    // Each hex byte takes three columns: two digits and a blank. With hexBytes 16, hexEnd is 47
    // and charStart is 50, so columns 47 to 49 form the separator before the character part.
    const int hexEnd = hexBytes * 3 - 1;  // the blank after the last byte is the separator's
    const int charStart = hexBytes * 3 + 2;
    // With no line on the other side, the whole row is marked missing; only the separator stays
    // equal.
    if (!other) {
        fill(flags, size, mineIsLeft ? cfRightMissing : cfLeftMissing);
        for (int i = hexEnd; i < charStart && i < size; ++i) flags[size_t(i)] = cfEqual;
        return flags;
    }
    const QString& left = mineIsLeft ? *mine : *other;
    const QString& right = mineIsLeft ? *other : *mine;
    // Past the end of a text, a column reads as the filler, so the shorter side counts as missing
    // there.
    auto at = [](const QString& t, int i) { return i < t.size() ? t[i] : QChar(kFillerChar); };
    auto compare = [&](bool equal, int i) -> quint8 {
        if (equal) return cfEqual;
        if (at(left, i) == QChar(kFillerChar)) return cfLeftMissing;
        if (at(right, i) == QChar(kFillerChar)) return cfRightMissing;
        return cfDiffers;
    };
    fill(flags, size, cfEqual);
    // A hex byte is compared on both digits, and the resulting flag covers its digits and its
    // following blank, stopping at hexEnd. For k 15 with hexBytes 16, only columns 45 and 46 are
    // set.
    for (int k = 0; k < hexBytes; ++k) {
        const int i = 3 * k;
        const quint8 f = compare(at(left, i) == at(right, i) && at(left, i + 1) == at(right, i + 1), i);
        for (int j = i; j < std::min(i + 3, hexEnd) && j < size; ++j) flags[size_t(j)] = f;
    }
    for (int i = charStart; i < size; ++i) flags[size_t(i)] = compare(at(left, i) == at(right, i), i);
    return flags;
}

void markVisibleBlanks(QString& text, TCharFlags& flags, int from) {
    if (flags.size() < size_t(text.size())) flags.resize(size_t(text.size()), cfEqual);
    // from is 1-based and values below 1 count as 1. Every plain space becomes the visible-blank
    // mark and keeps its other flag bits.
    for (qsizetype i = std::max(from, 1) - 1; i < text.size(); ++i) {
        if (text[i] != u' ') continue;
        text[i] = QChar(kVisibleBlank);
        flags[size_t(i)] |= cfBlank;
    }
}

void getLink(const QString& text, int& start, int& stop, bool enableLinks) {
    if (!enableLinks) {
        start = 0;
        return;
    }
    // start comes in 1-based and is turned into a 0-based search position.
    qsizetype from = std::max(start, 1) - 1;
    while (from < text.size()) {
        const qsizetype scheme = text.indexOf(QLatin1String("://"), from);
        const qsizetype mail = text.indexOf(QLatin1String("mailto:"), from);
        qsizetype found = scheme;
        // The earlier of "://" and "mailto:" is tried first. For a "://" hit, the word start is
        // found by walking back to the previous delimiter.
        if (found < 0 || (mail >= 0 && mail < found)) found = mail;
        if (found < 0) break;
        qsizetype first = found;
        while (first > 0 && !kLinkDelimiters.contains(text[first - 1])) --first;
        if (!startsWithScheme(text, int(first))) {
            // A rejected word does not end the search: a real link may follow.
            from = found + 1;
            continue;
        }
        qsizetype end = found + 1;
        while (end < text.size() && !endsLink(text[end])) ++end;
        start = int(first) + 1;
        stop = int(end) + 1;
        return;
    }
    // start 0 tells the caller that no link remains, either because none was found or because
    // links are switched off.
    start = 0;
}

void markLinks(const QString& text, TCharFlags& flags, bool enableLinks) {
    // Each pass restarts at the previous link's stop, so links are found left to right, and the
    // loop ends when getLink returns start 0.
    int start = 1, stop = 0;
    for (;;) {
        getLink(text, start, stop, enableLinks);
        if (start <= 0) return;
        if (flags.size() < size_t(text.size())) flags.resize(size_t(text.size()), cfEqual);
        for (int i = start - 1; i < stop - 1 && i < int(flags.size()); ++i) flags[size_t(i)] |= cfLink;
        start = stop;
    }
}

// ---- character runs -------------------------------------------------------------

std::vector<TCharRun> splitCharRuns(const QString& text, const TCharFlags& flags, const TRunStyle& style,
                                    const TColorSet& colors) {
    std::vector<TCharRun> runs;
    auto c = [&](int index) { return paintColor(colors, index); };
    // charWidth is floored at 1, so the x arithmetic and the division when cutting a run never
    // divide by zero.
    const int cw = std::max(1, style.charWidth);
    const int length = int(text.size());
    std::optional<TCharRun> held;
    int column = std::max(1, style.firstColumn);
    while (column <= length) {
        const quint8 f = flagAt(flags, column - 1);
        const bool selected = inSelection(style.selection, column);
        // A run grows while both the flag byte and the in-selection state stay the same as at its
        // first column.
        int end = column + 1;
        while (end <= length && flagAt(flags, end - 1) == f && inSelection(style.selection, end) == selected) ++end;

        TCharRun run;
        run.column = column;
        run.count = end - column;
        run.x = style.x0 + (column - style.firstColumn) * cw;
        if (run.x >= style.rightLimit) break;
        const bool cut = run.x + run.count * cw > style.rightLimit;
        // The last run cut at rightLimit keeps a partly visible character. For example, with cw 8,
        // x 100 and rightLimit 130, 30 pixels remain and count becomes (30+7)/8 = 4.
        if (cut) run.count = (style.rightLimit - run.x + cw - 1) / cw;
        run.text = text.mid(column - 1, run.count);
        run.underline = (f & cfLink) != 0;
        const bool blank = (f & cfBlank) != 0;
        const int base = f & ~(cfLink | cfBlank);
        run.brush = style.cellBrush;
        run.font = style.normalFont;
        switch (base) {
        case cfDiffers: {
            // A differing run that ends on a tab or filler cell stays in the normal font when
            // blanks are ignored, so a tab that is only blanks does not look like a difference.
            const QChar last = text[column - 1 + run.count - 1];
            const bool tabCell = last == QChar(kFillerChar) || last == QChar(kTabMarkChar);
            run.font = tabCell && style.tabsAsBlanks ? style.normalFont : style.diffFont;
            break;
        }
        case cfLeftMissing:
            run.brush = c(AddBgCol);
            run.font = c(OrphanedCol);
            break;
        case cfRightMissing:
            run.brush = c(DelBgCol);
            run.font = c(OrphanedCol);
            break;
        case cfIgnored:
            if (!style.singlePaneView) {
                run.brush = c(IgnBgCol);
                run.font = c(IgnTxtCol);
            }
            break;
        default:
            if (style.binaryView) run.brush = c(TextBgCol);
            break;
        }
        // A visible blank's mark gets a colour blended between the brush and the font, so it stays
        // faint on whatever background was chosen above.
        if (blank) run.font = BlendColors(run.brush, run.font, kBlankBlend);
        if (selected) {
            run.brush = style.selectionBrush;
            // The font switches to SelTxtCol only when it is still the pane's normal font and the
            // standard selection background is in use; difference and orphan fonts stay visible on
            // the selection.
            if (run.font == style.normalFont && style.selectionBrush == c(SelTxtBgCol)) run.font = c(SelTxtCol);
        } else if (style.currentLine) {
            run.brush = c(HLCurLineCol);
        }

        run.blank = blank;
        if (blank) {
            runs.push_back(run);
        } else {
            if (held) runs.push_back(*held);
            held = run;
        }
        if (cut) break;
        column = end;
    }
    // The last non-blank run is still held when the loop ends and is written after everything
    // else.
    if (held) runs.push_back(*held);
    return runs;
}

}  // namespace tandex::ui

// ---- folder rows ----------------------------------------------------------------

namespace tandex::ui {

int folderIconRole(int folderState, bool placeholder, int status, bool archiveName) {
    // Each open icon role sits one above its closed role in TFolderIconRole, so adding open (0 or
    // 1) picks the pair. For example, an open folder with status 3 gives irFolderOpenNotFound.
    if (folderState == 1 || folderState == 2) {
        const int open = folderState == 2 ? 1 : 0;
        if (status == 3) return irFolderClosedNotFound + open;
        if (placeholder) return irFolderClosedPlaceholder + open;
        return irFolderClosed + open;
    }
    if (status != 0) return irFileStatus;
    return archiveName ? irArchive : irFile;
}

// For example, with lineHeight 24, side 20, gap 4, nameX 100 and rowY 50, the side stays 20 and
// the box is (76, 52, 20, 20).
QRect folderIconBox(int nameX, int rowY, int lineHeight, int side, int gap) {
    const int h = std::max(lineHeight, 1);
    side = std::clamp(side, 1, h);
    return QRect(nameX - gap - side, rowY + (h - side) / 2, side, side);
}

TTreeLines treeLinePrimitives(int depth, const std::vector<bool>& nextSibling, const TTreeMetrics& m) {
    TTreeLines out;
    const int mid = m.y + m.lineHeight / 2;
    auto following = [&](int k) { return k < int(nextSibling.size()) && nextSibling[size_t(k)]; };
    // The outermost level is drawn first; k counts ancestors outward from the row's own level.
    // With textX 0, dpiPx8 8 and charWidth 8 at depth 2, the row's own guide is at x 24 and its
    // parent's at x 8.
    for (int level = depth; level >= 1; --level) {
        const int k = depth - level;
        const int x = m.textX + m.dpiPx8 + (level - 1) * 2 * m.charWidth;
        if (k == 0) {
            const bool next = following(0);
            // The row's own vertical starts a little above the row top. It reaches the row bottom
            // when a sibling follows; otherwise it stops at the middle to form a corner. A circle
            // then marks the junction.
            out.lines.push_back({x, m.y - m.dpiPx2, x, next ? m.y + m.lineHeight : mid});
            out.lines.push_back({x, mid, x + m.charWidth * 3 / 2, mid});
            if (next) out.circles.push_back({x - m.dpiPx3, mid - m.dpiPx3, x + m.dpiPx2, mid + m.dpiPx2});
        } else if (following(k)) {
            // An ancestor's line spans from one row height above to the row bottom, and is drawn
            // only where that ancestor has a later sibling.
            out.lines.push_back({x, m.y - m.lineHeight, x, m.y + m.lineHeight});
        }
    }
    return out;
}

std::vector<TCharDiffRun> splitCharDiffRuns(const QString& left, const QString& right, int firstColumn,
                                        int visibleLeft, int visibleRight, int infoWidth) {
    std::vector<TCharDiffRun> runs;
    const int first = std::max(1, firstColumn);
    const int lastLeft = std::min(int(left.size()), first - 1 + std::max(0, visibleLeft));
    const int lastRight = std::min(int(right.size()), first - 1 + std::max(0, visibleRight));
    const int last = std::max(lastLeft, lastRight);
    const int shorter = int(std::min(left.size(), right.size()));
    // Columns past the shorter text always count as different. For example, "abc" against "abd"
    // from column 1 gives the runs {1,2,false} and {3,1,true}.
    auto differs = [&](int column) {
        if (column > shorter) return true;
        if (infoWidth > 0 && column >= infoWidth) return true;
        return left[column - 1] != right[column - 1];
    };
    for (int column = first; column <= last;) {
        const bool d = differs(column);
        int end = column + 1;
        while (end <= last && differs(end) == d) ++end;
        runs.push_back({column, end - column, d});
        column = end;
    }
    return runs;
}

// The checks run in order: a difference wins over the selection, and the selection wins over the
// pane's own colour.
TColor charDiffRunFont(int pane, bool differs, bool selected, bool folderRow, const config::TColorSet& colors) {
    if (differs) return paintColor(colors, folderRow ? config::ModFldCol : config::DiffCol);
    if (selected) return paintColor(colors, config::SelTxtCol);
    return paintColor(colors, pane == 1 ? config::TextColL : config::TextColR);
}

TCellColors folderNameColors(const TCellChoice& choice, bool eitherMissing, const config::TColorSet& colors) {
    // Only a line or file selection (sel 1) changes the name colours. The mirror pane gets
    // SelMateBgCol, and a row with a missing side keeps its orphan font.
    if (choice.sel != 1) return choice.colors;
    return {eitherMissing ? choice.colors.font : paintColor(colors, config::SelTxtCol),
            paintColor(colors, choice.mate != 0 ? config::SelMateBgCol : config::SelTxtBgCol)};
}

TColor pressedHeaderColor(TColor headLineBackground) {
    // Colour values are 0x00BBGGRR: red is the low byte.
    const int red = int(headLineBackground & 0xFF);
    // For example, 0x00C0D0E0 becomes 0x00C0D0CC, while a red byte of 10 is clamped to 0.
    return (headLineBackground & 0xFFFFFF00u) | TColor(std::max(red - 20, 0));
}

QString headerSectionHint(int section) {
    // The hints come in pairs: section n and section n + 6 share the same text.
    switch (section) {
    case 1:
    case 7: return QStringLiteral(" Name of files or folders ");
    case 2:
    case 8:
        return QStringLiteral(" Size of files or folders:\r     For folders, only the accumulated size of the currently "
                              "compared files in this folder is shown! \r     Please use menu \"Folder Properties\" to "
                              "show the real size of folders");
    case 3:
    case 9: return QStringLiteral(" Timestamp of last modification ");
    case 4:
    case 10: return QStringLiteral(" Attributes of files or folders:\r a=Archive, r=Read-only, h=Hidden, s=System ");
    default: return {};
    }
}

int headerSectionAt(const std::vector<int>& sectionLefts, int x) {
    // The comparison is strict and every entry is checked. With lefts {0, 100, 200}, x 150 gives 1
    // and x 100 gives 0.
    int found = 0;
    for (int i = 0; i < int(sectionLefts.size()); ++i)
        if (sectionLefts[size_t(i)] < x) found = i;
    return found;
}

}  // namespace tandex::ui
