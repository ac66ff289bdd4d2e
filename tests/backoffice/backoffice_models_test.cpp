// The back office's decisions without widgets: counts at closing, cash moves, the orders lists, the server order
// sheet, returns, product creation and sale-order options.

#include <gtest/gtest.h>

#include "core/text_limits.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"
#include "state/app_settings.h"
#include "state/app_state.h"
#include "support/app/backoffice_shop.h"
#include "support/app/sale_till.h"
#include "ui/screens/backoffice/cash_move_form.h"
#include "ui/screens/backoffice/closing_form.h"
#include "ui/screens/backoffice/orders_model.h"
#include "ui/screens/backoffice/product_form.h"
#include "ui/screens/backoffice/return_model.h"
#include "ui/screens/backoffice/sale_order_flow.h"
#include "ui/screens/backoffice/server_order_actions.h"
#include "ui/screens/common/role_requirement.h"

namespace corvel::test {
namespace {

// Feeds sample server data and typed texts to the forms and models behind the dialogs and compares
// the values, text keys and choices they return. Sample data comes from SaleShop and
// BackofficeShop, often joined by shopBoot(), or is written as JSON inside a test; case tables
// carry names or inputs that a failure message repeats. ClosingForm and ProductForm give either
// what is to be sent or the key of an error, so a test checks which of the two it holds before
// reading it. A ReturnModel is built from returnable lines, refund methods and, where rewards
// count, reward lines; it is stepped first, and its total, reward share and lines to send are read
// afterwards.
CurrencyInfo dirham() {
    CurrencyInfo currency;
    currency.symbol = QStringLiteral("DH");
    currency.rounding = 0.01;
    return currency;
}

// extendBoot() changes the JSON in place, so it has to run before PosBootstrap is built from it.
PosBootstrap shopBoot() {
    Json boot = SaleShop::bootstrap();
    BackofficeShop::extendBoot(boot);
    return PosBootstrap(boot);
}

// The expected amounts are turned into the texts the count fields start with: a decimal point and
// no padding zeros, so 715 reads "715" and not "715.00".
TEST(ClosingForm, FiguresAndStartingTexts) {
    const ClosingForm form(ClosingFigures::fromJson(BackofficeShop::closingData()), true, dirham());
    const ClosingFigures& figures = form.figures();
    EXPECT_EQ(figures.orderCount, 3);
    EXPECT_EQ(figures.draftCount, 2);
    ASSERT_TRUE(figures.cash);
    EXPECT_EQ(figures.cash->moves.size(), 2u);
    EXPECT_EQ(form.cashStartText(), QStringLiteral("715"));
    // Keyed by the payment method's id as text, the same key read() takes for the typed counts.
    EXPECT_EQ(form.bankStartTexts(), (std::map<QString, QString>{{QStringLiteral("2"), QStringLiteral("1250")}}));
    // startText() is static and knows no currency, so the third decimal stays although the
    // currency's step is 0.01.
    EXPECT_EQ(ClosingForm::startText(12.345), QStringLiteral("12.345"));
    EXPECT_EQ(ClosingForm::startText(1250.5), QStringLiteral("1250.5"));

    // Absent members read as nothing; a cash block that is not a map means no cash method.
    const ClosingFigures empty = ClosingFigures::fromJson(Json{{"default_cash_details", false}});
    // Both counts and lists start from nothing here, so a reply with members missing can still be
    // shown.
    EXPECT_EQ(empty.orderCount, 0);
    EXPECT_FALSE(empty.cash);
    EXPECT_TRUE(empty.methods.empty());
}

// The payments of a session are its orders' total and what cash rounding took or gave, which the X and Z reports
// print apart: the closing dialog names it too, but only what rounding the orders could make.
TEST(ClosingForm, TheCashRoundingIsWhatThePaymentsAddToTheOrders) {
    // Builds a session of three orders from its order total, its cash and its card payments. The
    // rounding to find is cash plus card minus orders.
    const auto figures = [](double orders, double cash, double card) {
        return ClosingFigures::fromJson(
            Json{{"orders_details", {{"quantity", 3}, {"amount", orders}}},
                 {"default_cash_details", {{"name", "Espèces"}, {"payment_amount", cash}, {"amount", cash}}},
                 {"non_cash_payment_methods", Json::array({{{"id", 2}, {"amount", card}, {"type", "bank"}}})}});
    };
    // With 100.02 of orders and 50 + 50 of payments the rounding is -0.02; with 99.98 it is +0.02.
    // A gap of 0.20 exceeds even three whole steps of 0.05, that is 0.15, so it cannot come from
    // rounding three orders and is not named.
    const struct {
        const char* name;
        ClosingFigures figures;
        double cashStep;
        // No value means there is no rounding to show, which is kept apart from an amount of 0.
        std::optional<double> rounding;
    } cases[] = {
        {"two orders rounded down in cash", figures(100.02, 50.0, 50.0), 0.05, -0.02},
        {"rounded up", figures(99.98, 50.0, 50.0), 0.05, 0.02},
        {"nothing rounded", figures(100.0, 50.0, 50.0), 0.05, std::nullopt},
        {"no cash rounding on the point of sale", figures(100.02, 50.0, 50.0), 0.0, std::nullopt},
        {"more than three orders could round", figures(100.0, 50.0, 50.2), 0.05, std::nullopt},
        {"the sample closing (payments unrelated to the orders)",
         ClosingFigures::fromJson(BackofficeShop::closingData()), 0.05, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The comparison is exact, so rounding() has to return an amount rounded to the currency:
        // in binary, 100.0 - 100.02 is not quite -0.02. The first argument is the currency's step,
        // the second the cash step, where 0 means no cash rounding.
        EXPECT_EQ(c.figures.rounding(0.01, c.cashStep), c.rounding);
    }
}

// The rows type a cash and a bank text against the sample closing, which expects 715 in cash and
// 1250 at the bank.
TEST(ClosingForm, CountsSentAtClose) {
    // A row with an error checks that alone; the others compare the counted cash and the bank
    // differences.
    struct Case {
        const char* name;
        bool cashControl;
        QString cash;
        QString bank;
        std::optional<double> counted;
        // Count minus expected, under the method's id. A difference of zero is left out, so a bank
        // count that matches gives an empty map.
        CorvelApi::BankDifferences differences;
        QString error;
    };
    const QString refused = QStringLiteral("close.err_counted");
    // Comma and point both work as decimal sign, and a plain or narrow no-break space may group
    // the digits. 1 250,50 against 1250 gives 0.5 and 1 249 gives -1. 1250.004 is 0.004 too much,
    // which rounds to 0.00 at a step of 0.01 and so is not sent. An empty bank text means the
    // expected amount, but "12x" must not pass for it.
    const std::vector<Case> cases{
        {"as started", true, "715", "1250", 715.0, {}, {}},
        {"bank 1 250,50 gives 0.5 under its id", true, "715", "1 250,50", 715.0, {{"2", 0.5}}, {}},
        {"bank short with a narrow no-break space", true, "700,5", "1\u202F249", 700.5, {{"2", -1.0}}, {}},
        {"bank emptied counts as expected", true, "715", "  ", 715.0, {}, {}},
        {"negative cash is accepted", true, "-10", "1250", -10.0, {}, {}},
        {"unreadable cash", true, "sept cents", "1250", std::nullopt, {}, refused},
        {"unreadable bank count is refused, not taken as expected", true, "715", "12x", std::nullopt, {}, refused},
        {"no cash control: nothing counted, even unreadable", false, "???", "1250", std::nullopt, {}, {}},
        {"rounding to the currency", true, "715", "1250.004", 715.0, {}, {}},
    };
    for (const Case& c : cases) {
        // A form per case, because cash control is fixed when the form is built.
        const ClosingForm form(ClosingFigures::fromJson(BackofficeShop::closingData()), c.cashControl, dirham());
        const auto read = form.read(c.cash, {{QStringLiteral("2"), c.bank}});
        if (!c.error.isEmpty()) {
            // ASSERT and not EXPECT: std::get throws when the variant holds the other alternative.
            ASSERT_TRUE(std::holds_alternative<QString>(read)) << c.name;
            EXPECT_EQ(std::get<QString>(read), c.error) << c.name;
            // A refused form has no counts to compare.
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<ClosingForm::Counts>(read)) << c.name;
        const auto& counts = std::get<ClosingForm::Counts>(read);
        EXPECT_EQ(counts.countedCash, c.counted) << c.name;
        EXPECT_EQ(counts.bankDifferences, c.differences) << c.name;
    }
}

// read() gives nothing unless the amount is a number above zero and the reason has more than
// spaces in it; the sign is refused here because the amount itself is never negative.
TEST(CashMoveForm, AmountAndReason) {
    EXPECT_FALSE(CashMoveForm::read(QStringLiteral("0"), QStringLiteral("Fond")));
    EXPECT_FALSE(CashMoveForm::read(QStringLiteral("-5"), QStringLiteral("Fond")));
    EXPECT_FALSE(CashMoveForm::read(QStringLiteral("12"), QStringLiteral("   ")));
    EXPECT_FALSE(CashMoveForm::read(QStringLiteral("douze"), QStringLiteral("Fond")));
    // The comma is read as a decimal sign and the spaces around the reason are trimmed.
    const auto move = CashMoveForm::read(QStringLiteral("12,5"), QStringLiteral("  Fond de caisse "));
    ASSERT_TRUE(move);
    EXPECT_EQ(move->amount, 12.5);
    EXPECT_EQ(move->reason, QStringLiteral("Fond de caisse"));
    // The reason is the label of a statement line on the server: a pasted page is cut to a label's length.
    EXPECT_EQ(CashMoveForm::read(QStringLiteral("5"), QString(50000, QLatin1Char('r')))->reason.size(),
              TextLimits::kCashReason);
}

// The status of a row decides its chip and its buttons. Pending and refused rows can be retried or
// corrected, a synced one can be modified or reprinted, and a cancelled one offers none of the
// four.
TEST(OrdersModel, JournalTiles) {
    const S texts(QStringLiteral("en"));
    std::vector<PendingOrder> rows = BackofficeShop::journalRows(QDateTime(QDate(2026, 12, 14), QTime(12, 0)));
    // A sale kept offline after the server could not be reached: the row tells why in words, not by its code.
    rows[0].lastErrorCode = QStringLiteral("NETWORK");
    // What the tile and the details must say for one journal row.
    struct Expect {
        QString chip;
        QString title;
        // The end alone is compared: it holds the reason or the hour, which is where the rows
        // differ.
        QString subtitleEnd;
        bool retry, modify, correct, reprint;
        // The details' line about the row's state: the refusal's help only on a refused row.
        QString helpKey;
    };
    // Listed in the order journalRows() returns its rows, since the loop pairs them by index. The
    // mark U+2069 after 11:00 closes a directional isolate around the date, which keeps it
    // readable inside right-to-left text.
    const std::vector<Expect> expected{
        {"orders.status_pending", "Commande 00007-002-0006",
         " · offline · Server unreachable. Check the network connection.", true, false, true, false,
         "orders.pending_help"},
        {"orders.status_conflict", "Commande 00007-002-0005", " · The total changed: check the cart.", true, false,
         true, false, "orders.conflict_help"},
        {"orders.status_synced", "Commande 00007-002-0004 — Shop/0041", "11:00\u2069", false, true, false, true,
         "orders.synced_help"},
        {"orders.status_cancelled", "Commande 00007-002-0003", " · Reopened in the cart for correction.", false, false,
         false, false, "orders.cancelled_help"},
    };
    for (size_t i = 0; i < rows.size(); ++i) {
        const OrdersModel::JournalTile tile = OrdersModel::journalTile(rows[i], texts);
        EXPECT_EQ(tile.chipKey, expected[i].chip) << i;
        EXPECT_EQ(tile.title, expected[i].title) << i;
        EXPECT_TRUE(tile.subtitle.endsWith(expected[i].subtitleEnd)) << i << " " << tile.subtitle.toStdString();
        EXPECT_EQ(tile.retry, expected[i].retry) << i;
        EXPECT_EQ(tile.modify, expected[i].modify) << i;
        EXPECT_EQ(tile.correct, expected[i].correct) << i;
        EXPECT_EQ(tile.reprint, expected[i].reprint) << i;
        EXPECT_EQ(OrdersModel::detailsHelpKey(rows[i]), expected[i].helpKey) << i;
    }

    // A cancelled row keeps no reprint even with a stored receipt; a confirmed sale order prints a quotation while
    // the server's order is a draft, and offers no modification.
    PendingOrder saleOrder = rows[2];
    saleOrder.payload["corvel_kind"] = "sale_order";
    // receiptOf() builds its receipt from the stored result, so the server's order goes there; its
    // draft state is what makes the receipt a quotation.
    saleOrder.result = BackofficeShop::serverOrder();
    (*saleOrder.result)["state"] = "draft";
    (*saleOrder.result)["sale_order_name"] = "S00012";
    const OrdersModel::JournalTile order = OrdersModel::journalTile(saleOrder, texts);
    // The sale order's name takes the place of the shop order's name in the title.
    EXPECT_EQ(order.title, QStringLiteral("Commande 00007-002-0004 — S00012"));
    EXPECT_TRUE(order.subtitle.startsWith(QStringLiteral("Sale order · ")));
    EXPECT_FALSE(order.modify);
    ASSERT_TRUE(OrdersModel::receiptOf(saleOrder));
    EXPECT_EQ(OrdersModel::receiptOf(saleOrder)->kind, QStringLiteral("quotation"));
    // A receipt taken from the journal is marked as a reprint.
    EXPECT_TRUE(OrdersModel::receiptOf(saleOrder)->reprint);

    // With the CORVEL: prefix the code is looked up under "err.api." without that prefix; a code
    // without it goes directly under "err.".
    EXPECT_EQ(OrdersModel::errorKey(QStringLiteral("CORVEL:TOTAL_MISMATCH")), QStringLiteral("err.api.TOTAL_MISMATCH"));
    EXPECT_EQ(OrdersModel::errorKey(QStringLiteral("NETWORK")), QStringLiteral("err.NETWORK"));
    // A code without a text still reads as an error, and names itself for the support.
    EXPECT_EQ(OrdersModel::errorText(QStringLiteral("ODD_CODE"), texts),
              QStringLiteral("An error occurred (ODD_CODE)"));
    EXPECT_EQ(OrdersModel::errorText(QStringLiteral("NETWORK"), S(QStringLiteral("fr"))),
              QStringLiteral("Serveur injoignable. Vérifiez la connexion réseau."));
    const Json details = Json::parse(OrdersModel::detailsJson(rows[1]).toStdString());
    // Json keeps members in the order they were written, so the list below checks the order of the
    // details as well as their presence.
    std::vector<std::string> keys;
    for (const auto& [key, value] : details.items()) {
        keys.push_back(key);
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"uuid", "reference", "status", "created_at", "attempts",
                                              "last_error_code", "last_error", "payload"}));
}

TEST(OrdersModel, ServerTilesAndTabs) {
    // A fixed time keeps the texts and the journal's dates independent of the day the test runs.
    const QDateTime now(QDate(2026, 12, 14), QTime(12, 0));
    const auto rows = BackofficeShop::serverRows();
    const S fr(QStringLiteral("fr"));
    const OrdersModel::ServerTile first = OrdersModel::serverTile(rows[0], now, fr);
    EXPECT_EQ(first.title, QStringLiteral("Shop/0041 — Commande 00007-002-0004"));
    // Date and hour sit between U+2068 and U+2069, the marks that isolate their direction from the
    // text around them. The parts that follow are the customer and the translated state.
    EXPECT_EQ(first.subtitle, QStringLiteral("\u206813/12/2026 11:15\u2069 · Nadia · Payé"));
    const OrdersModel::ServerTile second = OrdersModel::serverTile(rows[1], now, fr);
    EXPECT_EQ(second.subtitle, QStringLiteral("\u206813/12/2026 10:02\u2069 · Facturé"))
        << "no customer, no empty part";
    EXPECT_TRUE(second.invoiced);

    OrdersModel model;
    const std::vector<PendingOrder> journal = BackofficeShop::journalRows(now);
    // Publishes journal and server rows together; the four journal rows divide into two pending
    // and two in the history.
    model.publish(QList<PendingOrder>(journal.begin(), journal.end()), rows);
    EXPECT_EQ(model.pendingRows().size(), 2);
    EXPECT_EQ(model.historyRows().size(), 2);

    // Overlapping loads: only the one started last may publish.
    const uint64_t older = model.beginLoad();
    const uint64_t newer = model.beginLoad();
    EXPECT_FALSE(model.isLatest(older));
    EXPECT_TRUE(model.isLatest(newer));
}

TEST(OrdersModel, OdooStatesInTheCashiersLanguage) {
    // A state as the server writes it, with the text expected in French, English and Arabic.
    struct Case {
        const char* state;
        QString fr, en, ar;
    };
    const std::vector<Case> cases{
        {"draft", QStringLiteral("Nouveau"), QStringLiteral("New"), QStringLiteral("جديد")},
        {"paid", QStringLiteral("Payé"), QStringLiteral("Paid"), QStringLiteral("مدفوع")},
        {"done", QStringLiteral("Comptabilisé"), QStringLiteral("Posted"), QStringLiteral("مُرحَّل")},
        {"invoiced", QStringLiteral("Facturé"), QStringLiteral("Invoiced"), QStringLiteral("مُفوتَر")},
        {"cancel", QStringLiteral("Annulé"), QStringLiteral("Cancelled"), QStringLiteral("ملغى")},
        // A state this version does not know is shown as the server wrote it rather than hidden.
        {"awaiting", QStringLiteral("awaiting"), QStringLiteral("awaiting"), QStringLiteral("awaiting")},
    };
    for (const Case& c : cases) {
        const QString state = QString::fromLatin1(c.state);
        EXPECT_EQ(OrdersModel::stateText(state, S(QStringLiteral("fr"))), c.fr) << c.state;
        EXPECT_EQ(OrdersModel::stateText(state, S(QStringLiteral("en"))), c.en) << c.state;
        EXPECT_EQ(OrdersModel::stateText(state, S(QStringLiteral("ar"))), c.ar) << c.state;
    }
}

// Rules that want a manager at the till: refused before any validation is asked, since the server judges the
// working cashier and a manager's PIN would not change its answer.
TEST(RoleRequirement, RefusedBeforeThePinOnlyWhereAValidationCannotHelp) {
    // Sets the two facts the rules take from the boot data: whether closing needs a manager, and
    // whether the server user is one.
    const auto bootWith = [](bool closeRequiresManager, bool userIsManager) {
        Json boot = SaleShop::bootstrap();
        boot["config"]["corvel_close_requires_manager"] = closeRequiresManager;
        boot["user"]["is_pos_manager"] = userIsManager;
        return std::make_shared<const PosBootstrap>(boot);
    };
    // The employees differ from the server user on purpose: the table crosses their roles with the
    // user's right to show which of the two counts.
    const EmployeeInfo basic(Json{{"id", 2}, {"name", "Karim"}, {"role", "cashier"}});
    const EmployeeInfo manager(Json{{"id", 1}, {"name", "Yasmine"}, {"role", "manager"}});
    struct Case {
        const char* what;
        RoleRequirement::Action action;
        bool closeRequiresManager;
        // With an employee logged in, that employee's role decides: Karim is refused although the
        // server user is a manager, and Yasmine passes although the user is not. Without one,
        // closing falls back on the server user, while a reset is not refused here.
        std::optional<EmployeeInfo> employee;
        bool userIsManager;
        // The key of the message to show, or no value when the action may go on.
        std::optional<QString> refusal;
    };
    const std::vector<Case> cases{
        {"close, basic cashier", RoleRequirement::Action::closeSession, true, basic, true,
         QStringLiteral("err.api.MANAGER_REQUIRED")},
        {"close, manager", RoleRequirement::Action::closeSession, true, manager, false, std::nullopt},
        {"close, no rule", RoleRequirement::Action::closeSession, false, basic, false, std::nullopt},
        {"close, server user not a manager", RoleRequirement::Action::closeSession, true, std::nullopt, false,
         QStringLiteral("err.api.MANAGER_REQUIRED")},
        {"reset, basic cashier", RoleRequirement::Action::resetToDraft, true, basic, true,
         QStringLiteral("err.api.RESET_NOT_ALLOWED")},
        {"reset, manager", RoleRequirement::Action::resetToDraft, true, manager, false, std::nullopt},
        {"reset, no employee login", RoleRequirement::Action::resetToDraft, true, std::nullopt, false, std::nullopt},
    };
    for (const Case& c : cases) {
        // The state is made from the boot data and the employee alone, the inputs these cases
        // vary.
        const AppState state =
            AppState().copyWith({.boot = bootWith(c.closeRequiresManager, c.userIsManager), .employee = c.employee});
        EXPECT_EQ(RoleRequirement::refusal(c.action, state), c.refusal) << c.what;
    }
}

// Printing is offered in every case below, whatever the order's state; the other choices depend on
// the state, the invoice and the two flags, of which the first is the open session.
TEST(ServerOrderActions, SheetChoices) {
    Json order = BackofficeShop::serverOrder();
    const QStringList prints{"print:thermal", "print:a4", "print:a5", "preview"};
    const QStringList all = prints + QStringList{"draft", "return", "modify", "invoice"};
    const QStringList noInvoice = prints + QStringList{"draft", "return", "modify"};
    const QStringList resume = prints + QStringList{"resume"};
    EXPECT_EQ(ServerOrderActions::sheetChoices(order, true, true), all);
    // The second flag takes away nothing but the invoice.
    EXPECT_EQ(ServerOrderActions::sheetChoices(order, true, false), noInvoice);
    order["reopened"] = true;
    EXPECT_EQ(ServerOrderActions::sheetChoices(order, true, true), all) << "a correction paid since is not resumed";
    // The same order back in draft: the reopened mark now counts, and resuming replaces the draft,
    // return, modify and invoice choices.
    order["state"] = "draft";
    EXPECT_EQ(ServerOrderActions::sheetChoices(order, false, true), resume)
        << "without an open session only the correction in draft can be resumed";
    Json done = Json{{"invoice", Json{{"name", "INV/1"}}}, {"state", "invoiced"}};
    EXPECT_EQ(ServerOrderActions::sheetChoices(done, true, true), prints);
    // The state is enough by itself: an order marked invoiced offers prints alone even when its
    // invoice member is false.
    EXPECT_EQ(ServerOrderActions::sheetChoices(Json{{"invoice", false}, {"state", "invoiced"}}, true, true), prints);
}

TEST(ServerOrderActions, ReopenPayloadAndRefundMethods) {
    Json order = BackofficeShop::serverOrder();
    const Json payload = ServerOrderActions::reopenPayload(order, false);
    // The expected total is what the lines still sold are worth with tax: 2 x 3.0 + 2 x 3.6 =
    // 13.2. The first line was sold three times and one was returned, so 2.0 is reopened.
    const Json expected = Json::parse(R"({"partner_id": 7, "pricelist_id": 2, "fiscal_position_id": false,
        "note": "Livraison demain", "to_invoice": false, "expected_total": 13.2, "lines": [
        {"product_id": 1, "qty": 2.0, "discount": 0, "price_unit": 2.5, "price_manual": false, "customer_note": ""},
        {"product_id": 2, "qty": 2, "discount": 10, "price_unit": 3.0, "price_manual": true,
         "customer_note": "sans sucre"}]})");
    // Compared as text, so the order of the members counts, and so does 2.0 against 2, which a
    // comparison of JSON values would take as equal.
    EXPECT_EQ(payload.dump(), expected.dump())
        << "reward and returned lines never reach the cart; a partly returned line reopens what is still sold";
    Json allBack = order;
    // Now the second line is returned in full and the first not at all, so 3 units at 3.0 are
    // left, which makes 9.0.
    allBack["lines"][1]["refunded_qty"] = 2;
    allBack["lines"][0]["refunded_qty"] = 0;
    const Json reopened = ServerOrderActions::reopenPayload(allBack, false);
    ASSERT_EQ(reopened["lines"].size(), 1u) << "a line returned in full is dropped";
    EXPECT_EQ(reopened["lines"][0]["qty"], 3);
    EXPECT_DOUBLE_EQ(reopened["expected_total"].get<double>(), 9.0);
    EXPECT_FALSE(ServerOrderActions::modifyInvoices(order));
    order.erase("invoice");
    EXPECT_TRUE(ServerOrderActions::modifyInvoices(order)) << "an absent invoice key invoices again";
    // A sale without a customer carries false in place of the partner, and the payload passes that
    // on as the partner id.
    order["partner"] = false;
    EXPECT_EQ(ServerOrderActions::reopenPayload(order, true)["partner_id"], false);

