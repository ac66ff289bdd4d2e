#pragma once

#include <QComboBox>

namespace corvel {

// The drop-down of every screen: the field of the theme with a plain chevron at its end, instead of the style's
// bevelled arrow box, which looks out of place on the flat fields.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace corvel
