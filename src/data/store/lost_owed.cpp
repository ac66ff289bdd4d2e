/*
 * Keeps one JSON record per damaged file copy in the kv table and works out from those records
 * what may still be owed. write stores a Mark and current reads the stored ones back; settleSales
 * goes through both, changing matched sales to "synced" and storing the mark again. The other
 * queries take the vector that current returned and touch no database, so one read can serve
 * several questions. A named sale counts as owed until its status is settled, and one whose point
 * of sale is 0 counts for whichever point of sale is asked about.
 */
#include "data/store/lost_owed.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <optional>
#include <system_error>

#include "core/json.h"
#include "core/json_text.h"
#include "data/store/sqlite_connection.h"

namespace corvel {

namespace {

// The families of saved values that record a debt, each named after its point of sale ("held.<id>",
// "refund.doubt.<id>.<order id>").
struct Debt {
    // Ends with a dot, so that configOf finds the point of sale's digits right after it.
    const char* prefix;
    SetAsideRow::Kind kind;
};
// No prefix here begins another, so at most one entry matches a key and their order does not
// matter. A new prefix must keep to that, as debtOf takes the first match.
constexpr Debt kDebts[] = {
    {"cart.current.", SetAsideRow::Kind::lostCart},    {"held.", SetAsideRow::Kind::heldSales},
    {"refund.doubt.", SetAsideRow::Kind::lostRefund},  {"receipt.owed.", SetAsideRow::Kind::lostReceipt},
    {"deleted_lines.", SetAsideRow::Kind::lostValues},
};

// The pointer leads into the constant table, so callers may keep it; null means that the key
// records no debt.
const Debt* debtOf(const std::string& key) {
    for (const Debt& debt : kDebts) {
        if (key.starts_with(debt.prefix)) {
            return &debt;
        }
    }
    return nullptr;
}

// The point of sale a key of a debt names; 0 when it names none.
int64_t configOf(const std::string& key, const Debt& debt) {
    // The key must start with this debt's prefix, as debtOf makes sure; otherwise the digits could
    // begin past the key's end.
    const char* digits = key.data() + std::char_traits<char>::length(debt.prefix);
    const char* end = key.data() + key.size();
    int64_t configId = 0;
    const auto [stop, error] = std::from_chars(digits, end, configId);
    // The number must run to the key's end or to a dot: "refund.doubt.3.41" gives 3, while
    // "held.12x", "held.-4" and a number too large for 64 bits give 0. Callers take 0 as an
    // unknown owner and show the debt to every point of sale rather than to none.
    if (error != std::errc() || (stop != end && *stop != '.') || configId < 1) {
        return 0;
    }
    return configId;
}

std::string text(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// A missing member, a string or a fraction all read as 0, which for config_id means unknown.
int64_t integer(const Json& object, const char* name) {
    const auto found = object.find(name);
    return found != object.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

// Tolerant of single members: one of the wrong type takes its default and the rest of the mark is
// still used. Only text that is not a JSON object, or a mark without its kept path, gives none.
std::optional<LostOwed::Mark> read(const std::string& value) {
    const std::optional<Json> json = JsonText::parse(value);
    if (!json || !json->is_object()) {
        return std::nullopt;
    }
    LostOwed::Mark mark;
    mark.kept = text(*json, "kept");
    // Kept from going below zero, since unsentSales adds it to a total that a negative number
    // would lower.
    mark.unnamedSales = std::max<int64_t>(0, integer(*json, "unnamed_sales"));
    if (const auto sales = json->find("sales"); sales != json->end() && sales->is_array()) {
        for (const Json& sale : *sales) {
            if (sale.is_object()) {
                mark.sales.push_back(
                    {text(sale, "uuid"), text(sale, "reference"), text(sale, "status"), integer(sale, "config_id")});
            }
        }
    }
    if (const auto values = json->find("values"); values != json->end() && values->is_array()) {
        for (const Json& key : *values) {
            if (key.is_string()) {
                mark.values.push_back(key.get<std::string>());
            }
        }
    }
    const auto unknown = json->find("values_unknown");
    mark.valuesUnknown = unknown != json->end() && unknown->is_boolean() && unknown->get<bool>();
    // Without the path, current could not tell whether the copy is still there.
    if (mark.kept.empty()) {
        return std::nullopt;
    }
    return mark;
}

// An empty or unfamiliar status is not settled, so a sale whose state is unknown stays owed.
bool settled(const std::string& status) {
    return status == "synced" || status == "cancelled";
}

}  // namespace

// Sales are matched by reference, not by uuid, and unnamed sales are left as they are. Marks whose
// copy is gone are not returned by current, so they are neither updated nor deleted here.
void LostOwed::settleSales(SqliteConnection& c, int64_t configId, const std::vector<std::string>& references) {
    for (Mark& mark : current(c)) {
        bool changed = false;
        for (Sale& sale : mark.sales) {
            if ((sale.configId == configId || sale.configId == 0) && !settled(sale.status) &&
                std::find(references.begin(), references.end(), sale.reference) != references.end()) {
                sale.status = "synced";
                changed = true;
            }
        }
        if (changed) {
            write(c, mark);
        }
    }
}

bool LostOwed::owes(const std::string& key) {
    return debtOf(key) != nullptr;
}

void LostOwed::write(SqliteConnection& c, const Mark& mark) {
    // Returns before touching the table, so a mark stored earlier is not erased by writing an
    // empty one.
    if (mark.empty()) {
        return;
    }
    Json sales = Json::array();
    for (const Sale& sale : mark.sales) {
        Json entry = Json::object();
        entry["uuid"] = sale.uuid;
        entry["reference"] = sale.reference;
        entry["status"] = sale.status;
        entry["config_id"] = sale.configId;
        sales.push_back(std::move(entry));
    }
    Json value = Json::object();
    value["kept"] = mark.kept;
    value["sales"] = std::move(sales);
    value["unnamed_sales"] = mark.unnamedSales;
    value["values"] = mark.values;
    value["values_unknown"] = mark.valuesUnknown;
    // Only the file name goes into the key: a copy at "/data/x.db" is stored under
    // "damage.lost.x.db". The full path stays in the value, where current needs it.
    const std::string key = kPrefix + std::filesystem::path(mark.kept).filename().string();
    c.execute("INSERT OR REPLACE INTO kv (key, value) VALUES (?, ?)", {key, value.dump()});
}

std::vector<LostOwed::Mark> LostOwed::current(SqliteConnection& c, bool removeGone) {
    std::vector<Mark> marks;
    std::vector<std::string> gone;
    // GLOB compares case and the prefix holds none of its wildcards, so only keys beginning with
    // exactly this prefix match.
    const SqlRows rows = c.query("SELECT key, value FROM kv WHERE key GLOB ?", {std::string(kPrefix) + "*"});
    for (const SqlRow& row : rows) {
        const std::string key = row.at(0).toText().value_or(std::string());
        std::optional<Mark> mark = read(row.at(1).toText().value_or(std::string()));
        if (!mark) {
            // The path is unknown here, so kept gets the rest of the key and the existence check
            // is passed over. With valuesUnknown set, cardPaymentsMayBeLost answers true for every
            // point of sale.
            Mark unreadable;
            unreadable.kept = key.substr(std::char_traits<char>::length(kPrefix));
            unreadable.valuesUnknown = true;
            marks.push_back(std::move(unreadable));
            continue;
        }
        std::error_code failed;
        // exists also returns false when the check itself fails, for instance on a denied folder.
        // Only a false without an error means that the copy is gone; otherwise the mark is kept.
        if (!std::filesystem::exists(std::filesystem::path(mark->kept), failed) && !failed) {
            gone.push_back(key);
            continue;
        }
        marks.push_back(std::move(*mark));
    }
    // Without removeGone the rows stay in the table, though their marks are already left out of
    // the result.
    for (const std::string& key : gone) {
        if (!removeGone) {
            break;
        }
        c.execute("DELETE FROM kv WHERE key = ?", {key});
    }
    return marks;
}

std::vector<SetAsideRow> LostOwed::rows(const std::vector<Mark>& marks, int64_t configId) {
    std::vector<SetAsideRow> rows;
    const QString why = QStringLiteral("its page of the database was damaged; kept in ");
    for (const Mark& mark : marks) {
        const QString kept = QString::fromStdString(mark.kept);
        for (const Sale& sale : mark.sales) {
            // A sale the index says was sent or cancelled is owed nothing: the server holds it, and the log tells
            // support of its row.
            if ((sale.configId == configId || sale.configId == 0) && !settled(sale.status)) {
                // Known by its uuid, else by its reference: one row each.
                rows.push_back({SetAsideRow::Kind::lostSale, configId,
                                QString::fromStdString(sale.uuid.empty() ? sale.reference : sale.uuid),
                                QString::fromStdString(sale.reference), why + kept});
            }
        }
        // The number keeps the rows of one copy apart: two unnamed sales give the copy's path
        // followed by "#1" and "#2".
        for (int64_t i = 0; i < mark.unnamedSales; ++i) {
            rows.push_back({SetAsideRow::Kind::lostSale, configId, kept + QStringLiteral("#") + QString::number(i + 1),
                            QString(), why + kept});
        }
        for (const std::string& key : mark.values) {
            const Debt* debt = debtOf(key);
            if (!debt) {
                continue;
            }
            const int64_t owner = configOf(key, *debt);
            if (owner == configId || owner == 0) {
                rows.push_back({debt->kind, configId, QString::fromStdString(key), QString(), why + kept});
            }
        }
        // A single row stands for however many values were lost, as their keys are not known.
        if (mark.valuesUnknown) {
            rows.push_back({SetAsideRow::Kind::lostValues, configId, kept, QString(), why + kept});
        }
    }
    return rows;
}

// Unnamed sales count in full for each point of sale, so these results must not be added up. With
// two unnamed sales and one unsent sale of point of sale 0, points of sale 1 and 2 each get 3, and
// unsentSalesEverywhere also gives 3.
int64_t LostOwed::unsentSales(const std::vector<Mark>& marks, int64_t configId) {
    int64_t count = 0;
    for (const Mark& mark : marks) {
        for (const Sale& sale : mark.sales) {
            if ((sale.configId == configId || sale.configId == 0) && !settled(sale.status)) {
                ++count;
            }
        }
        count += mark.unnamedSales;
    }
    return count;
}

bool LostOwed::cardPaymentsMayBeLost(const std::vector<Mark>& marks, int64_t configId) {
    for (const Mark& mark : marks) {
        if (mark.valuesUnknown) {
            return true;
        }
        for (const std::string& key : mark.values) {
            const Debt* debt = debtOf(key);
            if (debt && (debt->kind == SetAsideRow::Kind::lostCart || debt->kind == SetAsideRow::Kind::heldSales)) {
                const int64_t owner = configOf(key, *debt);
                if (owner == configId || owner == 0) {
                    return true;
                }
            }
        }
    }
    return false;
}

// Looks for the exact key, such as "refund.doubt.3.41" for order 41 of point of sale 3. An empty
// result means that no mark can have taken it.
std::vector<std::string> LostOwed::refundMayBeLost(const std::vector<Mark>& marks, int64_t configId, int64_t orderId) {
    const std::string key = "refund.doubt." + std::to_string(configId) + "." + std::to_string(orderId);
    std::vector<std::string> kept;
    for (const Mark& mark : marks) {
        if (mark.valuesUnknown || std::find(mark.values.begin(), mark.values.end(), key) != mark.values.end()) {
            kept.push_back(mark.kept);
        }
    }
    return kept;
}

int64_t LostOwed::unsentSalesEverywhere(const std::vector<Mark>& marks) {
    int64_t count = 0;
    for (const Mark& mark : marks) {
        for (const Sale& sale : mark.sales) {
            count += settled(sale.status) ? 0 : 1;
        }
        count += mark.unnamedSales;
    }
    return count;
}

}  // namespace corvel
