#pragma once

#include <QByteArray>
#include <vector>

#include "core/json.h"
#include "data/models/pos_bootstrap.h"
#include "printing/documents/label_pdf_builder.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/label_settings.h"
#include "printing/print_template.h"
#include "printing/records/receipt_data.h"

namespace corvel {

// Sample data for looking at documents: a Moroccan shop with French and Arabic product names. Used by the
// render tool, the document tests and the benchmark.
class DocumentSamples {
public:
    static Json bootstrapJson();
    static PosBootstrap bootstrap();
    static QByteArray logoPng();
    static QByteArray productPng(int seed);

    // lines sale lines, every third one Arabic, with codes, discounts, notes and two tax groups; with a customer
    // and a posted invoice when invoiced is true.
    static ReceiptData sale(int lines, bool invoiced);
    static ReceiptData cardSale();
    // A sale of 149,36 DH settled in cash at 149,35 DH under a 0,05 cash rounding: 500,00 DH tendered, 350,65 DH
    // given back. One line is weighed and named in Arabic.
    static ReceiptData cashRoundedSale();
    // Amounts from 0,01 to 9 999 999,99 (unit prices, line totals, discounts), named in French and Arabic: the
    // widest numbers a column has to hold.
    static ReceiptData wideAmountsSale();
    static ProductImages productImages(const ReceiptData& receipt);

    static Json sessionReport(bool closed);
    // The X report the workstation computes from its own journal when the server cannot be reached: sales of
    // the sample shop, a refund and a sale not yet sent.
    static Json localSessionReport(bool details);
    static std::vector<LabelItem> labelItems(int count);
    // The table receipt with product codes and the QR code on a roll of this width, as the printing tab sets
    // that roll (with the dots of its printer's head).
    static PrintTemplate tableTemplate(double rollMm);
    // Roll labels of this code type on the smallest offered size where builder prints item whole, its code and
    // its name; the largest size when none does.
    static LabelSettings printedLabel(LabelPdfBuilder& builder, const LabelItem& item, const QString& barcodeType);
    // Products whose names take one, two, three and more lines on a label, in French and Arabic.
    static std::vector<LabelItem> longNameLabelItems();
};

}  // namespace corvel
