#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "core/json.h"

namespace corvel::sim {

// A line as a sale carries it: the product and its quantity.
using SoldLine = std::pair<int64_t, double>;

// One row of a workstation's journal as its file holds it.
struct JournalRow {
    std::string till;
    std::string uuid;
    std::string reference;
    std::string status;
    std::string mark;  // the note the simulation gave the sale's cart
    int64_t sessionId = 0;
    double total = 0;
    std::vector<SoldLine> lines;
    std::vector<std::string> cardRefs;
    bool saleOrder = false;
    // The cash the sale left in the drawer: its cash payments less the change given.
    double cashNet = 0;
};

struct Journal {
    bool readable = true;
    std::string error;
    std::vector<JournalRow> rows;
    // The sales whose receipt the till holds as owed (its "receipt.owed" marks), by uuid; none known when the marks
    // could not be read.
    std::optional<std::set<std::string>> receiptsOwed;
};

// One order (or refund, or sale order) the server holds.
struct ServerOrder {
    int64_t id = 0;
    std::string uuid;
    std::string reference;
    std::string state;
    std::string mark;
    double total = 0;
    std::vector<SoldLine> lines;
    std::vector<std::string> cardKeys;  // "<method id>|<reference>" of its terminal payments
    double cashNet = 0;                 // its cash payments, the change line (negative) included
    bool refund = false;
    bool saleOrder = false;
};

struct ServerView {
    bool up = false;
    std::vector<ServerOrder> orders;
    // The terminal's payments by "<method id>|<reference>": their status and the sale that used them.
    std::map<std::string, std::string> terminalStatus;
    std::map<std::string, std::string> terminalUsedBy;
    std::map<int64_t, std::string> sessionState;
    int cashMoves = 0;
    // How many moves the server recorded under each reason: the cashier gives each move a reason of its own.
    std::map<std::string, int> cashMovesByReason;
    // How many customers and products the server created under each name: the cashier names each after its operation.
    std::map<std::string, int> createdByName;
    Json pricingMismatches = Json::array();
    Json raw = Json::object();

    const ServerOrder* byUuid(const std::string& uuid) const {
        for (const ServerOrder& order : orders) {
            if (order.uuid == uuid) {
                return &order;
            }
        }
        return nullptr;
    }
};

// Every sale a workstation was ever seen to journal, with the last state its journal gave it.
struct LedgerSale {
    JournalRow row;
    std::set<std::string> statuses;
    // Its row lay on a page the simulation damaged before the server had it: lost with the page, not by the till.
    bool destroyed = false;
    // Every reference its rows had (a correction is journaled again under a number of its own).
    std::set<std::string> references;
    // Its receipt's owed mark may have been lost with a page of the till's values the simulation damaged.
    bool receiptMarkLost = false;
};

struct Ledger {
    std::map<std::string, LedgerSale> sales;  // by uuid

    void record(const Journal& journal) {
        if (!journal.readable) {
            return;
        }
        for (const JournalRow& row : journal.rows) {
            LedgerSale& sale = sales[row.uuid];
            sale.row = row;
            sale.statuses.insert(row.status);
            sale.references.insert(row.reference);
        }
    }
};

// What the invariants look at after one step.
struct StepView {
    std::string op;
    int step = 0;
    Json reportA = Json::object();            // the till's report after the step; empty when it did not run
    bool tillRanOp = false;                   // the step was an operation of the till A
    bool faultsActive = false;                // faults were set for the step
    std::map<std::string, Journal> journals;  // by till
    ServerView server;
    const Ledger* ledger = nullptr;
    bool endOfDay = false;
    std::map<std::string, int64_t> pendingByTill;
    // The sales a refusal (or an Odoo error) was injected on; none known when null.
    const std::set<std::string>* refusedUuids = nullptr;
    // Calls held past their time-out the server has still to act on: what it holds may change under the step.
    int delayedInFlight = 0;
    // What the tills' receipt printers printed, one job's name a line (see till_child.h); none known when null.
    const std::vector<std::string>* printed = nullptr;
    // The sales whose receipt a till told the cashier was never printed, by uuid, as its logs say: a start tells
    // the receipts owed and then holds them no longer.
    const std::set<std::string>* receiptsTold = nullptr;
};

struct Violation {
    std::string invariant;
    std::string what;
};

// The invariants of every step, and at the end of the day those of a drained queue: every one broken.
std::vector<Violation> checkStep(const StepView& view);
std::vector<Violation> checkEndOfDay(const StepView& view);

// Readers of the files and answers the invariants look at.
Journal readJournal(const std::string& till, const std::string& databasePath);
// The job names on a till's print spool.
std::vector<std::string> readSpool(const std::string& path);
// The uuids of the sales whose receipt the logs of a till's folder tell never reached the printer.
std::set<std::string> receiptsToldInLogs(const std::string& supportPath);
ServerView readServer(const Json& state);

}  // namespace corvel::sim
