#pragma once

#include <QWidget>

namespace corvel {

class Theme;

// The room a page keeps at its foot for the message bar, whether a message shows or not: a message lies there, so
// it never lies over a key of the page nor makes the page lay its keys out again under the cashier's finger. It is
// as high as two lines of a message at the interface's base size, or one line at its zoom where that is taller,
// with the bar's padding; the bar (ToastHost) sets a longer text smaller to fit it rather than cut it. The page
// decides with its own layout where it lies; a dialog over the page is laid out above it when it can spare the
// height (Navigator).
class NoticePlace : public QWidget {
    Q_OBJECT
public:
    explicit NoticePlace(QWidget* parent = nullptr);

    // Between the place's edges and the bar, and inside the bar around its text, in design pixels.
    static constexpr int kMarginX = 12;
    static constexpr int kMarginY = 3;
    static constexpr int kPaddingX = 16;
    static constexpr int kPaddingY = 5;
    // A message's text at the interface scale 1 (the theme's size for it), and the least a long one is set at: the
    // longest messages (a damaged catalogue told at the start) on three lines in a place under the cart at 160 %.
    static constexpr int kBaseTextPixels = 15;
    static constexpr int kLeastTextPixels = 10;

    // The height of the place in that theme.
    static int heightFor(const Theme& theme);
    QSize sizeHint() const override { return {0, minimumHeight()}; }
    QSize minimumSizeHint() const override { return {0, minimumHeight()}; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void fit();
};

}  // namespace corvel
