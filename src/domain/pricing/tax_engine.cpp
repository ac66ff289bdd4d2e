/*
 * Works out the taxes of a price. Taxes are put in application order, with groups replaced by
 * their children, then cut into batches of neighbours that share one base, and evaluated in
 * passes: fixed, price-included, price-excluded. An amount may shift the bases of taxes outside
 * its batch, so the order of the passes decides the result. Working lists hold pointers into the
 * caller's taxes or the engine's own map and must not outlive them.
 */
#include "domain/pricing/tax_engine.h"

#include <algorithm>

#include "core/float_round.h"

namespace corvel {

namespace {

bool sortKeyLess(const TaxDef* a, const TaxDef* b) {
    if (a->sequence != b->sequence) {
        return a->sequence < b->sequence;
    }
    return a->id < b->id;
}

// Neighbouring taxes computed together. Members are listed from the last in application order to the first, and
// every sum over a batch runs in that order.
struct Batch {
    std::vector<int> members;
    int first = 0;  // lowest position in application order
    int last = 0;   // highest position
};

struct Batches {
    std::vector<Batch> list;
    std::vector<int> of;  // position -> index in list
};

Batches batchesOf(const std::vector<const TaxDef*>& order) {
    Batches result;
    const int n = static_cast<int>(order.size());
    result.of.assign(order.size(), -1);
    Batch current;
    bool previousIsBaseAffected = false;
    auto close = [&result](Batch& batch) {
        // Positions were pushed in falling order, so the back is the lowest. The index stored for
        // the members is the list size before the push below.
        batch.first = batch.members.back();
        batch.last = batch.members.front();
        for (int member : batch.members) {
            result.of[member] = static_cast<int>(result.list.size());
        }
        result.list.push_back(std::move(batch));
        batch = Batch{};
    };
    for (int i = n - 1; i >= 0; --i) {
        const TaxDef& tax = *order[i];
        if (!current.members.empty()) {
            const TaxDef& head = *order[current.members.front()];
            // A tax that feeds later bases must also stand apart when the tax after it is
            // affected: two excluded 10% taxes with both flags set, on 100, form two batches and
            // give 10 and 11, not 10 and 10.
            if (tax.amountType != head.amountType || tax.priceInclude != head.priceInclude ||
                tax.includeBaseAmount != head.includeBaseAmount || (tax.includeBaseAmount && previousIsBaseAffected)) {
                close(current);
            }
        }
        previousIsBaseAffected = tax.isBaseAffected;
        current.members.push_back(i);
    }
    // The loop closes a batch only when another tax breaks it, so the one holding position 0 is
    // closed here.
    if (!current.members.empty()) {
        close(current);
    }
    return result;
}

// Two running corrections: extraBaseForTax is what the amount is calculated on and stops changing
// once the amount is set; extraBaseForBase goes on changing and feeds the reported base.
struct TaxData {
    const TaxDef* tax = nullptr;
    bool hasAmount = false;
    double amount = 0;
    double base = 0;
    double extraBaseForTax = 0;
    double extraBaseForBase = 0;
};

enum class Rule { Fixed, Included, Excluded };

class Computation {
public:
    // Keeps a reference to the order, not a copy, so the vector must live until run() has
    // returned.
    Computation(const std::vector<const TaxDef*>& order, bool roundPerLine, double priceUnit, double quantity,
                double precisionRounding)
        : m_order(order),
          m_batches(batchesOf(order)),
          m_roundPerLine(roundPerLine),
          m_priceUnit(priceUnit),
          m_quantity(quantity),
          m_precision(precisionRounding) {
        m_data.resize(order.size());
        for (size_t i = 0; i < order.size(); ++i) {
            m_data[i].tax = order[i];
        }
        m_rawBase = quantity * priceUnit;
        if (roundPerLine) {
            m_rawBase = floatRound(m_rawBase, precisionRounding);
        }
    }

