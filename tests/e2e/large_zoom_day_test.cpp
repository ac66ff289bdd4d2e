// A sale walked at the largest zoom in the real window, through the states only a sale reaches: prints waiting for
// their printer, a category and a sub-category chosen and left, a rejected scan, a loyalty customer and a reward,
// each payment method, an invoice asked, a new customer saved without a name, the customer chosen from the payment
// screen, the card terminal's dialog, and the notices between; and every other
// screen and dialog of a day: a held sale with a reward recalled, the lock screen, the session's report and an
// order previewed, a return to its confirmation, the session closed and the next opened. At every step the
// program's probe says what of its window is not whole, by the same rules as the screen check of the drawn
// fixtures; the sale screen keeps three whole cart lines and a whole row of product tiles. Once in French on a
// 1366×768 laptop with the mouse, once in Arabic in touch mode at 1280×800.

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QRect>
#include <QStringList>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <map>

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

QString shown(const QRect& r) {
    return QStringLiteral("%1x%2 at %3,%4").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y());
}

// What the sale screen must keep at the step, besides every text whole.
struct Needs {
    bool saleScreen = false;  // three whole cart lines (when the sale has three), a whole row of tiles, the header
};

class LargeZoomDay : public TillDay {
protected:
    // waiting: parts of the faults still waiting for their fix; they are printed, and fail nothing.
    LargeZoomDay(const QString& language, QSize window, bool touch, QStringList waiting = {})
        : TillDay(language, QStringLiteral("large-zoom-") + language),
          m_size(window),
          m_touch(touch),
          m_waiting(std::move(waiting)) {}

    void walk();

private:
    QString where(const QString& step) const {
        return QStringLiteral("%1 %2x%3 %4 160 %, %5")
            .arg(language())
            .arg(m_size.width())
            .arg(m_size.height())
            .arg(m_touch ? QStringLiteral("touch") : QStringLiteral("mouse"), step);
    }
    json probe(const QByteArray& request) const {
        return WindowProbe(m_work.path() + QStringLiteral("/probe/pos.sock")).ask(request);
    }
    // The faults of the window as it is now, each naming its widget and what of it shows.
    QStringList faultsNow(const Needs& needs) const;
    // Waits for the step's layout to settle whole; a fault still there when the wait ends fails the test, with the
    // step, the widget and what of it shows.
    void checkWhole(const QString& step, Needs needs = {});
    // A notice over the sale screen: it keeps clear of the selected cart line and of the product tiles.
    void checkToast(const QString& step, const QString& textPart);

    // Every other screen and dialog of a day, each checked whole: a held sale with a reward recalled, the lock
    // screen, the session's report previewed, the orders with an order's sheet, its preview and a return to its
    // confirmation, then the session closed and the next one opened.
    void visitTheDaysOtherScreens();
    // A department chosen in the category bar, then one of its sub-categories, then back up and out with Escape:
    // whatever room the bar has, "Tout" and the way up stay in view (the probe's fit tells a bar with no way back).
    void walkTheCategories();
    // The new customer form saved without a name: the error it sets is in view, not below the fold of its body.
    void newCustomerWithoutAName();
    void openFromMenu(const QString& textKey);
    // Previews a document (opened by open), checks the dialog whole and closes it.
    void checkPreview(const QString& step, const std::function<void()>& open);
    void openServerOrder(const QString& reference);

    void toggleSetting(const QString& tabKey, const QString& key);
    void zoomToLargest();
    void scanInto(const QString& code);
    size_t cartLineCount() const;
    size_t paymentLineCount() const { return m_till->findAll(Find::named(QStringLiteral("paymentLine"))).size(); }
    // Chooses the payment method of that id and name (a line of it, or the screen's reason why not).
    void addMethod(int id, const QString& name);

    // The faults that are not waiting for their fix.
    QStringList newFaults(const QStringList& faults) const;

    QSize m_size;
    bool m_touch;
    QStringList m_waiting;
};

