// The customer display's panels with a fixture sale, as the second monitor shows them.

#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>

#include "customer_display/display_screen.h"
#include "screen_registry.h"

namespace corvel {

namespace {

// Registers pictures of the customer display, each a scene built from the same made-up shop. A
// scene takes fixture() for the shop's name, currency and logo, adds what sets it apart (a sale,
// an advertising picture, the thanks or a welcome text), and hands the result to show(), which
// fills the window with it. Scenes share no inputs: each builds its own, so changing one leaves
// the others alone. The advertising picture is the exception to keeping things in memory, as it
// goes through a file and is passed by path.
QImage logo() {
    QImage image(240, 90, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xE6, 0x51, 0x00));
    painter.drawEllipse(QRectF(5, 5, 80, 80));
    QFont font(QStringLiteral("Noto Sans"));
    font.setPixelSize(40);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(QRectF(95, 0, 145, 90), Qt::AlignVCenter, QStringLiteral("Corvel"));
    return image;
}

// One advertising picture, written once to the temporary folder.
QString adImage() {
    // The name is fixed, so a later call writes over the same file instead of leaving one more in
    // the temporary folder.
    const QString path = QDir::temp().filePath(QStringLiteral("corvel-render-ad.png"));
    QImage ad(900, 600, QImage::Format_RGB32);
    ad.fill(QColor(0x1E, 0x88, 0xE5));
    QPainter painter(&ad);
    // The yellow block is the middle third each way: 300 to 600 of 900 across, 200 to 400 of 600
    // down. A stretched, cropped or shifted picture therefore shows at once.
    painter.fillRect(QRect(300, 200, 300, 200), QColor(0xFD, 0xD8, 0x35));
    // Painting ends before the image is saved, so the file holds everything drawn.
    painter.end();
    ad.save(path);
    return path;
}

// Leaves the state, the advertising and the thanks as DisplayInputs makes them; a scene sets only
// what it is about. The language picks the currency symbol, while the company name stays French
// even in Arabic, which puts both scripts in one picture.
DisplayInputs fixture(const RenderContext& ctx) {
    DisplayInputs inputs;
    const bool arabic = ctx.language == QLatin1String("ar");
    inputs.config.lang = ctx.language;
    inputs.config.companyName = QStringLiteral("Épicerie du Port");
    inputs.config.currencySymbol = arabic ? QStringLiteral("د.م.") : QStringLiteral("DH");
    inputs.logo = logo();
    return inputs;
}

DisplayState sale() {
    DisplayState state;
    state.active = true;
    // The rows cover the awkward cases: a name long enough to need wrapping or cutting, a weighed
    // quantity, discounts and a negative return.
    state.lines = {{QStringLiteral("Pain de campagne bio au levain naturel, tranché, 800 g"), 2, 3.9, 7.8, 0},
                   {QStringLiteral("Lait demi-écrémé"), 6, 1.05, 6.3, 10},
                   {QStringLiteral("Tomates grappe"), 1.254, 3.99, 5.0, 12.5},
                   {QStringLiteral("Bouteille consignée (retour)"), -1, 0.2, -0.2, 0}};
    // Nothing computes this figure: it is the rows' amounts added by hand, 7.8 + 6.3 + 5.0 - 0.2 =
    // 18.9. Change a row and the total must follow.
    state.total = 18.9;
    state.discount = 1.33;
    state.customer = QStringLiteral("Léa Martin");
    return state;
}

void show(RenderContext& ctx, const DisplayInputs& inputs) {
    auto* screen = new DisplayScreen(ctx.window);
    screen->setGeometry(ctx.window->rect());
    screen->setInputs(inputs);
    screen->show();
    // Puts the display above whatever the window already holds.
    screen->raise();
}

}  // namespace

CORVEL_RENDER_SCREEN("display.cart", "Customer display: the sale line by line", [](RenderContext& ctx) {
    DisplayInputs inputs = fixture(ctx);
    inputs.state = sale();
    show(ctx, inputs);
});

CORVEL_RENDER_SCREEN("display.cart_ads", "Customer display: the sale beside the advertising", [](RenderContext& ctx) {
    DisplayInputs inputs = fixture(ctx);
    inputs.state = sale();
    inputs.ads = {adImage()};
    show(ctx, inputs);
});

// The second monitors the display settings accept, smaller than the till's: the sale with and without the
// advertising.
QString smallMonitor() {
    // Goes with the QSize of the four small-monitor scenes, so that they all give the same words
    // for it.
    return QStringLiteral("a second monitor of this size");
}
CORVEL_RENDER_SCREEN(
    "display.cart_800x480", "Customer display on a 800x480 monitor",
    [](RenderContext& ctx) {
        DisplayInputs inputs = fixture(ctx);
        inputs.state = sale();
        show(ctx, inputs);
    },
    QSize(800, 480), smallMonitor());
CORVEL_RENDER_SCREEN(
    "display.cart_ads_800x480", "Customer display on a 800x480 monitor, beside the advertising",
    [](RenderContext& ctx) {
        DisplayInputs inputs = fixture(ctx);
        inputs.state = sale();
        inputs.ads = {adImage()};
        show(ctx, inputs);
    },
    QSize(800, 480), smallMonitor());
CORVEL_RENDER_SCREEN(
    "display.cart_1024x600", "Customer display on a 1024x600 monitor",
    [](RenderContext& ctx) {
        DisplayInputs inputs = fixture(ctx);
        inputs.state = sale();
        show(ctx, inputs);
    },
    QSize(1024, 600), smallMonitor());
CORVEL_RENDER_SCREEN(
    "display.cart_ads_1024x600", "Customer display on a 1024x600 monitor, beside the advertising",
    [](RenderContext& ctx) {
        DisplayInputs inputs = fixture(ctx);
        inputs.state = sale();
        inputs.ads = {adImage()};
        show(ctx, inputs);
    },
    QSize(1024, 600), smallMonitor());

CORVEL_RENDER_SCREEN("display.thanks", "Customer display: thanks with the change", [](RenderContext& ctx) {
    DisplayInputs inputs = fixture(ctx);
    inputs.state.active = true;
    // The two amounts agree with a round payment: 17.9 and 2.1 make 20. They stand apart from
    // sale(), which this scene does not use.
    inputs.state.sale = DisplaySale{QStringLiteral("Shop/0042"), 17.9, 2.1};
    inputs.showThanks = true;
    show(ctx, inputs);
});

CORVEL_RENDER_SCREEN("display.slides", "Customer display: advertising with its banner", [](RenderContext& ctx) {
    DisplayInputs inputs = fixture(ctx);
    inputs.ads = {adImage()};
    // The banner has its own text in Arabic; any other language gets the French one.
    inputs.config.welcome = ctx.language == QLatin1String("ar") ? QStringLiteral("عروض الأسبوع")
                                                                : QStringLiteral("Les offres de la semaine");
    show(ctx, inputs);
});

CORVEL_RENDER_SCREEN("display.welcome", "Customer display: welcome between sales",
                     [](RenderContext& ctx) { show(ctx, fixture(ctx)); });

}  // namespace corvel
