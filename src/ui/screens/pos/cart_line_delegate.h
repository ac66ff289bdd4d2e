#pragma once

#include <QStyledItemDelegate>

namespace corvel {

// Draws one row of the cart: the name (red for a return), the detail line and the amount; the selected row as a
// raised card with a marker and a thick accent edge on the start side.
class CartLineDelegate : public QStyledItemDelegate {
public:
    enum Role {
        titleRole = Qt::UserRole + 10,
        detailRole,
        amountRole,
        returnRole,
        selectedRole,
        rewardRole,
        costRole,  // the row leaves room under its detail line for the cost chip
    };

    explicit CartLineDelegate(bool touch, QObject* parent = nullptr) : QStyledItemDelegate(parent), m_touch(touch) {}
    void setTouch(bool touch) { m_touch = touch; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    bool m_touch;
};

}  // namespace corvel
