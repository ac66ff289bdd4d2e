/*
 * Moves label settings to and from JSON and works out how many labels a sheet holds. One list of
 * key and field pairs drives both directions: fromJson runs a reader over default-built settings,
 * toJson a writer over an empty JSON object. The value lists given to the visitor are the ones
 * callers get from the static methods. The grid is computed afresh from the fields on each call.
 */
#include "printing/label_settings.h"

#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

// Each key of the JSON form bound to its field, in the order toJson writes them.
template <typename Self, typename Visitor>
void visitFields(Self& s, Visitor&& v) {
    using L = LabelSettings;
    // Self is const when called from toJson and not from fromJson, so both share these lines. A
    // field without a line here would be neither saved nor restored.
    v.flag("enabled", s.enabled);
    v.text("printer", s.printer);
    v.flag("preview", s.preview);
    v.choice("format", s.format, L::formats());
    v.flag("big_price", s.bigPrice);
    v.real("width", s.width, L::widthRange);
    v.real("height", s.height, L::heightRange);
    v.flag("rotate", s.rotate);
    v.choice("paper", s.paper, L::papers());
    v.real("sheet_width", s.sheetWidth, L::sheetWidthRange);
    v.real("sheet_height", s.sheetHeight, L::sheetHeightRange);
    v.real("sheet_margin", s.sheetMargin, L::sheetMarginRange);
    v.real("gap", s.gap, L::gapRange);
    v.real("padding", s.padding, L::paddingRange);
    v.flag("border", s.border);
    v.flag("show_name", s.showName);
    v.rounded("name_lines", s.nameLines, L::nameLinesRange);
    v.flag("name_upper", s.nameUpper);
    v.real("name_size", s.nameSize, L::nameSizeRange);
    v.flag("show_barcode", s.showBarcode);
    v.choice("barcode_type", s.barcodeType, L::barcodeTypes());
    v.real("barcode_height", s.barcodeHeight, L::barcodeHeightRange);
    v.flag("show_barcode_text", s.showBarcodeText);
    v.real("barcode_text_size", s.barcodeTextSize, L::barcodeTextSizeRange);
    v.flag("show_price", s.showPrice);
    v.real("price_size", s.priceSize, L::priceSizeRange);
    v.real("big_price_size", s.bigPriceSize, L::bigPriceSizeRange);
    v.flag("small_decimals", s.smallDecimals);
    v.flag("show_currency", s.showCurrency);
    v.flag("tax_included", s.taxIncluded);
    v.flag("show_code", s.showCode);
    v.flag("show_uom", s.showUom);
    v.flag("show_company", s.showCompany);
    v.flag("show_date", s.showDate);
    v.choice("quantity_mode", s.quantityMode, L::quantityModes());
    v.rounded("custom_qty", s.customQty, L::customQtyRange);
    v.choice("scope", s.scope, L::scopes());
}

int fitting(double sheet, double margin, double gap, double label) {
    // n labels need n * label + (n - 1) * gap, so adding one gap to the usable length lets each
    // label count as label + gap. With the defaults the width gives (210 - 16 + 2) / 40 = 4.9, so
    // 4 columns.
    const double count = std::floor((sheet - 2 * margin + gap) / (label + gap));
    // Negated so that NaN, which fails the comparison, ends up here too.
    if (!(count >= 1)) {
        return 1;  // also a label edited to nothing, whose division gives no number
    }
    // Clamped before the cast, since an infinite count (label and gap both 0) has no int value.
    return static_cast<int>(std::clamp(count, 1.0, 100.0));
}

}  // namespace

const QStringList& LabelSettings::formats() {
    // Built on the first call and kept, so the returned reference stays valid.
    static const QStringList values{formatShelf, formatBarcode};
    return values;
}

const QStringList& LabelSettings::papers() {
    static const QStringList values{paperRoll, paperSheet};
    return values;
}

const QStringList& LabelSettings::barcodeTypes() {
    static const QStringList values{QStringLiteral("auto"), QStringLiteral("code128"), QStringLiteral("ean13"),
                                    QStringLiteral("ean8"), QStringLiteral("qr")};
    return values;
}

const QStringList& LabelSettings::quantityModes() {
    static const QStringList values{quantityOrder, quantityCustom};
    return values;
}

const QStringList& LabelSettings::scopes() {
    static const QStringList values{scopeCart, scopeSelected};
    return values;
}

LabelSettings LabelSettings::fromJson(const Json& value) {
    LabelSettings s;
    if (value.is_object()) {
        visitFields(s, SettingsJsonReader(value));
    }
    return s;
}

Json LabelSettings::toJson() const {
    Json out = Json::object();
    visitFields(*this, SettingsJsonWriter(out));
    return out;
}

LabelSettings::Grid LabelSettings::grid() const {
    // A rotated label swaps its sides: 38 by 25 takes 25 across, so the default sheet goes from 4
    // by 10 to 7 by 7. The paper setting is not looked at, so a roll gets a grid too.
    const double footprintWidth = rotate ? height : width;
    const double footprintHeight = rotate ? width : height;
    return Grid{fitting(sheetWidth, sheetMargin, gap, footprintWidth),
                fitting(sheetHeight, sheetMargin, gap, footprintHeight)};
}

}  // namespace corvel
