#include "app/activity_filter.h"

#include <QCoreApplication>
#include <QEvent>
#include <QWindow>

namespace corvel {

ActivityFilter::ActivityFilter(std::function<void()> onActivity, QObject* parent)
    : QObject(parent), m_onActivity(std::move(onActivity)) {
    QCoreApplication::instance()->installEventFilter(this);
}

ActivityFilter::~ActivityFilter() {
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool ActivityFilter::isActivity(const QEvent& event) {
    switch (event.type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::TouchBegin:
        case QEvent::TabletPress:
        case QEvent::KeyPress:
            return true;
        default:
            return false;
    }
}

bool ActivityFilter::eventFilter(QObject* watched, QEvent* event) {
    // An event reaches the application's filters once for its window and again for each widget it travels
    // through; one time stamp costs nothing, so every pass simply records it.
    if (isActivity(*event)) {
        m_onActivity();
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvel
