/*
 * Holds the stateless rules applied to an order the server recorded, read directly from its JSON.
 * sheetChoices produces short action strings, which choiceKey and choiceIcon map to a label and an
 * icon, so a new action has to be considered in all three. reopenPayload builds the cart's copy
 * from what is still sold, using lines() to get the usable entries. The JSON value false stands
 * for "none" throughout, and the readers treat it apart from a missing member where the difference
 * matters.
 */
#include "ui/screens/backoffice/server_order_actions.h"

#include <map>

#include "core/json_read.h"
#include "data/models/pos_bootstrap.h"
#include "ui/controls/icon_set.h"

namespace corvel {

QStringList ServerOrderActions::sheetChoices(const Json& order, bool sessionOpen, bool canInvoice) {
    QStringList choices{QStringLiteral("print:thermal"), QStringLiteral("print:a4"), QStringLiteral("print:a5"),
                        QStringLiteral("preview")};
    // A correction is resumed only while its order is in draft: once paid, a copy opened from it would be paid a
    // second time, and the server, which records the order once, would keep one of the payments.
    const std::string state = JsonRead::text(order, "state");
    // An order with no state counts as a draft. Unlike the actions below, resuming does not ask
    // for an open session.
    if (JsonRead::flag(order, "reopened") && (state.empty() || state == "draft")) {
        choices.append(QStringLiteral("resume"));
    }
    if (JsonRead::flag(order, "resettable") && sessionOpen) {
        choices.append(QStringLiteral("draft"));
    }
    if (JsonRead::flag(order, "refundable") && sessionOpen) {
        choices.append(QStringLiteral("return"));
        choices.append(QStringLiteral("modify"));
    }
    const Json* invoice = JsonRead::member(order, "invoice");
    // Only an explicit false means "not invoiced". When the member is missing nothing is known, so
    // no invoice is offered; modifyInvoices reads the same absence as invoiced.
    const bool uninvoiced = invoice != nullptr && *invoice == Json(false);
    if (uninvoiced && JsonRead::text(order, "state") != "invoiced" && canInvoice && sessionOpen) {
        choices.append(QStringLiteral("invoice"));
    }
    return choices;
}

// A print choice carries its paper type after the six characters of "print:", so "print:a4" gives
// "doc.type_a4". An unknown choice comes back unchanged.
QString ServerOrderActions::choiceKey(const QString& choice) {
    if (choice.startsWith(QStringLiteral("print:"))) {
        return QStringLiteral("doc.type_") + choice.mid(6);
    }
    static const std::map<QString, QString> keys{
        {QStringLiteral("preview"), QStringLiteral("print.preview")},
        {QStringLiteral("resume"), QStringLiteral("orders.resume_draft")},
        {QStringLiteral("draft"), QStringLiteral("orders.reset_draft")},
        {QStringLiteral("return"), QStringLiteral("orders.return_items")},
        {QStringLiteral("modify"), QStringLiteral("orders.modify")},
        {QStringLiteral("invoice"), QStringLiteral("orders.create_invoice")},
    };
    const auto it = keys.find(choice);
    return it == keys.end() ? choice : it->second;
}

int ServerOrderActions::choiceIcon(const QString& choice) {
    if (choice.startsWith(QStringLiteral("print:"))) {
        return static_cast<int>(Icon::Printer);
    }
    if (choice == QLatin1String("preview")) {
        return static_cast<int>(Icon::Receipt);
    }
    if (choice == QLatin1String("return")) {
        return static_cast<int>(Icon::Back);
    }
    if (choice == QLatin1String("invoice")) {
        return static_cast<int>(Icon::Invoice);
    }
    // Shared by "resume", "draft" and "modify", and by any choice not named above.
    return static_cast<int>(Icon::Edit);
}

bool ServerOrderActions::modifyInvoices(const Json& order) {
    const Json* invoice = JsonRead::member(order, "invoice");
    return invoice == nullptr || *invoice != Json(false);
}

// Each kept line carries its quantity less what was returned. With 3 sold for 30 in all and 1
// returned, the entry has quantity 2 and adds 30 * 2 / 3 = 20 to the expected total.
Json ServerOrderActions::reopenPayload(const Json& order, bool toInvoice) {
    Json payload = Json::object();
    const Json* partner = JsonRead::member(order, "partner");
    payload["partner_id"] =
        partner != nullptr && partner->is_object() ? partner->value("id", Json(false)) : Json(false);
    // Turns a missing or null member into false, so the payload has every one of these keys with a
    // value or an explicit "none".
    const auto orFalse = [&order](const char* key) {
        const Json* value = JsonRead::member(order, key);
        return value != nullptr && !value->is_null() ? *value : Json(false);
    };
    payload["pricelist_id"] = orFalse("pricelist_id");
    payload["fiscal_position_id"] = orFalse("fiscal_position_id");
    payload["note"] = JsonRead::text(order, "general_note");
    payload["to_invoice"] = toInvoice;
    payload["expected_total"] = orFalse("amount_total");
    Json kept = Json::array();
    // What was already returned stays returned: only the quantity still sold comes back to the cart.
    bool anyReturned = false;
    double keptTotal = 0;
    for (const Json& line : lines(order)) {
        const double qty = JsonRead::number(line, "qty");
        const double refunded = JsonRead::number(line, "refunded_qty");
        // Noted before the line can be skipped: a line of 2 with both returned leaves the cart,
        // yet the expected total must still stop being the order's own.
        anyReturned = anyReturned || refunded != 0;
        // Besides dropping rewards and spent lines, this guarantees a quantity above 0 for the
        // division below. The negated comparisons also reject a value that is not a number.
        if (JsonRead::flag(line, "is_reward_line") || !(qty > 0) || !(qty - refunded > 0)) {
            continue;
        }
        keptTotal += JsonRead::number(line, "price_subtotal_incl") * (qty - refunded) / qty;
        Json entry = Json::object();
        entry["product_id"] = line.value("product_id", Json(false));
        // An untouched quantity is copied as the server wrote it, so an integer stays an integer;
        // only a reduced one becomes a computed double.
        entry["qty"] = refunded == 0 ? line.value("qty", Json(0)) : Json(qty - refunded);
        const Json* discount = JsonRead::member(line, "discount");
        entry["discount"] = discount != nullptr && discount->is_number() ? *discount : Json(0);
        entry["price_unit"] = line.value("price_unit", Json(0));
        entry["price_manual"] = JsonRead::text(line, "price_type") == "manual";
        entry["customer_note"] = JsonRead::text(line, "customer_note");
        kept.push_back(std::move(entry));
    }
    payload["lines"] = std::move(kept);
    // With nothing returned, the order's own "amount_total" set above stands. After a return it
    // would be too much for the quantities kept, so the sum of the kept lines replaces it.
    if (anyReturned) {
        payload["expected_total"] = keptTotal;
    }
    return payload;
}

// Two lists filled in one pass and then joined keep the configured order inside each group, which
// a plain sort on the cash flag would not promise.
std::vector<PaymentMethodInfo> ServerOrderActions::refundMethods(const PosBootstrap& boot) {
    std::vector<PaymentMethodInfo> cash;
    std::vector<PaymentMethodInfo> others;
    for (const PaymentMethodInfo& method : boot.paymentMethods()) {
        if (!method.supported()) {
            continue;
        }
        (method.isCash() ? cash : others).push_back(method);
    }
    cash.insert(cash.end(), others.begin(), others.end());
    return cash;
}

// Lines with no readable id are skipped, so the result can be shorter than the input and its
// positions must not be matched to the lines. Repeated products stay repeated. Both 7 and [7,
// "Tea"] give 7.
std::vector<int64_t> ServerOrderActions::productIds(const std::vector<Json>& lines) {
    std::vector<int64_t> ids;
    for (const Json& line : lines) {
        const Json* product = JsonRead::member(line, "product_id");
        if (product == nullptr) {
            continue;
        }
        if (product->is_number_integer()) {
            ids.push_back(product->get<int64_t>());
        } else if (product->is_array() && !product->empty() && (*product)[0].is_number_integer()) {
            ids.push_back((*product)[0].get<int64_t>());
        }
    }
    return ids;
}

// A missing or malformed list gives an empty result, and entries that are not objects are dropped,
// so callers can read members directly. The lines are copies: changing one leaves the order as it
// was.
std::vector<Json> ServerOrderActions::lines(const Json& order) {
    std::vector<Json> result;
    const Json* list = JsonRead::member(order, "lines");
    if (list != nullptr && list->is_array()) {
        for (const Json& line : *list) {
            if (line.is_object()) {
                result.push_back(line);
            }
        }
    }
    return result;
}

// Missing, null and false all become empty text, which keeps the word "false" off the screen.
// Other values that are not strings are shown as their JSON, so the number 12 gives "12".
QString ServerOrderActions::text(const Json& map, const char* key) {
    const Json* value = JsonRead::member(map, key);
    if (value == nullptr || value->is_null() || *value == Json(false)) {
        return {};
    }
    return value->is_string() ? QString::fromStdString(value->get<std::string>())
                              : QString::fromStdString(value->dump());
}

QString ServerOrderActions::title(const Json& order) {
    return text(order, "name") + QStringLiteral(" — ") + text(order, "pos_reference");
}

}  // namespace corvel
