// The deleted-line log of the sale controller: one entry per line and period, removals at once.

#include <gtest/gtest.h>

#include "support/app/sale_till.h"

namespace corvel::test {
namespace {

// One log entry cut down to the four fields that the tests compare. Leaving out identifiers and
// timestamps lets a case state its expected entries as plain literals.
struct Seen {
    std::string type;
    double before;
    double after;
    double qty;
};

// Flattens the reports into one list in the order they arrived. How the entries were grouped into
// reports is lost, so tests that care about grouping check the size of till.deleted separately.
std::vector<Seen> seen(const std::vector<std::vector<Json>>& reports) {
    std::vector<Seen> all;
    for (const std::vector<Json>& report : reports) {
        for (const Json& e : report) {
            all.push_back({e["deletion_type"], e["qty_before"], e["qty_after"], e["qty"]});
        }
    }
    return all;
}

// Exact comparison of doubles is enough here because the quantities are small whole numbers.
bool operator==(const Seen& a, const Seen& b) {
    return a.type == b.type && a.before == b.before && a.after == b.after && a.qty == b.qty;
}

// GoogleTest finds this overload by argument-dependent lookup and uses it in failure messages, so
// a mismatch reads like "qty_decreased 5->3 (2)" instead of a byte dump.
void PrintTo(const Seen& s, std::ostream* os) {
    *os << s.type << ' ' << s.before << "->" << s.after << " (" << s.qty << ')';
}

TEST(PosDeletedLines, OneEntryPerLineAndPeriod) {
    using Steps = std::function<void(PosController&, const QString&)>;
    struct Case {
        const char* name;
        Steps steps;
        size_t reportsAtOnce;  // before the 3 s are over
        std::vector<Seen> entries;
    };
    // Each case starts from one line of quantity 5. The last one goes to -2, yet its entry stops
    // at 0 with qty 5, not 7: only the part that was sold counts as taken away.
    const std::vector<Case> cases{
        {"5 -> 3 -> 1",
         [](PosController& p, const QString& l) {
             p.setQty(l, 3);
             p.setQty(l, 1);
         },
         0,
         {{"qty_decreased", 5, 1, 4}}},
        {"5 -> 3 -> 5",
         [](PosController& p, const QString& l) {
             // Back at the starting quantity there is no net reduction, so the period ends without
             // an entry.
             p.setQty(l, 3);
             p.setQty(l, 5);
         },
         0,
         {}},
        {"5 -> 3 then removed",
         [](PosController& p, const QString& l) {
             // The removal reports 5, the quantity before the period began, and takes the place of
             // the waiting reduction. Reporting both would count the two units from 5 to 3 twice.
             p.setQty(l, 3);
             p.removeLine(l);
         },
         1,
         {{"line_deleted", 5, 0, 5}}},
        {"5 -> 0", [](PosController& p, const QString& l) { p.setQty(l, 0); }, 1, {{"line_deleted", 5, 0, 5}}},
        {"minus twice",
         [](PosController& p, const QString& l) {
             p.increment(l, -1);
             p.increment(l, -1);
         },
         0,
         {{"qty_decreased", 5, 3, 2}}},
        {"increased", [](PosController& p, const QString& l) { p.setQty(l, 8); }, 0, {}},
        {"turned into a return",
         [](PosController& p, const QString& l) {
             // Alone, this step would leave a reduction from 5 to 2; turning the line into a
             // return withdraws it.
             p.setQty(l, 2);
             p.toggleReturn(l);
         },
         0,
         {}},
        {"reduced to a return",
         [](PosController& p, const QString& l) { p.setQty(l, -2); },
         0,
         {{"qty_decreased", 5, 0, 5}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh till for each case keeps reports and waiting reductions from leaking into the
        // next one.
        SaleTill till;
        till.start();
        PosController& pos = till.pos();
        pos.addProduct(till.productById(2), 5);
        c.steps(pos, till.lineAt(0));
        // Must come before the tick, since afterwards an immediate report could not be told from a
        // delayed one.
        EXPECT_EQ(till.deleted.size(), c.reportsAtOnce);
        // Calling the tick directly ends the period without a real wait. Cases that leave nothing
        // waiting skip it.
        if (pos.deletedLinesWaiting()) {
            pos.deletedLinesTick();  // the 3 s after the last change are over
        }
        EXPECT_FALSE(pos.deletedLinesWaiting());
        EXPECT_EQ(seen(till.deleted), c.entries);
    }
}

TEST(PosDeletedLines, EntryCarriesTheTillTheOrderAndTheAmounts) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(5), 3);
    pos.addProduct(till.productById(2), 1);
    pos.setNote(till.lineAt(0), QStringLiteral("parfum citron"));
    pos.setPartner(till.partner(8));
    pos._cart().editName = QStringLiteral("Shop/0042");
    pos._cart().editUuid = QStringLiteral("uuid-42");
    pos.removeLine(till.lineAt(0));
    ASSERT_EQ(till.deleted.size(), 1u);
    // A copy, because client_uuid is erased from it below while the logged entry is still read for
    // its line_uuid.
    Json entry = till.deleted[0][0];
    // The value differs from run to run, so only its length is checked: 36 characters, the text
    // form of a UUID with hyphens.
    EXPECT_EQ(entry["client_uuid"].get<std::string>().size(), 36u);
    entry.erase("client_uuid");
    // The expected line_uuid is taken from the entry itself, so this comparison proves that the
    // field is present as a string, not that it names the right line. The subtotals come from 3 *
    // 0.125 = 0.375, which binary doubles hold exactly, so it is a true half case.
    EXPECT_EQ(entry, Json::parse(R"({"deletion_type": "line_deleted", "deletion_datetime": "2027-01-15 08:00:00",
        "session_id": 7, "cashier_id": null, "cashier_name": "Administrateur", "order_ref": "Shop/0042",
        "order_uuid": "uuid-42", "partner_id": 8, "line_uuid": ")" +
                                 till.deleted[0][0]["line_uuid"].get<std::string>() +
                                 R"(", "product_id": 5, "product_name": "Savon", "qty": 3.0, "qty_before": 3.0,
        "qty_after": 0.0, "price_unit": 0.125, "discount": 0.0, "price_subtotal": 0.38, "price_subtotal_incl": 0.38,
        "customer_note": "parfum citron"})"))
        << "0.375 rounds half away from zero";
}

TEST(PosDeletedLines, ACashiersClearReportsEveryLineAtOnce) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(1), 2);
    pos.addProduct(till.productById(2), 5);
    pos.addProduct(till.productById(5), 1);
    pos.addProduct(till.productById(3), -1);  // a return is not reported
    pos.setPartner(till.partner(7));
    pos.setQty(till.lineAt(1), 4);  // a reduction waiting for its 3 s
    pos.clearCartByUser();
    EXPECT_TRUE(till.cart().isEmpty());
    EXPECT_FALSE(pos.deletedLinesWaiting());
    // One report holds all three entries. The reduced line comes first, ahead of the line added
    // before it.
    ASSERT_EQ(till.deleted.size(), 1u);
    EXPECT_EQ(seen(till.deleted),
              (std::vector<Seen>{{"order_deleted", 5, 0, 5}, {"order_deleted", 2, 0, 2}, {"order_deleted", 1, 0, 1}}))
        << "the line reduced before keeps its first quantity";
    for (const Json& e : till.deleted[0]) {
        EXPECT_EQ(e["partner_id"], 7);
        EXPECT_EQ(e["order_ref"], "");
    }

