// The back-office screens and dialogs over a small shop: a till with point of sale 1 cached, an open session, a
// scripted server answering the orders list, journal rows of every status.

#include <QCoreApplication>
#include <QPushButton>
#include <QTabWidget>
#include <functional>
#include <map>
#include <memory>

#include "data/store/sqlite_store.h"
#include "l10n/s.h"
#include "screen_registry.h"
#include "state/app_controller.h"
#include "support/app/backoffice_shop.h"
#include "support/app/sale_till.h"
#include "support/run_task.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/cash_move_dialog.h"
#include "ui/screens/backoffice/closing_form.h"
#include "ui/screens/backoffice/orders_screen.h"
#include "ui/screens/backoffice/product_create_dialog.h"
#include "ui/screens/backoffice/return_dialog.h"
#include "ui/screens/backoffice/sale_order_flow.h"
#include "ui/screens/backoffice/server_order_actions.h"
#include "ui/screens/backoffice/session_closing_dialog.h"

namespace corvel {

namespace {

using test::BackofficeShop;
using test::SaleTill;
using test::SaleTillOptions;

// A started till and the back-office context built over the same app. The constructor leaves it
// ready to draw: journal rows stored, the server's orders scripted, one beat of the controller run
// and its work settled.
struct Shop {
    explicit Shop(const QString& language, std::function<void(Json&)> changeBoot = {})
        : till(options(language, std::move(changeBoot))),
          office(std::make_shared<BackofficeContext>(till.app.context())) {
        till.start();
        // The rows are dated from the till's own clock, so their ages agree with what the screens
        // take as now. Each is taken by value because it is then moved into the store.
        for (PendingOrder row : BackofficeShop::journalRows(till.app.clock.nowUtc())) {
            // Each save is waited for, so the rows are written in order and are all there before
            // the beat or a screen reads the journal.
            till.app.services().store().saveOrder(std::move(row)).waitForFinished();
        }
        // The scripted answers are changed after the start, which still used the till's own, and
        // before the beat, so that the beat already runs against the new ones.
        till.app.module->clear("connect");
        till.app.module->answer("list_orders", Json(BackofficeShop::serverRows()));
        // One beat is run to its end, then the till settles, so no work left from the start
        // changes a screen while it is being drawn.
        test::runTask(till.app.controller().beat());
        till.settle();
    }
    // Static because it is called while the first member is being initialised, when there is no
    // complete Shop to read from.
    static SaleTillOptions options(const QString& language, std::function<void(Json&)> changeBoot) {
        SaleTillOptions options;
        options.settings = AppSettings().copyWith({.language = language});
        // The change is captured by value: the till calls this after options has returned, when a
        // reference to the parameter would be dangling.
        options.changeBoot = [changeBoot](Json& boot) {
            // The back-office data goes in first, so the caller's change sees it and has the last
            // word. An empty change is skipped, since calling an empty std::function throws.
            BackofficeShop::extendBoot(boot);
            if (changeBoot) {
                changeBoot(boot);
            }
        };
        return options;
    }
    // The till must stay declared before the office: members are initialised in this order, and
    // the office is built from the till's app. Destruction runs the other way, so the office lets
    // go of its context before the app is gone.
    SaleTill till;
    std::shared_ptr<BackofficeContext> office;
};

// One shop at a time: the previous one goes when the next screen is drawn (its routes were closed by then).
Shop& shop(RenderContext& ctx, std::function<void(Json&)> changeBoot = {}) {
    static std::unique_ptr<Shop> current;
    // Dropped before the new one is built. The assignment alone would build the new shop first and
    // leave two tills alive for a while. A reference from an earlier call is dead from here on.
    current.reset();
    current = std::make_unique<Shop>(ctx.language, std::move(changeBoot));
    return *current;
}

// The tax and category names of the demonstration shop, the longest a till shows in its choices.
void demoShopNames(Json& boot) {
    // The category list is replaced as a whole, while the taxes below are only renamed in place.
    boot["pos_categories"] = Json::parse(R"([
        {"id": 1, "name": "Épicerie"}, {"id": 2, "name": "Boissons - مشروبات / Sélection"},
        {"id": 3, "name": "Hygiène / Essentiels"}])");
    // Keyed by tax id. Only the name changes, so a renamed tax keeps its rate and other fields:
    // tax 2 becomes "Écotaxe + TVA 20%" and is computed as before.
    const std::map<int64_t, std::string> names = {{1, "TVA 20% TTC"}, {2, "Écotaxe + TVA 20%"}, {3, "TVA 0% export"}};
    for (Json& tax : boot["taxes"]) {
        // A tax without an id reads as 0, which has no entry here, so it keeps its name like any
        // other tax not listed.
        const auto it = names.find(tax.value("id", int64_t{0}));
        if (it != names.end()) {
            tax["name"] = it->second;
        }
    }
}

// Opens the orders screen, lets its loading finish and turns to a tab by its index: 0 for the
// sales to synchronise, 1 for this workstation's history, 2 for the server's orders.
OrdersScreen* ordersPage(RenderContext& ctx, Shop& s, int tab) {
    Route* route = OrdersScreen::open(*ctx.nav, s.office);
    // The cast is not checked at run time: it relies on the route having been made by
    // OrdersScreen::open just above.
    auto* screen = static_cast<OrdersScreen*>(route->content());
    // At most 20 rounds of up to 20 ms, so about 400 ms in all. If the screen is still loading
    // then, the tab is chosen anyway and the picture shows it so.
    for (int i = 0; i < 20 && screen->loading(); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    screen->findChild<QTabWidget*>(QStringLiteral("ordersTabs"))->setCurrentIndex(tab);
    return screen;
}

// An empty page for the dialogs to open over, in the place the sale screen would have; nothing in
// it competes with the dialog.
void salePage(RenderContext& ctx) {
    auto* page = new QWidget();
    ctx.nav->show(new Route(Route::Kind::Page, page));
}

}  // namespace

CORVEL_RENDER_SCREEN("backoffice.orders", "Orders screen, sales to synchronise",
                     [](RenderContext& ctx) { ordersPage(ctx, shop(ctx), 0); });

CORVEL_RENDER_SCREEN("backoffice.orders_history", "Orders screen, this workstation's history",
                     [](RenderContext& ctx) { ordersPage(ctx, shop(ctx), 1); });

CORVEL_RENDER_SCREEN("backoffice.orders_server", "Orders screen, the server's orders",
                     [](RenderContext& ctx) { ordersPage(ctx, shop(ctx), 2); });

CORVEL_RENDER_SCREEN("backoffice.order_details", "Details of a refused sale", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    OrdersScreen* screen = ordersPage(ctx, s, 0);
    // The row is built again by the helper that filled the journal, not read back from the store.
    // The index 1 relies on the refused sale being second in that helper's list, so a change of
    // order there changes this picture.
    screen->_details(BackofficeShop::journalRows(s.till.app.clock.nowUtc())[1]);
});

