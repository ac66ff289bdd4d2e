/*
 * Lets the cashier pick, remove or create a customer in a modal dialog, keeping list, highlight
 * and search state in a CustomerSearch model and drawing them from there. Typing restarts a timer
 * that leads to search, which takes a ticket from the model, awaits the controller and redraws
 * only if the model accepts the answer. Arrow keys, Enter and the pointer meet in the same
 * highlight and end in choose. That writes the shared result before closing the route, and show
 * reads it once the route is done.
 */
#include "ui/screens/pos/customer_dialog.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/text_limits.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/elided_label.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/field_key.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/progress_ring.h"
#include "ui/controls/route.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/pos/new_customer_form.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Builds the widget laid over one list item. It lets mouse events through, so a click lands on the
// list beneath and itemClicked still fires.
QWidget* customerRow(const Partner& partner, QWidget* parent) {
    auto* row = new QWidget(parent);
    row->setAttribute(Qt::WA_TransparentForMouseEvents);
    const Theme& theme = Theme::of(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(theme.px(12), theme.px(6), theme.px(12), theme.px(6));
    layout->setSpacing(theme.px(12));
    auto* icon = new QLabel(row);
    icon->setPixmap(
        IconSet::pixmap(Icon::Person, theme.scheme.onSurfaceVariant, theme.px(24), parent->devicePixelRatioF()));
    layout->addWidget(icon);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(theme.px(2));
    QLabel* name = ScreenLayout::label(QStringLiteral("body"), partner.name(), row, false);
    QLabel* detail = new ElidedLabel(CustomerSearch::detailLine(parent, partner), row);
    detail->setProperty("role", QStringLiteral("caption"));
    detail->setObjectName(QStringLiteral("customerDetail"));
    // Names and details in another script keep the column's side instead of following their own direction.
    const bool rtl = parent->layoutDirection() == Qt::RightToLeft;
    for (QLabel* label : {name, detail}) {
        // AlignAbsolute stops Qt from mirroring left and right in a right-to-left layout; without
        // it the side picked here would be flipped back.
        label->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
        texts->addWidget(label);
    }
    layout->addLayout(texts, 1);
    return row;
}

// Holds the list of customers (or the line saying none was found) at its full height where the window allows,
// and gives way to a shorter list that scrolls when a large zoom leaves the dialog short.
class ListHolder : public QWidget {
public:
    ListHolder(int preferred, int least, QWidget* parent) : QWidget(parent), m_preferred(preferred), m_least(least) {
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        // Without this the layout would impose its children's minimum size on the holder, and the
        // smaller m_least could not take effect.
        column->setSizeConstraint(QLayout::SetNoConstraint);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    }

    void add(QWidget* widget) { layout()->addWidget(widget); }
    QSize sizeHint() const override { return QSize(QWidget::sizeHint().width(), m_preferred); }
    QSize minimumSizeHint() const override { return QSize(QWidget::minimumSizeHint().width(), m_least); }

private:
    int m_preferred;
    int m_least;
};

}  // namespace

