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
    QString figuresText() const;  // empty when hidden
    QString changeText() const;
    bool reprintShown() const;

    QSize minimumSizeHint() const override;

signals:
    void reprintRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    void applyScale(double scale);

    static constexpr double kSmallest = 0.35;

    QLabel* m_icon;
    QLabel* m_status;
    QLabel* m_total;
    QLabel* m_figures;
    QLabel* m_change;
    QPushButton* m_reprint;
};

}  // namespace corvel
