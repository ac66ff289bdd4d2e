#include "ui/controls/in_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace corvel {

namespace {

QScrollArea* scrollAreaOf(QWidget* viewport) {
    if (viewport == nullptr) {
        return nullptr;
    }
    auto* area = qobject_cast<QScrollArea*>(viewport->parentWidget());
    return area != nullptr && area->viewport() == viewport ? area : nullptr;
}

// The field the keyboard was given while the error it names took the view: the first key typed into it brings it
// back into view, so the cashier sees what they type.
class RevealOnKey : public QObject {
public:
    explicit RevealOnKey(QWidget* field) : QObject(field) { field->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress || event->type() == QEvent::InputMethod) {
            InView::reveal(static_cast<QWidget*>(watched));
            deleteLater();
        } else if (event->type() == QEvent::FocusOut) {
            deleteLater();
        }
        return false;
    }
};

}  // namespace

InView::InView(QWidget* error) : QObject(error) {
    error->installEventFilter(this);
}

void InView::reveal(QWidget* widget) {
    if (widget == nullptr || !widget->isVisible()) {
        return;
    }
    for (QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        QScrollArea* area = scrollAreaOf(at);
        if (area == nullptr || area->widget() == nullptr || !area->widget()->isAncestorOf(widget)) {
            continue;
        }
        // The whole widget, not only a field's cursor (which is all ensureWidgetVisible asks of a field).
        const QRect whole(widget->mapTo(area->widget(), QPoint(0, 0)), widget->size());
        area->ensureVisible(whole.center().x(), whole.center().y(), whole.width() / 2 + 1, whole.height() / 2 + 1);
    }
}

void InView::revealSoon(QWidget* widget, QWidget* focus) {
    if (widget == nullptr) {
        return;
    }
    QPointer<QWidget> field = focus;
    QTimer::singleShot(0, widget, [widget, field] {
        // A shown banner makes its body taller in a chain of layout requests, each posted by the last: the areas
        // learn their new range only once they have all run.
        for (int pass = 0; pass < 3; ++pass) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        }
        if (field) {
            reveal(field);
            field->setFocus(Qt::OtherFocusReason);
        }
        reveal(widget);
        if (field && field->window()->focusWidget() == field) {
            new RevealOnKey(field);
        }
    });
}

void InView::markError(QWidget* widget) {
    if (widget == nullptr || isError(widget)) {
        return;
    }
    widget->setProperty(errorProperty, true);
    new InView(widget);
}

bool InView::isError(const QWidget* widget) {
    return widget->property(errorProperty).toBool();
}

bool InView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Show) {
        revealSoon(static_cast<QWidget*>(watched));
    }
    return false;
}

}  // namespace corvel
