/*
 * The header's menu button: it lists the actions that fit the current state and carries out the
 * chosen one. entries() gathers the inputs from the application, the settings, the cart and the
 * header, fill() turns the model's entries into menu actions, and a triggered action passes its id
 * to choose(). From there the work goes to SaleActions, a controller, a page or the
 * headerKeyChosen signal. Several branches are coroutines that wait on dialogs or controllers, so
 * they check that the button still exists before using it again.
 */
#include "ui/screens/pos/main_menu.h"

#include <QMenu>
#include <QPointer>
#include <QWindow>

#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/screens/common/full_screen.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/role_requirement.h"
#include "ui/screens/common/screen_pages.h"
#include "ui/screens/pos/pos_header.h"
#include "ui/screens/pos/sale_actions.h"
#include "ui/theme/pos_look.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Finds an entry's icon by its id, in two tables built once. An id in neither gets an empty icon,
// so a new entry still appears, only without a picture.
QIcon iconOf(const QString& id, const QColor& color, Qt::LayoutDirection direction) {
    static const std::pair<const char*, Icon> pos[] = {
        {"orders", Icon::Receipt},    {"held", Icon::Held},      {"sale_order", Icon::Cart},
        {"proforma", Icon::Printer},  {"report", Icon::Printer}, {"cash", Icon::Cash},
        {"fullscreen", Icon::ZoomIn}, {"zoom_in", Icon::ZoomIn}, {"zoom_out", Icon::ZoomOut},
        {"keys", Icon::Keyboard},
    };
    for (const auto& [name, icon] : pos) {
        if (id == QLatin1String(name)) {
            return IconSet::icon(icon, color, direction);
        }
    }
    static const std::pair<const char*, Icon> glyphs[] = {
        {"sync", Icon::Sync},        {"close", Icon::PointOfSale}, {"settings", Icon::Settings},
        {"diag", Icon::Diagnostics}, {"cashier", Icon::Swap},      {"lock", Icon::Lock},
        {"logout", Icon::Logout},
    };
    for (const auto& [name, glyph] : glyphs) {
        if (id == QLatin1String(name)) {
            return IconSet::icon(glyph, color, direction);
        }
    }
    return {};
}

}  // namespace

MainMenu::MainMenu(AppContext& context, SaleActions& actions, QWidget* parent)
    : QPushButton(parent), m_context(context), m_actions(actions), m_menu(new QMenu(this)) {
    setObjectName(QStringLiteral("mainMenu"));
    const Theme& theme = Theme::of(parent);
    // As the header's other icon keys.
    setProperty("kind", QStringLiteral("icon"));
    setStyleSheet(QStringLiteral("min-width: %1px;").arg(theme.px(30) + theme.px(PosHeader::kIconKeyMargin)));
    setFlat(true);
    setFocusPolicy(Qt::NoFocus);
    setIcon(IconSet::icon(Icon::Menu, PosLook::of(parent).onHeader));
    setIconSize(QSize(theme.px(30), theme.px(30)));
    setToolTip(TrContext::tr(parent, QStringLiteral("menu.title")));
    QColor disabled = theme.scheme.onSurface;
    disabled.setAlphaF(0.38);
    // The alpha is written out as 97, which is 0.38 of 255, because the arguments pass only the
    // red, green and blue of the disabled colour.
    m_menu->setStyleSheet(QStringLiteral("QMenu::item { min-height: %1px; padding: 0 %2px 0 %3px; }"
                                         "QMenu::item:disabled { color: rgba(%4, %5, %6, 97); }")
                              .arg(theme.px(48))
                              .arg(theme.px(16))
                              .arg(theme.px(8))
                              .arg(disabled.red())
                              .arg(disabled.green())
                              .arg(disabled.blue()));
    connect(m_menu, &QMenu::aboutToShow, this, &MainMenu::fill);
    connect(this, &QPushButton::clicked, this, [this] {
        // The menu is filled before popup() because its width is needed to place it; aboutToShow
        // then fills it once more, which is harmless since fill() starts by clearing.
        fill();
        // Left to right, the menu's right edge lines up with the button's: with that edge at 300
        // and a menu 220 wide, it opens at 80. Right to left, it starts from the button's left
        // edge.
        const QPoint below = mapToGlobal(QPoint(layoutDirection() == Qt::RightToLeft ? 0 : width(), height()));
        m_menu->popup(below - QPoint(layoutDirection() == Qt::RightToLeft ? 0 : m_menu->sizeHint().width(), 0));
    });
}

