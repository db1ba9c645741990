#include "config/local_names.h"
#include "qt_print.h"

#include <gtest/gtest.h>

#include <QRandomGenerator>

using namespace tandex::config;

namespace {
QByteArray b(const char* s) {
    return QByteArray(s);
}
}  // namespace

TEST(LocalNames, DecodesValidUtf8AndEscapesEveryOtherByte) {
    struct Case {
        QByteArray raw;
        QString text;
        const char* shown;
    };
    const Case cases[] = {
        {b("plain.txt"), QStringLiteral("plain.txt"), "plain.txt"},
        {b("caf\xc3\xa9.txt"), QStringLiteral(u"caf\u00e9.txt"), "caf\xc3\xa9.txt"},
        {b("caf\xe9.txt"), QStringLiteral(u"caf\xdce9.txt"), "caf\\xE9.txt"},
        // The replacement character is a real name, distinct from the byte.
        {b("x\xff.txt"), QStringLiteral(u"x\xdcff.txt"), "x\\xFF.txt"},
        {b("x\xef\xbf\xbd.txt"), QStringLiteral(u"x\ufffd.txt"), "x\xef\xbf\xbd.txt"},
        {b("\xef\xbb\xbf"
           "bom"),
         QStringLiteral(u"\ufeffbom"),
         "\xef\xbb\xbf"
         "bom"},
        {b("\xf0\x9f\x98\x80"), QStringLiteral(u"\U0001F600"), "\xf0\x9f\x98\x80"},
        // A pair whose low half lies in the escapes' range is a character.
        {b("\xf0\x9f\x92\xa9.txt"), QStringLiteral(u"\U0001F4A9.txt"), "\xf0\x9f\x92\xa9.txt"},
        {b("\xf0\x90\x82\x80\xff"), QStringLiteral(u"\U00010080\xdcff"), "\xf0\x90\x82\x80\\xFF"},
        // A sequence cut short, an overlong "/", an encoded surrogate and a
        // code point past U+10FFFF are bytes, one escape each.
        {b("a\xe2\x82"), QStringLiteral(u"a\xdce2\xdc82"), "a\\xE2\\x82"},
        {b("\xc0\xaf"), QStringLiteral(u"\xdcc0\xdcaf"), "\\xC0\\xAF"},
        {b("\xed\xb2\x80"), QStringLiteral(u"\xdced\xdcb2\xdc80"), "\\xED\\xB2\\x80"},
        {b("\xf4\x90\x80\x80"), QStringLiteral(u"\xdcf4\xdc90\xdc80\xdc80"),
         "\\xF4\\x90\\x80\\x80"},
        {b("\x80\xc3\xa9\xc3"), QStringLiteral(u"\xdc80\u00e9\xdcc3"), "\\x80\xc3\xa9\\xC3"},
    };
    for (const Case& c : cases) {
        const QString text = LocalNameToText(c.raw);
        EXPECT_EQ(text, c.text) << c.raw.toHex().constData();
        EXPECT_EQ(LocalNameFromText(text), c.raw) << c.raw.toHex().constData();
        EXPECT_EQ(LocalNameShown(text).toUtf8(), QByteArray(c.shown)) << c.raw.toHex().constData();
        EXPECT_EQ(HasEscapedBytes(text), QByteArrayView(c.shown).contains("\\x"))
            << c.raw.toHex().constData();
    }
    // Columns show a byte as the replacement character, a pair whole.
    EXPECT_EQ(LocalNameShownInColumns(QStringLiteral(u"\U0001F4A9\xdcff\xdca9")),
              QStringLiteral(u"\U0001F4A9\ufffd\ufffd"));
    // Two files that differ in one byte keep two names.
    EXPECT_NE(LocalNameToText("x\xff.txt"), LocalNameToText("x\xef\xbf\xbd.txt"));
}

TEST(LocalNames, EveryByteStringRoundTrips) {
    // Biased towards the bytes that make and break UTF-8 sequences.
    static const unsigned char kBytes[] = {'a',  '/',  0x00, 0x7f, 0x80, 0x8f, 0x90, 0x9f,
                                           0xa0, 0xbf, 0xbb, 0xbd, 0xc0, 0xc2, 0xdf, 0xe0,
                                           0xed, 0xef, 0xf0, 0xf4, 0xf5, 0xff};
    QRandomGenerator random(20261212);
    for (int round = 0; round < 20000; ++round) {
        QByteArray raw;
        const int length = random.bounded(12);
        for (int i = 0; i < length; ++i)
            raw += char(random.bounded(4) == 0 ? random.bounded(256)
                                               : kBytes[random.bounded(int(sizeof kBytes))]);
        const QString text = LocalNameToText(raw);
        ASSERT_EQ(LocalNameFromText(text), raw) << raw.toHex().constData();
        // Valid UTF-8 is plain text, which Qt's own encoder gives back.
        if (!HasEscapedBytes(text)) {
            ASSERT_EQ(text.toUtf8(), raw) << raw.toHex().constData();
        }
    }
}

TEST(LocalNames, LoneSurrogatesThatAreNoEscapeEncodeAsReplacement) {
    EXPECT_EQ(LocalNameFromText(QStringView(u"a\xd800z")), b("a\xef\xbf\xbdz"));
    EXPECT_EQ(LocalNameFromText(QStringView(u"a\xdc10z")), b("a\xef\xbf\xbdz"));
}
