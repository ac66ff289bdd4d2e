#pragma once

#include <QPushButton>

#include "ui/controls/buttons.h"

namespace corvel {

// A themed button whose one-line label fits the width it is given instead of being clipped on both sides (long
// payment-method names, long translations): the key hint goes first, then the label shrinks, down to three
// quarters of its size, and only then is it cut with an ellipsis.
class FitButton : public QPushButton {
public:
    FitButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);

    // suffix (a shortcut such as "  F11") is left out when text would not fit whole with it; text is cut only
    // when it does not fit alone, and the suffix then stays.
    void setFullText(const QString& text, const QString& suffix = {});
    const QString& fullText() const { return m_full; }
    // The size the label is drawn at, relative to the button's font (1 when it fits as it is).
    double textScale() const { return m_scale; }

    static constexpr double kSmallest = 0.75;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QFont drawnFont() const;

    QString m_full;
    QString m_suffix;
    double m_scale = 1.0;
};

}  // namespace corvel
