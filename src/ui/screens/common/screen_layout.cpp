/*
 * Builds the centred, width-limited columns a page is laid out in, and its labels. Both column
 * methods append to the given box layout and return an empty inner layout for the caller to fill,
 * so a pinned column lands below the scrolling one only when it is added after it. Design sizes go
 * through the page's theme for scaling.
 */
#include "ui/screens/common/screen_layout.h"

#include <QBoxLayout>
#include <QFrame>
#include <QLabel>
#include <QScrollArea>

#include "ui/theme/theme.h"

namespace corvel {

QVBoxLayout* ScreenLayout::scrollingColumn(QBoxLayout* into, QWidget* page, int maxDesignWidth) {
    const Theme& theme = Theme::of(page);
    auto* scroll = new QScrollArea(page);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    canvas->setAutoFillBackground(false);
    scroll->viewport()->setAutoFillBackground(false);
    auto* outer = new QHBoxLayout(canvas);
    outer->setContentsMargins(theme.px(24), theme.px(24), theme.px(24), theme.px(24));
    auto* column = new QWidget(canvas);
    column->setMaximumWidth(theme.px(maxDesignWidth));
    outer->addStretch(1);
    // The column takes nearly all the width until it hits its maximum; the equal stretches then
    // share the rest. With 1000 available and a maximum of 600, 200 stay free on each side.
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme.px(12));
    // QScrollArea needs the canvas to have its layout before this call, or the content stays
    // invisible.
    scroll->setWidget(canvas);
    // The stretch gives the scroll area the spare height, while a pinned bar keeps its own.
    into->addWidget(scroll, 1);
    return layout;
}

QVBoxLayout* ScreenLayout::pinnedColumn(QBoxLayout* into, QWidget* page, int maxDesignWidth) {
    const Theme& theme = Theme::of(page);
    // A line above tells the pinned part from the form scrolling under it.
    auto* divider = new QFrame(page);
    divider->setProperty("divider", true);
    divider->setFixedHeight(1);
    into->addWidget(divider);
    auto* bar = new QWidget(page);
    auto* outer = new QHBoxLayout(bar);
    // Side margins match those of the scrolling column, so the two line up when given the same
    // maximum and no scroll bar takes width.
    outer->setContentsMargins(theme.px(24), theme.px(12), theme.px(24), theme.px(16));
    auto* column = new QWidget(bar);
    column->setMaximumWidth(theme.px(maxDesignWidth));
    outer->addStretch(1);
    outer->addWidget(column, 100);
    outer->addStretch(1);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(theme.px(12));
    into->addWidget(bar);
    return layout;
}

QLabel* ScreenLayout::label(const QString& role, const QString& text, QWidget* parent, bool wrap) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", role);
    label->setWordWrap(wrap);
    return label;
}

QLabel* ScreenLayout::coloured(const QString& text, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    // name() yields #rrggbb, so any transparency in the colour is dropped.
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color.name()));
    return label;
}

}  // namespace corvel
