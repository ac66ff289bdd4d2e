/*
 * Watches the whole application's events for Show and gives each scroll area, other than text
 * editors, a scroller driven by dragging with the left mouse button. A property set on the area
 * marks it as served, so showing it again does not set it up twice.
 */
#include "app/drag_scrolling.h"

#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QEvent>
#include <QPlainTextEdit>
#include <QScroller>
#include <QTextEdit>

namespace corvel {

namespace {

constexpr const char* kServed = "corvelDragScroll";

}  // namespace

DragScrolling::DragScrolling(QObject* parent) : QObject(parent) {
    QCoreApplication::instance()->installEventFilter(this);
}

DragScrolling::~DragScrolling() {
    // The application object can be gone before this one, and instance() is then null.
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool DragScrolling::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        auto* area = qobject_cast<QAbstractScrollArea*>(watched);
        if (area && !area->property(kServed).toBool() && !qobject_cast<QTextEdit*>(area) &&
            !qobject_cast<QPlainTextEdit*>(area)) {
            area->setProperty(kServed, true);
            // The gesture belongs on the viewport, the child that receives a scroll area's mouse
            // events.
            QScroller::grabGesture(area->viewport(), QScroller::LeftMouseButtonGesture);
            // A tap reaches the tile at once: a cashier's quick taps are never held back to see whether they drag.
            QScroller* scroller = QScroller::scroller(area->viewport());
            // This is a copy, so the change takes effect only once it is set back.
            QScrollerProperties properties = scroller->scrollerProperties();
            properties.setScrollMetric(QScrollerProperties::MousePressEventDelay, 0.0);
            scroller->setScrollerProperties(properties);
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvel
