#pragma once

#include <QImage>
#include <QPointF>
#include <QSizeF>

class QPainter;

namespace corvel {

// The company logo in a white rounded frame, scaled to fit a height.
class LogoFrame {
public:
    LogoFrame(const QImage& logo, double height);

    bool isEmpty() const { return m_logo.isNull(); }
    // The frame's size; empty when there is no logo.
    QSizeF size() const;
    void draw(QPainter& painter, const QPointF& topLeft) const;

private:
    QSizeF logoSize() const;
    double padding() const { return m_height * 0.15; }

    QImage m_logo;
    double m_height;
};

}  // namespace corvel