    // Collected in the order they are returned, because the order is part of the rule: the first
    // method is the one offered first.
    std::vector<int64_t> ids;
    for (const PaymentMethodInfo& method : ServerOrderActions::refundMethods(shopBoot())) {
        ids.push_back(method.id());
    }
    EXPECT_EQ(ids, (std::vector<int64_t>{1, 2})) << "cash first, unsupported left out";
    // Both forms of a product reference are read: the pair of id and name, and the bare id.
    EXPECT_EQ(
        ServerOrderActions::productIds({Json{{"product_id", Json::array({5, "Savon"})}}, Json{{"product_id", 6}}}),
        (std::vector<int64_t>{5, 6}));
}

TEST(ReturnModel, ReturnableLinesAndQuantities) {
    Json order = BackofficeShop::serverOrder();
    // Adds two lines that must not be offered: one with a text for its id, and one of which all 3
    // units have already gone back.
    order["lines"].push_back(Json{{"id", "105"}, {"name", "Texte"}, {"qty", 1}, {"price_subtotal_incl", 1}});
    order["lines"].push_back(Json{{"id", 106}, {"name", "Rendu"}, {"qty", 3}, {"refunded_qty", 3}});
    const std::vector<ReturnModel::Line> lines = ReturnModel::returnableLines(order, shopBoot());
    ASSERT_EQ(lines.size(), 2u) << "reward, text id, negative and fully returned lines are not offered";
    EXPECT_EQ(lines[0].id, 101);
    // The maximum is the quantity sold less what was returned before: 3 - 1 = 2.
    EXPECT_EQ(lines[0].max, 2.0);
    // Price of one unit with tax, which total() multiplies by the chosen quantity.
    EXPECT_EQ(lines[0].unitIncl, 3.0);
    EXPECT_EQ(lines[1].max, 2.0);
    EXPECT_DOUBLE_EQ(lines[1].unitIncl, 3.6);

    ReturnModel model(lines, ServerOrderActions::refundMethods(shopBoot()));
    ASSERT_NE(model.method(), nullptr);
    EXPECT_TRUE(model.method()->isCash()) << "a cash method is preselected";
    EXPECT_FALSE(model.canConfirm());
    // Four steps against a maximum of 2, so the last two must change nothing.
    for (int i = 0; i < 4; ++i) {
        model.step(101, 1);
    }
    EXPECT_EQ(model.quantity(101), 2.0) << "kept at the maximum";
    // A minus at 0 stays at 0 and does not turn the return into a sale.
    model.step(102, -1);
    EXPECT_EQ(model.quantity(102), 0.0);
    EXPECT_DOUBLE_EQ(model.total(), 6.0);
    EXPECT_EQ(model.chosenLines(), (CorvelApi::RefundLines{{101, 2.0}})) << "a line left at 0 is not sent";
    EXPECT_TRUE(model.canConfirm());
    // Takes each offered line to its maximum, whatever was chosen before.
    model.returnAll();
    EXPECT_EQ(model.chosenLines(), (CorvelApi::RefundLines{{101, 2.0}, {102, 2.0}}));

    // A fractional maximum: plus gives 1, 2, 2.5; minus from there 1.5, 0.5, 0.
    ReturnModel weighed({ReturnModel::Line{1, QStringLiteral("Pommes"), 2.5, 4.2, Json(3)}}, {});
    std::vector<double> seen;
    for (int i = 0; i < 3; ++i) {
        weighed.step(1, 1);
        seen.push_back(weighed.quantity(1));
    }
    for (int i = 0; i < 3; ++i) {
        weighed.step(1, -1);
        seen.push_back(weighed.quantity(1));
    }
    EXPECT_EQ(seen, (std::vector<double>{1, 2, 2.5, 1.5, 0.5, 0}));
    EXPECT_FALSE(weighed.canConfirm()) << "no refund method";
}