std::vector<MainMenuModel::Entry> MainMenu::entries() const {
    const AppState& app = m_context.appController().state();
    const AppSettings& settings = m_context.settings().state();
    MainMenuModel::Inputs in;
    in.online = app.online();
    in.cartHasLines = !m_context.posController().state().cart().isEmpty();
    // Until the boot data is there, sale orders and the HR input stay off, whatever the settings
    // say.
    in.saleOrdersEnabled = settings.saleOrders() && app.boot() && app.boot()->config().saleAvailable();
    in.proforma = settings.proforma();
    in.hrEnabled = app.boot() && app.boot()->config().hrEnabled();
    // Keys the header has folded away come back as menu entries. This works only while the header
    // is the direct parent; under another parent the inputs keep their defaults.
    if (const auto* header = qobject_cast<const PosHeader*>(parentWidget())) {
        const PosHeader::FoldedKeys folded = header->foldedKeys();
        in.zoomKeys = folded.zoom;
        in.canZoomIn = folded.canZoomIn;
        in.canZoomOut = folded.canZoomOut;
        in.helpKey = folded.help;
    }
    return MainMenuModel::entries(in);
}

void MainMenu::fill() {
    m_menu->clear();
    for (const MainMenuModel::Entry& entry : entries()) {
        // An entry with an empty id is a separator, so a real entry must have an id.
        if (entry.id.isEmpty()) {
            m_menu->addSeparator();
            continue;
        }
        QAction* action =
            m_menu->addAction(iconOf(entry.id, Theme::of(this).scheme.onSurfaceVariant, layoutDirection()),
                              TrContext::tr(this, entry.labelKey) + entry.suffix);
        action->setObjectName(entry.id);
        action->setData(entry.id);
        action->setEnabled(entry.enabled);
        // The id is captured by value: the vector from entries() is gone once the loop ends, long
        // before the action is triggered.
        connect(action, &QAction::triggered, this, [this, id = entry.id] {
            spawn(choose(id), QStringLiteral("Main menu"), m_context.services().logger());
        });
    }
}

