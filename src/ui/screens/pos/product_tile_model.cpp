/*
 * Works out what a product tile shows from the arguments alone, keeping no state between calls:
 * column count, price, code line, stock chip and whether a picture is wanted. The stock chip takes
 * its colour from what the cart leaves, but its label is the whole available quantity. Fitting
 * that quantity into a width is a separate step that measures through the caller's function, so no
 * font or widget is needed here.
 */
#include "ui/screens/pos/product_tile_model.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "domain/pos/cart_calculator.h"

namespace corvel {

int ProductTileModel::columns(int64_t gridColumns, int width, int maxTile, int spacing) {
    // The cap is applied in 64 bits, before the cast, so a huge setting cannot change value when
    // narrowed to int.
    if (gridColumns >= 1) {
        return static_cast<int>(std::min<int64_t>(gridColumns, 1000));
    }
    if (width <= 0 || maxTile <= 0) {
        return 1;
    }
    const int step = maxTile + spacing;
    // Rounds up to the fewest columns that keep tiles within maxTile, since n tiles have only n -
    // 1 gaps. With maxTile 170 and spacing 6, a width of 698 gives 704 / 176 = 4 columns, and 699
    // gives 5.
    return std::max(1, (width + spacing + step - 1) / step);
}

bool ProductTileModel::taxIncludedDisplay(bool showTaxes, const PosConfigInfo& config) {
    return !showTaxes || config.taxIncludedDisplay();
}

double ProductTileModel::displayUnitPrice(const CartCalculator& calculator, const Product& product,
                                          const PosBootstrap& boot, std::optional<int64_t> fiscalPositionId,
                                          std::optional<int64_t> pricelistId, bool taxIncluded) {
    const double price = calculator.unitPrice(product, fiscalPositionId, pricelistId, 1.0);
    const std::vector<TaxDef> taxes = calculator.taxesFor(product, fiscalPositionId).second;
    // Both totals come from this one computation, so the taxIncluded flag only picks a result and
    // never alters the price or the rounding.
    const TaxComputation computed = calculator.taxEngine().computeTaxDetails(taxes, calculator._roundingMethod(), price,
                                                                             1.0, boot.currency().rounding);
    return taxIncluded ? computed.totalIncluded : computed.totalExcluded;
}

QString ProductTileModel::code(const Product& product) {
    const QString reference = product.defaultCode();
    return reference.isEmpty() ? product.barcode() : reference;
}

QColor ProductTileModel::stockColor(double available, double inCart) {
    // With 7 available and 3 in the cart, 4 are left and the colour is orange.
    const double left = available - inCart;
    if (left >= 5) {
        return QColor::fromRgba(0xFF16A34Au);
    }
    if (left > 0) {
        return QColor::fromRgba(0xFFEA580Cu);
    }
    return QColor::fromRgba(0xFFDC2626u);
}

std::optional<ProductTileModel::StockChip> ProductTileModel::stockChip(bool stockDisplay, const Product& product,
                                                                       const StockInfo* stock, double inCart,
                                                                       const QString& language) {
    if (!stockDisplay || !product.isStorable() || stock == nullptr) {
        return std::nullopt;
    }
    return StockChip{Fmt::qty(stock->qtyAvailable(), language), stockColor(stock->qtyAvailable(), inCart),
                     stock->qtyAvailable(), stock->virtualAvailable(), stock->updatedAt()};
}

QString ProductTileModel::fittedQuantity(double quantity, const QString& language,
                                         const std::function<int(const QString&)>& widthOf, int maxWidth) {
    // Isolated, as every figure drawn here: in a right-to-left row a bare "-42" reads "42-".
    const QString whole = Fmt::isolated(Fmt::qty(quantity, language));
    if (std::isfinite(quantity) && widthOf(whole) <= maxWidth) {
        return whole;
    }
    if (std::isnan(quantity)) {
        return QString();
    }
    const bool below = quantity < 0;
    // A run of n nines is exceeded by every quantity of at least 10^n.
    constexpr int kMostNines = 15;
    const double size = std::fabs(quantity);
    // For 12345 the logarithm is about 4.09, so the loop starts at 9999 and drops one nine at a
    // time until the text fits. An infinite quantity starts at the full 15 nines.
    const int nines =
        std::isfinite(size) ? std::min(kMostNines, static_cast<int>(std::floor(std::log10(size)))) : kMostNines;
    QString capped;
    for (int n = std::max(1, nines); n >= 1; --n) {
        // The sign reads left to right, unmirrored, in a right-to-left row.
        capped = Fmt::isolated((below ? QStringLiteral("<-") : QStringLiteral(">")) + QString(n, QLatin1Char('9')));
        if (widthOf(capped) <= maxWidth) {
            return capped;
        }
    }
    // A tile too narrow for any figure shows none rather than one cut or running over its neighbours.
    return QString();
}

bool ProductTileModel::wantsImage(bool productImages, const Product& product) {
    return productImages && product.hasImage();
}

}  // namespace corvel
