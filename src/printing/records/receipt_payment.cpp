/*
 * Turns card data between JSON and lists of text pairs, and builds it for payments approved on the
 * till. The presence of `card`, not its content, marks a card payment, so the code keeps an empty
 * card distinct from none on the way out and back.
 */
#include "printing/records/receipt_payment.h"

#include "core/json_read.h"
#include "domain/pos/payment_line.h"

namespace corvel {

std::optional<CardData> ReceiptPayment::cardOf(const Json& value) {
    if (!value.is_object()) {
        return std::nullopt;
    }
    CardData card;
    for (const auto& [key, entry] : value.items()) {
        QString text;
        if (entry.is_string()) {
            // Strings are taken as they are, since dump would put quotes around them. The number
            // 42 becomes "42" and true becomes "true"; null leaves the text empty.
            text = QString::fromStdString(entry.get<std::string>());
        } else if (!entry.is_null()) {
            text = QString::fromStdString(entry.dump());
        }
        card.emplace_back(QString::fromStdString(key), text);
    }
    return card;
}

CardData ReceiptPayment::tillCard(const PaymentLine& line) {
    const Json& method = line.method.data();
    const QString cardType = line.cardType.value_or(QString());
    const auto methodId = JsonRead::refId(method, "id");
    return {
        {QStringLiteral("transaction_id"), line.transactionId.value_or(QString())},
        {QStringLiteral("card_type"), cardType},
        {QStringLiteral("network"), cardType},
        {QStringLiteral("terminal"), JsonRead::qtext(method, "terminal")},
        {QStringLiteral("payment_method_id"), methodId ? QString::number(*methodId) : QString()},
    };
}

QString ReceiptPayment::cardValue(const QString& key) const {
    if (card) {
        for (const auto& [k, v] : *card) {
            if (k == key) {
                return v;
            }
        }
    }
    return {};
}

Json ReceiptPayment::cardJson(const CardData& card) {
    Json j = Json::object();
    for (const auto& [key, value] : card) {
        j[key.toStdString()] = value.toStdString();
    }
    return j;
}

Json ReceiptPayment::toJson() const {
    Json j = Json::object();
    j["name"] = name.toStdString();
    j["amount"] = amount;
    // The key is left out when there is no card. An empty card is written as an empty object,
    // which cardOf reads back as a card.
    if (card) {
        j["card"] = cardJson(*card);
    }
    return j;
}

}  // namespace corvel
