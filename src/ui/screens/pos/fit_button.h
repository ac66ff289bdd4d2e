#pragma once

#include <optional>

#include <QPushButton>

#include "ui/controls/buttons.h"

namespace corvel {

// A themed button whose one-line label fits the width it is given instead of being clipped on both sides (long
// payment-method names, long translations): the whole label shrinks first, down to 70 % of its size but never
// under a size still read at arm's length (kReadablePx), then the key hint goes, and only then is the name cut with
// an ellipsis.
class FitButton : public QPushButton {
public:
    FitButton(ButtonKind kind, const QString& text, QWidget* parent = nullptr);

    // suffix (a shortcut such as "  F11") is left out only when text and suffix would not fit even at the smallest
    // size; text is cut only when it does not fit alone at that size.
    void setFullText(const QString& text, const QString& suffix = {});
    const QString& fullText() const { return m_full; }
    // The size the label is drawn at, relative to the button's font (1 when it fits as it is).
    double textScale() const { return m_scale; }
    // The smaller font the label is drawn with; none when it fits at the styled size.
    std::optional<QFont> fittedFont() const { return m_scale < 1.0 ? std::optional<QFont>(drawnFont()) : std::nullopt; }

    // The least size the label shrinks to, relative to the button's font.
    double smallestScale() const;
    // The button's least width that still shows the name whole, at the smallest size, its key hint left out.
    int wholeNameWidth() const;
    // The button's width that shows label on one line at full size.
    int fullSizeWidth(const QString& label) const;

    static constexpr double kSmallest = 0.7;
    static constexpr int kReadablePx = 12;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void fit();

    QFont drawnFont() const { return fontAt(m_scale); }
    QFont fontAt(double scale) const;

    QString m_full;
    QString m_suffix;
    double m_scale = 1.0;
};

}  // namespace corvel
