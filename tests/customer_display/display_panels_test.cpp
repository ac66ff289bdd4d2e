/*
 * Checks the customer-facing display from three sides: which panel a set of inputs selects, how
 * amounts and colours are formatted, and what the rendered screen looks like in French and Arabic.
 * The choice of panel is tested as a pure function of the inputs, while layout and scrolling need
 * a shown screen and a wait for its events. Bidirectional text is judged by where glyphs land
 * after layout, because string order says nothing about visual order. The picture tests build
 * inputs from one base configuration, render them at a fixed size and sample single pixels, with x
 * mirrored for Arabic.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTextLayout>

#include "customer_display/display_look.h"
#include "customer_display/display_screen.h"
#include "support/wait_until.h"

namespace corvel {
namespace {

using Kind = DisplayScreen::Kind;

// Builds an active state whose total is the plain sum of the line totals. A discount assigned
// afterwards leaves that sum alone: lines of 7.8, 6.3 and 5.0 give 19.1 with or without one. An
// empty list adds nothing to the total, which is how the thanks and empty-sale cases are made.
DisplayState activeSale(std::vector<DisplayLine> lines, std::optional<DisplaySale> sale = std::nullopt) {
    DisplayState state;
    state.active = true;
    state.lines = std::move(lines);
    // Reads state.lines, not the parameter, which has been moved from by now.
    for (const DisplayLine& line : state.lines) {
        state.total += line.total;
    }
    state.sale = std::move(sale);
    return state;
}

TEST(DisplayScreen, PanelChoice) {
    DisplayInputs none;
    DisplayInputs withAds;
    // The test creates no such file, so the expected choice follows from the list having an entry,
    // not from a readable picture.
    withAds.ads = {QStringLiteral("/ads/a.png")};
    const DisplaySale sale{QStringLiteral("S1"), 10, 0};
    const auto line = DisplayLine{QStringLiteral("x"), 1, 1, 1, 0};
    struct Case {
        const char* name;
        DisplayInputs inputs;
        Kind expected;
    };
    // Takes the inputs by value, so each case gets its own copy and the shared none and withAds
    // stay as they were. The state is replaced whole, while ads and config come through from the
    // argument.
    auto with = [](DisplayInputs inputs, DisplayState state, bool thanks = false) {
        inputs.state = std::move(state);
        inputs.showThanks = thanks;
        return inputs;
    };
    DisplayInputs adsOff = withAds;
    adsOff.config.adsEnabled = false;
    DisplayInputs notDuringSale = withAds;
    notDuringSale.config.adsDuringSale = false;
    DisplayState inactiveWithSale;
    // Has a finished sale but no active flag, to show that the thanks panel needs both as well as
    // showThanks.
    inactiveWithSale.sale = sale;
    const std::vector<Case> cases = {
        {"inactive", none, Kind::welcome},
        {"inactive with ads", withAds, Kind::slides},
        {"ads switched off", adsOff, Kind::welcome},
        {"active without lines", with(none, activeSale({})), Kind::welcome},
        {"active without lines, ads", with(withAds, activeSale({})), Kind::slides},
        {"sale", with(none, activeSale({line})), Kind::cart},
        {"sale beside ads", with(withAds, activeSale({line})), Kind::cartWithSlides},
        {"sale, ads not during sale", with(notDuringSale, activeSale({line})), Kind::cart},
        {"thanks", with(withAds, activeSale({}, sale), true), Kind::thanks},
        {"thanks flag without sale", with(none, activeSale({}), true), Kind::welcome},
        {"thanks flag while inactive", with(none, inactiveWithSale, true), Kind::welcome},
        {"lines win over thanks", with(none, activeSale({line}, sale), true), Kind::cart},
    };
    for (const Case& c : cases) {
        // The case name is streamed into the message because a failure in a table loop would
        // otherwise not tell which row broke.
        EXPECT_EQ(DisplayScreen::kindFor(c.inputs), c.expected) << c.name;
    }
}

// Where the first glyph of a character lands in a right-to-left line.
double glyphX(const QString& line, QChar c) {
    // Lays the text out as one line with a right-to-left base direction, so the positions are
    // those left by bidirectional reordering. The width of 1000 leaves short labels room to stay
    // on that single line; text that wrapped past it would not be searched.
    QTextLayout layout(line, QFont(QStringLiteral("Noto Sans")));
    QTextOption option;
    option.setTextDirection(Qt::RightToLeft);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine laid = layout.createLine();
    laid.setLineWidth(1000);
    layout.endLayout();
    // Larger than any position in the line, so it also stands for "no such glyph found". The
    // smallest match wins, which makes the result the leftmost occurrence when a character appears
    // several times.
    double x = 1e9;
    for (const QGlyphRun& run : laid.glyphRuns()) {
        // Asks the run's own font, since glyph indexes mean nothing in another font and Arabic may
        // come from a fallback. The lookup does no shaping, so it finds a letter's unjoined form;
        // the dal and alif sought below open their words and keep that form.
        const QList<quint32> wanted = run.rawFont().glyphIndexesForString(QString(c));
        for (qsizetype i = 0; i < run.glyphIndexes().size(); ++i) {
            if (!wanted.isEmpty() && run.glyphIndexes()[i] == wanted.front()) {
                x = std::min(x, run.positions()[i].x());
            }
        }
    }
    return x;
}

TEST(DisplayLook, MoneyQuantityAndPercent) {
    // One config is changed step by step, and a new DisplayLook is built from it for each check.
    // Settings carry over: currencyBefore stays true below, but has no effect once the symbol is
    // empty.
    DisplayConfig config;
    config.currencySymbol = QStringLiteral("€");
    // Written as the till writes it, isolated as a whole.
    EXPECT_EQ(DisplayLook(config).money(1234.5), QStringLiteral("\u2066\u20661\u202F234,50\u2069 €\u2069"));
    config.currencyBefore = true;
    // U+2066 and U+2069 open and close a left-to-right isolate. The inner pair holds the number
    // with its minus sign, the outer pair holds number and symbol together, so surrounding Arabic
    // text cannot pull them apart.
    EXPECT_EQ(DisplayLook(config).money(-3), QStringLiteral("\u2066€ \u2066-3,00\u2069\u2069"));
    config.currencySymbol.clear();
    config.decimals = 3;
    // Without a symbol there is neither a separating space nor an outer isolate, just the isolated
    // number.
    EXPECT_EQ(DisplayLook(config).money(2.5), QStringLiteral("\u20662,500\u2069"));
    config.lang = QStringLiteral("en");
    config.decimals = 0;
    // The half rounds away from zero: rounding to even would give 1,234.
    EXPECT_EQ(DisplayLook(config).money(1234.5), QStringLiteral("\u20661,235\u2069"));

    const DisplayLook french{DisplayConfig{}};
    // A whole percentage drops its decimals and a fractional one shows two, so 12.5 becomes 12,50.
    // Unlike money and quantities, the text has no isolates.
    EXPECT_EQ(french.percent(10), QStringLiteral("10"));
    EXPECT_EQ(french.percent(12.5), QStringLiteral("12,50"));
    EXPECT_EQ(french.qty(1.5), QStringLiteral("\u20661,5\u2069"));
    EXPECT_EQ(french.welcome(), QStringLiteral("Bienvenue !"));
    DisplayConfig welcome;
    welcome.welcome = QStringLiteral("Bonjour");
    EXPECT_EQ(DisplayLook(welcome).welcome(), QStringLiteral("Bonjour"));

    // In Arabic a negative number keeps its minus sign on its left.
    DisplayConfig arabic;
    arabic.lang = QStringLiteral("ar");
    arabic.currencySymbol = QStringLiteral("د.م.");
    for (const QString& text : {DisplayLook(arabic).qty(-1), DisplayLook(arabic).money(-0.2)}) {
        const QString line = QStringLiteral("الباقي ") + text;
        // The digit compared is the number's first: 1 for the quantity, 0 for -0,20. That amount
        // has two zeros, and since glyphX reports the leftmost one, a minus sign drawn at the
        // right end would fail.
        EXPECT_LT(glyphX(line, u'-'), glyphX(line, text.contains(u'1') ? u'1' : u'0')) << text.toStdString();
    }
    // An Arabic symbol follows the amount on its right, as the till's "-1,37 DH" does.
    const QString refund = QStringLiteral("الباقي ") + DisplayLook(arabic).money(-0.2);
    EXPECT_LT(glyphX(refund, u'2'), glyphX(refund, QChar(0x062F))) << refund.toStdString();
    // A Latin symbol stays after the amount, as on the till ("14,98 DH", never "DH 14,98"), a refund's minus sign
    // before it.
    arabic.currencySymbol = QStringLiteral("DH");
    const QString due = QStringLiteral("المبلغ المطلوب ") + DisplayLook(arabic).money(-37.45);
    EXPECT_LT(glyphX(due, u'-'), glyphX(due, u'3'));
    EXPECT_LT(glyphX(due, u'5'), glyphX(due, u'D'));
    // Both words of the label begin with an alif and the leftmost is reported, so the symbol must
    // lie to the left of the second word too.
    EXPECT_LT(glyphX(due, u'H'), glyphX(due, QChar(0x0627))) << "the amount before the Arabic label";

    // White type must read on the primary colour, even from a pale seed.
    DisplayConfig pale;
    // This yellow has an HSL lightness of about 0.81, so the check passes only if the look darkens
    // the seed before using it.
    pale.primaryColor = 0xFFFFF59D;
    const QColor primary = DisplayLook(pale).primary();
    EXPECT_LT(primary.lightnessF(), 0.5);
}

TEST(CartPanel, NewestLineScrollsIntoView) {
    DisplayInputs inputs;
    inputs.state.active = true;
    for (int i = 0; i < 30; ++i) {
        inputs.state.lines.push_back({QStringLiteral("Article %1").arg(i + 1), 1, 1, 1, 0});
    }
    DisplayScreen screen;
    screen.resize(1024, 768);
    screen.setInputs(inputs);
    screen.show();
    CartPanel* cart = screen.cartPanel();
    ASSERT_TRUE(cart);
    // The list must overflow the panel, otherwise offset and maximum would both be zero and the
    // scroll check below would pass without any scrolling.
    ASSERT_GT(cart->maxScrollOffset(), 0);
    // The panel scrolls with an animation: its end, not a time, is what the test waits for.
    const auto followsTheNewest = [cart] { return cart->scrollOffset() == cart->maxScrollOffset(); };
    EXPECT_TRUE(test::waitUntil(followsTheNewest));

    // One more line: the panel is updated in place and follows it.
    const double before = cart->maxScrollOffset();
    inputs.state.lines.push_back({QStringLiteral("Dernier"), 1, 1, 1, 0});
    screen.setInputs(inputs);
    // The same pointer also keeps the lambda valid, as it captured the panel before the update.
    EXPECT_EQ(screen.cartPanel(), cart);
    // Checked before waiting: the range has to grow as soon as the inputs are set, so that the
    // wait below has a new end to reach.
    EXPECT_GT(cart->maxScrollOffset(), before);
    EXPECT_TRUE(test::waitUntil(followsTheNewest));
}

// On a small second monitor the header, the totals band (taller in Arabic type) and the first two lines of the sale
// share the height: the second line is whole above the band, not under it.
TEST(CartPanel, TwoLinesStayAboveTheTotalsOnASmallMonitor) {
    for (const char* language : {"fr", "ar"}) {
        for (const QSize size : {QSize(800, 480), QSize(1024, 600), QSize(1280, 800)}) {
            SCOPED_TRACE(std::string(language) + " " + std::to_string(size.width()) + "x" +
                         std::to_string(size.height()));
            DisplayInputs inputs;
            inputs.config.lang = QString::fromLatin1(language);
            // Comparing with a std::string compares the characters; two const char pointers would
            // compare addresses.
            inputs.config.currencySymbol = QString::fromUtf8(language == std::string("ar") ? "د.م." : "DH");
            inputs.config.companyName = QStringLiteral("Épicerie du Port");
            inputs.state =
                activeSale({{QStringLiteral("Pain de campagne bio au levain naturel, tranché, 800 g"), 2, 3.9, 7.8, 0},
                            {QStringLiteral("Lait demi-écrémé"), 6, 1.05, 6.3, 10},
                            {QStringLiteral("Tomates grappe"), 1.254, 3.99, 5.0, 12.5}});
            inputs.state.discount = 1.33;
            inputs.state.customer = QStringLiteral("Léa Martin");
            DisplayScreen screen;
            screen.resize(size);
            screen.setInputs(inputs);
            screen.show();
            CartPanel* cart = screen.cartPanel();
            ASSERT_TRUE(cart);
            // Row heights depend on the width, so they are read only once the panel has its final
            // size. With no ads the cart fills the whole screen, hence the comparison with the
            // full size.
            ASSERT_TRUE(test::waitUntil([&] { return cart->size() == size; }));
            EXPECT_LE(cart->rowExtent(0) + cart->rowExtent(1), cart->linesArea().height());
        }
    }
}

// Renders every panel in French and Arabic, checks the colour roles, and writes the pictures to $CORVEL_SHOTS.
class PanelShots : public ::testing::TestWithParam<const char*> {
protected:
    static QImage logo() {
        QImage image(240, 90, QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setBrush(QColor(0xE6, 0x51, 0x00));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QRectF(5, 5, 80, 80));
        painter.setPen(QColor(0x33, 0x33, 0x33));
        QFont font(QStringLiteral("Noto Sans"));
        font.setPixelSize(40);
        font.setBold(true);
        painter.setFont(font);
        painter.drawText(QRectF(95, 0, 145, 90), Qt::AlignVCenter, QStringLiteral("Corvel"));
        return image;
    }

    // Renders one panel at 1280x800, the size the sampled coordinates below rely on. A wrong kind
    // is reported without stopping, so the picture is still saved and returned for inspection. The
    // panel name and language form the file name, as in display_cart_fr.png, which keeps the two
    // runs from overwriting each other.
    QImage shoot(const QString& name, const DisplayInputs& inputs, Kind expected) {
        DisplayScreen screen;
        screen.resize(1280, 800);
        screen.setInputs(inputs);
        screen.show();
        EXPECT_EQ(screen.kind(), expected) << name.toStdString();
        const QImage picture = screen.grab().toImage();
        const QString folder = qEnvironmentVariable("CORVEL_SHOTS");
        // With the variable unset or empty nothing is written, and the pixel checks run all the
        // same.
        if (!folder.isEmpty()) {
            QDir().mkpath(folder);
            picture.save(QDir(folder).filePath(QStringLiteral("display_%1_%2.png").arg(name, GetParam())));
        }
        return picture;
    }

    DisplayInputs base() const {
        DisplayInputs inputs;
        inputs.config.lang = QString::fromLatin1(GetParam());
        inputs.config.companyName = QStringLiteral("Épicerie du Marché — Corvel");
        inputs.config.currencySymbol =
            inputs.config.lang == QLatin1String("ar") ? QStringLiteral("د.م.") : QStringLiteral("€");
        inputs.logo = logo();
        return inputs;
    }
    bool rtl() const { return QLatin1String(GetParam()) == QLatin1String("ar"); }
};

TEST_P(PanelShots, EveryPanelKeepsItsColourRoles) {
    const QColor primary = DisplayLook(base().config).primary();
    // Allows a difference of up to 7 in each of red, green and blue; alpha is not compared.
    auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
               std::abs(a.blue() - b.blue()) < 8;
    };

    DisplayInputs cart = base();
    cart.state = activeSale({
        {QStringLiteral("Pain de campagne bio au levain naturel, tranché, 800 g — fournée du matin"), 2, 3.9, 7.8, 0},
        {QStringLiteral("Lait demi-écrémé"), 6, 1.05, 6.3, 10},
        {QStringLiteral("Tomates grappe"), 1.254, 3.99, 5.0, 12.5},
        {QStringLiteral("Bouteille consignée (retour)"), -1, 0.2, -0.2, 0},
    });
    cart.state.discount = 1.33;
    cart.state.customer = QStringLiteral("Léa Martin");
    const QImage cartShot = shoot(QStringLiteral("cart"), cart, Kind::cart);
    const int start = rtl() ? 1270 : 10;
    const int end = rtl() ? 10 : 1270;
    // Samples 200 pixels in from the end edge, at x = 1070 in French and x = 210 in Arabic, away
    // from the logo at the start.
    EXPECT_TRUE(near(cartShot.pixelColor(end - (rtl() ? -200 : 200), 10), primary));  // header bar
    EXPECT_EQ(cartShot.pixelColor(start, 790), QColor(Qt::black));                    // footer
    EXPECT_EQ(cartShot.pixelColor(640, 570), QColor(Qt::white));                      // list ground
    // The logo's white frame stands at the start of the header: right in Arabic.
    EXPECT_EQ(cartShot.pixelColor(rtl() ? 1280 - 30 : 30, 44), QColor(Qt::white));

    // Has to outlive the screens that show the picture, since the directory is deleted when this
    // object goes out of scope.
    QTemporaryDir ads;
    QImage ad(900, 600, QImage::Format_RGB32);
    ad.fill(QColor(0x1E, 0x88, 0xE5));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved. The yellow block is the middle third in both directions, which lets one
    // pixel tell the centre from the border.
    QPainter(&ad).fillRect(QRect(300, 200, 300, 200), QColor(0xFD, 0xD8, 0x35));
    ASSERT_TRUE(ad.save(ads.filePath(QStringLiteral("promo.png"))));
    DisplayInputs beside = cart;
    beside.ads = {ads.filePath(QStringLiteral("promo.png"))};
    const QImage besideShot = shoot(QStringLiteral("cart_with_slides"), beside, Kind::cartWithSlides);
    // The slideshow takes the two fifths at the end of the reading direction.
    EXPECT_EQ(besideShot.pixelColor(rtl() ? 20 : 1260, 400), QColor(0x1E, 0x88, 0xE5));
    // The cart keeps the other three fifths, 768 of 1280 pixels, and x = 256 or its mirror 1024
    // falls within them.
    EXPECT_EQ(besideShot.pixelColor(rtl() ? 1024 : 256, 400 - 100), QColor(Qt::white));

    DisplayInputs slides = base();
    slides.ads = beside.ads;
    slides.config.welcome =
        rtl() ? QStringLiteral("عروض الأسبوع في المتجر") : QStringLiteral("Les offres de la semaine");
    const QImage slidesShot = shoot(QStringLiteral("slides"), slides, Kind::slides);
    EXPECT_EQ(slidesShot.pixelColor(640, 400), QColor(0xFD, 0xD8, 0x35));  // whole, centred, not enlarged
    // Centred at its own size, the 900-pixel ad leaves 190 pixels on each side, so x = 100 is
    // background. Enlarged to the full height of 800 it would be 1200 wide, start at x = 40 and
    // turn this pixel blue.
    EXPECT_EQ(slidesShot.pixelColor(100, 100), QColor(Qt::black));

    DisplayInputs thanks = base();
    // The line list must be empty, because lines in the cart take precedence over the thanks
    // panel.
    thanks.state = activeSale({}, DisplaySale{QStringLiteral("S/0042"), 17.9, 2.1});
    thanks.showThanks = true;
    const QImage thanksShot = shoot(QStringLiteral("thanks"), thanks, Kind::thanks);
    EXPECT_TRUE(near(thanksShot.pixelColor(10, 10), primary));

    DisplayInputs welcome = base();
    const QImage welcomeShot = shoot(QStringLiteral("welcome"), welcome, Kind::welcome);
    EXPECT_TRUE(near(welcomeShot.pixelColor(10, 10), primary));
}

// These values serve as the config language, as part of the picture names and, for "ar", as the
// switch that mirrors the sampled positions.
INSTANTIATE_TEST_SUITE_P(Languages, PanelShots, ::testing::Values("fr", "ar"));

}  // namespace
}  // namespace corvel
