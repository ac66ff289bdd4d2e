#pragma once

#include <QScrollArea>

namespace corvel {

// A column that asks for all of its content and scrolls it down where the window is shorter (a large zoom on a
// small screen), giving way down to a few lines, never across. Its content is transparent, on the card it sits on.
class ContentScroll : public QScrollArea {
    Q_OBJECT
public:
    // The content widget, made here, is named name + "Content".
    ContentScroll(const QString& name, QWidget* parent);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace corvel