CORVEL_RENDER_SCREEN("backoffice.order_sheet", "Server order sheet in an open session", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    OrdersScreen* screen = ordersPage(ctx, s, 2);
    const Json order = BackofficeShop::serverOrder();
    std::vector<BackofficeWidgets::Option> options;
    // The sheet is put together here from the same choices, labels and icons that
    // ServerOrderActions gives. The choice serves twice: it is the value of the option and the key
    // to its label and icon.
    for (const QString& choice : ServerOrderActions::sheetChoices(order, true, true)) {
        options.push_back(
            {S::of(screen).t(ServerOrderActions::choiceKey(choice)), choice, ServerOrderActions::choiceIcon(choice)});
    }
    // The empty argument is the message, where the refund chooser below puts its question: the
    // sheet has a title only.
    BackofficeWidgets::chooseOption(screen, ServerOrderActions::title(order), {}, options);
});

CORVEL_RENDER_SCREEN("backoffice.modify_chooser", "Refund method chooser of a modification", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    OrdersScreen* screen = ordersPage(ctx, s, 2);
    const S texts = S::of(screen);
    std::vector<BackofficeWidgets::Option> options;
    // One option for each refund method the bootstrap allows. Its value is the method's id as
    // text, so a method with id 3 gives "3", and the icon depends only on whether the method is
    // cash.
    for (const PaymentMethodInfo& method : ServerOrderActions::refundMethods(*s.office->appState().boot())) {
        options.push_back(
            {texts.t(QStringLiteral("orders.modify_refund_with"), {{QStringLiteral("method"), method.name()}}),
             QString::number(method.id()), static_cast<int>(method.isCash() ? Icon::Cash : Icon::Card)});
    }
    // The value is a word, so it cannot be mistaken for a method's id written in digits. The -1
    // stands where the methods give an icon.
    options.push_back({texts.t(QStringLiteral("common.cancel")), QStringLiteral("cancel"), -1});
    BackofficeWidgets::chooseOption(
        screen, texts.t(QStringLiteral("orders.modify_title"), {{QStringLiteral("name"), "Shop/0041"}}),
        texts.t(QStringLiteral("orders.modify_confirm")), options);
});

