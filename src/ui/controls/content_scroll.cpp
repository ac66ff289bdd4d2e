#include "ui/controls/content_scroll.h"

#include <QResizeEvent>
#include <QScrollBar>
#include <algorithm>

#include "ui/theme/theme.h"

namespace corvel {

ContentScroll::ContentScroll(const QString& name, QWidget* parent) : QScrollArea(parent) {
    setObjectName(name);
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const QString content = name + QStringLiteral("Content");
    setStyleSheet(QStringLiteral("QScrollArea, QWidget#%1 { background: transparent; }").arg(content));
    viewport()->setAutoFillBackground(false);
    auto* inner = new QWidget(this);
    inner->setObjectName(content);
    inner->setAutoFillBackground(false);
    setWidget(inner);
}

QSize ContentScroll::sizeHint() const {
    const QWidget* content = widget();
    QSize size = content != nullptr ? content->sizeHint() : QSize();
    // A wrapped text (a long message) asks, once laid out, for the height it takes at the width it was given: its
    // own hint is made for a width of its choosing, often wider than the card holding it.
    if (content != nullptr && content->hasHeightForWidth() && viewport()->width() > 0) {
        size.setHeight(content->heightForWidth(viewport()->width()));
    }
    return size + QSize(verticalScrollBar()->sizeHint().width(), 0);
}

void ContentScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    // At a new width a wrapped text takes another height: the card holding it is sized again.
    if (event->size().width() != event->oldSize().width() && widget() != nullptr && widget()->hasHeightForWidth()) {
        updateGeometry();
    }
}

QSize ContentScroll::minimumSizeHint() const {
    const QSize content = widget() != nullptr ? widget()->minimumSizeHint() : QSize();
    return QSize(content.width() + verticalScrollBar()->sizeHint().width(),
                 std::min(content.height(), Theme::of(this).px(120)));
}

}  // namespace corvel
