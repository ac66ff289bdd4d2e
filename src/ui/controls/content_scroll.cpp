#include "ui/controls/content_scroll.h"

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
    const QSize content = widget() != nullptr ? widget()->sizeHint() : QSize();
    return content + QSize(verticalScrollBar()->sizeHint().width(), 0);
}

QSize ContentScroll::minimumSizeHint() const {
    const QSize content = widget() != nullptr ? widget()->minimumSizeHint() : QSize();
    return QSize(content.width() + verticalScrollBar()->sizeHint().width(),
                 std::min(content.height(), Theme::of(this).px(120)));
}

}  // namespace corvel
