/*
 * Presents each key of the panel to assistive technologies as a button, although the keys are
 * painted and have no widgets. Keys are numbered straight through the rows, and a Key object keeps
 * just that number, looking up its key in the panel's current rows at each call. The panel's
 * interface creates these objects when asked for them, registers them with QAccessible, keeps them
 * across pad changes and deletes them with itself. Pressing a button emits the panel's own
 * keyPressed, so the host handles it like a tap.
 */
#include "ui/keyboard/keyboard_panel_accessible.h"

#include <QKeySequence>
#include <algorithm>
#include <optional>

#include "l10n/s.h"
#include "ui/keyboard/keyboard_panel.h"

namespace corvel {

namespace {

// Returning null for other objects lets Qt go on to its other factories.
QAccessibleInterface* panelFactory(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<KeyboardPanel*>(object)) {
        return new KeyboardPanelAccessible(panel);
    }
    return nullptr;
}

// Icon keys without a text of their own are named as the physical key.
QString physicalKeyName(KeyIcon icon) {
    switch (icon) {
        case KeyIcon::backspace:
            return QKeySequence(Qt::Key_Backspace).toString(QKeySequence::NativeText);
        case KeyIcon::enter:
            return QKeySequence(Qt::Key_Return).toString(QKeySequence::NativeText);
        case KeyIcon::chevronLeft:
            return QKeySequence(Qt::Key_Left).toString(QKeySequence::NativeText);
        case KeyIcon::chevronRight:
            return QKeySequence(Qt::Key_Right).toString(QKeySequence::NativeText);
        // The remaining icons have no name here, so their keys need an accessibleKey or a label to
        // be announced.
        default:
            return {};
    }
}

}  // namespace

// One key, found again by its place in the panel's rows, so it follows the pad as it changes.
class KeyboardPanelAccessible::Key : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    Key(KeyboardPanel* panel, int index) : m_panel(panel), m_index(index) {}

    // A key turns invalid when the panel is gone or the pad has too few keys, and valid again once
    // a larger pad is shown.
    bool isValid() const override { return key() != nullptr; }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_panel ? m_panel->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(m_panel); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QAccessible::Role role() const override { return QAccessible::Button; }

    QAccessible::State state() const override {
        QAccessible::State state;
        const KeyboardKey* current = key();
        // The panel is tested first because this object can outlive it.
        state.invisible = !m_panel || !m_panel->isVisible();
        state.checkable = current && current->action == KeyAction::shift;
        state.checked = current && current->active;
        return state;
    }

    QRect rect() const override {
        const auto place = position();
        if (!place) {
            return {};
        }
        // position() returned a place, so the panel exists and the indices fit keyRects, which
        // follows the same rows. toAlignedRect rounds outwards to whole pixels.
        const QRect local = m_panel->keyRects()[place->first][place->second].toAlignedRect();
        return QRect(m_panel->mapToGlobal(local.topLeft()), local.size());
    }

    QString text(QAccessible::Text kind) const override {
        const KeyboardKey* current = key();
        if (!current || kind != QAccessible::Name) {
            return {};
        }
        // A translated text comes before the label, and the physical key's name is the last
        // resort. The language is read at each call, so a change applies to the next query.
        if (!current->accessibleKey.isEmpty()) {
            return S(m_panel->language()).t(current->accessibleKey);
        }
        if (!current->label.isEmpty()) {
            return current->label;
        }
        return physicalKeyName(current->icon);
    }

    void* interface_cast(QAccessible::InterfaceType type) override {
        // The cast matters: with two base classes the action interface lies at its own address,
        // and a plain this passed as void* would point at the wrong one.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }

    QStringList actionNames() const override { return {pressAction()}; }
    void doAction(const QString& name) override {
        const KeyboardKey* current = key();
        if (current && name == pressAction()) {
            // Copied because a handler may replace the rows that current points into. This path
            // creates no Press, so it neither repeats nor shows the pressed look.
            const KeyboardKey pressed = *current;
            emit m_panel->keyPressed(pressed);
        }
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // Turns the running number into row and column by taking off the length of each row: with rows
    // of 10 and 9 keys, number 12 becomes row 1, column 2. A number past the last key gives
    // nothing.
    std::optional<std::pair<int, int>> position() const {
        if (!m_panel) {
            return std::nullopt;
        }
        int index = m_index;
        const auto& rows = m_panel->rows();
        for (std::size_t row = 0; row < rows.size(); ++row) {
            if (index < static_cast<int>(rows[row].size())) {
                return std::make_pair(static_cast<int>(row), index);
            }
            index -= static_cast<int>(rows[row].size());
        }
        return std::nullopt;
    }

    // The pointer leads into the panel's own rows and holds only until they are replaced, so it is
    // fetched anew for each use.
    const KeyboardKey* key() const {
        const auto place = position();
        return place ? &m_panel->rows()[place->first][place->second] : nullptr;
    }

    // Becomes null when the panel is destroyed, which position() turns into "no key".
    QPointer<KeyboardPanel> m_panel;
    int m_index;
};

KeyboardPanelAccessible::KeyboardPanelAccessible(KeyboardPanel* panel)
    : QAccessibleWidget(panel, QAccessible::Grouping) {}

KeyboardPanelAccessible::~KeyboardPanelAccessible() {
    for (QAccessibleInterface* key : m_keys) {
        if (key) {
            // Registered interfaces belong to QAccessible's registry and have to be deleted
            // through it, so that their ids go too. Entries never asked for are still null.
            QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(key));
        }
    }
}

void KeyboardPanelAccessible::install() {
    // The static initialiser runs once, however many panels call this from their constructors.
    static const bool installed = [] {
        QAccessible::installFactory(panelFactory);
        return true;
    }();
    (void)installed;
}

KeyboardPanel* KeyboardPanelAccessible::panel() const {
    // The cast holds because the constructor accepts nothing but a KeyboardPanel.
    return static_cast<KeyboardPanel*>(widget());
}

int KeyboardPanelAccessible::childCount() const {
    int count = 0;
    for (const auto& row : panel()->rows()) {
        count += static_cast<int>(row.size());
    }
    return count;
}

QAccessibleInterface* KeyboardPanelAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) {
        return nullptr;
    }
    // The list grows up to the highest number asked for, with nulls in between, and does not
    // shrink with the pad. Reusing the objects gives a client the same interface for the same
    // number.
    if (static_cast<int>(m_keys.size()) <= index) {
        m_keys.resize(index + 1, nullptr);
    }
    if (!m_keys[index]) {
        m_keys[index] = new Key(panel(), index);
        QAccessible::registerAccessibleInterface(m_keys[index]);
    }
    return m_keys[index];
}

// Searches just the keys handed out by child() so far; any other interface gives -1.
int KeyboardPanelAccessible::indexOfChild(const QAccessibleInterface* child) const {
    const auto it = std::find(m_keys.begin(), m_keys.end(), child);
    return it == m_keys.end() ? -1 : static_cast<int>(it - m_keys.begin());
}

QAccessibleInterface* KeyboardPanelAccessible::childAt(int x, int y) const {
    const QPoint local = panel()->mapFromGlobal(QPoint(x, y));
    const auto rects = panel()->keyRects();
    // Counts cells in the order position() uses, so the number found leads back to the same key.
    int index = 0;
    for (const auto& row : rects) {
        for (const QRectF& rect : row) {
            if (rect.contains(local)) {
                return child(index);
            }
            ++index;
        }
    }
    return nullptr;
}

}  // namespace corvel
