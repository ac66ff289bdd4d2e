/*
 * Lays a tool button over one end of a line edit and moves the edit's text margin in to match. All
 * the geometry is in place(), which runs again when the field is resized, restyled or changes
 * direction, when the key itself is restyled, and on text changes once showWithText has been
 * called. The key remembers the inset it last added and its side, so it can take back exactly that
 * share before adding a new one.
 */
#include "ui/controls/field_key.h"

#include <QEvent>
#include <algorithm>

#include "l10n/tr_context.h"
#include "ui/controls/icon_set.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

FieldKey::FieldKey(QLineEdit* field, QLineEdit::ActionPosition side)
    : QToolButton(field), m_field(field), m_side(side) {
    setAutoRaise(true);
    // Pressing the key does not take the keyboard focus from the field.
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::PointingHandCursor);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; padding: 0; }"));
    field->installEventFilter(this);
    place();
}

FieldKey* FieldKey::clearing(QLineEdit* field, const QString& objectName) {
    auto* key = new FieldKey(field, QLineEdit::TrailingPosition);
    key->setObjectName(objectName);
    key->setIcon(IconSet::icon(Icon::Close, Theme::of(field).scheme.onSurfaceVariant));
    key->setToolTip(TrContext::tr(field, QStringLiteral("common.clear")));
    key->showWithText();
    connect(key, &QToolButton::clicked, field, [field] {
        field->clear();
        field->setFocus();
    });
    return key;
}

void FieldKey::showWithText() {
    const auto follow = [this](const QString& text) {
        // Visibility is set first because place() reads it to choose the inset.
        setVisible(!text.isEmpty());
        place();
    };
    // Run once by hand, as the signal reports only later changes.
    follow(m_field->text());
    connect(m_field, &QLineEdit::textChanged, this, follow);
}

bool FieldKey::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
                               event->type() == QEvent::StyleChange)) {
        place();
    }
    return QToolButton::eventFilter(watched, event);
}

void FieldKey::changeEvent(QEvent* event) {
    QToolButton::changeEvent(event);
    if (event->type() == QEvent::StyleChange) {
        place();
    }
}

void FieldKey::place() {
    const Theme& theme = Theme::of(m_field);
    const int side = theme.px(16);
    setIconSize(QSize(side, side));
    // The field's whole height, and a fingertip wide in touch mode; with the mouse a little wider than the icon.
    const int width = std::max(FingerSize::px(theme, 28), side + theme.px(12));
    // Trailing in a left-to-right field and leading in a right-to-left one both give the right
    // edge; the other two pairs give the left.
    const bool right = (m_side == QLineEdit::TrailingPosition) == (m_field->layoutDirection() == Qt::LeftToRight);
    setGeometry(right ? m_field->width() - width : 0, 0, width, m_field->height());
    // The text stops where the key starts (the field's own actions keep their room on top of this); a hidden key
    // leaves its room to the field's hint.
    const int inset = isHidden() ? 0 : width - theme.px(4);
    // Only this key's share is exchanged, so margins set by others survive as long as they too are
    // added to the current ones. With a width of 28 and px(4) equal to 4 the inset is 24: a right
    // margin of 6 becomes 30, and 6 again when the key hides.
    if (inset != m_margin || right != m_marginRight) {
        QMargins margins = m_field->textMargins();
        // Taken from the side recorded last time, which differs from the new one after a change of
        // direction.
        if (m_marginRight) {
            margins.setRight(margins.right() - m_margin);
        } else {
            margins.setLeft(margins.left() - m_margin);
        }
        if (right) {
            margins.setRight(margins.right() + inset);
        } else {
            margins.setLeft(margins.left() + inset);
        }
        m_margin = inset;
        m_marginRight = right;
        m_field->setTextMargins(margins);
    }
}

}  // namespace corvel
