#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLinearGradient>
#include <QPointingDevice>
#include <QPushButton>
#include <QSlider>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>
#include <memory>

#include "state/app_settings.h"
#include "ui/controls/scrim.h"
#include "support/run_task.h"
#include "ui/controls/buttons.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/theme/bundled_fonts.h"
#include "ui/theme/custom_fonts.h"
#include "ui/theme/finger_size.h"
#include "ui/theme/font_resolver.h"
#include "ui/theme/style_sheet_builder.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"
#include "ui/theme/theme_settings.h"

namespace corvel {
namespace {

constexpr std::uint32_t kTeal = 0xFF00695Cu;

ThemeInputs inputs(const QString& style, bool dark = false, bool touch = false, double scale = 1.0) {
    ThemeInputs in;
    in.seed = kTeal;
    in.style = style;
    in.dark = dark;
    in.touch = touch;
    in.scale = scale;
    return in;
}

TEST(ThemeTest, PrimaryIsTheSeedInLightModernAndContrastOnly) {
    const ColorScheme generated = ColorScheme::fromSeed(kTeal, false, SchemeVariant::TonalSpot);
    EXPECT_EQ(buildTheme(inputs("classic")).scheme.primary, generated.primary);
    EXPECT_EQ(buildTheme(inputs("something else")).scheme.primary, generated.primary);
    EXPECT_EQ(buildTheme(inputs("modern")).scheme.primary.rgba(), kTeal);
    EXPECT_EQ(buildTheme(inputs("contrast")).scheme.primary.rgba(), kTeal);
    // Dark keeps the generated primary, with the on-primary text chosen for its brightness.
    const Theme dark = buildTheme(inputs("modern", true));
    EXPECT_EQ(dark.scheme.primary, ColorScheme::fromSeed(kTeal, true, SchemeVariant::Vibrant).primary);
    EXPECT_EQ(dark.scheme.onPrimary, QColor(Qt::black));
    EXPECT_EQ(buildTheme(inputs("modern")).scheme.onPrimary, QColor(Qt::white));
}

// WCAG contrast of two opaque colours.
double contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor over(const QColor& top, const QColor& below) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + below.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + below.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + below.blueF() * (1 - a)));
}

// A dialog card covers part of the page: the texts it cuts must read as background, not as a page cut short.
TEST(ThemeTest, ThePageUnderADialogReadsAsBackground) {
    for (const char* style : {"modern", "classic", "contrast"}) {
        for (const bool dark : {false, true}) {
            SCOPED_TRACE(std::string(style) + (dark ? " dark" : " light"));
            const Theme theme = buildTheme(inputs(style, dark));
            const QColor dim = Scrim::dimming(theme);
            const double own = contrast(theme.scheme.onSurface, theme.scheme.surface);
            const double dimmed = contrast(over(dim, theme.scheme.onSurface), over(dim, theme.scheme.surface));
            EXPECT_LE(dimmed, 0.4 * own) << own << " -> " << dimmed;
            if (dark) {
                // Light type on a dark page keeps its shape under any dimming: it must fall below what body text needs.
                EXPECT_LT(dimmed, 3.0) << own << " -> " << dimmed;
            }
        }
    }
}

