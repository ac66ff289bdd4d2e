#pragma once

#include <QAccessibleWidget>
#include <QPointer>
#include <memory>
#include <vector>

namespace corvel {

class KeyboardPanel;

// Tells assistive technologies about the panel's keys: one button each, named by its label or its accessible
// text, that can be pressed.
class KeyboardPanelAccessible : public QAccessibleWidget {
public:
    explicit KeyboardPanelAccessible(KeyboardPanel* panel);
    ~KeyboardPanelAccessible() override;

    // Makes Qt use this class for every keyboard panel; safe to call more than once.
    static void install();

    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;

private:
    class Key;

    KeyboardPanel* panel() const;

    mutable std::vector<QAccessibleInterface*> m_keys;
};

}  // namespace corvel
