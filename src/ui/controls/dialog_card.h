#pragma once

#include <QFrame>
#include <optional>

#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"

class QHBoxLayout;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace corvel {

// The card of a dialog route: a heading, the body, and a row of buttons at the end side.
class DialogCard : public QFrame {
    Q_OBJECT
public:
    explicit DialogCard(const QString& title, QWidget* parent = nullptr);

    QVBoxLayout* body() const { return m_body; }
    // The button at the end of the row; it takes Enter while it has the focus.
    QPushButton* addButton(ButtonKind kind, const QString& text);
    // A row of keys made by the content (its keys change with its state), at the end of the card's own row.
    void addKeys(QWidget* keys);
    // A dialog typed on its own keypad only: no key of the keyboard presses its buttons (call after adding them).
    void setKeypadOnly();
    QLabel* titleLabel() const { return m_title; }
    // An icon before the heading, in the theme's primary colour.
    void setTitleIcon(Icon icon);
    // The card's width in design pixels (kept at every interface scale, down to the window's width); 0 lets the
    // content decide.
    void setDesignWidth(int designPixels);
    QSize sizeHint() const override;
    // The body scrolls when the window is shorter than it (a form of many fields at a large zoom), instead of
    // squeezing its fields onto their labels; the heading and the buttons stay in view. Call before filling it.
    void setBodyScrolls();
    // Where the window is too short for the card (the on-screen keyboard up on a small till at a large zoom), its
    // keys go beside its body and its margins narrow, so that a field and its keys stay whole above the keyboard;
    // the window's placing of the card (Scrim) switches the form. For a body of one line, as a text field.
    void setKeysBesideWhenShort() { m_keysBesideWhenShort = true; }
    bool keysBesideWhenShort() const { return m_keysBesideWhenShort; }
    bool shortForm() const { return m_shortForm; }
    void setShortForm(bool shortForm);

protected:
    void changeEvent(QEvent* event) override;

private:
    // The least width of a card with a design width, in design pixels, where the window is narrower than the design.
    static constexpr int kLeastWidth = 400;
    void applyMetrics();

    QLabel* m_title;
    QLabel* m_titleIcon;
    std::optional<Icon> m_titleIconKind;
    QVBoxLayout* m_body;
    // The body, and the keys beside it in the short form.
    QHBoxLayout* m_bodyRow;
    QHBoxLayout* m_buttons;
    int m_designWidth = 0;
    bool m_keysBesideWhenShort = false;
    bool m_shortForm = false;
};

}  // namespace corvel
