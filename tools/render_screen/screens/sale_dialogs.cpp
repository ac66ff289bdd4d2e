// The sale screen's dialogs and loyalty panels, drawn over a fixture application context.

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app_fixture.h"
#include "data/models/pos_bootstrap.h"
#include "screen_registry.h"
#include "state/app_controller.h"
#include "state/set_aside_notice.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/pos/customer_dialog.h"
#include "ui/screens/pos/loyalty_strip.h"
#include "ui/screens/pos/new_customer_form.h"
#include "ui/screens/pos/open_price_dialog.h"
#include "ui/screens/pos/reward_line_tile.h"
#include "ui/screens/pos/rewards_dialog.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Builds the pictures of the sale screen's dialogs, loyalty panels and start-up notices from
// made-up data, with no shop or server data read here. Each registered screen is a lambda that
// receives a render context, makes its widgets, feeds them fixed values and hands them to the
// context's navigator. Most dialogs are filled first and then pushed over a blank page, while the
// notices and the password prompt open themselves on the navigator once that page is shown. The
// customer, new-customer, direct-price and loyalty screens share one lazily made fixture, and the
// small builders above the registrations supply their customers, loyalty figures and application
// state.
AppFixture& fixture() {
    // Made on the first call and deliberately held by a plain pointer: it is not deleted at exit,
    // so widgets that still refer to its context cannot outlive it.
    static AppFixture* instance = new AppFixture();
    return *instance;
}

// The fixture's point of sale, with a server user who may create customers.
AppState sellingState(bool online) {
    // This is a copy of the fixture's data, so the permission added below stays out of the
    // bootstrap other callers get.
    Json raw = AppFixture::boot()->raw();
    raw["user"]["can_create_partner"] = true;
    // The edited data is parsed into a new bootstrap, because the state holds a const one that
    // cannot be changed in place.
    return AppFixture::signedIn().copyWith(
        {.phase = AppPhase::pos, .online = online, .boot = std::make_shared<const PosBootstrap>(raw)});
}

// The order matters: the online customer dialog takes its current customer by position, at(2),
// which is the company with id 9. A row added before it would change who is shown.
QList<Partner> customers() {
    // The contact fields are Json rather than text so that a row can pass false where the customer
    // has no such value.
    const auto partner = [](int64_t id, const char* name, Json phone, Json email, Json city, Json vat) {
        return Partner(
            Json{{"id", id}, {"name", name}, {"phone", phone}, {"email", email}, {"city", city}, {"vat", vat}});
    };
    // The rows cover the cases the list has to draw: with and without phone, email, city or tax
    // number, an Arabic name, and one customer with nothing but a name.
    return {
        partner(7, "Nadia Berrada", "+212 661 22 33 44", "nadia.berrada@exemple.ma", "Casablanca", false),
        partner(8, "Karim El Idrissi", "+212 670 10 20 30", false, "Rabat", false),
        partner(9, "Atlas Négoce SARL", "+212 522 40 50 60", "contact@atlas-negoce.ma", "Casablanca", "MA001522334"),
        partner(10, "سعاد العلوي", "+212 662 98 76 54", false, "فاس", false),
        partner(11, "Hugo Martin", false, false, false, false),
        partner(12, "Boulangerie du Port", false, "commandes@boulangerie-port.ma", "Tanger", "MA004455667")};
}

