// A second day in the real program, on the paths cashiers take besides the happy one: quick cash sales after the
// receipt screen and after a settings change, a sale run from the keyboard alone, the payment screen's own
// controls, labels, and in Arabic a laptop-sized window and a look changed live. In French, then Arabic.

#include <gtest/gtest.h>

#include <QRect>
#include <QStringList>
#include <cmath>
#include <set>

#include "support/text_recognition.h"
#include "till_day.h"

namespace corvel::test {
namespace {

using nlohmann::json;

QRect rectOf(const json& r) {
    return QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>());
}

QString textIn(const json& widget) {
    return QString::fromStdString(widget.value("text", std::string()));
}

class CashierPaths : public TillDay {
protected:
    CashierPaths() : TillDay(QStringLiteral("fr"), QStringLiteral("cashier-paths")) {}

    QString ar(const QString& key) const { return m_arabic.t(key); }

    void toggleSetting(const QString& tabKey, const Find& toggle);
    Find toggleOf(const QString& key) const {
        return Find::ofClass(QStringLiteral("ToggleSwitch")).withAccessible(t(key));
    }
    // Sends the receipt screen away with "New sale", once the sale is confirmed.
    void newSaleFromReceipt();
    void scanInto(const QString& code);
    size_t cartLineCount();
    // In the open customer dialog: searches the customer by the number in its name and takes the one found.
    void pickCustomer(const QString& number);
    // Texts of the first window that do not fit where they are drawn: a part hidden by what holds them, or elided.
    QStringList cutTexts();
    // From the day's zoom, on a sale of at least three lines: at the largest zoom, 160 %, the sale screen shows
    // every text whole, three whole cart lines and the keys of the selected one; its payment screen, the sale
    // split between a transfer and cash, shows each line's amount, the keypad and Validate whole. Then back to the
    // day's zoom on the sale screen, the payment left unrecorded.
    void checkWholeAtLargestZoom();
    // Widgets of the first window that are named so and not wholly on screen (cut by what holds them, or elided).
    QStringList notWhole(const QString& name);
    // Returns the newest server order in full from the orders screen, refunded in cash; back on the sale screen.
    // The refund's figures as the return dialog showed them: the amount and the rounding line.
    std::pair<QString, QString> returnNewestInCash();
    // What the customer paid for a row of the server's orders (less the change).
    double paidOn(const json& row);
    // The money edges of a sale: a cash sale that cash rounding settles below its total, returned in full, and a
    // sale that a reward brings to 0,00, validated from the payment screen. Each adds its orders to sales.
    void cashSaleWithRoundingReturnedInFull(size_t& sales);
    void rewardSaleAtZeroFromThePaymentScreen(size_t& sales);
    // A sale that cash rounding moves, split: the card first, then F1 for the rest in cash, validated as the screen
    // prefilled it. Enter cancels the card on the terminal dialog and closes its result; the card taken on the
    // second try, the sale is recorded with its rounding.
    void splitCardThenCashWithEnterOnTheTerminal(size_t& sales);

