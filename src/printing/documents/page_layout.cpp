/*
 * Lays out one sale document on sheets and returns it as PDF bytes. The layout is a tree of shared
 * elements: small methods build text rows and boxes, larger ones gather them into columns and
 * rows, and pageContent() lists the top-level blocks in reading order. pdf() hands that list to
 * PagePlan together with callbacks for the header of later pages and for the footer, then writes
 * the plan. The methods are const and read the same receipt, template and company, held by
 * reference, so these must outlive the layout. A part that has nothing to show is left out, either
 * by an emptiness check or by a null element that its caller tests.
 */
#include "printing/documents/page_layout.h"

#include "core/fmt.h"
#include "printing/layout/column_box.h"
#include "printing/layout/frame_box.h"
#include "printing/layout/image_block.h"
#include "printing/layout/page_plan.h"
#include "printing/layout/row_box.h"
#include "printing/layout/rule_band.h"
#include "printing/layout/spacer.h"
#include "printing/layout/table_block.h"
#include "printing/layout/width_choice.h"
#include "printing/print_template.h"
#include "printing/records/product_code_text.h"
#include "printing/records/receipt_data.h"

namespace corvel {

namespace {

// Stands between a translated label and its value, as in "Date: 14/12/2026". The translations
// therefore have to come without a colon of their own.
const QString kSep = QStringLiteral(": ");
const QColor kHeaderGrey(0xEE, 0xEE, 0xEE);

// Takes the vector by value so that callers can move theirs in; a vector moved here must not be
// read again afterwards.
ElementPtr column(std::vector<ElementPtr> children) {
    return std::make_shared<ColumnBox>(std::move(children));
}

}  // namespace

ElementPtr PageLayout::thinRule() const {
    return std::make_shared<RuleBand>(0.5, 16, Qt::black);
}

// The label takes the width that the value leaves, and the value is set against the end side, so
// amounts in successive rows line up. Baseline alignment keeps the two on one line of writing. The
// scale multiplies the template's font size: with a size of 10, the 1.25 of the grand total gives
// 12.5. The frame adds 1.5 above and below, which spaces the rows without separate spacers.
ElementPtr PageLayout::totalRow(const QString& label, const QString& value, bool bold, double scale) const {
    const TextStyle st = m_b.s(m_tpl, bold, scale);
    auto row =
        std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::flex(m_b.pdfText(label, st)),
                                                           RowBox::natural(m_b.pdfText(value, st, m_parts.endSide()))},
                                 m_b.direction(), 4, RowBox::VAlign::baseline);
    return std::make_shared<FrameBox>(row, 1.5, 0, 1.5, 0);
}