// Passing no balance stands for a balance that is not known, which is different from a balance of
// 0.
LoyaltySummary loyalty(std::optional<double> balance) {
    LoyaltySummary summary;
    summary.program.name = "Carte fidélité Corvel";
    summary.program.pointName = "Points";
    const auto reward = [](int64_t id, const char* text, const char* type, double points) {
        LoyaltyRewardDef r;
        r.id = id;
        r.description = text;
        r.type = type;
        r.requiredPoints = points;
        return r;
    };
    // Against 160 available points, the rewards costing 100, 40 and 150 are within reach and the
    // one costing 400 is not, so the dialog has both cases to draw.
    summary.program.rewards = {reward(10, "10 DH de remise sur la commande", "discount", 100),
                               reward(11, "Café offert", "product", 40),
                               reward(12, "-20 % sur l'article le moins cher", "discount", 150),
                               reward(13, "Sac cabas Corvel", "product", 400)};
    summary.balance = balance;
    // Three decimals on purpose, so the drawing shows how a long fraction of points is written.
    summary.earned = 12.346;
    // The test is on whether a balance is present, not on its value: a known 0 would still get 40
    // spent. With 200 this leaves 200 - 40 = 160, the figure in the rewards dialog's title.
    summary.spent = balance ? 40 : 0;
    return summary;
}

// The page is an empty label that only gives dialogs something to lie over; no real sale screen is
// built.
void backdrop(RenderContext& ctx) {
    auto* page = new QLabel();
    page->setObjectName(QStringLiteral("salePage"));
    ctx.nav->show(new Route(Route::Kind::Page, page));
}

// The focus widget must be the card itself or a widget inside it, as every caller here passes.
void pushDialog(RenderContext& ctx, DialogCard* card, QWidget* focus) {
    backdrop(ctx);
    auto* route = new Route(Route::Kind::Dialog, card);
    // Set before the push, so the route already knows its focus widget when the navigator opens
    // it.
    route->setInitialFocus(focus);
    ctx.nav->push(route);
}

// Returns the dialog filled but not yet on the navigator: the caller can still change it and must
// then pass it to pushDialog.
CustomerDialog* customerDialog(RenderContext& ctx, bool online, std::optional<Partner> current) {
    AppContext& app = fixture().context();
    auto* dialog = new CustomerDialog(app, std::move(current), ctx.nav);
    dialog->showAppState(sellingState(online));
    // This is a starting list of all six customers. A caller that types a search afterwards gives
    // the list again.
    dialog->showPartners(customers());
    return dialog;
}

}  // namespace

CORVEL_RENDER_SCREEN("sale.customer_dialog", "Customer dialog, a current customer, online", [](RenderContext& ctx) {
    CustomerDialog* dialog = customerDialog(ctx, true, customers().at(2));
    dialog->searchField()->setText(QStringLiteral("a"));
    // Given again after the text is typed, so the picture shows these six rows whatever the change
    // of text did to the list.
    dialog->showPartners(customers());
    pushDialog(ctx, dialog, dialog->searchField());
});

CORVEL_RENDER_SCREEN("sale.customer_dialog_offline", "Customer dialog offline, nothing found", [](RenderContext& ctx) {
    CustomerDialog* dialog = customerDialog(ctx, false, std::nullopt);
    dialog->searchField()->setText(QStringLiteral("zz"));
    // The empty list replaces the six customers set by the helper, which gives the nothing-found
    // case for the search "zz".
    dialog->showPartners({});
    pushDialog(ctx, dialog, dialog->searchField());
});

CORVEL_RENDER_SCREEN("sale.new_customer", "New-customer form with a refusal", [](RenderContext& ctx) {
    auto* form = new NewCustomerForm(fixture().context(), ctx.nav);
    form->field(QStringLiteral("name"))->setText(QStringLiteral("Atlas Négoce SARL"));
    form->field(QStringLiteral("phone"))->setText(QStringLiteral("+212 522 40 50 60"));
    form->field(QStringLiteral("email"))->setText(QStringLiteral("contact@atlas-negoce.ma"));
    form->field(QStringLiteral("zip"))->setText(QStringLiteral("20250"));
    form->field(QStringLiteral("city"))->setText(QStringLiteral("Casablanca"));
    // A real click rather than a set state, so the form goes through its own reaction to the
    // button.
    form->companyButton()->click();
    // The refusal is put on the banner directly and the form is never submitted, which is why it
    // can appear although the name is filled in.
    form->banner()->setErrorKey(QStringLiteral("cust.err_name"));
    form->banner()->show();
    pushDialog(ctx, form, form->field(QStringLiteral("name")));
});

