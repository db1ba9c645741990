#include "access/listing_index.h"

#include "access/access_slots.h"
#include "access/archive_options.h"

#include <gtest/gtest.h>
#include <QStringList>

using namespace tandex::access;

namespace {

// Readable failures.
std::string text(const QString& s) {
    return s.toStdString();
}

// Names that match under one rule and not the other, a name listed twice,
// names that lower case changes and some it leaves (a character outside
// the BMP is two code units, each its own lower case; "İ" would lower to
// two, so it stays), and one past Count. Each item's time is its position
// plus one, so that a found item tells which one it was.
TFZDDir trickyListing() {
    const QStringList names{"Readme.TXT",
                            "readme.txt",
                            "README.txt",
                            "sub",
                            "Sub",
                            QStringLiteral("ÄRGER"),
                            QStringLiteral("ärger"),
                            QStringLiteral("straße"),
                            "STRASSE",
                            QStringLiteral("\U0001D400x"),
                            QStringLiteral("İx"),
                            "x",
                            "",
                            "..",
                            "readme.txt",
                            "beyond.txt"};
    TFZDDir listing;
    for (int i = 0; i < names.size(); ++i)
        listing.Items.push_back({names[i], i, 0, FileTime(i + 1), i == 3 ? FZAttrDirectory : 0u});
    listing.Count = int(names.size()) - 1;
    return listing;
}

TEST(ListingIndex, LeadsEachNameToTheItemTheScanFinds) {
    const TFZDDir listing = trickyListing();
    QStringList asked;
    for (const TFZItem& item : listing.Items)
        asked << item.Name << item.Name.toUpper() << item.Name.toLower();
    asked << "readMe.txt" << QStringLiteral("ärgER") << "strasse"
          << "missing"
          << "sub/";
    // A name some item has exactly leads to the first that has it; else,
    // where case is ignored, to the first that has it in lower case.
    struct Case {
        bool ignoreCase;
        QString name;
        FileTime expected;  // 0: not found
    } pinned[] = {
        {true, "README.TXT", 1},
        {true, "readme.txt", 2},
        {true, "README.txt", 3},
        {true, "SUB", 4},
        {true, "Sub", 5},
        {true, QStringLiteral("ÄRGER"), 6},
        {true, QStringLiteral("ärger"), 7},
        {true, QStringLiteral("Ärger"), 6},
        {true, "STRASSE", 9},
        {true, "ix", 0},
        {true, "", 13},
        {true, "beyond.txt", 0},
        {false, "README.TXT", 0},
        {false, "readme.txt", 2},
        {false, "Sub", 5},
        {false, "ix", 0},
        {false, "beyond.txt", 0},
    };
    for (const bool ignoreCase : {false, true}) {
        SCOPED_TRACE(ignoreCase);
        FZSetArchiveOptions(false, ignoreCase, 1, "*.zip", QString());
        const TFZDDirIndex index(listing, ignoreCase);
        EXPECT_EQ(index.NamesKeyed(), listing.Count);
        for (const QString& name : asked) {
            SCOPED_TRACE(text(name));
            TFZFindData scanned, indexed;
            const bool byScan = FZFindItemData(listing, "/arc.zip/" + name, scanned);
            ASSERT_EQ(FZFindItemData(listing, index, "/arc.zip/" + name, indexed), byScan);
            if (byScan) {
                EXPECT_EQ(indexed.LastWriteTime, scanned.LastWriteTime);
                EXPECT_EQ(indexed.Name, scanned.Name);
            }
        }
        for (const Case& c : pinned) {
            if (c.ignoreCase != ignoreCase) continue;
            SCOPED_TRACE(text(c.name));
            TFZFindData found;
            EXPECT_EQ(FZFindItemData(listing, index, "/arc.zip/" + c.name, found), c.expected != 0);
            if (c.expected) {
                EXPECT_EQ(found.LastWriteTime, c.expected);
            }
        }
    }
    FZSetArchiveOptions(false, true, 1, "*.zip;*.zipx;*.jar;*.tar;*.gz", QString());
}

}  // namespace
