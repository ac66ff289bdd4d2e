/*
 * Supplies the default settings of each document type and converts templates to and from JSON. One
 * field list, visitFields, serves both directions, so keys and limits cannot differ between
 * reading and writing. Reading starts from the defaults of the stored type and lays the stored
 * values over them. The roll helpers tie a paper width to the raster width that goes with it.
 */
#include "printing/print_template.h"

#include <string>

#include "core/json_read.h"

namespace corvel {

namespace {

// Each key of the JSON form bound to its field, in the order toJson writes them.
template <typename Self, typename Visitor>
void visitFields(Self& t, Visitor&& v) {
    using T = PrintTemplate;
    v.text("doc_type", t.docType);  // read before the defaults are chosen: see fromJson
    v.real("paper_width_mm", t.paperWidthMm, T::paperWidthRange);
    v.real("margin_top_mm", t.marginTopMm, T::marginRange);
    v.real("margin_right_mm", t.marginRightMm, T::marginRange);
    v.real("margin_bottom_mm", t.marginBottomMm, T::marginRange);
    v.real("margin_left_mm", t.marginLeftMm, T::marginRange);
    v.real("font_size", t.fontSize, T::fontSizeRange);
    v.real("title_font_size", t.titleFontSize, T::titleFontSizeRange);
    v.text("title", t.title);
    v.flag("show_logo", t.showLogo);
    v.real("logo_width_mm", t.logoWidthMm, T::logoWidthRange);
    v.text("logo_align", t.logoAlign);
    v.text("header_text", t.headerText);
    v.text("footer_text", t.footerText);
    v.flag("show_company_details", t.showCompanyDetails);
    v.flag("show_customer", t.showCustomer);
    v.flag("show_product_code", t.showProductCode);
    v.flag("show_product_images", t.showProductImages);
    v.flag("show_discount_column", t.showDiscountColumn);
    v.flag("show_tax_column", t.showTaxColumn);
    v.flag("show_unit_price", t.showUnitPrice);
    v.flag("show_tax_breakdown", t.showTaxBreakdown);
    v.flag("show_barcode", t.showBarcode);
    v.flag("show_qr_code", t.showQrCode);
    v.flag("show_offline_notice", t.showOfflineNotice);
    v.flag("show_payments", t.showPayments);
    v.truncated("copies", t.copies, T::copiesRange);
    v.text("printer_name", t.printerName);
    v.flag("auto_print", t.autoPrint);
    v.flag("preview", t.preview);
    // The limits passed here and above are the ones the struct declares, so a new option has to be
    // added to its list there before it can be stored.
    v.choice("roll_layout", t.rollLayout, T::rollLayouts());
    v.choice("print_mode", t.printMode, T::printModes());
    v.choice("printer_dots", t.printerDots, T::printerDotChoices);
    v.flag("printer_dots_chosen", t.printerDotsChosen);
    v.truncated("print_darkness", t.printDarkness, T::darknessRange);
    v.flag("auto_cut", t.autoCut);
}

}  // namespace

const QStringList& PrintTemplate::docTypes() {
    static const QStringList types{thermal, a4, a5};
    return types;
}

const QStringList& PrintTemplate::rollLayouts() {
    static const QStringList layouts{layoutNormal, layoutTable};
    return layouts;
}

const QStringList& PrintTemplate::printModes() {
    static const QStringList modes{modeEscPos, modeDriver};
    return modes;
}

int PrintTemplate::rollDots(double paperWidthMm) {
    // Compared exactly, which works because 58 and 80 are exact in a double; 57.5 gives 0.
    if (paperWidthMm == 58) {
        return 384;
    }
    if (paperWidthMm == 80) {
        return 576;
    }
    return 0;
}

void PrintTemplate::chooseRollWidth(double paperWidthMm) {
    this->paperWidthMm = paperWidthMm;
    // Going from 80 to 58 turns 576 dots into 384, while 70 has no known dots and leaves the old
    // number in place. Dots picked in the editor stay.
    if (const int dots = rollDots(paperWidthMm); dots > 0 && !printerDotsChosen) {
        printerDots = dots;
    }
}

PrintTemplate PrintTemplate::defaults(const QString& docType) {
    // The member initialisers are the thermal set, so the branches assign what differs, and an
    // unknown type falls through with docType "thermal".
    PrintTemplate t;
    if (docType == a4) {
        t.docType = a4;
        t.paperWidthMm = 210;
        t.marginTopMm = t.marginRightMm = t.marginBottomMm = t.marginLeftMm = 15;
        t.fontSize = 9.5;
        t.titleFontSize = 18;
        t.logoWidthMm = 45;
        t.logoAlign = QStringLiteral("left");
        t.showProductCode = true;
        t.showTaxColumn = true;
        t.showQrCode = true;
        t.autoPrint = false;
    } else if (docType == a5) {
        t.docType = a5;
        t.paperWidthMm = 148;
        t.marginTopMm = t.marginRightMm = t.marginBottomMm = t.marginLeftMm = 10;
        t.fontSize = 8;
        t.titleFontSize = 14;
        t.logoWidthMm = 35;
        t.logoAlign = QStringLiteral("left");
        t.showProductCode = true;
        t.showTaxColumn = true;
        t.autoPrint = false;
    }
    return t;
}

PrintTemplate PrintTemplate::fromJson(const Json& map) {
    QString type = thermal;
    // A missing or non-text type leaves "thermal" chosen.
    if (const Json* v = JsonRead::member(map, "doc_type"); v && v->is_string()) {
        type = QString::fromStdString(v->get<std::string>());
    }
    PrintTemplate t = defaults(type);
    // The fields must hold the type's defaults before this visit, since they are what remains for
    // a value of the wrong kind. The visit also copies the raw type text into docType, which is
    // why it is set again afterwards.
    visitFields(t, SettingsJsonReader(map));
    t.docType = defaults(type).docType;  // an unknown type reads as "thermal"
    return t;
}

Json PrintTemplate::toJson() const {
    Json out = Json::object();
    // Self is deduced as a const template here, so the same list reads the fields without changing
    // them.
    visitFields(*this, SettingsJsonWriter(out));
    return out;
}

}  // namespace corvel
