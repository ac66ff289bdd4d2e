#include "ui/screens/payment/whole_rows_rest.h"

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QScroller>

#include "ui/screens/payment/payment_layout.h"

namespace corvel {

namespace {

// Long enough for the next step of a wheel or of a flick to come first: the list is set on a row when it rests.
constexpr int kRestMs = 150;

}  // namespace

WholeRowsRest::WholeRowsRest(QAbstractScrollArea* view, std::function<Rows()> rows, std::function<void(int)> clip,
                             std::function<void()> byHand)
    : QObject(view), m_view(view), m_rows(std::move(rows)), m_setClip(std::move(clip)), m_byHand(std::move(byHand)) {
    m_layoutSettle.setSingleShot(true);
    m_layoutSettle.setInterval(0);
    connect(&m_layoutSettle, &QTimer::timeout, this, [this] { settle(); });
    m_scrollSettle.setSingleShot(true);
    m_scrollSettle.setInterval(kRestMs);
    connect(&m_scrollSettle, &QTimer::timeout, this, [this] { settle(); });
    QScrollBar* bar = m_view->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this] { m_scrollSettle.start(); });
    connect(bar, &QScrollBar::sliderPressed, this, [this] { m_byHand(); });
    connect(QScroller::scroller(m_view->viewport()), &QScroller::stateChanged, this, [this](QScroller::State state) {
        if (state == QScroller::Dragging) {
            m_byHand();
        }
    });
}

void WholeRowsRest::settle() {
    QScrollBar* bar = m_view->verticalScrollBar();
    QWidget* viewport = m_view->viewport();
    const bool scrollerMoving =
        QScroller::hasScroller(viewport) && QScroller::scroller(viewport)->state() != QScroller::Inactive;
    if (bar->isSliderDown() || scrollerMoving) {
        m_scrollSettle.start();
        return;
    }
    const Rows rows = m_rows();
    // The room is the view's before anything is given up, so that a list that grows or scrolls can take it back.
    const PaymentLayout::LinesWindow window = PaymentLayout::linesWindow(
        rows.heights, rows.spacing, m_view->contentsRect().height(), bar->value(), rows.selected);
    if (window.clip != m_clip) {
        m_clip = window.clip;
        m_setClip(m_clip);
    }
    if (window.value != bar->value()) {
        // The range follows the view's new height at its next layout: this comes back then.
        bar->setValue(window.value);
        m_scrollSettle.stop();
        if (bar->value() != window.value && ++m_retries < 3) {
            m_layoutSettle.start();
            return;
        }
    }
    m_retries = 0;
}

}  // namespace corvel
