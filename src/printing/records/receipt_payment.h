#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "core/json.h"

namespace corvel {

struct PaymentLine;

// The card data of a card-terminal payment: text values under text keys, in the order they came.
using CardData = std::vector<std::pair<QString, QString>>;

// One payment printed on a receipt; a payment with card data is a card payment.
struct ReceiptPayment {
    QString name;  // the payment method's name
    double amount = 0;
    std::optional<CardData> card;

    // Any JSON object as card data (null values as empty texts, other values in their JSON text form); none for
    // anything else. An empty object still marks a card payment.
    static std::optional<CardData> cardOf(const Json& value);
    // The card data the till writes for a payment line a terminal approved: "transaction_id", "card_type",
    // "network" (the card type again), "terminal" and "payment_method_id", all texts, empty when unknown.
    static CardData tillCard(const PaymentLine& line);

    // The value under a card key; empty without card or key.
    QString cardValue(const QString& key) const;

    Json toJson() const;
    static Json cardJson(const CardData& card);

    bool operator==(const ReceiptPayment&) const = default;
};

}  // namespace corvel
