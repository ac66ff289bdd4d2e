/*
 * Lays out one sample line and multiplies its height by the line count.
 */
#include "ui/controls/text_lines.h"

#include <QFont>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace corvel {

int TextLines::height(const QFont& font, int lines, Qt::LayoutDirection direction) {
    const QString sample =
        direction == Qt::RightToLeft ? QStringLiteral("Ag \u0639\u0631\u0628\u064A") : QStringLiteral("Ag");
    QTextLayout layout(sample, font);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(100000);
    layout.endLayout();
    // Rounded up per line: 17.2 over 3 lines gives 54, not 52. A count below one is taken as one.
    return static_cast<int>(std::ceil(line.height())) * std::max(1, lines);
}

}  // namespace corvel