TEST(ThemeTest, ShapesAndContrastOutlinesFollowTheStyle) {
    struct Row {
        const char* style;
        int card, button, border;
    };
    for (const Row& row : {Row{"modern", 14, 12, 1}, Row{"classic", 12, 24, 1}, Row{"contrast", 6, 6, 2}}) {
        const Theme theme = buildTheme(inputs(row.style));
        EXPECT_EQ(theme.shapes.cardRadius, row.card) << row.style;
        EXPECT_EQ(theme.shapes.buttonRadius, row.button) << row.style;
        EXPECT_EQ(theme.shapes.borderWidth, row.border) << row.style;
    }
    const Theme dark = buildTheme(inputs("contrast", true));
    EXPECT_EQ(dark.scheme.outline.rgb(), QColor(Qt::white).rgb());
    EXPECT_NEAR(dark.scheme.outline.alphaF(), 0.70, 0.005);
    EXPECT_EQ(dark.scheme.onSurface, QColor(Qt::white));
    // Cards and chips are drawn with that outline, 2 wide.
    const QString outline = StyleSheetBuilder::css(dark.scheme.outline);
    EXPECT_TRUE(dark.styleSheet.contains(QStringLiteral("QFrame[card=\"true\"] { background: %1; border: 2px solid %2")
                                             .arg(StyleSheetBuilder::css(dark.scheme.surfaceContainerLow), outline)));
    EXPECT_TRUE(dark.styleSheet.contains(
        QStringLiteral("QFrame[chip=\"true\"] { background: transparent; border: 2px solid %1").arg(outline)));
    const Theme light = buildTheme(inputs("contrast"));
    EXPECT_EQ(light.scheme.outline.rgb(), QColor(Qt::black).rgb());
    EXPECT_NEAR(light.scheme.outline.alphaF(), 0.87, 0.005);
    EXPECT_NEAR(light.scheme.outlineVariant.alphaF(), 0.54, 0.005);
}

TEST(ThemeTest, HeaderLookPerStyle) {
    const Theme modern = buildTheme(inputs("modern"));
    ASSERT_TRUE(modern.posLook->headerGradient.has_value());
    EXPECT_EQ(modern.posLook->headerGradient->first.rgba(), kTeal);
    const QColor tertiary = modern.scheme.tertiary;
    const QColor end = modern.posLook->headerGradient->second;
    EXPECT_NEAR(end.red(), 0x00 + (tertiary.red() - 0x00) * 0.55, 1.0);
    EXPECT_NEAR(end.green(), 0x69 + (tertiary.green() - 0x69) * 0.55, 1.0);
    EXPECT_NEAR(end.blue(), 0x5C + (tertiary.blue() - 0x5C) * 0.55, 1.0);
    EXPECT_EQ(modern.posLook->panelColor, modern.scheme.surfaceContainerLow);

    const Theme modernDark = buildTheme(inputs("modern", true));
    EXPECT_EQ(modernDark.posLook->headerGradient->first, modernDark.scheme.primaryContainer);
    EXPECT_EQ(modernDark.posLook->headerGradient->second, modernDark.scheme.tertiaryContainer);

    // The gradient mirrors in Arabic: the seed colour stays on the start side.
    const QRect header(0, 0, 1000, 60);
    const QBrush ltrBrush = modern.posLook->headerBrush(header, Qt::LeftToRight);
    const QBrush rtlBrush = modern.posLook->headerBrush(header, Qt::RightToLeft);
    const auto* ltr = static_cast<const QLinearGradient*>(ltrBrush.gradient());
    const auto* rtl = static_cast<const QLinearGradient*>(rtlBrush.gradient());
    ASSERT_TRUE(ltr != nullptr && rtl != nullptr);
    EXPECT_LT(ltr->start().x(), ltr->finalStop().x());
    EXPECT_GT(rtl->start().x(), rtl->finalStop().x());

    const Theme classic = buildTheme(inputs("classic"));
    EXPECT_FALSE(classic.posLook->headerGradient.has_value());
    EXPECT_EQ(classic.posLook->headerColor, classic.scheme.primaryContainer);
    EXPECT_EQ(classic.posLook->onHeader, classic.scheme.onPrimaryContainer);
    EXPECT_EQ(classic.posLook->panelColor, QColor(Qt::transparent));
    EXPECT_EQ(classic.posLook->headerBrush(header, Qt::LeftToRight).color(), classic.scheme.primaryContainer);

    // A theme without a look gets one from its scheme.
    auto bare = std::make_shared<Theme>(modern);
    bare->posLook.reset();
    QObject scope;
    scope.setProperty(Theme::themeProperty, QVariant::fromValue(ThemePtr(bare)));
    const PosLook fallback = PosLook::of(&scope);
    EXPECT_EQ(fallback.headerColor, modern.scheme.primaryContainer);
    EXPECT_FALSE(fallback.headerGradient.has_value());
}

