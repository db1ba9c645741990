/*
 * Checks the slash-only path splitting helpers and the shortening of a folder and name to a pixel
 * width, given a function that measures text. Fake fonts make widths easy to count: tenPx and
 * onePx charge per character, and proportional charges by character kind. shortenedBefore is a
 * slow shortening that remeasures the whole text after each step. EveryPathShortensAsItDidBefore
 * requires ShortenPathPartsToWidth to give its exact results across paths, fonts and widths.
 * AnyDepthCostsTheSameMeasuring counts the measuring calls and characters to show that path depth
 * does not change them.
 */
#include "config/path_text.h"
#include "qt_print.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <algorithm>

using namespace tandex::config;

namespace {
QString q(const char* s) {
    return QString::fromUtf8(s);
}
// Every character 10 pixels wide.
const TextWidthFn tenPx = [](const QString& s) { return int(s.size()) * 10; };
// One pixel per character, so a width is a character count; this lets the 30-pixel floor be hit
// exactly.
const TextWidthFn onePx = [](const QString& s) { return int(s.size()); };
}  // namespace

// A backslash is an ordinary character ("b\\c" stays one name), and "C:file" has no folder. For
// "/a/b/" the name is empty, so ExtractLastComponent returns the whole path.
TEST(PathText, SplittingUsesSlashOnly) {
    struct Case {
        const char* path;
        const char* withDelim;
        const char* noDelim;
        const char* name;
        const char* last;
    };
    const Case cases[] = {
        {"ftp://host/dir/file.txt", "ftp://host/dir/", "ftp://host/dir", "file.txt", "file.txt"},
        {"C:file", "", "", "C:file", "C:file"},
        {"/a/b\\c", "/a/", "/a", "b\\c", "b\\c"},
        {"/a/b/", "/a/b/", "/a/b", "", "/a/b/"},
        {"name", "", "", "name", "name"},
        {"", "", "", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ExtractPathWithDelim(q(c.path)), q(c.withDelim)) << c.path;
        EXPECT_EQ(ExtractPathNoDelim(q(c.path)), q(c.noDelim)) << c.path;
        EXPECT_EQ(ExtractNamePart(q(c.path)), q(c.name)) << c.path;
        EXPECT_EQ(ExtractLastComponent(q(c.path)), q(c.last)) << c.path;
    }
    // The extension starts at the last dot and includes it; a name without a dot gives a null
    // string.
    EXPECT_EQ(ExtractExtension(q("archive.tar.gz")), q(".gz"));
    EXPECT_EQ(ExtractExtension(q("Makefile")), QString());
}

TEST(PathText, CharacterRoutines) {
    QString s = q("a\\b/c\\");
    BackslashesToSlashes(s);
    EXPECT_EQ(s, q("a/b/c/"));
    SlashesToBackslashes(s);
    EXPECT_EQ(s, q("a\\b\\c\\"));
    QString buf = q("x/y/z");
    // Only the first 3 characters are converted, which covers the first slash but not the second.
    SlashesToBackslashesBuf(buf.data(), 3);
    EXPECT_EQ(buf, q("x\\y/z"));

    // Dots before the start position stay, and a start past the end changes nothing.
    EXPECT_EQ(ReplaceCharFrom(q("a.b.c.d"), u'.', u'_', 3), q("a.b_c_d"));
    EXPECT_EQ(ReplaceCharFrom(q("a.b.c"), u'.', u'_', 1), q("a_b_c"));
    EXPECT_EQ(ReplaceCharFrom(q("a.b"), u'.', u'_', 4), q("a.b"));
    EXPECT_EQ(ReplaceCharFrom(q("a.b"), u'.', u'.', 1), q("a.b"));
    EXPECT_EQ(CountChar(u'/', q("/a/b/")), 3);
    // Only trailing spaces go; the tab ends the trim.
    EXPECT_EQ(TrimTrailingBlanks(q("ab \t  ")), q("ab \t"));
}

TEST(PathShortening, FittingPathIsUnchanged) {
    EXPECT_EQ(ShortenPathToWidth(tenPx, q("/a/b.txt"), 1000), q("/a/b.txt"));
    EXPECT_EQ(ShortenPathToWidth(tenPx, QString(), 10), QString());
    // Widths below 30 count as 30.
    const QString thirtyChars = q("/a/b/c/d/e/f/g/h/i/j/k/lm.txt1");
    ASSERT_EQ(thirtyChars.size(), 30);
    // 30 characters measure 30 pixels, and width 1 counts as 30, so the path fits exactly.
    EXPECT_EQ(ShortenPathToWidth(onePx, thirtyChars, 1), thirtyChars);
}

