/*
 * Shows the settings either behind a password gate or as a tab bar over a stack of pages. Changes
 * of the application state or the settings start a zero-delay timer, whose syncNow compares the
 * present shape (gate, loaded configuration, language, scale, touch mode) with the one last built.
 * A different shape throws the body away and builds it again, keeping tab, scroll place and focus;
 * the same shape only refreshes the pages built so far. Pages are made on first view and get a
 * copy of the environment, so its hooks and writer must be complete before the first sync.
 */
#include "ui/screens/settings/settings_screen.h"

#include <QApplication>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "core/spawn.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "state/settings_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/content_scroll.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/progress_ring.h"
#include "ui/controls/route.h"
#include "ui/screens/common/style_redraw.h"
#include "ui/screens/settings/connection_tab_page.h"
#include "ui/screens/settings/database_tab_page.h"
#include "ui/screens/settings/interface_tab_page.h"
#include "ui/screens/settings/labels_tab_page.h"
#include "ui/screens/settings/permissions_tab_page.h"
#include "ui/screens/settings/placeholder_tab_page.h"
#include "ui/screens/settings/pos_tab_page.h"
#include "ui/screens/settings/printing_tab_page.h"
#include "ui/screens/settings/screens_tab_page.h"
#include "ui/screens/settings/security_tab_page.h"
#include "ui/screens/settings/settings_gate.h"
#include "ui/theme/style_sheet_builder.h"
#include "ui/theme/theme.h"