QStringList LargeZoomDay::faultsNow(const Needs& needs) const {
    QStringList faults;
    const json fit = probe("fit");
    if (!fit.is_object()) {
        return {QStringLiteral("the probe gave no answer to \"fit\"")};
    }
    for (const json& cut : fit.value("cuts", json::array())) {
        // Clipped away whole by a parent that gave its room up (a row of keys collapsed), it is not in view.
        if (str(cut["why"]).contains(QStringLiteral(": 0x0 px of "))) {
            continue;
        }
        faults << QStringLiteral("%1 \"%2\": %3").arg(str(cut["widget"]), str(cut["text"]), str(cut["why"]));
    }
    for (const json& overlap : fit.value("overlaps", json::array())) {
        faults << QStringLiteral("%1 lies over %2 (%3)")
                      .arg(str(overlap["first"]), str(overlap["second"]), shown(rectOf(overlap["rect"])));
    }

    // The window is the size asked, and nothing of it lies past its edges.
    QRect window;
    int windowIndex = -1;
    const json windows = m_till->windows().value("windows", json::array());
    for (size_t i = 0; i < windows.size(); ++i) {
        if (str(windows[i]["title"]) == QLatin1String("Corvel POS") && windows[i].value("screen", -1) == 0) {
            window = rectOf(windows[i]["rect"]);
            windowIndex = static_cast<int>(i);
        }
    }
    if (windowIndex < 0) {
        return faults << QStringLiteral("no window \"Corvel POS\" on the till's screen");
    }
    if (window.size() != m_size) {
        faults << QStringLiteral("the window is %1x%2, not the %3x%4 asked")
                      .arg(window.width())
                      .arg(window.height())
                      .arg(m_size.width())
                      .arg(m_size.height());
    }
    const json widgets = m_till->widgets();
    for (const json& widget : widgets) {
        if (widget.value("window", -1) != windowIndex) {
            continue;
        }
        const QRect visible = rectOf(widget["visible_rect"]);
        // An amount or a key of the payment in view is whole, even in a column that could scroll it whole.
        const QString name = str(widget["name"]);
        static const QStringList kWhole{QStringLiteral("lineAmount"), QStringLiteral("numericKeypad"),
                                        QStringLiteral("paymentValidate"), QStringLiteral("paymentExact"),
                                        QStringLiteral("totalAmount")};
        if ((kWhole.contains(name) || name.startsWith(QStringLiteral("amount_"))) && !visible.isEmpty() &&
            visible != rectOf(widget["rect"])) {
            faults << QStringLiteral("%1 \"%2\": %3 of %4 show")
                          .arg(name, str(widget["text"]), shown(visible), shown(rectOf(widget["rect"])));
        }
        const bool showsText = !str(widget["text"]).trimmed().isEmpty();
        if (showsText && !visible.isEmpty() && !window.contains(visible)) {
            faults << QStringLiteral("%1 %2 \"%3\" lies past the window: %4")
                          .arg(str(widget["class"]), str(widget["name"]), str(widget["text"]), shown(visible));
        }
        for (const json& item : widget.value("items", json::array())) {
            const QRect rect = rectOf(item["rect"]);
            if (!rect.isEmpty() && !window.contains(rect)) {
                faults << QStringLiteral("row \"%1\" of %2 lies past the window: %3")
                              .arg(str(item["text"]), str(widget["name"]), shown(rect));
            }
        }
    }
    // The payment lines: the last added, whose amount the keys change, is whole in view (the list scrolls by
    // whole lines, and an amount in view is whole by the rule above).
    json lastLine;
    for (const json& widget : widgets) {
        if (str(widget["name"]) == QLatin1String("paymentLine") && widget.value("window", -1) == windowIndex) {
            lastLine = widget;
        }
    }
    if (lastLine.is_object() && rectOf(lastLine["visible_rect"]) != rectOf(lastLine["rect"])) {
        faults << QStringLiteral("paymentLine: the line the keys change shows %1 of %2")
                      .arg(shown(rectOf(lastLine["visible_rect"])), shown(rectOf(lastLine["rect"])));
    }
    // A split adds up on screen: every payment line whole in view, or the paid total beside the ones that are.
    int splitLines = 0;
    int wholeSplitLines = 0;
    bool paidInView = false;
    for (const json& widget : widgets) {
        if (widget.value("window", -1) != windowIndex) {
            continue;
        }
        const QRect visible = rectOf(widget["visible_rect"]);
        if (str(widget["name"]) == QLatin1String("paymentLine")) {
            ++splitLines;
            wholeSplitLines += visible == rectOf(widget["rect"]) ? 1 : 0;
        }
        if (str(widget["name"]) == QLatin1String("amount_paid")) {
            paidInView = !visible.isEmpty() && visible == rectOf(widget["rect"]);
        }
    }
    if (splitLines > 1 && wholeSplitLines < splitLines && !paidInView) {
        faults << QStringLiteral(
                      "paymentLines: %1 of the split's %2 lines whole in view, and the paid total not in view")
                      .arg(wholeSplitLines)
                      .arg(splitLines);
    }
    if (!needs.saleScreen) {
        return faults;
    }

    // The sale screen: three whole cart lines of a sale of three or more, a whole row of tiles, and the point of
    // sale's name whole in the header.
    const auto named = [&](const QString& name) {
        json found;
        for (const json& widget : widgets) {
            if (str(widget["name"]) == name && !rectOf(widget["visible_rect"]).isEmpty()) {
                found = widget;
            }
        }
        return found;
    };
    const json cart = named(QStringLiteral("cartLines"));
    const json lines = cart.is_object() ? cart.value("items", json::array()) : json::array();
    size_t wholeLines = 0;
    for (const json& line : lines) {
        wholeLines += line.value("whole", false) ? 1 : 0;
        // A row cut under its figures reads wrong: a comma without its tail made "-6,67 DH" read "-6.67 DH".
        if (!line.value("whole", false)) {
            faults << QStringLiteral("cartLines: row %1 \"%2\" shows %3 only")
                          .arg(line.value("row", -1))
                          .arg(str(line["text"]), shown(rectOf(line["rect"])));
        }
    }
    if (lines.size() >= 3 && wholeLines < 3) {
        faults << QStringLiteral("cartLines: %1 whole line(s) of %2, not three").arg(wholeLines).arg(lines.size());
    }
    const json grid = named(QStringLiteral("productList"));
    std::map<int, std::pair<int, int>> rows;  // top edge: tiles, whole tiles
    for (const json& tile : grid.is_object() ? grid.value("items", json::array()) : json::array()) {
        auto& [tiles, whole] = rows[rectOf(tile["rect"]).top()];
        ++tiles;
        whole += tile.value("whole", false) ? 1 : 0;
    }
    const bool wholeRow =
        std::any_of(rows.begin(), rows.end(), [](const auto& row) { return row.second.first == row.second.second; });
    // Tiles folded away under a notice's band (the page had no whole row to spare them) are not in view at all:
    // nothing of them is cut, and they come back with the band.
    if (grid.is_object() && !wholeRow) {
        QStringList seen;
        for (const auto& [top, count] : rows) {
            seen << QStringLiteral("%1 of %2 whole at y %3").arg(count.second).arg(count.first).arg(top);
        }
        faults << QStringLiteral("productList: no whole row of tiles (%1)")
                      .arg(seen.isEmpty() ? QStringLiteral("no tile in view") : seen.join(QStringLiteral(", ")));
    }
    const json place = named(QStringLiteral("headerPlace"));
    if (!place.is_object() || str(place["text"]).contains(QChar(0x2026))) {
        faults << QStringLiteral("headerPlace: the point of sale's name reads \"%1\"")
                      .arg(place.is_object() ? str(place["text"]) : QStringLiteral("(not in view)"));
    }
    return faults;
}