    // Emptied any other way: no entry.
    pos.addProduct(till.productById(2), 2);
    pos.clearCart();
    pos.addProduct(till.productById(2), 2);
    pos.holdCurrent();
    pos.recall(till.state().held()[0].id());
    // Still the single report from the clear above: neither clearCart nor holding and recalling
    // added one.
    EXPECT_EQ(till.deleted.size(), 1u);
}

TEST(PosDeletedLines, AWaitingReductionIsReportedBeforeTheCartChangesHands) {
    SaleTill till;
    till.start();
    PosController& pos = till.pos();
    pos.addProduct(till.productById(2), 5);
    pos.setQty(till.lineAt(0), 3);
    // Shows that nothing has been reported yet, so the entry found after holdCurrent comes from
    // that call and not from a tick.
    ASSERT_TRUE(pos.deletedLinesWaiting());
    pos.holdCurrent();
    EXPECT_EQ(seen(till.deleted), (std::vector<Seen>{{"qty_decreased", 5, 3, 2}}));
    EXPECT_FALSE(pos.deletedLinesWaiting());

    pos.recall(till.state().held()[0].id());
    pos.setQty(till.lineAt(0), 1);
    pos.dispose();
    EXPECT_FALSE(pos.deletedLinesWaiting()) << "a reduction still waiting at the end is not reported";
    // The one report is the one made by holdCurrent; the change from 3 to 1 after the recall adds
    // none.
    EXPECT_EQ(till.deleted.size(), 1u);
}

}  // namespace
}  // namespace corvel::test