namespace corvel {

SettingsScreen::SettingsScreen(AppContext& context, SettingsHooks hooks, QWidget* parent)
    : QWidget(parent), m_env{&context, SettingsWriter(context, {}), std::move(hooks)}, m_gate(new SettingsGate(this)) {
    fillSaleHooks(context, m_env.hooks);
    // A guarded pointer: a save that fails after the screen is destroyed finds it null and shows
    // nothing.
    QPointer<SettingsScreen> self = this;
    // Replaces the writer made with an empty callback in the initialiser list. It must be in place
    // before syncNow below, because pages copy the environment when they are made.
    m_env.writer = SettingsWriter(context, [self](const QString& error) {
        if (self) {
            self->showSaveFailure(error);
        }
    });
    setObjectName(QStringLiteral("settingsScreen"));
    m_syncTimer.setSingleShot(true);
    // With no interval the timer fires on the next turn of the event loop, so several changes made
    // in one turn end in one sync.
    m_syncTimer.setInterval(0);
    connect(&m_syncTimer, &QTimer::timeout, this, &SettingsScreen::syncNow);
    connect(m_gate, &SettingsGate::changed, this, &SettingsScreen::updateGate);
    // The field is emptied whatever the result. If the gate still shows, the shape is unchanged
    // and the sync leaves it standing; otherwise the sync replaces it with the tabs.
    connect(m_gate, &SettingsGate::checked, this, [this](bool) {
        if (m_password) {
            m_password->clear();
        }
        scheduleSync();
    });
    // After the holders' other listeners (the root installs the new language and theme first), on the next turn.
    context.appController().listen(this, [this](const AppState*, const AppState&) { scheduleSync(); });
    context.settings().listen(this, [this](const AppSettings*, const AppSettings&) { scheduleSync(); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QFrame(this);
    bar->setProperty("topBar", true);
    auto* barLayout = new QVBoxLayout(bar);
    barLayout->setContentsMargins(0, 0, 0, 0);
    barLayout->setSpacing(0);
    auto* titleLine = new QHBoxLayout();
    m_titleLine = titleLine;
    m_back = Buttons::make(ButtonKind::Icon, QString(), bar);
    m_back->setObjectName(QStringLiteral("back"));
    Route::markEscapeKey(m_back);
    connect(m_back, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    titleLine->addWidget(m_back);
    m_title = new QLabel(bar);
    m_title->setProperty("role", "barTitle");
    titleLine->addWidget(m_title, 1);
    barLayout->addLayout(titleLine);
    m_tabBar = new QTabBar(bar);
    m_tabBar->setObjectName(QStringLiteral("settingsTabs"));
    m_tabBar->setUsesScrollButtons(true);
    m_tabBar->setExpanding(false);
    m_tabBar->setDrawBase(false);
    m_tabBar->setElideMode(Qt::ElideNone);
    barLayout->addWidget(m_tabBar);
    connect(m_tabBar, &QTabBar::currentChanged, this, [this](int index) {
        // A bar without tabs reports index -1, which must not reach m_tabs.
        if (index >= 0 && size_t(index) < m_tabs.size()) {
            m_selected = m_tabs[size_t(index)];
            // m_stack is null while the gate stands, so there is no page to show then.
            if (m_stack) {
                showPage(size_t(index));
            }
        }
    });
    column->addWidget(bar);
    m_body = new QWidget(this);
    auto* bodyLayout = new QVBoxLayout(m_body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_body, 1);
    // A new theme without a new scale keeps the pages; only the glyphs drawn in the old colours change.
    StyleRedraw::install(this, [this] { redrawGlyphs(); });
    // The first build is done here, not on the timer, so the screen has its content when the
    // constructor returns.
    syncNow();
}

SettingsScreen::~SettingsScreen() = default;

// Fills only the hooks the caller left empty, so one given by the pushing screen wins. The
// functions keep a pointer to the context and ask it for the sale controller at each call; the
// context must therefore outlive them.
void SettingsScreen::fillSaleHooks(AppContext& context, SettingsHooks& hooks) {
    AppContext* app = &context;
    if (!hooks.displayLink) {
        hooks.displayLink = context.displayLink();
    }
    if (!hooks.nomenclature) {
        hooks.nomenclature = [app] { return app->posController().nomenclature(); };
    }
    if (!hooks.loyaltyPrograms) {
        hooks.loyaltyPrograms = [app] { return app->posController().programs(); };
    }
    if (!hooks.recomputeSale) {
        hooks.recomputeSale = [app] { app->posController()._recompute(); };
    }
    if (!hooks.refreshLoyalty) {
        hooks.refreshLoyalty = [app] {
            // The balance is fetched in the background: the hook returns before the answer is
            // there.
            spawn(app->posController().refreshLoyalty(), QStringLiteral("Loyalty balance"), app->services().logger());
        };
    }
}

// Gathers the values whose change needs the body built again. A value left out of it, such as a
// plain switch, reaches the pages through refresh() alone.
SettingsScreen::Shape SettingsScreen::currentShape() const {
    const AppState& state = m_env.context->appController().state();
    const AppSettings& settings = m_env.context->settings().state();
    return {m_gate->shows(SettingsGate::passwordHash(state)), state.boot() != nullptr, settings.language(),
            settings.uiScale(), settings.touchMode()};
}

// Starting a running timer restarts it, so repeated calls do not queue further syncs.
void SettingsScreen::scheduleSync() {
    m_syncTimer.start();
}

void SettingsScreen::syncNow() {
    // Drops a sync still waiting, as this one already takes in the changes that asked for it.
    m_syncTimer.stop();
    // Kept for submitPassword, which checks the typed text against the hash of the latest sync.
    m_hash = SettingsGate::passwordHash(m_env.context->appController().state());
    const Shape shape = currentShape();
    // m_built makes the first call build even if the shape equals the default one of m_shape.
    if (!m_built || !(shape == m_shape)) {
        rebuild(shape);
        return;
    }
    // Holds only pages whose tab has been shown; a page made later sets its controls itself as
    // they are added.
    for (const auto& [tab, page] : m_pages) {
        page->refresh();
    }
}

// The order matters: scroll place and focus are read while the old pages still stand, then the
// members are cleared, then the new body is built, and only then are place and focus put back.
void SettingsScreen::rebuild(const Shape& shape) {
    // The page shown keeps its place: a zoom or a theme chosen halfway down the page leaves the cashier there.
    std::optional<double> scrolled;
    // m_showsGate still tells what the old body was; it is overwritten further down.
    if (const SettingsPage* shown = page(m_selected); shown && m_built && !m_showsGate) {
        // A value of 300 with maximum 600 and page step 400 gives 300 / 1000 = 0.3. If the page
        // grows to a maximum of 1100, the place becomes 0.3 * 1500 = 450.
        const QScrollBar* bar = shown->verticalScrollBar();
        // Where the view's top is in the whole page (the page grows with the zoom, the window does not).
        scrolled = double(bar->value()) / (bar->maximum() + bar->pageStep());
    }
    // The control in use keeps the keyboard (the zoom slider stepped by its arrow keys makes the page again): the
    // focus would fall to the tab bar, and the next arrow would switch the tab.
    QString focused;
    if (const QWidget* widget = QApplication::focusWidget(); widget && m_body->isAncestorOf(widget)) {
        // Only the name is kept, since the widget itself is about to go. A control without an
        // object name does not get its focus back.
        focused = widget->objectName();
    }
    // Stored before building, because buildFrame reads m_shape to choose the tabs.
    m_shape = shape;
    m_built = true;
    m_showsGate = shape.gate;
    const Theme& theme = Theme::of(this);
    const S s = S::of(this);
    m_title->setText(s.t(QStringLiteral("settings.title")));
    m_back->setIconSize(QSize(theme.px(24), theme.px(24)));
    m_back->setAccessibleName(s.t(QStringLiteral("common.close")));
    m_titleLine->setContentsMargins(theme.px(8), theme.px(8), theme.px(16), theme.px(4));

    // The old content goes at once (its pages stop following the holders), the new one replaces it.
    QLayout* bodyLayout = m_body->layout();
    // takeAt hands over the layout item but not its widget, so the two are freed apart. The widget
    // is hidden now and destroyed later by the event loop, which leaves it alive for code of its
    // own still running.
    while (QLayoutItem* item = bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // The old widgets exist until their deferred deletion, but nothing may reach them through
    // these members any more; updateGate and submitPassword test for null and return.
    m_pages.clear();
    m_stack = nullptr;
    m_password = nullptr;
    m_unlock = nullptr;
    m_unlockIcon = nullptr;
    m_unlockRing = nullptr;
    m_unlockText = nullptr;
    m_gateError = nullptr;
    // m_selected is left alone, so the same tab can be chosen again after a rebuild, also after
    // one that showed the gate.
    m_tabs.clear();
    {
        const QSignalBlocker blocker(m_tabBar);
        while (m_tabBar->count() > 0) {
            m_tabBar->removeTab(0);
        }
    }
    m_tabBar->setVisible(!shape.gate);
    m_tabBar->setIconSize(QSize(theme.px(20), theme.px(20)));
    // Nine tabs with their icons fit a 1280-pixel window; the scroll arrows, when needed, take the bar's colour.
    m_tabBar->setStyleSheet(
        QStringLiteral("QTabBar::tab { padding: %1px %2px; } "
                       "QTabBar QToolButton { background: %3; border: none; }")
            .arg(theme.px(6))
            .arg(theme.px(10))
            .arg(StyleSheetBuilder::css(theme.style == UiStyle::Modern ? theme.scheme.surface : theme.pageBackground)));
    // The new widget is the body's only item, as the loop above emptied the layout.
    bodyLayout->addWidget(shape.gate ? buildGate() : buildFrame());
    redrawGlyphs();
    if (SettingsPage* shown = page(m_selected); shown && !focused.isEmpty() && !shape.gate) {
        if (QWidget* again = shown->findChild<QWidget*>(focused)) {
            again->setFocus(Qt::OtherFocusReason);
            // Again once the new page shows: a hidden widget passes the focus on when its page appears.
            QTimer::singleShot(0, again, [again] { again->setFocus(Qt::OtherFocusReason); });
        }
    }
    if (SettingsPage* shown = page(m_selected); shown && scrolled && !shape.gate) {
        // As the new page is laid out its scroll range grows: the place follows it until the layout has settled.
        QScrollBar* bar = shown->verticalScrollBar();
        // The connection is kept in a variable so that it can be cut again below.
        const QMetaObject::Connection follow =
            connect(bar, &QScrollBar::rangeChanged, bar, [bar, fraction = *scrolled](int, int maximum) {
                bar->setValue(qRound(fraction * (maximum + bar->pageStep())));
            });
        // Cut off after the settling time; otherwise a later change of the page's height would
        // pull the cashier back to the old place. With the bar as context, the timer does nothing
        // once the bar is gone.
        QTimer::singleShot(kPlaceSettleMs, bar, [follow] { QObject::disconnect(follow); });
    }
}

// Builds the password form and sets the members that updateGate and submitPassword work on. Both
// the button and the Enter key in the field lead to submitPassword.
QWidget* SettingsScreen::buildGate() {
    const Theme& theme = Theme::of(this);
    const S s = S::of(this);
    // A large zoom on a small till leaves less height than the gate's texts, field, error and key take: it scrolls
    // rather than squeezing them.
    auto* area = new ContentScroll(QStringLiteral("settingsGate"), m_body);
    auto* outer = new QVBoxLayout(area->widget());
    // One part of the free height goes above the form and two below: of 300 spare pixels, 100 are
    // above it, so it sits a little higher than the middle.
    outer->addStretch(1);
    auto* column = new QWidget(area->widget());
    column->setFixedWidth(theme.px(380));
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(theme.px(12));
    auto* lock = new QLabel(column);
    lock->setAlignment(Qt::AlignCenter);
    lock->setPixmap(IconSet::pixmap(Icon::Lock, theme.scheme.primary, theme.px(64), devicePixelRatioF()));
    layout->addWidget(lock);
    auto* text = new QLabel(s.t(QStringLiteral("settings.password_required")), column);
    text->setProperty("role", "body");
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    auto* label = new QLabel(s.t(QStringLiteral("conn.password")), column);
    label->setProperty("role", "caption");
    layout->addWidget(label);
    m_password = new QLineEdit(column);
    m_password->setObjectName(QStringLiteral("settingsPassword"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));  // "•"
    m_password->setAccessibleName(label->text());
    // Typed passwords are never offered to an input method's memory.
    m_password->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    label->setBuddy(m_password);
    layout->addWidget(m_password);
    m_gateError = new QLabel(column);
    m_gateError->setObjectName(QStringLiteral("gateError"));
    m_gateError->setWordWrap(true);
    QPalette palette = m_gateError->palette();
    palette.setColor(QPalette::WindowText, theme.scheme.error);
    m_gateError->setPalette(palette);
    m_gateError->setStyleSheet(QStringLiteral("color: %1;").arg(theme.scheme.error.name()));
    layout->addWidget(m_gateError);
    InView::markError(m_gateError);
    // The icon and the label are laid out by the button itself, so they stay together in both reading
    // directions (the style draws an icon apart from a right-to-left text).
    m_unlock = Buttons::filled(QString(), column);
    m_unlock->setObjectName(QStringLiteral("unlock"));
    m_unlock->setAccessibleName(s.t(QStringLiteral("settings.unlock")));
    auto* inside = new QHBoxLayout(m_unlock);
    inside->setContentsMargins(theme.px(16), 0, theme.px(16), 0);
    inside->setSpacing(theme.px(8));
    m_unlockIcon = new QLabel(m_unlock);
    m_unlockText = new QLabel(s.t(QStringLiteral("settings.unlock")), m_unlock);
    for (QLabel* part : {m_unlockIcon, m_unlockText}) {
        // The labels cover the button, so clicks on them have to pass through to it.
        part->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // The ring takes the icon's place while the password is checked.
    m_unlockRing = new ProgressRing(theme.px(20), m_unlock);
    m_unlockRing->hide();
    inside->addStretch(1);
    inside->addWidget(m_unlockIcon);
    inside->addWidget(m_unlockRing);
    inside->addWidget(m_unlockText);
    inside->addStretch(1);
    layout->addWidget(m_unlock);
    connect(m_unlock, &QPushButton::clicked, this, &SettingsScreen::submitPassword);
    connect(m_password, &QLineEdit::returnPressed, this, &SettingsScreen::submitPassword);
    auto* centre = new QHBoxLayout();
    centre->addStretch(1);
    centre->addWidget(column);
    centre->addStretch(1);
    outer->addLayout(centre);
    outer->addStretch(2);
    // Called once all the parts exist. The gate object outlives a rebuild, so a check still
    // running or an error already shown appears in the new form too.
    updateGate();
    QPointer<QLineEdit> field = m_password;
    // The form is not yet in the body's layout here, so the focus waits for the next turn. A
    // rebuild may have destroyed the field by then, hence the guarded pointer.
    QTimer::singleShot(0, this, [field] {
        if (field) {
            field->setFocus(Qt::OtherFocusReason);
        }
    });
    return area;
}

// Brings the form in line with the gate's state: while checking, the button is disabled and the
// ring replaces the icon. The gate can report a change when no form stands, which is why a missing
// button ends it at once.
void SettingsScreen::updateGate() {
    if (!m_unlock) {
        return;
    }
    const Theme& theme = Theme::of(this);
    const bool checking = m_gate->checking();
    m_unlock->setEnabled(!checking);
    // The colours of the filled button's own text, enabled and disabled.
    QColor disabled = theme.scheme.onSurface;
    disabled.setAlphaF(0.38f);
    const QColor color = checking ? disabled : theme.scheme.onPrimary;
    m_unlockText->setStyleSheet(QStringLiteral("color: %1; font-size: %2px; font-weight: %3;")
                                    .arg(StyleSheetBuilder::css(color))
                                    .arg(theme.px(theme.touchSizes.filledTextSize))
                                    .arg(theme.touchSizes.filledTextWeight));
    m_unlockIcon->setPixmap(IconSet::pixmap(Icon::LockOpen, color, theme.px(20), devicePixelRatioF()));
    m_unlockIcon->setVisible(!checking);
    m_unlockRing->setVisible(checking);
    m_unlock->setAccessibleDescription(checking ? TrContext::tr(this, QStringLiteral("common.working")) : QString());
    const QString error = m_gate->errorKey();
    m_gateError->setText(error.isEmpty() ? QString() : TrContext::tr(this, error));
    // Hidden when empty, so that the label takes no room between the field and the button.
    m_gateError->setVisible(!error.isEmpty());
}

void SettingsScreen::submitPassword() {
    // The disabled button stops a second click, but Enter in the field still arrives here; this
    // test keeps a second check from starting.
    if (!m_password || m_gate->checking()) {
        return;
    }
    // Runs in the background; its end comes back through the gate's checked signal, handled in the
    // constructor.
    spawn(m_gate->check(m_password->text(), m_hash), QStringLiteral("Settings password check"),
          m_env.context->services().logger());
}

QWidget* SettingsScreen::buildFrame() {
    const S s = S::of(this);
    m_stack = new QStackedWidget(m_body);
    m_stack->setObjectName(QStringLiteral("settingsPages"));
    m_tabs = SettingsTabs::shown(m_shape.configLoaded);
    // The first tab added becomes current and would emit currentChanged: the handler would set
    // m_selected to that tab before the loop has compared the remembered one, and show a page
    // whose stack entry does not exist yet.
    const QSignalBlocker blocker(m_tabBar);
    // Stays 0 when the remembered tab is not among those shown, for example after the
    // configuration is no longer loaded; the first tab is taken then. The list must hold at least
    // one tab.
    int selected = 0;
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        const SettingsTab tab = m_tabs[i];
        const Theme& theme = Theme::of(this);
        m_tabBar->addTab(IconSet::icon(SettingsTabs::info(tab).icon, theme.scheme.onSurfaceVariant, theme.direction()),
                         s.t(QString::fromLatin1(SettingsTabs::info(tab).labelKey)));
        // A page is built when its tab is first shown: most openings look at one tab, and building all of them
        // would make every opening pay for the nine.
        m_stack->addWidget(new QWidget(m_stack));
        if (tab == m_selected) {
            selected = static_cast<int>(i);
        }
    }
    m_selected = m_tabs[size_t(selected)];
    m_tabBar->setCurrentIndex(selected);
    // Called directly, because the blocked signal does not do it.
    showPage(size_t(selected));
    return m_stack;
}

void SettingsScreen::showPage(size_t index) {
    const SettingsTab tab = m_tabs[index];
    if (!m_pages.count(tab)) {
        QWidget* stand = m_stack->widget(static_cast<int>(index));
        SettingsPage* page = makePage(tab);
        m_pages[tab] = page;
        m_stack->insertWidget(static_cast<int>(index), page);
        m_stack->removeWidget(stand);
        // removeWidget only takes the widget out of the stack without destroying it.
        delete stand;
        // Laid out now rather than on the next turn of the event loop: a tap right after the tab is chosen lands
        // on the control it aims at.
        page->setGeometry(m_stack->contentsRect());
    }
    m_stack->setCurrentIndex(static_cast<int>(index));
}

// Touches icons only, so it can run on a theme change without a rebuild. While the gate stands
// m_tabs is empty and just the back arrow is drawn.
void SettingsScreen::redrawGlyphs() {
    const Theme& theme = Theme::of(this);
    m_back->setIcon(IconSet::icon(Icon::Back, theme.scheme.onSurface, theme.direction()));
    for (size_t i = 0; i < m_tabs.size() && static_cast<int>(i) < m_tabBar->count(); ++i) {
        m_tabBar->setTabIcon(static_cast<int>(i), IconSet::icon(SettingsTabs::info(m_tabs[i]).icon,
                                                                theme.scheme.onSurfaceVariant, theme.direction()));
    }
}

// The stack is the parent, so a page is destroyed with it on a rebuild.
SettingsPage* SettingsScreen::makePage(SettingsTab tab) {
    switch (tab) {
        case SettingsTab::connection:
            return new ConnectionTabPage(m_env, m_stack);
        case SettingsTab::pos:
            return new PosTabPage(m_env, m_stack);
        case SettingsTab::interface:
            return new InterfaceTabPage(m_env, m_stack);
        case SettingsTab::permissions:
            return new PermissionsTabPage(m_env, m_stack);
        case SettingsTab::security:
            return new SecurityTabPage(m_env, m_stack);
        case SettingsTab::printing:
            return new PrintingTabPage(m_env, m_stack);
        case SettingsTab::labels:
            return new LabelsTabPage(m_env, m_stack);
        case SettingsTab::screens:
            return new ScreensTabPage(m_env, m_stack);
        case SettingsTab::database:
            return new DatabaseTabPage(m_env, m_stack);
    }
    // Reached by a tab value without a case above; it gets a page carrying the tab's label key.
    return new PlaceholderTabPage(m_env, QString::fromLatin1(SettingsTabs::info(tab).labelKey), m_stack);
}

// Null for a tab not yet visited and, as the map is empty then, for any tab while the gate stands;
// callers have to test it.
SettingsPage* SettingsScreen::page(SettingsTab tab) const {
    const auto it = m_pages.find(tab);
    return it == m_pages.end() ? nullptr : it->second;
}

void SettingsScreen::selectTab(SettingsTab tab) {
    for (size_t i = 0; i < m_tabs.size(); ++i) {
        // The change goes through the bar, whose currentChanged handler sets m_selected and shows
        // the page. A tab not on the bar, or a call while the gate stands, matches nothing and
        // changes nothing.
        if (m_tabs[i] == tab) {
            m_tabBar->setCurrentIndex(static_cast<int>(i));
        }
    }
}

// Reached from the writer's callback set in the constructor; the error text is put into the
// translated message.
void SettingsScreen::showSaveFailure(const QString& error) {
    showToast(this, TrContext::tr(this, QStringLiteral("settings.save_failed"), {{QStringLiteral("error"), error}}),
              true);
}

}  // namespace corvel