CORVEL_RENDER_SCREEN("backoffice.return", "Return dialog with two of the coffee chosen", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    OrdersScreen* screen = ordersPage(ctx, s, 2);
    const Json order = BackofficeShop::serverOrder();
    const PosBootstrap& boot = *s.office->appState().boot();
    // The model takes its lines from the order and its refund methods from the bootstrap, and is
    // then moved into the dialog: it must not be used here afterwards.
    ReturnModel model(ReturnModel::returnableLines(order, boot), ServerOrderActions::refundMethods(boot));
    showReturnDialog(screen, order, std::move(model), s.office->appState().boot()->currency());
    // Lets the dialog finish building before its lines are searched for.
    QCoreApplication::processEvents();
    // The widget's name ends in the order line's id, here 101. The search starts at the navigator,
    // since the dialog is not kept here. If no such line is found, the dialog is drawn with
    // nothing chosen.
    if (QWidget* line = ctx.nav->findChild<QWidget*>(QStringLiteral("returnLine_101"))) {
        auto* plus = line->findChild<QPushButton*>(QStringLiteral("plus"));
        // The quantity is raised by pressing the button twice and not by setting the model, so
        // what the dialog shows follows as it would under a cashier's hand.
        plus->click();
        plus->click();
    }
});

// A long order: the list keeps three whole lines in view, and a weighed article's quantity keeps its decimals.
CORVEL_RENDER_SCREEN("backoffice.return_long", "Return dialog of an order of five lines, one weighed",
                     [](RenderContext& ctx) {
                         Shop& s = shop(ctx);
                         OrdersScreen* screen = ordersPage(ctx, s, 2);
                         // A copy that can be changed: the lines are added through the reference
                         // below and so land in this order.
                         Json order = BackofficeShop::serverOrder();
                         Json& lines = order["lines"];
                         // The figures agree with each other: 1.25 at 40.00 makes 50.00, the same
                         // with and without tax. The ids of the added lines must differ from those
                         // already in the order, because the dialog's lines are found by them.
                         lines.push_back({{"id", 105},
                                          {"product_id", 7},
                                          {"name", "Sardines bio 7"},
                                          {"qty", 1.25},
                                          {"price_unit", 40.0},
                                          {"price_subtotal_incl", 50.0},
                                          {"price_subtotal", 50.0},
                                          {"is_reward_line", false}});
                         // Here tax does count: 2 at 12.00 makes 24.00 with tax and 20.00 without,
                         // which is 20%. The last line has the same rate, 18.00 against 15.00.
                         lines.push_back({{"id", 106},
                                          {"product_id", 11},
                                          {"name", "Bougie nature 11"},
                                          {"qty", 2},
                                          {"price_unit", 12.0},
                                          {"price_subtotal_incl", 24.0},
                                          {"price_subtotal", 20.0},
                                          {"is_reward_line", false}});
                         lines.push_back({{"id", 107},
                                          {"product_id", 6},
                                          {"name", "Pâtes premium 6"},
                                          {"qty", 1},
                                          {"price_unit", 18.0},
                                          {"price_subtotal_incl", 18.0},
                                          {"price_subtotal", 15.0},
                                          {"is_reward_line", false}});
                         const PosBootstrap& boot = *s.office->appState().boot();
                         // Built only after the three lines are added, since the returnable lines
                         // are worked out from the order as it stands at this call.
                         ReturnModel model(ReturnModel::returnableLines(order, boot),
                                           ServerOrderActions::refundMethods(boot));
                         showReturnDialog(screen, order, std::move(model), boot.currency());
                         QCoreApplication::processEvents();
                         // Only the weighed line gets a press of plus, so its decimals can be seen
                         // in a chosen quantity too.
                         if (QWidget* line = ctx.nav->findChild<QWidget*>(QStringLiteral("returnLine_105"))) {
                             line->findChild<QPushButton*>(QStringLiteral("plus"))->click();
                         }
                     });

CORVEL_RENDER_SCREEN(
    "backoffice.closing", "Session closing with drafts, cash moves and a card count",
    [](RenderContext& ctx) {
        Shop& s = shop(ctx);
        salePage(ctx);
        // The figures are handed to the dialog ready made, so the picture does not depend on
        // asking the server for them.
        openClosingDialog(ctx.nav, *s.office, ClosingFigures::fromJson(BackofficeShop::closingData()));
    },
    QSize(1280, 900));

// A close whose answer was lost while the server's session state could not be asked either.
CORVEL_RENDER_SCREEN(
    "backoffice.closing_maybe", "Session closing when Odoo did not confirm the close",
    [](RenderContext& ctx) {
        Shop& s = shop(ctx);
        salePage(ctx);
        openClosingDialog(ctx.nav, *s.office, ClosingFigures::fromJson(BackofficeShop::closingData()));
        QCoreApplication::processEvents();
        // The banner is found and filled by hand instead of making a close fail. The events are
        // run first so that the dialog has built it; without a banner the plain closing dialog is
        // drawn.
        if (auto* banner = ctx.nav->findChild<ErrorBanner*>(QStringLiteral("closingError"))) {
            banner->setErrorKey(QStringLiteral("close.maybe"));
            banner->show();
        }
    },
    QSize(1280, 900));

