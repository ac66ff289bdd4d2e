#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include "customer_display/customer_display_app.h"
#include "customer_display/display_screen.h"
#include "display_test_support.h"

namespace corvel {
namespace {

using test::waitUntil;
using Kind = DisplayScreen::Kind;

const QString token = QStringLiteral("00112233445566778899aabbccddeeff0011223344556677");

DisplayState saleState(int lines, std::optional<DisplaySale> sale = std::nullopt) {
    DisplayState state;
    state.active = true;
    for (int i = 0; i < lines; ++i) {
        state.lines.push_back({QStringLiteral("Article %1").arg(i + 1), 1, 2.5, 2.5, 0});
    }
    state.total = 2.5 * lines;
    state.sale = std::move(sale);
    return state;
}

QByteArray pngBase64() {
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes.toBase64();
}

class DisplayAppTest : public ::testing::Test {
protected:
    void start(DisplayAppTimings timings = fastTimings()) {
        app = std::make_unique<CustomerDisplayApp>(DisplayLaunchArgs{pos.port(), token, {}}, timings);
        app->resize(800, 600);
        app->show();
        ASSERT_TRUE(pos.accept());
        ASSERT_TRUE(pos.proven());
        ASSERT_TRUE(waitUntil([&] { return app->connected(); }));
    }
    static DisplayAppTimings fastTimings() { return {100, 800, 60000}; }
    void sendState(const DisplayState& state) {
        pos.send(state.toJson());
        ASSERT_TRUE(waitUntil([&] { return app->state() == state; }));
    }

