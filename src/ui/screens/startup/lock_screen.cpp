/*
 * Shows the lock page and offers one of two ways on, depending on whether the state holds an
 * employee: that cashier's PIN or a switch of cashier, or else a typed secret. A listener on the
 * controller calls showState when the employee changes, and showState keeps a copy of the state so
 * that a change of style can draw it again. The height is fitted at each resize and when the error
 * banner appears. This screen does not close itself after a successful unlock.
 */
#include "ui/screens/startup/lock_screen.h"

#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSpacerItem>
#include <QTimer>
#include <QVBoxLayout>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_actions.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/screens/startup/pin_login.h"
#include "ui/theme/theme.h"

namespace corvel {

// Both blocks, cashier and secret, are built here once; showState later decides which one is
// visible and sets the texts, which is why the buttons start empty. The listener is registered
// last because its callback uses the widgets made before it.
LockScreen::LockScreen(AppContext& context, QWidget* parent) : QWidget(parent), m_context(context) {
    // Qt fills the background with the palette's window colour, which showState takes from the
    // theme.
    setAutoFillBackground(true);
    setAttribute(Qt::WA_StyledBackground, true);
    const Theme& theme = Theme::of(this);
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(0, 0, 0, 0);
    m_nav = new Navigator(this);
    frame->addWidget(m_nav);
    m_content = new QWidget();
    auto* outer = new QVBoxLayout(m_content);
    // Together with the stretch added after the column, this centres the column vertically.
    outer->addStretch(1);
    auto* column = new QWidget(m_content);
    m_column = column;
    column->setFixedWidth(theme.px(420));
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_icon = new QLabel(column);
    m_icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_icon);
    layout->addSpacing(theme.px(12));
    // addSpacing returns nothing, so the spacer is fetched as the last item of the layout. The
    // layout owns it; m_gaps only points to it for fitHeight, and the order of these entries must
    // match the sizes listed there.
    m_gaps.push_back(layout->itemAt(layout->count() - 1)->spacerItem());
    m_title = ScreenLayout::label(QStringLiteral("headline"), QString(), column);
    m_title->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_title);
    layout->addSpacing(theme.px(24));
    m_gaps.push_back(layout->itemAt(layout->count() - 1)->spacerItem());

    m_cashierBlock = new QWidget(column);
    auto* cashier = new QVBoxLayout(m_cashierBlock);
    cashier->setContentsMargins(0, 0, 0, 0);
    cashier->setSpacing(theme.px(8));
    m_unlockAs = Buttons::filled(QString(), m_cashierBlock);
    cashier->addWidget(m_unlockAs);
    m_switch = Buttons::outlined(QString(), m_cashierBlock);
    cashier->addWidget(m_switch);
    layout->addWidget(m_cashierBlock);
    connect(m_unlockAs, &QPushButton::clicked, this, [this] {
        // Read at the click, as the state may have changed since the button was drawn; without an
        // employee nothing happens.
        const std::optional<EmployeeInfo> employee = m_context.appController().state().employee();
        if (employee) {
            startScreenTask(m_context, discard(PinLogin::run(m_content, m_context, *employee, true)),
                            QStringLiteral("unlock"));
        }
    });
    connect(m_switch, &QPushButton::clicked, this, [this] {
        startScreenTask(m_context, m_context.appController().switchCashier(), QStringLiteral("switch cashier"));
    });

    m_secretBlock = new QWidget(column);
    auto* secret = new QVBoxLayout(m_secretBlock);
    secret->setContentsMargins(0, 0, 0, 0);
    secret->setSpacing(theme.px(8));
    m_secretLabel = ScreenLayout::label(QStringLiteral("title"), QString(), m_secretBlock);
    secret->addWidget(m_secretLabel);
    m_secret = new QLineEdit(m_secretBlock);
    m_secret->setEchoMode(QLineEdit::Password);
    // Asks on-screen keyboards not to store or predict what is typed here.
    m_secret->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhHiddenText);
    connect(m_secret, &QLineEdit::returnPressed, this, &LockScreen::unlockWithSecret);
    secret->addWidget(m_secret);
    m_error = new ErrorBanner(m_secretBlock);
    m_error->hide();
    secret->addWidget(m_error);
    m_unlock = Buttons::filled(QString(), m_secretBlock);
    connect(m_unlock, &QPushButton::clicked, this, &LockScreen::unlockWithSecret);
    secret->addWidget(m_unlock);
    layout->addWidget(m_secretBlock);
    // Enter presses the focused button, as Space does.
    for (QPushButton* button : {m_unlockAs, m_switch, m_unlock}) {
        button->setAutoDefault(true);
    }

    layout->addSpacing(theme.px(24));
    m_gaps.push_back(layout->itemAt(layout->count() - 1)->spacerItem());
    m_logout = ScreenActions::logout(m_context, column, true);
    layout->addWidget(m_logout, 0, Qt::AlignHCenter);
    outer->addWidget(column, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    m_nav->show(new Route(Route::Kind::Page, m_content));

    // The state is empty until showState has run once, so an earlier change of style has nothing
    // to draw.
    StyleRedraw::install(this, [this] {
        if (m_shown) {
            showState(*m_shown);
        }
    });
    m_context.appController().listen(
        this,
        [this](const AppState* previous, const AppState& next) {
            // Draws again on the first call, when an employee appears or goes, and when the
            // employee's data differ. The order matters: the last comparison reads both employees,
            // and the tests before it have shown that there is a previous state and that both
            // sides have one. Other changes of state are ignored.
            if (previous == nullptr || previous->employee().has_value() != next.employee().has_value() ||
                (next.employee() && previous->employee()->data() != next.employee()->data())) {
                showState(next);
            }
        },
        true);
}

