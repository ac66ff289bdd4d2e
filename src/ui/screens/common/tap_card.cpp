/*
 * Turns a frame into a button-like card: a left click completed inside it, or Return, Enter or
 * Space, runs the stored action through tap(). Setting the action also decides the cursor and
 * whether the card can take the keyboard focus.
 */
#include "ui/screens/common/tap_card.h"

#include <QKeyEvent>
#include <QMouseEvent>

#include "ui/controls/shadow_caster.h"

namespace corvel {

TapCard::TapCard(QWidget* parent) : QFrame(parent) {
    setProperty("card", true);
    ShadowCaster::attachCard(this);
}

void TapCard::setAction(std::function<void()> action) {
    m_action = std::move(action);
    setCursor(m_action ? Qt::PointingHandCursor : Qt::ArrowCursor);
    setFocusPolicy(m_action ? Qt::StrongFocus : Qt::NoFocus);
}

void TapCard::tap() {
    if (m_action) {
        // The action may replace the screen that holds this card.
        const auto action = m_action;
        action();
    }
}

void TapCard::mousePressEvent(QMouseEvent* event) {
    // Pressing another button while the left one is down clears the flag, so that click no longer
    // counts as a tap.
    m_pressed = event->button() == Qt::LeftButton;
    QFrame::mousePressEvent(event);
}

void TapCard::mouseReleaseEvent(QMouseEvent* event) {
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasPressed = m_pressed;
    // Cleared before tap(), so that no member is touched once the action has run.
    m_pressed = false;
    if (wasPressed && inside && event->button() == Qt::LeftButton) {
        tap();
        return;
    }
    QFrame::mouseReleaseEvent(event);
}

void TapCard::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
        tap();
        return;
    }
    QFrame::keyPressEvent(event);
}

}  // namespace corvel
