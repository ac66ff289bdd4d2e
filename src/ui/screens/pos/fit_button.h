#pragma once

#include <QFont>
#include <QPushButton>
#include <optional>

#include "ui/controls/buttons.h"

namespace corvel {

// A themed button with a one-line label that shrinks to fit the width it is given (long payment-method names, long
// translations) instead of being clipped on both sides.
class FitButton : public QPushButton {
public:
    // The smallest share of the styled font size a label shrinks to before anything is left out of it.
    static constexpr double kMinScale = 0.7;

    FitButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);

    // suffix (a shortcut such as "  F11") is left out only when text and suffix would not fit even at the smallest
    // size; text is cut only when it does not fit alone at that size, and the suffix then stays.
    void setFullText(const QString& text, const QString& suffix = {});
    const QString& fullText() const { return m_full; }
    // The smaller font the label is drawn with; none when it fits at the styled size.
    const std::optional<QFont>& fittedFont() const { return m_fitted; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QString m_full;
    QString m_suffix;
    std::optional<QFont> m_fitted;
};

}  // namespace corvel
