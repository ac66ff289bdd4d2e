/*
 * Supplies a WholeRowsRest helper with row heights and the followed row, and lets it set the
 * viewport's bottom margin. Overrides that signal a change of size or content run the base class
 * first, then schedule the helper; a wheel turn drops the followed row instead.
 */
#include "ui/screens/pos/whole_rows_list.h"

namespace corvel {

// setViewportMargins is protected in Qt, so the helper reaches it through a lambda.
WholeRowsList::WholeRowsList(QWidget* parent)
    : QListWidget(parent),
      m_rest(new WholeRowsRest(
          this, [this] { return rows(); }, [this](int clip) { setViewportMargins(0, 0, 0, clip); },
          [this] { m_follow = -1; })) {}

void WholeRowsList::followRow(int row) {
    m_follow = row;
    m_rest->schedule();
}

WholeRowsRest::Rows WholeRowsList::rows() const {
    WholeRowsRest::Rows out;
    out.heights.reserve(static_cast<size_t>(count()));
    // A row's share of the list reaches down to the next row's top, so any room between rows goes with it.
    for (int row = 0; row < count(); ++row) {
        const QRect rect = visualItemRect(item(row));
        // Tops at 0 and 42 give 42 even if the first row is 40 high; the last row has no
        // successor, so its own height counts.
        out.heights.push_back(row + 1 < count() ? visualItemRect(item(row + 1)).top() - rect.top() : rect.height());
    }
    // A followed row past the end is reported as none, while m_follow itself is kept.
    out.selected = m_follow < count() ? m_follow : -1;
    return out;
}

void WholeRowsList::resizeEvent(QResizeEvent* event) {
    QListWidget::resizeEvent(event);
    m_rest->schedule();
}

void WholeRowsList::wheelEvent(QWheelEvent* event) {
    m_follow = -1;
    QListWidget::wheelEvent(event);
}

void WholeRowsList::rowsInserted(const QModelIndex& parent, int start, int end) {
    QListWidget::rowsInserted(parent, start, end);
    m_rest->schedule();
}

// Qt calls this while the rows are still present, so measuring here would count them.
void WholeRowsList::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
    m_rest->schedule();
}

void WholeRowsList::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
    QListWidget::dataChanged(topLeft, bottomRight, roles);
    m_rest->schedule();
}

void WholeRowsList::updateGeometries() {
    QListWidget::updateGeometries();
    m_rest->schedule();
}

}  // namespace corvel
