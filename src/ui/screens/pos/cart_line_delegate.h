#pragma once

#include <QStyledItemDelegate>

namespace corvel {

class Theme;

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
    bool touch() const { return m_touch; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The height of a row whose name holds on one line; a longer name or the cost chip make it taller.
    static int rowHeight(const Theme& theme, bool touch);
    // The height of the row at index in a list whose rows are rowWidth wide: a plan made before the list has its
    // final width measures its rows at the width they will have.
    int heightAt(const Theme& theme, const QModelIndex& index, int rowWidth, Qt::LayoutDirection direction) const;

private:
    // Where the name and detail, and where the amount, go across a row.
    struct Columns {
        QRect text;
        QRect amount;
    };
    Columns columns(const Theme& theme, const QRect& row, bool selected, const QString& amount, bool rtl) const;
    int textHeight(const Theme& theme, const QModelIndex& index, int textWidth) const;
    QFont titleFont(const Theme& theme, bool selected) const;
    QFont amountFont(const Theme& theme, bool selected) const;
    int padding(const Theme& theme) const;

    bool m_touch;
};

}  // namespace corvel