void LargeZoomDay::checkWhole(const QString& step, Needs needs) {
    // A layout answers a change in a few passes (a list made shorter, a notice sliding in): the check waits for it
    // to settle whole, and reports what is still cut when the wait ends.
    QStringList faults;
    const QDeadlineTimer deadline(8000);
    while (!newFaults(faults = faultsNow(needs)).isEmpty() && !deadline.hasExpired()) {
        QThread::msleep(200);
    }
    const QStringList fresh = newFaults(faults);
    if (!faults.isEmpty()) {
        m_till->shot(QString(step).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    if (faults.size() > fresh.size()) {
        std::cout << where(step).toStdString() << ", still waiting for their fix:\n  "
                  << faults.join(QStringLiteral("\n  ")).toStdString() << std::endl;
    }
    EXPECT_TRUE(fresh.isEmpty()) << where(step).toStdString() << ":\n  "
                                 << fresh.join(QStringLiteral("\n  ")).toStdString();
}

QStringList LargeZoomDay::newFaults(const QStringList& faults) const {
    QStringList fresh;
    for (const QString& fault : faults) {
        if (std::none_of(m_waiting.cbegin(), m_waiting.cend(),
                         [&](const QString& part) { return fault.contains(part); })) {
            fresh << fault;
        }
    }
    return fresh;
}

void LargeZoomDay::checkToast(const QString& step, const QString& textPart) {
    TillDriver& till = *m_till;
    const Find toast = Find::named(QStringLiteral("toast"));
    // Taken where it comes to rest: two looks in a row find it at the same place.
    QRect rest;
    till.waitUntil(
        [&] {
            const std::optional<json> now = till.find(toast);
            if (!now || !till.find(Find::containing(textPart))) {
                return false;
            }
            const QRect at = rectOf((*now)["visible_rect"]);
            const bool still = at == rest;
            rest = at;
            return still;
        },
        30000, QStringLiteral("the notice \"") + textPart + QStringLiteral("\" at rest"));
    QStringList faults;
    const auto lines = till.find(Find::named(QStringLiteral("cartLines")));
    for (const json& line : lines ? lines->value("items", json::array()) : json::array()) {
        if (line.value("selected", false) && rectOf(line["rect"]).intersects(rest)) {
            faults << QStringLiteral("the selected cart line \"%1\" (%2)")
                          .arg(str(line["text"]), shown(rectOf(line["rect"])));
        }
    }
    const auto grid = till.find(Find::named(QStringLiteral("productList")));
    for (const json& tile : grid ? grid->value("items", json::array()) : json::array()) {
        // A sliver of a tile scrolled nearly out of view is no tile the cashier reads.
        const QRect common = rectOf(tile["rect"]).intersected(rest);
        if (rectOf(tile["rect"]).height() >= 16 && common.height() > 2 && common.width() > 2) {
            faults << QStringLiteral("the tile \"%1\" (%2)").arg(str(tile["text"]), shown(rectOf(tile["rect"])));
        }
    }
    if (!faults.isEmpty()) {
        till.shot(QString(step).replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    EXPECT_TRUE(faults.isEmpty()) << where(step).toStdString() << ": the notice (" << shown(rest).toStdString()
                                  << ") lies over\n  " << faults.join(QStringLiteral("\n  ")).toStdString();
}

void LargeZoomDay::toggleSetting(const QString& tabKey, const QString& key) {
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

void LargeZoomDay::zoomToLargest() {
    TillDriver& till = *m_till;
    const Find zoomIn = Find::named(QStringLiteral("zoomIn"));
    const Find menuKey = Find::named(QStringLiteral("mainMenu"));
    const Find menu = Find::ofClass(QStringLiteral("QMenu"));
    const Find search = Find::named(QStringLiteral("posSearch"));
    const QString entry = t(QStringLiteral("settings.zoom_in"));
    // Each step makes the header's menu key larger, and the zoom key that would pass the largest zoom is disabled:
    // in the header, or in the main menu where the header gives the zoom keys' room to the shop's names.
    const auto canZoomIn = [&] {
        if (const std::optional<json> key = till.find(zoomIn)) {
            return key->value("enabled", true);
        }
        till.click(menuKey);
        const json shown = till.waitFor(menu);
        bool enabled = false;
        for (const json& item : shown.value("items", json::array())) {
            enabled = enabled || (str(item["text"]).contains(entry) && item.value("enabled", false));
        }
        till.key(QStringLiteral("Escape"));
        till.waitUntil([&] { return !till.find(menu); }, 10000, QStringLiteral("the main menu closed"));
        return enabled;
    };
    for (int steps = 0; canZoomIn(); ++steps) {
        ASSERT_LT(steps, 10) << "the zoom-in key never stops at the largest zoom";
        const int before = till.waitFor(menuKey)["rect"][2].get<int>();
        till.key(QStringLiteral("ctrl+equal"));
        till.waitUntil(
            [&] {
                const std::optional<json> now = till.find(menuKey);
                return now && (*now)["rect"][2].get<int>() != before && till.find(search);
            },
            10000, QStringLiteral("one zoom step"));
        till.waitClickable(search);
    }
}

size_t LargeZoomDay::cartLineCount() const {
    const std::optional<json> lines = m_till->find(Find::named(QStringLiteral("cartLines")));
    return lines ? lines->value("items", json::array()).size() : 0;
}

void LargeZoomDay::scanInto(const QString& code) {
    TillDriver& till = *m_till;
    const size_t before = cartLineCount();
    till.click(Find::named(QStringLiteral("posSearch")));
    till.scan(code);
    till.waitUntil([&] { return cartLineCount() > before; }, 10000, QStringLiteral("a cart line for ") + code);
}

void LargeZoomDay::addMethod(int id, const QString& name) {
    TillDriver& till = *m_till;
    const size_t before = paymentLineCount();
    const Find method = Find::named(QStringLiteral("method_%1").arg(id));
    till.scrollTo(method, Find::named(QStringLiteral("paymentScreen")));
    till.click(method);
    // A new line, or the untouched line the screen prefilled taken over; a method the sale cannot take says why
    // in the screen's error line.
    till.waitUntil(
        [&] {
            const std::optional<json> error = till.find(Find::named(QStringLiteral("paymentError")));
            return paymentLineCount() > before || (error && !str((*error)["text"]).isEmpty()) ||
                   (before == 1 && till.find(Find::showing(name).withClass(QStringLiteral("QLabel"))));
        },
        10000, QStringLiteral("a payment line for ") + name);
}

void LargeZoomDay::walkTheCategories() {
    TillDriver& till = *m_till;
    const Needs saleScreen{.saleScreen = true};
    const auto chosen = [&](const QString& name) {
        return till.find(Find::named(name)).value_or(json::object()).value("checked", false);
    };
    // With nothing chosen the bar may fold away where a line of its tiles leaves the grid no whole row (Arabic in
    // touch mode): nothing is filtered then, and the search finds any product.
    if (!till.find(Find::named(QStringLiteral("categoryAll")))) {
        std::cout << where(QStringLiteral("categories")).toStdString() << ": the bar is folded away" << std::endl;
        return;
    }
    // Épicerie, a department of two sub-categories of two each.
    till.click(Find::named(QStringLiteral("category_1")));
    // "Tout" no longer the chosen one, wherever the bar shows it (the probe's fit tells when it shows it nowhere).
    till.waitUntil([&] { return !chosen(QStringLiteral("categoryAll")); }, 10000, QStringLiteral("Épicerie chosen"));
    checkWhole(QStringLiteral("a department chosen"), saleScreen);
    till.shot(QStringLiteral("category-department"));
    till.scrollTo(Find::named(QStringLiteral("category_2")), Find::named(QStringLiteral("categoryRow")));
    till.click(Find::named(QStringLiteral("category_2")));
    // Its parent named on the way up.
    till.waitFor(Find::named(QStringLiteral("categoryUp")).withText(QStringLiteral("Épicerie")), 10000);
    checkWhole(QStringLiteral("a sub-category chosen"), saleScreen);
    till.shot(QStringLiteral("category-sub-category"));
    till.click(Find::named(QStringLiteral("categoryUp")));
    till.waitGone(Find::named(QStringLiteral("categoryUp")), 10000);
    // Escape leaves the category: every product again.
    till.key(QStringLiteral("Escape"));
    till.waitUntil([&] { return chosen(QStringLiteral("categoryAll")); }, 10000, QStringLiteral("every product again"));
    checkWhole(QStringLiteral("every product again"), saleScreen);
}

void LargeZoomDay::newCustomerWithoutAName() {
    TillDriver& till = *m_till;
    till.click(Find::named(QStringLiteral("createCustomer")));
    const Find form = Find::named(QStringLiteral("newCustomerForm"));
    till.waitFor(form);
    till.click(Find::named(QStringLiteral("saveButton")));
    // Set, wherever it lies: in view or not is the probe's to tell.
    const QString error = t(QStringLiteral("cust.err_name"));
    till.waitUntil(
        [&] {
            const json widgets = till.widgets();
            return std::any_of(widgets.begin(), widgets.end(), [&](const json& widget) {
                return str(widget["name"]) == QLatin1String("errorText") && str(widget["text"]) == error;
            });
        },
        10000, QStringLiteral("the error set"));
    checkWhole(QStringLiteral("new customer without a name"));
    till.shot(QStringLiteral("new-customer-without-a-name"));
    till.click(Find::named(QStringLiteral("cancelButton")));
    till.waitGone(form);
}

void LargeZoomDay::openFromMenu(const QString& textKey) {
    m_till->click(Find::named(QStringLiteral("mainMenu")));
    m_till->clickItem(Find::ofClass(QStringLiteral("QMenu")), t(textKey));
}

void LargeZoomDay::checkPreview(const QString& step, const std::function<void()>& open) {
    TillDriver& till = *m_till;
    open();
    till.waitFor(Find::named(QStringLiteral("pdfView")), 30000);
    till.waitClickable(Find::named(QStringLiteral("pdfPrint")));
    checkWhole(step);
    till.click(Find::named(QStringLiteral("pdfClose")));
    till.waitGone(Find::named(QStringLiteral("pdfDialog")));
}

void LargeZoomDay::openServerOrder(const QString& reference) {
    TillDriver& till = *m_till;
    const Find row = Find::containing(reference);
    till.scrollTo(row, Find::named(QStringLiteral("ordersTabs")));
    till.click(row);
    till.waitClickable(Find::named(QStringLiteral("option_preview")));
}

void LargeZoomDay::visitTheDaysOtherScreens() {
    TillDriver& till = *m_till;
    const Needs saleScreen{.saleScreen = true};
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));

    // A sale with the loyalty reward, held and recalled: the reward is to be applied again, and the notice says so.
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kCandle));
    till.click(search);
    till.scan(QString::fromLatin1(kLoyalCustomer));
    till.waitFor(Find::named(QStringLiteral("customerButton")).withTextPart(QStringLiteral("1003")));
    const QString beforeReward = till.textOf(total);
    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != beforeReward; }, 10000, QStringLiteral("the reward"));
    till.click(Find::named(QStringLiteral("holdButton")));
    till.waitFor(Find::named(QStringLiteral("heldBadge")));
    till.waitUntil([&] { return cartLineCount() == 0; }, 10000, QStringLiteral("the sale held"));
    till.click(Find::named(QStringLiteral("heldButton")));
    till.waitClickable(Find::named(QStringLiteral("heldRow0")));
    checkWhole(QStringLiteral("held sales dialog"));
    till.click(Find::named(QStringLiteral("heldRow0")));
    till.waitGone(Find::named(QStringLiteral("heldOrdersDialog")));
    till.waitClickable(search);
    till.waitFor(Find::named(QStringLiteral("toast")), 30000);
    checkWhole(QStringLiteral("held sale with a reward recalled"), saleScreen);
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return cartLineCount() == 0; }, 30000, QStringLiteral("the recalled sale recorded"));
    till.waitUntil([&] { return serverOrders().size() == 3; }, 30000,
                   QStringLiteral("the recalled sale on the server"));

    // Locked and unlocked: nothing of the sale screen under the lock screen counts.
    openFromMenu(QStringLiteral("menu.lock"));
    till.waitFor(Find::named(QStringLiteral("lockScreen")));
    checkWhole(QStringLiteral("lock screen"));
    till.click(Find::ofClass(QStringLiteral("QPushButton"))
                   .withText(t(QStringLiteral("lock.unlock_as"),
                               {{QStringLiteral("name"), QStringLiteral("Yasmine Benali")}})));
    till.waitFor(Find::named(QStringLiteral("pinDialog")));
    checkWhole(QStringLiteral("unlock PIN"));
    for (const char digit : {'1', '2', '3', '4'}) {
        till.click(Find::named(QStringLiteral("key_") + QLatin1Char(digit)));
    }
    till.click(Find::named(QStringLiteral("okButton")));
    till.waitGone(Find::named(QStringLiteral("lockScreen")), 30000);
    till.waitClickable(search);

    // The session's report (X) previewed from the main menu.
    checkPreview(QStringLiteral("session report preview"), [&] { openFromMenu(QStringLiteral("report.menu")); });
    till.waitClickable(search);

    // The orders: the card sale of three lines and a reward, its sheet, its preview, and a return of it.
    openFromMenu(QStringLiteral("menu.orders"));
    till.clickItem(Find::named(QStringLiteral("qt_tabwidget_tabbar")), t(QStringLiteral("orders.tab_odoo")));
    till.waitFor(Find::named(QStringLiteral("serverOrder")), 30000);
    checkWhole(QStringLiteral("orders"));
    const QString cardSale = QStringLiteral("/00002 ");
    openServerOrder(cardSale);
    checkWhole(QStringLiteral("order sheet"));
    checkPreview(QStringLiteral("order preview"), [&] { till.click(Find::named(QStringLiteral("option_preview"))); });
    openServerOrder(cardSale);
    till.click(Find::named(QStringLiteral("option_return")));
    till.waitClickable(Find::named(QStringLiteral("cancelButton")));
    checkWhole(QStringLiteral("return dialog"));
    till.click(Find::named(QStringLiteral("plus")));
    till.waitUntil([&] { return amountOf(till.textOf(Find::named(QStringLiteral("returnTotal")))) != "0,00"; }, 10000,
                   QStringLiteral("an amount to refund"));
    checkWhole(QStringLiteral("return of an article"));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitGone(Find::named(QStringLiteral("returnDialog")), 30000);
    till.waitUntil([&] { return serverOrders().size() == 4; }, 30000, QStringLiteral("the refund on the server"));
    checkWhole(QStringLiteral("return confirmed"));
    till.click(Find::named(QStringLiteral("backButton")));
    till.waitClickable(search);

    // The session closed with the receipts printed, then the next one opened.
    ASSERT_TRUE(m_cups.setEnabled(QString::fromLatin1(PrivateCups::rawQueue), true));
    till.waitGone(Find::named(QStringLiteral("printQueueChip")), 120000);
    openFromMenu(QStringLiteral("menu.close_session"));
    till.waitFor(Find::named(QStringLiteral("closingDialog")), 30000);
    till.waitClickable(Find::named(QStringLiteral("closeButton")));
    checkWhole(QStringLiteral("session closing"));
    till.click(Find::named(QStringLiteral("closeButton")));
    till.click(Find::named(QStringLiteral("confirmButton")));
    till.waitFor(Find::ofClass(QStringLiteral("SessionScreen")), 60000);
    const Find open = Find::ofClass(QStringLiteral("QPushButton")).withTextPart(t(QStringLiteral("session.open")));
    till.waitClickable(open, 30000);
    checkWhole(QStringLiteral("session opening"));
    till.click(Find::ofClass(QStringLiteral("QLineEdit")));
    till.type(QStringLiteral("500"));
    checkWhole(QStringLiteral("session opening counted"));
    till.click(open);
    // A count that differs from the last closing's is confirmed first.
    const Find confirm = Find::named(QStringLiteral("confirmButton"));
    till.waitUntil([&] { return till.find(search) || till.find(confirm); }, 30000,
                   QStringLiteral("the session opened"));
    if (till.find(confirm)) {
        till.click(confirm);
    }
    till.waitClickable(search, 30000);
}