// The sizes a finger needs, measured on real buttons polished by the generated style sheet.
TEST(ThemeTest, TouchSizesOfPolishedButtons) {
    struct Row {
        bool touch;
        double scale;
        int filled, outlined, filledText;
    };
    const Row rows[] = {{false, 1.0, 52, 48, 16}, {true, 1.0, 60, 56, 18}, {false, 1.5, 78, 72, 24}};
    for (const Row& row : rows) {
        const auto theme = std::make_shared<const Theme>(buildTheme(inputs("contrast", false, row.touch, row.scale)));
        QWidget window;
        ThemeApplier::apply(window, theme);
        QPushButton* filled = Buttons::filled(QStringLiteral("Paiement"), &window);
        QPushButton* outlined = Buttons::outlined(QStringLiteral("Attente"), &window);
        window.ensurePolished();
        filled->ensurePolished();
        outlined->ensurePolished();
        SCOPED_TRACE(testing::Message() << "touch " << row.touch << " scale " << row.scale);
        EXPECT_EQ(filled->sizeHint().height(), row.filled);
        EXPECT_EQ(outlined->sizeHint().height(), row.outlined);
        EXPECT_GE(filled->sizeHint().width(), theme->px(64));
        EXPECT_EQ(filled->font().pixelSize(), row.filledText);
        EXPECT_EQ(filled->font().weight(), QFont::DemiBold);
    }
}

// Every size a finger presses, at every zoom the settings accept: in touch mode never under a fingertip, and a
// step of zoom never makes it smaller; without touch mode it is the plain scaled size.
TEST(ThemeTest, FingerSizesNeverFallUnderAFingertipNorShrinkWhenZoomingIn) {
    const double designSizes[] = {0, 16, 32, 36, 40, 52, 56, 64};
    for (const double design : designSizes) {
        int previous = 0;
        for (int step = 0; AppSettings::kMinScale + step * 0.05 <= AppSettings::kMaxScale + 1e-9; ++step) {
            const double scale = AppSettings::kMinScale + step * 0.05;
            const Theme touch = buildTheme(inputs("modern", false, true, scale));
            const Theme mouse = buildTheme(inputs("modern", false, false, scale));
            SCOPED_TRACE(testing::Message() << "design " << design << " scale " << scale);
            EXPECT_GE(FingerSize::px(touch, design), FingerSize::kFingertip);
            EXPECT_GE(FingerSize::px(touch, design), previous);
            EXPECT_EQ(FingerSize::px(mouse, design), mouse.px(design));
            previous = FingerSize::px(touch, design);
        }
    }
}

// The controls the style sheet sizes, polished in touch mode at the smallest, the usual and the largest zoom: an
// icon key, a button of no kind in a button box (a message box's), a check box and a slider are all a fingertip at
// least.
TEST(ThemeTest, TouchModeGivesEveryPolishedControlAFingertip) {
    for (const double scale : {AppSettings::kMinScale, 1.0, 1.2, 1.6}) {
        for (const bool touch : {true, false}) {
            const auto theme = std::make_shared<const Theme>(buildTheme(inputs("modern", false, touch, scale)));
            QWidget window;
            ThemeApplier::apply(window, theme);
            QPushButton* icon = IconButtons::make(Icon::Close, QStringLiteral("Fermer"), &window);
            auto* buttons = new QDialogButtonBox(&window);
            QPushButton* plain = buttons->addButton(QStringLiteral("Restaurer"), QDialogButtonBox::AcceptRole);
            auto* box = new QCheckBox(QStringLiteral("Suivre le stock"), &window);
            auto* slider = new QSlider(Qt::Horizontal, &window);
            window.ensurePolished();
            SCOPED_TRACE(testing::Message() << "touch " << touch << " scale " << scale);
            for (QWidget* control : std::initializer_list<QWidget*>{icon, plain, box, slider}) {
                control->ensurePolished();
                const QSize size =
                    control->sizeHint().expandedTo(control->minimumSizeHint()).expandedTo(control->minimumSize());
                SCOPED_TRACE(control->metaObject()->className());
                if (touch) {
                    EXPECT_GE(size.height(), FingerSize::kFingertip);
                } else if (control == icon) {
                    EXPECT_EQ(size.height(), theme->px(40));
                }
            }
            if (touch) {
                EXPECT_GE(icon->sizeHint().width(), FingerSize::kFingertip);
            }
        }
    }
}