    S m_arabic{QStringLiteral("ar")};
};

void CashierPaths::toggleSetting(const QString& tabKey, const Find& toggle) {
    TillDriver& till = *m_till;
    openSettings(tabKey);
    // The POS page is long: on a busy machine one pass of the wheel may stop short of its last rows.
    for (int pass = 0; pass < 3 && !till.find(toggle); ++pass) {
        try {
            till.scrollTo(toggle, Find::named(QStringLiteral("settingsPages")));
        } catch (const std::runtime_error&) {
        }
    }
    const bool before = till.waitFor(toggle).value("checked", false);
    till.click(toggle);
    till.waitUntil([&] { return till.find(toggle).value_or(json::object()).value("checked", before) != before; }, 10000,
                   QStringLiteral("the setting changed: ") + describe(toggle));
    closeSettings();
}

void CashierPaths::newSaleFromReceipt() {
    TillDriver& till = *m_till;
    const Find receipt = Find::named(QStringLiteral("receiptScreen"));
    const Find newSale = Find::named(QStringLiteral("newSale"));
    till.waitFor(receipt, 30000);
    till.click(newSale, 30000);
    till.waitGone(receipt);
    till.waitClickable(Find::named(QStringLiteral("posSearch")));
}

void CashierPaths::scanInto(const QString& code) {
    TillDriver& till = *m_till;
    const size_t before = cartLineCount();
    till.click(Find::named(QStringLiteral("posSearch")));
    till.scan(code);
    till.waitUntil([&] { return cartLineCount() > before; }, 10000, QStringLiteral("a cart line for ") + code);
}

size_t CashierPaths::cartLineCount() {
    const std::optional<json> lines = m_till->find(Find::named(QStringLiteral("cartLines")));
    return lines ? lines->value("items", json::array()).size() : 0;
}

void CashierPaths::pickCustomer(const QString& number) {
    TillDriver& till = *m_till;
    const Find list = Find::named(QStringLiteral("customerList"));
    till.click(Find::named(QStringLiteral("customerSearch")));
    till.type(number);
    // The rows are drawn by the list itself: the one row left by the search is the customer.
    json row;
    till.waitUntil(
        [&] {
            const json items = till.find(list).value_or(json::object()).value("items", json::array());
            if (items.size() != 1 || !items[0].value("clickable", false)) {
                return false;
            }
            row = items[0];
            return true;
        },
        20000, QStringLiteral("the customer ") + number + QStringLiteral(" found"));
    till.clickRect(row["rect"]);
    till.waitGone(Find::named(QStringLiteral("customerDialog")));
}

QStringList CashierPaths::cutTexts() {
    QStringList cut;
    for (const json& widget : m_till->widgets()) {
        const QString text = textIn(widget).trimmed();
        const QString className = QString::fromStdString(widget.value("class", std::string()));
        // The shop's names elide by design when the header is short of room.
        if (widget.value("window", -1) != 0 || text.isEmpty() || className.contains(QStringLiteral("LineEdit")) ||
            className.endsWith(QStringLiteral("ElidedLabel"))) {
            continue;
        }
        const QRect whole = rectOf(widget["rect"]);
        const QRect shown = rectOf(widget["visible_rect"]);
        // Scrolled out of its list, wholly or in part, is not cut: the cashier scrolls to it.
        if (shown.isEmpty() || widget.value("scrolls_into_view", false)) {
            continue;
        }
        if (shown != whole || text.contains(QChar(0x2026))) {
            cut.append(className + QStringLiteral(" \"") + text + QStringLiteral("\""));
        }
    }
    return cut;
}

QStringList CashierPaths::notWhole(const QString& name) {
    QStringList cut;
    for (const json& widget : m_till->findAll(Find::named(name))) {
        if (rectOf(widget["rect"]) != rectOf(widget["visible_rect"]) || textIn(widget).contains(QChar(0x2026))) {
            cut.append(name + QStringLiteral(" \"") + textIn(widget) + QStringLiteral("\" ") +
                       QString::fromStdString(widget["visible_rect"].dump()));
        }
    }
    return cut;
}

void CashierPaths::checkWholeAtLargestZoom() {
    TillDriver& till = *m_till;
    const Find zoomIn = Find::named(QStringLiteral("zoomIn"));
    const Find search = Find::named(QStringLiteral("posSearch"));
    // Each step of 10 % makes the header's zoom key larger, and the key that would pass the largest zoom is
    // disabled: the step has taken when either changed.
    // The same sale at every zoom: its total (the list shows fewer of its lines as the zoom grows).
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const QString sale = till.textOf(total);
    const auto zoomStep = [&](const QString& keys) {
        const json key = till.waitFor(zoomIn);
        const int before = key["rect"][2].get<int>();
        const bool enabledBefore = key.value("enabled", true);
        till.key(keys);
        till.waitUntil(
            [&] {
                const std::optional<json> now = till.find(zoomIn);
                return now &&
                       ((*now)["rect"][2].get<int>() != before || now->value("enabled", true) != enabledBefore) &&
                       till.find(search) && till.find(total) && till.textOf(total) == sale;
            },
            10000, QStringLiteral("one zoom step with ") + keys);
        till.waitClickable(search);
    };
    int steps = 0;
    while (till.waitFor(zoomIn).value("enabled", true)) {
        ASSERT_LT(steps, 10) << "the zoom-in key never stops at the largest zoom";
        zoomStep(QStringLiteral("ctrl+equal"));
        ++steps;
    }
    till.shot(QStringLiteral("zoom-160-sale-screen"));
    EXPECT_EQ(cutTexts().join(QStringLiteral("\n")).toStdString(), "");
    // The cart gives up none of its three lines to the larger zoom, nor the keys that change the selected one.
    const json cart = till.waitFor(Find::named(QStringLiteral("cartLines")));
    size_t wholeLines = 0;
    for (const json& item : cart.value("items", json::array())) {
        wholeLines += item.value("whole", false) ? 1 : 0;
    }
    EXPECT_GE(cartLineCount(), 3u);
    EXPECT_GE(wholeLines, 3u) << cart.dump(1);
    EXPECT_EQ(till.findAll(Find::named(QStringLiteral("lineActions"))).size(), 1u) << "the line keys shown";
    for (int key = 0; key < 8; ++key) {
        EXPECT_EQ(notWhole(QStringLiteral("lineAction%1").arg(key)).join(QStringLiteral("\n")).toStdString(), "");
    }
    // The quantity key: a tap on it would reach it.
    EXPECT_TRUE(till.waitFor(Find::named(QStringLiteral("lineAction1"))).value("clickable", false));

    // Split between a transfer (F2, 10,00 typed) and cash for the rest (F1): every figure and key whole.
    till.key(QStringLiteral("F12"));
    const Find validate = Find::named(QStringLiteral("paymentValidate"));
    till.waitClickable(validate);
    till.key(QStringLiteral("F2"));
    till.waitUntil([&] { return till.findAll(Find::named(QStringLiteral("paymentLine"))).size() == 1; }, 10000,
                   QStringLiteral("the transfer line alone"));
    till.type(QStringLiteral("10"));
    const Find paid = Find::named(QStringLiteral("amount_paid"));
    till.waitUntil([&] { return std::abs(amountValue(till.textOf(paid)) - 10) < 0.001; }, 10000,
                   QStringLiteral("10,00 by transfer"));
    till.key(QStringLiteral("F1"));
    till.waitUntil([&] { return till.findAll(Find::named(QStringLiteral("paymentLine"))).size() == 2; }, 10000,
                   QStringLiteral("the cash line for the rest"));
    till.waitClickable(validate);
    till.shot(QStringLiteral("zoom-160-payment"));
    EXPECT_EQ(cutTexts().join(QStringLiteral("\n")).toStdString(), "");
    EXPECT_EQ(till.findAll(Find::named(QStringLiteral("lineAmount"))).size(), 2u);
    for (const char* name : {"lineAmount", "numericKeypad", "paymentValidate"}) {
        EXPECT_EQ(notWhole(QString::fromLatin1(name)).join(QStringLiteral("\n")).toStdString(), "");
    }
    EXPECT_FALSE(till.findAll(Find::named(QStringLiteral("numericKeypad"))).empty());
    till.key(QStringLiteral("Escape"));
    till.waitGone(Find::named(QStringLiteral("paymentScreen")));
    till.waitClickable(search);
    for (int step = 0; step < steps; ++step) {
        zoomStep(QStringLiteral("ctrl+minus"));
    }
}

double CashierPaths::paidOn(const json& row) {
    // The list's rows are summaries: what was paid is read from the order itself.
    const FakeJson order = m_odoo->executeKw("get_order", FakeJson::array({1, row.at("id")}))["result"];
    return order.value("amount_paid", 0.0);
}

std::pair<QString, QString> CashierPaths::returnNewestInCash() {
    TillDriver& till = *m_till;
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("menu.orders")));
    till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
    json newest;
    till.waitUntil(
        [&] {
            const std::vector<json> rows = till.findAll(Find::named(QStringLiteral("serverOrder")));
            return !rows.empty() && (newest = rows.front()).value("clickable", false);
        },
        30000, QStringLiteral("the sale listed"));
    till.clickRect(newest["visible_rect"]);
    till.click(Find::named(QStringLiteral("option_return")));
    till.click(Find::named(QStringLiteral("returnAll")));
    const Find returnTotal = Find::named(QStringLiteral("returnTotal"));
    till.waitUntil([&] { return amountValue(till.textOf(returnTotal)) != 0.0; }, 10000,
                   QStringLiteral("the whole sale to refund"));
    const QString amount = till.textOf(returnTotal);
    const std::optional<json> rounding = till.find(Find::named(QStringLiteral("returnRounding")));
    const QString roundingText = rounding && rounding->value("visible", true) ? textIn(*rounding) : QString();
    till.shot(QStringLiteral("return-all"));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitGone(Find::named(QStringLiteral("returnDialog")), 30000);
    return {amount, roundingText};
}