// Builds the company's half and the document's half as two columns and sets them side by side. It
// belongs to the body, so it is printed once, at the start; later pages get smallHeader() instead.
ElementPtr PageLayout::headerBlock() const {
    const ReceiptData& r = m_receipt;
    std::vector<ElementPtr> company;
    // The logo may be null; its spacer is pushed under the same condition so that a company
    // without one starts right at its name.
    if (ElementPtr logo = m_parts.logo(m_company)) {
        company.push_back(logo);
        company.push_back(DocumentParts::space(4));
    }
    company.push_back(m_b.pdfText(m_company.name, m_b.s(m_tpl, true, 1.3)));
    // The tax number and the registry are left to the footer, which prints them on every page.
    for (const QString& line : m_parts.companyLines(m_company)) {
        company.push_back(m_b.pdfText(line, m_b.s(m_tpl, false, 0.9)));
    }
    // The template's own text wins, and the company's is the fallback. Both empty means neither
    // the text nor the space before it is added. pageFooter() chooses its text in the same way.
    const QString header = !m_tpl.headerText.isEmpty() ? m_tpl.headerText : m_company.receiptHeader;
    if (!header.isEmpty()) {
        company.push_back(DocumentParts::space(6));
        company.push_back(m_b.pdfText(header, m_b.s(m_tpl)));
    }
    const Qt::Alignment end = m_parts.endSide();
    std::vector<ElementPtr> title;
    title.push_back(m_parts.titleBlock(r, m_b.style(m_tpl.titleFontSize, true), end));
    if (r.reprint) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.duplicate")), m_b.s(m_tpl, true), end));
    }
    if (r.provisional && m_tpl.showOfflineNotice) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.provisional_notice")), m_b.s(m_tpl, false, 0.9), end));
    }
    // The translation key is put together from the receipt's kind, so a new kind that is not a
    // sale needs a matching "doc.notice_" entry. A builder without a translator would print the
    // key itself.
    if (!r.isSale()) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.notice_") + r.kind), m_b.s(m_tpl, true, 0.9), end));
    }
    title.push_back(DocumentParts::space(4));
    const TextStyle body = m_b.s(m_tpl);
    title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.reference")) + kSep + r.reference, body, end));
    if (!r.orderName.isEmpty()) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.order")) + kSep + r.orderName, body, end));
    }
    title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.date")) + kSep + Fmt::dateTime(r.date), body, end));
    if (!r.cashier.isEmpty()) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.cashier")) + kSep + r.cashier, body, end));
    }
    if (!m_company.posName.isEmpty()) {
        title.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.pos")) + kSep + m_company.posName, body, end));
    }
    // The customer's box goes under the document's details, where an addressee reads it, rather than across the
    // page below both halves: a full-width box of a few short lines cost a sheet its room for order lines.
    if (m_tpl.showCustomer && r.partner) {
        title.push_back(DocumentParts::space(8));
        title.push_back(customerBox());
    }
    // The company's half gives the title what its lines leave, so that "FACTURE N° FAC/2026/00042" keeps to one
    // line; a company whose lines are wider keeps its half.
    const double gap = 12;
    // The column is built before the row because its natural width decides how the row is divided.
    ElementPtr companyColumn = column(std::move(company));
    // Half is measured after the gap is taken off. With a printable width of 500, half is (500 -
    // 12) / 2 = 244: a company column 180 wide keeps its 180 and leaves 308 for the title, while
    // one of 300 is made flexible and shares the width with the title.
    const bool narrow = companyColumn->naturalWidth() < (m_parts.printableWidth() - gap) / 2;
    return std::make_shared<RowBox>(
        std::vector<RowBox::Item>{narrow ? RowBox::natural(companyColumn) : RowBox::flex(companyColumn),
                                  RowBox::flex(column(std::move(title)))},
        m_b.direction(), gap, RowBox::VAlign::top);
}

// Prepares one or two arrangements of the same lines and frames the result. The receipt must have
// a partner.
ElementPtr PageLayout::customerBox() const {
    const Partner& p = *m_receipt.partner;
    const ElementPtr caption = m_b.pdfText(m_b.t(QStringLiteral("doc.customer")), m_b.s(m_tpl, false, 0.85));
    const ElementPtr name = m_b.pdfText(p.name(), m_b.s(m_tpl, true));
    // Caption and name are kept apart from the rest because both arrangements use these same two
    // elements.
    const std::vector<ElementPtr> head{caption, name};
    std::vector<ElementPtr> address;
    for (const QString& line : p.addressLines()) {
        address.push_back(m_b.pdfText(line, m_b.s(m_tpl)));
    }
    std::vector<ElementPtr> numbers;
    if (!p.vat().isEmpty()) {
        numbers.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.vat")) + kSep + p.vat(), m_b.s(m_tpl)));
    }
    if (!p.phone().isEmpty()) {
        numbers.push_back(m_b.pdfText(m_b.t(QStringLiteral("doc.phone")) + kSep + p.phone(), m_b.s(m_tpl)));
    }
    // The stacked form is filled with copies of the element pointers. It has to be built before
    // the wide form, which moves the address and numbers vectors away.
    std::vector<ElementPtr> stacked = head;
    stacked.insert(stacked.end(), address.begin(), address.end());
    stacked.insert(stacked.end(), numbers.begin(), numbers.end());
    ElementPtr content = column(std::move(stacked));
    // With just one of the two groups there is nothing to set side by side, so the stacked form is
    // used as it is. With three address lines and a tax number, the stacked form takes 1 + 1 + 3 +
    // 1 = 6 rows and the wide one 1 + 3 = 4.
    if (!address.empty() && !numbers.empty()) {
        // Where the box is wide enough, the caption goes before the name and the tax number and the telephone
        // beside the address: the same lines in two fewer rows.
        std::vector<ElementPtr> wide{
            std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::natural(caption), RowBox::flex(name)},
                                     m_b.direction(), 6, RowBox::VAlign::baseline)};
        wide.push_back(std::make_shared<RowBox>(std::vector<RowBox::Item>{RowBox::natural(column(std::move(address))),
                                                                          RowBox::flex(column(std::move(numbers)))},
                                                m_b.direction(), 16, RowBox::VAlign::top));
        // The wide arrangement is the first choice and the stacked one the alternative, so the
        // order of the arguments matters.
        content = std::make_shared<WidthChoice>(column(std::move(wide)), content);
    }
    return std::make_shared<FrameBox>(content, 6, 0.5, QColor(0x75, 0x75, 0x75));
}

