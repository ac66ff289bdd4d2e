#include "ui/controls/notice_place.h"

#include <QEvent>
#include <QFont>
#include <algorithm>

#include "ui/controls/text_lines.h"
#include "ui/theme/theme.h"

namespace corvel {

NoticePlace::NoticePlace(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("noticePlace"));
    // Nothing of the page lies here: a tap on the empty place presses nothing.
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    fit();
}

int NoticePlace::heightFor(const Theme& theme) {
    const QFont zoomed = theme.fontAt(kBaseTextPixels);
    QFont base = zoomed;
    base.setPixelSize(kBaseTextPixels);
    const Qt::LayoutDirection direction = theme.direction();
    const int text = std::max(TextLines::height(zoomed, 1, direction), TextLines::height(base, 2, direction));
    return text + 2 * theme.px(kPaddingY) + 2 * theme.px(kMarginY);
}

void NoticePlace::fit() {
    const int height = heightFor(Theme::of(this));
    if (minimumHeight() != height || maximumHeight() != height) {
        setFixedHeight(height);
    }
}

void NoticePlace::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A new zoom or font: the lines of a message are of another height.
    if (event->type() == QEvent::StyleChange || event->type() == QEvent::FontChange) {
        fit();
    }
}

}  // namespace corvel
