/*
 * Checks the semicolon-separated profile records kept in AppSettings().FTPProfile: reading and
 * writing one field of a record, reading a profile's fields with their defaults, finding the
 * profile that matches a location's user, host and port, splitting a location into site, user and
 * host, and building an address from a profile. The FtpProfiles fixture saves the profile slots
 * and the anonymous e-mail, empties every slot before each test and puts both back after it. Tests
 * that fill slots therefore see only their own profiles and leave the settings as they found them.
 * Each test walks a table of cases and prints the failing input.
 */
#include "config/ftp_profiles.h"

#include "config/app_settings.h"
#include "config/list_fields.h"
#include "qt_print.h"

#include <gtest/gtest.h>

using namespace tandex::config;

namespace {

class FtpProfiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = AppSettings().FTPProfile;
        savedMail_ = AppSettings().FTPAnoEmail;
        // Emptied slots are free slots, which the lookups below never match.
        for (auto& p : AppSettings().FTPProfile) p.clear();
    }
    void TearDown() override {
        AppSettings().FTPProfile = saved_;
        AppSettings().FTPAnoEmail = savedMail_;
    }

private:
    // A copy of all kListSize slots, so TearDown also restores slots a test emptied.
    std::array<QString, kListSize> saved_;
    QString savedMail_;
};

}  // namespace

