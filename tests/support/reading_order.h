#pragma once

// Where the characters of a text land once Qt's text engine has laid it out in a paragraph of a given direction,
// the way a label or a painted row draws it: a check that a figure placed in a sentence of the other direction
// ("-1,37 DH" inside an Arabic line) is still drawn as it is written, its sign and unit on the right sides.

#include <QFont>
#include <QGlyphRun>
#include <QString>
#include <QTextLayout>
#include <QTextOption>
#include <vector>

namespace corvel::test {

// True when `figure` occurs in `text` (the isolate and mark characters aside) and its characters are drawn from
// left to right in the order they are written; false when they are reordered, or when the figure is not there.
inline bool drawnAsWritten(const QString& text, const QString& figure, Qt::LayoutDirection paragraph) {
    QString shown;
    std::vector<int> at;  // the index in `text` of each character of `shown`
    for (int i = 0; i < text.size(); ++i) {
        if (text[i].category() != QChar::Other_Format) {
            shown += text[i];
            at.push_back(i);
        }
    }
    const qsizetype start = shown.indexOf(figure);
    if (start < 0) {
        return false;
    }
    QTextLayout layout(text, QFont(QStringLiteral("Noto Sans")));
    QTextOption option;
    option.setTextDirection(paragraph);
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine().setLineWidth(100000);
    layout.endLayout();
    // Where each character's glyph is drawn; the glyphs of a figure drawn as written go from left to right.
    double previous = -1e9;
    for (qsizetype k = start; k < start + figure.size(); ++k) {
        const QList<QGlyphRun> runs = layout.glyphRuns(at[static_cast<size_t>(k)], 1);
        if (runs.isEmpty() || runs.first().positions().isEmpty()) {
            continue;  // a space may draw nothing
        }
        const double x = runs.first().positions().first().x();
        if (x <= previous) {
            return false;
        }
        previous = x;
    }
    return true;
}

}  // namespace corvel::test
