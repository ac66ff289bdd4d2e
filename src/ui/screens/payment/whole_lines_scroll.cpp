#include "ui/screens/payment/whole_lines_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QScroller>
#include <QWheelEvent>
#include <algorithm>

#include "ui/screens/payment/payment_layout.h"

namespace corvel {

namespace {

// Long enough for the next step of a wheel or of a flick to come first: the list is set on a line when it rests.
constexpr int kRestMs = 150;

}  // namespace

WholeLinesScroll::WholeLinesScroll(QWidget* parent) : QScrollArea(parent) {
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
    viewport()->installEventFilter(this);
}

void WholeLinesScroll::setLines(std::vector<QWidget*> rows, QWidget* selected) {
    m_rows.assign(rows.begin(), rows.end());
    m_selected = selected;
    m_followSelected = selected != nullptr;
    if (widget() != nullptr) {
        widget()->installEventFilter(this);
    }
    m_layoutSettle.start();
}

void WholeLinesScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    m_layoutSettle.start();
}

void WholeLinesScroll::wheelEvent(QWheelEvent* event) {
    // A step of the wheel is a line: a step of pixels shorter than the line would come back to it at rest.
    byHand();
    const int delta = event->angleDelta().y();
    if (delta == 0) {
        QScrollArea::wheelEvent(event);
        return;
    }
    const std::vector<int> lines = heights();
    const int spacing = widget() && widget()->layout() ? widget()->layout()->spacing() : 0;
    const int value = verticalScrollBar()->value();
    int top = 0;
    int target = value;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (delta < 0 && top > value) {
            target = top;
            break;
        }
        if (delta > 0 && top < value) {
            target = top;
        }
        top += lines[i] + spacing;
    }
    verticalScrollBar()->setValue(delta > 0 && target == value ? 0 : target);
    event->accept();
}

bool WholeLinesScroll::eventFilter(QObject* watched, QEvent* event) {
    if ((watched == widget() && event->type() == QEvent::LayoutRequest) ||
        (watched == viewport() && event->type() == QEvent::Resize)) {
        m_layoutSettle.start();
    }
    return QScrollArea::eventFilter(watched, event);
}

void WholeLinesScroll::byHand() {
    m_followSelected = false;
}

std::vector<int> WholeLinesScroll::heights() const {
    std::vector<int> out;
    for (const QPointer<QWidget>& row : m_rows) {
        if (row && widget() && row->isVisibleTo(widget())) {
            out.push_back(row->height());
        }
    }
    return out;
}

void WholeLinesScroll::settle() {
    const bool scrollerMoving =
        QScroller::hasScroller(viewport()) && QScroller::scroller(viewport())->state() != QScroller::Inactive;
    if (verticalScrollBar()->isSliderDown() || scrollerMoving) {
        m_scrollSettle.start();
        return;
    }
    if (widget() == nullptr || widget()->layout() == nullptr) {
        return;
    }
    widget()->layout()->activate();
    int selected = -1;
    if (m_followSelected && m_selected) {
        int index = 0;
        for (const QPointer<QWidget>& row : m_rows) {
            if (row && row->isVisibleTo(widget())) {
                if (row == m_selected) {
                    selected = index;
                }
                ++index;
            }
        }
    }
    const PaymentLayout::LinesWindow window =
        PaymentLayout::linesWindow(heights(), widget()->layout()->spacing(), contentsRect().height(),
                                   verticalScrollBar()->value(), selected);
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