// Sales of the session Odoo refused: listed before the count, with their reasons, one of them long.
CORVEL_RENDER_SCREEN(
    "backoffice.closing_refused", "Session closing listing two sales Odoo refused",
    [](RenderContext& ctx) {
        Shop& s = shop(ctx);
        salePage(ctx);
        QList<PendingOrder> refused;
        for (const PendingOrder& row : BackofficeShop::journalRows(s.till.app.clock.nowUtc())) {
            // Only the refused rows are kept, and each gives two entries: itself and a changed
            // copy. One such row in the journal thus makes the two sales of the title.
            if (row.status == QLatin1String("conflict")) {
                refused.append(row);
                // The copy keeps the status and every field not set below. It needs its own uuid
                // and reference to count as another sale, and its long reason shows how the list
                // wraps such a text.
                PendingOrder other = row;
                other.uuid = QStringLiteral("00000000-0000-4000-8000-000000000012");
                other.reference = QStringLiteral("Commande 00007-002-0007");
                other.total = 184.75;
                other.lastError = QStringLiteral(
                    "The session of this order is closed and no other session of this point of sale is open");
                refused.append(other);
            }
        }
        openClosingDialog(ctx.nav, *s.office, ClosingFigures::fromJson(BackofficeShop::closingData()), refused);
    },
    QSize(1280, 900));

// The confirmation of that close: the refused sales are named again before the session closes.
CORVEL_RENDER_SCREEN("backoffice.closing_refused_confirm", "The confirmation of a close over two sales Odoo refused",
                     [](RenderContext& ctx) {
                         // Called for its effect alone: it puts a fresh shop in place of the
                         // previous one. The confirmation takes nothing from it.
                         shop(ctx);
                         salePage(ctx);
                         const S texts = S::of(ctx.nav);
                         ConfirmOptions options;
                         options.confirmLabel = texts.t(QStringLiteral("close.do_close"));
                         options.danger = true;
                         // The confirmation is drawn directly, without going through the closing
                         // dialog, so the count of 2 is fixed here to match the two sales of the
                         // picture above. The warning on the refused sales comes first, then the
                         // usual question, with a space between.
                         confirmDialog(ctx.nav, texts.t(QStringLiteral("close.title")),
                                       texts.t(QStringLiteral("close.confirm_refused"),
                                               {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(2)}}) +
                                           QLatin1Char(' ') + texts.t(QStringLiteral("close.confirm")),
                                       options);
                     });

// A refund whose answer was lost: the orders screen says it may have been made.
CORVEL_RENDER_SCREEN("backoffice.refund_maybe", "Orders screen telling a refund that Odoo did not confirm",
                     [](RenderContext& ctx) {
                         Shop& s = shop(ctx);
                         OrdersScreen* screen = ordersPage(ctx, s, 2);
                         // No refund is sent: the message is raised directly over the server's
                         // orders, with the order's name put into the text.
                         showToast(ctx.nav,
                                   S::of(screen).t(QStringLiteral("orders.refund_maybe"),
                                                   {{QStringLiteral("order"), QStringLiteral("Shop/0041")}}),
                                   true);
                     });

CORVEL_RENDER_SCREEN("backoffice.cash_move", "Cash in / out", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    salePage(ctx);
    showCashMoveDialog(ctx.nav, *s.office);
});

CORVEL_RENDER_SCREEN("backoffice.sale_order", "Sale order options for a cart of two lines", [](RenderContext& ctx) {
    Shop& s = shop(ctx);
    // The cart and its customer are set before the dialog opens, so that it has them from the
    // start. Two of product 1 and one of product 2 make two lines and three units.
    s.till.pos().addProduct(s.till.productById(1), 2);
    s.till.pos().addProduct(s.till.productById(2), 1);
    s.till.pos().setPartner(s.till.partner(7));
    salePage(ctx);
    showSaleOrderDialog(ctx.nav, *s.office);
});

CORVEL_RENDER_SCREEN("backoffice.product", "New product after an unknown scan", [](RenderContext& ctx) {
    // The longer names are put into the bootstrap while the shop is built, so they are in place
    // before the till starts and the form fills its choices from them.
    Shop& s = shop(ctx, demoShopNames);
    salePage(ctx);
    // The code is handed over as if it had just been scanned, so the form opens with it already
    // known.
    openCreateProductDialog(ctx.nav, *s.office, QStringLiteral("6111245590012"));
});

}  // namespace corvel
