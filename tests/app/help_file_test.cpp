// The help file the build packs beside the program: every topic a window
// asks for is written, every link leads somewhere, and the file reads
// cleanly. The names asked for come from the sources' ShowHelpTopic calls
// and from the settings dialog's own help button on every page, so a new
// call without its topic fails here.

#include <gtest/gtest.h>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QUrl>

#include "tests/ui/settings/settings_dialog_fixture.h"
#include "ui/main/print_seams.h"
#include "ui/main/rtf_reader.h"
#include "ui/help/help_topics.h"
#include "ui/help/help_wnd.h"

namespace help = tandex::help;
namespace settings = tandex::settings;
namespace ui = tandex::ui;

namespace {

const QString kBuiltFile = QStringLiteral(TANDEX_BUILT_HELP_FILE);
const QString kSourceFile = QStringLiteral(TANDEX_SOURCE_DIR "/ui/help/file/tandex_help.txt");

class RecordingHelp : public ui::HelpServices {
public:
    void ShowHelpTopic(const QString& topic) override { topics << topic; }
    void ApplyTheme() override {}
    void CloseHelp() override {}
    QStringList topics;
};

QByteArray readAll(const QString& path) {
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    return f.readAll();
}

// The names of the topics the source file holds, in file order.
QStringList fileTopics() {
    QStringList names;
    for (const QByteArray& line : readAll(kSourceFile).split('\n'))
        if (line.startsWith("#hbegin:")) names << QString::fromLatin1(line.mid(8)).trimmed();
    return names;
}

// The string literals of a piece of C++ source.
QStringList literals(const QString& code) {
    static const QRegularExpression literal(QStringLiteral(R"re("((?:[^"\\]|\\.)*)")re"));
    QStringList out;
    for (auto it = literal.globalMatch(code); it.hasNext();) {
        QString text = it.next().captured(1);
        text.replace(QStringLiteral("\\u2022"), QStringLiteral("\u2022"));
        out << text;
    }
    return out;
}

// The literals that define name in code: the body of a function name(...)
// or the initializer of a variable or table name (not a comparison).
QStringList definitionLiterals(const QString& code, const QString& name) {
    const QRegularExpression definition(QStringLiteral(R"((?:\b|::))") + QRegularExpression::escape(name) +
                                        QStringLiteral(R"(\s*(?:\([^;{]*\)[^;{]*\{|(?:\[[^\]]*\])*\s*=?\s*\{|=(?!=)))"));
    QStringList out;
    for (auto it = definition.globalMatch(code); it.hasNext();) {
        const auto m = it.next();
        const bool body = m.captured(0).endsWith(QLatin1Char('{'));
        qsizetype end = m.capturedEnd(0);
        if (body) {
            int depth = 1;
            while (end < code.size() && depth > 0) {
                if (code[end] == QLatin1Char('{')) ++depth;
                if (code[end] == QLatin1Char('}')) --depth;
                ++end;
            }
        } else {
            end = code.indexOf(QLatin1Char(';'), end);
        }
        out << literals(code.mid(m.capturedEnd(0), end - m.capturedEnd(0)));
    }
    return out;
}

struct TAskedTopics {
    QStringList names;        // the topics, exactly as asked for
    QStringList settingsCalls;  // places that ask for "Settings: " + a page
    QStringList unresolved;   // calls whose topic the scan cannot see
};

// Every ShowHelpTopic call in ui/ and app/ but the help unit's own: the
// literals of its statement, or of the definition its argument names.
TAskedTopics scanSources() {
    TAskedTopics asked;
    static const QRegularExpression call(QStringLiteral(R"(\bShowHelpTopic\s*\()"));
    static const QRegularExpression identifier(QStringLiteral(R"(\b([A-Za-z_]\w*)\b)"));
    static const QSet<QString> plumbing = {"ShowHelpTopic", "QStringLiteral", "QString", "QLatin1String", "ui",
                                           "tandex", "const", "this"};
    for (const char* root : {"/ui", "/app"}) {
        QDirIterator files(QStringLiteral(TANDEX_SOURCE_DIR) + QLatin1String(root), {"*.cpp", "*.h"}, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            if (path.contains(QLatin1String("/ui/help/help_")) || path.contains(QLatin1String("/print_seams.")))
                continue;
            const QString code = QString::fromUtf8(readAll(path));
            for (auto it = call.globalMatch(code); it.hasNext();) {
                const auto m = it.next();
                const qsizetype end = code.indexOf(QLatin1Char(';'), m.capturedEnd(0));
                const QString args = code.mid(m.capturedEnd(0), end - m.capturedEnd(0));
                const QString where = path.mid(int(qstrlen(TANDEX_SOURCE_DIR)) + 1);
                // Declarations and overrides name no topic.
                if (args.startsWith(QLatin1String("const QString&"))) continue;
                QStringList found = literals(args);
                if (found.contains(QStringLiteral("Settings: "))) {
                    asked.settingsCalls << where;
                    continue;
                }
                if (found.isEmpty())
                    for (auto ids = identifier.globalMatch(args); ids.hasNext();) {
                        const QString id = ids.next().captured(1);
                        if (!plumbing.contains(id)) found << definitionLiterals(code, id);
                    }
                if (found.isEmpty()) asked.unresolved << where;
                asked.names << found;
            }
        }
    }
    asked.names.removeDuplicates();
    return asked;
}

QByteArray render(const QString& topic) {
    QByteArray rtf;
    EXPECT_EQ(help::RenderHelpTopic(topic, QStringLiteral("Segoe UI"), kBuiltFile, rtf), 0) << topic.toStdString();
    return rtf;
}

enum TLinkKind { kTopicLink, kSettingsLink, kAddressLink };

struct TLink {
    TLinkKind kind;
    QString text;
};

// The links of a rendered topic, found as the program finds them: maximal
// runs of one link colour within a line.
std::vector<TLink> links(const QByteArray& rtf) {
    QTextDocument doc;
    EXPECT_TRUE(ui::ReadRtf(rtf, doc));
    std::vector<TLink> out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        int kind = -1;
        QString run;
        auto flush = [&] {
            if (kind >= 0 && !run.trimmed().isEmpty()) out.push_back({TLinkKind(kind), run});
            run.clear();
        };
        for (auto f = block.begin(); !f.atEnd(); ++f) {
            const QColor c = f.fragment().charFormat().foreground().color();
            int k = -1;
            if (c == QColor(0, 0, 250)) k = kTopicLink;
            if (c == QColor(0, 0, 251)) k = kSettingsLink;
            if (c == QColor(0, 0, 192)) k = kAddressLink;
            if (k != kind) flush();
            kind = k;
            if (k >= 0) run += f.fragment().text();
        }
        flush();
    }
    return out;
}

class HelpFileTest : public tandex::testing::SettingsDialogFixture {
protected:
    void SetUp() override {
        SettingsDialogFixture::SetUp();
        ui::setHelp(&help_);
    }
    void TearDown() override {
        ui::setHelp(nullptr);
        SettingsDialogFixture::TearDown();
    }
    // The names the settings dialog asks for: its help button on every page
    // (the tweaks page too) and its fuzzy-time label.
    QStringList settingsTopics() {
        startedWith({QStringLiteral("tweak")});
        settings::TF_SettingsNew& d = dialog();
        for (int page = 0; page < settings::kSettingsPages; ++page) {
            d.SelectPage(page, 0);
            d.fbHelpClick();
        }
        d.SelectPage(9, 0);
        d.lTCFPTimeClick();
        return help_.topics;
    }

    RecordingHelp help_;
};

TEST_F(HelpFileTest, EveryTopicAWindowAsksForIsWritten) {
    const TAskedTopics scanned = scanSources();
    EXPECT_TRUE(scanned.unresolved.isEmpty()) << "ShowHelpTopic calls whose topic the test cannot see: "
                                              << scanned.unresolved.join(", ").toStdString();
    // The scan finds what the windows built so far ask for.
    for (const char* name : {"Welcome to Tandex", "Image Compare", "Compare Folders using a single folder pair",
                             "Compare Folders using a Folder Pair List", "Quick Compare Options",
                             "Compare Folders progress", "Copy files and folders", "Copy files and folders progress",
                             "More Filters", "OpenSSL libraries not found!"})
        EXPECT_TRUE(scanned.names.contains(QLatin1String(name))) << name;
    EXPECT_FALSE(scanned.settingsCalls.isEmpty());

    QStringList asked = scanned.names + settingsTopics();
    // The browser's topics, asked for by the browser window.
    asked << "FTP Browser" << "Archive Browser" << "Dropbox Browser" << "Load Web Content";
    EXPECT_EQ(help_.topics.size(), settings::kSettingsPages + 1);
    for (const char* page : {"Settings: Startup", "Settings: General -> Display & Printer",
                             "Settings: FTP Profiles -> Protocol", "Settings: Tweaks"})
        EXPECT_TRUE(asked.contains(QLatin1String(page))) << page;

    const QStringList written = fileTopics();
    for (QString name : asked) {
        // As the help window looks them up: "&&" is one "&", an anchor goes.
        name.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const QString topic = name.section(QStringLiteral(" => "), 0, 0);
        EXPECT_TRUE(written.contains(topic)) << "no topic " << topic.toStdString();
        const QByteArray rtf = render(topic);
        EXPECT_FALSE(rtf.contains(" topic not found!")) << topic.toStdString();
        EXPECT_FALSE(rtf.contains("file not found!")) << topic.toStdString();
    }
}

TEST_F(HelpFileTest, EveryLinkLeadsToATopicOrAWebOrMailAddress) {
    const QStringList written = fileTopics();
    ASSERT_GT(written.size(), 40);
    EXPECT_EQ(written.size(), QSet<QString>(written.begin(), written.end()).size()) << "a topic written twice";
    QSet<QString> fromWelcome;
    for (const QString& topic : written) {
        const QByteArray rtf = render(topic);
        QTextDocument doc;
        EXPECT_TRUE(ui::ReadRtf(rtf, doc)) << topic.toStdString();
        EXPECT_FALSE(doc.toPlainText().trimmed().isEmpty()) << topic.toStdString();
        for (const TLink& link : links(rtf)) {
            const QString text = link.text.trimmed();
            QString target = QString(text).replace(QLatin1Char('_'), QLatin1Char(' '));
            if (link.kind == kSettingsLink) target.prepend(QStringLiteral("Settings: "));
            if (link.kind == kAddressLink) {
                const QUrl url(text.contains(QLatin1Char('@')) ? QStringLiteral("mailto:") + text : text);
                EXPECT_TRUE(url.isValid() && QStringList({"http", "https", "mailto"}).contains(url.scheme()))
                    << topic.toStdString() << ": " << text.toStdString();
                continue;
            }
            EXPECT_TRUE(written.contains(target)) << topic.toStdString() << " links to " << target.toStdString();
            if (topic == QLatin1String(help::kWelcomeTopic)) fromWelcome << target;
        }
    }
    // The start page reaches every other topic in one click.
    for (const QString& topic : written) {
        if (topic == QLatin1String(help::kWelcomeTopic)) continue;
        EXPECT_TRUE(fromWelcome.contains(topic)) << "not linked from the start page: " << topic.toStdString();
    }
}

TEST_F(HelpFileTest, TheFuzzyTimeLabelFindsItsAnchor) {
    const QStringList asked = settingsTopics();
    ASSERT_FALSE(asked.isEmpty());
    const QString request = asked.constLast();
    EXPECT_EQ(request, "Settings: Text Compare => \u2022 Max. FP time:");

    help::HelpState().HelpFile = kBuiltFile;
    help::THelpWindowServices services;
    services.ShowHelpTopic(request);
    help::TF_Help* w = help::HelpState().F_Help;
    ASSERT_NE(w, nullptr);
    Watch(w);
    EXPECT_EQ(w->reHelp->textCursor().selectedText(), "\u2022 Max. FP time:");
    QTest::qWait(50);
    tandex::testing::GrabToPng(w, "help-settings-text-compare");
    services.CloseHelp();
    help::HelpState().HelpFile.clear();
}

TEST(HelpFile, SourceIsWindows1252AndThePackedFileTestsClean) {
    const QByteArray text = readAll(kSourceFile);
    ASSERT_FALSE(text.isEmpty());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const auto c = quint8(text[i]);
        // Bytes that Windows-1252 leaves undefined, and controls but line ends.
        const bool undefined = c == 0x81 || c == 0x8D || c == 0x8F || c == 0x90 || c == 0x9D;
        const bool control = c < 0x20 && c != '\n' && c != '\r' && c != '\t';
        EXPECT_FALSE(undefined || control) << "byte " << int(c) << " at " << i;
    }
    QProcess unzip;
    unzip.start(QStringLiteral("unzip"), {QStringLiteral("-t"), kBuiltFile});
    ASSERT_TRUE(unzip.waitForFinished(30000));
    EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAllStandardOutput().constData();
}

}  // namespace
