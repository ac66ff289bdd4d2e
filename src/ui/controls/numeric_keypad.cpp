#include "ui/controls/numeric_keypad.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/s.h"
#include "ui/controls/buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The smallest key of a shrinking keypad at 100 %.
constexpr int kShrunkKey = 36;
// The size of a key's digit in design pixels (the theme's rule for keys).
constexpr int kKeyTextPixels = 22;

// A key that asks for its full height, so that it has it wherever there is room, whatever smaller height the
// rules allow it when the keypad shrinks.
class Key : public QPushButton {
public:
    Key(const QString& text, QWidget* parent) : QPushButton(text, parent) {
        setProperty("kind", QString::fromLatin1(Buttons::kindName(ButtonKind::Key)));
        setAutoDefault(false);
        setCursor(Qt::PointingHandCursor);
    }

    void setWantedHeight(int height) {
        if (height != m_wanted) {
            m_wanted = height;
            updateGeometry();
        }
    }

    QSize sizeHint() const override { return QPushButton::sizeHint().expandedTo(QSize(0, m_wanted)); }

private:
    int m_wanted = 0;
};

}  // namespace

NumericKeypad::NumericKeypad(QString text, ChangeCallback onChange, bool decimals, std::vector<QWidget*> extras,
                             QWidget* parent)
    : QWidget(parent), m_text(std::move(text)), m_onChange(std::move(onChange)) {
    setObjectName(QStringLiteral("numericKeypad"));
    setLayoutDirection(Qt::LeftToRight);
    m_options.decimals = decimals;

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    m_grid = new QGridLayout();
    column->addLayout(m_grid);
    m_bottom = new QHBoxLayout();
    column->addLayout(m_bottom);

    const QString labels[] = {QStringLiteral("7"), QStringLiteral("8"), QStringLiteral("9"), QStringLiteral("4"),
                              QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("1"), QStringLiteral("2"),
                              QStringLiteral("3"), QStringLiteral("C"), QStringLiteral("0"), QStringLiteral(".")};
    for (int i = 0; i < 12; ++i) {
        const QString& label = labels[i];
        QPushButton* key = new Key(label, this);
        key->setObjectName(QStringLiteral("key_") + label);
        key->setFocusPolicy(Qt::NoFocus);
        key->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        KeypadKey action;
        if (label == QLatin1String("C")) {
            action = KeypadKey::clear();
        } else if (label == QLatin1String(".")) {
            action = KeypadKey::point();
            m_point = key;
        } else {
            action = KeypadKey::number(label.toInt());
        }
        connect(key, &QPushButton::clicked, this, [this, action] { press(action); });
        m_grid->addWidget(key, i / 3, i % 3);
        m_keys.push_back(key);
    }
    m_backspace = new Key(QString(), this);
    m_backspace->setObjectName(QStringLiteral("key_backspace"));
    m_backspace->setFocusPolicy(Qt::NoFocus);
    m_backspace->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(m_backspace, &QPushButton::clicked, this, [this] { press(KeypadKey::backspace()); });
    m_bottom->addWidget(m_backspace, 1);
    m_extras = std::move(extras);
    for (QWidget* extra : m_extras) {
        m_extraSheets.push_back(extra->styleSheet());
        extra->setParent(this);
        m_bottom->addWidget(extra);
    }
    applyMetrics();
}

void NumericKeypad::setDecimalsEnabled(bool enabled) {
    m_options.decimals = enabled;
    m_point->setEnabled(enabled);
}

void NumericKeypad::setCodeEntry(bool code) {
    m_options.code = code;
    setDecimalsEnabled(!code && m_options.decimals);
}

