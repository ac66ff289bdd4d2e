#include "ui/screens/pos/product_tile_model.h"

#include <algorithm>
#include <cmath>

#include "core/fmt.h"
#include "domain/pos/cart_calculator.h"

namespace corvel {

int ProductTileModel::columns(int64_t gridColumns, int width, int maxTile, int spacing) {
    if (gridColumns >= 1) {
        return static_cast<int>(std::min<int64_t>(gridColumns, 1000));
    }
    if (width <= 0 || maxTile <= 0) {
        return 1;
    }
    const int step = maxTile + spacing;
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
    const TaxComputation computed = calculator.taxEngine().computeTaxDetails(taxes, calculator._roundingMethod(), price,
                                                                             1.0, boot.currency().rounding);
    return taxIncluded ? computed.totalIncluded : computed.totalExcluded;
}

QString ProductTileModel::code(const Product& product) {
    const QString reference = product.defaultCode();
    return reference.isEmpty() ? product.barcode() : reference;
}

QColor ProductTileModel::stockColor(double available, double inCart) {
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

bool ProductTileModel::wantsImage(bool productImages, const Product& product) {
    return productImages && product.hasImage();
}

}  // namespace corvel
