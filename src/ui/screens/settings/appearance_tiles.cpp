/*
 * Lays out the appearance controls and connects them to the settings in two separate directions. A
 * user's choice is handed to the settings writer as a change of only the fields concerned;
 * refresh() reads the writer's current settings back into the controls. Signals are blocked where
 * that reading could look like a choice. The user's font families are kept from the last folder
 * scan, so refresh() can rebuild the list without scanning again, and the preset cards are laid
 * out again when the width calls for another number of columns.
 */
#include "ui/screens/settings/appearance_tiles.h"

#include <QComboBox>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QResizeEvent>
#include <QSignalBlocker>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/icon_buttons.h"
#include "ui/screens/settings/appearance_sample.h"
#include "ui/screens/settings/color_swatch.h"
#include "ui/screens/settings/preset_card.h"
#include "ui/screens/settings/segmented_choice.h"
#include "ui/screens/settings/setting_row.h"
#include "ui/screens/settings/toggle_switch.h"
#include "ui/theme/custom_fonts.h"
#include "ui/theme/font_resolver.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QLabel* heading(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setProperty("role", "body");
    QFont font = label->font();
    font.setWeight(QFont::DemiBold);
    label->setFont(font);
    return label;
}

}  // namespace

AppearanceTiles::AppearanceTiles(SettingsEnv env, QWidget* parent) : QWidget(parent), m_env(std::move(env)) {
    const S s = S::of(parent);
    const Theme& theme = Theme::of(parent);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(theme.px(10));

    column->addWidget(heading(s.t(QStringLiteral("settings.themes")), this));
    m_presetArea = new QWidget(this);
    m_presetGrid = new QGridLayout(m_presetArea);
    m_presetGrid->setContentsMargins(0, 0, 0, 0);
    m_presetGrid->setSpacing(theme.px(10));
    for (const ThemePreset& preset : AppearanceModel::presets()) {
        auto* card =
            new PresetCard(preset, s.t(QStringLiteral("theme.") + QString::fromLatin1(preset.name)), m_presetArea);
        card->setObjectName(QStringLiteral("preset_") + QString::fromLatin1(preset.name));
        // The lambda holds its own copy of the preset, so it does not depend on the loop variable.
        connect(card, &QAbstractButton::clicked, this,
                [this, preset] { m_env.writer.start(AppearanceModel::presetChanges(preset)); });
        m_presets.push_back(card);
    }
    column->addWidget(m_presetArea);
    // The widget may not have its final width yet; resizeEvent corrects this first placement.
    placePresets();

    std::vector<SettingChoice> styles;
    for (const char* style : AppearanceModel::styles()) {
        // The same word is the stored value and the end of the translation key: "modern" is
        // labelled by settings.style_modern.
        styles.push_back({QString::fromLatin1(style), s.t(QStringLiteral("settings.style_") + QLatin1String(style))});
    }
    auto* styleRow = new SettingRow(s.t(QStringLiteral("settings.ui_style")), QString(), this);
    m_style = new SegmentedChoice(styles);
    m_style->setObjectName(QStringLiteral("uiStyle"));
    styleRow->setTrailing(m_style);
    connect(m_style, &SegmentedChoice::chosen, this,
            [this](const QVariant& style) { m_env.writer.start({.uiStyle = style.toString()}); });
    column->addWidget(styleRow);

    auto* darkRow = new SettingRow(s.t(QStringLiteral("settings.dark_mode")), QString(), this);
    auto* darkBox = new QWidget();
    auto* darkLayout = new QHBoxLayout(darkBox);
    darkLayout->setContentsMargins(0, 0, 0, 0);
    auto* darkIcon = new QLabel(darkBox);
    m_darkIcon = darkIcon;
    m_dark = new ToggleSwitch(darkBox);
    m_dark->setObjectName(QStringLiteral("darkMode"));
    // The switch has no text beside it in its own widget, so the row's title is what a screen
    // reader is given.
    m_dark->setAccessibleName(darkRow->title());
    darkLayout->addWidget(darkIcon);
    darkLayout->addWidget(m_dark);
    darkRow->setTrailing(darkBox);
    // toggled also fires when code changes the state, which is why refresh() blocks the switch's
    // signals before setting it.
    connect(m_dark, &QAbstractButton::toggled, this, [this](bool on) { m_env.writer.start({.darkMode = on}); });
    column->addWidget(darkRow);

    column->addWidget(heading(s.t(QStringLiteral("settings.color")), this));
    auto* swatches = new QWidget(this);
    auto* swatchGrid = new QGridLayout(swatches);
    swatchGrid->setContentsMargins(0, 0, 0, 0);
    swatchGrid->setSpacing(theme.px(8));
    int index = 0;
    for (const uint32_t color : AppearanceModel::palette()) {
        auto* swatch = new ColorSwatch(color, swatches);
        connect(swatch, &QAbstractButton::clicked, this,
                [this, color] { m_env.writer.start({.primaryColor = int64_t(color)}); });
        // Ten swatches a row: index 13 lands in row 1, column 3, and the 20 colours fill two rows.
        swatchGrid->addWidget(swatch, index / 10, index % 10);
        m_swatches.push_back(swatch);
        ++index;
    }
    // Column 10 stays empty and takes the spare width, so the swatches remain packed together.
    swatchGrid->setColumnStretch(10, 1);
    column->addWidget(swatches);

    auto* fontRow =
        new SettingRow(s.t(QStringLiteral("settings.font")), s.t(QStringLiteral("settings.font_help")), this);
    m_fonts = new ChoiceBox();
    m_fonts->setObjectName(QStringLiteral("fontFamily"));
    m_fonts->setAccessibleName(fontRow->title());
    m_fonts->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    fontRow->setTrailing(m_fonts);
    // activated fires only when the user picks an entry, even the current one, and not when the
    // list is refilled by code.
    connect(m_fonts, &QComboBox::activated, this,
            [this](int i) { m_env.writer.start({.fontFamily = m_fonts->itemData(i).toString()}); });
    auto* fontButtons = new QWidget();
    auto* fontButtonsLayout = new QHBoxLayout(fontButtons);
    fontButtonsLayout->setContentsMargins(0, 0, 0, 0);
    QPushButton* folder = Buttons::outlined(s.t(QStringLiteral("settings.font_folder")));
    folder->setObjectName(QStringLiteral("fontsFolder"));
    QPushButton* refreshFonts = Buttons::outlined(s.t(QStringLiteral("screens.refresh")));
    refreshFonts->setObjectName(QStringLiteral("fontsRefresh"));
    IconButtons::setIcon(refreshFonts, Icon::Refresh);
    fontButtonsLayout->addWidget(folder);
    fontButtonsLayout->addWidget(refreshFonts);
    fontButtonsLayout->addStretch(1);
    fontRow->addBelow(fontButtons);
    connect(folder, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(fontsFolder())); });
    connect(refreshFonts, &QPushButton::clicked, this, &AppearanceTiles::scanFonts);
    column->addWidget(fontRow);

    column->addWidget(new AppearanceSample(this));

    // The scan comes before refresh() so that the user's families are known when the stored font
    // is looked up. Both need the controls created above.
    scanFonts();
    refresh();
}

