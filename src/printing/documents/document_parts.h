#pragma once

#include <QString>
#include <optional>
#include <utility>
#include <vector>

#include "printing/documents/pdf_document_builder.h"
#include "printing/layout/barcode_block.h"
#include "printing/layout/page_plan.h"

namespace corvel {

struct ReceiptLine;

// The two rows printed under the total of a sale settled at a rounded amount: labels and formatted amounts.
struct RoundingRows {
    QString roundingLabel;
    QString rounding;
    QString settledLabel;
    QString settled;
};

// Pieces shared by the roll, page, card-slip and session-report layouts: the title, the company block and
// logo, loyalty rows, the shown unit price, number formats, separators and label/value rows.
class DocumentParts {
public:
    DocumentParts(const PdfDocumentBuilder& builder, const PrintTemplate& tpl) : m_b(builder), m_tpl(tpl) {}

    static bool looksLikeInvoice(const QString& text);
    // The reference without its leading non-digits; empty when no digit is left to encode.
    static QString barcodeText(const QString& reference);

    QString documentTitle(const ReceiptData& receipt) const;
    // The title as an element whose number (invoice, quotation, order) is never broken: it goes to a line of its
    // own when it does not fit after the kind of document, and is set smaller only when wider than the column.
    ElementPtr titleBlock(const ReceiptData& receipt, const TextStyle& style, Qt::Alignment align) const;
    // The company details of the template: address, telephone, e-mail and, unless a page footer carries them
    // already, the tax number and the registry.
    std::vector<QString> companyLines(const DocumentCompany& company, bool legalNumbers = true) const;
    ElementPtr logo(const DocumentCompany& company) const;
    Qt::Alignment align(const QString& logoAlign) const;
    std::vector<std::pair<QString, QString>> loyaltyRows(const ReceiptData& receipt) const;
    // A paid sale settled at other than its total by a cash rounding (a payment with a method the point of sale
    // rounds): the rounding, signed, then the amount settled, so that the total, the payments and the change add up
    // on paper. None otherwise: a transfer or a card is never rounded.
    std::optional<RoundingRows> roundingRows(const ReceiptData& receipt, const DocumentCompany& company) const;
    // Whether the receipt prints a change line: some change was given back.
    static bool showsChange(const ReceiptData& receipt);
    double unitPrice(const ReceiptLine& line) const;

    QString plain(const ReceiptData& receipt, double amount) const;
    QString percent(double discount) const;
    QString qty(double quantity) const;

    // A black rule 0.5 point thick in a band 1 point high, 3 points of space above and below.
    static ElementPtr separator();
    static ElementPtr space(double points);
    // Label at the start side taking the free width, a gap of 4 points, the value at the end side.
    ElementPtr rollRow(const QString& label, const QString& value, bool bold = false, double scale = 1,
                       bool centreVertically = false) const;
    // A Code 128 of the reference with its text under it, or nothing when the reference has no digit. On a roll,
    // its bars are on the printer's dots (rollCode), width being the most they take.
    ElementPtr referenceBarcode(const QString& reference, double width, double height, Qt::Alignment align) const;
    // A code of a roll document on the dots its printer prints: whole dots a module, at least two, as many as fit
    // in width (the nearest to width for a QR code, which keeps its size). Two dots a module are kept even when
    // wider than width, as long as the bars stay on the head's dots and the quiet zones on the paper (the roll
    // is wider than the head): a code of narrower modules does not scan. With no room for that, the widest symbol
    // the paper holds.
    std::shared_ptr<BarcodeBlock> rollCode(const BarcodeBlock& symbol, double width) const;
    // How far apart the dots of the roll printer are on the page, in points (as the roll's raster lays them).
    double rollDot() const;
    ElementPtr centred(const QString& text, bool bold = false, double scale = 1) const;
    Qt::Alignment startSide() const { return m_b.rtl() ? Qt::AlignRight : Qt::AlignLeft; }
    Qt::Alignment endSide() const { return m_b.rtl() ? Qt::AlignLeft : Qt::AlignRight; }

    // The template's margins in points, and a one-page roll document of these elements.
    PageMargins margins() const;
    QByteArray rollPdf(std::vector<ElementPtr> elements, const QString& title, const QString& author) const;
    double printableWidth() const;

    const PdfDocumentBuilder& builder() const { return m_b; }
    const PrintTemplate& tpl() const { return m_tpl; }

private:
    // The kind of document and its number (empty when the title carries none).
    std::pair<QString, QString> titleParts(const ReceiptData& receipt) const;

    const PdfDocumentBuilder& m_b;
    const PrintTemplate& m_tpl;
};

}  // namespace corvel