// values() gives the JSON to send, or an error key when a field is wrong. std::get throws on the
// wrong alternative, so an unexpected refusal shows as a failure.
TEST(ProductForm, ValuesSent) {
    ProductForm form;
    form.name = QStringLiteral("  Pain complet ");
    form.price = QStringLiteral("12,5");
    const Json values = std::get<Json>(form.values());
    // The name is trimmed, 12,5 becomes 12.5, and the cost left empty is sent as 0.0.
    EXPECT_EQ(values, Json::parse(R"({"name": "Pain complet", "price": 12.5, "price_includes_tax": true,
        "standard_price": 0.0, "barcode": "", "default_code": "", "is_storable": false})"))
        << "no category and the default taxes send neither key";

    // No tax is sent as an empty list. That is not the same as leaving the key out, which keeps
    // the default taxes.
    form.taxChoice = ProductForm::kNoTax;
    form.categoryId = 3;
    form.cost = QStringLiteral("0");
    EXPECT_EQ(std::get<Json>(form.values())["tax_ids"], Json::array());
    EXPECT_EQ(std::get<Json>(form.values())["pos_categ_id"], 3);
    // Any other choice is the id of a tax, sent as a list of one.
    form.taxChoice = 2;
    EXPECT_EQ(std::get<Json>(form.values())["tax_ids"], Json::array({2}));
    // Codes as long as a symbology carries, not a scanner's runaway burst.
    form.barcode = QString(5000, QLatin1Char('7'));
    // The leading space checks that the text is trimmed before it is cut: the result is the full
    // length in R.
    form.reference = QStringLiteral(" ") + QString(5000, QLatin1Char('R'));
    EXPECT_EQ(std::get<Json>(form.values())["barcode"].get<std::string>().size(), size_t(TextLimits::kProductCode));
    EXPECT_EQ(std::get<Json>(form.values())["default_code"].get<std::string>(),
              std::string(TextLimits::kProductCode, 'R'));

    const QString invalid = QStringLiteral("product.create_invalid");
    // Each entry spoils one field. "1.234,5" mixes both separators and is not guessed at; an empty
    // price is refused, whereas an empty cost counts as 0.
    for (const auto& [name, price, cost] : std::vector<std::tuple<QString, QString, QString>>{
             {"   ", "3", ""}, {"Pain", "1.234,5", ""}, {"Pain", "", ""}, {"Pain", "3", "x"}, {"Pain", "-3", ""}}) {
        ProductForm bad;
        bad.name = name;
        bad.price = price;
        bad.cost = cost;
        ASSERT_TRUE(std::holds_alternative<QString>(bad.values())) << price.toStdString();
        EXPECT_EQ(std::get<QString>(bad.values()), invalid);
    }
}

