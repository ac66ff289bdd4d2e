#pragma once

#include <QByteArray>
#include <vector>

#include "core/json.h"
#include "data/models/pos_bootstrap.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/label_settings.h"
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
    // Products whose names take one, two, three and more lines on a label, in French and Arabic.
    static std::vector<LabelItem> longNameLabelItems();
};

}  // namespace corvel
