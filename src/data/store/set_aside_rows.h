#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <tuple>
#include <vector>

#include "data/store/cache_events.h"

namespace corvel {

// A stored row that could not be read. It stays in the file as it is: the rest of its list is used without it.
struct SetAsideRow {
    // paymentMethod to fiscalPosition are entries of the saved point of sale (one value of the kv table); sequence
    // is a session's last receipt number, which numbering then takes from the journal. printTemplate is a stored
    // document template (keyed by its document type), printed with the default layout instead. emptiedTable is a
    // whole cache table (keyed by its name) whose damaged pages made it unreadable: it was emptied, not kept, and
    // is filled again by the next synchronisation. loginNumber is the login number saved for a session (a kv
    // value), which selling offline then takes from the journal. heldSales are the held sales of a point of sale
    // (a kv value) that a damaged page took: they are gone, and the cashier must know it. serverProduct and
    // serverStock are not stored rows but records the server sent with figures no shop can use (a price or a
    // quantity that is not a number, or out of bounds): they were not stored, and the copy held before stays.
    // lostSale, lostCart, lostRefund, lostReceipt and lostValues are what a damaged page took that the till may owe
    // (see LostOwed): a sale of the journal (keyed by its uuid when an index named it), the cart in progress with its
    // card payments, a refund in doubt, a receipt owed, or saved values whose keys are unknown (keyed by the kept
    // copy) or that listed deleted lines to report; they are in the damaged file kept beside the database.
    enum class Kind {
        sale,
        product,
        stock,
        customer,
        paymentMethod,
        tax,
        category,
        fiscalPosition,
        sequence,
        printTemplate,
        emptiedTable,
        loginNumber,
        heldSales,
        serverProduct,
        serverStock,
        lostSale,
        lostCart,
        lostRefund,
        lostReceipt,
        lostValues
    };
    Kind kind = Kind::sale;
    int64_t configId = 0;
    QString key;        // the row's key: a sale's uuid, else the record's id ("#" and its place when it has none)
    QString reference;  // a sale's reference, when its row gave one
    QString reason;     // what could not be read, for the log

    static const char* tableOf(Kind kind);
    bool operator==(const SetAsideRow&) const = default;
};

// The rows of the database that were set aside since the program started, each known once. The store fills it
// from its worker thread while reading; the interface thread takes what it has not yet told the cashier. A row
// written again (a product fetched anew) is no longer set aside.
class SetAsideRows {
public:
    // Records the row; false when it was known already.
    bool add(SetAsideRow row);
    // The rows of the point of sale not yet taken, in the order they were found; they are then known as told.
    std::vector<SetAsideRow> takeUntold(int64_t configId);
    bool holds(SetAsideRow::Kind kind, int64_t configId) const;
    // Forgets rows that were written again.
    void release(SetAsideRow::Kind kind, int64_t configId, const std::set<QString>& keys);
    // Forgets the rows of that kind that are not among keys: the value they came from was read again.
    void keepOnly(SetAsideRow::Kind kind, int64_t configId, const std::set<QString>& keys);
    std::vector<SetAsideRow> all() const;
    // How many times a cache table was emptied since the program started: a pull that saw it move lost what it
    // had written before.
    void noteEmptied() { ++m_emptied; }
    uint64_t timesEmptied() const { return m_emptied.load(); }
    // Where an emptied table is announced, from whichever thread emptied it.
    CacheEvents& events() { return m_events; }

private:
    using Id = std::tuple<int, int64_t, QString>;
    static Id idOf(const SetAsideRow& row) { return {static_cast<int>(row.kind), row.configId, row.key}; }

    mutable std::mutex m_mutex;
    std::vector<SetAsideRow> m_rows;
    std::set<Id> m_told;
    std::atomic<uint64_t> m_emptied{0};
    CacheEvents m_events;
};

}  // namespace corvel