// Columns of the picture where something differs from its background (sampled at the middle of the left edge).
std::pair<int, int> drawnColumns(const QImage& image, int inset) {
    const QRgb background = image.pixel(inset, image.height() / 2);
    int first = image.width();
    int last = -1;
    for (int x = inset; x < image.width() - inset; ++x) {
        for (int y = inset; y < image.height() - inset; ++y) {
            if (image.pixel(x, y) != background) {
                first = std::min(first, x);
                last = x;
                break;
            }
        }
    }
    return {first, last};
}

// The application in a theme for the test's length, back to the default theme (French) after it.
class AppTheme {
public:
    explicit AppTheme(const ThemeInputs& in) : m_theme(std::make_shared<const Theme>(buildTheme(in))) {
        ThemeApplier::apply(*qApp, m_theme);
    }
    ~AppTheme() { ThemeApplier::apply(*qApp, std::make_shared<const Theme>(buildTheme({}))); }
    const Theme& operator*() const { return *m_theme; }

private:
    ThemePtr m_theme;
};

// A wide button with an icon and a text keeps both together in its middle, right to left too (the base style
// sends the text of an icon button to the far edge there), whatever the text's own script.
TEST(ThemeTest, AnIconButtonKeepsItsIconAndTextTogether) {
    for (const QString language : {QStringLiteral("fr"), QStringLiteral("ar")}) {
        for (const QString text : {QStringLiteral("Vente"), QStringLiteral("بيع جديد")}) {
            ThemeInputs in = inputs("modern");
            in.language = language;
            const AppTheme theme(in);
            QWidget window;
            window.setAttribute(Qt::WA_DontShowOnScreen);
            QPushButton* button = Buttons::filled(text, &window);
            button->setIcon(IconSet::icon(Icon::CheckCircle, (*theme).scheme.onPrimary));
            button->setGeometry(0, 0, 600, 52);
            window.resize(600, 52);
            window.show();
            const auto [first, last] = drawnColumns(button->grab().toImage(), 14);
            SCOPED_TRACE((language + QLatin1Char(' ') + text).toStdString());
            ASSERT_LT(first, last);
            EXPECT_LT(std::abs(first - (599 - last)), 20) << first << " " << last;
        }
    }
}

// The check box stands out from a dark page, checked or not.
TEST(ThemeTest, CheckBoxesShowOnADarkPage) {
    const AppTheme theme(inputs("modern", true));
    for (const bool checked : {false, true}) {
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        window.setAutoFillBackground(true);
        QCheckBox* box = new QCheckBox(QString(), &window);
        box->setChecked(checked);
        box->setGeometry(0, 0, 40, 40);
        window.resize(40, 40);
        window.show();
        const QImage image = window.grab().toImage();
        const QColor page = image.pixelColor(1, 1);
        int strongest = 0;  // the largest difference of one colour channel from the page
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                strongest = std::max({strongest, std::abs(c.red() - page.red()), std::abs(c.green() - page.green()),
                                      std::abs(c.blue() - page.blue())});
            }
        }
        EXPECT_GT(strongest, 128) << "checked " << checked;
    }
}

