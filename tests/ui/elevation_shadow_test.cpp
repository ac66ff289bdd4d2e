// Elevation shadows: where a shadow falls and how far it reaches, drawn from its cached tile at any size and
// pixel ratio, and the shadow widget that follows a raised card.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFrame>
#include <QImage>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <cmath>

#include "ui/controls/elevation_shadow.h"
#include "ui/controls/shadow_caster.h"
#include "ui/theme/theme_applier.h"
#include "ui/theme/theme_builder.h"

namespace corvel {
namespace {

Theme themeOf(const QString& style, bool dark) {
    ThemeInputs inputs;
    inputs.style = style;
    inputs.dark = dark;
    return buildTheme(inputs);
}

// The shadow alone on a transparent canvas, in logical pixels.
QImage shadowOf(const QRectF& surface, int elevation, const Theme& theme, QSize canvas, qreal ratio = 1.0) {
    QImage image(canvas * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ElevationShadow::paint(painter, surface, 12, elevation, theme);
    return image;
}

int alphaAt(const QImage& image, double x, double y) {
    const qreal ratio = image.devicePixelRatio();
    return qAlpha(image.pixel(static_cast<int>(x * ratio), static_cast<int>(y * ratio)));
}

TEST(ElevationShadow, FallsBelowTheSurfaceEvenlyAndNowhereElse) {
    const Theme light = themeOf(QStringLiteral("classic"), false);
    const QRectF card(60, 60, 200, 100);
    const QImage image = shadowOf(card, 6, light, {320, 240});
    const int below = alphaAt(image, 160, 164);
    EXPECT_GT(below, 20) << "a shadow shows under the bottom edge";
    EXPECT_GT(below, alphaAt(image, 160, 56)) << "light comes from above";
    EXPECT_NEAR(alphaAt(image, 56, 110), alphaAt(image, 263, 110), 2) << "both sides alike";
    // Along an edge the shadow is the same everywhere between the corners.
    EXPECT_NEAR(alphaAt(image, 100, 164), below, 1);
    EXPECT_NEAR(alphaAt(image, 220, 164), below, 1);
    EXPECT_EQ(alphaAt(image, 5, 5), 0);

    // A long edge is as dark as a short one: the stretched middle of the tile is the real profile.
    const QImage wide = shadowOf(QRectF(60, 60, 900, 100), 6, light, {1020, 240});
    EXPECT_NEAR(alphaAt(wide, 500, 164), below, 2);
    // At twice the pixel density the same shadow, only finer.
    const QImage sharp = shadowOf(card, 6, light, {320, 240}, 2.0);
    EXPECT_NEAR(alphaAt(sharp, 160, 164), below, 6);

    EXPECT_EQ(alphaAt(shadowOf(card, 0, light, {320, 240}), 160, 164), 0) << "elevation 0 casts nothing";
}

TEST(ElevationShadow, StaysWithinItsReach) {
    const QRectF card(100, 100, 160, 90);
    for (const bool dark : {false, true}) {
        const Theme theme = themeOf(QStringLiteral("classic"), dark);
        for (const int level : {1, 3, 6, 16}) {
            const QImage image = shadowOf(card, level, theme, {360, 320});
            const QRect allowed = card.toAlignedRect().marginsAdded(ElevationShadow::reach(level, theme));
            int outside = 0;
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    outside += !allowed.contains(x, y) && qAlpha(image.pixel(x, y)) > 0;
                }
            }
            EXPECT_EQ(outside, 0) << "level " << level << (dark ? " dark" : " light")
                                  << ": a widget sized by the reach would cut the shadow";
        }
    }
}

TEST(ShadowCaster, FollowsItsCardAndCastsNothingWhereCardsAreFlat) {
    QWidget window;
    ThemeApplier::apply(window, std::make_shared<const Theme>(themeOf(QStringLiteral("classic"), false)));
    auto* column = new QVBoxLayout(&window);
    auto* card = new QFrame();
    card->setProperty("card", true);
    ShadowCaster* caster = ShadowCaster::attachCard(card);
    QPointer<ShadowCaster> watched = caster;
    column->addWidget(card);  // the layout moves the card to the window: the shadow goes with it
    window.resize(400, 300);
    window.show();
    QApplication::processEvents();

    ASSERT_EQ(caster->parentWidget(), &window);
    EXPECT_EQ(caster->elevation(), 1);
    EXPECT_TRUE(caster->isVisible());
    const Theme& theme = Theme::of(card);
    EXPECT_EQ(caster->geometry(), card->geometry().marginsAdded(ElevationShadow::reach(1, theme)));
    const QObjectList& siblings = window.children();
    EXPECT_EQ(siblings.indexOf(caster) + 1, siblings.indexOf(card)) << "stacked just under the card";
    EXPECT_TRUE(caster->testAttribute(Qt::WA_TransparentForMouseEvents));

    window.resize(500, 360);
    QApplication::processEvents();
    EXPECT_EQ(caster->geometry(), card->geometry().marginsAdded(ElevationShadow::reach(1, theme)));
    card->hide();
    EXPECT_FALSE(caster->isVisible());
    card->show();
    EXPECT_TRUE(caster->isVisible());

    // The outlined styles draw their cards flat.
    ThemeApplier::apply(window, std::make_shared<const Theme>(themeOf(QStringLiteral("modern"), false)));
    QApplication::processEvents();
    EXPECT_EQ(caster->elevation(), 0);
    EXPECT_FALSE(caster->isVisible());

    delete card;
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watched.isNull()) << "the shadow goes with its card";
}

}  // namespace
}  // namespace corvel
