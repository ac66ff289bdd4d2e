#pragma once

#include <QPushButton>

#include "ui/controls/buttons.h"

namespace corvel {

// A themed button whose one-line label is cut with an ellipsis to the width it is given, instead of being
// clipped on both sides (long payment-method names, long translations).
class FitButton : public QPushButton {
public:
    FitButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);

    // suffix (a shortcut such as "  F11") is left out when text would not fit whole with it; text is cut only
    // when it does not fit alone, and the suffix then stays.
    void setFullText(const QString& text, const QString& suffix = {});
    const QString& fullText() const { return m_full; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void fit();

    QString m_full;
    QString m_suffix;
};

}  // namespace corvel
