#pragma once

#include <QProxyStyle>

#include "ui/theme/drop_down_release.h"

namespace corvel {

// Fusion, with the few parts the style sheet cannot draw in the theme's colours: the check box, whose Fusion
// frame is derived from the window colour and all but vanishes on a dark page. A label's text takes the label's
// direction rather than the direction of its first letter, and Arabic in a single-line field sits on the
// field's middle like Latin text. A drop-down's list opens below the field, never over it, and stays open when the
// press that opened it ends (DropDownRelease). The arrows of scrolling strips (a row of tabs, a menu too long for the
// window) follow the zoom.
class BaseStyle : public QProxyStyle {
    Q_OBJECT
public:
    BaseStyle();

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole textRole = QPalette::NoRole) const override;
    void polish(QWidget* widget) override;
    using QProxyStyle::polish;
    void unpolish(QWidget* widget) override;
    using QProxyStyle::unpolish;
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* returnData = nullptr) const override;

private:
    DropDownRelease m_dropDownRelease;

    void drawArrow(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                   const QWidget* widget) const;
};

}  // namespace corvel