// The model's initializer reads m_current after it was moved in, which relies on m_current being
// declared before m_model in the class.
CustomerDialog::CustomerDialog(AppContext& app, std::optional<Partner> current, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("cust.title")), parent),
      m_app(app),
      m_current(std::move(current)),
      m_model(app.appController().state().partners(),
              m_current ? std::optional<int64_t>(m_current->id()) : std::nullopt) {
    setObjectName(QStringLiteral("customerDialog"));
    setDesignWidth(620);
    const Theme& theme = Theme::of(this);

    auto* searchRow = new QHBoxLayout();
    m_search = new QLineEdit(this);
    m_search->setMaxLength(TextLimits::kSearch);
    m_search->setObjectName(QStringLiteral("customerSearch"));
    m_search->setPlaceholderText(TrContext::tr(this, QStringLiteral("cust.search_hint")));
    FieldKey::clearing(m_search, QStringLiteral("customerSearchClear"));
    // A picture of what the field is for, not a key.
    m_search->addAction(IconSet::icon(Icon::Search, theme.scheme.onSurfaceVariant), QLineEdit::LeadingPosition)
        ->setEnabled(false);
    searchRow->addWidget(m_search, 1);
    m_busy = new ProgressRing(theme.px(22), this);
    m_busy->setObjectName(QStringLiteral("searchBusy"));
    m_busy->hide();
    searchRow->addWidget(m_busy);
    body()->addLayout(searchRow);

    m_offline = ScreenLayout::coloured(TrContext::tr(this, QStringLiteral("cust.offline_cache")),
                                       theme.scheme.onSurfaceVariant, this);
    m_offline->setObjectName(QStringLiteral("offlineLine"));
    body()->addWidget(m_offline);
    m_banner = new ErrorBanner(this);
    body()->addWidget(m_banner);
    body()->addSpacing(theme.px(8) - body()->spacing());

    m_none = ScreenLayout::label(QStringLiteral("body"), TrContext::tr(this, QStringLiteral("cust.none")), this);
    m_none->setObjectName(QStringLiteral("noCustomer"));
    m_none->setAlignment(Qt::AlignCenter);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("customerList"));
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setMinimumHeight(0);
    auto* holder = new ListHolder(theme.px(330), theme.px(110), this);
    // The list and the "none" line share one holder, and redraw shows exactly one of them, so the
    // dialog keeps its height when a search finds nobody.
    holder->add(m_list);
    holder->add(m_none);
    body()->addWidget(holder, 1);

    // The button exists only when the sale has a customer; otherwise m_remove stays null, and
    // users of removeButton() must allow for that.
    if (m_current) {
        m_remove = addButton(ButtonKind::Text, TrContext::tr(this, QStringLiteral("cust.remove")));
        m_remove->setObjectName(QStringLiteral("removeCustomer"));
        IconButtons::setIcon(m_remove, Icon::PersonOff);
        // A choice without a partner means removal. It differs from cancelling, which leaves the
        // shared result itself empty.
        connect(m_remove, &QPushButton::clicked, this, [this] { choose(CustomerChoice{}); });
    }
    m_create = addButton(ButtonKind::Outlined, TrContext::tr(this, QStringLiteral("cust.create")));
    m_create->setObjectName(QStringLiteral("createCustomer"));
    IconButtons::setIcon(m_create, Icon::PersonAdd);
    connect(m_create, &QPushButton::clicked, this, &CustomerDialog::create);
    QPushButton* cancel = addButton(ButtonKind::Text, TrContext::tr(this, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    connect(cancel, &QPushButton::clicked, this, [this] {
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });

    // Each change restarts the single-shot timer, so a burst of typing causes one search: with
    // keys at 0, 200 and 300 ms and a delay of 350 ms, it starts at about 650 ms.
    m_debounce.setSingleShot(true);
    m_debounce.setInterval(CustomerSearch::kDebounceMs);
    connect(&m_debounce, &QTimer::timeout, this, [this] { search(m_pendingText); });
    connect(m_search, &QLineEdit::textChanged, this, &CustomerDialog::onChanged);
    connect(m_search, &QLineEdit::returnPressed, this, &CustomerDialog::enterInField);
    m_search->installEventFilter(this);
    m_list->installEventFilter(this);
    // Passes row changes made in the list widget on to the model. While redraw clears and refills
    // the list, the signal also fires for rows nobody chose, and m_drawing keeps those from
    // overwriting the model's highlight.
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) {
        if (!m_drawing) {
            m_model.highlight(row >= 0 ? std::optional<int>(row) : std::nullopt);
        }
    });
    // Items stand in the same order as the model's list, so the row number finds the partner; the
    // range check guards the at() call.
    const auto pick = [this](QListWidgetItem* item) {
        const int row = m_list->row(item);
        if (row >= 0 && row < m_model.list().size()) {
            choose(CustomerChoice{m_model.list().at(row)});
        }
    };
    connect(m_list, &QListWidget::itemClicked, this, pick);
    connect(m_list, &QListWidget::itemActivated, this, pick);

    m_app.appController().listen(
        this, [this](const AppState*, const AppState& next) { showAppState(next); }, true);
    // Draws the opening list the model already holds; no search is needed for it.
    redraw();
}