void NumericKeypad::setSignEnabled(bool enabled) {
    m_options.sign = enabled;
    if (enabled && m_sign == nullptr) {
        m_sign = Buttons::make(ButtonKind::Key, QStringLiteral("+/−"), this);
        m_sign->setObjectName(QStringLiteral("key_sign"));
        m_sign->setFocusPolicy(Qt::NoFocus);
        connect(m_sign, &QPushButton::clicked, this, [this] { press(KeypadKey::sign()); });
        m_bottom->insertWidget(0, m_sign);
    }
    if (m_sign != nullptr) {
        m_sign->setVisible(enabled);
    }
}

void NumericKeypad::setShrinkable(bool shrinkable) {
    m_shrinkable = shrinkable;
    const QSizePolicy::Policy vertical = shrinkable ? QSizePolicy::Expanding : QSizePolicy::Fixed;
    for (QPushButton* key : m_keys) {
        key->setSizePolicy(QSizePolicy::Expanding, vertical);
    }
    m_backspace->setSizePolicy(QSizePolicy::Expanding, vertical);
    applyMetrics();
}

void NumericKeypad::setFoldsExtras(bool folds) {
    m_foldsExtras = folds;
    if (!folds) {
        placeExtras(false);
    }
    applyMetrics();
}

bool NumericKeypad::folds(int height, int leastKey, int spacing, bool folded) {
    // Folded, the keypad unfolds only with two rows to spare: what the fold gave back to its dialog (a place kept
    // for a message) must not unfold it at once.
    return height < 5 * leastKey + 4 * spacing + (folded ? 2 * (leastKey + spacing) : 0);
}

void NumericKeypad::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!m_foldsExtras || !m_shrinkable || folds(height(), m_leastKey, Theme::of(this).px(6), m_folded) == m_folded) {
        return;
    }
    // Folded, the keypad asks four rows' height; it unfolds once the height it gets holds five again. Once the
    // resize is done: the new rules resize it on their way.
    QTimer::singleShot(0, this, [this] { placeExtras(folds(height(), m_leastKey, Theme::of(this).px(6), m_folded)); });
}

void NumericKeypad::placeExtras(bool folded) {
    if (folded == m_folded) {
        return;
    }
    m_folded = folded;
    std::vector<QWidget*> moved{m_backspace};
    moved.insert(moved.end(), m_extras.begin(), m_extras.end());
    if (m_sign != nullptr) {
        moved.push_back(m_sign);
    }
    for (QWidget* widget : moved) {
        m_grid->removeWidget(widget);
        m_bottom->removeWidget(widget);
    }
    if (folded) {
        // The backspace beside 7 8 9, the extras under it, each in a row of digits.
        for (size_t i = 0; i < moved.size(); ++i) {
            m_grid->addWidget(moved[i], static_cast<int>(std::min<size_t>(i, 3)), 3);
        }
        // The digits share what the column beside them leaves: a dialog's text key there keeps its label whole.
        for (int column = 0; column < 3; ++column) {
            m_grid->setColumnStretch(column, 1);
        }
    } else {
        for (int column = 0; column < 3; ++column) {
            m_grid->setColumnStretch(column, 0);
        }
        if (m_sign != nullptr) {
            m_bottom->addWidget(m_sign);
        }
        m_bottom->addWidget(m_backspace, 1);
        for (QWidget* extra : m_extras) {
            m_bottom->addWidget(extra);
        }
    }
    applyMetrics();
    emit extrasFoldedChanged(folded);
}

void NumericKeypad::setShrinkLeast(int pixels) {
    m_shrinkLeast = pixels;
    applyMetrics();
}

void NumericKeypad::press(KeypadKey key) {
    const auto next = KeypadReducer::press(m_text, key, m_options);
    if (next && m_onChange) {
        m_onChange(*next);
    }
}

QPushButton* NumericKeypad::keyButton(const QString& label) const {
    return findChild<QPushButton*>(QStringLiteral("key_") + label);
}

void NumericKeypad::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::LanguageChange) {
        applyMetrics();
    }
}

