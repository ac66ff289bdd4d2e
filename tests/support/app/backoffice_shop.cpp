/*
 * Builds the sample data that back-office screens are tested on. extendBoot adds to a bootstrap
 * made elsewhere and changes it in place, while the other functions return fresh values at each
 * call, so a test may alter what it gets. The samples refer to one another: order 41 of
 * serverOrder is the first row of serverRows, and journalRows stores that same order as the
 * server's answer to its synced sale. A change to its reference or total has to be made in all
 * three.
 */
#include "support/app/backoffice_shop.h"

namespace corvel::test {

void BackofficeShop::extendBoot(Json& boot) {
    Json& config = boot["config"];
    config["cash_control"] = true;
    config["can_invoice"] = true;
    config["corvel_sale_available"] = true;
    // SaleShop's bootstrap defines taxes 1 to 3, so with that shop 99 is an id without a tax
    // record, which readers of the list have to cope with.
    config["corvel_sale_tax_ids"] = Json::array({1, 2, 3, 99});
    config["corvel_default_sale_tax_ids"] = Json::array({1});
    boot["user"]["can_cash_move"] = true;
    // The card comes before cash, so list order differs from id order. The third entry alone
    // carries "supported"; the first two leave the key out.
    boot["payment_methods"] = Json::parse(R"([
        {"id": 2, "name": "Carte bancaire", "type": "bank", "is_cash_count": false},
        {"id": 1, "name": "Espèces", "type": "cash", "is_cash_count": true},
        {"id": 3, "name": "Bon d'achat", "type": "bank", "is_cash_count": false, "supported": false}])");
    // Mixed case and an accent make the sort order visible: by bare character codes it would be
    // Boulangerie, boissons, Épicerie, while a sort that follows the language gives boissons,
    // Boulangerie, Épicerie. The order given here is neither.
    boot["pos_categories"] = Json::parse(R"([
        {"id": 1, "name": "Épicerie"}, {"id": 2, "name": "boissons"}, {"id": 3, "name": "Boulangerie"}])");
}

// The cash amount adds up: 200 opening + 450.5 payments + 100 - 35.5 of moves = 715. Keep the sum
// true when changing a part of it. Some amounts are written as whole numbers and others with
// decimals, so a reader has to accept both kinds of JSON number.
Json BackofficeShop::closingData() {
    return Json::parse(R"({
        "orders_details": {"quantity": 3, "amount": 1250.0},
        "draft_order_count": 2,
        "default_cash_details": {"name": "Espèces", "opening": 200, "payment_amount": 450.5,
            "moves": [{"name": "Fond de caisse", "amount": 100}, {"name": "Fournisseur lait", "amount": -35.5}],
            "amount": 715},
        "non_cash_payment_methods": [
            {"id": 2, "name": "Carte bancaire", "number": 2, "amount": 1250, "type": "bank"},
            {"id": 5, "name": "Compte client", "number": 1, "amount": 80, "type": "pay_later"}]})");
}

Json BackofficeShop::serverOrder() {
    return Json::parse(R"({
        "id": 41, "name": "Shop/0041", "pos_reference": "Commande 00007-002-0004", "state": "paid",
        "amount_total": 13.5, "uuid": "5b7c1d2e-0000-4000-8000-000000000041",
        "partner": {"id": 7, "name": "Nadia"}, "pricelist_id": 2, "general_note": "Livraison demain",
        "invoice": false, "reopened": false, "resettable": true, "refundable": true,
        "date_order": "2026-12-13 10:15:00", "cashier": "Administrateur", "session_name": "POS/00007",
        "amount_untaxed": 12.0, "amount_tax": 1.5, "amount_paid": 13.5, "amount_return": 0,
        "currency": {"id": 110, "name": "MAD", "symbol": "DH", "position": "after", "rounding": 0.01,
                     "decimal_places": 2},
        "lines": [
            {"id": 101, "product_id": 1, "name": "Café", "qty": 3, "refunded_qty": 1, "price_unit": 2.5,
             "price_subtotal_incl": 9.0, "price_subtotal": 7.5, "discount": 0, "is_reward_line": false,
             "price_type": "original"},
            {"id": 102, "product_id": 2, "name": "Thé à la menthe", "qty": 2, "price_unit": 3.0,
             "price_subtotal_incl": 7.2, "price_subtotal": 6.0, "discount": 10, "is_reward_line": false,
             "price_type": "manual", "customer_note": "sans sucre"},
            {"id": 103, "product_id": 9, "name": "Remise fidélité", "qty": 1, "price_unit": -2.7,
             "price_subtotal_incl": -2.7, "price_subtotal": -2.25, "is_reward_line": true},
            {"id": 104, "product_id": 2, "name": "Thé à la menthe", "qty": -1, "price_unit": 3.0,
             "price_subtotal_incl": -3.6, "price_subtotal": -3.0, "is_reward_line": false}],
        "payments": [{"name": "Espèces", "amount": 13.5}]})");
}

