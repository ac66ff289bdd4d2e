#pragma once

#include <QWidget>
#include <vector>

#include "ui/screens/pos/cart_toolbar_model.h"

class QHBoxLayout;
class QMenu;
class QPushButton;

namespace corvel {

class FitButton;

// The bottom row of the cart: the more-actions menu, Hold and Payment.
class CartToolbar : public QWidget {
    Q_OBJECT
public:
    explicit CartToolbar(QWidget* parent = nullptr);

    // The inputs are read again when the menu opens, so it always reflects the latest cart.
    void setInputs(const CartToolbarModel::Inputs& inputs, bool touch);

    QPushButton* holdButton() const { return m_hold; }
    QPushButton* payButton() const { return m_pay; }
    QPushButton* moreButton() const { return m_more; }
    QMenu* menu() const { return m_menu; }

    // Builds the more-actions entries into the menu (done each time it opens).
    void fill();

signals:
    void hold();
    void pay();
    // An entry of the more-actions menu: "open_price", "proforma", "sale_order", "new_product", "labels", "clear".
    void action(const QString& id);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void setKeyHeight(int height);
    // Hold and Payment share the row in proportion to their labels (CartToolbarModel::share).
    void shareRow();

    QPushButton* m_more;
    QPushButton* m_hold;
    QPushButton* m_pay;
    QHBoxLayout* m_row;
    struct Labelled {
        FitButton* key;
        QString name;
        QString hint;
    };
    std::vector<Labelled> m_shared;
    QMenu* m_menu;
    CartToolbarModel::Inputs m_inputs;
    bool m_touch = false;
};

}  // namespace corvel