// The arrows that scroll a row of tabs (and a long menu) grow with the zoom: at 160 % they are read from the
// counter, not specks of Fusion's 8 pixels.
TEST(ThemeTest, ScrollArrowsGrowWithTheZoom) {
    for (const double scale : {1.0, 1.6}) {
        SCOPED_TRACE(scale);
        const AppTheme theme(inputs("modern", false, false, scale));
        QWidget window;
        window.setAttribute(Qt::WA_DontShowOnScreen);
        auto* tabs = new QTabBar(&window);
        tabs->setUsesScrollButtons(true);
        tabs->setExpanding(false);
        for (int i = 0; i < 12; ++i) {
            tabs->addTab(QStringLiteral("Onglet numéro %1").arg(i + 1));
        }
        window.resize(400, 100);
        tabs->setGeometry(0, 0, 400, tabs->sizeHint().height());
        window.show();
        QApplication::processEvents();
        QToolButton* next = nullptr;
        for (QToolButton* button : tabs->findChildren<QToolButton*>()) {
            if (button->isVisible() && button->arrowType() == Qt::RightArrow) {
                next = button;
            }
        }
        ASSERT_NE(next, nullptr) << "the tabs scroll";
        const QImage image = next->grab().toImage();
        // The arrow is drawn in the key's dark text colour on its light face and frame.
        QRect ink;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() < 110) {
                    ink |= QRect(x, y, 1, 1);
                }
            }
        }
        EXPECT_GE(ink.height(), static_cast<int>(10 * scale)) << "the arrow is " << ink.width() << "x" << ink.height();
    }
}

// A list laid over its field, chosen entry under the finger, takes a long tap's release as a choice of that entry
// and closes as it opened: the list opens clear of its field.
TEST(ThemeTest, ADropDownsListOpensClearOfItsField) {
    const AppTheme theme(inputs("modern", false, true));
    QWidget window;
    window.resize(400, 500);
    auto* box = new ChoiceBox(&window);
    for (int i = 0; i < 5; ++i) {
        box->addItem(QStringLiteral("Imprimante %1").arg(i));
    }
    box->setCurrentIndex(2);
    box->setGeometry(20, 40, 300, box->sizeHint().height());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    box->showPopup();
    QWidget* popup = box->view()->window();
    ASSERT_TRUE(popup->isVisible());
    const QRect field(box->mapToGlobal(QPoint(0, 0)), box->size());
    // Qt lays a list below its field from the field's last row of pixels: the finger lifts from its middle.
    EXPECT_GE(popup->frameGeometry().top(), field.bottom())
        << "the list covers its field: " << popup->frameGeometry().top() << " over " << field.top() << "-"
        << field.bottom();
    box->hidePopup();
}