void LargeZoomDay::walk() {
    TillDriver& till = *m_till;
    till.start(environment());
    connectAndOpen();
    configureTill(30);
    if (m_touch) {
        toggleSetting(QStringLiteral("settings.tab_interface"), QStringLiteral("settings.touch_mode"));
    }
    m_display.resizeWindow(QStringLiteral("Corvel POS"), m_size.width(), m_size.height());
    zoomToLargest();
    const Needs saleScreen{.saleScreen = true};
    const Find search = Find::named(QStringLiteral("posSearch"));
    const Find total = Find::named(QStringLiteral("totalAmount"));
    const Find validate = Find::named(QStringLiteral("paymentValidate"));

    // The receipt printer stops taking jobs: a quick cash sale leaves its receipt waiting, and says so.
    ASSERT_TRUE(m_cups.setEnabled(QString::fromLatin1(PrivateCups::rawQueue), false));
    scanInto(QString::fromLatin1(kWashingPowder));
    checkWhole(QStringLiteral("one line"), saleScreen);
    till.key(QStringLiteral("F9"));
    till.waitUntil([&] { return cartLineCount() == 0; }, 30000, QStringLiteral("the quick cash sale recorded"));
    checkToast(QStringLiteral("receipt queued notice"), t(QStringLiteral("print.queued")));
    till.waitFor(Find::named(QStringLiteral("printQueueChip")), 60000);
    checkWhole(QStringLiteral("prints pending"), saleScreen);
    till.click(Find::named(QStringLiteral("printQueueChip")));
    till.waitFor(Find::named(QStringLiteral("queueRow")));
    checkWhole(QStringLiteral("print queue dialog"));
    till.key(QStringLiteral("Escape"));
    till.waitGone(Find::named(QStringLiteral("printQueueDialog")));
    till.waitClickable(search);
    walkTheCategories();

    // A sale of three lines; a code the shop does not know is refused.
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kSardinesByWeight));
    scanInto(QString::fromLatin1(kCandle));
    checkWhole(QStringLiteral("three lines"), saleScreen);
    const QString unknown = t(QStringLiteral("pos.msg_unknown_barcode")).section(QLatin1Char('{'), 0, 0).trimmed();
    till.click(search);
    till.scan(QStringLiteral("6119999999990"));
    checkToast(QStringLiteral("rejected scan notice"), unknown);
    checkWhole(QStringLiteral("rejected scan"), saleScreen);

    // The loyalty card scanned, its reward; a code refused again over the loyalty strip.
    till.click(search);
    till.scan(QString::fromLatin1(kLoyalCustomer));
    till.waitFor(Find::named(QStringLiteral("customerButton")).withTextPart(QStringLiteral("1003")));
    checkWhole(QStringLiteral("loyalty customer"), saleScreen);
    const QString beforeReward = till.textOf(total);
    till.click(Find::named(QStringLiteral("rewardsButton")));
    till.waitClickable(Find::named(QStringLiteral("reward1")));
    checkWhole(QStringLiteral("rewards dialog"));
    till.click(Find::named(QStringLiteral("reward1")));
    till.waitUntil([&] { return till.textOf(total) != beforeReward; }, 10000, QStringLiteral("the reward"));
    till.waitClickable(search);
    checkWhole(QStringLiteral("reward"), saleScreen);
    till.click(search);
    till.scan(QStringLiteral("6119999999983"));
    checkToast(QStringLiteral("rejected scan with a reward notice"), unknown);
    checkWhole(QStringLiteral("rejected scan with a reward"), saleScreen);

    // "Paiement" aimed at while a notice shows and tapped as it goes: the key has not moved, and the sale goes to the
    // payment screen. A notice with no free place took a band at the window's foot, the sale keys moved up over it
    // and back as it went, and the tap recorded the sale as a bank transfer.
    const size_t ordersBefore = serverOrders().size();
    till.click(search);
    till.scan(QStringLiteral("6119999999976"));
    const Find toast = Find::named(QStringLiteral("toast"));
    till.waitUntil([&] { return till.find(toast) && till.find(Find::containing(QStringLiteral("6119999999976"))); },
                   30000, QStringLiteral("the notice of the code refused"));
    const json payAimed = till.waitClickable(Find::named(QStringLiteral("payButton")));
    till.waitGone(toast, 30000);
    const json payAfter = till.waitClickable(Find::named(QStringLiteral("payButton")));
    EXPECT_EQ(rectOf(payAfter["visible_rect"]), rectOf(payAimed["visible_rect"]))
        << where(QStringLiteral("the payment key as the notice went")).toStdString();
    till.clickRect(payAimed["visible_rect"]);
    till.waitFor(Find::named(QStringLiteral("paymentScreen")), 30000);
    EXPECT_EQ(serverOrders().size(), ordersBefore) << "the tap recorded no sale";

    // Paid by card: the terminal's dialog, the payment cancelled there, then taken.
    m_odoo->setTerminalOutcome("", "pending");
    till.waitClickable(validate);
    addMethod(3, QStringLiteral("Carte bancaire"));
    till.waitUntil([&] { return paymentLineCount() == 1; }, 10000, QStringLiteral("the card line alone"));
    till.waitClickable(validate);
    checkWhole(QStringLiteral("payment card"));
    till.key(QStringLiteral("Return"));
    const Find phase = Find::named(QStringLiteral("terminalPhase"));
    till.waitFor(Find(phase).withText(t(QStringLiteral("terminal.waiting"))), 30000);
    checkWhole(QStringLiteral("terminal dialog"));
    till.key(QStringLiteral("Return"));
    till.waitFor(Find(phase).withText(t(QStringLiteral("terminal.cancelled_title"))), 30000);
    checkWhole(QStringLiteral("terminal dialog cancelled"));
    till.key(QStringLiteral("Return"));
    till.waitGone(Find::named(QStringLiteral("terminalDialog")));
    checkWhole(QStringLiteral("payment after the terminal"));
    m_odoo->setTerminalOutcome("", "approved");
    till.waitClickable(validate);
    till.key(QStringLiteral("Return"));
    till.waitGone(Find::named(QStringLiteral("paymentScreen")), 60000);
    till.waitClickable(search, 30000);
    checkWhole(QStringLiteral("after the card sale"), saleScreen);
    till.waitUntil([&] { return serverOrders().size() == 2; }, 30000, QStringLiteral("both sales on the server"));
    visitTheDaysOtherScreens();

    // Another sale of three lines, left open at the end: its payment screen with 300 in cash, then each method
    // added in turn, the customer chosen there, an invoice asked.
    scanInto(QString::fromLatin1(kPasta));
    scanInto(QString::fromLatin1(kSardinesByWeight));
    scanInto(QString::fromLatin1(kCandle));
    till.key(QStringLiteral("F12"));
    till.waitClickable(validate);
    checkWhole(QStringLiteral("payment cash"));
    till.type(QStringLiteral("300"));
    const Find paid = Find::named(QStringLiteral("amount_paid"));
    till.waitUntil([&] { return std::abs(amountValue(till.textOf(paid)) - 300) < 0.001; }, 10000,
                   QStringLiteral("300,00 in cash"));
    checkWhole(QStringLiteral("payment cash 300"));
    addMethod(3, QStringLiteral("Carte bancaire"));
    checkWhole(QStringLiteral("payment cash and card"));
    addMethod(2, QStringLiteral("Virement bancaire"));
    checkWhole(QStringLiteral("payment cash card and transfer"));
    addMethod(4, QStringLiteral("Compte client"));
    checkWhole(QStringLiteral("payment customer account without a customer"));
    till.click(Find::named(QStringLiteral("paymentCustomer")));
    newCustomerWithoutAName();
    till.click(Find::named(QStringLiteral("customerSearch")));
    till.type(QStringLiteral("1003"));
    json row;
    till.waitUntil(
        [&] {
            const json items = till.find(Find::named(QStringLiteral("customerList")))
                                   .value_or(json::object())
                                   .value("items", json::array());
            return items.size() == 1 && (row = items[0]).value("clickable", false);
        },
        20000, QStringLiteral("the customer 1003 found"));
    checkWhole(QStringLiteral("customer dialog"));
    till.clickRect(row["rect"]);
    till.waitGone(Find::named(QStringLiteral("customerDialog")));
    till.waitFor(Find::named(QStringLiteral("paymentCustomer")).withTextPart(QStringLiteral("1003")));
    checkWhole(QStringLiteral("payment with a customer"));
    const Find invoice = Find::named(QStringLiteral("paymentInvoice"));
    till.click(invoice);
    till.waitUntil([&] { return till.find(invoice).value_or(json::object()).value("checked", false); }, 10000,
                   QStringLiteral("the invoice asked"));
    checkWhole(QStringLiteral("payment invoice asked"));
    EXPECT_TRUE(till.running());
}

class LargeZoomDayFrenchLaptop : public LargeZoomDay {
protected:
    LargeZoomDayFrenchLaptop() : LargeZoomDay(QStringLiteral("fr"), QSize(1366, 768), false) {}
};

class LargeZoomDayArabicTouch : public LargeZoomDay {
protected:
    LargeZoomDayArabicTouch() : LargeZoomDay(QStringLiteral("ar"), QSize(1280, 800), true) {}
};

TEST_F(LargeZoomDayFrenchLaptop, EveryStepWholeWithTheMouse) {
    walk();
}

TEST_F(LargeZoomDayArabicTouch, EveryStepWholeInTouchMode) {
    walk();
}

}  // namespace
}  // namespace corvel::test
