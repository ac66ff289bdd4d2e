/*
 * Lays out a row with a stretching title followed by a nested row of actions; a leading widget
 * goes in at the front. Spacing and height come from the theme and are computed again on each
 * style change.
 */
#include "ui/screens/common/top_bar.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "ui/theme/theme.h"

namespace corvel {

TopBar::TopBar(const QString& title, QWidget* parent) : QFrame(parent) {
    setProperty("topBar", true);
    m_row = new QHBoxLayout(this);
    m_title = new QLabel(title, this);
    m_title->setProperty("role", QStringLiteral("barTitle"));
    m_title->setTextInteractionFlags(Qt::NoTextInteraction);
    // The stretch of 1 gives the title the spare width, which keeps the actions at the end.
    m_row->addWidget(m_title, 1);
    m_actions = new QHBoxLayout();
    m_row->addLayout(m_actions);
    applyMetrics();
}

void TopBar::setTitle(const QString& title) {
    m_title->setText(title);
}

QString TopBar::title() const {
    return m_title->text();
}

void TopBar::setLeading(QWidget* widget) {
    widget->setParent(this);
    m_row->insertWidget(0, widget);
}

void TopBar::addAction(QWidget* widget) {
    widget->setParent(this);
    m_actions->addWidget(widget, 0, Qt::AlignVCenter);
}

void TopBar::clearActions() {
    while (QLayoutItem* item = m_actions->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Hidden at once, since deleteLater() only deletes on a later turn of the event loop
            // and the old action would stay visible beside its replacement.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; deleting it does not delete its
        // widget.
        delete item;
    }
}

void TopBar::changeEvent(QEvent* event) {
    QFrame::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        applyMetrics();
    }
}

void TopBar::applyMetrics() {
    const Theme& theme = Theme::of(this);
    m_row->setContentsMargins(theme.px(16), theme.px(8), theme.px(12), theme.px(8));
    m_row->setSpacing(theme.px(12));
    m_actions->setSpacing(theme.px(6));
    setMinimumHeight(theme.px(64));
}

}  // namespace corvel
