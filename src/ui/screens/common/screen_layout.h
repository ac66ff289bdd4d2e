#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace corvel {

// Small builders shared by the full-page screens.
class ScreenLayout {
public:
    // A vertical scrolling area added to into, holding a column at most maxDesignWidth wide, centred; returns the
    // column's layout.
    static QVBoxLayout* scrollingColumn(QBoxLayout* into, QWidget* page, int maxDesignWidth);
    // A column added to into under a scrolling column of the same width, which stays in view however far that
    // one runs (the buttons of a long form); returns its layout.
    static QVBoxLayout* pinnedColumn(QBoxLayout* into, QWidget* page, int maxDesignWidth);
    // A label of the style sheet's role ("headline", "title", "body", "caption").
    static QLabel* label(const QString& role, const QString& text, QWidget* parent, bool wrap = true);
    // A caption in a fixed colour (field errors, warnings).
    static QLabel* coloured(const QString& text, const QColor& color, QWidget* parent);
};

}  // namespace corvel
