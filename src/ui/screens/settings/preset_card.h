#pragma once

#include <QAbstractButton>

#include "ui/screens/settings/appearance_model.h"

namespace corvel {

// A ready-made theme as a small preview in its own colours: a colour strip, two mock text lines beside a mock
// button, and its name, with a check mark and a thick border in the current primary colour when selected.
class PresetCard : public QAbstractButton {
    Q_OBJECT
public:
    PresetCard(const ThemePreset& preset, const QString& label, QWidget* parent = nullptr);

    const ThemePreset& preset() const { return m_preset; }
    void setSelected(bool selected);
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ThemePreset m_preset;
    bool m_selected = false;
};

}  // namespace corvel