QString AppearanceTiles::fontsFolder() const {
    return CustomFonts::directory(m_env.context->services().supportPath());
}

// The folder is scanned when the widget is built and when the refresh button is pressed, so a font
// added meanwhile appears only after that button is used.
void AppearanceTiles::scanFonts() {
    m_userFamilies = AppearanceModel::scanFonts(fontsFolder());
    rebuildFontList();
}

void AppearanceTiles::rebuildFontList() {
    // Clearing, filling and selecting each can change the current index; the blocker keeps
    // listeners from seeing those passing states.
    const QSignalBlocker blocker(m_fonts);
    const AppSettings& settings = m_env.writer.current();
    const auto entries =
        AppearanceModel::fontEntries(m_userFamilies, S::of(this).t(QStringLiteral("settings.font_user")));
    m_fonts->clear();
    for (const auto& entry : entries) {
        m_fonts->addItem(entry.label, entry.value);
        if (!entry.userFamily) {
            // Each built-in family is shown in itself.
            QFont font(FontResolver::installedFamilies({entry.value}).value(0, entry.value));
            // The entry's font is the first installed family found for it, or the family's own
            // name when the lookup gives none.
            m_fonts->setItemData(m_fonts->count() - 1, font, Qt::FontRole);
        } else {
            // mid(5) drops the "file:" prefix: "file:Foo" asks for the family "Foo".
            CustomFonts::startLoading(fontsFolder(), entry.value.mid(5));
        }
    }
    // Only the selection shown changes here. A stored font that is not listed shows the default
    // entry, and nothing is written back.
    m_fonts->setCurrentIndex(m_fonts->findData(AppearanceModel::shownFont(entries, settings.fontFamily())));
}