// The field to correct, in the order the form shows them.
TEST(ProductForm, TheFirstInvalidFieldIsNamed) {
    using Field = ProductForm::Field;
    // The first row has all three fields wrong and must name the name; the second has a valid
    // name, so the price comes before the cost.
    const struct {
        QString name, price, cost;
        std::optional<Field> wrong;
    } cases[] = {
        {"  ", "", "x", Field::name},    {"Pain", "", "x", Field::price},  {"Pain", "-1", "", Field::price},
        {"Pain", "3", "x", Field::cost}, {"Pain", "3", "-2", Field::cost}, {"Pain", "3", "", std::nullopt},
    };
    for (const auto& c : cases) {
        ProductForm form;
        form.name = c.name;
        form.price = c.price;
        form.cost = c.cost;
        EXPECT_EQ(form.invalidField(), c.wrong) << c.name.toStdString() << " " << c.price.toStdString();
        // The two must agree: a form with a wrong field gives an error, and one without gives
        // values.
        EXPECT_EQ(std::holds_alternative<QString>(form.values()), c.wrong.has_value());
    }
}

// Eight departments each with their "Packed" and "Bulk" showed sixteen names of which eight read the same: a name
// that another category shares is shown with as many of its parents' names before it as tell it apart.
TEST(ProductForm, CategoriesOfTheSameNameAreToldApartByTheirParents) {
    const S texts(QStringLiteral("fr"));
    Json boot = SaleShop::bootstrap();
    BackofficeShop::extendBoot(boot);
    // The parents make three names read "Vrac": 11 under Épicerie, 21 under Fruits secs, and 211
    // under 21, so a parent can itself share the name.
    boot["pos_categories"] = Json::parse(R"([
        {"id": 1, "name": "Épicerie", "parent_id": false}, {"id": 2, "name": "Fruits secs", "parent_id": false},
        {"id": 11, "name": "Vrac", "parent_id": 1}, {"id": 12, "name": "Emballé", "parent_id": 1},
        {"id": 21, "name": "Vrac", "parent_id": 2}, {"id": 22, "name": "Emballé", "parent_id": 2},
        {"id": 3, "name": "Hygiène", "parent_id": false}, {"id": 211, "name": "Vrac", "parent_id": 21}])");
    const auto choices = ProductForm::categoryChoices(PosBootstrap(boot), texts);
    QStringList shown;
    for (const auto& [label, id] : choices) {
        QString plain = label;
        // The directional isolate marks in the labels are taken out, so that the expected text can
        // be written plainly.
        plain.remove(QChar(0x2068)).remove(QChar(0x2069));
        // The entry for no category has no id and is written with a dash.
        shown << plain + QLatin1Char('=') + (id ? QString::number(*id) : QStringLiteral("-"));
    }
    // One parent is enough for category 211, since no other reads "Vrac / Vrac", so Fruits secs is
    // not put before it. É comes after the plain letters because its code unit is higher than that
    // of z.
    EXPECT_EQ(shown.join(QStringLiteral(", ")),
              QStringLiteral("Aucune=-, Fruits secs=2, Fruits secs / Emballé=22, Fruits secs / Vrac=21, Hygiène=3, "
                             "Vrac / Vrac=211, Épicerie=1, Épicerie / Emballé=12, Épicerie / Vrac=11"))
        << "each under its parent, in code-unit order of the lower-cased labels";
}

