#pragma once

#include <QWidget>

#include "state/last_sale.h"

class QLabel;
class QPushButton;

namespace corvel {

// The card that replaces the empty cart after a sale: recorded (green) or waiting to be sent (orange) with its
// reference, the total, how it was settled (rounding, amount tendered), the change due in large green type, and
// the reprint button.
class LastSaleCard : public QWidget {
    Q_OBJECT
public:
    explicit LastSaleCard(QWidget* parent = nullptr);

    // money formats an amount in the point of sale's currency.
    void show(const LastSale& sale, const std::function<QString(double)>& money, bool reprint);

    QString statusText() const;
    QString totalText() const;
    QString figuresText() const;  // empty when the sale has none to show
    // What the sale shows; a short card may leave the figures, the status or the reprint button out for now.
    QString changeText() const;
    bool reprintShown() const;

    QSize minimumSizeHint() const override;
    // The height the total and the change need at their full size: what the cart asks for the card before its own
    // rows give way.
    int wholeHeight() const;
    // The wrapped figures would make the card ask its scroll area for their full height: it takes the room it is
    // given and fits to it instead.
    bool hasHeightForWidth() const override { return false; }
    int heightForWidth(int) const override { return -1; }

signals:
    void reprintRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    bool fits() const;
    void applyScale(double scale);
    void applyParts(int dropped);

    static constexpr double kSmallest = 0.35;
    // Below this the figures get hard to read: the card rather leaves out what the cashier can do without.
    static constexpr double kReadable = 0.6;

    QLabel* m_icon;
    QLabel* m_status;
    QLabel* m_total;
    QLabel* m_figures;
    QLabel* m_change;
    QPushButton* m_reprint;
    bool m_wantFigures = false;
    bool m_wantChange = false;
    bool m_wantReprint = false;
    int m_wholeHeight = 0;
};

}  // namespace corvel
