#include "ui/controls/painted_text.h"

#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace corvel {

namespace {

const QString kLogName = QStringLiteral("paintedTextLog");

}  // namespace

PaintedText::PaintedText(QWidget* window) : QObject(window) {
    setObjectName(kLogName);
}

PaintedText* PaintedText::logOn(QWidget* window) {
    if (auto* log = window->findChild<PaintedText*>(kLogName, Qt::FindDirectChildrenOnly)) {
        return log;
    }
    return new PaintedText(window);
}

void PaintedText::report(const QPainter& painter, const QRectF& box, const QString& text, int flags, Elision elision) {
    const auto* widget = dynamic_cast<const QWidget*>(painter.device());
    if (widget == nullptr || text.isEmpty()) {
        return;
    }
    auto* log = widget->window()->findChild<PaintedText*>(kLogName, Qt::FindDirectChildrenOnly);
    if (log == nullptr) {
        return;
    }
    // The painter's own transform (a delegate translated to its row) places the box in the widget.
    const QRect placed = painter.transform().mapRect(box).toAlignedRect();
    // A scaled painter draws the font scaled as well: the box and the font are measured at the same size.
    QFont font = painter.font();
    const double scale = std::sqrt(std::abs(painter.transform().determinant()));
    if (scale > 0 && std::abs(scale - 1.0) > 0.001) {
        if (font.pixelSize() > 0) {
            font.setPixelSize(std::max(1, static_cast<int>(font.pixelSize() * scale)));
        } else {
            font.setPointSizeF(font.pointSizeF() * scale);
        }
    }
    log->m_entries.push_back({widget, placed, text, font, flags, elision});
}

void PaintedText::draw(QPainter& painter, const QRectF& box, int flags, const QString& text, Elision elision) {
    painter.drawText(box, flags, text);
    report(painter, box, text, flags, elision);
}

}  // namespace corvel