// Categories start with the choice of none, taxes with the default; the shop's own records follow.
TEST(ProductForm, Choices) {
    const S texts(QStringLiteral("en"));
    const PosBootstrap boot = shopBoot();
    const auto categories = ProductForm::categoryChoices(boot, texts);
    ASSERT_EQ(categories.size(), 4u);
    EXPECT_EQ(categories[0], (ProductForm::Choice{QStringLiteral("None"), std::nullopt}));
    EXPECT_EQ(categories[1].first, QStringLiteral("boissons"));
    EXPECT_EQ(categories[2].first, QStringLiteral("Boulangerie"));
    // Case is ignored, so boissons comes before Boulangerie by its third letter, while é has a
    // higher code unit than z and goes last.
    EXPECT_EQ(categories[3].first, QStringLiteral("Épicerie")) << "lower-cased names in code-unit order";
    const auto taxes = ProductForm::taxChoices(boot, texts);
    ASSERT_EQ(taxes.size(), 5u) << "a sale tax the point of sale does not know is left out";
    // The default entry names the tax it stands for and carries -1 in place of a tax id; the next
    // one carries 0.
    EXPECT_EQ(taxes[0], (std::pair<QString, int64_t>{QStringLiteral("Default tax (TVA 20)"), -1}));
    EXPECT_EQ(taxes[1].second, 0);
    EXPECT_EQ(taxes[4], (std::pair<QString, int64_t>{QStringLiteral("Exonéré"), 3}));
}

