#pragma once

#include <QProxyStyle>

namespace corvel {

// Fusion, with the few parts the style sheet cannot draw in the theme's colours: the check box, whose Fusion
// frame is derived from the window colour and all but vanishes on a dark page.
class BaseStyle : public QProxyStyle {
    Q_OBJECT
public:
    BaseStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
};

}  // namespace corvel
