#pragma once

#include <QFont>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>
#include <vector>

class QPainter;
class QWidget;

namespace corvel {

// The texts a widget paints itself (a cart line, a product tile, the customer display's figures) are invisible to
// a check that reads labels and buttons, yet only the painter knows the box it gave each of them. The painter
// reports every text it draws with that box; the reports are kept only while a check draws the window (the check
// puts a log on it), so in the till a report costs one look for a log that is not there.
class PaintedText : public QObject {
    Q_OBJECT
public:
    // Whether the painter may shorten the text with an ellipsis: a product name on a tile may, an amount never.
    enum class Elision { never, byDesign };

    struct Entry {
        QPointer<const QWidget> widget;
        QRect box;  // in the widget's coordinates
        QString text;
        QFont font;
        int flags = 0;  // the alignment and text flags it was drawn with
        Elision elision = Elision::never;
    };

    // Starts keeping the reports of everything drawn in window (the log belongs to the window).
    static PaintedText* logOn(QWidget* window);

    // Reports a text the painter draws in box with its current font. Paintings into an image (not a widget) are
    // not reported: their widget checks the image's box itself.
    static void report(const QPainter& painter, const QRectF& box, const QString& text, int flags,
                       Elision elision = Elision::never);

    // Draws text in box with flags, and reports it.
    static void draw(QPainter& painter, const QRectF& box, int flags, const QString& text,
                     Elision elision = Elision::never);

    const std::vector<Entry>& entries() const { return m_entries; }
    void clear() { m_entries.clear(); }

private:
    explicit PaintedText(QWidget* window);

    std::vector<Entry> m_entries;
};

}  // namespace corvel
