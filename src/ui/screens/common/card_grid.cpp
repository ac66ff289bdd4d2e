/*
 * Lays cards out in a grid whose column count is worked out again from the width on each resize.
 * setCards replaces the cards and forces a full placement; resizeEvent reaches the same place(),
 * which stops early while the count holds. The two rules differ only in how that count is rounded.
 */
#include "ui/screens/common/card_grid.h"

#include <QGridLayout>
#include <QResizeEvent>
#include <algorithm>

#include "ui/theme/theme.h"

namespace corvel {

CardGrid::CardGrid(Rule rule, int tileDesignWidth, QWidget* parent)
    : QWidget(parent), m_rule(rule), m_tile(tileDesignWidth) {
    m_grid = new QGridLayout(this);
    m_grid->setContentsMargins(0, 0, 0, 0);
    const Theme& theme = Theme::of(this);
    m_grid->setSpacing(theme.px(16));
}

void CardGrid::setCards(std::vector<QWidget*> cards) {
    // The old cards are deleted here, so the new list must hold none of them.
    for (QWidget* card : m_cards) {
        m_grid->removeWidget(card);
        card->hide();
        card->deleteLater();
    }
    m_cards = std::move(cards);
    for (QWidget* card : m_cards) {
        card->setParent(this);
        // Equal columns: a card's own width never widens its column.
        card->setSizePolicy(QSizePolicy::Ignored, card->sizePolicy().verticalPolicy());
        card->show();
    }
    // No computed count is 0, so place() cannot return early and leave the new cards out of the
    // grid.
    m_columns = 0;
    place();
}

void CardGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    place();
}

void CardGrid::place() {
    const Theme& theme = Theme::of(this);
    const int spacing = m_grid->spacing();
    const int tile = theme.px(m_tile);
    // With minWidth, a width of 640, tiles of 200 and spacing of 16 give 656 / 216 = 3 columns.
    const int columns = m_rule == Rule::maxWidth ? std::max(1, (width() + spacing + tile - 1) / (tile + spacing))
                                                 : std::max(1, (width() + spacing) / (tile + spacing));
    if (columns == m_columns) {
        return;
    }
    m_columns = columns;
    for (QWidget* card : m_cards) {
        m_grid->removeWidget(card);
    }
    // QGridLayout keeps its columns once made: an emptied one would still take its share of the
    // width.
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        m_grid->setColumnStretch(c, 0);
    }
    for (size_t i = 0; i < m_cards.size(); ++i) {
        m_grid->addWidget(m_cards[i], static_cast<int>(i) / columns, static_cast<int>(i) % columns);
    }
    for (int c = 0; c < columns; ++c) {
        m_grid->setColumnStretch(c, 1);
    }
    m_grid->setRowStretch(static_cast<int>((m_cards.size() + columns - 1) / columns), 1);
}

}  // namespace corvel
