/*
 * Builds push buttons whose look hangs on dynamic properties that the style sheet matches, and
 * writes the height rule for a kind. A property set after the button was polished needs a repolish
 * to show, which is why the danger switch does one.
 */
#include "ui/controls/buttons.h"

#include <QPushButton>
#include <QStyle>
#include <algorithm>

#include "ui/theme/theme.h"

namespace corvel {

const char* Buttons::kindName(ButtonKind kind) {
    switch (kind) {
        case ButtonKind::Filled:
            return "filled";
        case ButtonKind::Outlined:
            return "outlined";
        case ButtonKind::Text:
            return "text";
        case ButtonKind::Key:
            return "key";
        case ButtonKind::Icon:
            return "icon";
    }
    return "filled";
}

QPushButton* Buttons::make(ButtonKind kind, const QString& text, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setProperty("kind", QString::fromLatin1(kindName(kind)));
    // Keeps Enter from pressing the button in a dialog; DialogCard::addButton turns this on again
    // for its own.
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

QString Buttons::heightRule(const Theme& theme, ButtonKind kind, int pixels) {
    // The sheet's height is the content's: the outlined kinds draw a border around it (StyleSheetBuilder).
    const bool bordered = kind == ButtonKind::Outlined || kind == ButtonKind::Key;
    // With a border of 1 pixel, an outlined button of 48 gets a content height of 46, a filled one
    // 48.
    const int content = std::max(0, pixels - (bordered ? 2 * theme.px(theme.shapes.borderWidth) : 0));
    return QStringLiteral("min-height: %1px; max-height: %1px;").arg(content);
}

void Buttons::setDanger(QPushButton* button, bool danger) {
    button->setProperty("danger", danger);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace corvel