void LockScreen::unlockWithSecret() {
    const QString typed = m_secret->text();
    // Cleared before the answer is known, so the typed secret does not stay in the field whether
    // it was right or wrong.
    m_secret->clear();
    // On success the controller leaves the phase and the root takes this screen away.
    if (!m_context.appController().unlockWithSecret(typed)) {
        // Remembered so that showState sets the message again at a later redraw.
        m_wrongSecret = true;
        m_error->setErrorKey(QStringLiteral("lock.wrong_secret"));
        m_error->show();
        // The banner makes the column taller without resizing this screen, so no resize event
        // would do the fitting.
        fitHeight();
    }
}

void LockScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    fitHeight();
}

// Starts again from the full design each time, then hides the icon and narrows the gaps if the
// column does not fit. Measuring the already reduced column instead would keep it small after the
// window had grown again.
void LockScreen::fitHeight() {
    const Theme& theme = Theme::of(this);
    // One size per entry of m_gaps, in the order the constructor adds them and with the same
    // values; another gap there needs another number here.
    const int design[] = {12, 24, 24};
    const auto gaps = [this, &theme, &design](bool narrow) {
        for (size_t i = 0; i < m_gaps.size(); ++i) {
            const int gap = theme.px(narrow ? 6 : design[i]);
            m_gaps[i]->changeSize(0, gap, QSizePolicy::Minimum, QSizePolicy::Fixed);
        }
        // A spacer's new size counts only after its layout has been invalidated; without this the
        // size hint below could still be the old one.
        m_column->layout()->invalidate();
    };
    // A hidden widget does not count in the layout's size hint, so the icon must be visible again
    // before measuring.
    m_icon->show();
    gaps(false);
    const QMargins margins = m_content->layout()->contentsMargins();
    const int room = m_content->height() - margins.top() - margins.bottom();
    // Without positive room the full design stays. The reduced form saves 64 for the icon and 42
    // for the gaps, 60 down to 18, before theme scaling.
    if (room > 0 && m_column->layout()->sizeHint().height() > room) {
        m_icon->hide();
        gaps(true);
    }
}

// Reads the theme and the translations afresh at each call, so one method serves both a new state
// and a change of style.
void LockScreen::showState(const AppState& state) {
    m_shown = state;
    const Theme& theme = Theme::of(this);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, theme.pageBackground);
    setPalette(palette);
    m_icon->setPixmap(IconSet::pixmap(Icon::Lock, theme.scheme.primary, theme.px(64), devicePixelRatioF()));
    m_title->setText(TrContext::tr(this, QStringLiteral("lock.title")));
    const std::optional<EmployeeInfo>& employee = state.employee();
    // Exactly one of the two blocks is visible. The texts below are set for both, with an empty
    // name when there is no employee, as that button is then hidden with its block.
    m_cashierBlock->setVisible(employee.has_value());
    m_secretBlock->setVisible(!employee.has_value());
    m_unlockAs->setText(TrContext::tr(this, QStringLiteral("lock.unlock_as"),
                                      {{QStringLiteral("name"), employee ? employee->name() : QString()}}));
    IconButtons::setIcon(m_unlockAs, Icon::Dialpad);
    m_switch->setText(TrContext::tr(this, QStringLiteral("cashier.switch")));
    m_secretLabel->setText(TrContext::tr(this, QStringLiteral("lock.secret")));
    m_unlock->setText(TrContext::tr(this, QStringLiteral("lock.unlock")));
    // Only renews the message; unlockWithSecret is what makes the banner visible.
    if (m_wrongSecret) {
        m_error->setErrorKey(QStringLiteral("lock.wrong_secret"));
    }
    m_logout->setText(TrContext::tr(this, QStringLiteral("common.logout")));
    IconButtons::setIcon(m_logout, Icon::Logout);
}

}  // namespace corvel
