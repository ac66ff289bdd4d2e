/*
 * Computes the taxes and totals of an order from the data set's tax records. price() orders each
 * line's taxes with sorted(), has lineTaxes() work out amounts and bases for the discounted price,
 * then sums them per tax over all lines before rounding the order's totals and tax groups. Taxes
 * are either included in the price, and taken out of it, or excluded, and added on top; one tax's
 * amount can shift the base of others. mapped() and discountTaxIds() only prepare lists of tax
 * ids, and price() does not call them.
 */
#include "fake_tax_pricing.h"

#include <algorithm>
#include <map>
#include <string>

#include "core/float_round.h"

namespace corvel::fake {

namespace {

// A missing key, or a value that is not a boolean, counts as false.
bool isTrue(const Json& tax, const char* key) {
    return tax.value(key, Json(false)) == true;
}

std::string typeOf(const Json& tax) {
    return tax.value("amount_type", std::string());
}

double rateOf(const Json& tax) {
    return tax.value("amount", 0.0);
}

// A tax without a sequence counts as 1, and the id settles ties, so the order does not depend on
// how the ids were listed.
bool before(const Json* a, const Json* b) {
    const int64_t sa = a->value("sequence", int64_t{1});
    const int64_t sb = b->value("sequence", int64_t{1});
    return sa != sb ? sa < sb : (*a)["id"].get<int64_t>() < (*b)["id"].get<int64_t>();
}

// One tax while a line is computed.
struct Work {
    const Json* tax = nullptr;
    bool included = false;
    std::vector<size_t> batch;  // the taxes computed together with this one
    bool done = false;
    double amount = 0;
    // The two extras differ once a tax is done: later amounts can still move the base it reports,
    // but no longer the one it was computed on.
    double extraForTax = 0;   // what earlier amounts add to the base this tax is computed on
    double extraForBase = 0;  // what they add to the base it reports
};

}  // namespace

// The rounding step falls back to 0.01. Any method other than "round_per_line" leaves line amounts
// unrounded until price() totals them.
FakeTaxPricing::FakeTaxPricing(const FakeDataSet& data)
    : m_data(data),
      m_step(data.currency().value("rounding", 0.01)),
      m_roundPerLine(data.company().value("tax_calculation_rounding_method", std::string()) == "round_per_line") {}

double FakeTaxPricing::round(double v) const {
    return floatRound(v, m_step);
}

// A tax named in the map is replaced by the taxes listed there, and by none if that list is empty;
// the others stay. With {"3": [5]}, taxes 3 and 4 become 5 and 4.
std::vector<int64_t> FakeTaxPricing::mapped(const Json& taxIds, const Json& fiscalPosition) {
    std::vector<int64_t> out;
    const Json* map =
        fiscalPosition.is_object() && fiscalPosition.contains("tax_map") ? &fiscalPosition["tax_map"] : nullptr;
    for (const auto& t : taxIds) {
        const std::string key = std::to_string(t.get<int64_t>());
        if (map && map->contains(key)) {
            for (const auto& r : (*map)[key])
                out.push_back(r.get<int64_t>());
        } else {
            out.push_back(t.get<int64_t>());
        }
    }
    return out;
}

// Turns ids into tax records in computing order. Unknown ids are skipped, a group gives way to its
// own sorted children at its place, and a tax reached twice is kept only the first time.
std::vector<const Json*> FakeTaxPricing::sorted(const std::vector<int64_t>& ids) const {
    std::vector<const Json*> taxes;
    for (int64_t id : ids) {
        if (const Json* t = m_data.tax(id))
            taxes.push_back(t);
    }
    std::stable_sort(taxes.begin(), taxes.end(), before);
    std::vector<const Json*> order;
    const auto add = [&order](const Json* t) {
        if (std::none_of(order.begin(), order.end(), [t](const Json* o) { return (*o)["id"] == (*t)["id"]; }))
            order.push_back(t);
    };
    for (const Json* t : taxes) {
        if (typeOf(*t) != "group") {
            add(t);
            continue;
        }
        std::vector<const Json*> children;
        for (const auto& c : t->value("children_tax_ids", Json::array())) {
            if (const Json* child = m_data.tax(c.get<int64_t>()))
                children.push_back(child);
        }
        std::stable_sort(children.begin(), children.end(), before);
        for (const Json* child : children)
            add(child);
    }
    return order;
}

// Leaves out fixed-amount taxes. A group may contain one, so lists with a group are expanded
// through sorted() as well; a list with neither comes back unchanged, in its own order.
std::vector<int64_t> FakeTaxPricing::discountTaxIds(const std::vector<int64_t>& taxIds) const {
    const bool plain = std::none_of(taxIds.begin(), taxIds.end(), [this](int64_t id) {
        const Json* t = m_data.tax(id);
        return t && (typeOf(*t) == "fixed" || typeOf(*t) == "group");
    });
    if (plain)
        return taxIds;
    std::vector<int64_t> out;
    for (const Json* t : sorted(taxIds)) {
        if (typeOf(*t) != "fixed")
            out.push_back((*t)["id"].get<int64_t>());
    }
    return out;
}

// Prices one unit without discount and reads the tax-included total of that single line.
double FakeTaxPricing::lineTotal(const std::vector<int64_t>& taxIds, double priceUnit) const {
    return price({Line{priceUnit, 1, 0, taxIds}})["lines"][0]["price_subtotal_incl"].get<double>();
}

// Works in passes whose order matters: group the taxes into batches, compute fixed amounts, then
// included taxes from last to first, then excluded ones from first to last, and finally derive the
// base each tax reports. The taxes must come from sorted(), since their position decides which tax
// can affect which.
FakeTaxPricing::LineResult FakeTaxPricing::lineTaxes(const std::vector<const Json*>& taxes, double priceUnit,
                                                     double qty) const {
    const size_t n = taxes.size();
    std::vector<Work> work(n);
    for (size_t i = 0; i < n; ++i) {
        work[i].tax = taxes[i];
        work[i].included = isTrue(*taxes[i], "price_include");
    }
    // Batches, walked from the last tax: a tax joins the batch of the one after it when both are alike.
    {
        std::vector<size_t> current;
        bool nextIsBaseAffected = false;
        const auto close = [&] {
            for (size_t m : current)
                work[m].batch = current;
            current.clear();
        };
        for (size_t k = n; k-- > 0;) {
            const Json& t = *taxes[k];
            if (!current.empty()) {
                const Json& head = *taxes[current.front()];
                // Besides type and inclusion, the include_base_amount flags must agree. Two taxes
                // that feed their amount into later bases stay apart when the later one is
                // affected by it, because the second is then computed on top of the first.
                const bool alike = typeOf(t) == typeOf(head) && work[k].included == work[current.front()].included &&
                                   isTrue(t, "include_base_amount") == isTrue(head, "include_base_amount") &&
                                   !(isTrue(t, "include_base_amount") && nextIsBaseAffected);
                if (!alike)
                    close();
            }
            nextIsBaseAffected = t.value("is_base_affected", Json(true)) != false;
            current.push_back(k);
        }
        close();
    }
    const auto inBatch = [&work](size_t i, size_t j) {
        return std::find(work[i].batch.begin(), work[i].batch.end(), j) != work[i].batch.end();
    };
    // A finished tax keeps its amount; only its reported base still moves.
    const auto give = [&work](size_t j, double v) {
        if (!work[j].done)
            work[j].extraForTax += v;
        work[j].extraForBase += v;
    };
    double rawBase = qty * priceUnit;
    if (m_roundPerLine)
        rawBase = round(rawBase);

    // Records a tax's amount and passes it on to the bases of taxes outside its batch. Members of
    // a batch never shift one another, so they are computed on the same base.
    const auto set = [&](size_t i, double value) {
        Work& w = work[i];
        w.done = true;
        w.amount = m_roundPerLine ? round(value) : value;
        const Json& t = *w.tax;
        const bool includeBase = isTrue(t, "include_base_amount");
        // The taxes after this one's batch, then those before it.
        std::vector<size_t> after, prior;
        // Both loops stop at the first batch member they meet, which works because batches are
        // contiguous: with four taxes and the batch {1, 2}, after is {3} and prior is {0}.
        for (size_t j = n; j-- > 0 && !inBatch(i, j);)
            after.push_back(j);
        for (size_t j = 0; j < n && !inBatch(i, j); ++j)
            prior.push_back(j);
        // An included amount is part of the price, so it comes out of the other bases. With 110 at
        // 10% included, a later tax is computed on 100, or on the full 110 when this tax enters
        // later bases and that one is affected.
        if (w.included) {
            for (size_t j : after) {
                if (!includeBase || taxes[j]->value("is_base_affected", Json(true)) == false)
                    give(j, -w.amount);
            }
            for (size_t j : prior)
                give(j, -w.amount);
        } else if (includeBase) {
            for (size_t j : after) {
                if (taxes[j]->value("is_base_affected", Json(true)) != false)
                    give(j, w.amount);
            }
        }
    };
    const auto batchRate = [&](size_t i) {
        double sum = 0;
        for (size_t m : work[i].batch)
            sum += rateOf(*taxes[m]);
        return sum / 100.0;
    };

    // Fixed amounts first, since they may enter the base an included tax is taken out of.
    for (size_t i = n; i-- > 0;) {
        // The amount is per unit and follows the sign of price and quantity: 3 units at 0.10 give
        // 0.30, or -0.30 with a negative price.
        if (!work[i].done && typeOf(*taxes[i]) == "fixed")
            set(i, (priceUnit < 0 ? -1.0 : 1.0) * qty * rateOf(*taxes[i]));
    }
    // Last to first, because each included amount is taken out of the bases of the taxes before
    // it.
    for (size_t i = n; i-- > 0;) {
        if (work[i].done || !work[i].included)
            continue;
        const double base = rawBase + work[i].extraForTax;
        const std::string type = typeOf(*taxes[i]);
        if (type == "percent") {
            // The whole batch is taken out at once: 115 with included 10% and 5% gives the factor
            // 1 / 1.15 and amounts of 10 and 5. A total of -100% would divide by zero, so the
            // factor is 0 there.
            const double total = batchRate(i);
            const double factor = total == -1 ? 0.0 : 1.0 / (1.0 + total);
            set(i, base * factor * rateOf(*taxes[i]) / 100.0);
        } else if (type == "division") {
            set(i, base * rateOf(*taxes[i]) / 100.0);
        }
    }
    // First to last, because an earlier amount may have to be added to the base of a later tax.
    for (size_t i = 0; i < n; ++i) {
        if (work[i].done || work[i].included)
            continue;
        const double base = rawBase + work[i].extraForTax;
        const std::string type = typeOf(*taxes[i]);
        if (type == "percent") {
            set(i, base * rateOf(*taxes[i]) / 100.0);
        } else if (type == "division") {
            // A division tax is a share of the price with tax: 10% on 90 gives 90 * 0.1 / 0.9 =
            // 10, which is 10% of 100. At a total of 100% the divisor is 1 instead of 0.
            const double total = batchRate(i);
            set(i, base * rateOf(*taxes[i]) / 100.0 / (total == 1 ? 1.0 : 1.0 - total));
        }
    }

    LineResult result;
    for (size_t i = 0; i < n; ++i) {
        // A tax whose type no pass handles has no amount and is left out of the result.
        if (!work[i].done)
            continue;
        double base = rawBase + work[i].extraForBase;
        // The base of an included tax still contains its batch's amounts, its own among them; in
        // the 115 example both taxes report 115 - 10 - 5 = 100.
        if (work[i].included) {
            for (size_t m : work[i].batch)
                base -= work[m].done ? work[m].amount : 0.0;
        }
        result.taxes.push_back({taxes[i], work[i].amount, base});
    }
    result.totalExcluded = result.taxes.empty() ? rawBase : result.taxes.front().base;
    return result;
}

// Line results are rounded one by one for display, while the order's totals come from the
// unrounded sums per tax, so the lines need not add up to the total exactly.
Json FakeTaxPricing::price(const std::vector<Line>& lines) const {
    struct Key {
        const Json* tax;
        bool included;
        double amount = 0, base = 0;  // summed over the lines, unrounded
        double roundedAmount = 0, roundedBase = 0;
    };
    std::vector<Key> keys;
    Json outLines = Json::array();
    double rawExcluded = 0, roundedExcluded = 0;
    bool anyExcludedAmount = false;
    for (const Line& line : lines) {
        // The discount lowers the unit price before any tax is computed: 10.00 with 20% off is
        // taxed as 8.00.
        const LineResult r = lineTaxes(sorted(line.taxIds), line.priceUnit * (1.0 - line.discount / 100.0), line.qty);
        Json taxes = Json::array();
        double lineTax = 0;
        for (const TaxResult& t : r.taxes) {
            const bool included = isTrue(*t.tax, "price_include");
            lineTax += round(t.amount);
            anyExcludedAmount = anyExcludedAmount || (!included && !floatIsZero(round(t.amount), m_step));
            auto key = std::find_if(keys.begin(), keys.end(), [&](const Key& k) {
                return (*k.tax)["id"] == (*t.tax)["id"] && k.included == included;
            });
            if (key == keys.end()) {
                keys.push_back({t.tax, included});
                // push_back() may move the elements, so the iterator is taken again.
                key = keys.end() - 1;
            }
            key->amount += t.amount;
            key->base += t.base;
            taxes.push_back({{"id", (*t.tax)["id"]}, {"amount", t.amount}, {"base", t.base}});
        }
        rawExcluded += r.totalExcluded;
        roundedExcluded += round(r.totalExcluded);
        outLines.push_back({{"price_subtotal", round(r.totalExcluded)},
                            {"price_subtotal_incl", round(r.totalExcluded) + lineTax},
                            {"taxes", taxes}});
    }
    // Rounded once per tax over the order, as Odoo totals an order.
    double tax = 0, keyAmounts = 0;
    for (Key& k : keys) {
        k.roundedAmount = round(k.amount);
        // For an included tax the base is what the rounded tax leaves of the rounded price, so
        // both add up to it: 10.00 at 21% has a tax of 1.7355, giving 1.74 and 8.26.
        k.roundedBase = k.included ? round(k.base + k.amount) - k.roundedAmount : round(k.base);
        tax += k.roundedAmount;
        keyAmounts += k.amount;
    }
    double untaxed;
    // With tax on top, the untaxed sum is rounded by itself. With only included tax the price is
    // fixed, so the untaxed amount is the rounded whole less the tax: two lines of 1.00 at 21%
    // give 2.00 - 0.35 = 1.65. An exact zero sum uses the rounded line amounts instead.
    if (anyExcludedAmount) {
        untaxed = rawExcluded == 0 ? roundedExcluded : round(rawExcluded);
    } else {
        const double whole = rawExcluded + keyAmounts;
        untaxed = whole == 0 ? roundedExcluded : round(whole) - tax;
    }

    struct Group {
        int64_t id;
        std::string name;
        int64_t sequence;
        double amount = 0;
        // These point into the keys vector, which must not grow once the groups are being built.
        std::vector<const Key*> keys;
    };
    std::vector<Group> groups;
    for (const Key& k : keys) {
        const Json& t = *k.tax;
        // A tax whose group id is missing or not an integer goes into group 0.
        const int64_t id = t.value("tax_group_id", Json(0)).is_number_integer() ? t["tax_group_id"].get<int64_t>() : 0;
        auto g = std::find_if(groups.begin(), groups.end(), [id](const Group& x) { return x.id == id; });
        if (g == groups.end()) {
            groups.push_back({id, t.value("tax_group_name", std::string()), t.value("tax_group_sequence", int64_t{0})});
            g = groups.end() - 1;
        }
        g->amount += k.roundedAmount;
        g->keys.push_back(&k);
    }
    std::stable_sort(groups.begin(), groups.end(), [](const Group& a, const Group& b) {
        return a.sequence != b.sequence ? a.sequence < b.sequence : a.id < b.id;
    });
    Json taxGroups = Json::array();
    for (const Group& g : groups) {
        // Taxes of one group over the same lines share one base, counted once.
        const bool shared = g.keys.size() > 1 && std::all_of(g.keys.begin(), g.keys.end(), [&](const Key* k) {
                                return k->base == g.keys.front()->base;
                            });
        // A shared base takes the largest rounded value, since included and excluded taxes round
        // theirs differently. Otherwise the bases add up: 100 and 50 give 150.
        double base = shared ? g.keys.front()->roundedBase : 0.0;
        for (const Key* k : g.keys)
            base = shared ? std::max(base, k->roundedBase) : base + k->roundedBase;
        taxGroups.push_back({{"id", g.id},
                             {"name", g.name.empty() ? g.keys.front()->tax->value("name", std::string()) : g.name},
                             {"sequence", g.sequence},
                             {"base", round(base)},
                             {"amount", round(g.amount)}});
    }
    return Json{{"lines", outLines},
                {"amount_untaxed", round(untaxed)},
                {"amount_tax", round(tax)},
                {"amount_total", round(untaxed + tax)},
                {"tax_groups", taxGroups}};
}

}  // namespace corvel::fake
