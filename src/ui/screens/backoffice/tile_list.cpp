#include "ui/screens/backoffice/tile_list.h"

#include <QCoreApplication>
#include <QScrollBar>
#include <QVBoxLayout>

#include "ui/screens/backoffice/backoffice_widgets.h"

namespace corvel {

TileList::TileList(QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(this);
    m_column = new QVBoxLayout(inner);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addStretch(1);
    setWidget(inner);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &TileList::extend);
    // A layout pass gives the made tiles their real heights: the estimate may have fallen short.
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &TileList::extend);
}

void TileList::showTiles(int count, Factory make) {
    clear();
    m_make = std::move(make);
    m_count = std::max(0, count);
    extend();
}

void TileList::showMessage(QWidget* message) {
    clear();
    message->setParent(widget());
    m_column->insertWidget(0, message);
    message->show();
}

void TileList::clear() {
    while (m_column->count() > 1) {
        QLayoutItem* item = m_column->takeAt(0);
        if (QWidget* shown = item->widget()) {
            // Later: the click that asked for the new list may still be running in one of these tiles.
            shown->hide();
            shown->deleteLater();
        }
        delete item;
    }
    m_make = nullptr;
    m_count = 0;
    m_made = 0;
    m_madeHeight = 0;
}

int TileList::wantedHeight() const {
    const int from = verticalScrollBar()->value();
    if (isVisible()) {
        // Half a screen below the visible part: a turn of the wheel finds its tiles made.
        return from + viewport()->height() * 3 / 2;
    }
    // A list not shown yet (a tab behind) has no real viewport: the window's height stands for one screen, and
    // the rest comes when it shows.
    return from + std::max(viewport()->height(), window()->height());
}

void TileList::extend() {
    if (m_extending || m_made >= m_count || !m_make) {
        return;
    }
    m_extending = true;
    const int wanted = wantedHeight();
    while (m_made < m_count && m_madeHeight < wanted) {
        makeNext();
    }
    m_extending = false;
}

void TileList::makeNext() {
    QWidget* inner = widget();
    const int at = m_column->count() - 1;  // before the closing stretch
    if (m_made > 0) {
        QWidget* divider = BackofficeWidgets::divider(inner);
        m_column->insertWidget(at, divider);
        divider->show();
    }
    QWidget* tile = m_make(m_made, inner);
    m_column->insertWidget(m_column->count() - 1, tile);
    // Shown now, not on the layout's later call: a layout pass before it would count the new tiles as hidden,
    // shrink the list to nothing and lose the scroll position.
    tile->show();
    tile->ensurePolished();
    // A button holding a row of labels asks only for its own text's height: its minimum says more.
    m_madeHeight += std::max(tile->sizeHint().height(), tile->minimumHeight());
    ++m_made;
}

void TileList::bringIntoView(int index) {
    if (index < 0 || index >= m_count || !m_make) {
        return;
    }
    // The tiles down to it are made first: the list makes only what the eye reaches.
    m_extending = true;
    while (m_made <= index) {
        makeNext();
    }
    m_extending = false;
    // Tiles and dividers alternate in the column: the tile of an index is at twice it.
    QWidget* tile = m_column->itemAt(index * 2)->widget();
    // The column's new height must reach the scroll bar before it can scroll that far.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    ensureWidgetVisible(tile, 0, 0);
}

void TileList::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    extend();
}

void TileList::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    extend();
}

}  // namespace corvel
