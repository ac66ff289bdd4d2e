/*
 * Builds icon-only buttons and dresses a button's icon to suit its look. make() passes its new
 * button through setIcon(), which reads the button's "kind" property and takes colour, size and
 * reading direction from the theme.
 */
#include "ui/controls/icon_buttons.h"

#include <QPushButton>

#include "ui/controls/buttons.h"
#include "ui/theme/theme.h"

namespace corvel {

QPushButton* IconButtons::make(Icon icon, const QString& tooltip, QWidget* parent) {
    QPushButton* button = Buttons::make(ButtonKind::Icon, QString(), parent);
    button->setToolTip(tooltip);
    button->setAccessibleName(tooltip);
    setIcon(button, icon);
    return button;
}

void IconButtons::setIcon(QPushButton* button, Icon icon) {
    const Theme& theme = Theme::of(button);
    const QString kind = button->property("kind").toString();
    // Kinds not named below, and a button without a kind, keep this colour.
    QColor color = theme.scheme.onSurfaceVariant;
    if (kind == QLatin1String("filled")) {
        color = theme.scheme.onPrimary;
    } else if (kind == QLatin1String("outlined") || kind == QLatin1String("text")) {
        color = theme.scheme.primary;
    }
    button->setIcon(IconSet::icon(icon, color, theme.direction()));
    const int size = theme.px(kind == QLatin1String("icon") ? 24 : 20);
    button->setIconSize(QSize(size, size));
}

}  // namespace corvel