void CustomerDialog::showAppState(const AppState& state) {
    const bool online = state.online();
    // The boot pointer is tested before it is used, so without bootstrap data the create button is
    // hidden rather than the user being read through null.
    const bool mayCreate = online && state.boot() && state.boot()->user().canCreatePartner();
    m_offline->setVisible(!online);
    m_create->setVisible(mayCreate);
}

// Taking a new ticket makes this list the latest answer, so a search still under way can no longer
// replace it.
void CustomerDialog::showPartners(QList<Partner> partners) {
    m_model.finish(m_model.begin(m_search->text()), std::move(partners));
    redraw();
}

// Picks only when the model says the list answers the text now in the field. If the list answers
// "ann" and Enter comes right after typing "anna", it searches "anna" instead.
void CustomerDialog::enterInField() {
    const std::optional<int> row = m_model.highlighted();
    if (m_model.enter(m_search->text()) == CustomerSearch::Enter::pick && row) {
        choose(CustomerChoice{m_model.list().at(*row)});
    } else {
        // The waiting timer is stopped, or the same text would be searched a second time when it
        // ran out.
        m_debounce.stop();
        search(m_search->text());
    }
}

// The model is updated first, then the widget; the row signal that follows sets the same highlight
// again and changes nothing.
void CustomerDialog::moveTo(std::optional<int> row) {
    m_model.highlight(row);
    if (row) {
        m_list->setCurrentRow(*row);
        m_list->setFocus(Qt::TabFocusReason);
    } else {
        // Nothing shows highlighted that Enter would not pick.
        m_list->setCurrentRow(-1);
        // With this focus reason QLineEdit selects its text, so the next letter typed starts a new
        // search instead of extending the old one.
        m_search->setFocus(Qt::BacktabFocusReason);
    }
}

// Watches key presses of both the search field and the list; the arrows cross between the two
// here, and whatever is not handled goes to the base class.
bool CustomerDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::KeyPress || (watched != m_search && watched != m_list)) {
        return DialogCard::eventFilter(watched, event);
    }
    auto* key = static_cast<QKeyEvent*>(event);
    const int step = key->key() == Qt::Key_Down ? 1 : key->key() == Qt::Key_Up ? -1 : 0;
    // Arrow keys can carry the keypad modifier, so it is ignored; with Shift, Ctrl or Alt the
    // arrows keep their usual meaning in the widget.
    if (step != 0 && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        // From the field the start is none, so Down enters at the highlighted row or the first.
        // From the list it is the highlighted row: Up from row 0 gives none, and moveTo then
        // returns to the field.
        const std::optional<int> from = watched == m_list ? m_model.highlighted() : std::nullopt;
        const std::optional<int> to = m_model.moved(from, step);
        // No row to enter, as with Up or an empty list: the key is left to the line edit.
        if (watched == m_search && !to) {
            return false;
        }
        moveTo(to);
        // The key is consumed, since the list would otherwise move its current row once more by
        // itself.
        return true;
    }
    // Letters typed in the list go on with the search.
    if (watched == m_list && !key->text().isEmpty() && key->text().at(0).isPrint()) {
        // This focus reason does not select the field's text, so the letter is inserted at the
        // cursor instead of replacing what was typed. Focus moves first, then a copy of the key is
        // sent; that copy passes this filter again as a key of the field and goes through.
        m_search->setFocus(Qt::OtherFocusReason);
        QKeyEvent forwarded(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                            static_cast<ushort>(key->count()));
        QCoreApplication::sendEvent(m_search, &forwarded);
        return true;
    }
    return DialogCard::eventFilter(watched, event);
}

void CustomerDialog::onChanged(const QString& text) {
    m_pendingText = text;
    m_debounce.start();
}

