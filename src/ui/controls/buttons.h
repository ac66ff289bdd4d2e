#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace corvel {

enum class ButtonKind { Filled, Outlined, Text, Key, Icon };

// Push buttons of the theme's kinds (the style sheet draws them from the "kind" property).
class Buttons {
public:
    static QPushButton* make(ButtonKind kind, const QString& text, QWidget* parent = nullptr);
    static QPushButton* filled(const QString& text, QWidget* parent = nullptr) {
        return make(ButtonKind::Filled, text, parent);
    }
    static QPushButton* outlined(const QString& text, QWidget* parent = nullptr) {
        return make(ButtonKind::Outlined, text, parent);
    }
    static QPushButton* text(const QString& text, QWidget* parent = nullptr) {
        return make(ButtonKind::Text, text, parent);
    }
    // A filled button in the danger colour.
    static void setDanger(QPushButton* button, bool danger);
    static const char* kindName(ButtonKind kind);
};

}  // namespace corvel
