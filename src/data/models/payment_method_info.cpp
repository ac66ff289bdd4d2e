/*
 * Reads a payment method's fields from the stored JSON at each call, and derives from them whether
 * it uses a terminal and whether it needs a customer.
 */
#include "data/models/payment_method_info.h"

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

int64_t PaymentMethodInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString PaymentMethodInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

QString PaymentMethodInfo::type() const {
    return JsonRead::qtext(m_data, "type");
}

bool PaymentMethodInfo::isCash() const {
    return JsonRead::flag(m_data, "is_cash_count");
}

bool PaymentMethodInfo::supported() const {
    return JsonRead::flagDefaultTrue(m_data, "supported");
}

std::optional<QString> PaymentMethodInfo::terminal() const {
    // Only a text counts as a terminal: null, false or a missing member gives none, which makes
    // isTerminal() false.
    const Json* value = JsonRead::member(m_data, "terminal");
    if (!value || !value->is_string()) {
        return std::nullopt;
    }
    return QString::fromStdString(value->get_ref<const std::string&>());
}

std::optional<QByteArray> PaymentMethodInfo::terminalLogo() const {
    const Json* value = JsonRead::member(m_data, "terminal_logo");
    return value ? RecordRead::base64Bytes(*value) : std::nullopt;
}

bool PaymentMethodInfo::splitTransactions() const {
    return JsonRead::flag(m_data, "split_transactions");
}

bool PaymentMethodInfo::requiresCustomer() const {
    // Either condition is enough: a method of another type still needs a customer when
    // "split_transactions" is set.
    return JsonRead::text(m_data, "type") == "pay_later" || splitTransactions();
}

}  // namespace corvel