    test::FakePointOfSale pos{token};
    std::unique_ptr<CustomerDisplayApp> app;
};

TEST_F(DisplayAppTest, ShowsConfigAndStatesAndDropsAStateOfTheWrongKind) {
    start();
    EXPECT_EQ(app->screen()->kind(), Kind::welcome);

    DisplayConfig config;
    config.companyName = QStringLiteral("Épicerie");
    config.logo = QString::fromLatin1(pngBase64());
    config.lang = QStringLiteral("ar");
    pos.send(config.toJson());
    ASSERT_TRUE(waitUntil([&] { return app->config() == config; }));
    EXPECT_TRUE(app->hasLogo());
    EXPECT_EQ(app->screen()->layoutDirection(), Qt::RightToLeft);

    config.logo = QStringLiteral("not base64 at all!");
    config.companyName = QStringLiteral("Autre");
    pos.send(config.toJson());
    ASSERT_TRUE(waitUntil([&] { return app->config() == config; }));
    EXPECT_FALSE(app->hasLogo());

    sendState(saleState(2));
    EXPECT_EQ(app->screen()->kind(), Kind::cart);

    // A state of the wrong kind is dropped whole; the connection stays and later messages apply.
    pos.sendRaw(R"({"type":"state","active":true,"lines":{"name":"x"}})"
                "\n[1]\n{\"type\":\"unknown\"}\n");
    const DisplayState three = saleState(3);
    sendState(three);
    EXPECT_TRUE(app->connected());
}

TEST_F(DisplayAppTest, ThankYouPanelOncePerSaleAndGoneWhenALineComes) {
    DisplayConfig config;
    config.thanksSeconds = 1;  // held for the 2-second minimum
    start();
    pos.send(config.toJson());
    sendState(saleState(1));

    const DisplaySale first{QStringLiteral("S/001"), 12, 3};
    sendState(saleState(0, first));
    EXPECT_TRUE(app->showsThanks());
    EXPECT_EQ(app->screen()->kind(), Kind::thanks);

    // The same sale again does not bring the panel back once it is gone.
    sendState(saleState(1, first));
    EXPECT_FALSE(app->showsThanks());
    EXPECT_EQ(app->screen()->kind(), Kind::cart);
    sendState(saleState(0, first));
    EXPECT_FALSE(app->showsThanks());

    // The next sale does, until its time is up.
    sendState(saleState(0, DisplaySale{QStringLiteral("S/002"), 5, 0}));
    EXPECT_TRUE(app->showsThanks());
    EXPECT_FALSE(waitUntil([&] { return !app->showsThanks(); }, 1500));
    EXPECT_TRUE(waitUntil([&] { return !app->showsThanks(); }, 3000));
    EXPECT_EQ(app->screen()->kind(), Kind::welcome);

    // An inactive state never shows it.
    sendState(saleState(0, DisplaySale{QStringLiteral("S/003"), 5, 0}));
    DisplayState locked = DisplayState::inactive();
    locked.sale = DisplaySale{QStringLiteral("S/004"), 1, 0};
    sendState(locked);
    EXPECT_EQ(app->screen()->kind(), Kind::welcome);

    EXPECT_EQ(CustomerDisplayApp::thanksDurationMs(1), 2000);
    EXPECT_EQ(CustomerDisplayApp::thanksDurationMs(500), 120000);
    EXPECT_EQ(CustomerDisplayApp::thanksDurationMs(10), 10000);
}

TEST_F(DisplayAppTest, QuitEndsAtOnceAndBadBytesCutTheLink) {
    start();
    QList<int> finished;
    QObject::connect(app.get(), &CustomerDisplayApp::finished, [&](int code) { finished.append(code); });
    pos.sendRaw("{\"type\":\"state\",\"customer\":\"\xff\"}\n");
    ASSERT_TRUE(waitUntil([&] { return !app->connected(); }));
    // It comes back by itself and says hello again.
    ASSERT_TRUE(pos.accept());
    EXPECT_TRUE(waitUntil([&] { return app->connected(); }));
    pos.send(DisplayProtocol::quit());
    ASSERT_TRUE(waitUntil([&] { return finished.size() == 1; }));
    EXPECT_EQ(finished.front(), 0);
}

TEST_F(DisplayAppTest, ReconnectsAfterACutAndEndsAfterLongWithoutLink) {
    auto clock = std::make_shared<ManualClock>();
    DisplayAppTimings timings = fastTimings();
    timings.clock = clock;
    start(timings);
    QList<int> finished;
    QObject::connect(app.get(), &CustomerDisplayApp::finished, [&](int code) { finished.append(code); });
    pos.drop();
    ASSERT_TRUE(pos.accept());
    EXPECT_TRUE(pos.proven());
    EXPECT_TRUE(finished.isEmpty());

    // The point of sale is gone for good: attempts fail until the time without contact runs out.
    pos.drop();
    pos.close();
    ASSERT_TRUE(waitUntil([&] { return !app->connected(); }));
    clock->advanceMs(800);
    app->watchdogTick();
    EXPECT_TRUE(finished.isEmpty()) << "ended before its time without contact ran out";
    clock->advanceMs(1);
    app->watchdogTick();
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished.front(), 0);
}

TEST_F(DisplayAppTest, AdvertisingFolderIsReadAgainOnlyWhenItChanges) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QImage image(64, 48, QImage::Format_RGB32);
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        image.fill(QColor(QString::fromLatin1("#") + QString::fromLatin1(name).left(1).repeated(6)));
        ASSERT_TRUE(image.save(dir.filePath(QString::fromLatin1(name))));
    }
    start();
    DisplayConfig config;
    config.adsDir = dir.path();
    config.adsInterval = 2;
    pos.send(config.toJson());
    ASSERT_TRUE(waitUntil([&] { return app->ads().size() == 3; }));
    EXPECT_EQ(app->screen()->kind(), Kind::slides);
    AdSlideshow* slides = app->screen()->slideshow();
    ASSERT_TRUE(slides);
    EXPECT_EQ(slides->intervalMs(), 2000);
    slides->advance();
    slides->advance();
    EXPECT_EQ(slides->index(), 2);
    slides->advance();
    EXPECT_EQ(slides->index(), 0);
    slides->advance();

    // The same images again keep the slideshow where it is; a removed image is picked up on "reload_ads".
    pos.send(config.toJson());
    pos.send(DisplayProtocol::reloadAds());
    waitUntil([] { return false; }, 100);
    EXPECT_EQ(app->screen()->slideshow(), slides);
    EXPECT_EQ(slides->index(), 1);
    QFile::remove(dir.filePath(QStringLiteral("c.png")));
    QFile::remove(dir.filePath(QStringLiteral("b.png")));
    pos.send(DisplayProtocol::reloadAds());
    ASSERT_TRUE(waitUntil([&] { return app->ads().size() == 1; }));
    EXPECT_EQ(slides->index(), 0);
    slides->advance();
    EXPECT_EQ(slides->index(), 0);  // one image never moves

    // During a sale the slides stay beside the cart unless the setting says otherwise.
    sendState(saleState(1));
    EXPECT_EQ(app->screen()->kind(), Kind::cartWithSlides);
    config.adsDuringSale = false;
    pos.send(config.toJson());
    ASSERT_TRUE(waitUntil([&] { return app->screen()->kind() == Kind::cart; }));
}

