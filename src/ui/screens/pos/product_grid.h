#pragma once

#include <QAbstractListModel>
#include <QFuture>
#include <QHash>
#include <QListView>
#include <QMap>
#include <QPixmap>
#include <QSet>
#include <QStyledItemDelegate>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "data/models/pos_bootstrap.h"
#include "data/models/product.h"
#include "data/models/stock_info.h"

class QLabel;
class QStackedWidget;

namespace corvel {

class CartCalculator;
class Theme;

// What every tile of the grid reads besides its product.
struct ProductGridContext {
    std::shared_ptr<const PosBootstrap> boot;
    // The sale controller's, replaced with each bootstrap (the screen passes the new one at once).
    const CartCalculator* calculator = nullptr;
    std::optional<int64_t> pricelistId;
    std::optional<int64_t> fiscalPositionId;
    std::unordered_map<int64_t, double> inCart;  // quantity in the cart by product, returns included
    StockTable stock;
    bool showTaxes = true;
    bool productImages = true;
    bool stockDisplay = true;
    int64_t gridColumns = 0;
};

// The pictures of the products on screen, read from the local store on first use. Forgotten when the point of
// sale changes; a load that ends after that is dropped.
class ProductImageCache : public QObject {
    Q_OBJECT
public:
    using Loader = std::function<QFuture<std::optional<QByteArray>>(int64_t productId)>;

    explicit ProductImageCache(QObject* parent = nullptr) : QObject(parent) {}
    void setLoader(Loader loader);
    enum class State { loading, none, ready };
    // Starts the load on first call.
    State state(int64_t productId, QPixmap* pixmap);

signals:
    void loaded(int64_t productId);

private:
    static constexpr int kMaxKept = 600;
    Loader m_loader;
    uint64_t m_generation = 0;
    QHash<int64_t, QPixmap> m_pixmaps;
    QSet<int64_t> m_none;
    QSet<int64_t> m_loading;
};

class ProductListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setProducts(std::vector<Product> products);
    const Product& product(int row) const { return m_products.at(static_cast<size_t>(row)); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    std::vector<Product> m_products;
};

// Paints one product tile: picture, in-cart badge, stock chip, name, code and price.
class ProductTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    ProductTileDelegate(const ProductListModel& model, const ProductGridContext& context, ProductImageCache& images,
                        QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
    void setCellSize(QSize size) { m_cell = size; }
    // Where a tile draws its picture (the cost chip sits in its bottom start corner).
    QRect pictureRect(const Theme& theme, const QRect& tile, const Product& product) const;
    // The least height of a tile (spacing apart): its texts whole and a strip of picture.
    int leastHeight(const Theme& theme) const;

private:
    static constexpr int kLeastPicture = 30;  // design pixels: the in-cart badge's height
    // The name's two lines, the code's when there is one, the price's and the gap above them.
    int textHeight(const Theme& theme, bool withCode) const;
    QRect stockChipRect(const QStyleOptionViewItem& option, const QRect& tile, const QString& label) const;
    // The chip's quantity as it fits beside the in-cart badge.
    QString stockChipLabel(const QStyleOptionViewItem& option, const QRect& tile, double available,
                           const QString& language) const;

    const ProductListModel& m_model;
    const ProductGridContext& m_context;
    ProductImageCache& m_images;
    QSize m_cell{170, 200};
};

// The product grid of the sale screen: tiles for the visible products, as many columns as fit (or the set count),
// painted only as they come into view. A tap adds the product; the grid never takes the keyboard focus.
class ProductGrid : public QWidget {
    Q_OBJECT
public:
    explicit ProductGrid(QWidget* parent = nullptr);

    void setImageLoader(ProductImageCache::Loader loader);
    // Makes the compact cost chip of a product; the tiles in view carry one while costs are shown.
    using CostRevealFactory = std::function<QWidget*(const Product& product, QWidget* parent)>;
    void setCostRevealFactory(CostRevealFactory make);
    void setShowCost(bool on);
    // The products and whether the catalogue has any at all (for the empty texts).
    void setProducts(std::vector<Product> products, bool catalogHasProducts);
    // The search the tiles answer, as the list's accessible name: a screen reader (and the automation probe) can
    // tell the results of the whole query from those of the letters typed before it.
    void setResultsFor(const QString& query);
    // Prices, cart quantities, stock and settings; repaints the tiles on screen.
    void setContext(ProductGridContext context);
    const ProductGridContext& context() const { return m_context; }

    int columns() const { return m_columns; }
    // The least height of a row of tiles: a short grid lowers its tiles to its height, never under this.
    int leastRowHeight() const;
    int count() const { return m_model.rowCount(); }
    QListView* view() const { return m_view; }
    // The empty text shown, or empty while tiles are shown.
    QString emptyText() const;
    // The rectangle of a tile in the grid's coordinates (tests tap it).
    QRect tileRect(int row) const;

signals:
    void productChosen(const corvel::Product& product);

protected:
    void resizeEvent(QResizeEvent* event) override;
    // A cost chip that grows as it reveals its figure is placed again on its tile.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void relayout();
    void placeCostChips();

    ProductGridContext m_context;
    ProductListModel m_model;
    ProductImageCache m_images;
    QStackedWidget* m_stack;
    QListView* m_view;
    QLabel* m_empty;
    ProductTileDelegate* m_delegate;
    std::unordered_map<int64_t, int> m_rows;  // product id to row
    int m_columns = 1;
    CostRevealFactory m_makeCost;
    bool m_showCost = false;
    QTimer m_chipTimer;
    std::unordered_map<int64_t, QWidget*> m_costChips;  // by product, the chips of the tiles in view
};

}  // namespace corvel
