// The sale screen over a fixture shop: 40 products with pictures, three levels of categories, French and Arabic
// names, a cart of three lines with stock on the shelf. Built on the application test kit (a till that sells
// offline on a temporary folder), so it is drawn only in builds with the tests.

#ifdef CORVEL_RENDER_WITH_TEST_KIT

#include <QBuffer>
#include <QCoreApplication>
#include <QPainter>
#include <QPainterPath>

#include "core/fmt.h"
#include "core/logger.h"
#include "core/spawn.h"
#include "l10n/s.h"
#include "printing/printer_service.h"
#include "screen_registry.h"
#include "state/app_services.h"
#include "state/saved_checkout.h"
#include "state/settings_controller.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/pending_close.h"
#include "ui/screens/common/pending_close_banner.h"
#include "ui/screens/pos/cart_toolbar.h"
#include "ui/screens/pos/held_orders_dialog.h"
#include "ui/screens/pos/main_menu.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/pos/sale_cart_panel.h"
#include "ui/screens/pos/secret_reveal.h"
#include "ui/screens/pos/shortcuts_help.h"
#include "ui/screens/settings/label_printing.h"

#include <QListWidget>
#include <QMenu>
#include <QTimer>
#include <QVBoxLayout>

namespace corvel {
namespace {

QByteArray picture(const QColor& colour, int shape) {
    QImage image(160, 160, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour.lighter(160));
    p.drawRoundedRect(QRectF(8, 8, 144, 144), 28, 28);
    p.setBrush(colour);
    switch (shape % 3) {
        case 0:
            p.drawEllipse(QRectF(36, 36, 88, 88));
            break;
        case 1:
            p.drawRoundedRect(QRectF(40, 30, 80, 100), 14, 14);
            break;
        default: {
            QPainterPath path;
            path.moveTo(80, 28);
            path.lineTo(132, 128);
            path.lineTo(28, 128);
            path.closeSubpath();
            p.drawPath(path);
        }
    }
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

struct Shelf {
    const char* name;
    int64_t category;
    double price;
    bool storable;
    QRgb colour;
};

test::SaleTillOptions shop() {
    test::SaleTillOptions options;
    options.changeBoot = [](Json& boot) {
        auto image = [](QRgb colour, int shape) {
            return picture(QColor::fromRgb(colour), shape).toBase64().toStdString();
        };
        boot["company"]["name"] = "Épicerie du Port";
        boot["config"]["name"] = "Caisse principale";
        boot["loyalty"]["programs"][0]["rewards"][0]["description"] = "10 % sur la commande";
        boot["loyalty"]["programs"][0]["rewards"][1]["description"] = "-50 % sur l'article le moins cher";
        boot["payment_methods"] = Json::array({
            {{"id", 1}, {"name", "Espèces"}, {"is_cash_count", true}, {"type", "cash"}},
            {{"id", 2}, {"name", "Carte bancaire"}, {"is_cash_count", false}, {"type", "bank"}},
        });
        boot["pos_categories"] = Json::array({
            {{"id", 1},
             {"name", "Boissons"},
             {"parent_id", false},
             {"sequence", 1},
             {"color", 4},
             {"image_128", image(0xFF2C8397, 1)}},
            {{"id", 2},
             {"name", "Épicerie"},
             {"parent_id", false},
             {"sequence", 2},
             {"color", 2},
             {"image_128", image(0xFFF4A460, 0)}},
            {{"id", 3}, {"name", "حلويات"}, {"parent_id", false}, {"sequence", 3}, {"color", 9}},
            {{"id", 4}, {"name", "Hygiène et maison"}, {"parent_id", false}, {"sequence", 4}, {"color", 0}},
            {{"id", 11}, {"name", "Boissons chaudes"}, {"parent_id", 1}, {"sequence", 1}},
            {{"id", 12}, {"name", "مشروبات باردة"}, {"parent_id", 1}, {"sequence", 2}},
            {{"id", 111}, {"name", "Cafés"}, {"parent_id", 11}, {"sequence", 1}},
            {{"id", 112}, {"name", "شاي"}, {"parent_id", 11}, {"sequence", 2}},
        });
    };
    const Shelf shelf[] = {
        {"Café moulu 250 g", 111, 3.9, true, 0xFF6D4C41},
        {"قهوة عربية بالهيل", 111, 5.5, true, 0xFF8D6E63},
        {"Café en grains 1 kg", 111, 14.2, true, 0xFF5D4037},
        {"Thé vert à la menthe", 112, 2.4, true, 0xFF43A047},
        {"شاي أخضر", 112, 1.9, false, 0xFF66BB6A},
        {"Infusion verveine", 11, 2.1, false, 0xFF9CCC65},
        {"Chocolat chaud", 11, 3.3, true, 0xFF795548},
        {"Eau minérale 1,5 L", 12, 0.65, true, 0xFF29B6F6},
        {"عصير برتقال طبيعي", 12, 2.8, true, 0xFFFFA726},
        {"Limonade artisanale", 12, 2.2, false, 0xFFFFEE58},
        {"Soda cola 33 cl", 12, 0.9, true, 0xFFE53935},
        {"مياه غازية", 12, 0.8, true, 0xFF4FC3F7},
        {"Huile d'olive vierge extra 75 cl", 2, 8.9, true, 0xFF9E9D24},
        {"زيت الأركان الغذائي 250 مل", 2, 19.5, true, 0xFFC0CA33},
        {"Couscous moyen 1 kg", 2, 2.6, true, 0xFFFFD54F},
        {"Riz basmati", 2, 3.1, true, 0xFFFFF59D},
        {"طحين القمح", 2, 1.4, false, 0xFFD7CCC8},
        {"Sucre en morceaux", 2, 1.7, true, 0xFFECEFF1},
        {"Lentilles corail", 2, 2.3, true, 0xFFFF8A65},
        {"حمص مجفف", 2, 1.8, true, 0xFFBCAAA4},
        {"Sardines à l'huile", 2, 1.5, true, 0xFF78909C},
        {"Tomates concassées", 2, 1.2, true, 0xFFEF5350},
        {"Dattes Medjool 500 g", 3, 7.8, true, 0xFF6D4C41},
        {"كعب الغزال", 3, 6.5, true, 0xFFFFE082},
        {"Chebakia au miel", 3, 5.9, false, 0xFFFFB300},
        {"Nougat aux amandes", 3, 4.4, true, 0xFFFFF8E1},
        {"حلوى الشباكية بالعسل والسمسم", 3, 5.2, true, 0xFFFFCA28},
        {"Biscuits sablés", 3, 2.1, true, 0xFFD7CCC8},
        {"Chocolat noir 70 %", 3, 2.9, true, 0xFF4E342E},
        {"Savon noir", 4, 3.5, true, 0xFF424242},
        {"صابون الزيتون", 4, 2.7, true, 0xFF827717},
        {"Shampooing doux", 4, 4.9, true, 0xFF80DEEA},
        {"Liquide vaisselle", 4, 2.2, true, 0xFFAED581},
        {"منظف الأرضيات", 4, 3.6, false, 0xFF4DD0E1},
        {"Éponges x3", 4, 1.3, true, 0xFFFFEB3B},
        {"Papier toilette x6", 4, 3.2, true, 0xFFF5F5F5},
        {"Dentifrice menthe", 4, 2.5, true, 0xFF26C6DA},
        {"مناديل ورقية", 4, 1.1, true, 0xFFE1F5FE},
        {"Bougies parfumées", 4, 6.4, false, 0xFFCE93D8},
        {"Sacs poubelle 30 L", 4, 2.0, true, 0xFF616161},
    };
    options.products.clear();
    int64_t id = 1;
    for (const Shelf& item : shelf) {
        Json product = test::SaleShop::product(id, item.name, item.price, {id % 3 == 0 ? 2 : 1}, item.storable);
        product["pos_categ_ids"] = Json::array({item.category});
        product["default_code"] = "REF-" + std::to_string(1000 + id);
        product["barcode"] = "611" + std::to_string(1000000000 + id);
        product["has_image"] = id % 7 != 0;
        // What the shop paid for it, for the costs and the margin a manager may reveal.
        product["standard_price"] = item.price * 0.625;
        options.products.push_back(product);
        ++id;
    }
    options.cafeOnHand = 24;
    return options;
}

// A till of the fixture shop with the stock given and the cart of three lines, ended with the application.
test::SaleTill* makeTill(const std::function<std::vector<StockInfo>(const QDateTime& now)>& stockAt) {
    auto* made = new test::SaleTill(shop());
    std::vector<StoredImage> images;
    int64_t id = 1;
    const auto options = shop();
    for (const Json& product : options.products) {
        if (product["has_image"].get<bool>()) {
            images.push_back(
                {id, QStringLiteral("1"),
                 picture(QColor::fromHsv(static_cast<int>(id * 47 % 360), 150, 200), static_cast<int>(id))});
        }
        ++id;
    }
    auto stored = made->app.folder.store().putImages(1, std::move(images));
    stored.waitForFinished();
    auto stock = made->app.folder.store().putStock(1, stockAt(made->app.clock.nowUtc()));
    stock.waitForFinished();
    made->start();
    PosController& pos = made->pos();
    pos.addProduct(made->productById(1), 2);
    pos.addProduct(made->productById(4), 1);
    pos.addProduct(made->productById(13), 1);
    pos.selectLine(made->lineAt(0));
    return made;
}

// One till for the whole run, made at the first drawing and ended with the application.
test::SaleTill& till() {
    static test::SaleTill* shared = [] {
        test::SaleTill* made = makeTill([](const QDateTime& now) {
            return std::vector<StockInfo>{StockInfo(1, 24, 30, 24, now), StockInfo(2, 3, 10, 3, now),
                                          StockInfo(4, 0, 6, 0, now), StockInfo(8, 120, 140, 120, now),
                                          StockInfo(13, 7, 7, 7, now)};
        });
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

// The same shop whose stock holds the largest figures the till keeps (just below 10^13 either way) and a long
// fraction: no chip may run past its tile.
test::SaleTill& stockFiguresTill() {
    static test::SaleTill* shared = [] {
        test::SaleTill* made = makeTill([](const QDateTime& now) {
            return std::vector<StockInfo>{StockInfo(1, 24, 30, 24, now),
                                          StockInfo(2, 9999999999999.0, 9999999999999.0, 0, now),
                                          StockInfo(3, -9999999999999.0, 0, 0, now),
                                          StockInfo(4, 1234567.891, 0, 0, now),
                                          StockInfo(7, 123456789.5, 0, 0, now),
                                          StockInfo(8, -42, 0, 0, now)};
        });
        qAddPostRoutine([] { delete shared; });
        return made;
    }();
    return *shared;
}

QCoro::Task<void> printAndForgetOutcome(QCoro::Task<PrintOutcome> print) {
    try {
        co_await std::move(print);
    } catch (...) {
    }
}

// Documents the till's printer refuses: the header shows them waiting. Each screen starts with none.
void printsWaiting(int count) {
    test::TestApp& app = till().app;
    const QList<PrintJobInfo> jobs = app.printer.queue();
    for (const PrintJobInfo& job : jobs) {
        app.printer.cancelJob(job.id);
    }
    if (count == 0) {
        return;
    }
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printerBackend.answers[QStringLiteral("Ticket")] =
        QList<test::FakePrinterBackend::Answer>(20 * count, test::FakePrinterBackend::Answer::refuse);
    PrintTemplate tpl = PrintTemplate::defaults(QStringLiteral("a4"));
    tpl.printerName = QStringLiteral("Ticket");
    tpl.printMode = PrintTemplate::modeDriver;
    static NullLogger quiet;
    for (int i = 0; i < count; ++i) {
        spawn(printAndForgetOutcome(
                  app.printer.submitPdf(QByteArray("%PDF-1.4"), tpl, QStringLiteral("00001-002-%1 (a4)").arg(40 + i))),
              QStringLiteral("print"), quiet);
    }
}

CORVEL_RENDER_SCREEN("sale.main", "Sale screen: a fixture shop of 40 products with a cart of three lines",
                     [](RenderContext& ctx) {
                         printsWaiting(0);
                         till().pos().setCategory(std::nullopt);
                         ctx.nav->show(new Route(Route::Kind::Page, new PosScreen(till().app.context())));
                     });

CORVEL_RENDER_SCREEN("sale.stock_figures",
                     "Sale screen whose stock chips hold the largest figures kept, below 0 too, and long fractions",
                     [](RenderContext& ctx) {
                         stockFiguresTill().app.controller().clearNotice();
                         stockFiguresTill().pos().takeUntoldMessages();
                         ctx.nav->show(new Route(Route::Kind::Page, new PosScreen(stockFiguresTill().app.context())));
                     });

CORVEL_RENDER_SCREEN("sale.category", "Sale screen with the third level of categories chosen and a search",
                     [](RenderContext& ctx) {
                         printsWaiting(0);
                         auto* screen = new PosScreen(till().app.context());
                         ctx.nav->show(new Route(Route::Kind::Page, screen));
                         till().pos().setCategory(111);
                     });

// The till's cart emptied without a last sale, then filled with the given products (ids), the last one selected.
void cartOf(std::initializer_list<int64_t> ids) {
    printsWaiting(0);
    if (till().app.settings().state().showCost()) {
        test::runTask(till().app.settings().update(till().app.settings().state().copyWith({.showCost = false})));
    }
    PosController& pos = till().pos();
    pos.setCategory(std::nullopt);
    // A card payment kept by a screen drawn before ends at the terminal first: nothing else empties its cart.
    const std::vector<PaymentLine> kept = pos.state().cart().terminalPayments;
    for (PaymentLine card : kept) {
        card.approved = false;
        card.terminalSent = false;
        card.terminalEnd = PaymentLine::TerminalEnd::cancelled;
        pos.keepTerminalPayment(card);
    }
    pos.addProduct(till().productById(2));  // a new sale clears the last-sale card
    pos.clearCart();
    // What emptying the till's cart said (a stock warning for that line, which depends on the sale before) is not
    // this screen's to tell.
    pos.takeUntoldMessages();
    for (const int64_t id : ids) {
        pos.addProduct(till().productById(id));
    }
}

// Nothing left to tell when the screen opens: neither the offline start's notice, told by the first screen drawn
// only, nor the messages of the sale the screen was given.
void nothingToTell() {
    till().app.controller().clearNotice();
    till().pos().takeUntoldMessages();
}

PosScreen* showScreen(RenderContext& ctx) {
    auto* screen = new PosScreen(till().app.context());
    ctx.nav->show(new Route(Route::Kind::Page, screen));
    return screen;
}

void start(QCoro::Task<void> task) {
    spawn(std::move(task), QStringLiteral("render"), till().app.context().services().logger());
}

// A pop-up menu drawn inside the window at a point, so the window's picture holds it.
void pin(QMenu* menu, QWidget* window, QPoint at) {
    menu->setWindowFlags(Qt::Widget);
    menu->setParent(window);
    menu->adjustSize();
    menu->move(at);
    menu->show();
    menu->raise();
}

// The window's strip over the sale screen while a close waits for the sale under way.
CORVEL_RENDER_SCREEN("sale.closing_pending", "Sale screen under the notice of a close that waits for the sale",
                     [](RenderContext& ctx) {
                         // Under the message of its own sale only, whatever screen was drawn before.
                         nothingToTell();
                         cartOf({1, 4});
                         auto* page = new QWidget;
                         auto* column = new QVBoxLayout(page);
                         column->setContentsMargins(0, 0, 0, 0);
                         column->setSpacing(0);
                         auto* banner = new PendingCloseBanner(page);
                         PendingClose close;
                         close.start();
                         banner->setText(close.notice({0, true}, S(ctx.language)));
                         column->addWidget(banner);
                         column->addWidget(new PosScreen(till().app.context()), 1);
                         ctx.nav->show(new Route(Route::Kind::Page, page));
                     });

// The sale as a restart brings it back after a crash during a card payment: the cart says it holds that payment.
CORVEL_RENDER_SCREEN("sale.kept_card",
                     "Sale screen: a cart with a card payment whose outcome the terminal has not told",
                     [](RenderContext& ctx) {
                         cartOf({1, 4});
                         PaymentLine card(PaymentMethodInfo(Json::parse(
                                              R"({"id": 2, "name": "Carte", "type": "bank", "terminal": "payzone"})")),
                                          till().state().totals().dueOther);
                         card.terminalRef = QStringLiteral("00001-002-0004");
                         card.terminalSent = true;
                         till().pos().keepTerminalPayment(card);
                         showScreen(ctx);
                     });

CORVEL_RENDER_SCREEN("sale.cart_empty", "Sale screen with an empty cart and no last sale", [](RenderContext& ctx) {
    cartOf({});
    showScreen(ctx);
});

CORVEL_RENDER_SCREEN("sale.cart_long", "A cart of 25 lines, scrolled to the selected last line",
                     [](RenderContext& ctx) {
                         cartOf({});
                         PosController& pos = till().pos();
                         for (int64_t i = 0; i < 25; ++i) {
                             pos.addProduct(till().productById(1 + (i * 7) % 40), 1 + static_cast<double>(i % 3));
                         }
                         pos.setDiscount(till().lineAt(3), 10);
                         pos.setQty(till().lineAt(5), -1);
                         pos.selectLine(till().lineAt(24));
                         showScreen(ctx);
                     });

CORVEL_RENDER_SCREEN("sale.cart_last_sale", "The last-sale card with change after a quick cash payment",
                     [](RenderContext& ctx) {
                         cartOf({1, 4});
                         PaymentMethodInfo cash(Json::object());
                         for (const PaymentMethodInfo& method :
                              till().app.controller().state().boot()->paymentMethods()) {
                             if (method.isCash()) {
                                 cash = method;
                                 break;
                             }
                         }
                         PosController& pos = till().pos();
                         start([](PosController& controller, PaymentMethodInfo method) -> QCoro::Task<void> {
                             co_await controller.quickPay(method, 50.0);
                         }(pos, cash));
                         showScreen(ctx);
                     });

CORVEL_RENDER_SCREEN(
    "sale.cart_confirmed", "The cart panel after a sale the server confirmed, with change",
    [](RenderContext& ctx) {
        cartOf({});
        auto* panel = new SaleCartPanel();
        ctx.nav->show(new Route(Route::Kind::Page, panel));
        LastSale sale;
        sale.state = SaleState::confirmed;
        sale.reference = QStringLiteral("Caisse 1/00042");
        // A cash sale of 37,47 rounded to 37,45, paid with 50.
        sale.figures = SaleFigures::of(CurrencyInfo{}, 37.47, 50, 12.55);
        const PosState state = PosState(std::make_shared<Cart>()).copyWith({.lastSale = sale});
        SaleCartPanel::Inputs inputs;
        inputs.boot = till().app.controller().state().boot().get();
        inputs.canSell = true;
        panel->setState(state, inputs);
    },
    QSize(440, 800));

CORVEL_RENDER_SCREEN(
    "sale.cart_receipt_owed", "The last-sale card of a sale whose receipt the stopped program never printed",
    [](RenderContext& ctx) {
        cartOf({});
        auto* panel = new SaleCartPanel();
        ctx.nav->show(new Route(Route::Kind::Page, panel));
        LastSale sale;
        sale.state = SaleState::confirmed;
        sale.reference = QStringLiteral("Caisse principale/00012");
        sale.figures = SaleFigures::of(CurrencyInfo{}, 88.8, 88.8, 0);
        sale.receiptOwed = true;
        const PosState state = PosState(std::make_shared<Cart>()).copyWith({.lastSale = sale});
        SaleCartPanel::Inputs inputs;
        inputs.boot = till().app.controller().state().boot().get();
        inputs.canSell = true;
        panel->setState(state, inputs);
    },
    QSize(440, 800));

CORVEL_RENDER_SCREEN("sale.header_menu", "Header with its chips and the main menu open", [](RenderContext& ctx) {
    cartOf({1});
    PosScreen* screen = showScreen(ctx);
    QTimer::singleShot(0, screen, [screen, window = ctx.window] {
        MainMenu* menu = screen->mainMenu();
        menu->fill();
        const QPoint corner = menu->mapTo(window, QPoint(menu->width(), menu->height()));
        menu->menu()->adjustSize();
        const int x = window->layoutDirection() == Qt::RightToLeft ? menu->mapTo(window, QPoint(0, 0)).x()
                                                                   : corner.x() - menu->menu()->sizeHint().width();
        pin(menu->menu(), window, QPoint(x, corner.y()));
    });
});

CORVEL_RENDER_SCREEN("sale.more_actions", "The cart toolbar's more-actions menu", [](RenderContext& ctx) {
    cartOf({1, 4});
    PosScreen* screen = showScreen(ctx);
    QTimer::singleShot(0, screen, [screen, window = ctx.window] {
        CartToolbar* toolbar = screen->cartPanel()->toolbar();
        toolbar->fill();
        QMenu* menu = toolbar->menu();
        menu->adjustSize();
        QWidget* more = toolbar->moreButton();
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        const int x = rtl ? more->mapTo(window, QPoint(more->width(), 0)).x() - menu->sizeHint().width()
                          : more->mapTo(window, QPoint(0, 0)).x();
        const QPoint at(x, more->mapTo(window, QPoint(0, 0)).y() - menu->sizeHint().height());
        pin(menu, window, at);
    });
});

// Where the line keys are not on screen (a short cart column at a large zoom), a tap on a line opens its menu.
CORVEL_RENDER_SCREEN("sale.line_menu", "The selected cart line's menu of actions", [](RenderContext& ctx) {
    cartOf({1, 4, 7});
    till().pos().selectLine(till().lineAt(1));
    PosScreen* screen = showScreen(ctx);
    QTimer::singleShot(0, screen, [screen, window = ctx.window] {
        SaleCartPanel* cart = screen->cartPanel();
        QListWidget* lines = cart->lines();
        cart->fillLineMenu(till().lineAt(1));
        QMenu* menu = cart->lineMenu();
        menu->adjustSize();
        const QRect row = lines->visualItemRect(lines->item(1));
        const bool rtl = window->layoutDirection() == Qt::RightToLeft;
        const QPoint under = lines->viewport()->mapTo(window, rtl ? row.bottomRight() : row.bottomLeft());
        const int x = rtl ? under.x() - menu->sizeHint().width() : under.x();
        // Kept within the window, as the system keeps a menu within the screen.
        const int y = std::max(0, std::min(under.y(), window->height() - menu->sizeHint().height()));
        pin(menu, window, QPoint(std::max(0, x), y));
    });
});

CORVEL_RENDER_SCREEN("sale.held", "The held-sales dialog with eleven held sales", [](RenderContext& ctx) {
    cartOf({});
    PosController& pos = till().pos();
    // Plain held sales only: those a screen drawn before set aside with a card payment are its own.
    std::vector<HeldOrder> plain;
    for (const HeldOrder& h : pos.state().held()) {
        if (PosController::heldCardPayments(h).empty()) {
            plain.push_back(h);
        }
    }
    if (plain.size() != pos.state().held().size()) {
        pos._saveHeld(std::move(plain));
    }
    if (pos.state().held().size() < 11) {
        for (int64_t i = static_cast<int64_t>(pos.state().held().size()); i < 11; ++i) {
            pos.addProduct(till().productById(1 + i * 3), 1 + static_cast<double>(i % 4));
            pos.holdCurrent();
        }
    }
    showScreen(ctx);
    start(showHeldOrdersDialog(ctx.nav, till().app.context()));
});

// A card payment the terminal holds, kept with the cart offline (the render till works offline).
void keepCardPayment(const QString& reference) {
    PaymentLine card(
        PaymentMethodInfo(Json::parse(R"({"id": 2, "name": "Carte", "type": "bank", "terminal": "payzone"})")),
        till().state().totals().dueOther);
    card.terminalRef = reference;
    card.terminalSent = true;
    till().pos().keepTerminalPayment(card);
}

// The held sales as a server outage leaves them: one set aside with a card payment the terminal has not answered,
// one whose payment the terminal approved since, beside a plain one.
CORVEL_RENDER_SCREEN(
    "sale.held_card", "The held-sales dialog with sales set aside with their card payments", [](RenderContext& ctx) {
        cartOf({});
        PosController& pos = till().pos();
        pos._saveHeld({});
        cartOf({1, 4});
        pos.holdCurrent();
        for (const QString& reference : {QStringLiteral("00001-002-0007"), QStringLiteral("00001-002-0008")}) {
            cartOf({13, 8, 23});
            keepCardPayment(reference);
            pos.holdCurrent();
        }
        // The terminal approved the last one meanwhile.
        std::vector<HeldOrder> held = pos.state().held();
        Cart kept;
        SavedCheckout::restoreInto(*held.back().checkout(), kept);
        kept.terminalPayments[0].terminalSent = false;
        kept.terminalPayments[0].approved = true;
        held.back() = held.back().withCheckout(SavedCheckout::toJson(kept));
        pos._saveHeld(std::move(held));
        cartOf({});
        nothingToTell();
        showScreen(ctx);
        start(showHeldOrdersDialog(ctx.nav, till().app.context()));
    });

CORVEL_RENDER_SCREEN("sale.toast_held_card_aside",
                     "The message of a sale set aside with its card payment while the server is down",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         keepCardPayment(QStringLiteral("00001-002-0009"));
                         nothingToTell();
                         showScreen(ctx);
                         till().pos().holdCurrent();
                     });

CORVEL_RENDER_SCREEN("sale.help", "The keyboard shortcuts", [](RenderContext& ctx) {
    cartOf({1});
    showScreen(ctx);
    start(showShortcutsHelp(ctx.nav));
});

CORVEL_RENDER_SCREEN("sale.edit_qty", "The quantity dialog of a return line (hint 2)", [](RenderContext& ctx) {
    cartOf({1});
    till().pos().setQty(till().lineAt(0), -2);
    PosScreen* screen = showScreen(ctx);
    start(screen->actions().editLine(LineEdit::qty));
});

CORVEL_RENDER_SCREEN("sale.edit_discount", "The discount dialog of a line", [](RenderContext& ctx) {
    cartOf({1});
    PosScreen* screen = showScreen(ctx);
    start(screen->actions().editLine(LineEdit::discount));
});

CORVEL_RENDER_SCREEN("sale.clear_cart", "The confirmation that clears the cart", [](RenderContext& ctx) {
    cartOf({1, 4});
    PosScreen* screen = showScreen(ctx);
    start(screen->actions().confirmClear());
});

CORVEL_RENDER_SCREEN("sale.cart_reward", "A customer's cart with a reward line and the costs shown",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         PosController& pos = till().pos();
                         pos.setPartner(till().partner(7));
                         pos._cart().loyaltyPoints = 500;
                         pos._recompute();
                         pos.applyReward(pos.loyaltyProgram()->rewards[0]);
                         pos.selectLine(till().lineAt(2));
                         test::runTask(
                             till().app.settings().update(till().app.settings().state().copyWith({.showCost = true})));
                         showScreen(ctx);
                     });

// The order's margin and the costs revealed, as a manager reads them after a tap on each eye: every figure whole.
CORVEL_RENDER_SCREEN("sale.costs_revealed", "The sale's margin and the costs of the tiles and the line revealed",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         test::runTask(
                             till().app.settings().update(till().app.settings().state().copyWith({.showCost = true})));
                         PosScreen* screen = showScreen(ctx);
                         // The chips come with the laid-out screen: each is tapped once it is there, and the
                         // permission each tap awaits is let through.
                         const auto settled = [] {
                             for (int i = 0; i < 8; ++i) {
                                 QCoreApplication::sendPostedEvents();
                                 QCoreApplication::processEvents();
                             }
                         };
                         settled();
                         for (SecretReveal* chip : screen->findChildren<SecretReveal*>()) {
                             if (chip->isVisible() && !chip->revealed()) {
                                 chip->click();
                             }
                         }
                         settled();
                     });

// A sale as long as a busy day's: six lines, a customer and a claimed reward, the fifth line selected.
CORVEL_RENDER_SCREEN("sale.cart_six_reward", "A customer's sale of six lines with a claimed reward",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13, 8, 23, 31});
                         PosController& pos = till().pos();
                         pos.setPartner(till().partner(7));
                         pos._cart().loyaltyPoints = 500;
                         pos._recompute();
                         pos.applyReward(pos.loyaltyProgram()->rewards[0]);
                         pos.selectLine(till().lineAt(4));
                         showScreen(ctx);
                     });