// Builds the heading and the rows from the same set of switches. Product, quantity and total are
// present in each table, so it has from three to eight columns. The cells of a row are matched to
// columns by position: a column added to the list below needs a cell pushed at the same place,
// under the same condition, in the loop over the lines.
ElementPtr PageLayout::lineTable() const {
    // Keeps heading, width and alignment of a column together, so that the heading cells and the
    // list of widths, both filled from it, cannot get out of step.
    struct Column {
        QString header;
        TableColumn width;
        bool numeric;
    };
    const bool images = m_tpl.showProductImages;
    const bool code = m_tpl.showProductCode;
    // The builder's setting can switch taxes off for the whole document; the template can then
    // still hide this column alone.
    const bool taxes = m_b.showTaxes() && m_tpl.showTaxColumn;
    std::vector<Column> columns;
    if (images) {
        // The picture column has a set width of 32, which leaves some room around a picture of 26;
        // the other columns give relative shares, so the product name with 4 gets four times the
        // share of the quantity with 1.
        columns.push_back({QString(), {true, 32}, false});
    }
    if (code) {
        columns.push_back({m_b.t(QStringLiteral("doc.col_code")), {false, 1.4}, false});
    }
    columns.push_back({m_b.t(QStringLiteral("doc.col_product")), {false, 4}, false});
    columns.push_back({m_b.t(QStringLiteral("doc.col_qty")), {false, 1}, true});
    if (m_tpl.showUnitPrice) {
        columns.push_back({m_b.t(QStringLiteral("doc.col_unit_price")), {false, 1.4}, true});
    }
    if (m_tpl.showDiscountColumn) {
        columns.push_back({m_b.t(QStringLiteral("doc.col_discount")), {false, 1}, true});
    }
    if (taxes) {
        columns.push_back({m_b.t(QStringLiteral("doc.col_taxes")), {false, 1.4}, false});
    }
    columns.push_back({m_b.t(QStringLiteral("doc.col_total")), {false, 1.6}, true});

    std::vector<TableColumn> widths;
    std::vector<TableRow> rows;
    TableRow head{{}, kHeaderGrey, true};
    // Whole words keep a heading from being broken in the middle of a word when its column is
    // narrow.
    const TextStyle heading = m_b.s(m_tpl, true).withWholeWords();
    for (const Column& c : columns) {
        widths.push_back(c.width);
        head.cells.push_back(m_b.pdfText(c.header, heading, c.numeric ? Qt::AlignRight : Qt::AlignLeft));
    }
    rows.push_back(std::move(head));
    const TextStyle body = m_b.s(m_tpl);
    const TextStyle amount = body.unwrapped();
    for (const ReceiptLine& line : m_receipt.lines) {
        TableRow row;
        if (images) {
            // A product without a picture keeps this null image and still gets its cell; leaving
            // the cell out would shift the rest of the row one column to the left.
            QImage image;
            if (auto it = m_images.find(line.productId); it != m_images.end()) {
                image = PdfDocumentBuilder::readImage(it->second);  // unreadable: the line keeps a blank cell
            }
            row.cells.push_back(std::make_shared<FrameBox>(
                std::make_shared<ImageBlock>(std::move(image), 26, 26, Qt::AlignHCenter, true), 2, 0, 2, 0));
        }
        if (code) {
            row.cells.push_back(m_b.pdfText(line.code, body, Qt::AlignLeft));
        }
        // The code has its own column: the name's own copy of it goes.
        QString product = code ? ProductCodeText::nameWithoutCode(line.code, line.name) : line.name;
        // The note shares the product's cell as a further line. pdfText() splits text with Arabic
        // in it at this line break, so that name and note each get their own direction.
        if (line.note && !line.note->isEmpty()) {
            product += QLatin1Char('\n') + *line.note;
        }
        row.cells.push_back(m_b.pdfText(product, body.withWholeWords(), Qt::AlignLeft));
        // A quantity reads with its unit: the column widens for "2 Unités" rather than setting the unit under it.
        row.cells.push_back(m_b.pdfText(m_parts.qty(line.qty) + QLatin1Char(' ') + line.uom, amount, Qt::AlignRight));
        if (m_tpl.showUnitPrice) {
            row.cells.push_back(m_b.pdfText(m_parts.plain(m_receipt, m_parts.unitPrice(line)), amount, Qt::AlignRight));
        }
        if (m_tpl.showDiscountColumn) {
            // A line without a discount shows an empty cell rather than "0%", and the cell is
            // pushed all the same to hold its place.
            const QString d = line.discount > 0 ? m_parts.percent(line.discount) + QLatin1Char('%') : QString();
            row.cells.push_back(m_b.pdfText(d, amount, Qt::AlignRight));
        }
        if (taxes) {
            row.cells.push_back(m_b.pdfText(line.taxLabels.join(QStringLiteral(", ")), body, Qt::AlignLeft));
        }
        row.cells.push_back(m_b.pdfText(m_parts.plain(m_receipt, line.subtotalIncl), amount, Qt::AlignRight));
        rows.push_back(std::move(row));
    }
    TableStyle style;
    style.top = style.bottom = {0.5, Qt::black};
    style.between = {0.3, QColor(0xBD, 0xBD, 0xBD)};
    return std::make_shared<TableBlock>(std::move(widths), std::move(rows), style);
}

