#pragma once

#include <QColor>
#include <QString>
#include <cstdint>
#include <functional>
#include <optional>

#include "data/models/pos_bootstrap.h"
#include "data/models/product.h"
#include "data/models/stock_info.h"

namespace corvel {

class CartCalculator;

// The decisions of the product grid and its tiles, apart from any widget.
class ProductTileModel {
public:
    static constexpr int kMaxTileWidth = 170;  // design pixels, with automatic columns
    static constexpr int kSpacing = 6;
    static constexpr double kAspect = 0.85;  // width / height

    struct StockChip {
        QString label;  // the available quantity
        QColor color;   // by what is left once the cart is served
        double available = 0;
        double forecast = 0;
        QDateTime updated;
    };

    // Columns for a width (both in device pixels, with the tile limit and spacing already scaled): gridColumns
    // when it is 1 or more, else as many as fit with tiles at most maxTile wide.
    static int columns(int64_t gridColumns, int width, int maxTile, int spacing);
    // Prices shown include taxes when show_taxes is off, else when the configuration displays them so.
    static bool taxIncludedDisplay(bool showTaxes, const PosConfigInfo& config);
    // The unit price a product would be sold at in the current cart, for quantity 1.
    static double displayUnitPrice(const CartCalculator& calculator, const Product& product, const PosBootstrap& boot,
                                   std::optional<int64_t> fiscalPositionId, std::optional<int64_t> pricelistId,
                                   bool taxIncluded);
    // The tile's code line: the internal reference, else the barcode; empty for neither.
    static QString code(const Product& product);
    // Green with 5 or more left once the cart is served, orange above 0, red at 0 or below.
    static QColor stockColor(double available, double inCart);
    // The stock chip, when stock is shown, the product is storable and a stock record exists.
    static std::optional<StockChip> stockChip(bool stockDisplay, const Product& product, const StockInfo* stock,
                                              double inCart, const QString& language);
    // The chip's quantity as it fits in maxWidth, as widthOf measures texts, isolated so that its sign stays before
    // it in a right-to-left row: the quantity itself when it fits;
    // else ">" and the longest run of nines it exceeds that fits ("<-" and nines below 0), so that no figure runs
    // out of its chip nor reads smaller than it is; empty when not even that fits (or for no number). The tooltip
    // gives the whole figure.
    static QString fittedQuantity(double quantity, const QString& language,
                                  const std::function<int(const QString&)>& widthOf, int maxWidth);
    // A picture is asked of the store only with product_images on and "has_image" exactly true.
    static bool wantsImage(bool productImages, const Product& product);
};

}  // namespace corvel