// A customer whose name takes the header's and the cart's width, with three documents waiting for the printer.
CORVEL_RENDER_SCREEN("sale.prints_waiting", "Three prints waiting and a customer with a long name",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         printsWaiting(3);
                         Json customer = till().partner(7).data();
                         customer["name"] = "Mohammed-Amine Benabdeljalil El Fassi-Fihri";
                         till().pos().setPartner(Partner(customer));
                         showScreen(ctx);
                     });

// The messages the sale screen raises as the cashier works, each shown live over the screen that raised it.
CORVEL_RENDER_SCREEN("sale.toast_reward", "The message of a reward just applied", [](RenderContext& ctx) {
    cartOf({1, 4, 13});
    PosController& pos = till().pos();
    pos.setPartner(till().partner(7));
    pos._cart().loyaltyPoints = 500;
    pos._recompute();
    nothingToTell();
    showScreen(ctx);
    pos.applyReward(pos.loyaltyProgram()->rewards[0]);
});

CORVEL_RENDER_SCREEN("sale.toast_unknown_scan", "The message of a code the shop does not know, over a cart of three",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         PosScreen* screen = showScreen(ctx);
                         // Alone on the bar, as a scan at a till that has been working a while shows it.
                         if (Navigator* nav = Navigator::of(screen)) {
                             nav->toasts().hide();
                         }
                         till().pos().scan(QStringLiteral("6119999999990"));
                     });

