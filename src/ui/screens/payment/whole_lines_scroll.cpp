/*
 * Keeps a column of rows resting on row edges. New rows, resizes and layout requests ask
 * WholeRowsRest to settle; it calls back rows() for the current heights and selection, then sets
 * the bottom viewport margin when the clip changes. The follow flag links the two sides:
 * setLines() raises it for a selected row, and scrolling by hand lowers it, so that later settling
 * leaves the position to the user.
 */
#include "ui/screens/payment/whole_lines_scroll.h"

#include <QEvent>
#include <QLayout>
#include <QScrollBar>
#include <QWheelEvent>

namespace corvel {

WholeLinesScroll::WholeLinesScroll(QWidget* parent)
    : QScrollArea(parent),
      m_rest(new WholeRowsRest(
          this, [this] { return rows(); }, [this](int clip) { setViewportMargins(0, 0, 0, clip); },
          [this] { m_followSelected = false; })) {
    viewport()->installEventFilter(this);
}

void WholeLinesScroll::setLines(std::vector<QWidget*> rows, QWidget* selected) {
    m_rows.assign(rows.begin(), rows.end());
    m_selected = selected;
    m_followSelected = selected != nullptr;
    // The content widget must be set before this call, or its layout requests go unseen.
    if (widget() != nullptr) {
        widget()->installEventFilter(this);
    }
    m_rest->schedule();
}

void WholeLinesScroll::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    m_rest->schedule();
}

void WholeLinesScroll::wheelEvent(QWheelEvent* event) {
    // A step of the wheel is a line: a step of pixels shorter than the line would come back to it at rest.
    m_followSelected = false;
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
    // With rows of 40 and spacing 8 the tops are 0, 48 and 96: from 60, a step down takes 96, the
    // first top beyond, and a step up takes 48, the last one before.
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
        m_rest->schedule();
    }
    return QScrollArea::eventFilter(watched, event);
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

WholeRowsRest::Rows WholeLinesScroll::rows() {
    WholeRowsRest::Rows out;
    if (widget() == nullptr || widget()->layout() == nullptr) {
        return out;
    }
    // Pending layout changes are applied first, since the heights read next would otherwise be
    // stale.
    widget()->layout()->activate();
    out.heights = heights();
    out.spacing = widget()->layout()->spacing();
    if (m_followSelected && m_selected) {
        int index = 0;
        for (const QPointer<QWidget>& row : m_rows) {
            if (row && row->isVisibleTo(widget())) {
                if (row == m_selected) {
                    out.selected = index;
                }
                // Hidden rows are not counted, so the index matches heights(): with the second of
                // three hidden, the third is 1.
                ++index;
            }
        }
    }
    return out;
}

}  // namespace corvel