// The id is taken by value so that the coroutine keeps its own copy: a reference to the caller's
// string could dangle after the first wait. The ids compared here must match those of the menu
// model, as one without a branch does nothing.
QCoro::Task<void> MainMenu::choose(QString id) {
    AppContext& app = m_context;
    AppController& controller = app.appController();
    // A guarded pointer, as the button can be destroyed while a branch waits; it turns null then,
    // where this would dangle.
    QPointer<MainMenu> self = this;
    if (id == QLatin1String("orders")) {
        m_actions.external(id, QStringLiteral("menu.orders"));
    } else if (id == QLatin1String("held")) {
        co_await m_actions.showHeld();
    } else if (id == QLatin1String("sale_order")) {
        m_actions.external(id, QStringLiteral("so.title"));
    } else if (id == QLatin1String("proforma")) {
        m_actions.external(id, QStringLiteral("proforma.title"));
    } else if (id == QLatin1String("sync")) {
        try {
            co_await controller.syncNow();
        } catch (...) {
            // The failure ends here. It is shown as a toast only if the button is still there to
            // give the toast its place and language.
            if (self) {
                showToast(self, TrContext::trError(self, std::current_exception()), true);
            }
        }
    } else if (id == QLatin1String("report")) {
        co_await guardedExternal(id, QStringLiteral("report.menu"), static_cast<int>(Perm::sessionReport));
    } else if (id == QLatin1String("cash")) {
        co_await guardedExternal(id, QStringLiteral("menu.cash"), static_cast<int>(Perm::cashInOut));
    } else if (id == QLatin1String("close")) {
        // The role is checked before the permission: a refusal explains itself in a dialog and
        // ends here, so nobody is asked for a permission that could not help.
        const std::optional<QString> refusal =
            RoleRequirement::refusal(RoleRequirement::Action::closeSession, controller.state());
        if (refusal) {
            co_await infoDialog(this, TrContext::tr(this, QStringLiteral("close.title")),
                                TrContext::tr(this, *refusal));
            co_return;
        }
        co_await guardedExternal(id, QStringLiteral("menu.close_session"), static_cast<int>(Perm::closeSession));
    } else if (id == QLatin1String("settings")) {
        // external() has the first say; only when it returns false is the settings page pushed
        // from here.
        if (!m_actions.external(id, {})) {
            if (Navigator* nav = Navigator::of(this)) {
                ScreenPages::pushSettings(app, *nav);
            }
        }
    } else if (id == QLatin1String("diag")) {
        if (Navigator* nav = Navigator::of(this)) {
            ScreenPages::pushDiagnostics(app, *nav);
        }
    } else if (id == QLatin1String("cashier")) {
        co_await controller.switchCashier();
    } else if (id == QLatin1String("lock")) {
        controller.lock();
    } else if (id == QLatin1String("fullscreen")) {
        co_await toggleFullScreen();
    } else if (id == QLatin1String("logout")) {
        co_await logout();
    } else if (id == QLatin1String("zoom_in")) {
        // The zoom and shortcut entries do nothing themselves: they emit a PosCommand, and whoever
        // listens to the signal acts on it.
        emit headerKeyChosen(PosCommand::zoomIn);
    } else if (id == QLatin1String("zoom_out")) {
        emit headerKeyChosen(PosCommand::zoomOut);
    } else if (id == QLatin1String("keys")) {
        emit headerKeyChosen(PosCommand::shortcutsHelp);
    }
}

// Runs an external action once its permission is granted. The permission travels as an int and is
// cast back to Perm here, so callers must pass the value of a Perm.
QCoro::Task<void> MainMenu::guardedExternal(QString id, QString labelKey, int perm) {
    QPointer<MainMenu> self = this;
    const bool allowed = co_await PermissionGuard::ensurePermission(this, m_context, static_cast<Perm>(perm));
    // The wait may outlast the screen: a permission granted after the button was destroyed or
    // hidden opens nothing. The self test comes before isVisible(), which needs a live object.
    if (allowed && self && self->isVisible()) {
        m_actions.external(id, labelKey);
    }
}

QCoro::Task<void> MainMenu::toggleFullScreen() {
    // The settings' controller lives as long as the application; the menu may not outlive the wait.
    SettingsController& settings = m_context.settings();
    // The target is fixed before the wait, so the state asked of the window and the one saved
    // below are the same even if the setting changes meanwhile.
    const bool full = !settings.state().fullScreen();
    // Saved once the window is so, as from the settings' switch: a request the window manager refuses leaves the
    // setting as it was, and the next start does not open the window in a state it never had.
    const bool done = co_await FullScreen::ask(window(), this, full);
    if (!done) {
        co_return;
    }
    AppSettings::Changes changes;
    changes.fullScreen = full;
    // The state is read again after the wait: copying one taken earlier would undo settings
    // changed in the meantime.
    co_await settings.save(settings.state().copyWith(changes));
}

QCoro::Task<void> MainMenu::logout() {
    QPointer<MainMenu> self = this;
    // Taken before the dialog, so that nothing has to be reached through the button after the
    // wait.
    AppController& controller = m_context.appController();
    const bool confirmed = co_await confirmDialog(this, TrContext::tr(this, QStringLiteral("common.logout")),
                                                  TrContext::tr(this, QStringLiteral("menu.logout_confirm")));
    // Logging out needs both the confirmation and a button that still exists: if the screen went
    // away behind the dialog, the answer is dropped.
    if (confirmed && self) {
        co_await controller.logout();
    }
}

}  // namespace corvel
