#pragma once

#include <QByteArray>
#include <QSizeF>
#include <QString>
#include <functional>
#include <vector>

#include "printing/layout/layout_element.h"

namespace corvel {

struct PageMargins {
    double top = 0;
    double right = 0;
    double bottom = 0;
    double left = 0;
};

// Pages with elements placed on them, and the two ways documents fill them: one roll page that grows with its
// content, and a flow of fixed pages with a header and a footer made per page from its number and the count.
class PagePlan {
public:
    struct Placed {
        ElementPtr element;
        QRectF box;
    };
    struct Page {
        QSizeF size;
        std::vector<Placed> items;
    };
    using Decoration = std::function<ElementPtr(int page, int pageCount)>;

    static constexpr double pointsPerMm = 72.0 / 25.4;
    // A page length as the PDF states it: whole points, at least one.
    static int wholePoints(double length);

    void addPage(Page page) { m_pages.push_back(std::move(page)); }
    // Pages of a whole number of dots of a printer of this resolution (0: whole points only). The PDF's page
    // box keeps the top left corner and its size in whole points for the drawing, but states the exact size in
    // dots, so that a raster anchored at the bottom left corner lays the same dots as one anchored at the top.
    void setDotsPerInch(double dpi) { m_dotsPerInch = dpi; }
    const std::vector<Page>& pages() const { return m_pages; }

    // One page as wide as width, as high as its content and margins.
    static PagePlan roll(double width, const PageMargins& margins, const ElementPtr& content);
    // Pages of a fixed size; the body's slices (table rows included) are broken between pages. header may be
    // empty; the header is asked for every page (it may answer nothing), the footer too.
    static PagePlan flow(QSizeF pageSize, const PageMargins& margins, const std::vector<ElementPtr>& body,
                         const Decoration& header, const Decoration& footer);

    // The PDF bytes: pages in whole points, resolution 72, so one unit is one point. Throws std::runtime_error.
    QByteArray write(const QString& title, const QString& author) const;

private:
    std::vector<Page> m_pages;
    double m_dotsPerInch = 0;
};

}  // namespace corvel