CORVEL_RENDER_SCREEN("sale.rewards_dialog", "Rewards dialog, 160 points available", [](RenderContext& ctx) {
    auto* dialog = new RewardsDialog(loyalty(200), ctx.nav);
    // The dialog has no field to type in here, so it takes the focus itself.
    pushDialog(ctx, dialog, dialog);
});

CORVEL_RENDER_SCREEN("sale.open_price", "Direct-price dialog with two products and an error", [](RenderContext& ctx) {
    std::vector<Product> products{Product(Json{{"id", 4}, {"name", "Divers"}, {"lst_price", 0.0}}),
                                  Product(Json{{"id", 6}, {"name", "Fruits et légumes"}, {"lst_price", 0.0}})};
    auto* dialog = new OpenPriceDialog(fixture().context(), products, ctx.nav);
    // The submit must run while the field holds a lone minus sign, which is not a price, so that
    // the dialog raises its own error. The valid "12,5" goes in only afterwards; submitted first,
    // it would be taken as an amount.
    dialog->priceField()->setText(QStringLiteral("-"));
    dialog->submit();
    dialog->priceField()->setText(QStringLiteral("12,5"));
    dialog->descriptionField()->setText(QStringLiteral("Bouquet de saison"));
    pushDialog(ctx, dialog, dialog->priceField());
});

CORVEL_RENDER_SCREEN("sale.loyalty_panel", "Loyalty strip, balance known and unknown, and a reward line",
                     [](RenderContext& ctx) {
                         AppContext& app = fixture().context();
                         auto* page = new QWidget();
                         const Theme& theme = Theme::of(ctx.nav);
                         // Widths and gaps go through the theme's px, so the panel follows the
                         // theme's scale instead of fixed screen pixels.
                         page->setFixedWidth(theme.px(460));
                         auto* column = new QVBoxLayout(page);
                         column->setSpacing(theme.px(12));
                         auto* known = new LoyaltyStrip(app.posController(), {}, page);
                         known->showSummary(loyalty(200));
                         column->addWidget(known);
                         auto* unknown = new LoyaltyStrip(app.posController(), {}, page);
                         // With no balance the summary also has 0 spent, while the 12.346 points
                         // earned remain.
                         unknown->showSummary(loyalty(std::nullopt));
                         column->addWidget(unknown);
                         ComputedRewardLine line;
                         // The reward is copied out before the temporary summary is destroyed at
                         // the end of this statement. It is the first one, id 10, whose price of
                         // 100 points matches the cost set below.
                         line.reward.reward = loyalty(200).program.rewards.front();
                         line.reward.key = "R10-1";
                         line.reward.pointsCost = 100;
                         // Negative because a reward lowers the sale. The two totals agree with a
                         // 20 % tax: 10 / 1.2 = 8.33.
                         line.totalIncluded = -10;
                         line.totalExcluded = -8.33;
                         // The tile is given its own money format: -10 becomes "-10.00 DH", with a
                         // point whatever the language.
                         column->addWidget(new RewardLineTile(
                             app.posController(), line,
                             [](double amount) { return QString::number(amount, 'f', 2) + QStringLiteral(" DH"); },
                             true, QStringLiteral("Points"), page));
                         // Takes the spare height, so the two strips and the tile stay together at
                         // the top.
                         column->addStretch(1);
                         auto* holder = new QWidget();
                         auto* outer = new QHBoxLayout(holder);
                         outer->addWidget(page, 0, Qt::AlignTop);
                         // Takes the width left beside the fixed-width panel, which would
                         // otherwise be placed within the whole window.
                         outer->addStretch(1);
                         ctx.nav->show(new Route(Route::Kind::Page, holder));
                     });

