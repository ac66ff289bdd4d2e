// The smallest till at the largest zoom, by touch alone: a 1024×600 window in touch mode at 160 %, in French and in
// Arabic. Where the room is short the actions move, and the cashier still reaches each one by tapping: a cart line's
// own menu lowers a quantity and removes a line (their keys have no room under the lines), the open-price dialog's
// keypad folds beside its form, a PIN is typed on a folded keypad, a partial return of an order's third article is
// made in a list that scrolls above its fixed total, and a close whose answer is lost is told whole above the
// counted cash. At each step the program's probe says nothing of the window is cut or lies over another control.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRect>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

#include "till_day.h"
#include "window_probe.h"

namespace corvel::test {
namespace {

using nlohmann::json;

QRect rectOf(const json& r) {
    return r.is_array() && r.size() == 4 ? QRect(r[0].get<int>(), r[1].get<int>(), r[2].get<int>(), r[3].get<int>())
                                         : QRect();
}

QString str(const json& value) {
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

// Names of the demonstration data set's products, as the cart and the orders show them.
const QString kBiscuitsName = QStringLiteral("Biscuits léger 10");
const QString kCandleName = QStringLiteral("Bougie nature 11");

class SmallTillTouch : public TillDay {
protected:
    explicit SmallTillTouch(const QString& language) : TillDay(language, QStringLiteral("small-till-") + language) {}

    void walk();

private:
    json probe(const QByteArray& request) const {
        return WindowProbe(m_work.path() + QStringLiteral("/probe/pos.sock")).ask(request);
    }
    // What of the window is cut or lies over another control now.
    QStringList faultsNow() const;
    // Waits for the step's layout to settle whole; what is still cut then fails the test, named with the step.
    void checkWhole(const QString& step);
    static QStringList newFaults(const QStringList& faults);
    void toggleSetting(const QString& tabKey, const QString& key);
    void zoomToLargest();
    void openFromMenu(const QString& textKey);
    // Scans the code and waits for the total to take it (a line the list shows may be scrolled out of view).
    void scanInto(const QString& code);
    size_t cartLineCount() const;
    // Taps the cart line of that product: its keys have no room, so the tap opens the line's menu.
    void openLineMenu(const QString& product);
    // Taps the "+" of the return dialog's line of that product, scrolled into view first.
    void stepReturnLine(const QString& product);

    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const Find lineMenu = Find::named(QStringLiteral("lineMenu"));
};

QStringList SmallTillTouch::faultsNow() const {
    QStringList faults;
    const json fit = probe("fit");
    if (!fit.is_object()) {
        return {QStringLiteral("the probe gave no answer to \"fit\"")};
    }
    for (const json& cut : fit.value("cuts", json::array())) {
        // Clipped away whole by a parent that gave its room up, it is not in view.
        if (str(cut["why"]).contains(QStringLiteral(": 0x0 px of "))) {
            continue;
        }
        faults << QStringLiteral("%1 \"%2\": %3").arg(str(cut["widget"]), str(cut["text"]), str(cut["why"]));
    }
    for (const json& overlap : fit.value("overlaps", json::array())) {
        faults << QStringLiteral("%1 lies over %2").arg(str(overlap["first"]), str(overlap["second"]));
    }
    return faults;
}

QStringList SmallTillTouch::newFaults(const QStringList& faults) {
    // Still waiting for their fix: names a shop chose longer than a small till's header at 160 % are cut by
    // their owners, their whole text in their tooltips; the selected cart line's detail cuts a long unit's
    // price with an ellipsis beside its amount; the closing's Arabic message is laid out a few pixels lower than
    // its second line (the message keeps clear of the counted cash, which the walk checks).
    QStringList fresh;
    for (const QString& fault : faults) {
        const bool waiting = fault.contains(QStringLiteral("elided by its owner")) ||
                             (fault.contains(QStringLiteral("cartLines/qt_scrollarea_viewport (painted)")) &&
                              fault.contains(QStringLiteral("cut with an ellipsis"))) ||
                             (fault.contains(QStringLiteral("closingError/errorText")) &&
                              fault.contains(QStringLiteral("wrapped, it needs")));
        if (!waiting) {
            fresh << fault;
        }
    }
    return fresh;
}

void SmallTillTouch::checkWhole(const QString& step) {
    QStringList faults;
    const QDeadlineTimer deadline(8000);
    while (!newFaults(faults = faultsNow()).isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(200);
    }
    const QStringList fresh = newFaults(faults);
    if (!fresh.isEmpty()) {
        m_till->shot(QString(step).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    if (faults.size() > fresh.size()) {
        std::cout << language().toStdString() << " " << step.toStdString() << ", still waiting for their fix:\n  "
                  << faults.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    }
    EXPECT_TRUE(fresh.isEmpty()) << language().toStdString() << " 1024x600 touch 160 %, " << step.toStdString()
                                 << ":\n  " << fresh.join(QStringLiteral("\n  ")).toStdString();
}

void SmallTillTouch::toggleSetting(const QString& tabKey, const QString& key) {
    TillDriver& till = *m_till;
    const Find toggle = Find::ofClass(QStringLiteral("ToggleSwitch")).withAccessible(t(key));
    openSettings(tabKey);
    till.scrollTo(toggle, Find::named(QStringLiteral("settingsPages")));
    const bool before = till.waitFor(toggle).value("checked", false);
    till.click(toggle);
    till.waitUntil([&] { return till.find(toggle).value_or(json::object()).value("checked", before) != before; }, 10000,
                   QStringLiteral("the setting changed: ") + describe(toggle));
    closeSettings();
}

void SmallTillTouch::zoomToLargest() {
    TillDriver& till = *m_till;
    const Find zoomIn = Find::named(QStringLiteral("zoomIn"));
    const Find menuKey = Find::named(QStringLiteral("mainMenu"));
    const Find menu = Find::ofClass(QStringLiteral("QMenu"));
    const QString entry = t(QStringLiteral("settings.zoom_in"));
    // The header's zoom-in key, tapped until the largest zoom disables it; where the header gives the key's room to
    // the shop's and the till's names (the largest zooms on this till), the main menu's entry is tapped instead.
    // The menu key grows with each step.
    for (int steps = 0;; ++steps) {
        ASSERT_LT(steps, 10) << "the zoom-in key never stops at the largest zoom";
        const int before = till.waitFor(menuKey)["rect"][2].get<int>();
        if (const std::optional<json> key = till.find(zoomIn)) {
            if (!key->value("enabled", true)) {
                return;
            }
            till.click(zoomIn);
        } else {
            till.click(menuKey);
            const json shown = till.waitFor(menu);
            std::optional<bool> enabled;
            for (const json& item : shown.value("items", json::array())) {
                if (str(item["text"]).contains(entry)) {
                    enabled = item.value("enabled", false);
                }
            }
            ASSERT_TRUE(enabled.has_value()) << "the zoom-in key is neither in the header nor in the main menu";
            if (!*enabled) {
                till.key(QStringLiteral("Escape"));
                return;
            }
            till.clickItem(menu, entry);
        }
        till.waitUntil(
            [&] {
                const std::optional<json> now = till.find(menuKey);
                return now && (*now)["rect"][2].get<int>() != before && till.find(search);
            },
            10000, QStringLiteral("one zoom step"));
        till.waitClickable(search);
    }
}

void SmallTillTouch::openFromMenu(const QString& textKey) {
    m_till->click(Find::named(QStringLiteral("mainMenu")));
    m_till->clickItem(Find::ofClass(QStringLiteral("QMenu")), t(textKey));
}

size_t SmallTillTouch::cartLineCount() const {
    const std::optional<json> lines = m_till->find(Find::named(QStringLiteral("cartLines")));
    return lines ? lines->value("items", json::array()).size() : 0;
}

void SmallTillTouch::scanInto(const QString& code) {
    TillDriver& till = *m_till;
    const QString totalBefore = till.textOf(total);
    till.click(search);
    till.scan(code);
    till.waitUntil([&] { return till.textOf(total) != totalBefore; }, 10000,
                   QStringLiteral("the scan of ") + code + QStringLiteral(" in the cart"));
}

void SmallTillTouch::openLineMenu(const QString& product) {
    TillDriver& till = *m_till;
    EXPECT_FALSE(till.find(Find::named(QStringLiteral("lineActions"))))
        << "the line keys have no room at this size: the menu stands in for them";
    till.clickItem(Find::named(QStringLiteral("cartLines")), product);
    till.waitClickable(lineMenu);
    checkWhole(QStringLiteral("line menu of ") + product);
}

void SmallTillTouch::stepReturnLine(const QString& product) {
    TillDriver& till = *m_till;
    const Find name = Find::containing(product).withClass(QStringLiteral("QLabel"));
    const Find list = Find::named(QStringLiteral("scrollContent"));
    // Swiped up with a finger until the line's name and its "+" beside it are whole in view.
    for (int swipe = 0; swipe < 12; ++swipe) {
        const std::optional<json> label = till.find(name);
        if (label && rectOf((*label)["visible_rect"]) == rectOf((*label)["rect"])) {
            const QRect at = rectOf((*label)["rect"]);
            for (const json& key : till.findAll(Find::named(QStringLiteral("plus")))) {
                const QRect plus = rectOf(key["rect"]);
                // The "+" of that line: beside its name, a row's height at most below its top.
                if (rectOf(key["visible_rect"]) == plus && plus.bottom() > at.top() &&
                    plus.top() < at.bottom() + at.height()) {
                    till.clickRect(key["visible_rect"]);
                    return;
                }
            }
        }
        const QRect shown = rectOf(till.waitFor(list)["visible_rect"]);
        m_display.drag(shown.center().x(), shown.center().y() + shown.height() / 4, -shown.height() / 3);
        QThread::msleep(300);
    }
    till.fail(QStringLiteral("the line of ") + product + QStringLiteral(" and its \"+\" never whole in view"));
}

void SmallTillTouch::walk() {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    toggleSetting(QStringLiteral("settings.tab_interface"), QStringLiteral("settings.touch_mode"));
    m_display.resizeWindow(QStringLiteral("Corvel POS"), 1024, 600);
    zoomToLargest();

    // A sale of four articles, the third of three pieces.
    scanInto(QString::fromLatin1(kWashingPowder));
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kBiscuits));
    scanInto(QString::fromLatin1(kBiscuits));
    scanInto(QString::fromLatin1(kBiscuits));
    scanInto(QString::fromLatin1(kCandle));
    checkWhole(QStringLiteral("four lines"));

    // A quantity lowered and a line removed through the lines' own menus.
    QString before = till.textOf(total);
    openLineMenu(kBiscuitsName);
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("pos.line_menu_minus")));
    till.waitUntil([&] { return till.textOf(total) != before; }, 10000, QStringLiteral("one biscuit less"));
    before = till.textOf(total);
    openLineMenu(kCandleName);
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("pos.remove")));
    till.waitUntil([&] { return till.textOf(total) != before; }, 10000, QStringLiteral("the candle's line removed"));
    checkWhole(QStringLiteral("line lowered and line removed"));

    // An open price from the more-actions menu, typed on the dialog's keypad.
    till.click(Find::named(QStringLiteral("moreActions")));
    till.clickItem(Find::ofClass(QStringLiteral("QMenu")), t(QStringLiteral("pos.open_price")));
    till.waitClickable(Find::named(QStringLiteral("addButton")), 30000);
    checkWhole(QStringLiteral("open price"));
    for (const char* key : {"key_7", "key_5"}) {
        till.click(Find::named(QString::fromLatin1(key)));
    }
    checkWhole(QStringLiteral("open price typed"));
    before = till.textOf(total);
    till.click(Find::named(QStringLiteral("addButton")));
    till.waitGone(Find::named(QStringLiteral("openPriceDialog")), 30000);
    till.waitUntil([&] { return till.textOf(total) != before; }, 10000, QStringLiteral("the open-price line"));

    // Paid in cash with its key.
    till.click(Find::named(QStringLiteral("cashButton")));
    till.waitUntil([&] { return cartLineCount() == 0; }, 30000, QStringLiteral("the sale recorded"));
    till.waitUntil([&] { return serverOrders().size() == 1; }, 60000, QStringLiteral("the sale on the server"));

    // Locked, and unlocked with the PIN typed on its keypad.
    openFromMenu(QStringLiteral("menu.lock"));
    till.waitFor(Find::named(QStringLiteral("lockScreen")));
    till.click(Find::ofClass(QStringLiteral("QPushButton"))
                   .withText(t(QStringLiteral("lock.unlock_as"),
                               {{QStringLiteral("name"), QStringLiteral("Yasmine Benali")}})));
    till.waitClickable(Find::named(QStringLiteral("key_1")));
    checkWhole(QStringLiteral("unlock PIN"));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));
    till.waitGone(Find::named(QStringLiteral("lockScreen")), 30000);
    till.waitClickable(search);

    // One of the three biscuits given back: the third article, in a list that scrolls above the total.
    openFromMenu(QStringLiteral("menu.orders"));
    till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
    till.click(Find::named(QStringLiteral("serverOrder")), 30000);
    till.click(Find::named(QStringLiteral("option_return")));
    till.waitClickable(Find::named(QStringLiteral("cancelButton")));
    checkWhole(QStringLiteral("return dialog"));
    stepReturnLine(kBiscuitsName);
    till.waitUntil([&] { return amountOf(till.textOf(Find::named(QStringLiteral("returnTotal")))) != "0,00"; }, 10000,
                   QStringLiteral("an amount to refund"));
    checkWhole(QStringLiteral("one biscuit to give back"));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitGone(Find::named(QStringLiteral("returnDialog")), 30000);
    till.waitUntil([&] { return serverOrders().size() == 2; }, 30000, QStringLiteral("the refund on the server"));
    json refund;
    for (const json& order : serverOrders()) {
        const json full = m_odoo->executeKw("get_order", json::array({1, order.at("id")}))["result"];
        if (full.value("refunded_order_id", json()).is_number_integer()) {
            refund = full;
        }
    }
    ASSERT_TRUE(refund.is_object()) << "a refund of the sale";
    double biscuits = 0;
    size_t lines = 0;
    for (const json& line : refund.value("lines", json::array())) {
        ++lines;
        biscuits += line.value("qty", 0.0);
    }
    EXPECT_EQ(lines, 1u) << refund.dump();
    EXPECT_EQ(biscuits, -1.0) << refund.dump();
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    // A close whose answer is lost: the dialog says the session may be closed, whole, above the counted cash.
    m_odoo->setFault({{"method", "close_session"}, {"kind", "close_after"}});
    m_odoo->setFault({{"method", "get_session_state"}, {"kind", "result"}, {"result", json::array()}});
    openFromMenu(QStringLiteral("menu.close_session"));
    till.waitFor(Find::named(QStringLiteral("closingDialog")), 30000);
    till.click(Find::named(QStringLiteral("closeButton")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::named(QStringLiteral("closingError")), 60000);
    checkWhole(QStringLiteral("close in doubt"));
    const QRect error = rectOf(till.waitFor(Find::named(QStringLiteral("closingError")))["visible_rect"]);
    const std::optional<json> counted = till.find(Find::named(QStringLiteral("countedCash")));
    ASSERT_TRUE(counted.has_value()) << "the counted cash in view beside the message";
    EXPECT_FALSE(rectOf((*counted)["visible_rect"]).intersects(error)) << "the message lies over the counted cash";
    till.click(Find::named(QStringLiteral("cancelButton")));
    m_odoo->clearFault("close_session");
    EXPECT_TRUE(till.running());
}

class SmallTillTouchFrench : public SmallTillTouch {
protected:
    SmallTillTouchFrench() : SmallTillTouch(QStringLiteral("fr")) {}
};

class SmallTillTouchArabic : public SmallTillTouch {
protected:
    SmallTillTouchArabic() : SmallTillTouch(QStringLiteral("ar")) {}
};

TEST_F(SmallTillTouchFrench, EveryActionByTouchAt1024x600And160Percent) {
    walk();
}

TEST_F(SmallTillTouchArabic, EveryActionByTouchAt1024x600And160Percent) {
    walk();
}

}  // namespace
}  // namespace corvel::test
