/*
 * Builds a sales document for the receipt roll as one top-to-bottom list of elements and hands
 * that list to DocumentParts to be written as a PDF. content() sets the order: company, title and
 * notices, reference data, lines, totals, payments, loyalty, taxes, closing text, codes and
 * footer. The lines come from addLines(), which either stacks text rows or inserts the grid made
 * by table(). The layout keeps references to the builder, receipt, template and company, so these
 * must outlive it, and its methods change none of them.
 */
#include "printing/documents/roll_layout.h"

#include <algorithm>

#include "core/fmt.h"

#include "printing/layout/column_box.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/table_block.h"
#include "printing/layout/text_block.h"
#include "printing/print_template.h"
#include "printing/records/product_code_text.h"
#include "printing/records/receipt_data.h"

namespace corvel {

namespace {

const QString kSep = QStringLiteral(": ");

}  // namespace

QString RollLayout::productText(const ReceiptLine& line) const {
    return m_tpl.showProductCode ? ProductCodeText::withCode(line.code, line.name) : line.name;
}

// Appends to the caller's list. The table is a single element holding all the lines, while the
// other layout adds two elements per receipt line, or three when it has a note.
void RollLayout::addLines(std::vector<ElementPtr>& out) const {
    if (m_tpl.rollLayout == PrintTemplate::layoutTable) {
        out.push_back(table());
        return;
    }
    for (const ReceiptLine& line : m_receipt.lines) {
        out.push_back(m_b.pdfText(productText(line), m_b.s(m_tpl)));
        // The label grows from optional parts: quantity text 2, unit kg, price text 3.50 and
        // discount text 10 give "  2 kg x 3.50  -10%". The two leading spaces set it in under the
        // product name.
        QString label = QStringLiteral("  ") + m_parts.qty(line.qty);
        // A unit named Units or Unités is left out of the label; the match is exact and
        // case-sensitive, so "units" would be printed.
        if (!line.uom.isEmpty() && line.uom != QLatin1String("Units") && line.uom != QStringLiteral("Unités")) {
            label += QLatin1Char(' ') + line.uom;
        }
        if (m_tpl.showUnitPrice) {
            label += QStringLiteral(" x ") + m_parts.plain(m_receipt, m_parts.unitPrice(line));
        }
        if (m_tpl.showDiscountColumn && line.discount > 0) {
            label += QStringLiteral("  -") + m_parts.percent(line.discount) + QLatin1Char('%');
        }
        out.push_back(m_parts.rollRow(label, m_parts.plain(m_receipt, line.subtotalIncl)));
        if (line.note && !line.note->isEmpty()) {
            out.push_back(m_b.pdfText(QStringLiteral("  ") + *line.note, m_b.s(m_tpl, false, 0.85)));
        }
    }
}

// Columns, header and body cells are built separately in left-to-right order and must agree: the
// unit price appears in all three or in none, which gives four columns or three.
ElementPtr RollLayout::table() const {
    const bool rtl = m_b.rtl();
    // pdfText takes an absolute alignment, so the mirrored table of a right-to-left document has
    // to pick the left edge itself.
    const Qt::Alignment numbers = rtl ? Qt::AlignLeft : Qt::AlignRight;
    std::vector<TableColumn> columns{{false, 4}, {false, 1.3}};
    if (m_tpl.showUnitPrice) {
        columns.push_back({false, 1.9});
    }
    columns.push_back({false, 2.1});
    // Reverses a finished row for right-to-left documents. The column definitions are reversed the
    // same way further down; doing one without the other would pair cells with the wrong columns.
    auto ordered = [&](std::vector<ElementPtr> cells) {
        if (rtl) {
            std::reverse(cells.begin(), cells.end());
        }
        return cells;
    };
    std::vector<TableRow> rows;
    const TextStyle header = m_b.s(m_tpl, true, 0.9).withWholeWords();
    std::vector<ElementPtr> head{m_b.pdfText(m_b.t(QStringLiteral("doc.col_product")), header),
                                 m_b.pdfText(m_b.t(QStringLiteral("doc.col_qty")), header, numbers)};
    if (m_tpl.showUnitPrice) {
        head.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.col_unit_price")), header, numbers));
    }
    head.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.col_total")), header, numbers));
    rows.push_back({ordered(std::move(head))});
    for (const ReceiptLine& line : m_receipt.lines) {
        // The discount and the note share the product cell on lines of their own, so they need no
        // column. A discount text of 10 under "Tea" gives "Tea", then "-10%", then the note.
        QString product = productText(line);
        if (m_tpl.showDiscountColumn && line.discount > 0) {
            product += QStringLiteral("\n-") + m_parts.percent(line.discount) + QLatin1Char('%');
        }
        if (line.note && !line.note->isEmpty()) {
            product += QLatin1Char('\n') + *line.note;
        }
        std::vector<ElementPtr> cells{m_b.pdfText(product, m_b.s(m_tpl).withWholeWords()),
                                      m_b.pdfText(m_parts.qty(line.qty), m_b.s(m_tpl), numbers)};
        if (m_tpl.showUnitPrice) {
            cells.push_back(
                m_b.pdfText(m_parts.plain(m_receipt, m_parts.unitPrice(line)), m_b.s(m_tpl).unwrapped(), numbers));
        }
        cells.push_back(
            m_b.pdfText(m_parts.plain(m_receipt, line.subtotalIncl), m_b.s(m_tpl, true).unwrapped(), numbers));
        rows.push_back({ordered(std::move(cells))});
    }
    if (rtl) {
        std::reverse(columns.begin(), columns.end());
    }
    TableStyle style;
    // Wide enough apart that a quantity never reads as the first digits of the unit price beside it.
    style.padLeft = style.padRight = 2.5;
    style.padTop = style.padBottom = 2;
    style.top = style.bottom = {0.5, Qt::black};
    style.between = {0.3, QColor(0x9E, 0x9E, 0x9E)};
    style.centreVertically = true;
    return std::make_shared<TableBlock>(std::move(columns), std::move(rows), style);
}

std::vector<ElementPtr> RollLayout::content() const {
    std::vector<ElementPtr> out;
    const ReceiptData& r = m_receipt;
    if (ElementPtr logo = m_parts.logo(m_company)) {
        out.push_back(logo);
        out.push_back(DocumentParts::space(3));
    }
    out.push_back(m_parts.centred(m_company.name, true, 1.25));
    for (const QString& line : m_parts.companyLines(m_company)) {
        out.push_back(m_b.pdfText(line, m_b.s(m_tpl, false, 0.9), Qt::AlignHCenter));
    }
    // The template's own header replaces the company's rather than adding to it; with both empty,
    // the gap is dropped too. The footer follows the same rule.
    const QString header = !m_tpl.headerText.isEmpty() ? m_tpl.headerText : m_company.receiptHeader;
    if (!header.isEmpty()) {
        out.push_back(DocumentParts::space(3));
        out.push_back(m_parts.centred(header));
    }
    out.push_back(DocumentParts::separator());
    out.push_back(m_parts.titleBlock(r, m_b.style(m_tpl.titleFontSize, true), Qt::AlignHCenter));
    if (r.reprint) {
        out.push_back(m_parts.centred(m_b.t(QStringLiteral("doc.duplicate")), true));
    }
    if (r.provisional && m_tpl.showOfflineNotice) {
        out.push_back(m_parts.centred(m_b.t(QStringLiteral("doc.provisional_notice")), false, 0.9));
    }
    if (!r.isSale()) {
        // The key ends in the receipt's kind, so a new kind that is not a sale needs a matching
        // doc.notice_ text.
        out.push_back(m_parts.centred(m_b.t(QStringLiteral("doc.notice_") + r.kind), true, 0.9));
    }
    out.push_back(DocumentParts::space(3));
    const TextStyle small = m_b.s(m_tpl, false, 0.9);
    out.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.reference")) + kSep + r.reference, small));
    if (!r.orderName.isEmpty()) {
        out.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.order")) + kSep + r.orderName, small));
    }
    out.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.date")) + kSep + Fmt::dateTime(r.date), small));
    if (!r.cashier.isEmpty()) {
        out.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.cashier")) + kSep + r.cashier, small));
    }
    if (m_tpl.showCustomer && r.partner) {
        out.push_back(
            m_b.pdfText(m_b.t(QStringLiteral("doc.customer")) + kSep + r.partner->name(), m_b.s(m_tpl, true, 0.9)));
        if (!r.partner->vat().isEmpty()) {
            out.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.vat")) + kSep + r.partner->vat(), small));
        }
    }
    out.push_back(DocumentParts::separator());
    addLines(out);
    out.push_back(DocumentParts::separator());
    if (m_b.showTaxes()) {
        out.push_back(m_parts.rollRow(m_b.t(QStringLiteral("doc.untaxed")), m_b.money(r, r.untaxed)));
        out.push_back(m_parts.rollRow(m_b.t(QStringLiteral("doc.taxes")), m_b.money(r, r.tax)));
    }
    out.push_back(m_parts.rollRow(m_b.t(QStringLiteral("doc.total")), m_b.money(r, r.total), true, 1.3));
    // No value means there is nothing about rounding to print, so the two rows appear together or
    // not at all.
    if (const auto rounding = m_parts.roundingRows(r, m_company)) {
        out.push_back(m_parts.rollRow(rounding->roundingLabel, rounding->rounding));
        out.push_back(m_parts.rollRow(rounding->settledLabel, rounding->settled, true));
    }
    // Change sits inside the payment block, so hiding payments, or a kind that is not a sale,
    // hides the change too.
    if (m_tpl.showPayments && r.isSale()) {
        out.push_back(DocumentParts::space(3));
        for (const ReceiptPayment& p : r.payments) {
            out.push_back(m_parts.rollRow(p.name, m_b.money(r, p.amount)));
        }
        if (DocumentParts::showsChange(r)) {
            out.push_back(m_parts.rollRow(m_b.t(QStringLiteral("doc.change")), m_b.money(r, r.change), true));
        }
    }
    // Computed first so that the separator is drawn only when rows follow.
    const auto loyalty = m_parts.loyaltyRows(r);
    if (!loyalty.empty()) {
        out.push_back(DocumentParts::separator());
        for (const auto& [label, value] : loyalty) {
            out.push_back(m_parts.rollRow(label, value, false, 0.95));
        }
    }
    if (m_b.showTaxes() && m_tpl.showTaxBreakdown && !r.taxGroups.empty()) {
        out.push_back(DocumentParts::separator());
        out.push_back(m_parts.rollRow(
            m_b.t(QStringLiteral("doc.tax")),
            m_b.t(QStringLiteral("doc.base")) + QStringLiteral(" / ") + m_b.t(QStringLiteral("doc.amount")), true,
            0.9));
        // Base and amount share the value cell, in the order the heading above gives: a base text
        // of 100.00 and a tax text of 20.00 read "100.00 / 20.00".
        for (const ReceiptTaxGroup& g : r.taxGroups) {
            out.push_back(m_parts.rollRow(
                g.name, m_parts.plain(r, g.base) + QStringLiteral(" / ") + m_parts.plain(r, g.amount), false, 0.9));
        }
    }
    out.push_back(DocumentParts::separator());
    QString closing;
    if (r.isOfficialInvoice()) {
        closing = m_b.t(QStringLiteral("doc.invoice_ref")) + kSep + r.invoiceName.value_or(QString());
    } else {
        closing = m_b.t(r.isSale() ? QStringLiteral("doc.not_invoice") : QStringLiteral("doc.not_invoice_order"));
    }
    out.push_back(m_parts.centred(closing, false, 0.85));
    const double printable = m_parts.printableWidth();
    if (m_tpl.showBarcode && !r.reference.isEmpty() && r.kind != QLatin1String(ReceiptData::kProforma)) {
        // The width asked for is 85 % of the printable width, so 200 gives 170. The result can be
        // null, so the gap is added only once a code exists.
        if (ElementPtr code = m_parts.referenceBarcode(r.reference, 0.85 * printable, 28, Qt::AlignHCenter)) {
            out.push_back(DocumentParts::space(4));
            out.push_back(code);
        }
    }
    if (m_tpl.showQrCode && !r.uuid.isEmpty()) {
        out.push_back(DocumentParts::space(4));
        // The QR code holds the receipt's uuid, not its reference, and unlike the barcode it is
        // also printed on a pro-forma.
        out.push_back(m_parts.rollCode(BarcodeBlock(Symbology::qr, r.uuid, 70, 70, Qt::AlignHCenter), 70));
    }
    const QString footer = !m_tpl.footerText.isEmpty() ? m_tpl.footerText : m_company.receiptFooter;
    if (!footer.isEmpty()) {
        out.push_back(DocumentParts::space(4));
        out.push_back(m_parts.centred(footer, false, 0.9));
    }
    return out;
}

QByteArray RollLayout::pdf() const {
    return m_parts.rollPdf(content(), m_receipt.reference, m_company.name);
}

}  // namespace corvel
