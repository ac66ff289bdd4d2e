#pragma once

#include <QColor>
#include <QFrame>

#include "ui/controls/icon_set.h"

class QLabel;

namespace corvel {

// A notice of a screen: an icon, then wrapped text, both in the notice's colour; banded, it stands on that colour
// at 18 % with rounded corners.
class IconNote : public QFrame {
    Q_OBJECT
public:
    IconNote(Icon icon, const QColor& color, bool banded, QWidget* parent = nullptr);

    void setText(const QString& text);
    QString text() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyMetrics();

    QLabel* m_icon;
    QLabel* m_text;
    Icon m_kind;
    QColor m_color;
    bool m_banded;
};

}  // namespace corvel