// A drop-down held before the finger lifts, a short or a long while, opens its list and leaves it open for the tap
// that chooses. Qt closed the list, with nothing chosen, on the release of a press held longer than a double click.
// The press and its release carry their own times; the wait is for Qt's guard against the release to end.
TEST(ThemeTest, ALongTapOpensADropDownsListAndLeavesItOpen) {
    const AppTheme theme(inputs("modern", false, true, 1.6));
    QWidget window;
    window.resize(500, 700);
    auto* box = new ChoiceBox(&window);
    for (int i = 0; i < 5; ++i) {
        box->addItem(QStringLiteral("Écran %1").arg(i));
    }
    auto* column = new QVBoxLayout(&window);
    column->addWidget(box);
    column->addStretch(1);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QWindow* handle = window.windowHandle();
    const QPoint field = box->geometry().center();
    // Owned here: the device unregisters itself when it goes.
    const std::unique_ptr<QPointingDevice> finger(QTest::createTouchDevice());
    for (const bool touch : {false, true}) {
        for (const int heldMs : {250, 600, 1200}) {
            SCOPED_TRACE((touch ? "touch, held " : "mouse, held ") + std::to_string(heldMs) + " ms");
            box->setCurrentIndex(2);
            if (touch) {
                QTest::touchEvent(handle, finger.get()).press(0, field, handle);
            } else {
                QTest::mousePress(handle, Qt::LeftButton, {}, field);
            }
            QWidget* popup = box->view()->window();
            ASSERT_TRUE(QTest::qWaitFor([&] { return popup->isVisible(); }));
            // Qt's guard against the release is a timer of a double click's length started as the list opened:
            // one twice as long started after it ends after it.
            const auto guardOver = [] {
                bool over = false;
                QTimer::singleShot(2 * QApplication::doubleClickInterval(), [&over] { over = true; });
                return QTest::qWaitFor([&over] { return over; });
            };
            const bool longTap = heldMs > QApplication::doubleClickInterval();
            if (longTap) {
                ASSERT_TRUE(guardOver());
            }
            if (touch) {
                QTest::touchEvent(handle, finger.get()).release(0, field, handle);
            } else {
                QTest::mouseRelease(handle, Qt::LeftButton, {}, field, heldMs);
            }
            QApplication::processEvents();
            EXPECT_TRUE(popup->isVisible()) << "the list closed as the finger lifted";
            EXPECT_EQ(box->currentIndex(), 2);
            if (!longTap) {
                ASSERT_TRUE(guardOver());
            }
            // The tap that follows chooses.
            QWindow* list = popup->windowHandle();
            QWidget* rows = box->view()->viewport();
            const QPoint entry = rows->mapTo(popup, box->view()->visualRect(box->model()->index(4, 0)).center());
            if (touch) {
                QTest::touchEvent(list, finger.get()).press(0, entry, list);
                QTest::touchEvent(list, finger.get()).release(0, entry, list);
            } else {
                QTest::mouseClick(list, Qt::LeftButton, {}, entry);
            }
            ASSERT_TRUE(QTest::qWaitFor([&] { return !popup->isVisible(); }));
            EXPECT_EQ(box->currentIndex(), 4);
        }
    }
}

TEST(ThemeTest, ArabicTurnsTheInterfaceRightToLeft) {
    ThemeInputs in = inputs("modern");
    EXPECT_EQ(buildTheme(in).direction(), Qt::LeftToRight);
    in.language = QStringLiteral("ar");
    EXPECT_EQ(buildTheme(in).direction(), Qt::RightToLeft);
}

TEST(ThemeSettingsTest, TheSettingsGiveTheInputs) {
    QTemporaryDir support;
    EXPECT_EQ(ThemeSettings::inputs(AppSettings(), support.path()), ThemeInputs{});
    AppSettings::Changes changes;
    changes.primaryColor = 0xFF3949ABLL;
    changes.darkMode = true;
    changes.fontFamily = QStringLiteral("Lobster");
    changes.uiStyle = QStringLiteral("contrast");
    changes.touchMode = true;
    changes.uiScale = 1.3;
    changes.language = QStringLiteral("ar");
    const ThemeInputs in = ThemeSettings::inputs(AppSettings().copyWith(changes), support.path());
    EXPECT_EQ(in.seed, 0xFF3949ABu);
    EXPECT_TRUE(in.dark);
    EXPECT_EQ(in.fontFamily, QStringLiteral("Segoe UI"));
    EXPECT_EQ(in.style, QStringLiteral("contrast"));
    EXPECT_TRUE(in.touch);
    EXPECT_DOUBLE_EQ(in.scale, 1.3);
    EXPECT_TRUE(in.rightToLeft());
}

