#pragma once

#include <qcoro/qcorotask.h>

#include <QIcon>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "data/models/partner.h"
#include "data/models/payment_method_info.h"
#include "domain/pos/perm.h"
#include "ui/screens/payment/payment_entry.h"
#include "ui/screens/payment/terminal_flow.h"

class QCheckBox;
class QLabel;
class QScrollArea;
class QPushButton;
class QVBoxLayout;

namespace corvel {

class FitButton;

class AppContext;
class ButtonProgress;
class NumericKeypad;
class StatusChip;
class WholeLinesScroll;

// The checkout step of a sale, pushed over the sale screen: the payment lines (one per method), the amount typed
// for the selected line, the customer and the invoice flag, and Validate, which runs the card terminal for its
// lines, submits the sale and hands the outcome to the sale finish. It closes by itself when the sale is done and
// cannot be left while a card already accepted by a terminal waits for the sale.
class PaymentScreen : public QWidget {
    Q_OBJECT
public:
    // Asks for a permission (the sale screen's guard); true when granted.
    using Guard = std::function<QCoro::Task<bool>(Perm perm)>;
    // Chooses the customer: none when cancelled, else the choice (which may be no customer).
    using CustomerChooser =
        std::function<QCoro::Task<std::optional<std::optional<Partner>>>(std::optional<Partner> current)>;
    // Prints a pro-forma of the cart (the sale-order screens' routine).
    using ProformaPrinter = std::function<void()>;

    PaymentScreen(AppContext& app, std::optional<PaymentMethodInfo> method = std::nullopt, QWidget* parent = nullptr);
    ~PaymentScreen() override;

    void setGuard(Guard guard) { m_guard = std::move(guard); }
    void setCustomerChooser(CustomerChooser chooser) { m_chooseCustomer = std::move(chooser); }
    void setProformaPrinter(ProformaPrinter printer) { m_proforma = std::move(printer); }
    void setTerminalTimings(TerminalTimings timings) { m_terminalTimings = timings; }

    PaymentEntry& entry() { return *m_entry; }
    bool busy() const { return m_busy; }
    QPushButton* validateButton() const { return m_validate; }
    ButtonProgress* validateProgress() const { return m_validateProgress; }
    QPushButton* backButton() const { return m_back; }
    QLabel* errorLabel() const { return m_error; }
    QString amountText(const char* role) const;

    // A key of the hardware keyboard; true when the screen used it.
    bool handleKey(const QKeyEvent& event);
    // Validation with the check of the moment.
    QCoro::Task<void> validate();
    // Back to the cart; refused (with a warning) while a card is approved.
    bool leave();
    void refresh();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void build();
    void setMethodKeyHeight(QPushButton* button, int height);
    void setValidateHeight(int height);
    // Shares the width between the three columns, then the height of the summary and of the keys' column.
    void fitColumns();
    void fitHeights();
    // The least width of what scrolls above Validate: its widest row (the keypad, the quick cash keys).
    int actionsContentLeast() const;
    void rebuildLines();
    void rebuildEntry();
    void addMethod(const PaymentMethodInfo& method);
    void setInput(const QString& text);
    QCoro::Task<void> runValidate(PaymentCheck check);
    // The card payments the sale kept unanswered from the terminal (a close or a crash in the middle): asked under
    // their own reference as the screen opens.
    QCoro::Task<void> askKeptPayments();
    // Removes a line; one sent to the terminal is first cancelled there, and stays when the terminal approved it or
    // did not confirm the cancel.
    void removeLine(const QString& uuid);
    QCoro::Task<void> cancelAndRemove(QString uuid);
    QCoro::Task<void> chooseCustomer();
    QCoro::Task<void> switchInvoice(bool on);
    bool isTop() const;
    void start(QCoro::Task<void> task, const QString& label);

    AppContext& m_app;
    std::optional<PaymentMethodInfo> m_preferred;
    std::unique_ptr<PaymentEntry> m_entry;
    bool m_busy = false;
    std::shared_ptr<const void> m_paymentHold;  // no lock or cashier switch while a card payment is under way
    bool m_opened = false;
    Guard m_guard;
    CustomerChooser m_chooseCustomer;
    ProformaPrinter m_proforma;
    TerminalTimings m_terminalTimings;

    StatusChip* m_offline = nullptr;
    QWidget* m_methodsColumn = nullptr;
    struct MethodButton {
        QPushButton* button;
        QIcon icon;
        QString name;
        QString hint;  // its function key, empty past the eighth method
    };
    std::vector<MethodButton> m_methodButtons;
    bool m_methodIcons = true;
    int m_linesOneRow = 0;  // the widest payment line on one row
    QLabel* m_keyHint = nullptr;
    bool m_wantRoundingNote = false;
    bool m_wantInvoiceHelp = false;
    bool m_wantProforma = false;
    QWidget* m_summary = nullptr;
    QWidget* m_actionsColumn = nullptr;
    QScrollArea* m_upper = nullptr;  // what scrolls above Validate
    QVBoxLayout* m_lines = nullptr;
    WholeLinesScroll* m_linesScroll = nullptr;
    QLabel* m_due = nullptr;
    QLabel* m_roundingNote = nullptr;
    QLabel* m_paid = nullptr;
    QLabel* m_remaining = nullptr;
    QLabel* m_change = nullptr;
    QLabel* m_error = nullptr;
    FitButton* m_customer = nullptr;
    QCheckBox* m_invoice = nullptr;
    QLabel* m_invoiceHelp = nullptr;
    QWidget* m_entryBox = nullptr;
    QLabel* m_amountFor = nullptr;
    NumericKeypad* m_keypad = nullptr;
    QWidget* m_chips = nullptr;
    QPushButton* m_proformaButton = nullptr;
    QPushButton* m_validate = nullptr;
    ButtonProgress* m_validateProgress = nullptr;
    QPushButton* m_back = nullptr;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes the payment screen over context's window and completes when it has closed. method: the preferred
// payment method (a quick payment with a card terminal), none from the pay key.
QCoro::Task<void> openPaymentScreen(QWidget* context, AppContext& app,
                                    std::optional<PaymentMethodInfo> method = std::nullopt,
                                    PaymentScreen::Guard guard = {});

}  // namespace corvel
