#pragma once

#include <qcoro/qcorotask.h>

#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "core/alive_token.h"
#include "data/models/payment_method_info.h"
#include "domain/pos/perm.h"
#include "ui/screens/pos/pos_shortcuts.h"

class QWidget;

namespace corvel {

class AppContext;

// Which value of the selected line a dialog edits.
enum class LineEdit { qty, discount, price };

// The sale screen's actions that open a dialog or pay: editing the selected line, clearing the cart, the customer,
// reprinting the last sale, payment and one-key payment, held sales and the help. Each ends in an operation of the
// sale controller; after every wait it goes on only while the screen is still shown.
class SaleActions {
public:
    using Guard = std::function<QCoro::Task<bool>(Perm perm)>;
    // What another part of the application provides (the payment screen, the customer dialog...): an action that
    // is not wired yet says so. The method given to the payment screen is its id as text.
    using External = std::function<bool(const QString& id, const QString& argument)>;

    // The sale screen's runner of commands whose dialogs live elsewhere (the customer dialog, the payment
    // screen); the payment method is given as its id in text.
    using Runner = std::function<QCoro::Task<void>(PosCommand command, QString argument)>;

    SaleActions(QWidget* screen, AppContext& context, Guard guard);

    void setExternal(External external) { m_external = std::move(external); }
    void setRunner(Runner runner) { m_runner = std::move(runner); }

    QCoro::Task<void> editLine(LineEdit which);
    QCoro::Task<void> confirmClear();
    QCoro::Task<void> chooseCustomer();
    QCoro::Task<void> reprintLast();
    QCoro::Task<void> openPayment(std::optional<PaymentMethodInfo> method = std::nullopt);
    QCoro::Task<void> quickPay(std::optional<PaymentMethodInfo> method, std::optional<double> tendered = std::nullopt);
    QCoro::Task<void> showHeld();
    QCoro::Task<void> showHelp();

    // An action whose screen or dialog lives elsewhere: handed to the external hook, else announced as coming
    // later when labelKey names it. True when the hook took it.
    bool external(const QString& id, const QString& labelKey, const QString& argument = {});

private:
    QPointer<QWidget> m_screen;
    AppContext& m_context;
    Guard m_guard;
    External m_external;
    Runner m_runner;
    AliveToken m_alive;
};

}  // namespace corvel
