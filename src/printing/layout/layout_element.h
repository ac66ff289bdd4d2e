#pragma once

#include <QPainter>
#include <QRectF>
#include <memory>
#include <vector>

namespace corvel {

class LayoutElement;
using ElementPtr = std::shared_ptr<const LayoutElement>;

// One measured box of a document. Lengths are points (the writer runs at 72 dots per inch). An element is
// immutable once built, so the same element may be measured for several widths and painted more than once.
class LayoutElement {
public:
    virtual ~LayoutElement() = default;

    // Height the element takes when given this width.
    virtual double heightFor(double width) const = 0;
    // Width the element would like with no limit (a single text line, an image's box, a barcode).
    virtual double naturalWidth() const = 0;
    // The narrowest width that cuts no word and no one-line text (an amount); 0 when any width will do.
    virtual double minimumWidth() const { return 0; }
    // Distance from the top to the baseline of the first line of text at this width; below 0 when there is no
    // text (a barcode, an image), which rows then align by its top.
    virtual double baseline(double /*width*/) const { return -1; }
    virtual void paint(QPainter& painter, const QRectF& box) const = 0;

    // Pieces a page flow may put on different pages (a table gives its rows); one piece when indivisible.
    virtual std::vector<ElementPtr> pageSlices(const ElementPtr& self) const { return {self}; }
};

}  // namespace corvel