// The ticket is taken and the busy ring drawn before the request starts. The old list stays on
// screen until an answer is accepted.
void CustomerDialog::search(const QString& text) {
    const uint64_t ticket = m_model.begin(text);
    redraw();
    // The lambda captures nothing, because the coroutine can outlive the lambda object; what it
    // needs is passed as parameters, which live in the coroutine's frame. The QPointer turns null
    // if the dialog is destroyed during the wait.
    startScreenTask(
        m_app,
        [](QPointer<CustomerDialog> self, AppController& controller, QString query,
           uint64_t ticket) -> QCoro::Task<void> {
            std::exception_ptr error;
            QList<Partner> found;
            try {
                found = co_await controller.searchPartners(query);
            } catch (...) {
                // The error is kept rather than handled here, so success and failure both pass the
                // check that the dialog still exists.
                error = std::current_exception();
            }
            if (!self) {
                co_return;
            }
            // A late answer to an older ticket returns false and leaves the list, the error and
            // the busy state of the newer search alone.
            const bool applied = error ? self->m_model.fail(ticket, error) : self->m_model.finish(ticket, found);
            if (applied) {
                self->redraw();
            }
        }(this, m_app.appController(), text.trimmed(), ticket),
        QStringLiteral("customer search"));
}

void CustomerDialog::create() {
    startScreenTask(
        m_app,
        [](QPointer<CustomerDialog> self, AppContext& app) -> QCoro::Task<void> {
            const bool allowed = co_await PermissionGuard::ensurePermission(self, app, Perm::customerCreate);
            // The dialog may have been destroyed or taken off its route while the permission was
            // being asked, so both are checked before the form opens over it.
            if (!allowed || !self || Route::of(self) == nullptr) {
                co_return;
            }
            const std::optional<Partner> created = co_await NewCustomerForm::show(self, app);
            if (created && self) {
                // A customer just created is chosen at once and the dialog closes; if the form
                // yields none, the dialog stays open.
                self->choose(CustomerChoice{*created});
            }
        }(this, m_app),
        QStringLiteral("new customer"));
}

// The result must be stored before the route finishes, because show reads it as soon as the push
// resumes.
void CustomerDialog::choose(CustomerChoice choice) {
    *result = std::move(choice);
    if (Route* route = Route::of(this)) {
        route->finish(true);
    }
}

// Rebuilds the widgets from the model; call it after each change of the model's list, error or
// busy state.
void CustomerDialog::redraw() {
    m_busy->setVisible(m_model.busy());
    if (m_model.error()) {
        m_banner->setError(m_model.error());
    }
    m_banner->setVisible(m_model.error() != nullptr);
    m_drawing = true;
    m_list->clear();
    const Theme& theme = Theme::of(this);
    for (const Partner& partner : m_model.list()) {
        auto* item = new QListWidgetItem(m_list);
        QWidget* row = customerRow(partner, m_list);
        // A list item does not take its height from the widget set on it, so the row's height is
        // given here, with a small gap added.
        item->setSizeHint(QSize(0, row->sizeHint().height() + theme.px(2)));
        m_list->setItemWidget(item, row);
    }
    if (const std::optional<int> row = m_model.highlighted()) {
        m_list->setCurrentRow(*row);
    }
    m_drawing = false;
    // A list emptied or replaced under the keys hands them back to the field.
    if (m_list->hasFocus() && !m_model.highlighted()) {
        m_search->setFocus(Qt::OtherFocusReason);
    }
    // Visibility changes only after the focus check above: hiding a focused list would move the
    // focus first, and hasFocus would no longer tell that the keys were there.
    m_list->setVisible(!m_model.list().isEmpty());
    m_none->setVisible(m_model.list().isEmpty());
}

// An empty return means no choice was made, also when context has no navigator. A returned choice
// with no partner means the customer is to be removed.
QCoro::Task<std::optional<CustomerChoice>> CustomerDialog::show(QWidget* context, AppContext& app,
                                                                std::optional<Partner> current) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return std::nullopt;
    }
    auto* dialog = new CustomerDialog(app, std::move(current), nav);
    // Shares ownership of the result before the wait, so it can still be read when the dialog has
    // been deleted with its route.
    const std::shared_ptr<std::optional<CustomerChoice>> result = dialog->result;
    auto* route = new Route(Route::Kind::Dialog, dialog);
    route->setInitialFocus(dialog->searchField());
    co_await nav->push(route);
    std::optional<CustomerChoice> choice = *result;
    co_return choice;
}

}  // namespace corvel