TEST(SaleOrderOptions, StoredMode) {
    // Printing is off in each of these settings, which the last check reads back.
    const auto withMode = [](const char* mode) {
        return AppSettings::fromJson(Json{{"sale_order_mode", mode}, {"sale_order_print", false}});
    };
    // A stored "confirmed" or "draft" settles the choice, so the cashier is not asked; initial()
    // then says which of the two it is.
    EXPECT_TRUE(SaleOrderOptions::initial(withMode("confirmed")).confirm);
    EXPECT_FALSE(SaleOrderOptions::asksMode(withMode("confirmed")));
    EXPECT_FALSE(SaleOrderOptions::initial(withMode("draft")).confirm);
    EXPECT_FALSE(SaleOrderOptions::asksMode(withMode("draft")));
    EXPECT_TRUE(SaleOrderOptions::asksMode(withMode("sometimes"))) << "any other stored mode asks";
    EXPECT_FALSE(SaleOrderOptions::initial(withMode("ask")).print);
}

// A return takes back the share of the order's rewards that the returned lines carried, so a refund never exceeds
// what the customer paid for them; the whole return gives back exactly what was paid.
TEST(ReturnModel, ReturnedLinesTakeBackTheirRewardShare) {
    const Json order = Json::parse(R"({"lines": [
        {"id": 1, "name": "A", "qty": 2, "price_subtotal_incl": 20, "tax_ids": [1]},
        {"id": 2, "name": "B", "qty": 1, "price_subtotal_incl": 30, "tax_ids": [1]},
        {"id": 3, "name": "C", "qty": 1, "price_subtotal_incl": 12, "tax_ids": [2]},
        {"id": 4, "name": "10 off", "qty": 1, "price_subtotal_incl": -10, "tax_ids": [1], "is_reward_line": true},
        {"id": 5, "name": "10 off", "qty": 1, "price_subtotal_incl": -2.4, "tax_ids": [2], "is_reward_line": true}]})");
    struct Case {
        const char* what;
        std::vector<std::pair<int64_t, double>> steps;
        Json refunded;  // line id -> refunded_qty before this return
        // What the return takes back of the rewards, as a negative amount that is already part of
        // the total below.
        double share;
        double total;
        CorvelApi::RefundLines sent;
    };
    const std::vector<Case> cases = {
        {"everything", {{1, 2}, {2, 1}, {3, 1}}, Json::object(), -12.4, 49.6, {{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}}},
        {"one unit of A", {{1, 1}}, Json::object(), -2, 8, {{1, 1}, {4, 0.2}}},
        {"the line alone in its taxes", {{3, 1}}, Json::object(), -2.4, 9.6, {{3, 1}, {5, 1}}},
        {"the rest after a partial return",
         {{1, 1}, {2, 1}},
         {{"1", 1}, {"4", 0.2}},
         -8,
         32,
         {{1, 1}, {2, 1}, {4, 0.8}}},
    };
    for (const Case& c : cases) {
        // A copy for each case, or the quantities returned in one would carry over to the next.
        Json partly = order;
        for (Json& line : partly["lines"]) {
            // JSON members are named by text, so the numeric id is turned into a string for the
            // lookup.
            const std::string id = std::to_string(line["id"].get<int64_t>());
            if (c.refunded.contains(id)) {
                line["refunded_qty"] = c.refunded[id];
            }
        }
        // The third argument brings the rewards in; a model built without it totals the goods
        // alone.
        ReturnModel model(ReturnModel::returnableLines(partly, shopBoot()),
                          ServerOrderActions::refundMethods(shopBoot()), ReturnModel::rewardLines(partly, shopBoot()));
        for (const auto& [id, qty] : c.steps) {
            model.step(id, qty);
        }
        EXPECT_NEAR(model.rewardShare(), c.share, 1e-9) << c.what;
        EXPECT_NEAR(model.total(), c.total, 1e-9) << c.what;
        const CorvelApi::RefundLines sent = model.chosenLines();
        // Checked before the loop, which reads both lists by the same index.
        ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].first, c.sent[i].first) << c.what;
            // The share of a reward line is the result of a division, so quantities are compared
            // with a tolerance, while ids and their order must match exactly.
            EXPECT_NEAR(sent[i].second, c.sent[i].second, 1e-9) << c.what;
        }
    }
}

