#pragma once

#include <QString>
#include <QStringList>
#include <array>

#include "core/json.h"
#include "printing/settings_json.h"

namespace corvel {

// How product labels are laid out and printed; kept in the workstation settings under "labels".
struct LabelSettings {
    static inline const QString formatShelf = QStringLiteral("shelf");
    static inline const QString formatBarcode = QStringLiteral("barcode");
    static inline const QString paperRoll = QStringLiteral("roll");
    static inline const QString paperSheet = QStringLiteral("sheet");
    static inline const QString quantityOrder = QStringLiteral("order");
    static inline const QString quantityCustom = QStringLiteral("custom");
    static inline const QString scopeCart = QStringLiteral("cart");
    static inline const QString scopeSelected = QStringLiteral("selected");

    static const QStringList& formats();
    static const QStringList& papers();
    static const QStringList& barcodeTypes();  // "auto", "code128", "ean13", "ean8", "qr"
    static const QStringList& quantityModes();
    static const QStringList& scopes();

    // The label sizes offered, in millimetres.
    struct Size {
        double width;
        double height;
    };
    static constexpr std::array<Size, 9> sizePresets{
        {{38, 25}, {40, 30}, {50, 25}, {50, 30}, {58, 40}, {60, 40}, {70, 50}, {100, 50}, {100, 150}}};
    // The resolutions labels are laid out for: an office printer for sheets, a thermal label printer for rolls.
    // Barcode bars are sized in whole dots of it.
    static constexpr double sheetDotsPerInch = 300;
    static constexpr double rollDotsPerInch = 203;

    using Range = ClampRange;
    static constexpr Range widthRange{15, 210};
    static constexpr Range heightRange{10, 300};
    static constexpr Range sheetWidthRange{50, 420};
    static constexpr Range sheetHeightRange{50, 600};
    static constexpr Range sheetMarginRange{0, 40};
    static constexpr Range gapRange{0, 20};
    static constexpr Range paddingRange{0, 10};
    static constexpr Range nameLinesRange{1, 4};
    static constexpr Range nameSizeRange{4, 40};
    static constexpr Range barcodeHeightRange{0.1, 0.7};
    static constexpr Range barcodeTextSizeRange{4, 20};
    static constexpr Range priceSizeRange{5, 80};
    static constexpr Range bigPriceSizeRange{8, 120};
    static constexpr Range customQtyRange{1, 999};

    bool enabled = true;
    QString printer;
    bool preview = false;
    QString format = formatShelf;
    bool bigPrice = false;
    double width = 38;
    double height = 25;
    bool rotate = false;
    QString paper = paperRoll;
    double sheetWidth = 210;
    double sheetHeight = 297;
    double sheetMargin = 8;
    double gap = 2;
    double padding = 1.5;
    bool border = false;
    bool showName = true;
    int nameLines = 2;
    bool nameUpper = true;
    double nameSize = 9;
    bool showBarcode = true;
    QString barcodeType = QStringLiteral("auto");
    double barcodeHeight = 0.32;
    bool showBarcodeText = true;
    double barcodeTextSize = 6;
    bool showPrice = true;
    double priceSize = 14;
    double bigPriceSize = 26;
    bool smallDecimals = true;
    bool showCurrency = true;
    bool taxIncluded = true;
    bool showCode = false;
    bool showUom = false;
    bool showCompany = false;
    bool showDate = false;
    QString quantityMode = quantityOrder;
    int customQty = 1;
    QString scope = scopeCart;

    struct Grid {
        int columns = 1;
        int rows = 1;
        bool operator==(const Grid&) const = default;
    };

    // Never fails: a value that is not an object gives the defaults, a member of the wrong kind keeps its default.
    static LabelSettings fromJson(const Json& value);
    Json toJson() const;

    // The label columns and rows that fit on one sheet page (at least one of each).
    Grid grid() const;

    bool operator==(const LabelSettings&) const = default;
};

// One product to label and how many labels it gets.
struct LabelItem {
    QString name;
    double price = 0;
    QString barcode;
    QString defaultCode;
    QString uomName;
    qint64 count = 1;

    bool operator==(const LabelItem&) const = default;
};

}  // namespace corvel