void CashierPaths::cashSaleWithRoundingReturnedInFull(size_t& sales) {
    TillDriver& till = *m_till;
    const Find total = Find::named(QStringLiteral("totalAmount"));
    // One packet of biscuits, 164,61: 164,60 in cash.
    scanInto(QString::fromLatin1(kBiscuits));
    const double sold = amountValue(till.textOf(total));
    EXPECT_NEAR(sold, 164.61, 0.001);
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")));
    till.key(QStringLiteral("Return"));
    // The receipt screen and then the last-sale card sum the sale up alike: total, rounding, what was paid.
    const Find receiptFigures = Find::named(QStringLiteral("receiptFigures"));
    till.waitFor(receiptFigures, 30000);
    const QString figures = till.textOf(receiptFigures);
    EXPECT_TRUE(figures.contains(QStringLiteral("0,01")) && figures.contains(QStringLiteral("164,60")))
        << figures.toStdString();
    EXPECT_NEAR(amountValue(till.textOf(Find::named(QStringLiteral("receiptTotal")))), sold, 0.001);
    till.shot(QStringLiteral("rounded-cash-receipt"));
    newSaleFromReceipt();
    till.waitFor(Find::named(QStringLiteral("lastSaleFigures")).withText(figures));
    ++sales;
    json orders;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the rounded cash sale on the server"));
    const double paid = paidOn(orders.at(0));
    EXPECT_NEAR(paid, 164.60, 0.001) << orders.at(0).dump(1);

    // Returned in full in cash: what was paid comes back, the rounding said on the dialog and on the ticket.
    const auto [refunded, rounding] = returnNewestInCash();
    EXPECT_NEAR(amountValue(refunded), paid, 0.001) << refunded.toStdString();
    EXPECT_TRUE(rounding.contains(QStringLiteral("0,01"))) << rounding.toStdString();
    ++sales;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the refund on the server"));
    EXPECT_NEAR(paidOn(orders.at(0)), -paid, 0.001) << orders.at(0).dump(1);
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), -sold, 0.001) << orders.at(0).dump(1);
    const QString ticket = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    EXPECT_TRUE(TextRecognition::containsLoosely(ticket, QStringLiteral("164,60"))) << ticket.toStdString();
    EXPECT_TRUE(TextRecognition::containsLoosely(ticket, t(QStringLiteral("pos.rounding")))) << ticket.toStdString();
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(Find::named(QStringLiteral("posSearch")));
}