CORVEL_RENDER_SCREEN("sale.toast_customer", "The message of a customer just chosen", [](RenderContext& ctx) {
    cartOf({1, 4});
    nothingToTell();
    showScreen(ctx);
    Json customer = till().partner(7).data();
    customer["name"] = ctx.language == QLatin1String("ar") ? "نادية بنعبد الجليل الفاسي الفهري" : "Nadia Benabdeljalil";
    till().pos().setPartner(Partner(customer));
});

CORVEL_RENDER_SCREEN("sale.toast_withheld", "The message of a scanned product withheld for an unreadable tax",
                     [](RenderContext& ctx) {
                         // Over a sale of its own, the scanned line worked on: not over whatever sale the screen drawn
                         // before left in the till.
                         cartOf({1, 4, 13});
                         // Alone: the offline start's notice and the sale's earlier messages would be shown first.
                         nothingToTell();
                         showScreen(ctx);
                         const char* name =
                             ctx.language == QLatin1String("ar") ? "شاي أخضر بالنعناع" : "Thé vert à la menthe";
                         till().pos()._say(QStringLiteral("pos.msg_withheld_barcode"),
                                           {{QStringLiteral("name"), QString::fromUtf8(name)}}, true);
                     });

// What a start tells of a program stopped in the middle of sales: receipts that never reached the printer.
CORVEL_RENDER_SCREEN("sale.toast_receipts_not_printed", "Receipts a stopped program never printed, told at the start",
                     [](RenderContext& ctx) {
                         // The sale a restart brings back, whatever screen was drawn before.
                         cartOf({1, 4});
                         PosScreen* screen = showScreen(ctx);
                         // Alone on the bar, as a start with the server at hand shows it.
                         if (Navigator* nav = Navigator::of(screen)) {
                             nav->toasts().hide();
                         }
                         const QString refs = Fmt::isolated(QStringLiteral("Order 00007-002-0003")) +
                                              QStringLiteral(", ") +
                                              Fmt::isolated(QStringLiteral("Caisse principale/0012"));
                         till().pos()._say(QStringLiteral("pos.msg_receipts_not_printed"),
                                           {{QStringLiteral("refs"), refs}, {QStringLiteral("n"), 2}}, true);
                     });

CORVEL_RENDER_SCREEN("sale.labels", "The label-printing dialog over a cart of three lines", [](RenderContext& ctx) {
    cartOf({1, 4, 13});
    PosScreen* screen = showScreen(ctx);
    start(LabelPrinting::showDialog(screen, till().app.context(),
                                    [](QWidget*, Perm) -> QCoro::Task<bool> { co_return true; }));
});

CORVEL_RENDER_SCREEN("sale.labels_unfit", "The label-printing dialog telling big-price QR labels would not scan",
                     [](RenderContext& ctx) {
                         cartOf({1, 4, 13});
                         const AppSettings before = till().app.settings().state();
                         LabelSettings labels = before.labels();
                         labels.bigPrice = true;
                         labels.barcodeType = QStringLiteral("qr");
                         test::runTask(till().app.settings().update(before.copyWith({.labels = labels})));
                         PosScreen* screen = showScreen(ctx);
                         start(LabelPrinting::showDialog(screen, till().app.context(),
                                                         [](QWidget*, Perm) -> QCoro::Task<bool> { co_return true; }));
                         test::runTask(till().app.settings().update(before));
                     });

}  // namespace
}  // namespace corvel

#endif
