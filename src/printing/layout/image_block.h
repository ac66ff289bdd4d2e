#pragma once

#include <QImage>

#include "printing/layout/layout_element.h"

namespace corvel {

// An image scaled, proportions kept, to fit a box of at most maxWidth by maxHeight (0: no limit on that side;
// the width given by the container limits it too), placed by an absolute alignment. A null image keeps the
// box's space blank.
class ImageBlock : public LayoutElement {
public:
    ImageBlock(QImage image, double maxWidth, double maxHeight, Qt::Alignment align = Qt::AlignHCenter,
               bool keepBoxHeight = false)
        : m_image(std::move(image)),
          m_maxWidth(maxWidth),
          m_maxHeight(maxHeight),
          m_align(align),
          m_keepBoxHeight(keepBoxHeight) {}

    double heightFor(double width) const override {
        return m_keepBoxHeight && m_maxHeight > 0 ? m_maxHeight : fitted(width).height();
    }
    double naturalWidth() const override { return fitted(m_maxWidth > 0 ? m_maxWidth : 1e6).width(); }
    void paint(QPainter& painter, const QRectF& box) const override;

    QSizeF fitted(double width) const;

private:
    QImage m_image;
    double m_maxWidth;
    double m_maxHeight;
    Qt::Alignment m_align;
    bool m_keepBoxHeight;
};

}  // namespace corvel
