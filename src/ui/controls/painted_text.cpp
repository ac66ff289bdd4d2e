#include "ui/controls/painted_text.h"

#include <QPainter>
#include <QWidget>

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
    log->m_entries.push_back({widget, placed, text, painter.font(), flags, elision});
}

void PaintedText::draw(QPainter& painter, const QRectF& box, int flags, const QString& text, Elision elision) {
    painter.drawText(box, flags, text);
    report(painter, box, text, flags, elision);
}

}  // namespace corvel