void AppearanceTiles::refresh() {
    const AppSettings& settings = m_env.writer.current();
    for (PresetCard* card : m_presets) {
        card->setSelected(AppearanceModel::isSelected(card->preset(), settings));
    }
    m_style->setCurrent(settings.uiStyle());
    {
        // Without the blocker, showing the stored value would emit toggled and write the setting
        // again.
        const QSignalBlocker blocker(m_dark);
        m_dark->setChecked(settings.darkMode());
    }
    const Theme& theme = Theme::of(this);
    const int icon = theme.px(20);
    // A moon when dark, a sun when light: drawn as a filled disc, cut by a second one for the moon.
    QPixmap pixmap(icon * 2, icon * 2);
    // The pixmap has twice the pixels each way, but the ratio lets the painter work in logical
    // units: an icon of 20 is drawn from 0 to 20 on 40 pixels.
    pixmap.setDevicePixelRatio(2);
    // A new pixmap's content is undefined, so it is cleared before painting.
    pixmap.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the pixmap is handed to the label.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(theme.scheme.onSurfaceVariant);
        // For an icon of 20 the disc runs from 4 to 16 on both axes.
        const QRectF disc(icon * 0.2, icon * 0.2, icon * 0.6, icon * 0.6);
        if (settings.darkMode()) {
            QPainterPath moon;
            moon.addEllipse(disc);
            QPainterPath cut;
            // For an icon of 20 the cutting disc sits 4.4 to the right and 2.4 up, which leaves a
            // crescent at the lower left.
            cut.addEllipse(disc.translated(icon * 0.22, -icon * 0.12));
            p.drawPath(moon.subtracted(cut));
        } else {
            // The sun's disc is smaller, to leave room for the rays: at 20 its radius is 4.4, and
            // the rays run from 7.2 to 9.2 from the centre.
            p.drawEllipse(disc.adjusted(icon * 0.08, icon * 0.08, -icon * 0.08, -icon * 0.08));
            p.setPen(QPen(theme.scheme.onSurfaceVariant, std::max(1.0, icon / 12.0), Qt::SolidLine, Qt::RoundCap));
            const QPointF c(icon / 2.0, icon / 2.0);
            for (int i = 0; i < 8; ++i) {
                // Both polar lines start at the centre; only their far ends are used, so each ray
                // is the short piece between the two radii, one every 45 degrees.
                QLineF ray = QLineF::fromPolar(icon * 0.46, i * 45).translated(c);
                QLineF inner = QLineF::fromPolar(icon * 0.36, i * 45).translated(c);
                p.drawLine(inner.p2(), ray.p2());
            }
        }
    }
    m_darkIcon->setPixmap(pixmap);
    for (ColorSwatch* swatch : m_swatches) {
        // A colour outside the palette leaves every swatch unmarked.
        swatch->setSelected(int64_t(swatch->color()) == settings.primaryColor());
    }
    rebuildFontList();
}

void AppearanceTiles::placePresets() {
    // front() on an empty vector is undefined, and the clamp below needs an upper bound of at
    // least 1.
    if (m_presets.empty()) {
        return;
    }
    const Theme& theme = Theme::of(this);
    const int cell = std::max(1, m_presets.front()->sizeHint().width() + theme.px(10));
    const int available = std::max(width(), m_presetArea->width());
    const int count = static_cast<int>(m_presets.size());
    // With cells 160 wide, 700 gives 4 columns. The clamp keeps at least one column in a narrow
    // window and no more columns than cards.
    const int columns = std::clamp(available / cell, 1, count);
    // Most small resizes leave the count unchanged, so the cards are not taken out and put back
    // for nothing.
    if (columns == m_presetColumns) {
        return;
    }
    for (PresetCard* card : m_presets) {
        // Removing a card from the layout does not delete it; it stays a child of the preset area
        // until it is placed again.
        m_presetGrid->removeWidget(card);
    }
    // Clears the stretch left by the previous arrangement: going from 4 to 6 columns, column 4
    // would otherwise keep it while holding cards. The loop includes count because the stretch
    // sits there when all cards fit in one row.
    for (int column = 0; column <= count; ++column) {
        m_presetGrid->setColumnStretch(column, 0);
    }
    for (size_t i = 0; i < m_presets.size(); ++i) {
        m_presetGrid->addWidget(m_presets[i], int(i) / columns, int(i) % columns);
    }
    // The first column after the cards absorbs the spare width, so the cards are not spread apart.
    m_presetGrid->setColumnStretch(columns, 1);
    m_presetColumns = columns;
}

void AppearanceTiles::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placePresets();
}

}  // namespace corvel
