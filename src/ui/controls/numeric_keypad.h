#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/controls/keypad_reducer.h"

class QGridLayout;
class QHBoxLayout;
class QPushButton;

namespace corvel {

// The on-screen number pad: 7 8 9 / 4 5 6 / 1 2 3 / C 0 . and a row with backspace and the caller's extra
// controls. It keeps no text of its own: each key hands the new text to the change callback and the caller
// gives it back with setText. Laid out left to right in every language, so the digits keep their places.
class NumericKeypad : public QWidget {
    Q_OBJECT
public:
    using ChangeCallback = std::function<void(const QString& text)>;

    NumericKeypad(QString text, ChangeCallback onChange, bool decimals, std::vector<QWidget*> extras = {},
                  QWidget* parent = nullptr);

    void setText(const QString& text) { m_text = text; }
    void setChangeCallback(ChangeCallback onChange) { m_onChange = std::move(onChange); }
    const QString& text() const { return m_text; }
    void setDecimalsEnabled(bool enabled);
    bool decimalsEnabled() const { return m_options.decimals; }
    void setSignEnabled(bool enabled);
    // Typing a code (a PIN): leading zeros kept, the point key disabled.
    void setCodeEntry(bool code);

    // Keys that give up height when the keypad's column runs short (down to a smallest size that still takes a
    // finger) instead of being laid over each other; off (the default), they keep their full height.
    void setShrinkable(bool shrinkable);
    // The least height of a shrinking key, in pixels (by default a finger's at the zoom, which is smaller than the
    // key at 100 % once zoomed in: a screen that must never make a key smaller on zooming in sets its own).
    void setShrinkLeast(int pixels);

    // The backspace and the caller's extra controls leave their row for a fourth column beside the digits where the
    // keypad is too short for five rows of keys a finger takes (a small window at a large zoom): four rows fit where
    // five would lie over each other. Off (the default), the row stays.
    void setFoldsExtras(bool folds);
    bool extrasFolded() const { return m_folded; }
    // Whether a keypad of that height folds its last row: when five rows of the least key and their gaps do not
    // fit it (folded already, when seven do not).
    static bool folds(int height, int leastKey, int spacing, bool folded);

    // Presses a key as a tap would.
    void press(KeypadKey key);
    QPushButton* keyButton(const QString& label) const;
    QPushButton* backspaceButton() const { return m_backspace; }

signals:
    // The keypad's column runs short: what stands over the keypad may give way too.
    void extrasFoldedChanged(bool folded);

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyMetrics();
    void placeExtras(bool folded);

    QString m_text;
    ChangeCallback m_onChange;
    KeypadOptions m_options;
    QGridLayout* m_grid;
    QHBoxLayout* m_bottom;
    QPushButton* m_point = nullptr;
    QPushButton* m_sign = nullptr;
    QPushButton* m_backspace = nullptr;
    std::vector<QPushButton*> m_keys;
    std::vector<QWidget*> m_extras;
    std::vector<QString> m_extraSheets;  // their own rules, before the keypad's
    bool m_foldsExtras = false;
    bool m_folded = false;
    int m_leastKey = 0;  // the least height of a shrinking key, its border included
    bool m_applying = false;
    bool m_shrinkable = false;
    int m_shrinkLeast = 0;  // 0: the default
};

}  // namespace corvel
