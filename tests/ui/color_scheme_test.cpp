/*
 * Checks colours against fixed numbers at two levels. An ARGB colour is read as hue, chroma and
 * tone, solved back into the same colour, and then a chroma beyond the gamut is asked for. After
 * that, light and dark schemes are built from one blue seed and single roles are compared bit for
 * bit. The cases share no state and the checks are EXPECTs, so one run reports each colour that is
 * off.
 */
#include <gtest/gtest.h>

#include "support/qt_printers.h"

#include "ui/theme/color_scheme.h"
#include "ui/theme/hct.h"

namespace corvel {
namespace {

// Published values of the tonal-palette colour science (its own test suite).
TEST(HctTest, KnownColoursHaveTheirPublishedHueChromaAndTone) {
    struct Row {
        std::uint32_t argb;
        double hue, chroma, tone;
    };
    const Row rows[] = {
        {0xFFFF0000u, 27.408, 113.357, 53.233}, {0xFF00FF00u, 142.139, 108.410, 87.737},
        {0xFF0000FFu, 282.788, 87.230, 32.302}, {0xFFFFFFFFu, 209.492, 2.869, 100.0},
        {0xFF000000u, 0.0, 0.0, 0.0},
    };
    for (const Row& row : rows) {
        const Hct hct = Hct::fromArgb(row.argb);
        // The trace prints the number in decimal: red, 0xFFFF0000, shows up as 4294901760.
        SCOPED_TRACE(row.argb);
        // The expected figures carry three decimals, so 0.001 covers their rounding and little
        // more. White keeps a chroma of 2.869, and with it a hue; black is zero in all three.
        EXPECT_NEAR(hct.hue(), row.hue, 0.001);
        EXPECT_NEAR(hct.chroma(), row.chroma, 0.001);
        EXPECT_NEAR(hct.tone(), row.tone, 0.001);
    }
}

TEST(HctTest, SolvingAColoursOwnCoordinatesGivesItBack) {
    // Steps of 51 land on both ends of a channel (0, 51, 102, 153, 204, 255), which gives 216
    // colours with black, white and greys among them.
    for (std::uint32_t red = 0; red < 256; red += 51) {
        for (std::uint32_t green = 0; green < 256; green += 51) {
            for (std::uint32_t blue = 0; blue < 256; blue += 51) {
                // Opaque alpha on top, then one byte per channel: red 51, green 102, blue 255 make
                // 0xFF3366FF.
                const std::uint32_t argb = 0xFF000000u | (red << 16) | (green << 8) | blue;
                const Hct hct = Hct::fromArgb(argb);
                // The coordinates go back in unrounded, and the match is exact: one step off in
                // one channel fails.
                EXPECT_EQ(Hct::from(hct.hue(), hct.chroma(), hct.tone()).argb(), argb) << std::hex << argb;
            }
        }
    }
}

TEST(HctTest, OutOfGamutChromaKeepsHueAndTone) {
    const Hct hct = Hct::from(120.0, 200.0, 60.0);
    EXPECT_NEAR(hct.tone(), 60.0, 0.5);
    // A plain difference is enough at 120 degrees; near 0 or 360 it would have to wrap round.
    EXPECT_LT(std::abs(hct.hue() - 120.0), 3.0);
    EXPECT_LT(hct.chroma(), 200.0);
}

TEST(ColorSchemeTest, SchemesMatchPublishedValuesForBlue) {
    struct Row {
        SchemeVariant variant;
        bool dark;
        // A pointer to member lets one loop read whichever role the row names. It says nothing
        // useful when printed, hence the name beside it.
        QColor ColorScheme::*role;
        std::uint32_t expected;
        const char* name;
    };
    // Some roles agree across variants, such as the dark primary 0xFFBEC2FF, so those rows cannot
    // tell the variants apart. The light primary can: 0xFF555992 against 0xFF343DFF.
    const Row rows[] = {
        {SchemeVariant::TonalSpot, false, &ColorScheme::primary, 0xFF555992u, "tonal light primary"},
        {SchemeVariant::TonalSpot, false, &ColorScheme::primaryContainer, 0xFFE0E0FFu, "tonal light primaryContainer"},
        {SchemeVariant::TonalSpot, false, &ColorScheme::onPrimaryContainer, 0xFF11144Bu,
         "tonal light onPrimaryContainer"},
        {SchemeVariant::TonalSpot, false, &ColorScheme::surface, 0xFFFBF8FFu, "tonal light surface"},
        {SchemeVariant::TonalSpot, false, &ColorScheme::onSurface, 0xFF1B1B21u, "tonal light onSurface"},
        {SchemeVariant::TonalSpot, false, &ColorScheme::onSecondary, 0xFFFFFFFFu, "tonal light onSecondary"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::primary, 0xFFBEC2FFu, "tonal dark primary"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::primaryContainer, 0xFF3E4278u, "tonal dark primaryContainer"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onPrimaryContainer, 0xFFE0E0FFu,
         "tonal dark onPrimaryContainer"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onSecondary, 0xFF2E2F42u, "tonal dark onSecondary"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onTertiary, 0xFF46263Bu, "tonal dark onTertiary"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onTertiaryContainer, 0xFFFFD8EEu,
         "tonal dark onTertiaryContainer"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onError, 0xFF690005u, "tonal dark onError"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::surface, 0xFF131318u, "tonal dark surface"},
        {SchemeVariant::TonalSpot, true, &ColorScheme::onSurface, 0xFFE4E1E9u, "tonal dark onSurface"},
        {SchemeVariant::Vibrant, false, &ColorScheme::primary, 0xFF343DFFu, "vibrant light primary"},
        {SchemeVariant::Vibrant, false, &ColorScheme::primaryContainer, 0xFFE0E0FFu, "vibrant light primaryContainer"},
        {SchemeVariant::Vibrant, false, &ColorScheme::onPrimaryContainer, 0xFF00006Eu,
         "vibrant light onPrimaryContainer"},
        {SchemeVariant::Vibrant, false, &ColorScheme::surface, 0xFFFBF8FFu, "vibrant light surface"},
        {SchemeVariant::Vibrant, true, &ColorScheme::primary, 0xFFBEC2FFu, "vibrant dark primary"},
        {SchemeVariant::Vibrant, true, &ColorScheme::primaryContainer, 0xFF0000EFu, "vibrant dark primaryContainer"},
        {SchemeVariant::Vibrant, true, &ColorScheme::onPrimaryContainer, 0xFFE0E0FFu,
         "vibrant dark onPrimaryContainer"},
        {SchemeVariant::Vibrant, true, &ColorScheme::onTertiaryContainer, 0xFFF2DAFFu,
         "vibrant dark onTertiaryContainer"},
        {SchemeVariant::Vibrant, true, &ColorScheme::surface, 0xFF12131Cu, "vibrant dark surface"},
    };
    for (const Row& row : rows) {
        const ColorScheme scheme = ColorScheme::fromSeed(0xFF0000FFu, row.dark, row.variant);
        // rgba() packs the colour as 0xAARRGGBB, so a role that is not fully opaque fails too. The
        // message repeats the value in hex because the check itself prints decimal.
        EXPECT_EQ((scheme.*row.role).rgba(), row.expected)
            << row.name << ": got " << std::hex << (scheme.*row.role).rgba();
    }
}

}  // namespace
}  // namespace corvel
