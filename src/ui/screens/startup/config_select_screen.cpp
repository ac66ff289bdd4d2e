/*
 * Lists the points of sale that can be chosen and starts the selection of the one tapped. The
 * constructor builds the bar, the texts and the grid once, without wording; showState then fills
 * them from an AppState and builds new cards through makeCard. It runs from the controller's
 * listener with each new state and from the style redraw with the copy kept in m_shown. makeCard
 * reads an entry through ConfigCardView and gives a card its action only when the view is
 * selectable.
 */
#include "ui/screens/startup/config_select_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/common/card_grid.h"
#include "ui/screens/common/language_menu.h"
#include "ui/screens/common/screen_actions.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/screens/common/tap_card.h"
#include "ui/screens/common/top_bar.h"
#include "ui/screens/startup/config_card_view.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The type is checked before the value is read, so a missing key, a number or a null gives an
// empty text, not an exception.
QString textOf(const Json& map, const char* key) {
    if (!map.is_object()) {
        return {};
    }
    const auto found = map.find(key);
    return found != map.end() && found->is_string() ? QString::fromStdString(found->get<std::string>()) : QString();
}

}  // namespace

ConfigSelectScreen::ConfigSelectScreen(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopBar(QString(), this);
    outer->addWidget(m_bar);

    // The cards scroll under the bar where a large zoom leaves them less than their height.
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* body = new QWidget(scroll);
    scroll->setWidget(body);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(theme.px(24), theme.px(16), theme.px(24), theme.px(24));
    column->setSpacing(theme.px(12));
    m_connectedAs = ScreenLayout::label(QStringLiteral("body"), QString(), body);
    column->addWidget(m_connectedAs);
    m_emailWarning = new StatusChip(QString(), StatusColors::warning(), Icon::Warning, false, body);
    column->addWidget(m_emailWarning, 0, Qt::AlignLeading);
    m_error = new ErrorBanner(body);
    // The error is cleared in the controller, since showState would show the banner again for as
    // long as the state holds it.
    m_error->setCloseAction([this] { m_context.appController().clearError(); });
    column->addWidget(m_error);
    m_empty = ScreenLayout::label(QStringLiteral("body"), QString(), body);
    m_empty->setAlignment(Qt::AlignCenter);
    // This text and the grid both stretch, but showState shows one of them at a time, and that one
    // takes the remaining height.
    column->addWidget(m_empty, 1);
    m_grid = new CardGrid(CardGrid::Rule::minWidth, 360, body);
    column->addWidget(m_grid, 1);
    outer->addWidget(scroll, 1);

    m_context.appController().listen(
        this, [this](const AppState*, const AppState& next) { showState(next); }, true);
    // A change of style brings no state of its own, so the last one is drawn again; before the
    // first showState there is nothing to draw.
    StyleRedraw::install(this, [this] {
        if (m_shown) {
            showState(*m_shown);
        }
    });
}

// The cast is unchecked and holds because showState hands the grid nothing but the results of
// makeCard. Another kind of widget in the grid would break it.
std::vector<TapCard*> ConfigSelectScreen::cards() const {
    std::vector<TapCard*> list;
    for (QWidget* card : m_grid->cards()) {
        list.push_back(static_cast<TapCard*>(card));
    }
    return list;
}

void ConfigSelectScreen::showState(const AppState& state) {
    // On a style redraw, state refers to the value inside m_shown itself, so m_shown must not be
    // reset before this assignment.
    m_shown = state;
    m_bar->setTitle(TrContext::tr(this, QStringLiteral("config.title")));
    // The actions are made anew at each call; without clearing first, the bar would gain another
    // menu and logout button with every state.
    m_bar->clearActions();
    m_bar->addAction(new LanguageMenu(m_context, m_bar));
    m_bar->addAction(ScreenActions::logout(m_context, m_bar, true));

    // A missing or malformed server info ends as a null user, and the name then falls back to the
    // login.
    const Json user =
        state.serverInfo() && state.serverInfo()->is_object() ? state.serverInfo()->value("user", Json()) : Json();
    const QString userName = user.is_object() && user.contains("name") ? textOf(user, "name") : state.login();
    m_connectedAs->setText(
        TrContext::tr(this, QStringLiteral("config.connected_as"),
                      {{QStringLiteral("user"), userName}, {QStringLiteral("db"), state.database()}}));
    // Only an explicit false warns. When the server doesn't send has_email the default is null,
    // which is not equal to false, and the chip stays hidden.
    const bool noEmail = user.is_object() && user.value("has_email", Json()) == Json(false);
    m_emailWarning->setLabel(TrContext::tr(this, QStringLiteral("config.warn_no_email")));
    m_emailWarning->setVisible(noEmail);

    if (state.error()) {
        m_error->setError(*state.error());
        m_error->show();
    } else {
        m_error->hide();
    }

    m_empty->setText(TrContext::tr(this, QStringLiteral("config.none")));
    m_empty->setVisible(state.configs().empty());
    m_grid->setVisible(!state.configs().empty());
    std::vector<QWidget*> cards;
    // The busy flag is fixed into each card as it is built: cards drawn during other work get no
    // action, and those drawn for the next idle state get it back.
    for (const Json& config : state.configs()) {
        cards.push_back(makeCard(config, state.busy()));
    }
    m_grid->setCards(std::move(cards));
}