// After the point of sale dies, any local process may take its port: without the token it cannot make the
// display show anything, whatever it answers to the hello.
TEST(DisplayAppImpostor, AListenerWithoutTheTokenShowsNothing) {
    test::FakePointOfSale impostor;
    CustomerDisplayApp app(DisplayLaunchArgs{impostor.port(), token, {}}, DisplayAppTimings{100, 800, 60000});
    app.resize(800, 600);
    app.show();
    const DisplayState shown = app.state();
    const auto nonceOf = [](const QByteArray& hello) {
        return QString::fromStdString(DisplayProtocol::decode(hello)->value("nonce", std::string()));
    };
    const QString guessed(48, QLatin1Char('0'));
    const std::vector<std::pair<const char*, std::function<QByteArray(const QByteArray& hello)>>> answers{
        {"nothing but the sale", [](const QByteArray&) { return QByteArray(); }},
        {"a welcome for a guessed token",
         [&](const QByteArray& hello) {
             return DisplayProtocol::encode(
                 DisplayProtocol::welcome(guessed, nonceOf(hello), DisplayProtocol::newNonce()));
         }},
        {"the display's own hello sent back", [](const QByteArray& hello) { return hello + '\n'; }},
    };
    for (const auto& [name, answer] : answers) {
        ASSERT_TRUE(impostor.accept()) << name;
        const QByteArray hello = impostor.lines().front();
        EXPECT_EQ(hello.indexOf(token.toLatin1()), -1) << "the token itself never leaves the display";
        impostor.sendRaw(answer(hello) + DisplayProtocol::encode(saleState(2).toJson()));
        EXPECT_TRUE(waitUntil([&] { return !impostor.connected(); })) << name;
        EXPECT_EQ(app.state(), shown) << name;
    }
}

// Before the point of sale proves the token, a line is a few KB at most: a process on the port cannot make the
// display buffer (and parse) megabytes. The display never gives up on its own here (no contact is ever lost).
TEST(DisplayAppImpostor, ALongLineBeforeTheWelcomeCutsTheConnection) {
    test::FakePointOfSale impostor;
    CustomerDisplayApp app(DisplayLaunchArgs{impostor.port(), token, {}}, DisplayAppTimings{100, 600000, 60000});
    ASSERT_TRUE(impostor.accept());
    EXPECT_TRUE(DisplayProtocol::helloNonce(*DisplayProtocol::decode(impostor.lines().front())))
        << "the hello carries the display's nonce and nothing that proves the token";
    impostor.sendRaw(QByteArray(64 * 1024, 'x'));
    EXPECT_TRUE(waitUntil([&] { return !impostor.connected(); }));
}

}  // namespace
}  // namespace corvel
