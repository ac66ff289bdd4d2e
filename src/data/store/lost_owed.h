#pragma once

#include <QString>
#include <cstdint>
#include <string>
#include <vector>

#include "data/store/set_aside_rows.h"

namespace corvel {

class SqliteConnection;

// What a damaged page took that the till may still owe the server or a customer: unsent sales of a journal that could
// not be read, and saved values that recorded a debt (the cart in progress with its card payments, held sales,
// refunds in doubt, receipts owed, deleted lines to report). Each damaged file kept beside the database for support
// leaves one mark among the saved values, named after the copy. While the copy is there, the cashier of each point
// of sale is told what was lost at every start, and the sales waiting to be sent count the lost ones that may not
// have reached the server: a counter never shows fewer sales owed than the till owes. Support ends a mark by taking
// the copy away once it has dealt with it.
class LostOwed {
public:
    static constexpr const char* kPrefix = "damage.lost.";

    // A lost sale that an index of the damaged journal still named.
    struct Sale {
        std::string uuid;
        std::string reference;
        std::string status;    // empty when unknown
        int64_t configId = 0;  // 0 when unknown
    };

    struct Mark {
        std::string kept;  // the damaged file, kept as it was
        std::vector<Sale> sales;
        // Lost sales no index named: neither their point of sale nor whether they were sent is known.
        int64_t unnamedSales = 0;
        // Keys of lost saved values that recorded a debt.
        std::vector<std::string> values;
        // Saved values were lost that no index could list: any of them may have recorded a debt.
        bool valuesUnknown = false;

        bool empty() const { return sales.empty() && unnamedSales == 0 && values.empty() && !valuesUnknown; }
    };

    // Marks the lost sales of that point of sale (or of none known) known by these references as held by the server:
    // no longer owed. Rewrites the marks that changed.
    static void settleSales(SqliteConnection& c, int64_t configId, const std::vector<std::string>& references);

    // Whether a saved value's key records a debt of the till.
    static bool owes(const std::string& key);

    // Writes the mark (again, for the same copy); nothing for an empty one. Runs inside or outside a transaction.
    static void write(SqliteConnection& c, const Mark& mark);
    // Every mark whose kept copy is still there; with removeGone, the marks of copies taken away are removed. A mark
    // that cannot be read is given as unknown values lost, so that the cashier is still told.
    static std::vector<Mark> current(SqliteConnection& c, bool removeGone = false);

    // What the marks say of one point of sale, as rows set aside (what nothing ties to a point of sale goes with
    // each): the lost sales that may not have reached the server, and the lost values that recorded a debt.
    static std::vector<SetAsideRow> rows(const std::vector<Mark>& marks, int64_t configId);
    // The lost sales of that point of sale that may not have reached the server, unnamed ones included.
    static int64_t unsentSales(const std::vector<Mark>& marks, int64_t configId);
    // The same for every point of sale: what a wipe of the file would lose with it.
    static int64_t unsentSalesEverywhere(const std::vector<Mark>& marks);
    // Whether a lost value of that point of sale may have held a card payment the terminal approved: its cart in
    // progress or its held sales, or values no index could list. The server is then asked for the approved payments
    // no order holds.
    static bool cardPaymentsMayBeLost(const std::vector<Mark>& marks, int64_t configId);
    // The kept copies of the marks that may have taken a refund in doubt of that sale of that point of sale: its
    // mark among the lost values, or values no index could list.
    static std::vector<std::string> refundMayBeLost(const std::vector<Mark>& marks, int64_t configId, int64_t orderId);
};

}  // namespace corvel