void CashierPaths::rewardSaleAtZeroFromThePaymentScreen(size_t& sales) {
    TillDriver& till = *m_till;
    const Find total = Find::named(QStringLiteral("totalAmount"));
    // A product of a few dirhams with a code to scan: the reward "10 DH off" takes all of it.
    std::string code;
    const FakeJson products =
        m_odoo->executeKw("load_products", FakeJson::array({1}), FakeJson{{"limit", 5000}})["result"]["records"];
    for (const FakeJson& product : products) {
        if (product["barcode"].is_string() && product["lst_price"].get<double>() <= 7 &&
            product["taxes_id"].size() <= 1 && product.value("to_weight", false) != true) {
            code = product["barcode"].get<std::string>();
            break;
        }
    }
    ASSERT_FALSE(code.empty()) << "a product under 7,00 with a code";
    scanInto(QString::fromStdString(code));
    till.click(Find::named(QStringLiteral("posSearch")));
    till.scan(QString::fromLatin1(kLoyalCustomer));
    const QString beforeReward = till.textOf(total);
    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != beforeReward; }, 10000, QStringLiteral("the reward"));
    EXPECT_EQ(amountValue(till.textOf(total)), 0.0) << till.textOf(total).toStdString();
    // F12 opens with its own line of 0,00 and Validate ready: Enter records the sale.
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")));
    till.shot(QStringLiteral("zero-sale-payment"));
    till.key(QStringLiteral("Return"));
    newSaleFromReceipt();
    ++sales;
    json orders;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the sale at 0,00 on the server"));
    EXPECT_EQ(orders.at(0).value("amount_total", -1.0), 0.0) << orders.at(0).dump(1);
}

