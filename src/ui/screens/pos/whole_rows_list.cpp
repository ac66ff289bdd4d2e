#include "ui/screens/pos/whole_rows_list.h"

#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>
#include <vector>

#include "ui/screens/payment/payment_layout.h"

namespace corvel {

namespace {

// Long enough for the next step of a wheel or of a flick to come first: the list is set on a row when it rests.
constexpr int kRestMs = 150;

}  // namespace

WholeRowsList::WholeRowsList(QWidget* parent) : QListWidget(parent) {
    m_layoutSettle.setSingleShot(true);
    m_layoutSettle.setInterval(0);
    connect(&m_layoutSettle, &QTimer::timeout, this, [this] { settle(); });
    m_scrollSettle.setSingleShot(true);
    m_scrollSettle.setInterval(kRestMs);
    connect(&m_scrollSettle, &QTimer::timeout, this, [this] { settle(); });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { m_scrollSettle.start(); });
    connect(verticalScrollBar(), &QScrollBar::sliderPressed, this, [this] { byHand(); });
    connect(QScroller::scroller(viewport()), &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging) {
            byHand();
        }
    });
}

void WholeRowsList::followRow(int row) {
    m_follow = row;
    m_layoutSettle.start();
}

void WholeRowsList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    m_layoutSettle.start();
}

void WholeRowsList::wheelEvent(QWheelEvent* event) {
    byHand();
    QListWidget::wheelEvent(event);
}

void WholeRowsList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListWidget::rowsInserted(parent, start, end);
    m_layoutSettle.start();
}

void WholeRowsList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
    m_layoutSettle.start();
}

void WholeRowsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QListWidget::dataChanged(topLeft, bottomRight, roles);
    m_layoutSettle.start();
}

void WholeRowsList::updateGeometries() {
    QListWidget::updateGeometries();
    m_layoutSettle.start();
}

void WholeRowsList::byHand() {
    m_follow = -1;
}

void WholeRowsList::settle() {
    const bool scrollerMoving =
        QScroller::hasScroller(viewport()) && QScroller::scroller(viewport())->state() != QScroller::Inactive;
    if (verticalScrollBar()->isSliderDown() || scrollerMoving) {
        m_scrollSettle.start();
        return;
    }
    // A row's share of the list reaches down to the next row's top, so any room between rows goes with it.
    std::vector<int> heights;
    heights.reserve(static_cast<size_t>(count()));
    for (int row = 0; row < count(); ++row) {
        const QRect rect = visualItemRect(item(row));
        heights.push_back(row + 1 < count() ? visualItemRect(item(row + 1)).top() - rect.top() : rect.height());
    }
    // The room is the view's before anything is given up, so that a list that grows or scrolls can take it back.
    const PaymentLayout::LinesWindow window = PaymentLayout::linesWindow(
        heights, 0, contentsRect().height(), verticalScrollBar()->value(), m_follow < count() ? m_follow : -1);
    if (window.clip != m_clip) {
        m_clip = window.clip;
        setViewportMargins(0, 0, 0, m_clip);
    }
    if (window.value != verticalScrollBar()->value()) {
        // The range follows the view's new height at its next layout: this comes back then.
        verticalScrollBar()->setValue(window.value);
        m_scrollSettle.stop();
        if (verticalScrollBar()->value() != window.value && ++m_retries < 3) {
            m_layoutSettle.start();
            return;
        }
    }
    m_retries = 0;
}

}  // namespace corvel
