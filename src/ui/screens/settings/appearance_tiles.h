#pragma once

#include <QWidget>
#include <vector>

#include "ui/screens/settings/appearance_model.h"
#include "ui/screens/settings/settings_env.h"

class QComboBox;
class QGridLayout;
class QLabel;

namespace corvel {

class PresetCard;
class SegmentedChoice;
class ToggleSwitch;
class ColorSwatch;

// The appearance block of the interface page: ready-made themes, style, dark mode, main colour, font, and a
// sample of the result. Every choice writes at once; the whole interface (this block too) follows live.
class AppearanceTiles : public QWidget {
    Q_OBJECT
public:
    AppearanceTiles(SettingsEnv env, QWidget* parent = nullptr);

    // Sets every control from the current settings.
    void refresh();
    // Reads the fonts folder again.
    void scanFonts();
    QString fontsFolder() const;

private:
    void rebuildFontList();
    void placePresets();

    SettingsEnv m_env;
    std::vector<CustomFonts::Family> m_userFamilies;
    std::vector<PresetCard*> m_presets;
    std::vector<ColorSwatch*> m_swatches;
    QWidget* m_presetArea;
    QGridLayout* m_presetGrid;
    SegmentedChoice* m_style;
    ToggleSwitch* m_dark;
    QLabel* m_darkIcon;
    QComboBox* m_fonts;
    int m_presetColumns = 0;

protected:
    void resizeEvent(QResizeEvent* event) override;
};

}  // namespace corvel
