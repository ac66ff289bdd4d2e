#pragma once

#include <QString>

class QPushButton;
class QWidget;

namespace corvel {

class Theme;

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
    // The style rule that holds a button of the kind at pixels high, its border counted. A button sized by the style
    // sheet keeps its height only through the sheet: the next polish (the first show, a theme change) gives it the
    // sheet's minimum again, whatever fixed height was set on the widget before.
    static QString heightRule(const Theme& theme, ButtonKind kind, int pixels);
};

}  // namespace corvel
