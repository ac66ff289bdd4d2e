/*
 * Works out the numbers and texts of a label print from a cart and the label settings, keeping no
 * state between calls. The scope picks cart lines, items merges them into one entry per product
 * with a count and a unit price, total adds the counts and refusal judges the sum. The dialog
 * takes this path for its count line and the printing code takes it again on the stored settings,
 * so both follow the same rules.
 */
#include "ui/screens/settings/label_job.h"

#include <cmath>
#include <limits>
#include <map>

#include "core/fmt.h"
#include "domain/pos/cart.h"
#include "domain/pos/cart_calculator.h"

namespace corvel {

namespace {

constexpr double kPointsPerMm = 72.0 / 25.4;

// Far past any job that can print and far below what a 64-bit count holds, so a sum of many such counts stays
// exact enough to be shown.
constexpr double kCountCap = 1e15;

qint64 labelCount(double quantity) {
    // A small tolerance keeps 3.0000000001 pieces from asking for a fourth label.
    const double rounded = std::ceil(quantity - 1e-9);
    // The test is negated so that a NaN lands here along with a huge or infinite sum; converting a
    // NaN or an infinity to an integer would be undefined.
    if (!(rounded < kCountCap)) {
        return qint64(kCountCap);
    }
    return std::max<qint64>(1, qint64(rounded));
}

QString lengthText(double mm) {
    return mm == std::floor(mm) ? QString::number(qint64(mm)) : QString::number(mm, 'f', 1);
}

}  // namespace

QString LabelJob::presetLabel(const Size& size) {
    return lengthText(size.width) + QChar(0x00D7) + lengthText(size.height);
}

QString LabelJob::presetCaption(const Size& size) {
    return Fmt::isolated(presetLabel(size));
}

PageFormat LabelJob::pageFormat(const LabelSettings& settings) {
    if (settings.paper == LabelSettings::paperSheet) {
        return {settings.sheetWidth * kPointsPerMm, settings.sheetHeight * kPointsPerMm};
    }
    // A label of 38 by 25 mm turns into a page 25 mm wide and 38 mm high, about 70.9 by 107.7
    // points. A sheet has already returned above, so rotation leaves it as it is.
    if (settings.rotate) {
        return {settings.height * kPointsPerMm, settings.width * kPointsPerMm};
    }
    return {settings.width * kPointsPerMm, settings.height * kPointsPerMm};
}

std::vector<const CartLine*> LabelJob::linesInScope(const Cart& cart, const LabelSettings& settings) {
    std::vector<const CartLine*> lines;
    if (settings.scope == LabelSettings::scopeSelected) {
        if (const CartLine* selected = cart.selectedLine()) {
            lines.push_back(selected);
            return lines;
        }
    }
    for (const CartLine& line : cart.lines) {
        // These pointers lead into the cart's own lines, so they hold only until those lines
        // change.
        lines.push_back(&line);
    }
    return lines;
}

std::vector<QString> LabelJob::lineUuids(const Cart& cart, const LabelSettings& settings) {
    std::vector<QString> uuids;
    for (const CartLine* line : linesInScope(cart, settings)) {
        if (line->qty > 0) {
            uuids.push_back(line->uuid);
        }
    }
    return uuids;
}

std::vector<LabelItem> LabelJob::items(const Cart& cart, const LabelSettings& settings,
                                       const CartCalculator* calculator) {
    std::vector<const CartLine*> firsts;
    std::map<int64_t, double> quantities;
    for (const CartLine* line : linesInScope(cart, settings)) {
        if (!(line->qty > 0)) {
            continue;
        }
        const int64_t id = line->product.id();
        // The lookup has to come before the sum, because quantities[id] creates the entry. The map
        // sorts by id, so firsts is what keeps the cart's order.
        if (!quantities.contains(id)) {
            firsts.push_back(line);
        }
        quantities[id] += line->product.toWeight() ? 1.0 : line->qty;
    }
    std::vector<LabelItem> items;
    for (const CartLine* line : firsts) {
        const Product& product = line->product;
        LabelItem item;
        item.name = product.name();
        item.barcode = product.barcode();
        item.defaultCode = product.defaultCode();
        item.uomName = product.uomName();
        if (settings.quantityMode == LabelSettings::quantityCustom) {
            item.count = settings.customQty;
        } else {
            // Lines are summed before rounding: two lines of 1.5 of one product ask for 3 labels,
            // not 2 + 2.
            item.count = labelCount(quantities[product.id()]);
        }
        if (calculator) {
            // A throwaway cart with one unit is priced, so the quantities in the real cart do not
            // enter the label's price.
            Cart scratch(cart.pricelistId, cart.fiscalPositionId);
            scratch.add(product, false, 1);
            const CartTotals totals = calculator->compute(scratch);
            if (!totals.lines.empty()) {
                item.price =
                    settings.taxIncluded ? totals.lines.front().totalIncluded : totals.lines.front().totalExcluded;
            }
        } else {
            item.price = product.lstPrice();
        }
        items.push_back(item);
    }
    return items;
}

qint64 LabelJob::total(const std::vector<LabelItem>& items) {
    qint64 sum = 0;
    for (const LabelItem& item : items) {
        const qint64 count = std::max<qint64>(0, item.count);
        // Comparing with the room left avoids the addition that would overflow. A negative count
        // adds nothing.
        sum = count > std::numeric_limits<qint64>::max() - sum ? std::numeric_limits<qint64>::max() : sum + count;
    }
    return sum;
}

std::optional<LabelJob::Refusal> LabelJob::refusal(qint64 total) {
    if (total <= 0) {
        return Refusal{QStringLiteral("labels.none"), 0};
    }
    if (total > maxLabels) {
        return Refusal{QStringLiteral("labels.too_many"), total};
    }
    return std::nullopt;
}

QString LabelJob::stepperText(double value, int decimals, const QString& suffix) {
    if (decimals > 0) {
        return QString::number(value, 'f', decimals) + suffix;
    }
    return lengthText(value) + suffix;
}

bool LabelJob::canStep(double value, double step, double min, double max, int direction) {
    // The tolerance absorbs binary rounding: 0.3 - 0.1 comes out slightly below 0.2 and still
    // reaches a minimum of 0.2.
    return direction < 0 ? value - step >= min - 1e-9 : value + step <= max + 1e-9;
}

double LabelJob::stepped(double value, double step, int direction) {
    // Rounding stops errors from piling up over many steps: 0.1 + 0.2 gives 0.3. Nothing is
    // clamped here; canStep holds the bounds.
    return std::round((value + direction * step) * 1000.0) / 1000.0;
}

}  // namespace corvel