// A reward line carries the taxes of its goods after the fiscal position, without their fixed amounts and with
// groups split: a return takes back its share with the goods whose discount would carry those taxes.
TEST(ReturnModel, ARewardGoesBackWithTheGoodsItsTaxesCameFrom) {
    Json raw = SaleShop::bootstrap();
    BackofficeShop::extendBoot(raw);
    // A fixed amount per unit, which a percentage reward line does not carry.
    raw["taxes"].push_back(Json::parse(R"({"id": 7, "name": "Écotaxe", "amount_type": "fixed", "amount": 0.5,
        "price_include": false, "tax_group_id": 4, "tax_group_name": "Écotaxe", "tax_group_sequence": 4})"));
    // The group holds the fixed tax 7 and the 20 % tax 1. Split and without the fixed amount it
    // comes down to tax 1, as the goods taxed [1, 7] do.
    raw["taxes"].push_back(Json::parse(R"({"id": 8, "name": "Écotaxe + TVA 20", "amount_type": "group",
        "amount": 0, "children_tax_ids": [7, 1], "tax_group_id": 1, "tax_group_name": "TVA 20",
        "tax_group_sequence": 1})"));
    const PosBootstrap boot(raw);
    // The eco-taxed and the grouped goods share the reward line taxed 20 %; the plain goods have their own.
    const Json sale = Json::parse(R"({"lines": [
        {"id": 1, "name": "Eco", "qty": 2, "price_subtotal_incl": 25, "tax_ids": [1, 7]},
        {"id": 2, "name": "Plain", "qty": 1, "price_subtotal_incl": 30, "tax_ids": [2]},
        {"id": 3, "name": "Group", "qty": 1, "price_subtotal_incl": 40, "tax_ids": [8]},
        {"id": 4, "name": "10 off", "qty": 1, "price_subtotal_incl": -3, "tax_ids": [1], "is_reward_line": true},
        {"id": 5, "name": "10 off", "qty": 1, "price_subtotal_incl": -2, "tax_ids": [2], "is_reward_line": true}]})");
    // Export maps 20 % to no rate: the eco-taxed goods' reward line carries the exemption; a group is not mapped.
    const Json exported = Json::parse(R"({"fiscal_position_id": 5, "lines": [
        {"id": 1, "name": "Eco", "qty": 1, "price_subtotal_incl": 20, "tax_ids": [1, 7]},
        {"id": 2, "name": "Group", "qty": 1, "price_subtotal_incl": 40, "tax_ids": [8]},
        {"id": 3, "name": "10 off", "qty": 1, "price_subtotal_incl": -1, "tax_ids": [3], "is_reward_line": true},
        {"id": 4, "name": "10 off", "qty": 1, "price_subtotal_incl": -2, "tax_ids": [1], "is_reward_line": true}]})");
    struct Case {
        const char* what;
        // A reference to one of the two orders above, which outlive the table.
        const Json& order;
        std::vector<std::pair<int64_t, double>> steps;
        double share;
        CorvelApi::RefundLines sent;
    };
    const std::vector<Case> cases = {
        {"eco-taxed and grouped goods back", sale, {{1, 2}, {3, 1}}, -3, {{1, 2}, {3, 1}, {4, 1}}},
        {"one eco-taxed unit", sale, {{1, 1}}, -0.58, {{1, 1}, {4, 12.5 / 65}}},
        {"the plain goods", sale, {{2, 1}}, -2, {{2, 1}, {5, 1}}},
        {"eco-taxed goods under a fiscal position", exported, {{1, 1}}, -1, {{1, 1}, {3, 1}}},
    };
    for (const Case& c : cases) {
        ReturnModel model(ReturnModel::returnableLines(c.order, boot), ServerOrderActions::refundMethods(boot),
                          ReturnModel::rewardLines(c.order, boot));
        for (const auto& [id, qty] : c.steps) {
            model.step(id, qty);
        }
        // The tight tolerance makes this a check of the rounding too: the raw -0.5769... would not
        // pass for -0.58.
        EXPECT_NEAR(model.rewardShare(), c.share, 1e-9) << c.what;
        const CorvelApi::RefundLines sent = model.chosenLines();
        ASSERT_EQ(sent.size(), c.sent.size()) << c.what;
        for (size_t i = 0; i < sent.size(); ++i) {
            EXPECT_EQ(sent[i].first, c.sent[i].first) << c.what;
            EXPECT_NEAR(sent[i].second, c.sent[i].second, 1e-9) << c.what;
        }
    }
}