void NumericKeypad::applyMetrics() {
    if (m_applying) {
        return;
    }
    m_applying = true;
    const bool foldedAtStart = m_folded;
    const Theme& theme = Theme::of(this);
    const int spacing = theme.px(6);
    m_grid->setSpacing(spacing);
    m_bottom->setSpacing(spacing);
    static_cast<QVBoxLayout*>(layout())->setSpacing(spacing);
    m_point->setText(KeypadReducer::decimalSeparator(S::of(this).languageCode()));
    // The digits keep their places in every language; the last row, where a dialog puts its Cancel and OK, reads in
    // the language's direction, its end key on the end side.
    m_bottom->setDirection(theme.direction() == Qt::RightToLeft ? QBoxLayout::RightToLeft : QBoxLayout::LeftToRight);
    m_point->setEnabled(m_options.decimals);
    const int iconSize = theme.px(24);
    // The keypad reads left to right in every language, so its backspace keeps pointing left.
    m_backspace->setIcon(IconSet::icon(Icon::Backspace, theme.scheme.onSurface, Qt::LeftToRight));
    m_backspace->setIconSize(QSize(iconSize, iconSize));
    // The theme's rule gives every key its full height as a minimum; this one lets them share a short column.
    const int border = 2 * theme.px(theme.shapes.borderWidth);
    // The caller's buttons on the last row (a dialog's Cancel and OK) give way with the keys: a row taller than the
    // others would take the room the keys need.
    // A borderless one (a dialog's text button) gets in touch mode its fingertip without the keys' border.
    // By default a zoomed key gives way down to the line of its digit (the keys' font at the zoom), never below the
    // key at 100 % nor, in touch mode, a fingertip: a short window at a large zoom has no room for more.
    const int digit = QFontMetrics(theme.fontAt(kKeyTextPixels, 500)).height() + border;
    const int least = m_shrinkLeast > 0 ? m_shrinkLeast
                                        : std::max(std::min(theme.px(kShrunkKey), std::max(kShrunkKey, digit)),
                                                   FingerSize::px(theme, 0));
    const int shrunk = std::max(0, least - border);
    m_leastKey = least;
    // Folded, a dialog's Cancel and OK stand beside the digits: their labels are read at the digits' size (in
    // their own rules, which no rule of the theme outweighs).
    for (size_t i = 0; i < m_extras.size(); ++i) {
        const QString own = m_extraSheets[i] + (m_folded ? QStringLiteral(" QPushButton { font-size: %1px; }")
                                                               .arg(theme.px(kKeyTextPixels))
                                                         : QString());
        if (qobject_cast<QPushButton*>(m_extras[i]) != nullptr && m_extras[i]->styleSheet() != own) {
            m_extras[i]->setStyleSheet(own);
            m_extras[i]->updateGeometry();
        }
    }
    // Narrow as well where it folds: a keypad beside a form in a window no wider than the card keeps its keys in
    // its column.
    const QString narrow =
        m_foldsExtras ? QStringLiteral("min-width: %1px; ").arg(std::max(0, least - border)) : QString();
    const QString keys = (m_shrinkable ? QStringLiteral(
                                            "QPushButton[kind=\"key\"] { min-height: %1px; max-height: %2px; %4} "
                                            "QPushButton { min-height: %3px; }")
                                            .arg(shrunk)
                                            .arg(std::max(0, theme.px(theme.touchSizes.keypadKey) - border))
                                            .arg(std::max(shrunk, FingerSize::px(theme, 0)))
                                            .arg(narrow)
                                      : QString());
    if (styleSheet() != keys) {
        setStyleSheet(keys);
    }
    const int wanted = m_shrinkable ? theme.px(theme.touchSizes.keypadKey) : 0;
    for (QPushButton* key : m_keys) {
        static_cast<Key*>(key)->setWantedHeight(wanted);
    }
    static_cast<Key*>(m_backspace)->setWantedHeight(wanted);
    m_applying = false;
    // The new rules may have resized the keypad into the other form meanwhile: its rules follow.
    if (m_folded != foldedAtStart) {
        applyMetrics();
    }
}

}  // namespace corvel
