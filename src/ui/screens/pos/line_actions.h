#pragma once

#include <QWidget>
#include <vector>

#include "ui/screens/pos/pos_shortcuts.h"
#include "ui/screens/pos/sale_actions.h"

class QBoxLayout;
class QPushButton;

namespace corvel {

class Theme;

// The eight buttons that act on the selected line: quantity down, quantity, up, return, discount, price, note and
// removal, in a column beside the lines or a row under them.
class LineActions : public QWidget {
    Q_OBJECT
public:
    explicit LineActions(QWidget* parent = nullptr);

    void setLine(const QString& uuid, bool vertical, bool touch, bool canDiscount, bool canChangePrice);
    // Compact, the keys in a row are lower, never under a fingertip: a short cart column (a large zoom) keeps them
    // rather than lose them.
    void setCompact(bool compact);
    static constexpr int kFinger = 44;
    // The height of the keys, and of their row under the lines.
    static int extent(const Theme& theme, bool touch, bool compact);
    static int rowHeight(const Theme& theme, bool touch, bool compact);
    const QString& line() const { return m_uuid; }
    QPushButton* button(int index) const { return m_buttons[static_cast<size_t>(index)]; }

signals:
    // Minus, plus, return and removal: the same commands as their keys.
    void command(PosCommand command, const QString& uuid);
    void edit(LineEdit which);
    void note(const QString& uuid);

private:
    QBoxLayout* m_layout;
    std::vector<QPushButton*> m_buttons;
    QString m_uuid;
    bool m_vertical = false;
    bool m_touch = false;
    bool m_compact = false;

    void layOut();
};

}  // namespace corvel
