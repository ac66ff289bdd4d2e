/*
 * Lays out a settings entry as a horizontal line, holding an optional icon, the title over its
 * help text and an optional control, inside a vertical layout that takes further widgets below.
 * The constructor creates both labels and layouts, and the other methods only adjust or extend
 * them. Text alignment is worked out from the layout direction at construction and again whenever
 * that direction changes.
 */
#include "ui/screens/settings/setting_row.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "ui/theme/theme.h"

namespace corvel {

SettingRow::SettingRow(const QString& title, const QString& help, QWidget* parent) : QWidget(parent) {
    const Theme& theme = Theme::of(parent);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, theme.px(6), 0, theme.px(6));
    outer->setSpacing(theme.px(6));
    m_line = new QHBoxLayout();
    m_line->setSpacing(theme.px(16));
    outer->addLayout(m_line);
    m_texts = new QVBoxLayout();
    m_texts->setSpacing(theme.px(2));
    // Stretch 1 gives the texts all the spare width, which pushes a trailing control, added with
    // stretch 0, to the end.
    m_line->addLayout(m_texts, 1);
    m_title = new QLabel(title, this);
    m_title->setProperty("role", "body");
    m_title->setWordWrap(true);
    m_texts->addWidget(m_title);
    m_help = new QLabel(help, this);
    m_help->setProperty("role", "caption");
    m_help->setWordWrap(true);
    m_help->setVisible(!help.isEmpty());
    m_texts->addWidget(m_help);
    alignTexts();
}

void SettingRow::alignTexts() {
    // AlignAbsolute stops Qt from mirroring left and right itself; without it, AlignRight in a
    // right-to-left interface would be flipped back to the left.
    const Qt::Alignment side = Qt::AlignAbsolute | (isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    m_title->setAlignment(side | Qt::AlignVCenter);
    m_help->setAlignment(side | Qt::AlignVCenter);
}

void SettingRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LayoutDirectionChange) {
        alignTexts();
    }
    QWidget::changeEvent(event);
}

void SettingRow::setTitle(const QString& title) {
    m_title->setText(title);
}

void SettingRow::setHelp(const QString& help) {
    m_help->setText(help);
    // A hidden label takes no room, so a row without help has no blank line or gap under its
    // title.
    m_help->setVisible(!help.isEmpty());
}

QString SettingRow::title() const {
    return m_title->text();
}

QString SettingRow::help() const {
    return m_help->text();
}

void SettingRow::setTrailing(QWidget* control) {
    control->setParent(this);
    m_line->addWidget(control, 0, Qt::AlignVCenter);
}

void SettingRow::setLeadingIcon(Icon icon) {
    const Theme& theme = Theme::of(this);
    auto* shown = new QLabel(this);
    shown->setPixmap(IconSet::pixmap(icon, theme.scheme.onSurfaceVariant, theme.px(24), devicePixelRatioF(),
                                     Theme::of(this).direction()));
    m_line->insertWidget(0, shown, 0, Qt::AlignVCenter);
}

void SettingRow::addBelow(QWidget* widget) {
    widget->setParent(this);
    // The cast relies on the constructor having installed a QVBoxLayout as this widget's own
    // layout.
    static_cast<QVBoxLayout*>(layout())->addWidget(widget);
}

void SettingRow::showAsLabelOverValue() {
    m_title->setProperty("role", "caption");
    m_help->setProperty("role", "body");
    // A changed dynamic property does not restyle a label by itself; setting its style again makes
    // Qt polish it with the new role.
    m_help->setStyle(m_help->style());
    m_title->setStyle(m_title->style());
}

void SettingRow::setSelectable(bool selectable) {
    const auto flags = selectable ? Qt::TextSelectableByMouse : Qt::NoTextInteraction;
    m_title->setTextInteractionFlags(flags);
    m_help->setTextInteractionFlags(flags);
}

}  // namespace corvel
