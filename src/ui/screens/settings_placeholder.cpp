/*
 * Builds a title bar over empty space, with a back button that cancels the route the page is shown
 * in.
 */
#include "ui/screens/settings_placeholder.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "ui/controls/route.h"
#include "ui/screens/screen_icons.h"
#include "ui/screens/top_bar.h"

namespace corvel {

SettingsPlaceholder::SettingsPlaceholder(QWidget* parent) : QWidget(parent) {
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* bar = new TopBar(TrContext::tr(this, QStringLiteral("settings.title")), this);
    QPushButton* back = ScreenIcons::iconButton(Glyph::Back, TrContext::tr(this, QStringLiteral("common.close")), bar);
    // The route is looked up at the click, not while the page is being constructed; if none is
    // found, the click does nothing.
    connect(back, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    bar->setLeading(back);
    outer->addWidget(bar);
    outer->addStretch(1);
}

}  // namespace corvel