void CashierPaths::splitCardThenCashWithEnterOnTheTerminal(size_t& sales) {
    TillDriver& till = *m_till;
    const Find paid = Find::named(QStringLiteral("amount_paid"));
    const Find remaining = Find::named(QStringLiteral("amount_remaining"));
    const Find validate = Find::named(QStringLiteral("paymentValidate"));
    // One packet of biscuits, 164,61: 164,60 in cash. The card terminal keeps the first payment waiting.
    scanInto(QString::fromLatin1(kBiscuits));
    m_odoo->setTerminalOutcome("", "pending");
    payByCardAtTerminal();
    // 100 on the card, then F1 for the rest.
    till.type(QStringLiteral("100"));
    till.waitUntil([&] { return std::abs(amountValue(till.textOf(paid)) - 100) < 0.001; }, 10000,
                   QStringLiteral("100,00 on the card"));
    till.key(QStringLiteral("F1"));
    till.waitUntil([&] { return till.findAll(Find::named(QStringLiteral("paymentLine"))).size() == 2; }, 10000,
                   QStringLiteral("the cash line for the rest"));
    // Prefilled with what closes the sale in cash: nothing left to pay, Validate ready without retyping.
    till.waitUntil([&] { return std::abs(amountValue(till.textOf(paid)) - 164.60) < 0.001; }, 10000,
                   QStringLiteral("164,60 paid with the rest in cash"));
    EXPECT_EQ(amountValue(till.textOf(remaining)), 0.0) << till.textOf(remaining).toStdString();
    till.waitClickable(validate, 10000);
    till.shot(QStringLiteral("split-card-then-cash"));

    // Enter validates; on the terminal dialog Enter presses the focused "Cancel the payment", then the OK of the
    // result, which says the payment was cancelled.
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::named(QStringLiteral("terminalPhase")).withText(t(QStringLiteral("terminal.waiting"))), 30000);
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::named(QStringLiteral("terminalPhase")).withText(t(QStringLiteral("terminal.cancelled_title"))),
                 30000);
    till.shot(QStringLiteral("terminal-cancelled"));
    till.key(QStringLiteral("Return"));
    till.waitGone(Find::named(QStringLiteral("terminalDialog")));
    EXPECT_EQ(serverOrders().size(), sales) << "nothing recorded for a cancelled card";

    // Tried again, the card is taken; the sale goes through with its rounding.
    m_odoo->setTerminalOutcome("", "approved");
    till.waitClickable(validate, 10000);
    till.key(QStringLiteral("Return"));
    const Find receiptFigures = Find::named(QStringLiteral("receiptFigures"));
    till.waitFor(receiptFigures, 60000);
    const QString figures = till.textOf(receiptFigures);
    EXPECT_TRUE(figures.contains(QStringLiteral("0,01")) && figures.contains(QStringLiteral("164,60")))
        << figures.toStdString();
    newSaleFromReceipt();
    ++sales;
    json orders;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the split sale on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), 164.61, 0.001) << orders.at(0).dump(1);
    EXPECT_NEAR(paidOn(orders.at(0)), 164.60, 0.001) << orders.at(0).dump(1);
}

