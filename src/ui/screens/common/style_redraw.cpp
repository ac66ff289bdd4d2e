#include "ui/screens/common/style_redraw.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

namespace corvel {

StyleRedraw::StyleRedraw(QWidget* screen, std::function<void()> redraw) : QObject(screen), m_redraw(std::move(redraw)) {
    screen->installEventFilter(this);
}

void StyleRedraw::install(QWidget* screen, std::function<void()> redraw) {
    new StyleRedraw(screen, std::move(redraw));
}

bool StyleRedraw::eventFilter(QObject* watched, QEvent* event) {
    // A change of language between two left-to-right languages leaves the style sheet as it was: the root
    // announces it with a language change.
    const bool changed = event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange;
    if (changed && !m_queued) {
        m_queued = true;
        QTimer::singleShot(0, this, [this] {
            m_queued = false;
            m_redraw();
        });
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace corvel
