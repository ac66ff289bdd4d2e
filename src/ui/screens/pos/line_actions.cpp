/*
 * Builds the keys that act on the selected line and sizes them as a column or a row. The
 * constructor creates the keys and ties each to a signal; setLine() then names the line, applies
 * two permissions and lays the bar out again when its direction or touch mode changes. A click
 * changes nothing here: it emits a signal, and the command and note signals carry the uuid last
 * set. layOut() is where the vertical, touch and compact flags become sizes.
 */
#include "ui/screens/pos/line_actions.h"

#include <QBoxLayout>
#include <QPushButton>
#include <algorithm>

#include "l10n/tr_context.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/theme/theme.h"

namespace corvel {

LineActions::LineActions(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("lineActions"));
    const Theme& theme = Theme::of(parent);
    m_layout = new QBoxLayout(QBoxLayout::LeftToRight, this);
    m_layout->setContentsMargins(theme.px(4), theme.px(4), theme.px(4), theme.px(4));
    m_layout->setSpacing(theme.px(4));
    struct ActionButton {
        Icon icon;
        const char* tooltip;
        const char* suffix;
    };
    // The order matters: the connections below and setLine() reach the keys by index, 4 being the
    // discount, 5 the price and 6 the note. A key inserted in the middle shifts those after it.
    const ActionButton buttons[] = {
        {Icon::Minus, "pos.qty_minus", " (−)"},   {Icon::Numbers, "pos.qty", " (F8)"},
        {Icon::Plus, "pos.qty_plus", " (+)"},     {Icon::PlusMinus, "pos.return_toggle", " (/)"},
        {Icon::Percent, "pos.discount", " (F6)"}, {Icon::Tag, "pos.price", " (F7)"},
        {Icon::Receipt, "pos.note", ""},          {Icon::Trash, "pos.remove", " (Suppr)"},
    };
    int index = 0;
    for (const ActionButton& action : buttons) {
        QPushButton* button = Buttons::outlined(QString(), this);
        button->setObjectName(QStringLiteral("lineAction%1").arg(index++));
        button->setFocusPolicy(Qt::NoFocus);
        const QColor color = action.icon == Icon::Trash ? theme.scheme.error : theme.scheme.primary;
        button->setIcon(IconSet::icon(action.icon, color, theme.direction()));
        button->setToolTip(TrContext::tr(parent, QString::fromLatin1(action.tooltip)) +
                           QString::fromUtf8(action.suffix));
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // The bar sets the keys' height: the outlined buttons' usual minimum would push them out of it.
        button->setStyleSheet(QStringLiteral("padding: 0px; min-width: 0px; min-height: 0px;"));
        m_layout->addWidget(button, 1);
        m_buttons.push_back(button);
    }
    // m_uuid is read at the click, not when the key is connected, so setLine() can point the same
    // keys at another line without reconnecting them.
    const auto lineCommand = [this](PosCommand which) { return [this, which] { emit command(which, m_uuid); }; };
    connect(m_buttons[0], &QPushButton::clicked, this, lineCommand(PosCommand::decrement));
    connect(m_buttons[1], &QPushButton::clicked, this, [this] { emit edit(LineEdit::qty); });
    connect(m_buttons[2], &QPushButton::clicked, this, lineCommand(PosCommand::increment));
    connect(m_buttons[3], &QPushButton::clicked, this, lineCommand(PosCommand::toggleReturn));
    connect(m_buttons[4], &QPushButton::clicked, this, [this] { emit edit(LineEdit::discount); });
    connect(m_buttons[5], &QPushButton::clicked, this, [this] { emit edit(LineEdit::price); });
    connect(m_buttons[6], &QPushButton::clicked, this, [this] { emit note(m_uuid); });
    connect(m_buttons[7], &QPushButton::clicked, this, lineCommand(PosCommand::removeLine));
}

void LineActions::setLine(const QString& uuid, bool vertical, bool touch, bool canDiscount, bool canChangePrice) {
    m_uuid = uuid;
    m_buttons[4]->setEnabled(canDiscount);
    m_buttons[5]->setEnabled(canChangePrice);
    // The flags start out false, which is also what a first call for a row without touch passes:
    // the "laid" property makes that call lay the bar out all the same. Later calls for another
    // line in the same shape stop here, with the uuid and permissions already updated.
    if (vertical == m_vertical && touch == m_touch && m_layout->count() > 0 && property("laid").toBool()) {
        return;
    }
    setProperty("laid", true);
    m_vertical = vertical;
    m_touch = touch;
    layOut();
}

void LineActions::setCompact(bool compact) {
    if (compact != m_compact) {
        m_compact = compact;
        layOut();
    }
}

int LineActions::extent(const Theme& theme, bool touch, bool compact) {
    if (compact) {
        // kFinger is a floor in plain pixels that the theme does not scale: a px(36) of 30 gives
        // 44, one of 54 gives 54.
        return std::max(kFinger, theme.px(36));
    }
    return theme.px(touch ? 52 : 42);
}

int LineActions::rowHeight(const Theme& theme, bool touch, bool compact) {
    // px(8) stands for the px(4) margins the constructor sets above and below the keys: change
    // them together.
    return extent(theme, touch, compact) + theme.px(8);
}

void LineActions::layOut() {
    const Theme& theme = Theme::of(this);
    const bool vertical = m_vertical;
    const bool touch = m_touch;
    // Compact lowers a row only; a column keeps its usual icon size, and m_compact stays set for
    // when the bar turns back into a row.
    const bool compact = m_compact && !vertical;
    m_layout->setDirection(vertical ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    const int icon = theme.px(touch && !compact ? 26 : 22);
    const int extent = LineActions::extent(theme, touch, compact);
    for (QPushButton* button : m_buttons) {
        button->setIconSize(QSize(icon, icon));
        button->setMinimumSize(vertical ? QSize(0, theme.px(32)) : QSize(0, extent));
        button->setMaximumHeight(vertical ? QWIDGETSIZE_MAX : extent);
    }
    if (vertical) {
        setFixedWidth(theme.px(touch ? 64 : 54));
        setMinimumHeight(0);
        // A fixed size sets both the minimum and the maximum, so each branch releases the limits
        // the other one set. Without this, a bar turned from row to column would stay one row
        // high.
        setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        setMinimumWidth(0);
        setMaximumWidth(QWIDGETSIZE_MAX);
        setFixedHeight(rowHeight(theme, touch, compact));
    }
}

}  // namespace corvel