// Goods with a fixed tax beside their rate: the rate read back from them is not the reward's own, and a whole
// return still gives back exactly what the reward took off the sale.
TEST(ReturnModel, AWholeReturnGivesBackTheRewardExactlyAsCharged) {
    // The goods went from 100 to 125 with their taxes, which reads as 25 %, but the reward was
    // charged at 20 %: 8.80 became 10.56. Applying the goods' rate to the reward would give 11.00.
    const Json order = Json::parse(R"({"lines": [
        {"id": 1, "name": "Sardines", "qty": 1.25, "price_unit": 80, "price_subtotal": 100,
         "price_subtotal_incl": 125, "tax_ids": [1, 3]},
        {"id": 2, "name": "10 off", "qty": 1, "price_unit": -8.8, "price_subtotal": -8.8,
         "price_subtotal_incl": -10.56, "tax_ids": [1, 3], "is_reward_line": true}]})");
    ReturnModel model(ReturnModel::returnableLines(order, shopBoot()), ServerOrderActions::refundMethods(shopBoot()),
                      ReturnModel::rewardLines(order, shopBoot()));
    // Takes the whole 1.25, a quantity that steps of one unit would reach only through the
    // maximum.
    model.returnAll();
    EXPECT_NEAR(model.rewardShare(), -10.56, 1e-9);
    // 125 for the goods less 10.56 for the reward is 114.44.
    EXPECT_NEAR(model.total(), 114.44, 1e-9) << "what was paid, not a cent more";
}

}  // namespace
}  // namespace corvel::test
