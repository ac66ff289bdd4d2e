#pragma once

#include <qcoro/qcorotask.h>

#include <QList>
#include <QWidget>

#include "data/models/pos_bootstrap.h"
#include "data/orders/sale_outcome.h"
#include "ui/screens/payment/receipt_flow.h"

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace corvel {

class AppContext;
class ErrorBanner;

// The page after a checkout when the cashier chooses the document, or when the server has not confirmed the
// sale: the state of the sale, its total and change, printing in each document type, the preview and the
// official invoice; for an unconfirmed sale, Retry and a checked cancellation, and no way back to selling until
// it is settled.
class ReceiptScreen : public QWidget {
    Q_OBJECT
public:
    ReceiptScreen(AppContext& app, SaleOutcome outcome, PosBootstrap bootstrap, QWidget* parent = nullptr);
    ~ReceiptScreen() override;

    ReceiptFlow& flow() { return *m_flow; }
    QPushButton* retryButton() const { return m_retry; }
    QPushButton* checkCancelButton() const { return m_checkCancel; }
    QPushButton* newSaleButton() const { return m_newSale; }
    // What a message bar never covers: the order it names, the total and the change read aloud, the print choices
    // and New sale.
    QList<QWidget*> keptClear() const;
    QString titleText() const;
    QWidget* printChoices() const { return m_printRow; }
    // Set as the screen goes: the sale the page ended on (the recorded sale, when the one sold turned out to be a
    // copy of it); none when the sale was still unconfirmed (left to the queue, or the page closed by a change of
    // phase), and nothing was printed. Outlives the screen.
    const std::shared_ptr<std::optional<PendingOrder>>& endedOn() const { return m_endedOn; }

    QCoro::Task<void> retry();
    // "Check in Odoo and cancel", confirmed by the cashier.
    QCoro::Task<void> cancelIfAbsent() { return checkAndCancel(true); }
    // The check and cancel; ask: the cashier confirms it first (not when it is made again by itself).
    QCoro::Task<void> checkAndCancel(bool ask);
    QCoro::Task<void> officialInvoice();
    // The document printed by itself after the sale: none when the cashier chooses here.
    QCoro::Task<void> autoPrint();
    // New sale; refused while the sale is unconfirmed.
    bool leave();
    // Reads the sale's journal row again (the journal changed); a sale the queue confirmed meanwhile is printed as
    // after a retry.
    void followJournal();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build();
    void refresh();
    // Shows the big icon and the heading under the title bar only where the page has the height for them.
    void fitHeight();
    void runTask(QCoro::Task<void> task, const QString& label);
    QCoro::Task<void> follow();

    AppContext& m_app;
    PosBootstrap m_bootstrap;
    ReceiptFlow* m_flow;
    QLabel* m_titleBar;
    QLabel* m_icon;
    QLabel* m_title;
    QLabel* m_message;
    QLabel* m_total;
    QLabel* m_figures;
    QLabel* m_change;
    QLabel* m_invoice;
    ErrorBanner* m_banner;
    QPushButton* m_retry;
    QPushButton* m_checkCancel;
    QWidget* m_printRow;
    QList<QPushButton*> m_printButtons;
    QPushButton* m_officialInvoice;
    QPushButton* m_newSale;
    QWidget* m_actions;
    QLabel* m_hint;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_page = nullptr;
    QVBoxLayout* m_column = nullptr;
    bool m_following = false;
    bool m_followAgain = false;
    std::shared_ptr<std::optional<PendingOrder>> m_endedOn = std::make_shared<std::optional<PendingOrder>>();
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

// Pushes the receipt screen and completes when it has been closed: the sale it ended on, or none when the sale was
// still unconfirmed then (nothing printed, its receipt still owed).
QCoro::Task<std::optional<PendingOrder>> openReceiptScreen(QWidget* context, AppContext& app, SaleOutcome outcome,
                                                           PosBootstrap bootstrap);

}  // namespace corvel