    TaxComputation run() {
        const int n = static_cast<int>(m_order.size());
        // Fixed amounts come first: they depend on no base, and the percentages after them must
        // see bases already corrected for them.
        for (int i = n - 1; i >= 0; --i) {
            evaluate(Rule::Fixed, i);
        }
        // From last to first, as a later included tax must leave the price before an earlier one
        // is worked out. With two included 10% taxes on 121, the first feeding the second's base,
        // the second takes 11, then the first works on 110 and takes 10.
        for (int i = n - 1; i >= 0; --i) {
            if (m_order[i]->priceInclude) {
                evaluate(Rule::Included, i);
            }
        }
        // First to last, so that an excluded tax has added its amount before later taxes are
        // evaluated.
        for (int i = 0; i < n; ++i) {
            if (!m_order[i]->priceInclude) {
                evaluate(Rule::Excluded, i);
            }
        }

        TaxComputation result;
        for (int i = 0; i < n; ++i) {
            TaxData& data = m_data[i];
            // Kinds that no rule handles get no amount and stay out of the result; a zero rate
            // does get one and is listed with 0.
            if (!data.hasAmount) {
                continue;
            }
            data.base = m_rawBase + data.extraBaseForBase;
            // Propagation skips a tax's own batch, so the batch's amounts are still in the price
            // and come out here.
            if (data.tax->priceInclude) {
                data.base = data.base - batchAmountSum(i);
            }
            result.taxes.push_back(TaxAmount{*data.tax, data.amount, data.base, data.tax->priceInclude});
        }
        if (result.taxes.empty()) {
            result.totalExcluded = m_rawBase;
            result.totalIncluded = m_rawBase;
            return result;
        }
        // The total with tax is built up from this base and the amounts, not taken from the price,
        // so it agrees with the amounts as rounded.
        result.totalExcluded = result.taxes.front().base;
        double sum = 0;
        for (const TaxAmount& t : result.taxes) {
            sum += t.amount;
        }
        result.totalIncluded = sum + result.totalExcluded;
        return result;
    }

private:
    const Batch& batchOf(int i) const { return m_batches.list[m_batches.of[i]]; }

    double batchRateSum(int i) const {
        double sum = 0;
        for (int member : batchOf(i).members) {
            sum += m_order[member]->amount;
        }
        return sum;
    }

    double batchAmountSum(int i) const {
        double sum = 0;
        for (int member : batchOf(i).members) {
            if (m_data[member].hasAmount) {
                sum += m_data[member].amount;
            }
        }
        return sum;
    }

    void evaluate(Rule rule, int i) {
        TaxData& data = m_data[i];
        if (data.hasAmount) {
            return;
        }
        const TaxDef& tax = *data.tax;
        const double base = m_rawBase + data.extraBaseForTax;
        const bool percent = tax.amountType == "percent";
        const bool division = tax.amountType == "division";
        switch (rule) {
            case Rule::Fixed:
                if (tax.amountType == "fixed") {
                    // A negative price turns the sign and the quantity brings its own: 0.5 at
                    // price -5 gives -1 for quantity 2 and 1 for quantity -2.
                    const double sign = m_priceUnit < 0 ? -1.0 : 1.0;
                    setAmount(i, sign * m_quantity * tax.amount);
                }
                break;
            case Rule::Included:
                if (percent) {
                    // The rate of the whole batch counts, as its members share the price: 10% and
                    // 11% in 121 give 121 / 1.21 = 100, so 10 and 11. A sum of -100% would divide
                    // by zero and takes the factor 0.
                    const double s = batchRateSum(i) / 100;
                    const double f = s == -1 ? 0.0 : 1 / (s + 1);
                    setAmount(i, base * f * tax.amount / 100);
                } else if (division) {
                    setAmount(i, base * tax.amount / 100);
                }
                break;
            case Rule::Excluded:
                if (percent) {
                    setAmount(i, base * tax.amount / 100);
                } else if (division) {
                    // The rate is a share of the price with tax: 10% on 90 is 90 * 0.1 / 0.9 = 10,
                    // a tenth of 100. At a sum of 100% the divisor would be zero, so 1 is used.
                    const double s = batchRateSum(i) / 100;
                    const double d = s == 1 ? 1.0 : 1 - s;
                    setAmount(i, base * tax.amount / 100 / d);
                }
                break;
        }
    }

