/*
 * Checks OAuth 1.0 request signing against fixed vectors. signFixed fills a request's parameters
 * from a consumer and an optional token, then overwrites the nonce and timestamp with fixed values
 * before signing with HMAC-SHA1, so the base string and the signature can be compared. The other
 * tests cover how a token and a URL query enter the base string and the signing key,
 * percent-encoding, splitting a URL into scheme, host, path and query, and the nonce and timestamp
 * generators under different TZ settings.
 */
#include "access/oauth.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QTimeZone>

#include <cstdlib>
#include <ctime>

using namespace tandex::access;

namespace {

// A request signed with a fixed nonce and timestamp, as oauthlib signs it.
QString signFixed(TOAuthRequest& request, const TOAuthConsumer& consumer,
                  const TOAuthToken* token) {
    // The indices below assume the order FromConsumerAndToken leaves in Params: the nonce at 1 and
    // the timestamp at 2 before signing, and the signature at 3 after it.
    request.FromConsumerAndToken(consumer, token);
    // Replacing the random nonce and the clock's timestamp is what makes the base string and the
    // signature repeatable across runs.
    request.Params[1] = QStringLiteral("oauth_nonce=ABC");
    request.Params[2] = QStringLiteral("oauth_timestamp=1323076023");
    request.SignRequest(TOAuthSignatureMethod_HMAC_SHA1(), consumer, token);
    // Returns the signature as it stands in the parameter, still percent-encoded, with the
    // "oauth_signature=" prefix cut off by its length.
    return request.Params[3].mid(QStringLiteral("oauth_signature=").size());
}

}  // namespace

// Each case checks the base string (method, encoded URL, then the sorted parameters joined by
// %26), the encoded signature, and ParamText, where the parameters are sorted by name and joined
// by a plain &.
TEST(OAuth, SignaturesMatchOauthlibVectors) {
    struct Case {
        QString url, base, signature;
    };
    const Case cases[] = {
        {"https://api.example.com/1/oauth/request_token",
         "GET&https%3A%2F%2Fapi.example.com%2F1%2Foauth%2Frequest_token&oauth_consumer_key%3Dkey%26"
         "oauth_nonce%3DABC%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1323076023%26"
         "oauth_version%3D1.0",
         "iHWA6tc/oZN8nqDvdbPCoOvc/Qo="},
        // The host keeps its port: the address has no ".com" to end it at.
        {"https://127.0.0.1:8443/1/oauth/request_token",
         "GET&https%3A%2F%2F127.0.0.1%3A8443%2F1%2Foauth%2Frequest_token&oauth_consumer_key%3Dkey%26"
         "oauth_nonce%3DABC%26oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1323076023%26"
         "oauth_version%3D1.0",
         "vapbLUGIXSPotMFZJQzE8teXitM="},
    };
    // With no token the signing key comes from the consumer secret alone.
    const TOAuthConsumer consumer("key", "secret");
    for (const Case& c : cases) {
        TOAuthRequest request;
        request.SetUrl(c.url);
        const QString encoded = signFixed(request, consumer, nullptr);
        EXPECT_EQ(request.BaseString, c.base) << c.url.toStdString();
        // The expected signatures are plain Base64, so they are encoded here the same way the
        // signature parameter is.
        EXPECT_EQ(encoded, TOAuthUtil::UrlEncode(c.signature)) << c.url.toStdString();
        EXPECT_EQ(request.ParamText,
                  "oauth_consumer_key=key&oauth_nonce=ABC&oauth_signature_method=HMAC-SHA1&"
                  "oauth_signature=" + encoded + "&oauth_timestamp=1323076023&oauth_version=1.0");
    }
}