// Returns null when taxes are hidden, the breakdown is switched off or there are no tax groups;
// totalsBlock() tests for this before it adds the table.
ElementPtr PageLayout::taxTable() const {
    if (!m_b.showTaxes() || !m_tpl.showTaxBreakdown || m_receipt.taxGroups.empty()) {
        return nullptr;
    }
    const TextStyle bold = m_b.s(m_tpl, true).withWholeWords();
    const TextStyle body = m_b.s(m_tpl);
    std::vector<TableRow> rows;
    rows.push_back({{m_b.pdfText(m_b.t(QStringLiteral("doc.tax")), bold, Qt::AlignLeft),
                     m_b.pdfText(m_b.t(QStringLiteral("doc.base")), bold, Qt::AlignRight),
                     m_b.pdfText(m_b.t(QStringLiteral("doc.amount")), bold, Qt::AlignRight)},
                    kHeaderGrey,
                    true});
    for (const ReceiptTaxGroup& g : m_receipt.taxGroups) {
        rows.push_back({{m_b.pdfText(g.name, body, Qt::AlignLeft),
                         m_b.pdfText(m_parts.plain(m_receipt, g.base), body, Qt::AlignRight),
                         m_b.pdfText(m_parts.plain(m_receipt, g.amount), body, Qt::AlignRight)}});
    }
    const TableRule grey{0.3, QColor(0x9E, 0x9E, 0x9E)};
    TableStyle style;
    // One thin grey rule serves for the frame and for the lines inside, which gives a full grid,
    // unlike the table of order lines with its horizontal rules alone.
    style.top = style.bottom = style.between = style.vertical = style.sides = grey;
    return std::make_shared<TableBlock>(std::vector<TableColumn>{{false, 1}, {false, 1}, {false, 1}}, std::move(rows),
                                        style);
}