    void setAmount(int i, double value) {
        TaxData& data = m_data[i];
        data.hasAmount = true;
        // Rounding comes before propagation, so other taxes build on the amount that is reported.
        data.amount = m_roundPerLine ? floatRound(value, m_precision) : value;
        propagate(i, data.amount);
    }

    void add(int target, double value) {
        TaxData& data = m_data[target];
        if (!data.hasAmount) {
            data.extraBaseForTax += value;
        }
        data.extraBaseForBase += value;
    }

    void propagate(int i, double a) {
        const TaxDef& tax = *m_order[i];
        const Batch& batch = batchOf(i);
        const int n = static_cast<int>(m_order.size());
        if (tax.priceInclude) {
            // The price already contains this amount. A later tax keeps it in its base only if
            // this tax feeds bases and that one is affected; otherwise it is taken out.
            for (int j = n - 1; j > batch.last; --j) {
                if (!tax.includeBaseAmount || !m_order[j]->isBaseAffected) {
                    add(j, -a);
                }
            }
            for (int j = 0; j < batch.first; ++j) {
                add(j, -a);
            }
        } else if (tax.includeBaseAmount) {
            // An excluded amount is not in the price, so affected later taxes need it added;
            // without includeBaseAmount it changes no other base.
            for (int j = n - 1; j > batch.last; --j) {
                if (m_order[j]->isBaseAffected) {
                    add(j, a);
                }
            }
        }
    }