TEST(FontResolverTest, SettingsResolveToFamilies) {
    QTemporaryDir support;
    EXPECT_EQ(FontResolver::resolveFontFamily(QStringLiteral("Tajawal"), support.path()), QStringLiteral("Tajawal"));
    EXPECT_EQ(FontResolver::resolveFontFamily(QStringLiteral("Comic Sans"), support.path()),
              QStringLiteral("Segoe UI"));
    EXPECT_EQ(FontResolver::resolveFontFamily(QStringLiteral("file:Sample"), support.path()),
              QStringLiteral("User Sample"));
    EXPECT_EQ(FontResolver::fallbackFamilies(QStringLiteral("Poppins")).front(), QStringLiteral("Tajawal"));
    EXPECT_EQ(FontResolver::fallbackFamilies(QStringLiteral("User Sample")).front(), QStringLiteral("Tajawal"));
    EXPECT_EQ(FontResolver::fallbackFamilies(QStringLiteral("Almarai")),
              (QStringList{QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans Arabic")}));
    EXPECT_EQ(FontResolver::label(QStringLiteral("Segoe UI")), QStringLiteral("Segoe UI (Noto Sans)"));
}

TEST(FontResolverTest, MissingWindowsFamiliesDrawWithInstalledFonts) {
    FontResolver::installSubstitutions();
    // The theme's font is the installed Latin family first: Latin lines keep their own height, Arabic letters
    // come from the Arabic fallback.
    {
        ThemeInputs in;
        in.fontFamily = QStringLiteral("Segoe UI");
        const Theme theme = buildTheme(in);
        EXPECT_EQ(theme.font.families(),
                  (QStringList{QStringLiteral("Noto Sans"), QStringLiteral("Noto Sans Arabic")}));
        QFont noto(QStringLiteral("Noto Sans"));
        noto.setPixelSize(theme.font.pixelSize());
        EXPECT_EQ(QFontMetrics(theme.font).lineSpacing(), QFontMetrics(noto).lineSpacing());
    }
    QFont segoe(QStringLiteral("Segoe UI"));
    EXPECT_EQ(QFontInfo(segoe).family(), QStringLiteral("Noto Sans"));
    QFont consolas(QStringLiteral("Consolas"));
    EXPECT_EQ(QFontInfo(consolas).family(), FontResolver::monospaceFamily());
    // What the monospace texts need is one advance for every character they draw; the toolkit's fixed-pitch flag
    // comes from the font file and is false for some fonts that have it.
    EXPECT_TRUE(FontResolver::drawsInColumns(consolas)) << QFontInfo(consolas).family().toStdString();
}

TEST(FontResolverTest, MonospaceIsAFamilyWhoseGlyphsShareOneAdvance) {
    const QFont proportional(QStringLiteral("Noto Sans"));
    ASSERT_EQ(QFontInfo(proportional).family(), QStringLiteral("Noto Sans"));
    EXPECT_FALSE(FontResolver::drawsInColumns(proportional));
    const QString mono = FontResolver::monospaceFamily();
    ASSERT_FALSE(mono.isEmpty());
    // A proportional family first (as a system whose fixed font is set to one) gives way to a monospace one.
    EXPECT_EQ(FontResolver::chooseMonospace({QStringLiteral("Noto Sans"), QStringLiteral("No Such Family"), mono}),
              mono);
    // With no monospace family at all, an installed family is still named rather than nothing.
    EXPECT_EQ(FontResolver::chooseMonospace({QStringLiteral("No Such Family"), QStringLiteral("Noto Sans")}),
              QStringLiteral("Noto Sans"));
}

TEST(FontResolverTest, BundledFamiliesLoadFromTheProgramsFontFolder) {
    if (QDir(BundledFonts::folder()).isEmpty()) {
        GTEST_SKIP() << "no interface fonts in " << BundledFonts::folder().toStdString()
                     << " (scripts/fetch-fonts could not reach the registry)";
    }
    FontResolver::installSubstitutions();
    const QStringList loaded = BundledFonts::load(BundledFonts::folder());
    for (const char* name : {"Tajawal", "Almarai", "IBM Plex Sans Arabic", "Poppins"}) {
        const QString family = QString::fromLatin1(name);
        EXPECT_TRUE(loaded.contains(family)) << name << " not in " << loaded.join(u", ").toStdString();
        ThemeInputs in;
        in.fontFamily = family;
        const Theme theme = buildTheme(in);
        EXPECT_EQ(QFontInfo(theme.font).family(), family) << name;
        // Bold and the other weights the theme uses come from the family's own files, not synthesised.
        QFont bold = theme.font;
        bold.setWeight(QFont::Bold);
        EXPECT_EQ(QFontInfo(bold).family(), family) << name;
        EXPECT_EQ(QFontInfo(bold).weight(), QFont::Bold) << name;
    }
}

void touch(const QString& path, const QByteArray& bytes = "x") {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(CustomFontsTest, FamiliesAreNamedByTheirFiles) {
    QTemporaryDir dir;
    for (const char* name :
         {"Sample-Regular.ttf", "Sample-Bold.ttf", "-Light.ttf", "Caps.TTF", "notes.txt", "Other.otf"}) {
        touch(dir.filePath(QString::fromLatin1(name)));
    }
    QDir(dir.path()).mkdir(QStringLiteral("Nested.ttf"));
    QStringList names;
    std::map<QString, int> files;
    for (const auto& family : CustomFonts::list(dir.path())) {
        names.append(family.name);
        files[family.name] = static_cast<int>(family.paths.size());
    }
    names.sort();
    EXPECT_EQ(names, (QStringList{QStringLiteral("-Light"), QStringLiteral("Caps"), QStringLiteral("Other"),
                                  QStringLiteral("Sample")}));
    EXPECT_EQ(files[QStringLiteral("Sample")], 2);
    EXPECT_TRUE(CustomFonts::list(dir.filePath(QStringLiteral("absent"))).empty());
    EXPECT_EQ(CustomFonts::directory(QStringLiteral("/data/support")), QStringLiteral("/data/support/fonts"));
}

QByteArray systemFontBytes(const char* file) {
    QFile font(QStringLiteral("/usr/share/fonts/truetype/noto/") + QString::fromLatin1(file));
    return font.open(QIODevice::ReadOnly) ? font.readAll() : QByteArray();
}

TEST(CustomFontsTest, AUserFamilyLoadsOnceAndAMissingOneStaysMissing) {
    const QByteArray regular = systemFontBytes("NotoSansArabic-Regular.ttf");
    const QByteArray bold = systemFontBytes("NotoSansArabic-Bold.ttf");
    ASSERT_FALSE(regular.isEmpty());
    QTemporaryDir dir;
    touch(dir.filePath(QStringLiteral("Sample-Regular.ttf")), regular);
    touch(dir.filePath(QStringLiteral("Sample-Bold.ttf")), bold);
    touch(dir.filePath(QStringLiteral("Broken-Regular.ttf")), "not a font");

    EXPECT_TRUE(test::runTask(CustomFonts::ensure(dir.path(), QStringLiteral("Sample"))));
    EXPECT_EQ(QFontInfo(QFont(QStringLiteral("User Sample"))).family(), QStringLiteral("Noto Sans Arabic"));
    EXPECT_EQ(FontResolver::installedFamilies({QStringLiteral("User Sample")}).front(),
              QStringLiteral("Noto Sans Arabic"));
    EXPECT_FALSE(test::runTask(CustomFonts::ensure(dir.path(), QStringLiteral("Broken"))));

    // Asked for before its files were there: not tried again in this run.
    EXPECT_FALSE(test::runTask(CustomFonts::ensure(dir.path(), QStringLiteral("Late"))));
    touch(dir.filePath(QStringLiteral("Late-Regular.ttf")), regular);
    EXPECT_FALSE(test::runTask(CustomFonts::ensure(dir.path(), QStringLiteral("Late"))));
}

}  // namespace
}  // namespace corvel