// Fills two columns: the amounts on one side, and the tax table, codes and closing line on the
// other. They share the width 3 to 2: of 500, less the gap of 16, the side column gets about 290
// and the amounts about 194.
ElementPtr PageLayout::totalsBlock() const {
    const ReceiptData& r = m_receipt;
    std::vector<ElementPtr> totals;
    if (m_b.showTaxes()) {
        totals.push_back(totalRow(m_b.t(QStringLiteral("doc.untaxed")), m_b.money(r, r.untaxed)));
        totals.push_back(totalRow(m_b.t(QStringLiteral("doc.taxes")), m_b.money(r, r.tax)));
        totals.push_back(thinRule());
    }
    totals.push_back(totalRow(m_b.t(QStringLiteral("doc.total")), m_b.money(r, r.total), true, 1.25));
    // Empty when no rounding applies. Otherwise the total above stays unrounded, followed by the
    // rounding and then, in bold, the amount to settle.
    if (const auto rounding = m_parts.roundingRows(r, m_company)) {
        totals.push_back(totalRow(rounding->roundingLabel, rounding->rounding));
        totals.push_back(totalRow(rounding->settledLabel, rounding->settled, true));
    }
    // Payments belong to sales, so an order or quotation skips this block even when the template
    // asks for payments. The change is inside it too and is hidden along with them.
    if (m_tpl.showPayments && r.isSale()) {
        totals.push_back(DocumentParts::space(4));
        for (const ReceiptPayment& p : r.payments) {
            totals.push_back(totalRow(p.name, m_b.money(r, p.amount)));
        }
        if (DocumentParts::showsChange(r)) {
            totals.push_back(totalRow(m_b.t(QStringLiteral("doc.change")), m_b.money(r, r.change)));
        }
    }
    const auto loyalty = m_parts.loyaltyRows(r);
    if (!loyalty.empty()) {
        totals.push_back(thinRule());
        for (const auto& [label, value] : loyalty) {
            totals.push_back(totalRow(label, value, false, 0.9));
        }
    }
    // The codes go beside the totals, under the tax table: the totals block cannot be split, so they share its
    // page instead of taking one of their own.
    std::vector<ElementPtr> side;
    if (ElementPtr taxes = taxTable()) {
        side.push_back(taxes);
    }
    if (m_tpl.showBarcode || m_tpl.showQrCode) {
        // The codes may still come back null although a switch is on, for example when the receipt
        // has neither a reference nor a uuid, so the spacer is added only once there is a row to
        // separate.
        if (ElementPtr codes = codesRow()) {
            if (!side.empty()) {
                side.push_back(DocumentParts::space(8));
            }
            side.push_back(codes);
        }
    }
    // The closing line too: beside the total rows it takes no height of its own, and it stays with the totals.
    if (!side.empty()) {
        side.push_back(DocumentParts::space(10));
    }
    // Added without a condition, so the side column has content even when it has neither a tax
    // table nor codes.
    side.push_back(closingLine());
    return std::make_shared<RowBox>(
        std::vector<RowBox::Item>{RowBox::flex(column(std::move(side)), 3), RowBox::flex(column(std::move(totals)), 2)},
        m_b.direction(), 16, RowBox::VAlign::top);
}

ElementPtr PageLayout::closingLine() const {
    const ReceiptData& r = m_receipt;
    QString closing;
    // An official invoice refers to its number; a missing one leaves the label with nothing after
    // it. Other documents state that they are not an invoice, with a separate wording for those
    // that are not sales.
    if (r.isOfficialInvoice()) {
        closing = m_b.t(QStringLiteral("doc.invoice_ref")) + kSep + r.invoiceName.value_or(QString());
    } else {
        closing = m_b.t(r.isSale() ? QStringLiteral("doc.not_invoice") : QStringLiteral("doc.not_invoice_order"));
    }
    return m_b.pdfText(closing, m_b.s(m_tpl, false, 0.9));
}

