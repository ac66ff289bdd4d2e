#pragma once

#include <QColor>
#include <QFont>
#include <QFrame>
#include <optional>

#include "ui/controls/icon_set.h"

class QLabel;

namespace corvel {

// A small rounded label in a meaning colour (online, offline, queued prints...): optional icon, then the text
// in weight 600, on the colour at 15 % (or, solid, on the surface colour at 92 % for a gradient header). Given
// less room than its text needs (a full header at a large zoom), the text shrinks to fit, down to 70 % of its size.
class StatusChip : public QFrame {
    Q_OBJECT
public:
    StatusChip(const QString& label, const QColor& color, std::optional<Icon> icon = std::nullopt, bool solid = false,
               QWidget* parent = nullptr);

    void setLabel(const QString& label);
    void setColor(const QColor& color);
    void setIcon(std::optional<Icon> icon);
    QString label() const;
    // Only the icon (the one given, or else this one), the text in a tooltip: a header short of room.
    void setCompactIcon(Icon icon);
    void setCompact(bool compact);
    bool isCompact() const { return m_compact; }
    // The widths the chip takes with its text and with its icon alone (never under its minimum width).
    int fullWidth() const;
    int compactWidth() const;
    // The width the chip would take showing text at its full size.
    int widthFor(const QString& text) const;

    // Asked for with the text at its full size, whatever size it is drawn at.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr double kSmallest = 0.7;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void applyMetrics();
    void fitLabel();
    std::optional<Icon> shownIcon() const;
    int fullTextWidth() const;

    struct Metrics {
        int padding;
        int spacing;
        int iconSize;
        QColor color;
        QFont font;
        bool operator==(const Metrics&) const = default;
    };
    std::optional<Metrics> m_applied;

    QLabel* m_icon;
    QLabel* m_label;
    QColor m_color;
    std::optional<Icon> m_iconKind;
    std::optional<Icon> m_compactIcon;
    bool m_compact = false;
    bool m_solid;
};

}  // namespace corvel
