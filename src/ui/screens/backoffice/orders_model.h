#pragma once

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/json.h"
#include "data/store/pending_order.h"
#include "printing/records/receipt_data.h"

namespace corvel {

class S;

// What the orders screen shows and decides, without widgets: the two journal tabs, the tiles of journal rows and
// server orders, a row's receipt and its support export, and which of overlapping loads may publish.
class OrdersModel {
public:
    static constexpr int64_t kJournalLimit = 300;

    struct JournalTile {
        QString chipKey;
        QColor chipColor;  // invalid: the theme's neutral colour
        QString title;
        QString subtitle;
        double amount = 0;
        bool retry = false;
        bool modify = false;
        bool correct = false;
        bool reprint = false;
    };
    struct ServerTile {
        bool invoiced = false;
        QString title;
        QString subtitle;
        double amount = 0;
    };

    // Only the latest load publishes: a load takes a ticket when it starts and may publish only while its ticket
    // is still the newest.
    uint64_t beginLoad() { return ++m_lastLoad; }
    bool isLatest(uint64_t ticket) const { return ticket == m_lastLoad; }
    // How many loads were started.
    uint64_t loads() const { return m_lastLoad; }

    void publish(QList<PendingOrder> local, std::vector<Json> server);
    // The journal changed: its list, read again on its own, replaces only the journal's part. Journal reads take
    // tickets of their own; a load of both lists takes one too, so the newest read of the journal is what shows.
    uint64_t beginJournalLoad() { return ++m_lastJournalLoad; }
    bool isLatestJournal(uint64_t ticket) const { return ticket == m_lastJournalLoad; }
    void publishJournal(QList<PendingOrder> local) {
        m_local = std::move(local);
        m_journalRead = true;
    }
    // False until the journal was read once: until then no count of it is known, not even zero.
    bool journalRead() const { return m_journalRead; }
    const QList<PendingOrder>& localOrders() const { return m_local; }
    const std::vector<Json>& serverOrders() const { return m_server; }
    // Unsynchronised rows ("pending", "conflict") and the others, each in load order.
    QList<PendingOrder> pendingRows() const;
    QList<PendingOrder> historyRows() const;

    static JournalTile journalTile(const PendingOrder& row, const S& texts);
    static ServerTile serverTile(const Json& order, const QDateTime& now, const S& texts);
    // The translated name of an Odoo order state ("paid"); an unknown state stays as the server wrote it.
    static QString stateText(const QString& state, const S& texts);
    // The printable receipt of a journal row (a reprint), none when it has none or it cannot be read.
    static std::optional<ReceiptData> receiptOf(const PendingOrder& row);
    // The line a row's details give about its state: only a refused row gets the refusal's help.
    static QString detailsHelpKey(const PendingOrder& row);
    // The translation key of a row's error code in its details.
    static QString errorKey(const QString& code);
    // The translated text of a stored error code; an unknown code gives the generic text naming it.
    static QString errorText(const QString& code, const S& texts);
    // The support export of a row: a JSON object indented by two spaces.
    static QString detailsJson(const PendingOrder& row);

private:
    uint64_t m_lastLoad = 0;
    uint64_t m_lastJournalLoad = 0;
    bool m_journalRead = false;
    QList<PendingOrder> m_local;
    std::vector<Json> m_server;
};

}  // namespace corvel
