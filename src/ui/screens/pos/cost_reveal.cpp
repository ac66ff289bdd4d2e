/*
 * Supplies two hideable chips, one for a product's cost and one for the margin of the current
 * sale. Each hands its SecretReveal base a function that builds the text when called, so the
 * wording and currency come from the state at that moment. Listeners on the controllers call
 * updateShown when state changes, and hasContent tells whether there is something to show.
 */
#include "ui/screens/pos/cost_reveal.h"

#include "core/fmt.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "ui/screens/pos/order_margin.h"

namespace corvel {

namespace {

// Before the bootstrap data is loaded this gives a default CurrencyInfo, so the text functions
// never dereference a null boot.
CurrencyInfo currencyOf(AppContext& app) {
    const AppState::BootPtr boot = app.appController().state().boot();
    return boot ? boot->currency() : CurrencyInfo();
}

}  // namespace

// The text function keeps its own copy of the product, since the constructor's parameter is gone
// by the time it may run; app is held by reference and must outlive the chip.
CostReveal::CostReveal(AppContext& app, Product product, bool compact, QWidget* parent)
    : SecretReveal(
          app,
          [&app, product](const QWidget* context) {
              return TrContext::tr(context, QStringLiteral("cost.label")) + QLatin1Char(' ') +
                     Fmt::isolated(
                         Fmt::money(product.standardPrice(), currencyOf(app), S::of(context).languageCode()));
          },
          QStringLiteral("cost.show"), QStringLiteral("cost.hide"), compact, parent),
      m_app(app) {
    setObjectName(QStringLiteral("costReveal"));
    app.appController().listen(
        this, [this](const AppState*, const AppState&) { updateShown(); }, true);
}

bool CostReveal::hasContent() const {
    return m_app.appController().state().boot() != nullptr;
}

MarginReveal::MarginReveal(AppContext& app, QWidget* parent)
    : SecretReveal(
          app,
          [&app](const QWidget* context) {
              return OrderMargin::text(context, orderMargin(app.posController().state().totals()), currencyOf(app));
          },
          QStringLiteral("margin.show"), QStringLiteral("margin.hide"), false, parent),
      m_app(app) {
    setObjectName(QStringLiteral("marginReveal"));
    app.appController().listen(
        this, [this](const AppState*, const AppState&) { updateShown(); }, true);
    // A cart change can alter the length of the margin text, so the layout is told to ask for the
    // size again as well as repainting.
    app.posController().listen(this, [this](const PosState*, const PosState&) {
        updateShown();
        updateGeometry();
        update();
    });
}

// An empty cart has no margin to speak of, so the chip needs at least one line in the totals as
// well as the bootstrap data.
bool MarginReveal::hasContent() const {
    return m_app.appController().state().boot() != nullptr && !m_app.posController().state().totals().lines.empty();
}

}  // namespace corvel