// Puts the barcode at the start and the QR code at the end. A pro-forma gets no barcode, but may
// still have its QR code.
ElementPtr PageLayout::codesRow() const {
    const ReceiptData& r = m_receipt;
    std::vector<RowBox::Item> items;
    if (m_tpl.showBarcode && !r.reference.isEmpty() && r.kind != QLatin1String(ReceiptData::kProforma)) {
        if (ElementPtr code = m_parts.referenceBarcode(r.reference, 160, 36, Qt::AlignHCenter)) {
            items.push_back(RowBox::natural(code));
        }
    }
    // The flexible spacer takes the free width and so pushes the two codes apart. It is pushed in
    // each case, which is why a count of one below means that there is no code to show.
    items.push_back(RowBox::flex(std::make_shared<Spacer>(0)));
    if (m_tpl.showQrCode && !r.uuid.isEmpty()) {
        items.push_back(RowBox::fixed(std::make_shared<BarcodeBlock>(Symbology::qr, r.uuid, 60, 60), 60));
    }
    if (items.size() == 1) {
        return nullptr;
    }
    return std::make_shared<RowBox>(std::move(items), m_b.direction(), 0, RowBox::VAlign::centre);
}

// PagePlan receives these as separate elements in this order, which lets it break pages between
// them; wrapping them in one column would hide those places from it.
std::vector<ElementPtr> PageLayout::pageContent() const {
    std::vector<ElementPtr> out;
    out.push_back(headerBlock());
    out.push_back(DocumentParts::space(10));
    out.push_back(lineTable());
    out.push_back(DocumentParts::space(8));
    out.push_back(totalsBlock());
    return out;
}

// Repeats the company and the document's title and reference, so that a loose later sheet can be
// matched to its first page. The space below is part of the header and keeps the body off it.
ElementPtr PageLayout::smallHeader() const {
    auto row = std::make_shared<RowBox>(
        std::vector<RowBox::Item>{
            RowBox::flex(m_b.pdfText(m_company.name, m_b.s(m_tpl, true))),
            RowBox::natural(m_b.pdfText(m_parts.documentTitle(m_receipt) + QStringLiteral(" - ") + m_receipt.reference,
                                        m_b.s(m_tpl), m_parts.endSide()))},
        m_b.direction(), 8, RowBox::VAlign::top);
    return column({row, DocumentParts::space(6)});
}

ElementPtr PageLayout::pageFooter(int page, int pageCount) const {
    std::vector<ElementPtr> items{thinRule()};
    const QString footer = !m_tpl.footerText.isEmpty() ? m_tpl.footerText : m_company.receiptFooter;
    if (!footer.isEmpty()) {
        items.push_back(m_b.pdfText(footer, m_b.s(m_tpl, false, 0.85), Qt::AlignHCenter));
    }
    // The company's name comes first and the optional parts follow where they are filled. Joining
    // afterwards puts a dash just between parts that exist, so a company without a registry gets
    // no double separator.
    QStringList legal{m_company.name};
    if (!m_company.vat.isEmpty()) {
        legal << m_b.t(QStringLiteral("doc.vat")) + kSep + m_company.vat;
    }
    if (!m_company.registry.isEmpty()) {
        legal << m_b.t(QStringLiteral("doc.registry")) + kSep + m_company.registry;
    }
    if (!m_company.website.isEmpty()) {
        legal << m_company.website;
    }
    const TextStyle small = m_b.s(m_tpl, false, 0.75);
    items.push_back(std::make_shared<RowBox>(
        std::vector<RowBox::Item>{
            RowBox::flex(m_b.pdfText(legal.join(QStringLiteral(" - ")), small)),
            RowBox::natural(m_b.pdfText(QString::number(page) + QLatin1Char('/') + QString::number(pageCount), small,
                                        m_parts.endSide()))},
        m_b.direction(), 8, RowBox::VAlign::top));
    return column(std::move(items));
}

// Page sizes are kept in millimetres and converted to points here: the 297 of an A4 height becomes
// about 842 points. The height follows from the document type, while the width is the template's
// own, so the two have to agree.
QByteArray PageLayout::pdf() const {
    const double mm = PagePlan::pointsPerMm;
    const PageMargins margins = m_parts.margins();
    const double height = m_tpl.docType == PrintTemplate::a5 ? 210 : 297;
    const PagePlan plan = PagePlan::flow(
        QSizeF(m_tpl.paperWidthMm * mm, height * mm), margins, pageContent(),
        [this](int page, int) { return page >= 2 ? smallHeader() : nullptr; },
        [this](int page, int count) { return pageFooter(page, count); });
    return plan.write(m_receipt.reference, m_company.name);
}

}  // namespace corvel
