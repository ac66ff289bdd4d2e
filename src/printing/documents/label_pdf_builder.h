#pragma once

#include <qcoro/qcorotask.h>
#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <vector>

#include "core/currency_info.h"
#include "printing/documents/pdf_document_builder.h"
#include "printing/label_settings.h"
#include "printing/layout/barcode_block.h"

namespace corvel {

// Shelf and barcode labels: one label a page on a roll, or a grid of labels on sheets.
class LabelPdfBuilder {
public:
    LabelPdfBuilder(PdfFontData fonts, CurrencyInfo currency, QString lang, QString companyName);

    // by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
    QCoro::Task<QByteArray> build(const std::vector<LabelItem>& items, const LabelSettings& settings,
                                  const QDateTime& now);
    // The same, synchronously; raises PDF_FAILED.
    QByteArray buildNow(const std::vector<LabelItem>& items, const LabelSettings& settings, const QDateTime& now);

    static Symbology barcodeFor(const QString& code, const QString& type);

private:
    ElementPtr labelBox(const LabelItem& item, const LabelSettings& settings, const QString& dateText);
    ElementPtr priceBlock(const LabelItem& item, const LabelSettings& settings, double innerWidth, double innerHeight,
                          bool showsBarcode);
    ElementPtr nameBlock(const QString& name, const LabelSettings& settings, double innerWidth, double room,
                         double preferredSize) const;
    ElementPtr barcodeBlock(const LabelItem& item, const LabelSettings& settings, double innerWidth,
                            double innerHeight);

    PdfDocumentBuilder m_builder;
    CurrencyInfo m_currency;
    QString m_lang;
    QString m_companyName;
};

}  // namespace corvel