TEST(OAuth, TokenAndQueryEnterTheSignature) {
    const TOAuthConsumer consumer("key", "secret");
    const TOAuthToken token("tkey", "tsecret");
    TOAuthRequest request;
    request.SetUrl("https://www.example.com/1/oauth/authorize?oauth_token=x");
    signFixed(request, consumer, &token);
    // The query's oauth_token=x is merged into the sorted parameters of the base string, beside
    // the token's own oauth_token=tkey.
    EXPECT_TRUE(request.BaseString.contains("%26oauth_token%3Dx%26")) << request.BaseString.toStdString();
    EXPECT_TRUE(request.BaseString.contains("oauth_token%3Dtkey"));
    // The token adds oauth_token, which sorts after oauth_timestamp and lands at index 5, ahead of
    // oauth_version.
    EXPECT_EQ(request.Params[5], "oauth_token=tkey");
    // The key is both secrets; without a token it ends in "&".
    EXPECT_EQ(request.Params[3], "oauth_signature=" +
                                     TOAuthUtil::UrlEncode(Base64Encode(HmacSha1(
                                         request.BaseString.toLatin1(), "secret&tsecret"))));
    // BuildSignature alone returns the raw Base64 text, not yet percent-encoded.
    TOAuthRequest bare("https://www.example.com/x");
    const QString signature = bare.BuildSignature(TOAuthSignatureMethod_HMAC_SHA1(), consumer, nullptr);
    EXPECT_EQ(signature, Base64Encode(HmacSha1(bare.BaseString.toLatin1(), "secret&")));
}

TEST(OAuth, UrlEncodeKeepsOnlyUnreservedCharacters) {
    const std::pair<QString, QString> cases[] = {
        {"a b&c=d/e~f", "a%20b%26c%3Dd%2Fe~f"},
        {"1+1", "1%2B1"},
        {QString(QChar(228)), "%E4"},
        {"AZaz09-._~", "AZaz09-._~"},
        {"k=v/w+x=", "k%3Dv%2Fw%2Bx%3D"},
    };
    // Only letters, digits and -._~ pass through; every other character becomes %XX in upper-case
    // hex, and U+00E4 gives the single byte %E4.
    for (const auto& [in, out] : cases) EXPECT_EQ(TOAuthUtil::UrlEncode(in), out);
}

TEST(OAuth, SetUrlSplitsAtTheFirstSlashBehindTheScheme) {
    struct Case {
        QString url, scheme, host, path, query;
    };
    const Case cases[] = {
        {"https://api.example.com/1/a?x=1&y=2", "https://", "api.example.com", "/1/a", "x=1&y=2"},
        {"https://127.0.0.1:8443/1/b", "https://", "127.0.0.1:8443", "/1/b", ""},
        {"https://host.example.com", "https://", "host.example.com", "", ""},
    };
    // The port stays in Host, a URL without a path leaves Path empty, and Query holds what follows
    // '?' without the '?'.
    for (const Case& c : cases) {
        TOAuthRequest r(c.url);
        EXPECT_EQ(r.Scheme, c.scheme);
        EXPECT_EQ(r.Host, c.host);
        EXPECT_EQ(r.Path, c.path);
        EXPECT_EQ(r.Query, c.query);
    }
}

TEST(OAuth, NoncesAreRandomAndTimestampsAreUtcSeconds) {
    // Each nonce is 32 upper-case hex digits, and two calls in a row must differ.
    const QString a = TOAuthRequest::GenerateNonce(), b = TOAuthRequest::GenerateNonce();
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{32}$").match(a).hasMatch()) << a.toStdString();
    EXPECT_NE(a, b);

    // TZ is saved because the loop below changes it for the whole process, and later tests would
    // otherwise inherit it.
    const char* old = std::getenv("TZ");
    const std::string saved = old ? old : "";
    // The timestamp must be UTC seconds whatever the local zone, so it is checked both under UTC
    // and under a zone with an offset.
    for (const char* zone : {"UTC", "Europe/Berlin"}) {
        setenv("TZ", zone, 1);
        tzset();
        // The bounds read the clock the stamp reads: time() reads a coarse
        // one, which may still hold the last second just after it turned.
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        const qint64 stamp = TOAuthRequest::GenerateTimestamp().toLongLong();
        EXPECT_GE(stamp, before) << zone;
        EXPECT_LE(stamp, QDateTime::currentSecsSinceEpoch()) << zone;
        // Midsummer noon in Berlin is 10:00 UTC.
        EXPECT_EQ(ToUnixTime(QDateTime(QDate(2011, 7, 1), QTime(10, 0), QTimeZone::utc())),
                  1309514400);
    }
    if (old)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    // tzset makes the C library take up the restored TZ again.
    tzset();
}
