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
    // The more-actions key's width with its label, and with its icon only (design pixels); a finger's at least.
    static constexpr int kMoreWidth = 104;
    static constexpr int kMoreIconWidth = 48;
    static constexpr int kFinger = 44;
    QMenu* menu() const { return m_menu; }

    // Builds the more-actions entries into the menu (done each time it opens).
    void fill();
    // The sale screen's category bar folded away: the menu offers the categories.
    void setCategoriesFolded(bool folded) { m_categoriesFolded = folded; }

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
    bool m_categoriesFolded = false;
};

}  // namespace corvel