// Field n is the text after the n-th semicolon. In "name;host;;21;" field 2 is empty and field 4,
// after the trailing semicolon, is empty. A record without a trailing semicolon still yields its
// last field, and an index past the end or a negative one reads as empty.
TEST(ListFields, GetAndSetFollowTheRecordShape) {
    struct Case {
        const char* record;
        int n;
        const char* field;
    };
    const Case cases[] = {
        {"name;host;;21;", 0, "name"}, {"name;host;;21;", 2, ""},  {"name;host;;21;", 3, "21"},
        {"name;host;;21;", 4, ""},     {"name;host;;21", 3, "21"}, {"", 0, ""},
        {";", 0, ""},                  {"a;;c;", 2, "c"},          {"a", 5, ""},
        {"a;b", -1, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetListField(QString::fromUtf8(c.record), c.n), QString::fromUtf8(c.field))
            << c.record << " field " << c.n;

    // Only the field's text is replaced and the semicolons stay, so setting field 2 to "user"
    // turns "name;host;;21;" into "name;host;user;21;".
    QString record = QStringLiteral("name;host;;21;");
    EXPECT_TRUE(SetListField(record, 2, QStringLiteral("user")));
    EXPECT_EQ(record, QStringLiteral("name;host;user;21;"));
    EXPECT_TRUE(SetListField(record, 0, QString()));
    EXPECT_EQ(record, QStringLiteral(";host;user;21;"));
    EXPECT_TRUE(SetListField(record, 3, QStringLiteral("990")));
    EXPECT_EQ(record, QStringLiteral(";host;user;990;"));
    // Indexes beyond the record's fields and negative ones return false and leave the record
    // untouched.
    for (int n : {4, 9, -1}) {
        QString unchanged = QStringLiteral("a;b;");
        EXPECT_FALSE(SetListField(unchanged, n, QStringLiteral("x"))) << n;
        EXPECT_EQ(unchanged, QStringLiteral("a;b;"));
    }
}

// FtpProfileField numbers fields by meaning, and empty ones take defaults. Profile 0's empty port
// reads "21", and its empty fields 11 and 12 read "20" and "60". It has "1" at record position 10,
// so its field 2 reads "anonymous" while field 17 gives the stored "bob". Profile 1 has "0" there
// and keeps "alice".
TEST_F(FtpProfiles, FieldsTakeTheirDefaultsAndTheAnonymousName) {
    AppSettings().FTPAnoEmail = QStringLiteral("me@example.org");
    AppSettings().FTPProfile[0] = QStringLiteral("Site;host.org;bob;;PW;;;;;;1;;;;;");
    AppSettings().FTPProfile[1] = QStringLiteral("Other;h;alice;2121;;0;3;1;1;1;0;5;7;0;0;0");
    struct Case {
        int index;
        int field;
        const char* text;
    };
    const Case cases[] = {
        {0, 0, "Site"},  {0, 1, "host.org"}, {0, 2, "anonymous"}, {0, 17, "bob"},
        {0, 3, "21"},    {0, 4, "PW"},       {0, 5, "0"},         {0, 9, "0"},
        {0, 10, "1"},    {0, 11, "20"},      {0, 12, "60"},       {0, 13, "1"},
        {0, 14, "1"},    {0, 15, "1"},       {0, 16, "me@example.org"},
        {1, 2, "alice"}, {1, 3, "2121"},     {1, 6, "3"},         {1, 11, "5"},
        {1, 12, "7"},    {1, 13, "0"},       {1, 15, "0"},
        // Free slots and numbers out of range read as empty records.
        {5, 1, ""},      {5, 3, "21"},       {-1, 12, "60"},      {20, 2, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FtpProfileField(c.index, c.field), QString::fromUtf8(c.text))
            << "profile " << c.index << " field " << c.field;
}

TEST_F(FtpProfiles, FindMatchesHostAndUserExactlyAndSplitsAtTheLastAt) {
    AppSettings().FTPProfile[0] = QStringLiteral("A;host.org;bob;21");
    AppSettings().FTPProfile[1] = QStringLiteral("B;host.org;;21");
    AppSettings().FTPProfile[2] = QStringLiteral("C;files.net;x;21;;;;;;;1");
    AppSettings().FTPProfile[3] = QStringLiteral("D;host;u@host.org;21");
    AppSettings().FTPProfile[4] = QStringLiteral("E;Host.org;bob;21");
    struct Case {
        const char* location;
        int index;
    };
    const Case cases[] = {
        {"ftp://bob@host.org/dir/file.txt", 0},
        {"ftp://bob@host.org", 0},
        {"ftp:##bob@host.org/x", 0},
        {"sftp://bob@host.org/x", 0},
        {"scp://bob@host.org/", 0},
        {"ftp://Bob@host.org/", -1},  // exact, with case
        {"ftp://bob@HOST.org/", -1},
        {"ftp://bob@Host.org/", 4},
        {"ftp://anonymous@files.net/pub", 2},
        {"ftp://x@files.net/pub", -1},  // the anonymous profile's user reads "anonymous"
        {"ftp://u@host.org@host/x", 3},
        {"ftp://@host.org/", 1},
        {"ftp://host.org/", -1},
        {"http://bob@host.org/", -1},
        {"/home/bob", -1},
        {"", -1},
    };
    for (const Case& c : cases) {
        // Starting at -7 shows that every call writes the code, on a match as well as on a miss.
        int code = -7;
        EXPECT_EQ(FindFtpProfile(QString::fromUtf8(c.location), code), c.index) << c.location;
        // A match gives code 0 and a miss gives -1 with FtpNoProfileCode.
        EXPECT_EQ(code, c.index < 0 ? FtpNoProfileCode : 0) << c.location;
    }
    // A free slot between used ones is never a match, not even for an
    // empty user and host.
    AppSettings().FTPProfile[1].clear();
    int code = 0;
    EXPECT_EQ(FindFtpProfile(QStringLiteral("ftp://@host.org/"), code), -1);
}

// A location may name the server's port: the profile of that port is
// preferred, any other of its host and user serves (connecting to the
// named port); a host that merely holds colons is an IPv6 address.
TEST_F(FtpProfiles, APortInTheLocationPrefersItsProfileAndNeverHidesTheHost) {
    struct Split {
        const char* text;
        const char* host;
        int port;
    };
    // A trailing ":digits" is taken as the port only when it is plain digits from 1 to 65535.
    // Brackets are removed from "[::1]:990". Unbracketed text with several colons stays whole with
    // port 0, so "fe80::1:21" is not read as port 21.
    const Split splits[] = {
        {"127.0.0.1:2121", "127.0.0.1", 2121}, {"host.org", "host.org", 0},   {"host.org:21", "host.org", 21},
        {"[::1]:990", "::1", 990},             {"::1", "::1", 0},             {"fe80::1:21", "fe80::1:21", 0},
        {"host.org:", "host.org:", 0},         {"host.org:0", "host.org:0", 0}, {"host.org:65536", "host.org:65536", 0},
        {"host.org:+21", "host.org:+21", 0},   {"host.org:2x", "host.org:2x", 0},
    };
    for (const Split& c : splits) {
        QString host;
        // Starting at -1 shows that 0 is written when there is no port.
        int port = -1;
        FtpSplitHostPort(QString::fromUtf8(c.text), host, port);
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.text;
        EXPECT_EQ(port, c.port) << c.text;
    }

    // Profiles 0 and 1 differ only in port. Port 2121 picks profile 1, while port 21, no port and
    // the unknown port 4000 all give profile 0. A different user or host finds nothing, whatever
    // the port.
    AppSettings().FTPProfile[0] = QStringLiteral("A;127.0.0.1;u;21");
    AppSettings().FTPProfile[1] = QStringLiteral("B;127.0.0.1;u;2121");
    AppSettings().FTPProfile[2] = QStringLiteral("C;::1;v;21");
    struct Case {
        const char* location;
        int index;
    };
    const Case cases[] = {
        {"ftp://u@127.0.0.1/", 0},          {"ftp://u@127.0.0.1:2121/", 1}, {"ftp://u@127.0.0.1:2121", 1},
        {"ftp://u@127.0.0.1:21/x", 0},      {"ftp://u@127.0.0.1:4000/", 0}, {"ftp://w@127.0.0.1:2121/", -1},
        {"ftp://u@127.0.0.2:2121/", -1},    {"ftp://v@[::1]:2121/", 2},     {"ftp://v@::1/", 2},
    };
    for (const Case& c : cases) {
        int code = -7;
        EXPECT_EQ(FindFtpProfile(QString::fromUtf8(c.location), code), c.index) << c.location;
        EXPECT_EQ(code, c.index < 0 ? FtpNoProfileCode : 0) << c.location;
    }
}

TEST_F(FtpProfiles, SiteSplitKeepsTheSchemeAndHandsOverUserAndHost) {
    struct Case {
        const char* location;
        bool ok;
        const char* site;
        const char* user;
        const char* host;
    };
    const Case cases[] = {
        {"ftp://u@h/a/b", true, "ftp://u@h", "u", "h"},
        {"sftp://u@h/a", true, "sftp://u@h", "u", "h"},
        {"scp://u@h", true, "scp://u@h", "u", "h"},
        {"ftp://u@host.org@host/x", true, "ftp://u@host.org@host", "u@host.org", "host"},
        {"ftp:##u@h/x", true, "ftp:##u@h", "u", "h"},
        {"ftp://h/x", true, "ftp://h", "", "ftp://h"},
        {"ftps://u@h/", false, "", "", ""},
        {"http://u@h/", false, "", "", ""},
        {"ftp:/u@h", false, "", "", ""},
    };
    for (const Case& c : cases) {
        QString site;
        EXPECT_EQ(FtpSiteOf(QString::fromUtf8(c.location), site), c.ok) << c.location;
        EXPECT_EQ(site, QString::fromUtf8(c.site)) << c.location;
        // Refused locations leave the site empty, so there is nothing to split.
        if (!c.ok) continue;
        QString user, host;
        FtpSplitSite(site, user, host);
        EXPECT_EQ(user, QString::fromUtf8(c.user)) << c.location;
        EXPECT_EQ(host, QString::fromUtf8(c.host)) << c.location;
    }
}

// "/" and "pub/x" both end up with a single slash after the host, and an empty path becomes "/".
// Profile 1 has "1" at record position 10, so its address carries "anonymous" rather than the
// stored "stored".
TEST_F(FtpProfiles, UrlUsesTheReadUserForEveryProtocol) {
    AppSettings().FTPProfile[0] = QStringLiteral("A;host.org;bob;21;;1");
    AppSettings().FTPProfile[1] = QStringLiteral("B;files.net;stored;21;;0;;;;;1");
    QString url;
    FtpProfileUrl(0, QStringLiteral("/"), url);
    EXPECT_EQ(url, QStringLiteral("ftp://bob@host.org/"));
    FtpProfileUrl(0, QStringLiteral("pub/x"), url);
    EXPECT_EQ(url, QStringLiteral("ftp://bob@host.org/pub/x"));
    FtpProfileUrl(1, QString(), url);
    EXPECT_EQ(url, QStringLiteral("ftp://anonymous@files.net/"));
    // The address leads back to its own profile.
    int code = 0;
    // The lookup matches the same user that FtpProfileUrl wrote, so it returns 1.
    EXPECT_EQ(FindFtpProfile(url, code), 1);
}
