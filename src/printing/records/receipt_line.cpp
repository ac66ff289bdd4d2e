/*
 * Reads a receipt line from the server's record or from the stored form, and writes the stored
 * form. The two readers stay separate because their keys differ: the server's "default_code",
 * "price_subtotal" and "customer_note" are "code", "subtotal" and "note" in storage. toJson must
 * keep to the keys fromJson reads.
 */
#include "printing/records/receipt_line.h"

#include "core/json_read.h"
#include "printing/records/receipt_read.h"

namespace corvel {

namespace {

Json textList(const QStringList& texts) {
    Json list = Json::array();
    for (const QString& text : texts) {
        list.push_back(text.toStdString());
    }
    return list;
}

}  // namespace

ReceiptLine ReceiptLine::fromServer(const Json& line) {
    ReceiptLine out;
    out.productId = JsonRead::requireInt(line, "product_id");
    out.name = ReceiptRead::text(line, "name");
    out.code = ReceiptRead::text(line, "default_code");
    out.barcode = ReceiptRead::text(line, "barcode");
    out.uom = ReceiptRead::text(line, "uom");
    // A missing, null or false note becomes an empty text here, not none.
    out.note = ReceiptRead::text(line, "customer_note");
    out.qty = ReceiptRead::requiredNumber(line, "qty");
    out.priceUnit = ReceiptRead::requiredNumber(line, "price_unit");
    out.subtotal = ReceiptRead::requiredNumber(line, "price_subtotal");
    out.subtotalIncl = ReceiptRead::requiredNumber(line, "price_subtotal_incl");
    // The server may leave the discount out, which means 0 percent; the stored form must always
    // have it.
    out.discount = ReceiptRead::number(line, "discount", 0);
    out.taxLabels = ReceiptRead::texts(line, "tax_labels");
    return out;
}

ReceiptLine ReceiptLine::fromJson(const Json& line) {
    ReceiptLine out;
    out.productId = JsonRead::requireInt(line, "product_id");
    out.name = ReceiptRead::requiredText(line, "name");
    out.code = ReceiptRead::text(line, "code");
    out.barcode = ReceiptRead::text(line, "barcode");
    out.uom = ReceiptRead::text(line, "uom");
    out.qty = ReceiptRead::requiredNumber(line, "qty");
    out.priceUnit = ReceiptRead::requiredNumber(line, "price_unit");
    out.discount = ReceiptRead::requiredNumber(line, "discount");
    out.subtotal = ReceiptRead::requiredNumber(line, "subtotal");
    out.subtotalIncl = ReceiptRead::requiredNumber(line, "subtotal_incl");
    out.taxLabels = ReceiptRead::texts(line, "tax_labels");
    // optionalText keeps none and empty apart: a null gives none, an empty text stays an empty
    // note.
    out.note = ReceiptRead::optionalText(line, "note");
    return out;
}

Json ReceiptLine::toJson() const {
    Json j = Json::object();
    j["product_id"] = productId;
    j["name"] = name.toStdString();
    j["code"] = code.toStdString();
    j["barcode"] = barcode.toStdString();
    j["uom"] = uom.toStdString();
    j["qty"] = qty;
    j["price_unit"] = priceUnit;
    j["discount"] = discount;
    j["subtotal"] = subtotal;
    j["subtotal_incl"] = subtotalIncl;
    j["tax_labels"] = textList(taxLabels);
    // Null stands for no note. Writing an empty text instead would make a line read back compare
    // unequal to the one stored.
    j["note"] = note ? Json(note->toStdString()) : Json(nullptr);
    return j;
}

}  // namespace corvel
