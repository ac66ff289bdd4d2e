#include "app/root_shell.h"

#include <QEvent>
#include <QStackedLayout>

#include "app/fade_overlay.h"
#include "app/phase_pages.h"
#include "core/spawn.h"
#include "customer_display/app_display_source.h"
#include "customer_display/customer_display_link.h"
#include "customer_display/display_state_builder.h"
#include "customer_display/monitors.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A new page starts with the keyboard on the field it names (its focus proxy), else on its first field or button
// in tab order.
void focusFirstField(QWidget& page) {
    if (page.focusProxy()) {
        page.setFocus(Qt::OtherFocusReason);
        return;
    }
    for (QWidget* next = page.nextInFocusChain(); next != nullptr && next != &page; next = next->nextInFocusChain()) {
        if (page.isAncestorOf(next) && (next->focusPolicy() & Qt::TabFocus) && next->isEnabled() &&
            next->isVisibleTo(&page)) {
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    page.setFocus(Qt::OtherFocusReason);
}

}  // namespace

RootShell::RootShell(AppContext& context, Navigator& navigator, QWidget* parent)
    : QWidget(parent), m_context(context), m_navigator(navigator), m_stack(new QStackedLayout(this)) {
    setObjectName(QStringLiteral("rootShell"));
    m_stack->setContentsMargins(0, 0, 0, 0);
    AppController& controller = m_context.appController();
    // Only the phase matters here: the frequent other changes (online flag, counters, progress) cost nothing.
    controller.listen(
        this,
        [this](const AppState* previous, const AppState& next) {
            if (!previous || previous->phase() != next.phase()) {
                onPhase(next.phase());
            }
        },
        true);

    // The display follows the settings and the phase by itself; the sale comes from the sale controller.
    m_displaySource = std::make_unique<AppDisplaySource>(m_context.settings(), controller,
                                                         m_context.services().supportPath(), saleForDisplay());
    DisplayLinkOptions options;
    options.customerMonitor = [](const QString& customer, const QString& pos) {
        return Monitors::customerMonitor(customer, pos);
    };
    QPointer<RootShell> self = this;
    options.focusPointOfSale = [self] {
        if (self) {
            self->window()->activateWindow();
        }
    };
    m_displayLink =
        std::make_unique<CustomerDisplayLink>(*m_displaySource, m_context.services().logger(), std::move(options));
    m_displaySource->follow(*m_displayLink);
    CustomerDisplayLink* link = m_displayLink.get();
    m_context.provideDisplayLink(link);
    m_context.posController().listen(this, [link](const PosState*, const PosState&) { link->stateChanged(); });

    // The sale screen draws its sizes and colours once: a new theme, zoom or language makes it again (the sale
    // lives in its controller, and what is open over the screen stays).
    StyleRedraw::install(this, [this] {
        // Only a new look: a style sheet set on a control above also sends a style change.
        if (m_shownPhase == AppPhase::pos && &Theme::of(this) != m_pageTheme) {
            showPage(AppPhase::pos, false);
        }
    });
}

std::function<DisplayState()> RootShell::saleForDisplay() {
    return [&context = m_context] {
        const PosState& sale = context.posController().state();
        const AppState& app = context.appController().state();
        const bool taxIncluded = app.boot() ? app.boot()->config().taxIncludedDisplay() : true;
        const bool withTaxes =
            DisplayStateBuilder::amountsWithTaxes(context.settings().state().showTaxes(), taxIncluded);
        return DisplayStateBuilder::build(sale.totals(), sale.cart().partner, withTaxes,
                                          DisplayStateBuilder::thankedSale(sale.lastSale()));
    };
}

// The lock screen belongs to the navigator once it covers it, and goes with it.
RootShell::~RootShell() {
    m_context.provideDisplayLink(nullptr);
    m_displayLink.reset();
}

void RootShell::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_started) {
        m_started = true;
        spawn(m_context.appController().init(), QStringLiteral("application start"), m_context.services().logger());
        m_displayLink->attach();
    }
}

void RootShell::onPhase(AppPhase phase) {
    if (phase == AppPhase::locked) {
        showLock();
        // Locked straight from a start (never the usual road) still needs a page underneath.
        if (!m_shownPhase) {
            showPage(AppPhase::pos, false);
        }
        return;
    }
    const bool wasLocked = m_lockScreen != nullptr;
    hideLock();
    if (phase == AppPhase::pos && wasLocked && m_shownPhase == AppPhase::pos) {
        // Unlocked: the sale and whatever was open over it are back as they were.
        return;
    }
    if (phase != AppPhase::pos) {
        closeRoutesAbove();
    }
    if (m_shownPhase != phase) {
        showPage(phase, m_shownPhase.has_value());
    }
}

void RootShell::showPage(AppPhase phase, bool fade) {
    if (fade) {
        FadeOverlay::start(*this);
    }
    QWidget* next = PhasePages::make(phase, m_context, m_navigator, this);
    next->setProperty("phase", appPhaseText(phase));
    m_stack->addWidget(next);
    m_stack->setCurrentWidget(next);
    if (m_page) {
        m_stack->removeWidget(m_page);
        m_page->deleteLater();
    }
    m_page = next;
    m_pageTheme = &Theme::of(this);
    m_shownPhase = phase;
    m_context.services().logger().info(QStringLiteral("Screen shown: ") + appPhaseText(phase));
    if (m_navigator.isCurrent(Route::of(this)) && !m_navigator.isCovered()) {
        focusFirstField(*next);
    }
}

void RootShell::showLock() {
    if (m_lockScreen) {
        return;
    }
    m_lockScreen = PhasePages::make(AppPhase::locked, m_context, m_navigator, nullptr);
    m_lockScreen->setObjectName(QStringLiteral("lockScreen"));
    m_navigator.setCover(m_lockScreen);
    m_lockScreen->show();
    // The PIN field takes the keys at once: the cashier types without reaching for the mouse.
    focusFirstField(*m_lockScreen);
    m_context.services().logger().info(QStringLiteral("Screen shown: ") + appPhaseText(AppPhase::locked));
}

void RootShell::hideLock() {
    if (!m_lockScreen) {
        return;
    }
    QWidget* lock = m_lockScreen;
    m_lockScreen = nullptr;
    if (m_navigator.cover() == lock) {
        m_navigator.setCover(nullptr);
    }
    lock->hide();
    lock->deleteLater();
}

void RootShell::closeRoutesAbove() {
    Route* own = Route::of(this);
    // Each route ends with its cancel result, so code awaiting a dialog goes on as if it were cancelled.
    while (m_navigator.depth() > 0 && m_navigator.current() != own) {
        Route* top = m_navigator.current();
        top->cancel();
        if (m_navigator.current() == top) {
            break;
        }
    }
}

}  // namespace corvel
