/*
 * Pins down what the point of sale and its customer display exchange, and how each end reads it.
 * Messages are built as Json, encoded as one line of text each, cut out of a byte stream again,
 * decoded, and turned into a config or a state. Other tests cover the launch arguments, the
 * two-way proof that both sides hold the same token, and the listing of advertising pictures. Each
 * test builds its own values, so they can run in any order. Within the proof exchange the order is
 * fixed: hello, then welcome, then proof, each step using a nonce from the one before.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "core/json_type_error.h"
#include "customer_display/ad_images.h"
#include "customer_display/customer_display_link.h"
#include "customer_display/display_config.h"
#include "customer_display/display_launch_args.h"
#include "customer_display/display_line_reader.h"
#include "customer_display/display_protocol.h"
#include "customer_display/display_state.h"

namespace corvel {
namespace {

// Building from text lets a test hand fromJson() kinds that toJson() does not write, such as a
// string for "decimals".
Json parse(const char* text) {
    return Json::parse(text);
}

// Compares whole lines, so a moved key, a renamed key or a changed number format fails here.
// Amounts are floating point and keep a decimal point even when whole (0.0), while counts such as
// "decimals" are plain integers. An empty optional is written as null and its key stays in the
// line.
TEST(DisplayProtocol, GoldenLinesKeepKeyOrderAndIntegerLiterals) {
    EXPECT_EQ(DisplayProtocol::encode(DisplayState::inactive().toJson()),
              R"({"type":"state","active":false,"lines":[],"total":0.0,"discount":0.0,"customer":"","sale":null})"
              "\n");
    // The default colour 0xFF00695C is written as the unsigned number 4278217052. That is above
    // the largest signed 32-bit value, 2147483647, so a signed int on the way would turn it
    // negative.
    EXPECT_EQ(DisplayProtocol::encode(DisplayConfig{}.toJson()),
              R"({"type":"config","lang":"fr","primary_color":4278217052,"company_name":"","logo":null,)"
              R"("currency_symbol":"","currency_before":false,"decimals":2,"welcome":"","ads_enabled":true,)"
              R"("ads_dir":"","ads_interval":8,"ads_during_sale":true,"thanks_seconds":10,)"
              R"("font_family":"Segoe UI","data_dir":""})"
              "\n");

    DisplayState sale;
    sale.active = true;
    sale.lines.push_back({QStringLiteral("Café \"noir\""), 2, 1.25, 2.5, 10});
    sale.total = 2.5;
    sale.customer = QStringLiteral("Léa");
    // The values are the reference, the total and the change. The rounding is not given and still
    // appears in the line, as 0.0.
    sale.sale = DisplaySale{QStringLiteral("Shop/0001"), 12, 0.5};
    EXPECT_EQ(DisplayProtocol::encode(sale.toJson()),
              R"({"type":"state","active":true,"lines":[{"name":"Café \"noir\"","qty":2.0,"unit":1.25,"total":2.5,)"
              R"("discount":10.0}],"total":2.5,"discount":0.0,"customer":"Léa","sale":{"reference":"Shop/0001",)"
              R"("total":12.0,"change":0.5,"rounding":0.0}})"
              "\n");
    // The hello carries only the display's nonce; each proof is the HMAC-SHA256, keyed with the token, of the side,
    // the nonce it answers and the other one.
    EXPECT_EQ(DisplayProtocol::encode(DisplayProtocol::hello(QStringLiteral("nonce"))),
              "{\"type\":\"hello\",\"nonce\":\"nonce\"}\n");
    // The arguments are the token, the till's nonce and the display's nonce. Swapping the two
    // nonces would give a different digest, because the signed text is "display:t:d" and not
    // "display:d:t".
    EXPECT_EQ(DisplayProtocol::encode(
                  DisplayProtocol::proof(QStringLiteral("key"), QStringLiteral("t"), QStringLiteral("d"))),
              "{\"type\":\"proof\",\"proof\":\"" +
                  QMessageAuthenticationCode::hash("display:t:d", "key", QCryptographicHash::Sha256).toHex() + "\"}\n");
    EXPECT_EQ(DisplayProtocol::encode(DisplayProtocol::quit()), "{\"type\":\"quit\"}\n");
    EXPECT_EQ(DisplayProtocol::encode(DisplayProtocol::reloadAds()), "{\"type\":\"reload_ads\"}\n");
}

// Broken text and well-formed JSON of another kind both give an empty result, so a caller that
// gets a value can look up keys in it at once.
TEST(DisplayProtocol, DecodeGivesObjectsOnly) {
    for (const char* line : {"[1,2]", "42", "\"text\"", "plain words", "", "{\"type\":", "null", "true"}) {
        EXPECT_FALSE(DisplayProtocol::decode(QByteArray(line))) << line;
    }
    const auto message = DisplayProtocol::decode(QByteArray(R"({"type":"quit","x":[1]})"));
    ASSERT_TRUE(message);
    EXPECT_EQ((*message)["type"], "quit");
    // An object without a "type" still decodes: decode() checks the shape of the message, and the
    // kind of message is left to whoever reads it.
    EXPECT_TRUE(DisplayProtocol::decode(QByteArray("{}")));
}

TEST(DisplayLineReader, SplitsOnLineFeedCarriageReturnAndBothAcrossChunks) {
    struct Case {
        // Each chunk stands for one read from the socket and goes to the same reader, which must
        // keep an unfinished line from one chunk to the next.
        std::vector<QByteArray> chunks;
        QList<QByteArray> lines;
    };
    // In "a\r\r\nb\n" the first carriage return ends "a", and the second forms one end together
    // with the line feed, which gives one empty line before "b". Text without an end is held back:
    // it gives no line and is no failure.
    const std::vector<Case> cases = {
        {{"a\nb\n"}, {"a", "b"}},       {{"a\r\nb\r\n"}, {"a", "b"}},   {{"a\rb\r"}, {"a", "b"}},
        {{"a\r", "\nb\n"}, {"a", "b"}},  // the pair split between two reads is still one end
        {{"a", "b", "c\n"}, {"abc"}},   {{"a\n\nb\n"}, {"a", "", "b"}}, {{"a\r\r\nb\n"}, {"a", "", "b"}},
        {{"tail without end"}, {}},
    };
    for (const Case& c : cases) {
        DisplayLineReader reader;
        QList<QByteArray> lines;
        for (const QByteArray& chunk : c.chunks) {
            lines += reader.feed(chunk);
        }
        EXPECT_EQ(lines, c.lines) << c.chunks.front().toStdString();
        EXPECT_FALSE(reader.failed());
    }
}

TEST(DisplayLineReader, BadUtf8AndOverlongLinesBreakTheStream) {
    // The samples break UTF-8 in different ways: bytes that never occur in it, a lead byte without
    // its continuation byte, an encoded surrogate (U+D800), and an overlong form of "/".
    for (const QByteArray& bad : {QByteArray("ok\n\xff\xfe\n"), QByteArray("\xc3(\n"), QByteArray("\xed\xa0\x80\n"),
                                  QByteArray("\xc0\xaf\n")}) {
        DisplayLineReader reader;
        reader.feed(bad);
        EXPECT_TRUE(reader.failed()) << bad.toHex().toStdString();
        // A failure is final for the reader: even a well-formed line fed afterwards gives nothing.
        // Going on needs a new reader.
        EXPECT_TRUE(reader.feed("{\"type\":\"quit\"}\n").isEmpty());
    }
    DisplayLineReader valid;
    EXPECT_EQ(valid.feed("\xc3\xa9t\xc3\xa9 \xd9\x85\n"), QList<QByteArray>{"\xc3\xa9t\xc3\xa9 \xd9\x85"});

    // The limit counts the bytes of a line without its end, so eight characters and a line feed
    // pass. The second line arrives in two parts, 4 + 5 = 9 bytes, and fails before any end is
    // seen, which keeps a sender that never ends its line from filling the memory.
    DisplayLineReader capped(8);
    EXPECT_EQ(capped.feed("12345678\n"), QList<QByteArray>{"12345678"});
    capped.feed("1234");
    EXPECT_FALSE(capped.failed());
    capped.feed("56789");  // the ninth byte without an end
    EXPECT_TRUE(capped.failed());
}

// Unlike the state, the config never throws here for a value of the wrong kind: that key alone
// keeps its default.
TEST(DisplayConfig, ReadsEachKeyOnlyWithItsKind) {
    EXPECT_EQ(DisplayConfig::fromJson(Json::object()), DisplayConfig{});
    EXPECT_EQ(DisplayConfig::fromJson(DisplayConfig{}.toJson()), DisplayConfig{});

    // Some of these values look close to valid. 1e1 equals ten but is parsed as a floating-point
    // number, so it does not count as an integer; 1 is not a boolean; an empty logo counts as no
    // logo.
    const DisplayConfig odd = DisplayConfig::fromJson(parse(R"({"type":"config","lang":3,"decimals":"3",
        "thanks_seconds":12.5,"logo":"","ads_enabled":"no","primary_color":-1,"ads_interval":1e1,
        "currency_before":1,"font_family":null,"company_name":["x"]})"));
    EXPECT_EQ(odd, DisplayConfig{});

    // Each field is given a value other than its default. A key forgotten in toJson() or
    // fromJson() would come back as the default and break the comparison, so a new field needs a
    // line here too.
    DisplayConfig full;
    full.lang = QStringLiteral("ar");
    full.primaryColor = 0xFF123456;
    full.companyName = QStringLiteral("Épicerie");
    full.logo = QStringLiteral("iVBORw0KGgo=");
    full.currencySymbol = QStringLiteral("€");
    full.currencyBefore = true;
    full.decimals = 3;
    full.welcome = QStringLiteral("Bonjour");
    full.adsEnabled = false;
    full.adsDir = QStringLiteral("/x/ads");
    full.adsInterval = 15;
    full.adsDuringSale = false;
    full.thanksSeconds = 4;
    full.fontFamily = QStringLiteral("file:Amiri");
    full.dataDir = QStringLiteral("/x");
    EXPECT_EQ(DisplayConfig::fromJson(full.toJson()), full);
    EXPECT_FALSE(DisplayConfig::fromJson(parse(R"({"logo":7})")).logo);
    // 4294967296 is 2^32, one more than 32 bits can hold. Cut to 32 bits it would become 0; the
    // default colour is kept instead.
    EXPECT_EQ(DisplayConfig::fromJson(parse(R"({"primary_color":4294967296})")).primaryColor, 0xFF00695Cu);
}

TEST(DisplayState, LenientAboutMissingValuesStrictAboutKinds) {
    // A missing or null amount reads as zero, and a missing or null text as empty. "active" and
    // "sale" are more tolerant still: a value of the wrong kind counts as false and as no sale.
    const DisplayState read = DisplayState::fromJson(parse(R"({"type":"state","active":"true","sale":"S1",
        "lines":[{"name":"A","qty":null,"total":3},{}],"total":null,"customer":null})"));
    EXPECT_FALSE(read.active);
    EXPECT_FALSE(read.sale);
    ASSERT_EQ(read.lines.size(), 2u);
    // The 3 is the line's total. The missing unit price stays 0 and is not worked out from the
    // total.
    EXPECT_EQ(read.lines[0], (DisplayLine{QStringLiteral("A"), 0, 0, 3, 0}));
    EXPECT_EQ(read.lines[1], DisplayLine{});
    EXPECT_EQ(read.total, 0);

    EXPECT_EQ(DisplayState::fromJson(parse(R"({"active":true,"sale":{"reference":"R","total":5}})")).sale,
              (DisplaySale{QStringLiteral("R"), 5, 0}));
    EXPECT_EQ(DisplayState::fromJson(parse(R"({"type":"state"})")), DisplayState::inactive());

    // Here a value is present but of the wrong kind, and the whole message is refused. The total
    // "12" is neither converted to 12 nor read as 0. A "sale" that is an object is checked inside
    // as well, although a "sale" that is a plain string is ignored.
    for (const char* bad : {R"({"lines":{"name":"A"}})", R"({"lines":[3]})", R"({"lines":[{"qty":"2"}]})",
                            R"({"lines":[{"name":5}]})", R"({"total":"12"})", R"({"discount":false})",
                            R"({"customer":12})", R"({"sale":{"reference":1}})", R"({"sale":{"change":"0"}})"}) {
        EXPECT_THROW(DisplayState::fromJson(parse(bad)), JsonTypeError) << bad;
    }
}

// The count adds quantities, not rows: 2 + 1.5 + 1 = 4.5, with the reward's row counted like a
// product's. A returned article has a negative quantity, so adding -1 brings it down to 3.5.
TEST(DisplayState, ItemCountSumsQuantitiesWithReturnsSubtracting) {
    DisplayState state;
    state.lines = {{QStringLiteral("a"), 2}, {QStringLiteral("b"), 1.5}, {QStringLiteral("reward"), 1}};
    EXPECT_DOUBLE_EQ(state.itemCount(), 4.5);
    state.lines.push_back({QStringLiteral("returned"), -1});
    EXPECT_DOUBLE_EQ(state.itemCount(), 3.5);
}

TEST(DisplayLaunchArgs, ParseTable) {
    struct Case {
        QStringList arguments;
        std::optional<DisplayLaunchArgs> expected;
    };
    // The order of the arguments does not matter, and the first of two ports wins. A port must lie
    // between 1 and 65535 and be written in plain digits: " 50" is refused although many number
    // readers skip a leading space. Without the display switch or a valid port the result is
    // empty, not a default.
    const std::vector<Case> cases = {
        {{"--customer-display", "--port=5000"}, DisplayLaunchArgs{5000, {}, {}}},
        {{"--port=5000", "--customer-display", "--monitor=HDMI-1"},
         DisplayLaunchArgs{5000, {}, QStringLiteral("HDMI-1")}},
        {{"--customer-display", "--port=5000", "--port=6000"}, DisplayLaunchArgs{5000, {}, {}}},
        {{"--customer-display", "--port=65535"}, DisplayLaunchArgs{65535, {}, {}}},
        // A token on the command line is never read: every local account could read it there.
        {{"--customer-display", "--port=5000", "--token=abc"}, DisplayLaunchArgs{5000, {}, {}}},
        {{"--customer-display", "--port=0"}, std::nullopt},
        {{"--customer-display", "--port=65536"}, std::nullopt},
        {{"--customer-display", "--port=99999999999"}, std::nullopt},
        {{"--customer-display", "--port=-5"}, std::nullopt},
        {{"--customer-display", "--port= 50"}, std::nullopt},
        {{"--customer-display"}, std::nullopt},
        {{"--port=5000"}, std::nullopt},
        {{"--customer-displayX", "--port=5000"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DisplayLaunchArgs::parse(c.arguments), c.expected) << c.arguments.join(' ').toStdString();
    }
    // The token set here must not show up in the arguments. A process started with them gets no
    // token from parse() and has to obtain it another way, as the trace child does with
    // readToken().
    const DisplayLaunchArgs args{4242, QStringLiteral("0123456789abcdef"), QStringLiteral("DP-2")};
    EXPECT_EQ(args.toArgs(), (QStringList{"--customer-display", "--port=4242", "--monitor=DP-2"}));
}

// Walks through the exchange as both sides would: the display's nonce goes out in the hello, the
// welcome answers it and brings the till's nonce, and the proof answers that one. The refusals
// after it change one thing at a time.
TEST(DisplayProtocolTest, EachSideAnswersTheOthersFreshChallengeWithoutCarryingTheToken) {
    const QString token = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");
    const QString other = QStringLiteral("ffffffffffffffffffffffffffffffffffffffffffffffff");
    const QString displayNonce = DisplayProtocol::newNonce();
    EXPECT_EQ(displayNonce.size(), 32);
    // Nonces must differ from call to call, or an answer recorded on one connection would fit a
    // later one.
    EXPECT_NE(DisplayProtocol::newNonce(), displayNonce);
    const Json hello = DisplayProtocol::hello(displayNonce);
    EXPECT_EQ(DisplayProtocol::helloNonce(hello), displayNonce);
    const QString tillNonce = DisplayProtocol::newNonce();
    const Json welcome = DisplayProtocol::welcome(token, displayNonce, tillNonce);
    // Searches the whole message text, so the token may not appear in any field.
    EXPECT_EQ(welcome.dump().find(token.toStdString()), std::string::npos);
    // The check hands back the till's nonce, which the display needs for its own proof. It
    // therefore gets that nonce from a welcome that has passed.
    EXPECT_EQ(DisplayProtocol::provenWelcome(welcome, token, displayNonce), tillNonce);
    const Json proof = DisplayProtocol::proof(token, tillNonce, displayNonce);
    EXPECT_EQ(proof.dump().find(token.toStdString()), std::string::npos);
    EXPECT_TRUE(DisplayProtocol::provenProof(proof, token, tillNonce, displayNonce));

    // A welcome for another nonce or token, or with the display's nonce sent back as the till's, proves nothing.
    EXPECT_FALSE(DisplayProtocol::provenWelcome(welcome, other, displayNonce));
    EXPECT_FALSE(DisplayProtocol::provenWelcome(welcome, token, DisplayProtocol::newNonce()));
    EXPECT_FALSE(DisplayProtocol::provenWelcome(welcome, QString(), displayNonce));
    // Token and display nonce are the right ones here; the refusal comes from both nonces being
    // equal.
    EXPECT_FALSE(DisplayProtocol::provenWelcome(DisplayProtocol::welcome(token, displayNonce, displayNonce), token,
                                                displayNonce));
    EXPECT_FALSE(DisplayProtocol::provenWelcome(hello, token, displayNonce));
    // A proof recorded for another challenge, a welcome sent back as a proof, another token: refused.
    EXPECT_FALSE(DisplayProtocol::provenProof(proof, token, DisplayProtocol::newNonce(), displayNonce));
    EXPECT_FALSE(DisplayProtocol::provenProof(proof, other, tillNonce, displayNonce));
    // With its type changed the welcome reads as a proof, but the name of the side is part of what
    // is signed, so a digest made by the till does not pass for the display's.
    Json reflected = welcome;
    reflected["type"] = "proof";
    EXPECT_FALSE(DisplayProtocol::provenProof(reflected, token, tillNonce, displayNonce));
    EXPECT_FALSE(DisplayProtocol::provenProof(proof, token, QString(), displayNonce));
    // Only a nonce of 32 lower-case hexadecimal digits makes a hello.
    for (const char* nonce : {"", "nonce", "0123456789ABCDEF0123456789ABCDEF", "0123456789abcdef0123456789abcde"}) {
        // hello() wraps whatever text it gets, so the rule is enforced on reading, by
        // helloNonce(). The last sample has 31 digits, one too few.
        EXPECT_FALSE(DisplayProtocol::helloNonce(DisplayProtocol::hello(QString::fromLatin1(nonce)))) << nonce;
    }
}

TEST(AdImages, ExtensionRuleAndFolderListing) {
    // The extension is compared without regard to case, and only the last one counts: "a.jpg.txt"
    // is no picture. A bare "jpg" has no extension at all.
    for (const char* yes : {"a.jpg", "b.JPG", "c.Jpeg", "d.png", "e.gif", "f.webp", "g.BMP", "/x/y/z.PnG"}) {
        EXPECT_TRUE(AdImages::isAdImage(QString::fromLatin1(yes))) << yes;
    }
    for (const char* no : {"a.jpg.txt", "b.tif", "c.svg", "jpg", "d.jpgx", ""}) {
        EXPECT_FALSE(AdImages::isAdImage(QString::fromLatin1(no))) << no;
    }

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The files stay empty, since the listing goes by name and does not look at the content.
    for (const char* name : {"b.PNG", "a.jpg", "notes.txt", "C.gif"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    // A folder with a picture's name must not be listed as a picture.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub.png")));
    // Full paths come back, sorted without regard to case. A plain character sort would put
    // "C.gif" first, because capitals come before small letters.
    EXPECT_EQ(CustomerDisplayLink::listAdImages(dir.path()),
              (QStringList{dir.filePath("a.jpg"), dir.filePath("b.PNG"), dir.filePath("C.gif")}));
    // A folder that does not exist gives an empty list and no error.
    EXPECT_TRUE(CustomerDisplayLink::listAdImages(dir.filePath(QStringLiteral("missing"))).isEmpty());
    EXPECT_TRUE(CustomerDisplayLink::listAdImages(QString()).isEmpty());
    EXPECT_EQ(CustomerDisplayLink::adsDirectoryOf(QStringLiteral("/data/corvel")), QStringLiteral("/data/corvel/ads"));
}

}  // namespace
}  // namespace corvel
