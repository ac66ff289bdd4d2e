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
    // The document fonts are set here, before any label is laid out: a label measured with other fonts than it
    // prints with is not the label that prints.
    LabelPdfBuilder(PdfFontData fonts, CurrencyInfo currency, QString lang, QString companyName);

    // by reference on purpose: never suspends, so its arguments are read before the caller's wait ends.
    QCoro::Task<QByteArray> build(const std::vector<LabelItem>& items, const LabelSettings& settings,
                                  const QDateTime& now);
    // The same, synchronously; raises PDF_FAILED.
    QByteArray buildNow(const std::vector<LabelItem>& items, const LabelSettings& settings, const QDateTime& now);

    static Symbology barcodeFor(const QString& code, const QString& type);

    // What one label cannot print as set: a code whose modules do not get the dots a scanner reads through a
    // blur (two for bars, three for a QR code) in the room the label leaves it, a name without room for its
    // first line. Such a label prints without what does not fit, so screens tell it before printing.
    struct Shortfall {
        bool code = false;
        bool name = false;
        bool any() const { return code || name; }
    };
    // A label job laid out once: each item's label as it prints and what it leaves out. The PDF draws these very
    // layouts and the screens tell these very shortfalls, so what is told is what prints.
    struct Plan {
        LabelSettings settings;
        QString dateText;
        std::vector<LabelItem> items;
        std::vector<ElementPtr> boxes;      // by item, upright
        std::vector<Shortfall> shortfalls;  // by item
        bool fits() const;
    };
    Plan plan(std::vector<LabelItem> items, const LabelSettings& settings, const QDateTime& now);
    // The PDF of a plan: every item's layout, as many times as its count. Raises PDF_FAILED.
    QByteArray write(const Plan& plan) const;
    // The modules of a QR code, and those of bars, get at least this many printer dots.
    static constexpr int leastQrDots = 3;
    static constexpr int leastBarDots = 2;
    // The resolution the labels of this paper are laid out for: their pages and codes are on its dots.
    static double dotsPerInch(const LabelSettings& settings);

private:
    // A code laid out on the printer's dots, and the height of its symbol; no block when it cannot scan.
    struct Code {
        ElementPtr block;
        double symbolHeight = 0;
        bool square = false;  // a QR code: smaller modules make it lower
    };

    ElementPtr labelBox(const LabelItem& item, const LabelSettings& settings, const QString& dateText,
                        Shortfall* shortfall = nullptr);
    ElementPtr priceBlock(const LabelItem& item, const LabelSettings& settings, double innerWidth, double innerHeight,
                          bool showsBarcode);
    ElementPtr nameBlock(const QString& name, const LabelSettings& settings, double innerWidth, double room,
                         double preferredSize) const;
    Code barcodeBlock(const LabelItem& item, const LabelSettings& settings, double innerWidth, double barHeight,
                      double limit);

    PdfDocumentBuilder m_builder;
    CurrencyInfo m_currency;
    QString m_lang;
    QString m_companyName;
};

}  // namespace corvel
