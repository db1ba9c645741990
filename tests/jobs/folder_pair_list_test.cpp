/*
 * Tests the loading of folder pair lists. Each fixture test writes text into a fresh temporary
 * file and loads it with LoadPairList, passing optional Params variables as the second argument.
 * It then checks the list's Error, Warnings and Variables, or takes pairs one at a time with
 * NextPair until one has an empty LeftRoot. A failed load leaves Instructions empty and puts the
 * message in Error. A bad instruction line shows up only when NextPair reaches it, in that pair's
 * own Error.
 */
#include "jobs/folder_pair_list.h"

#include <gtest/gtest.h>
#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "jobs/cmp_folder_options.h"
#include "pair_list_fuzz_check.h"

using namespace tandex::jobs;


namespace {

// Every two-part message joins its parts with a carriage return, so expected texts are built with
// this.
const QString kCr(QChar(13));

class FolderPairListTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // The fixture is built again for each test, so every test gets its own temporary folder and
    // file.
    QString file = dir.filePath(QStringLiteral("pairs.fpl"));

    void write(const QByteArray& bytes) {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    TPairList load(const QStringList& lines, const QStringList& memo = {}) {
        // The lines are joined with '\n' and given a final newline so that the last line is ended
        // too, then written as UTF-8.
        write(lines.join(QLatin1Char('\n')).toUtf8() + '\n');
        return LoadPairList(file, CommaText(memo));
    }
};

TEST_F(FolderPairListTest, ReadsPairsWithVariablesMasksAndSubfolders) {
    TPairList list = load({QStringLiteral("// daily pairs"), QStringLiteral("%1=/srv   // the root"),
                           QStringLiteral("  %1/src/*.pas;*.inc -*.bak /copy/src +s   // nightly"),
                           QString(), QStringLiteral("/data/ /backup")});
    ASSERT_TRUE(list.Loaded()) << qPrintable(list.Error);
    // Only instruction lines are kept; comment, blank and variable lines are not.
    ASSERT_EQ(list.Instructions.size(), 2);

    const TFolderPair first = NextPair(list);
    EXPECT_EQ(first.Line, 3);
    EXPECT_EQ(first.LeftRoot, QStringLiteral("/srv/src/"));
    EXPECT_EQ(first.IncludeMasks, QStringLiteral("*.pas;*.inc"));
    EXPECT_EQ(first.ExcludeMasks, QStringLiteral("*.bak"));
    EXPECT_EQ(first.RightRoot, QStringLiteral("/copy/src/"));
    EXPECT_TRUE(first.Subfolders);

    const TFolderPair second = NextPair(list);
    EXPECT_EQ(second.Line, 5);
    EXPECT_EQ(second.LeftRoot, QStringLiteral("/data/"));
    EXPECT_EQ(second.IncludeMasks, QString());
    EXPECT_EQ(second.RightRoot, QStringLiteral("/backup/"));
    EXPECT_FALSE(second.Subfolders);

    // After the last instruction, NextPair returns a pair with an empty LeftRoot, and callers use
    // that as the end of the list.
    EXPECT_TRUE(NextPair(list).LeftRoot.isEmpty());
    EXPECT_FALSE(list.UsesFtp);
}

TEST_F(FolderPairListTest, ErrorsStopTheLoadingWithTheirText) {
    const QString syntax = QStringLiteral("The correct variable syntax is:  %0=  ...  %9=");
    // The cases cover a Params variable without "%", a file variable with a non-digit name, use of
    // an undefined %3, a "%" followed by a non-digit, and a value that names itself.
    const struct {
        QStringList lines, memo;
        QString error;
    } cases[] = {
        {{QStringLiteral("/a/ /b")}, {QStringLiteral("x=1")},
         QStringLiteral("Invalid 'Params'-variable defined: x=1") + kCr + syntax},
        {{QStringLiteral("// c"), QString(), QStringLiteral("%x=1"), QStringLiteral("/a/ /b")}, {},
         QStringLiteral("Invalid variable defined in FPL line 3: %x=1") + kCr + syntax},
        {{QStringLiteral("/a/ /b"), QStringLiteral("%3/x/ /y")}, {},
         QStringLiteral("Undefined variable (%3) found in FPL line 2:") + kCr + QStringLiteral("%3/x/ /y")},
        {{QStringLiteral("/a%x/ /b")}, {},
         QStringLiteral("Invalid variable used in FPL line 1: /a%x/ /b") + kCr +
             QStringLiteral("Valid variables are: %0  ...  %9")},
        // A value naming its own variable ends instead of growing forever.
        {{QStringLiteral("%1=%1x"), QStringLiteral("%1/ /b")}, {},
         QStringLiteral("Too many variable replacements in FPL line 2: %1/ /b")},
    };
    for (const auto& c : cases) {
        const TPairList list = load(c.lines, c.memo);
        EXPECT_EQ(list.Error, c.error);
        EXPECT_TRUE(list.Instructions.isEmpty()) << qPrintable(c.error);
    }
}

TEST_F(FolderPairListTest, InvalidInstructionsYieldNoPair) {
    const struct {
        QString line, error;
    } cases[] = {
        {QStringLiteral("ab /y"), QStringLiteral("ab /y")},
        // A root-level mask names no root.
        {QStringLiteral("/*.txt /y"), QStringLiteral("/*.txt /y")},
        // A quoted last token needs a blank after it, else it keeps its quotes.
        {QStringLiteral("/data/ \"/backup\""), QStringLiteral("/data/ \"/backup\"")},
        // A relative folder depends on where the program runs.
        {QStringLiteral("/data/ backup"), QStringLiteral("/data/ backup")},
    };
    for (const auto& c : cases) {
        TPairList list = load({c.line});
        // These lines load without error. The path check runs only in NextPair, and its message
        // names the FileSet line.
        ASSERT_TRUE(list.Loaded());
        const TFolderPair pair = NextPair(list);
        EXPECT_TRUE(pair.LeftRoot.isEmpty() && pair.RightRoot.isEmpty()) << qPrintable(c.line);
        EXPECT_EQ(pair.Error, QStringLiteral("Invalid path definition in FileSet line 1:") + kCr + c.error);
    }
}

TEST_F(FolderPairListTest, MemoVariablesWinAndCarryWhatCommentsWouldCut) {
    // The Params line " %1 =/a" loses its blanks around the name, the empty Params line is
    // skipped, and %3 exists only in Params.
    TPairList list = load({QStringLiteral("%1=/b"), QStringLiteral("%2=ftp://h/x"), QStringLiteral("%1/ %3/in")},
                          {QStringLiteral(" %1 =/a"), QString(), QStringLiteral("%3=ftp://host/pub")});
    ASSERT_TRUE(list.Loaded()) << qPrintable(list.Error);
    // Variables is indexed by digit and holds the definition as "%n=value".
    EXPECT_EQ(list.Variables[1], QStringLiteral("%1=/a"));
    // The comment cut leaves the scheme alone.
    EXPECT_EQ(list.Variables[2], QStringLiteral("%2=ftp:"));
    EXPECT_EQ(list.Warnings, QStringList{QStringLiteral("A variable defined in the FPL is overwritten by a Params "
                                                        "variable:") +
                                         kCr + QStringLiteral("FPL var: %1=/b  |  Params var: %1=/a")});
    const TFolderPair pair = NextPair(list);
    EXPECT_EQ(pair.LeftRoot, QStringLiteral("/a/"));
    // "%3/in" expands to the Params value, which was never cut at "//", and gets a closing slash.
    EXPECT_EQ(pair.RightRoot, QStringLiteral("ftp://host/pub/in/"));
    EXPECT_TRUE(list.UsesFtp);
}

TEST_F(FolderPairListTest, AcceptsAtMost128Instructions) {
    QStringList lines;
    for (int i = 0; i < kPairListMaxInstructions; ++i) lines << QStringLiteral("/a/ /b%1").arg(i);
    // Comments and blank lines after the last allowed instruction do not count toward the limit.
    lines << QStringLiteral("// end") << QString() << QStringLiteral("   // really");
    TPairList list = load(lines);
    EXPECT_TRUE(list.Loaded()) << qPrintable(list.Error);
    EXPECT_EQ(list.Instructions.size(), kPairListMaxInstructions);

    // One more instruction rejects the whole load instead of keeping the first ones.
    lines << QStringLiteral("/a/ /c");
    list = load(lines);
    EXPECT_EQ(list.Error, QStringLiteral("FPL has too many instruction lines!") + kCr +
                              QStringLiteral("(max. 128 lines with instructions are possible)"));
    EXPECT_TRUE(list.Instructions.isEmpty());
}

TEST_F(FolderPairListTest, ReadsTheEncodingsAndLineBreaksOfTheReader) {
    // The text has a non-ASCII letter and a quoted first token holding a blank. It is written as
    // UTF-8 and as UTF-16LE, each with LF and with CR LF breaks.
    const QString text = QStringLiteral("%1=/srv/Über\n\"%1/a b/*.txt -*.bak\" /copy +s\n/x/y/ /z");
    QString crlf = text;
    crlf.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    const auto utf16 = [](const QString& t) {
        // The byte order mark lets the reader tell UTF-16 from UTF-8.
        QStringEncoder e(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
        return QByteArray(e(t));
    };
    const QByteArray files[] = {text.toUtf8(), crlf.toUtf8(), utf16(text), utf16(crlf)};
    for (const QByteArray& bytes : files) {
        write(bytes);
        TPairList list = LoadPairList(file, QString());
        ASSERT_TRUE(list.Loaded()) << qPrintable(list.Error);
        ASSERT_EQ(list.Instructions.size(), 2);
        const TFolderPair pair = NextPair(list);
        EXPECT_EQ(pair.LeftRoot, QStringLiteral("/srv/Über/a b/"));
        EXPECT_EQ(pair.IncludeMasks, QStringLiteral("*.txt"));
        EXPECT_EQ(pair.ExcludeMasks, QStringLiteral("*.bak"));
        EXPECT_EQ(pair.RightRoot, QStringLiteral("/copy/"));
        EXPECT_TRUE(pair.Subfolders);
        EXPECT_EQ(NextPair(list).Line, 3);
    }
}

TEST(FolderPairToken, QuotesHoldBlanksOnlyWithABlankAfterThem) {
    const struct {
        QString text, token, rest;
    } cases[] = {
        {"  /a /b", "/a", "/b"},
        {"\"/a b/*.txt -*.bak\" /c", "/a b/*.txt -*.bak", "/c"},
        // The quote may stand inside the token.
        {"x\"y z\" w", "xy z", "w"},
        // No blank after it: the quotes stay.
        {"\"/b\"", "\"/b\"", ""},
        // No closing quote: no token.
        {"\"a b", "", " b"},
    };
    // NextToken returns the first token and leaves the rest in text. For example, "\"a b" has no
    // closing quote, so the token is empty and " b" remains.
    for (const auto& c : cases) {
        QString text = c.text;
        EXPECT_EQ(NextToken(text), c.token) << qPrintable(c.text);
        EXPECT_EQ(text, c.rest) << qPrintable(c.text);
    }
}

TEST_F(FolderPairListTest, AMissingFileIsNamed) {
    const TPairList list = LoadPairList(dir.filePath(QStringLiteral("none.fpl")), QString());
    // Only the start and the closing parenthesis are checked; the text in between is not.
    EXPECT_TRUE(list.Error.startsWith(QStringLiteral("FPL not found! (OpenRead"))) << qPrintable(list.Error);
    EXPECT_TRUE(list.Error.endsWith(QLatin1Char(')')));
}

TEST(FolderPairListFuzz, KeptInputsReadCleanly) {
    const QDir data(TANDEX_TEST_DATA);
    const QStringList files = data.entryList({"pair-list-*"}, QDir::Files);
    // This fails the test when no kept inputs are found, so it cannot pass with nothing read.
    ASSERT_FALSE(files.isEmpty());
    const QTemporaryDir dir;
    for (const QString& name : files) {
        QFile f(data.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        // runPairList returns an empty string for an input that reads cleanly, and otherwise the
        // failure text, shown with the file name.
        EXPECT_EQ(fuzz::runPairList(f.readAll(), dir.filePath("pairs.fpl")).toStdString(), "") << name.toStdString();
    }
}

}  // namespace
