#pragma once

#include <qcoro/qcorotask.h>

#include <vector>

#include "data/models/product.h"
#include "ui/controls/dialog_card.h"
#include "ui/screens/pos/open_price_entry.h"

class QComboBox;
class QLabel;
class QLineEdit;

namespace corvel {

class AppContext;
class NumericKeypad;

// The direct-price dialog: one of the point of sale's open-price products, an optional name, a typed price (which
// may be negative) and a quantity, added to the sale as one line.
class OpenPriceDialog : public DialogCard {
    Q_OBJECT
public:
    OpenPriceDialog(AppContext& app, std::vector<Product> products, QWidget* parent = nullptr);

    // Checks the permission, finds the products and opens the dialog (or has the sale screen explain why not);
    // completes when it closed.
    static QCoro::Task<void> show(QWidget* context, AppContext& app);

    QComboBox* productBox() const { return m_productBox; }
    QLineEdit* priceField() const { return m_price; }
    QLineEdit* descriptionField() const { return m_description; }
    QLineEdit* qtyField() const { return m_qty; }
    NumericKeypad* keypad() const { return m_keypad; }
    QLabel* errorLabel() const { return m_error; }
    const OpenPriceEntry& entry() const { return m_entry; }
    void submit();

    // The keypad's width in design pixels where the card has its design width, and its least in pixels (three keys
    // a finger takes with their gaps).
    static constexpr int kKeypadWidth = 300;
    static constexpr int kKeypadLeast = 3 * 64 + 2 * 8;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void keypadChanged(const QString& text);
    void redrawKeypad();
    void showError();

    AppContext& m_app;
    std::vector<Product> m_products;
    size_t m_chosen = 0;
    OpenPriceEntry m_entry;
    bool m_submitting = false;
    QComboBox* m_productBox = nullptr;
    QLineEdit* m_price;
    QLabel* m_error;
    QLineEdit* m_description;
    QLineEdit* m_qty;
    QLabel* m_keypadLabel;
    NumericKeypad* m_keypad;
};

inline QCoro::Task<void> showOpenPriceDialog(QWidget* context, AppContext& app) {
    return OpenPriceDialog::show(context, app);
}

}  // namespace corvel