    const std::vector<const TaxDef*>& m_order;
    Batches m_batches;
    std::vector<TaxData> m_data;
    bool m_roundPerLine;
    double m_priceUnit;
    double m_quantity;
    double m_precision;
    double m_rawBase = 0;
};

std::vector<const TaxDef*> refsOf(const std::vector<TaxDef>& taxes) {
    std::vector<const TaxDef*> refs;
    refs.reserve(taxes.size());
    for (const TaxDef& tax : taxes) {
        refs.push_back(&tax);
    }
    return refs;
}

std::vector<TaxDef> copiesOf(const std::vector<const TaxDef*>& refs) {
    std::vector<TaxDef> taxes;
    taxes.reserve(refs.size());
    for (const TaxDef* tax : refs) {
        taxes.push_back(*tax);
    }
    return taxes;
}

}  // namespace

TaxEngine::TaxEngine(const std::vector<TaxDef>& taxes) {
    for (const TaxDef& tax : taxes) {
        m_taxes.insert_or_assign(tax.id, tax);
    }
}

const TaxDef* TaxEngine::find(int64_t id) const {
    auto it = m_taxes.find(id);
    return it == m_taxes.end() ? nullptr : &it->second;
}

std::vector<TaxDef> TaxEngine::resolve(const std::vector<int64_t>& ids) const {
    std::vector<TaxDef> taxes;
    taxes.reserve(ids.size());
    for (int64_t id : ids) {
        if (const TaxDef* tax = find(id)) {
            taxes.push_back(*tax);
        }
    }
    return taxes;
}

TaxEngine::TaxRefs TaxEngine::applicationOrder(const TaxRefs& taxes) const {
    TaxRefs sorted = taxes;
    std::stable_sort(sorted.begin(), sorted.end(), sortKeyLess);
    TaxRefs order;
    order.reserve(sorted.size());
    // Tax lists are short: a linear scan beats a hash set here.
    auto taken = [&order](int64_t id) {
        return std::any_of(order.begin(), order.end(), [id](const TaxDef* t) { return t->id == id; });
    };
    for (const TaxDef* tax : sorted) {
        if (tax->amountType != "group") {
            if (!taken(tax->id)) {
                order.push_back(tax);
            }
            continue;
        }
        // Children are sorted among themselves and take the group's place: a child with sequence 1
        // in a group with sequence 5 still comes after a single tax with sequence 3. A child that
        // is itself a group is not opened.
        TaxRefs children;
        for (int64_t childId : tax->childrenTaxIds) {
            if (const TaxDef* child = find(childId)) {
                children.push_back(child);
            }
        }
        std::stable_sort(children.begin(), children.end(), sortKeyLess);
        for (const TaxDef* child : children) {
            if (!taken(child->id)) {
                order.push_back(child);
            }
        }
    }
    return order;
}

std::vector<TaxDef> TaxEngine::flattenAndSort(const std::vector<TaxDef>& taxes) const {
    return copiesOf(applicationOrder(refsOf(taxes)));
}

std::vector<TaxDef> TaxEngine::discountTaxes(const std::vector<TaxDef>& lineTaxes) const {
    // Without fixed or group taxes the list goes back as given, repeats included; otherwise it
    // comes back flattened, sorted and without repeats.
    const bool plain = std::none_of(lineTaxes.begin(), lineTaxes.end(), [](const TaxDef& tax) {
        return tax.amountType == "fixed" || tax.amountType == "group";
    });
    if (plain) {
        return lineTaxes;
    }
    std::vector<TaxDef> scaling;
    for (TaxDef& tax : flattenAndSort(lineTaxes)) {
        if (tax.amountType != "fixed") {
            scaling.push_back(std::move(tax));
        }
    }
    return scaling;
}

std::string TaxEngine::discountKey(const std::vector<int64_t>& taxIds) const {
    std::vector<int64_t> ids;
    for (const TaxDef& tax : discountTaxes(resolve(taxIds))) {
        ids.push_back(tax.id);
    }
    for (int64_t id : taxIds) {
        if (find(id) == nullptr) {
            ids.push_back(id);
        }
    }
    // Sorting makes the key independent of the input order and puts equal ids side by side, as
    // unique needs: plain taxes 7, 3, 3 give "3,7".
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    std::string key;
    for (size_t i = 0; i < ids.size(); ++i) {
        key += (i > 0 ? "," : "") + std::to_string(ids[i]);
    }
    return key;
}

TaxComputation TaxEngine::compute(const TaxRefs& taxes, bool roundPerLine, double priceUnit, double quantity,
                                  double precisionRounding) const {
    const TaxRefs order = applicationOrder(taxes);
    return Computation(order, roundPerLine, priceUnit, quantity, precisionRounding).run();
}

TaxComputation TaxEngine::computeTaxDetails(const std::vector<TaxDef>& taxes, std::string_view roundingMethod,
                                            double priceUnit, double quantity, double precisionRounding) const {
    return compute(refsOf(taxes), roundingMethod == "round_per_line", priceUnit, quantity, precisionRounding);
}

double TaxEngine::fixTaxIncludedPrice(const std::vector<TaxDef>& productTaxes, const std::vector<TaxDef>& mappedTaxes,
                                      std::string_view roundingMethod, double price, double precisionRounding) const {
    TaxRefs removed;
    for (const TaxDef& tax : productTaxes) {
        const bool kept = std::any_of(mappedTaxes.begin(), mappedTaxes.end(),
                                      [&tax](const TaxDef& mapped) { return mapped.id == tax.id; });
        if (tax.priceInclude && !kept) {
            removed.push_back(&tax);
        }
    }
    if (removed.empty()) {
        return price;
    }
    // Quantity 1 keeps this a unit price: 110 with a dropped included 10% gives 100. The result is
    // rounded whatever the method, while a price with nothing to remove is returned above
    // untouched.
    const TaxComputation details = compute(removed, roundingMethod == "round_per_line", price, 1, precisionRounding);
    return floatRound(details.totalExcluded, precisionRounding);
}

}  // namespace corvel
