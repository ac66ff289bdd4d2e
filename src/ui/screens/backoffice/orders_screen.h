#pragma once

#include <qcoro/qcorotask.h>

#include <QWidget>
#include <memory>

#include "core/json.h"
#include "data/store/pending_order.h"
#include "domain/pos/perm.h"
#include "printing/records/receipt_data.h"
#include "ui/screens/backoffice/orders_model.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTabWidget;

namespace corvel {

class AppState;
class CorvelApi;
class BackofficeContext;
class ErrorBanner;
class IconNote;
class Navigator;
class Route;
class TileList;

// The back-office list of this workstation's journal (to synchronise, history) and of the server's orders, with
// the corrections, reprints, returns, refunds and invoices started from them. Pushed over the sale screen as a
// full page; its back button pops it.
//
//     OrdersScreen::open(nav, office);   // pushes the page, returns at once
class OrdersScreen : public QWidget {
    Q_OBJECT
public:
    explicit OrdersScreen(std::shared_ptr<BackofficeContext> office, QWidget* parent = nullptr);

    // Pushes a new orders page on nav without waiting for it. The page shares the context: it stays open over a
    // sale screen that is made again (a new look), and its flows may end after it closed.
    static Route* open(Navigator& nav, std::shared_ptr<BackofficeContext> office);

    const OrdersModel& model() const { return m_model; }
    bool loading() const { return m_loading > 0; }

    // Loads both lists; only the latest of overlapping loads publishes.
    QCoro::Task<void> _reload();
    // Reads the journal's list again (the journal changed: a sale sent, settled or cancelled), the server's list
    // kept as it is.
    QCoro::Task<void> _followJournal();
    QCoro::Task<void> _syncAll();
    QCoro::Task<void> _retry(PendingOrder row);
    QCoro::Task<void> _correct(PendingOrder row);
    QCoro::Task<void> _details(PendingOrder row);
    QCoro::Task<void> reprint(ReceiptData receipt);
    // The sheet of an order the server recorded, and the action chosen in it.
    QCoro::Task<void> _serverOrder(Json order);
    QCoro::Task<void> _resetToDraft(Json order, bool resume);
    QCoro::Task<void> _modifyRecorded(Json order);
    QCoro::Task<void> _returnItems(Json order);
    // Brings the server tab's row of an order into view, when the list holds it.
    void showServerOrder(int64_t id);

protected:
    void changeEvent(QEvent* event) override;

private:
    void build();
    void rebuildLists();
    void refreshChrome();
    void fillJournal(TileList* list, const QList<PendingOrder>& rows, bool pendingTab);
    void fillServer();
    QWidget* journalTile(const PendingOrder& row, QWidget* parent);
    QWidget* serverTile(const Json& order, const QDateTime& now, QWidget* parent);
    QPushButton* iconButton(int icon, const char* tooltipKey, QWidget* parent);
    // The page is still on its navigator (not popped or replaced).
    bool shown() const;
    // Back to the sale screen: every page above the first one is closed.
    void popToFirst();
    QString t(const char* key) const;
    // The permission, then the server: the module client to change a recorded sale with, or none (the refusal or
    // "orders.modify_online" was shown).
    QCoro::Task<std::shared_ptr<CorvelApi>> serverChangeAllowed(Perm perm);
    void start(QCoro::Task<void> task, const char* label);

    std::shared_ptr<BackofficeContext> m_office;
    OrdersModel m_model;
    std::exception_ptr m_error;
    int m_loading = 0;

    QPushButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_syncAll = nullptr;
    QPushButton* m_refresh = nullptr;
    QProgressBar* m_progress = nullptr;
    ErrorBanner* m_banner = nullptr;
    QTabWidget* m_tabs = nullptr;
    TileList* m_pendingList = nullptr;
    TileList* m_historyList = nullptr;
    TileList* m_serverList = nullptr;
    QLineEdit* m_search = nullptr;
    IconNote* m_offline = nullptr;
};

}  // namespace corvel
