#include "ui/controls/buttons.h"

#include <QPushButton>
#include <QStyle>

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
    button->setAutoDefault(false);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

void Buttons::setDanger(QPushButton* button, bool danger) {
    button->setProperty("danger", danger);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

}  // namespace corvel
