#pragma once

#include <QAbstractButton>
#include <cstdint>

namespace corvel {

// One colour of the palette: a circle, with a white check mark when it is the main colour.
class ColorSwatch : public QAbstractButton {
    Q_OBJECT
public:
    ColorSwatch(uint32_t color, QWidget* parent = nullptr);

    uint32_t color() const { return m_color; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    uint32_t m_color;
    bool m_selected = false;
};

}  // namespace corvel
