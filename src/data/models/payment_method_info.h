#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/json.h"

namespace corvel {

// A payment method of the point of sale.
class PaymentMethodInfo {
public:
    explicit PaymentMethodInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;
    // Odoo's payment method type ("pay_later", ...).
    QString type() const;
    bool isCash() const;
    bool supported() const;
    // The payment terminal, an empty name included; none when the method has no terminal.
    std::optional<QString> terminal() const;
    bool isTerminal() const { return terminal().has_value(); }
    // Decoded at each call; none when absent, empty or not valid base64.
    std::optional<QByteArray> terminalLogo() const;
    bool splitTransactions() const;
    // Paying later, or splitting the payment, needs a customer to charge.
    bool requiresCustomer() const;

private:
    Json m_data;
};

}  // namespace corvel
