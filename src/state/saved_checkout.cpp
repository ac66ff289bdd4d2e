#include "state/saved_checkout.h"

namespace corvel {

namespace {

std::optional<int64_t> intOf(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_number_integer() ? std::optional<int64_t>(it->get<int64_t>()) : std::nullopt;
}

std::optional<QString> textOf(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_string() ? std::optional<QString>(QString::fromStdString(it->get<std::string>()))
                                              : std::nullopt;
}

bool flagOf(const Json& map, const char* key) {
    const auto it = map.find(key);
    return it != map.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<Json> SavedCheckout::toJson(const Cart& cart) {
    if (!cart.reservedSequence && cart.terminalPayments.empty()) {
        return std::nullopt;
    }
    Json saved = Json::object();
    if (cart.reservedSequence && cart.reservedSessionId && cart.reservedLoginNumber) {
        saved["reserved"] = {{"sequence", *cart.reservedSequence},
                             {"session_id", *cart.reservedSessionId},
                             {"login_number", *cart.reservedLoginNumber}};
    }
    Json payments = Json::array();
    for (const PaymentLine& line : cart.terminalPayments) {
        payments.push_back(paymentToJson(line));
    }
    saved["terminal_payments"] = std::move(payments);
    return saved;
}

void SavedCheckout::restoreInto(const Json& saved, Cart& cart) {
    if (!saved.is_object()) {
        return;
    }
    if (const auto reserved = saved.find("reserved"); reserved != saved.end() && reserved->is_object()) {
        const std::optional<int64_t> sequence = intOf(*reserved, "sequence");
        const std::optional<int64_t> session = intOf(*reserved, "session_id");
        const std::optional<int64_t> login = intOf(*reserved, "login_number");
        if (sequence && session && login) {
            cart.reservedSequence = sequence;
            cart.reservedSessionId = session;
            cart.reservedLoginNumber = login;
        }
    }
    if (const auto payments = saved.find("terminal_payments"); payments != saved.end() && payments->is_array()) {
        for (const Json& entry : *payments) {
            if (std::optional<PaymentLine> line = paymentFromJson(entry)) {
                cart.terminalPayments.push_back(std::move(*line));
            }
        }
    }
}

Json SavedCheckout::paymentToJson(const PaymentLine& line) {
    Json entry = {{"uuid", line.uuid.toStdString()},
                  {"method", line.method.data()},
                  {"amount", line.amount},
                  {"approved", line.approved},
                  {"sent", line.terminalSent}};
    if (line.terminalRef) {
        entry["terminal_ref"] = line.terminalRef->toStdString();
    }
    if (line.transactionId) {
        entry["transaction_id"] = line.transactionId->toStdString();
    }
    if (line.cardType) {
        entry["card_type"] = line.cardType->toStdString();
    }
    return entry;
}

std::optional<PaymentLine> SavedCheckout::paymentFromJson(const Json& entry) {
    if (!entry.is_object()) {
        return std::nullopt;
    }
    const auto method = entry.find("method");
    const auto amount = entry.find("amount");
    const std::optional<QString> reference = textOf(entry, "terminal_ref");
    if (method == entry.end() || !method->is_object() || !intOf(*method, "id") || amount == entry.end() ||
        !amount->is_number() || !reference || reference->isEmpty()) {
        return std::nullopt;
    }
    PaymentLine line(PaymentMethodInfo(*method), amount->get<double>());
    if (const std::optional<QString> uuid = textOf(entry, "uuid"); uuid && !uuid->isEmpty()) {
        line.uuid = *uuid;
    }
    line.terminalRef = reference;
    line.approved = flagOf(entry, "approved");
    line.terminalSent = flagOf(entry, "sent");
    line.transactionId = textOf(entry, "transaction_id");
    line.cardType = textOf(entry, "card_type");
    return line;
}

}  // namespace corvel