TEST(PathShortening, LeadingFoldersGiveWayFirst) {
    struct Case {
        const char* path;
        int chars;
        const char* result;
    };
    const Case cases[] = {
        {"/home/user/docs/file.txt", 20, "/.../docs/file.txt"},
        {"/home/user/docs/file.txt", 15, "/.../file.txt"},
        {"/home/user/docs/file.txt", 9, "file.txt"},
        // Remote: the host stays until all folders are one marker.
        {"ftp://host/a/bb/cc/f.txt", 21, "ftp://host/.../f.txt"},
        {"ftp://host/a/b/f.txt", 19, "ftp://.../f.txt"},
        {"https://example.org/x/y/z/page.html", 33, "https://example.org/.../page.html"},
        {"https://example.org/x/y/z/page.html", 32, "https://.../page.html"},
        // A share keeps "//host/share" in front.
        {"//srv/share/a/bb/n.txt", 21, "//srv/share/.../n.txt"},
        {"//srv/share/a/b/n.txt", 10, ".../n.txt"},
        // Folders named like the marker are ordinary names.
        {"/.../.x/y/n.txt", 14, "/.../y/n.txt"},
        // The root folder goes as a whole.
        {"/name-of-file", 12, "name-of-file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ShortenPathToWidth(tenPx, q(c.path), c.chars * 10), q(c.result))
            << c.path << " in " << c.chars;
}

TEST(PathShortening, TooWideNameIsCutInItsMiddle) {
    // 200 pixels allow 20 characters: 7 from the front, the marker and 10 from the end. Below
    // that, the 30-pixel floor still leaves "abc...vwxyz" at 110 pixels, because cutting stops
    // under 12 characters.
    EXPECT_EQ(ShortenPathToWidth(tenPx, q("/x/abcdefghijklmnopqrstuvwxyz"), 200),
              q("abcdefg...qrstuvwxyz"));
    // Texts below 12 characters are never cut.
    EXPECT_EQ(ShortenPathToWidth(tenPx, q("/x/abcdefghijklmnopqrstuvwxyz"), 30), q("abc...vwxyz"));
}

namespace {

// The shortening as it was before it learned to skip a deep path's leading
// folders: it measured the whole text once for every folder that gave way.
// Its results are the reference the faster one must keep.
QString shortenedBefore(const TextWidthFn& textWidth, const QString& folder, const QString& name,
                        int width) {
    // Widths below 30 count as 30.
    width = std::max(width, 30);
    const QString marker = QStringLiteral("...");
    qsizetype k = 0;
    // k is the length of the recognised scheme prefix, or 0.
    for (const char* scheme : {"ftp://", "dbox://", "http://", "https://"})
        if (folder.startsWith(QLatin1String(scheme))) k = qsizetype(qstrlen(scheme));
    QString head;
    if (k > 0) {
        const qsizetype hostEnd = folder.indexOf(u'/', k);
        head = hostEnd < 0 ? folder : folder.left(hostEnd);
    } else if (folder.startsWith(QStringLiteral("//"))) {
        qsizetype end = folder.indexOf(u'/', 2);
        if (end >= 0) end = folder.indexOf(u'/', end + 1);
        head = end < 0 ? folder : folder.left(end);
    }
    // lead records that the folder part began with '/'. marked records that a "..." marker stands
    // for folders already removed. text() rebuilds the folder part from both.
    bool lead = false, marked = false;
    QString rest = folder.mid(head.size());
    if (rest.startsWith(u'/')) {
        lead = true;
        rest.remove(0, 1);
    }
    const auto text = [&] {
        return (lead ? QStringLiteral("/") : QString()) + (marked ? marker + u'/' : QString()) +
               rest;
    };
    QString result = folder + name;
    // Each pass removes one thing and measures the whole result again, so the measuring grows with
    // the number of folders.
    while ((lead || marked || !rest.isEmpty() || !head.isEmpty()) && textWidth(result) > width) {
        if (lead && marked && rest.isEmpty()) {
            if (k > 0 && head.size() > k) {
                head = head.left(k - 1);
            } else {
                head.clear();
                lead = false;
            }
        } else if (!lead && !marked && rest.isEmpty()) {
            head.clear();
        } else if (lead && !marked && rest.isEmpty()) {
            lead = false;
        } else if (const qsizetype sep = rest.indexOf(u'/'); sep < 0) {
            lead = marked = false;
            rest.clear();
        } else {
            rest.remove(0, sep + 1);
            marked = true;
        }
        result = head + text() + name;
    }
    while (textWidth(result) > width) {
        // Each pass removes one character and overwrites three around the middle with the marker,
        // a net loss of one. The loop stops when g < 4, so texts below 12 characters are never
        // cut.
        const qsizetype g = result.size() / 2 - 2;
        if (g < 4) break;
        result.remove(g - 1, 1);
        result.replace(g - 1, 3, marker);
    }
    return result;
}

// A proportional font: narrow dots and slashes, wide capitals.
int proportional(const QString& s) {
    // Dots, slashes, 'i' and 'l' cost 3 pixels, capitals 11 and the rest 7, so which folders go
    // depends on their letters.
    int w = 0;
    for (const QChar c : s)
        w += c == u'.' || c == u'/' || c == u'i' || c == u'l' ? 3 : c.isUpper() ? 11 : 7;
    return w;
}

// Builds "/home" plus depth folders named folderName followed by i % 10, then "report.txt", so
// folder names repeat every ten levels.
QString deepPath(int depth, const QString& folderName) {
    QString path = QStringLiteral("/home");
    for (int i = 0; i < depth; ++i)
        path += u'/' + folderName + QString::number(i % 10);
    return path + QStringLiteral("/report.txt");
}

}  // namespace

TEST(PathShortening, EveryPathShortensAsItDidBefore) {
    QStringList paths = {"/home/user/docs/file.txt",
                         "ftp://host/a/bb/cc/f.txt",
                         "ftp://host/a/b/f.txt",
                         "ftp://host",
                         "https://example.org/x/y/z/page.html",
                         "//srv/share/a/bb/n.txt",
                         "//srv/share/a/b/n.txt",
                         "/.../.x/y/n.txt",
                         "/name-of-file",
                         "relative/folders/to/a/name.txt",
                         "/a//b///c/n",
                         "/x/abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ",
                         "/i/l/i/l/i/l/i/l/i/l/i/l/Wide.txt",
                         "/a/b/c/",
                         ""};
    // Adds paths 3, 40 and 400 folders deep with narrow, mixed and wide folder names.
    for (const int depth : {3, 40, 400})
        for (const char* folder : {"d", "Folder", "il"})
            paths << deepPath(depth, QLatin1String(folder));
    const struct {
        const char* name;
        TextWidthFn width;
    } fonts[] = {{"ten", tenPx}, {"one", onePx}, {"proportional", proportional}};
    for (const auto& font : fonts)
        for (const QString& path : paths)
            for (const int width : {1, 30, 45, 80, 120, 200, 333, 503, 1000, 100000}) {
                // ShortenPathPartsToWidth takes the folder, with its trailing slash, and the name
                // separately, so the path is split first.
                const QString folder = ExtractPathWithDelim(path), name = ExtractNamePart(path);
                EXPECT_EQ(ShortenPathPartsToWidth(font.width, folder, name, width),
                          shortenedBefore(font.width, folder, name, width))
                    << font.name << " " << path.left(80).toStdString() << " in " << width;
            }
}

// A progress tick shortens the current path to its label: the texts it
// measures are as many and as long for a path 5,000 folders deep as for
// one 50 deep.
TEST(PathShortening, AnyDepthCostsTheSameMeasuring) {
    // The measuring done for one shortening: calls to the width function and the characters passed
    // to it.
    struct Work {
        int calls = 0;
        qint64 characters = 0;
        bool operator==(const Work&) const = default;
    };
    const auto measured = [](int depth) {
        Work work;
        const TextWidthFn counting = [&work](const QString& s) {
            ++work.calls;
            work.characters += s.size();
            return proportional(s);
        };
        const QString shortened =
            ShortenPathToWidth(counting, deepPath(depth, QStringLiteral("folder")), 503);
        // Whatever the depth, the result fits the label's 503 pixels.
        EXPECT_LE(proportional(shortened), 503) << depth;
        return work;
    };
    const Work shallow = measured(50);
    EXPECT_GT(shallow.calls, 0);
    for (const int depth : {500, 5000}) {
        const Work deep = measured(depth);
        // Equal counts at 500 and 5000 folders show that the measuring does not depend on depth.
        EXPECT_EQ(deep.calls, shallow.calls) << depth;
        EXPECT_EQ(deep.characters, shallow.characters) << depth;
    }
}