// Newest first. The second row has no partner_name, the case of a sale without a customer, and its
// total is a whole number in the JSON.
std::vector<Json> BackofficeShop::serverRows() {
    return {Json::parse(R"({"id": 41, "name": "Shop/0041", "pos_reference": "Commande 00007-002-0004",
                           "date_order": "2026-12-13 10:15:00", "partner_name": "Nadia", "state": "paid",
                           "amount_total": 13.5, "is_invoiced": false})"),
            Json::parse(R"({"id": 40, "name": "Shop/0040", "pos_reference": "Commande 00007-002-0003",
                           "date_order": "2026-12-13 09:02:00", "state": "invoiced", "amount_total": 240,
                           "is_invoiced": true})")};
}

// Rows run from newest to oldest, at 5, 20, 60 and 90 minutes before the given now, so their ages
// do not depend on the real clock.
std::vector<PendingOrder> BackofficeShop::journalRows(const QDateTime& now) {
    std::vector<PendingOrder> rows;
    // Fills what the four rows share; the status-specific fields are set by the caller afterwards.
    // Config 1 and session 7 are the defaults of PosFixture. Texts are read as Latin-1, so keep
    // them ASCII.
    const auto row = [&](const char* uuid, const char* reference, const char* status, double total, int minutes) {
        PendingOrder order;
        order.uuid = QString::fromLatin1(uuid);
        order.configId = 1;
        order.sessionId = 7;
        order.createdAt = now.addSecs(-60 * minutes);
        order.reference = QString::fromLatin1(reference);
        order.status = QString::fromLatin1(status);
        order.total = total;
        order.payload = Json{{"uuid", uuid}, {"name", reference}, {"lines", Json::array()}};
        return order;
    };
    PendingOrder pending = row("00000000-0000-4000-8000-000000000001", "Commande 00007-002-0006", "pending", 27.5, 5);
    pending.offline = true;
    rows.push_back(pending);
    PendingOrder conflict = row("00000000-0000-4000-8000-000000000002", "Commande 00007-002-0005", "conflict", 9, 20);
    conflict.attempts = 2;
    // The message repeats the row's own total, 9, as the first of its two figures; change them
    // together.
    conflict.lastErrorCode = QStringLiteral("CORVEL:TOTAL_MISMATCH");
    conflict.lastError = QStringLiteral("Total 9.00 differs from 9.90");
    rows.push_back(conflict);
    PendingOrder synced = row("00000000-0000-4000-8000-000000000003", "Commande 00007-002-0004", "synced", 13.5, 60);
    // Reference and total match this order's, but the uuid does not: the row keeps its own.
    synced.result = serverOrder();
    rows.push_back(synced);
    PendingOrder cancelled =
        row("00000000-0000-4000-8000-000000000004", "Commande 00007-002-0003", "cancelled", 4.2, 90);
    cancelled.lastErrorCode = QStringLiteral("REOPENED");
    rows.push_back(cancelled);
    return rows;
}

}  // namespace corvel::test