CORVEL_RENDER_SCREEN("sale.set_aside",
                     "What was set aside: two unsent sales, products, a customer, stock, the numbering",
                     [](RenderContext& ctx) {
                         backdrop(ctx);
                         // Fills the fields that are the same in every row, so the list below
                         // gives only kind, key and reference.
                         const auto row = [](SetAsideRow::Kind kind, const char* key, const char* reference) {
                             return SetAsideRow{kind, 1, QString::fromUtf8(key), QString::fromUtf8(reference), {}};
                         };
                         // Only the sales carry a reference. Key "31" appears under both product
                         // and stock, so a key identifies a row only together with its kind.
                         const std::vector<SetAsideRow> rows{
                             row(SetAsideRow::Kind::sale, "u1", "Commande 00001-004-0007"),
                             row(SetAsideRow::Kind::sale, "u2", "Commande 00001-004-0012"),
                             row(SetAsideRow::Kind::product, "31", ""),
                             row(SetAsideRow::Kind::product, "32", ""),
                             row(SetAsideRow::Kind::customer, "7", ""),
                             row(SetAsideRow::Kind::stock, "31", ""),
                             row(SetAsideRow::Kind::sequence, "12-4", ""),
                             row(SetAsideRow::Kind::loginNumber, "login_number.12", "")};
                         // Taken from the navigator, so the notice is written in the language of
                         // the window being drawn.
                         const Translate tr = S::of(ctx.nav).translator();
                         infoDialog(ctx.nav, SetAsideNotice::title(tr), SetAsideNotice::text(rows, tr, true));
                     });

namespace {

// A whole cache table emptied beside an unreadable print template: what the cashier reads after such a start,
// with the server answering (the tables are being pulled) or not.
void showEmptied(RenderContext& ctx, bool online) {
    backdrop(ctx);
    // For an emptied table the key is the table's name, one row per table; for the template it is
    // the template's name.
    const std::vector<SetAsideRow> rows{{SetAsideRow::Kind::emptiedTable, 1, QStringLiteral("products"), {}, {}},
                                        {SetAsideRow::Kind::emptiedTable, 1, QStringLiteral("partners"), {}, {}},
                                        {SetAsideRow::Kind::emptiedTable, 1, QStringLiteral("stock"), {}, {}},
                                        {SetAsideRow::Kind::emptiedTable, 1, QStringLiteral("images"), {}, {}},
                                        {SetAsideRow::Kind::printTemplate, 1, QStringLiteral("thermal"), {}, {}}};
    const Translate tr = S::of(ctx.nav).translator();
    // The rows are the same in both screens, so any difference between their texts comes from the
    // online flag alone.
    infoDialog(ctx.nav, SetAsideNotice::title(tr), SetAsideNotice::text(rows, tr, online));
}

}  // namespace

// The server refused the password saved on this workstation: the cashier is asked for it over the sale.
CORVEL_RENDER_SCREEN("sale.relogin", "The password asked again after the server refused the saved one",
                     [](RenderContext& ctx) {
                         backdrop(ctx);
                         const Translate tr = S::of(ctx.nav).translator();
                         // Shared by the four texts below, none of which is given values to fill
                         // in.
                         const TextParams none;
                         // The body's key comes from the controller's constant, so this prompt
                         // keeps the same wording as the controller's notice.
                         secretDialog(ctx.nav, tr(QStringLiteral("relogin.title"), none),
                                      tr(QString::fromLatin1(AppController::kCredentialsRefusedNotice), none),
                                      tr(QStringLiteral("relogin.secret"), none),
                                      tr(QStringLiteral("relogin.confirm"), none));
                     });

CORVEL_RENDER_SCREEN("sale.set_aside_emptied", "Damaged cache tables emptied and being pulled, a template set aside",
                     [](RenderContext& ctx) { showEmptied(ctx, true); });

CORVEL_RENDER_SCREEN("sale.set_aside_emptied_offline",
                     "Damaged cache tables emptied offline, to be pulled once the server answers",
                     [](RenderContext& ctx) { showEmptied(ctx, false); });

}  // namespace corvel
