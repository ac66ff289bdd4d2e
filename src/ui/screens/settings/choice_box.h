#pragma once

#include <QComboBox>

namespace corvel {

// The drop-down of the settings pages: the field of the theme with a plain chevron at its end.
class ChoiceBox : public QComboBox {
    Q_OBJECT
public:
    explicit ChoiceBox(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyLook();
};

}  // namespace corvel
