/*
 * Places elements on pages and turns the pages into PDF bytes. roll measures its content and makes
 * one page to suit it; flow cuts the body into slices, assigns them to pages, then places them
 * with headers and footers that know the page count. write paints the stored items in order
 * through Qt at one unit per point, may then restate the page boxes in whole printer dots, and
 * last adds the author. Item boxes are in page coordinates, margins included, since the writer's
 * own margins are zero.
 */
#include "printing/layout/page_plan.h"

#include <QBuffer>
#include <QPageSize>
#include <QPdfWriter>
#include <cmath>
#include <stdexcept>

#include "printing/layout/pdf_info_update.h"
#include "printing/layout/spacer.h"

namespace corvel {

namespace {

// ExactMatch keeps Qt from snapping a roll's odd size to a standard one nearby.
QPageSize wholePointSize(QSizeF size) {
    return QPageSize(QSize(PagePlan::wholePoints(size.width()), PagePlan::wholePoints(size.height())), QString(),
                     QPageSize::ExactMatch);
}

// Every page box of the PDF, as Qt writes it ("[0 0 width height]" in whole points), rewritten in place to a
// whole number of dots at dpi, its top edge kept: same length, so the cross-reference offsets stay true. The
// bytes are left as they are when the boxes do not match the pages.
QByteArray onWholeDots(QByteArray pdf, const std::vector<PagePlan::Page>& pages, double dpi) {
    static const QByteArray tag("/MediaBox [");
    std::vector<std::pair<qsizetype, qsizetype>> boxes;
    for (qsizetype at = pdf.indexOf(tag); at >= 0; at = pdf.indexOf(tag, at + 1)) {
        const qsizetype from = at + tag.size();
        const qsizetype to = pdf.indexOf(']', from);
        if (to < 0) {
            return pdf;
        }
        boxes.emplace_back(from, to);
    }
    // Boxes are paired with pages by index, so the counts must agree.
    if (boxes.size() != pages.size()) {
        return pdf;
    }
    const double dot = 72.0 / dpi;
    for (size_t i = 0; i < boxes.size(); ++i) {
        const auto [from, to] = boxes[i];
        const QList<QByteArray> numbers = pdf.mid(from, to - from).simplified().split(' ');
        if (numbers.size() != 4) {
            return pdf;
        }
        const double top = numbers[3].toDouble();
        // At 203 dpi an 80 mm width, 226.77 points, is 639.37 dots; 639 are kept and the box
        // states 226.6404. A height of 841.89 gives 2374 dots, or 842.0099 points, which puts the
        // bottom edge at -0.0099 under a top of 842.
        const double width = std::max(1L, std::lround(pages[i].size.width() / dot)) * dot;
        const double height = std::max(1L, std::lround(pages[i].size.height() / dot)) * dot;
        QByteArray box = "0 " + QByteArray::number(top - height, 'f', 4) + ' ' + QByteArray::number(width, 'f', 4) +
                         ' ' + QByteArray::number(top, 'g', 10);
        // A longer text would move every byte after it. A shorter one is padded with spaces, which
        // also keeps the positions collected above valid for the later boxes.
        if (box.size() > to - from) {
            return pdf;
        }
        pdf.replace(from, to - from, box.leftJustified(to - from, ' '));
    }
    return pdf;
}

}  // namespace

int PagePlan::wholePoints(double length) {
    return std::max(1, static_cast<int>(std::lround(length)));
}

// The content is measured and boxed at the same inner width, so it paints as it was measured;
// margins wider than the page still leave it 1 point.
PagePlan PagePlan::roll(double width, const PageMargins& margins, const ElementPtr& content) {
    const double inner = std::max(1.0, width - margins.left - margins.right);
    const double h = content->heightFor(inner);
    PagePlan plan;
    plan.addPage(Page{QSizeF(width, margins.top + h + margins.bottom),
                      {{content, QRectF(margins.left, margins.top, inner, h)}}});
    return plan;
}

PagePlan PagePlan::flow(QSizeF pageSize, const PageMargins& margins, const std::vector<ElementPtr>& body,
                        const Decoration& header, const Decoration& footer) {
    const double inner = std::max(1.0, pageSize.width() - margins.left - margins.right);
    std::vector<ElementPtr> slices;
    for (const auto& element : body) {
        auto pieces = element->pageSlices(element);
        slices.insert(slices.end(), pieces.begin(), pieces.end());
    }
    // An empty decoration must be tested first, since calling an empty std::function throws.
    auto decorationHeight = [&](const Decoration& make, int page, int count) {
        if (!make) {
            return 0.0;
        }
        const ElementPtr e = make(page, count);
        return e ? e->heightFor(inner) : 0.0;
    };

    // Which slices go on which page; the count is not known yet, and the decorations' heights do not depend on it.
    std::vector<std::vector<std::pair<ElementPtr, double>>> pages(1);
    auto top = [&](int page) { return margins.top + decorationHeight(header, page, 0); };
    auto bottom = [&](int page) { return pageSize.height() - margins.bottom - decorationHeight(footer, page, 0); };
    int page = 1;
    double y = top(page);
    double limit = bottom(page);
    for (const auto& slice : slices) {
        const double h = slice->heightFor(inner);
        // A slice taller than the page is still placed when the page is empty; otherwise a blank
        // page would come before it. From y 0 with a limit of 700, heights 300, 300 and 200 put
        // the third slice on a new page.
        if (!pages.back().empty() && y + h > limit + 1e-6) {
            pages.emplace_back();
            ++page;
            y = top(page);
            limit = bottom(page);
        }
        if (pages.back().empty() && dynamic_cast<const Spacer*>(slice.get())) {
            continue;  // space is not carried to the top of a page
        }
        pages.back().emplace_back(slice, h);
        y += h;
    }

    PagePlan plan;
    // pages starts with one entry, so an empty body still gives a page with its decorations.
    const int count = static_cast<int>(pages.size());
    for (int p = 1; p <= count; ++p) {
        Page out{pageSize, {}};
        double cursor = margins.top;
        if (header) {
            if (ElementPtr e = header(p, count)) {
                const double h = e->heightFor(inner);
                out.items.push_back({e, QRectF(margins.left, cursor, inner, h)});
                cursor += h;
            }
        }
        for (const auto& [slice, h] : pages[p - 1]) {
            out.items.push_back({slice, QRectF(margins.left, cursor, inner, h)});
            cursor += h;
        }
        if (footer) {
            if (ElementPtr e = footer(p, count)) {
                const double h = e->heightFor(inner);
                out.items.push_back({e, QRectF(margins.left, pageSize.height() - margins.bottom - h, inner, h)});
            }
        }
        plan.addPage(std::move(out));
    }
    return plan;
}

QByteArray PagePlan::write(const QString& title, const QString& author) const {
    QByteArray bytes;
    {
        // The inner scope ends the painter, the writer and the buffer, in that order, before bytes
        // is read.
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setTitle(title);
        writer.setCreator(QStringLiteral("Corvel POS"));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0), QPageLayout::Point);
        // An empty plan prints one blank page, because front() below needs an entry.
        const std::vector<Page> pages = m_pages.empty() ? std::vector<Page>{Page{QSizeF(100, 100), {}}} : m_pages;
        writer.setPageSize(wholePointSize(pages.front().size));
        QPainter painter;
        if (!painter.begin(&writer)) {
            throw std::runtime_error("the PDF writer could not start");
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            if (i > 0) {
                // The size must be set before newPage, as it applies to the page started next.
                writer.setPageSize(wholePointSize(pages[i].size));
                if (!writer.newPage()) {
                    throw std::runtime_error("the PDF writer could not add a page");
                }
            }
            for (const auto& item : pages[i].items) {
                item.element->paint(painter, item.box);
            }
        }
        if (!painter.end()) {
            throw std::runtime_error("the PDF writer could not finish");
        }
    }
    if (bytes.isEmpty()) {
        throw std::runtime_error("the PDF writer wrote nothing");
    }
    // The blank page of an empty plan is not in m_pages, so there is no size to restate.
    if (m_dotsPerInch > 0 && !m_pages.empty()) {
        bytes = onWholeDots(bytes, m_pages, m_dotsPerInch);
    }
    return PdfInfoUpdate::withAuthor(bytes, title, author);
}

}  // namespace corvel