TEST_F(CashierPaths, FromQuickCashToAnArabicLaptop) {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    // Its settings searches scroll long pages with the wheel, which is not input that keeps the till open.
    configureTill(30);
    // The receipt screen after each sale.
    toggleSetting(QStringLiteral("settings.tab_printing"), toggleOf(QStringLiteral("print.ask_after_sale")));
    toggleSetting(QStringLiteral("settings.tab_pos"), toggleOf(QStringLiteral("proforma.enable")));
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    size_t sales = 0;

    // F9 right after the receipt screen's "New sale", and again right after a change of look in the settings.
    scanInto(QString::fromLatin1(kWashingPowder));
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    scanInto(QString::fromLatin1(kBiscuits));
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    toggleSetting(QStringLiteral("settings.tab_interface"), Find::named(QStringLiteral("darkMode")));
    scanInto(QString::fromLatin1(kCandle));
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    sales += 3;
    till.shot(QStringLiteral("quick-cash-after-settings"));
    ASSERT_TRUE(till.running());
    till.waitUntil([&] { return serverOrders().size() == sales; }, 30000, QStringLiteral("three quick cash sales"));

    // A sale from the keyboard: a typed search, a scanner burst with a quantity, the numeric keypad's quantity, F8
    // with the dialog's keypad clicked, F2 for the customer, F4 and F5 to hold and recall.
    till.click(search);
    till.type(QStringLiteral("citron 9"));
    json productTile;
    // The results follow the typing: a tile is taken only from the list of the whole query, or the list could
    // change between the press and the release of the click.
    till.waitUntil(
        [&] {
            productTile = json();
            const json list = till.find(Find::named(QStringLiteral("productList"))).value_or(json::object());
            if (list.value("accessible", std::string()) != "citron 9") {
                return false;
            }
            for (const json& item : list.value("items", json::array())) {
                if (textIn(item).contains(QStringLiteral("Lessive au citron 9")) && item.value("clickable", false)) {
                    productTile = item;
                }
            }
            return !productTile.is_null();
        },
        15000, QStringLiteral("the washing powder among the search results"));
    till.shot(QStringLiteral("typed-search"));
    till.clickRect(productTile["rect"]);
    till.waitUntil([&] { return cartLineCount() == 1; }, 10000, QStringLiteral("the washing powder in the cart"));
    const double powder = amountValue(till.textOf(total));
    // Escape clears the typed search.
    till.key(QStringLiteral("Escape"));
    till.waitUntil([&] { return till.textOf(search).isEmpty(); }, 10000, QStringLiteral("the search cleared"));
    till.click(search);
    // The scanner sends the quantity before the code.
    till.scan(QStringLiteral("3*") + QString::fromLatin1(kBiscuits));
    till.waitUntil([&] { return cartLineCount() == 2; }, 10000, QStringLiteral("the biscuits in the cart"));
    const double biscuit = (amountValue(till.textOf(total)) - powder) / 3;
    const auto totalIs = [&](double expected, const QString& what) {
        till.waitUntil([&] { return std::abs(amountValue(till.textOf(total)) - expected) < 0.015; }, 10000, what);
    };
    EXPECT_NEAR(biscuit, 164.61, 0.006) << "three packets of biscuits at their price";
    // The new line is the selected one: a digit of the numeric keypad is its quantity.
    till.key(QStringLiteral("KP_4"));
    totalIs(powder + 4 * biscuit, QStringLiteral("four packets of biscuits from the numeric keypad"));
    till.shot(QStringLiteral("numpad-quantity"));
    till.key(QStringLiteral("F8"));
    till.waitFor(Find::named(QStringLiteral("numberDisplay")));
    till.click(Find::named(QStringLiteral("key_2")));
    till.waitFor(Find::named(QStringLiteral("numberDisplay")).withText(QStringLiteral("2")));
    till.shot(QStringLiteral("quantity-dialog"));
    till.click(Find::named(QStringLiteral("okButton")));
    till.waitGone(Find::named(QStringLiteral("numberDisplay")));
    totalIs(powder + 2 * biscuit, QStringLiteral("two packets of biscuits from the quantity dialog"));

    till.key(QStringLiteral("F2"));
    pickCustomer(QStringLiteral("1002"));
    till.waitFor(Find::named(QStringLiteral("customerButton")).withTextPart(QStringLiteral("1002")));
    const QString keyedTotal = till.textOf(total);
    till.key(QStringLiteral("F4"));
    till.waitFor(Find::named(QStringLiteral("heldBadge")));
    till.waitUntil([&] { return cartLineCount() == 0; }, 10000, QStringLiteral("the cart emptied by the hold"));
    till.key(QStringLiteral("F5"));
    till.waitFor(Find::named(QStringLiteral("heldOrdersDialog")));
    till.shot(QStringLiteral("held-by-keys"));
    till.key(QStringLiteral("Return"));
    till.waitGone(Find::named(QStringLiteral("heldOrdersDialog")));
    till.waitUntil([&] { return till.textOf(total) == keyedTotal; }, 10000, QStringLiteral("the held sale recalled"));

    // The payment screen's keys: F1 for the first method, Enter to validate.
    till.key(QStringLiteral("F12"));
    till.waitFor(Find::named(QStringLiteral("paymentScreen")));
    till.key(QStringLiteral("F1"));
    till.waitFor(Find::named(QStringLiteral("paymentLine")));
    till.shot(QStringLiteral("payment-by-keys"));
    // A pro-forma for the customer before the payment: printed, and the sale still waits for its Enter.
    const Find proforma =
        Find::containing(t(QStringLiteral("proforma.print"))).withClass(QStringLiteral("QPushButton"));
    till.click(proforma);
    const QString proformaText = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    EXPECT_TRUE(TextRecognition::containsLoosely(proformaText, t(QStringLiteral("doc.title_proforma"))))
        << proformaText.toStdString();
    EXPECT_TRUE(TextRecognition::containsLoosely(proformaText, amountOf(keyedTotal))) << proformaText.toStdString();
    till.waitClickable(proforma);
    EXPECT_EQ(serverOrders().size(), sales);
    till.key(QStringLiteral("Return"));
    till.waitFor(Find::named(QStringLiteral("receiptScreen")), 30000);
    till.click(Find::named(QStringLiteral("print_thermal")));
    const QString receipt = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    EXPECT_TRUE(TextRecognition::containsLoosely(receipt, amountOf(keyedTotal))) << receipt.toStdString();
    newSaleFromReceipt();
    ++sales;
    json orders;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the keyboard sale on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), amountValue(keyedTotal), 0.001) << orders.at(0).dump(1);

    // A loyalty reward over a priced weight and an ecotaxed product: the server records what the customer paid.
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kSardinesByWeight));
    till.click(search);
    till.scan(QString::fromLatin1(kLoyalCustomer));
    const QString beforeReward = till.textOf(total);
    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != beforeReward; }, 10000, QStringLiteral("the reward"));
    const QString paidText = till.textOf(total);
    const double paid = amountValue(paidText);
    till.shot(QStringLiteral("reward"));
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    ++sales;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the reward sale on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), paid, 0.001) << orders.at(0).dump(1);
    const double settled = paidOn(orders.at(0));

    // The whole reward sale brought back from the orders: the refund is what the customer paid, not more.
    EXPECT_NEAR(std::abs(amountValue(returnNewestInCash().first)), settled, 0.001);
    ++sales;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the refund on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), -paid, 0.001) << orders.at(0).dump(1);
    EXPECT_NEAR(paidOn(orders.at(0)), -settled, 0.001) << orders.at(0).dump(1);
    const QString refundTicket = readReceipt(takePrinted(QString::fromLatin1(PrivateCups::rawQueue)));
    EXPECT_TRUE(TextRecognition::containsLoosely(refundTicket, amountOf(paidText))) << refundTicket.toStdString();
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    cashSaleWithRoundingReturnedInFull(sales);
    rewardSaleAtZeroFromThePaymentScreen(sales);
    splitCardThenCashWithEnterOnTheTerminal(sales);

    // Held and recalled, a sale comes back without its reward: the cashier is told to claim it again.
    scanInto(QString::fromLatin1(kPasta));
    till.click(search);
    till.scan(QString::fromLatin1(kLoyalCustomer));
    const QString heldBeforeReward = till.textOf(total);
    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != heldBeforeReward; }, 10000, QStringLiteral("the reward"));
    till.key(QStringLiteral("F4"));
    till.waitUntil([&] { return cartLineCount() == 0; }, 10000, QStringLiteral("the rewarded sale held"));
    till.key(QStringLiteral("F5"));
    till.waitFor(Find::named(QStringLiteral("heldOrdersDialog")));
    till.key(QStringLiteral("Return"));
    till.waitGone(Find::named(QStringLiteral("heldOrdersDialog")));
    const QString told =
        t(QStringLiteral("pos.msg_recalled_rewards_removed"), {{QStringLiteral("label"), QStringLiteral("\x01")}})
            .section(QChar(0x01), 1);
    till.waitFor(Find::containing(told));
    till.shot(QStringLiteral("recalled-without-reward"));
    till.waitUntil([&] { return till.textOf(total) == heldBeforeReward; }, 10000,
                   QStringLiteral("the recalled sale at its price before the reward"));
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    ++sales;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the recalled sale on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), amountValue(heldBeforeReward), 0.001) << orders.at(0).dump(1);

    // Shelf labels for the cart, from the cart's More menu, on the PDF printer; the cart keeps its lines.
    openSettings(QStringLiteral("settings.tab_labels"));
    till.choose(Find::named(QStringLiteral("labelPrinter")), QString::fromLatin1(PrivateCups::pdfQueue));
    closeSettings();
    scanInto(QString::fromLatin1(kPasta));
    till.click(Find::named(QStringLiteral("moreActions")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("labels.menu")));
    till.waitFor(Find::named(QStringLiteral("labelPrintDialog")));
    till.shot(QStringLiteral("labels"));
    till.click(Find::named(QStringLiteral("printButton")));
    const QString labels = pdfText(takePrinted(QString::fromLatin1(PrivateCups::pdfQueue)));
    EXPECT_TRUE(labels.simplified().contains(QStringLiteral("Pâtes premium 6"), Qt::CaseInsensitive))
        << labels.toStdString();
    // Asked whether the labelled lines leave the cart: they stay.
    till.waitFor(Find::containing(t(QStringLiteral("labels.remove_title"))));
    till.click(Find::named(QStringLiteral("cancelButton")));
    till.waitGone(Find::named(QStringLiteral("dialogMessage")));
    EXPECT_EQ(cartLineCount(), 1u);
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    ++sales;

    // In Arabic on a laptop: nothing of the sale screen nor of the payment screen is cut at 1366×768.
    openSettings(QStringLiteral("settings.tab_interface"));
    const Find language = Find::named(QStringLiteral("language"));
    till.scrollTo(language, Find::named(QStringLiteral("settingsPages")));
    till.click(language);
    till.clickItem(Find::ofClass(QStringLiteral("QComboBoxListView")), QStringLiteral("العربية"));
    till.waitUntil([&] { return till.windows().value("right_to_left", false); }, 10000, QStringLiteral("Arabic"));
    till.click(Find::named(QStringLiteral("back")));
    till.waitClickable(search);
    m_display.resizeWindow(QStringLiteral("Corvel POS"), 1366, 768);
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kSardinesByWeight));
    scanInto(QString::fromLatin1(kCandle));
    till.shot(QStringLiteral("laptop-sale-screen"));
    EXPECT_EQ(cutTexts().join(QStringLiteral("\n")).toStdString(), "");
    till.key(QStringLiteral("F12"));
    till.waitClickable(Find::named(QStringLiteral("paymentValidate")));
    till.shot(QStringLiteral("laptop-payment"));
    EXPECT_EQ(cutTexts().join(QStringLiteral("\n")).toStdString(), "");
    // The customer chosen from the payment screen itself.
    till.click(Find::named(QStringLiteral("paymentCustomer")));
    pickCustomer(QStringLiteral("1002"));
    till.waitFor(Find::named(QStringLiteral("paymentCustomer")).withTextPart(QStringLiteral("1002")));
    till.key(QStringLiteral("Escape"));
    till.waitGone(Find::named(QStringLiteral("paymentScreen")));

    // The light look back and a larger zoom, live over the same sale of three lines; then it is paid.
    till.click(Find::named(QStringLiteral("mainMenu")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), ar(QStringLiteral("settings.title")));
    till.clickItem(Find::named(QStringLiteral("settingsTabs")), ar(QStringLiteral("settings.tab_interface")));
    const Find dark = Find::named(QStringLiteral("darkMode"));
    till.scrollTo(dark, Find::named(QStringLiteral("settingsPages")));
    till.click(dark);
    till.waitUntil([&] { return !till.find(dark).value_or(json::object()).value("checked", true); }, 10000,
                   QStringLiteral("the light look"));
    till.click(Find::named(QStringLiteral("back")));
    till.waitClickable(search);
    till.key(QStringLiteral("ctrl+equal"));
    till.waitUntil([&] { return cartLineCount() == 3; }, 10000, QStringLiteral("the same sale after the zoom"));
    EXPECT_EQ(till.findAll(search).size(), 1u);
    EXPECT_EQ(till.findAll(Find::ofClass(QStringLiteral("PosScreen"))).size(), 1u);
    till.shot(QStringLiteral("light-zoomed"));
    checkWholeAtLargestZoom();
    const QString zoomedTotal = till.textOf(total);
    till.key(QStringLiteral("F9"));
    newSaleFromReceipt();
    ++sales;
    till.waitUntil([&] { return (orders = serverOrders()).size() == sales; }, 30000,
                   QStringLiteral("the zoomed sale on the server"));
    EXPECT_NEAR(orders.at(0).value("amount_total", 0.0), amountValue(zoomedTotal), 0.001) << orders.at(0).dump(1);

    std::set<std::string> references;
    for (const json& order : orders) {
        references.insert(order.value("pos_reference", order.dump()));
    }
    EXPECT_EQ(references.size(), sales) << orders.dump(1);
    EXPECT_TRUE(till.running());
    EXPECT_FALSE(till.logText().contains(QStringLiteral(" ERROR "))) << till.logText().toStdString();
}

}  // namespace
}  // namespace corvel::test
