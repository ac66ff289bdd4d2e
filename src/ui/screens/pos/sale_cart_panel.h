#pragma once

#include <QWidget>

#include "data/models/pos_bootstrap.h"
#include "state/pos_state.h"

class QLabel;
class QListWidget;
class QPushButton;

namespace corvel {

// The right-hand column of the sale screen, 440 px wide on the panel colour: the customer, the cart lines with the
// selected one marked, the total and the way to payment.
class SaleCartPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 440;

    explicit SaleCartPanel(QWidget* parent = nullptr);

    void setState(const PosState& state, const PosBootstrap* boot, bool canSell);

    int lineCount() const;

signals:
    void chooseCustomer();
    void openPayment();
    void lineChosen(const QString& uuid);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPushButton* m_customer;
    QListWidget* m_lines;
    QLabel* m_empty;
    QLabel* m_totalLabel;
    QLabel* m_total;
    QPushButton* m_pay;
};

}  // namespace corvel