TapCard* ConfigSelectScreen::makeCard(const Json& config, bool busy) {
    const Theme& theme = Theme::of(this);
    const ConfigCardView view = ConfigCardView::of(config);
    auto* card = new TapCard(this);
    card->setAccessibleName(view.name);
    // The strut is the card's least height; its chips on a second line at a large zoom make it taller (a fixed
    // minimum would hold it to that height and squeeze them).
    auto* strut = new QHBoxLayout(card);
    strut->setContentsMargins(0, 0, 0, 0);
    strut->addStrut(theme.px(140));
    auto* column = new QVBoxLayout();
    strut->addLayout(column);
    column->setContentsMargins(theme.px(16), theme.px(14), theme.px(16), theme.px(14));
    column->setSpacing(theme.px(6));
    auto* head = new QHBoxLayout();
    head->setSpacing(theme.px(10));
    auto* icon = new QLabel(card);
    icon->setPixmap(IconSet::pixmap(Icon::PointOfSale, theme.scheme.primary, theme.px(28), devicePixelRatioF()));
    head->addWidget(icon);
    // Names from the server start on the interface's side whatever their own script.
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (theme.rightToLeft() ? Qt::AlignRight : Qt::AlignLeft);
    QLabel* name = ScreenLayout::label(QStringLiteral("title"), view.name, card);
    // AlignAbsolute in start keeps Qt from mirroring the side according to the direction of the
    // text.
    name->setAlignment(start);
    head->addWidget(name, 1);
    column->addLayout(head);
    QLabel* subtitle = ScreenLayout::label(QStringLiteral("caption"), view.subtitle, card);
    subtitle->setAlignment(start);
    column->addWidget(subtitle);
    // The stretch takes the spare height, so the chips sit at the foot of the card.
    column->addStretch(1);
    auto* chips = new QHBoxLayout();
    chips->setSpacing(theme.px(6));
    const QColor grey = view.sessionColor.isValid() ? view.sessionColor : theme.scheme.onSurfaceVariant;
    chips->addWidget(new StatusChip(TrContext::tr(this, view.sessionKey), grey, std::nullopt, false, card));
    if (!view.sessionUser.isEmpty()) {
        auto* user = new StatusChip(view.sessionUser, QColor(0xFF607D8Bu), std::nullopt, false, card);
        user->setToolTip(view.sessionUser);
        chips->addWidget(user);
    }
    chips->addStretch(1);
    column->addLayout(chips);
    if (!view.desktopEnabled) {
        // On a line of its own: beside the session's chips it would be cut at the card's edge.
        column->addWidget(new StatusChip(TrContext::tr(this, QStringLiteral("config.desktop_disabled")),
                                         StatusColors::danger(), Icon::Warning, false, card),
                          0, Qt::AlignLeading);
    }
    // A point of sale closed to workstations reads as greyed; its chip says why.
    name->setEnabled(view.desktopEnabled);
    icon->setEnabled(view.desktopEnabled);
    if (view.selectable(busy)) {
        // selectable has already made sure that the id is there. It is copied into the action
        // because view is gone by the time of a tap.
        const int64_t id = *view.id;
        card->setAction([this, id] {
            startScreenTask(m_context, m_context.appController().selectConfig(id), QStringLiteral("select config"));
        });
    }
    return card;
}

}  // namespace corvel
