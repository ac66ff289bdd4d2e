/*
 * Shows the employees as cards and starts the PIN login for the one tapped. The constructor builds
 * the lasting frame of bar, empty text and scrolling grid, then listens to the controller. Each
 * state goes through showState, which fills the bar and the grid anew and keeps a copy of the
 * state, so that a style redraw can take the same path without the controller.
 */
#include "ui/screens/startup/cashier_screen.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "data/models/pos_bootstrap.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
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
#include "ui/screens/startup/pin_login.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// The pixmap is allocated in device pixels but painted in logical ones: a diameter of 64 at ratio
// 1.5 gives 96 by 96 pixels. The ratio has to be set before the painter opens, so that coordinates
// from 0 to 64 cover the whole pixmap and the letter stays sharp.
QPixmap avatar(const QString& letter, const Theme& theme, qreal ratio) {
    const int diameter = theme.px(64);
    QPixmap pixmap(static_cast<int>(diameter * ratio), static_cast<int>(diameter * ratio));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(theme.scheme.primaryContainer);
    painter.drawEllipse(QRectF(0, 0, diameter, diameter));
    painter.setPen(theme.scheme.onPrimaryContainer);
    painter.setFont(theme.fontAt(26, 600));
    painter.drawText(QRectF(0, 0, diameter, diameter), Qt::AlignCenter, letter);
    return pixmap;
}

}  // namespace

CashierScreen::CashierScreen(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    const Theme& theme = Theme::of(this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new TopBar(QString(), this);
    outer->addWidget(m_bar);
    m_empty = ScreenLayout::label(QStringLiteral("body"), QString(), this);
    m_empty->setAlignment(Qt::AlignCenter);
    // This text and the scroll area have the same stretch, but showState makes just one of them
    // visible, and that one takes the height under the bar.
    outer->addWidget(m_empty, 1);
    auto* scroll = new QScrollArea(this);
    m_scroll = scroll;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* canvas = new QWidget(scroll);
    auto* canvasLayout = new QVBoxLayout(canvas);
    canvasLayout->setContentsMargins(theme.px(24), theme.px(24), theme.px(24), theme.px(24));
    m_grid = new CardGrid(CardGrid::Rule::maxWidth, 220, canvas);
    canvasLayout->addWidget(m_grid);
    canvasLayout->addStretch(1);
    scroll->setWidget(canvas);
    outer->addWidget(scroll, 1);
    // Registered after the widgets are built, because showState writes to the bar, the empty text,
    // the scroll area and the grid.
    m_context.appController().listen(
        this, [this](const AppState*, const AppState& next) { showState(next); }, true);
    // Before the first state there is nothing to redraw. Later the stored state itself is the
    // argument, so showState must cope with its parameter and m_shown being the same object.
    StyleRedraw::install(this, [this] {
        if (m_shown) {
            showState(*m_shown);
        }
    });
}

QString CashierScreen::initial(const QString& name) {
    if (name.isEmpty()) {
        return QStringLiteral("?");
    }
    // A whole character, even outside the basic plane.
    const qsizetype length = name.at(0).isHighSurrogate() && name.size() > 1 ? 2 : 1;
    // Cutting a surrogate pair after one unit would leave half a character, so a name that starts
    // with an emoji yields two units. Upper-casing comes last and may lengthen the result: "ß"
    // becomes "SS".
    return name.left(length).toUpper();
}

// The static cast is unchecked and relies on showState putting nothing but TapCard objects into
// the grid.
std::vector<TapCard*> CashierScreen::cards() const {
    std::vector<TapCard*> list;
    for (QWidget* card : m_grid->cards()) {
        list.push_back(static_cast<TapCard*>(card));
    }
    return list;
}

void CashierScreen::showState(const AppState& state) {
    m_shown = state;
    const Theme& theme = Theme::of(this);
    // Borrowed from the state and null when there is no bootstrap; it is not kept beyond this
    // call.
    const PosBootstrap* boot = state.boot().get();
    m_bar->setTitle(
        Fmt::joined({boot ? boot->config().name() : QString(), TrContext::tr(this, QStringLiteral("cashier.title"))},
                    QStringLiteral(" — ")));
    // The actions depend on the connection, so they are put together again for each state. Online
    // the order is language, change of point of sale, logout; offline it is connection chip,
    // language, logout.
    m_bar->clearActions();
    if (!state.online()) {
        m_bar->addAction(ScreenActions::connectionChip(false, m_bar));
    }
    m_bar->addAction(new LanguageMenu(m_context, m_bar));
    if (state.online()) {
        m_bar->addAction(ScreenActions::changePointOfSale(m_context, m_bar));
    }
    m_bar->addAction(ScreenActions::logout(m_context, m_bar));

    // A missing bootstrap and an empty employee list look the same to the user. The null test has
    // to come first, and the loop below relies on this flag before it dereferences boot.
    const bool none = boot == nullptr || boot->employees().empty();
    m_empty->setText(TrContext::tr(this, QStringLiteral("cashier.none")));
    m_empty->setVisible(none);
    m_scroll->setVisible(!none);
    std::vector<QWidget*> cards;
    if (!none) {
        for (const EmployeeInfo& employee : boot->employees()) {
            auto* card = new TapCard(this);
            card->setAccessibleName(employee.name());
            auto* column = new QVBoxLayout(card);
            column->setContentsMargins(theme.px(12), theme.px(16), theme.px(12), theme.px(16));
            column->setSpacing(0);
            // The picture heads the card: a name on two lines, or in a script whose line is taller, then moves only
            // what is under it, and the pictures of a row stay level.
            auto* picture = new QLabel(card);
            picture->setAlignment(Qt::AlignCenter);
            // The ratio is read at each draw, so the picture is made for the screen the widget is
            // on at that time.
            picture->setPixmap(avatar(initial(employee.name()), theme, devicePixelRatioF()));
            column->addWidget(picture);
            column->addSpacing(theme.px(10));
            QLabel* name = ScreenLayout::label(QStringLiteral("title"), employee.name(), card);
            name->setAlignment(Qt::AlignCenter);
            column->addWidget(name);
            QLabel* role = ScreenLayout::label(QStringLiteral("caption"),
                                               TrContext::tr(this, QStringLiteral("cashier.manager")), card);
            role->setAlignment(Qt::AlignCenter);
            // Every card keeps the role's line, so the pictures and names of a row stay level.
            QSizePolicy keep = role->sizePolicy();
            keep.setRetainSizeWhenHidden(true);
            role->setSizePolicy(keep);
            // The match is exact: any other role, or none, hides the line while its height stays
            // reserved.
            role->setVisible(employee.role() == QLatin1String("manager"));
            column->addWidget(role);
            // Takes up the spare height, so in a card taller than its content the picture, name
            // and role stay at the top.
            column->addStretch(1);
            card->setMinimumHeight(theme.px(170));
            // The employee is captured by value, since the tap comes long after this loop, when
            // the state it was read from may have been replaced.
            card->setAction([this, employee] {
                startScreenTask(m_context, discard(PinLogin::run(this, m_context, employee, false)),
                                QStringLiteral("cashier login"));
            });
            cards.push_back(card);
        }
    }
    // Also reached with an empty list, so a state without employees goes to the grid like any
    // other.
    m_grid->setCards(std::move(cards));
}

}  // namespace corvel
