/*
 * Lists the held sales and lets the cashier resume or delete one by mouse or keyboard. The
 * constructor listens to PosController, and rebuild() lays out new rows from each state the
 * listener is handed. A row knows its sale only by index, so resume() and deleteRow() check that
 * index against the current list and pass the sale's id on to the controller. Resuming finishes
 * the dialog's route, while deleting leaves it open. showHeldOrdersDialog() pushes the dialog on
 * the navigator and waits for that route.
 */
#include "ui/screens/pos/held_orders_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "core/fmt.h"
#include "core/spawn.h"
#include "l10n/s.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/pos_controller.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/common/permission_guard.h"
#include "ui/screens/pos/held_orders_view.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// A row that resumes its sale when clicked anywhere but on its bin.
class HeldRow : public QFrame {
public:
    HeldRow(std::function<void()> onClick, QWidget* parent) : QFrame(parent), m_onClick(std::move(onClick)) {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QFrame::mouseReleaseEvent(event);
        // The release comes to the widget that took the press even when the pointer has left it,
        // so dragging off the row before letting go calls the click off. The bin is a button and
        // accepts its own left clicks, so they do not come up here.
        if (rect().contains(event->position().toPoint())) {
            m_onClick();
        }
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

HeldOrdersDialog::HeldOrdersDialog(AppContext& context, QWidget* parent)
    : DialogCard(TrContext::tr(parent, QStringLiteral("pos.held_title")), parent), m_context(context) {
    setObjectName(QStringLiteral("heldOrdersDialog"));
    // The dialog itself holds the keyboard focus, while the list, the close button and the bins
    // refuse it. Were one of them to take it, Enter and the digits might not reach
    // keyPressEvent().
    setFocusPolicy(Qt::StrongFocus);
    const Theme& theme = Theme::of(parent);
    setDesignWidth(600);
    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // As tall as eleven rows when the window has the room; a short window (a large zoom) takes rows off the list,
    // never from the key hint under it.
    m_scroll->setFixedWidth(theme.px(560));
    m_scroll->setMinimumHeight(theme.px(120));
    m_scroll->setMaximumHeight(theme.px(420));
    m_scroll->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    m_scroll->setFocusPolicy(Qt::NoFocus);
    body()->addWidget(m_scroll);

    auto* keys = new QLabel(TrContext::tr(parent, QStringLiteral("pos.held_keys")), this);
    keys->setProperty("role", QStringLiteral("caption"));
    body()->addWidget(keys);
    QPushButton* close = addButton(ButtonKind::Text, TrContext::tr(parent, QStringLiteral("common.close")));
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFocusPolicy(Qt::NoFocus);
    connect(close, &QPushButton::clicked, this, [this] {
        // Closing goes through the route, so whoever awaits showHeldOrdersDialog() goes on;
        // outside a route the button does nothing.
        if (Route* route = Route::of(this)) {
            route->cancel();
        }
    });
    m_context.posController().listen(
        this, [this](const PosState*, const PosState& next) { rebuild(next); }, true);
}

int HeldOrdersDialog::rowCount() const {
    // Counts the controller's list, not the widgets, so a key press is checked against the same
    // list resume() reads.
    return static_cast<int>(m_context.posController().state().held().size());
}

// Builds the new rows completely before the old ones are taken out. All rows are made anew each
// time, because adding or removing a sale shifts the indexes, badges and object names of those
// after it.
void HeldOrdersDialog::rebuild(const PosState& state) {
    const Theme& theme = Theme::of(this);
    auto* rows = new QWidget();
    auto* column = new QVBoxLayout(rows);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const auto& held = state.held();
    if (held.empty()) {
        auto* none = new QLabel(TrContext::tr(this, QStringLiteral("pos.held_none")), rows);
        none->setObjectName(QStringLiteral("heldNone"));
        none->setAlignment(Qt::AlignCenter);
        none->setProperty("role", QStringLiteral("body"));
        column->addWidget(none, 1);
        // Only the empty text asks for room: a set minimum would override the rows' own and squeeze them.
        rows->setMinimumHeight(theme.px(100));
    } else {
        for (int i = 0; i < static_cast<int>(held.size()); ++i) {
            if (i > 0) {
                auto* divider = new QFrame(rows);
                divider->setFixedHeight(1);
                divider->setStyleSheet(QStringLiteral("background: %1;").arg(theme.scheme.outlineVariant.name()));
                column->addWidget(divider);
            }
            column->addWidget(row(i, state));
        }
        // Takes up the spare height, so a few rows stay at the top at their own height instead of
        // spreading over the list.
        column->addStretch(1);
    }
    // A click on a row resumes its sale, which rebuilds the rows from inside that row's own mouse event: the old
    // rows may only go once the event is over.
    if (QWidget* previous = m_scroll->takeWidget()) {
        previous->hide();
        previous->deleteLater();
    }
    // The scroll area becomes the owner of rows, which was made without a parent.
    m_scroll->setWidget(rows);
    m_rows = rows;
}

// Builds the row for the sale at index, without a parent until rebuild() adds it to the column.
// The click handlers keep the index and not held, which refers into a state that may be gone by
// the time of the click.
QWidget* HeldOrdersDialog::row(int index, const PosState& state) {
    const Theme& theme = Theme::of(this);
    const HeldOrder& held = state.held()[static_cast<size_t>(index)];
    const QString language = S::of(this).languageCode();
    auto* frame = new HeldRow([this, index] { resume(index); }, nullptr);
    frame->setObjectName(QStringLiteral("heldRow%1").arg(index));
    auto* line = new QHBoxLayout(frame);
    line->setContentsMargins(theme.px(8), theme.px(8), theme.px(8), theme.px(8));
    line->setSpacing(theme.px(12));

    auto* badge = new QLabel(HeldOrdersView::badge(index), frame);
    badge->setObjectName(QStringLiteral("heldBadge"));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(theme.px(32), theme.px(32));
    badge->setFont(theme.fontAt(15, 700));
    // The radius is half the badge's side, 16 of 32, which makes it a circle.
    badge->setStyleSheet(QStringLiteral("background: %1; color: %2; border-radius: %3px;")
                             .arg(theme.scheme.primaryContainer.name(), theme.scheme.onPrimaryContainer.name())
                             .arg(theme.px(16)));
    line->addWidget(badge);

    auto* texts = new QVBoxLayout();
    texts->setSpacing(theme.px(2));
    // Labels and details keep to the start side whatever script they begin with.
    const Qt::Alignment start =
        Qt::AlignAbsolute | Qt::AlignVCenter | (layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
    auto* label = new QLabel(held.label(), frame);
    label->setFont(theme.fontAt(16, 600));
    // start already names the side for this layout direction; AlignAbsolute in it stops Qt from
    // mirroring it a second time.
    label->setAlignment(start);
    QStringList details{
        Fmt::dateTime(held.createdAt()),
        TrContext::tr(this, QStringLiteral("pos.held_lines"),
                      {{QStringLiteral("count"), Fmt::isolated(Fmt::qty(held.itemCount(), language))}})};
    // A missing and an empty name are both left out, so the joined line never ends in a bare
    // separator.
    if (const auto name = held.partnerName(); name && !name->isEmpty()) {
        details << *name;
    }
    auto* detail = new QLabel(details.join(QStringLiteral(" · ")), frame);
    detail->setProperty("role", QStringLiteral("caption"));
    detail->setAlignment(start);
    texts->addWidget(label);
    texts->addWidget(detail);

    // The currency comes from boot; without it the amounts below are shown as plain numbers.
    const auto& boot = m_context.appController().state().boot();
    // A sale set aside with a card payment the terminal holds says so: it ends only as a sale, never deleted.
    for (const PaymentLine& card : PosController::heldCardPayments(held)) {
        const QString amount =
            boot ? Fmt::money(card.amount, boot->currency(), language) : Fmt::number(language, card.amount);
        auto* kept = new QLabel(TrContext::tr(this,
                                              card.approved ? QStringLiteral("pos.card_payment_approved")
                                                            : QStringLiteral("pos.card_payment_pending"),
                                              {{QStringLiteral("amount"), Fmt::isolated(amount)}}),
                                frame);
        kept->setObjectName(QStringLiteral("heldCardPayment"));
        kept->setProperty("role", QStringLiteral("caption"));
        kept->setAlignment(start);
        kept->setWordWrap(true);
        kept->setStyleSheet(QStringLiteral("color: %1;").arg(StatusColors::warning().name()));
        texts->addWidget(kept);
    }
    line->addLayout(texts, 1);

    auto* total = new QLabel(
        boot ? Fmt::money(held.total(), boot->currency(), language) : Fmt::number(language, held.total()), frame);
    total->setFont(theme.fontAt(17, 700));
    line->addWidget(total);

    // An icon key of the theme: a fingertip in touch mode (a plain flat button is only as high as its icon).
    QPushButton* remove = IconButtons::make(Icon::Trash, TrContext::tr(this, QStringLiteral("pos.held_delete")), frame);
    remove->setObjectName(QStringLiteral("heldDelete"));
    remove->setFocusPolicy(Qt::NoFocus);
    // In the error colour: it throws the sale away.
    remove->setIcon(IconSet::icon(Icon::Trash, theme.scheme.error, theme.direction()));
    // deleteRow() is a coroutine that outlives the click, as it waits for the permission and the
    // confirmation, so its task is handed to spawn() with a name and the logger.
    connect(remove, &QPushButton::clicked, this, [this, index] {
        spawn(deleteRow(index), QStringLiteral("Delete held sale"), m_context.services().logger());
    });
    line->addWidget(remove);
    return frame;
}

void HeldOrdersDialog::resume(int index) {
    const auto& held = m_context.posController().state().held();
    // The index may come from a row or a key press that no longer matches the list; one out of
    // range does nothing and leaves the dialog open.
    if (index < 0 || index >= static_cast<int>(held.size())) {
        return;
    }
    // Recalling changes the held list, so held is not to be read after this call.
    m_context.posController().recall(held[static_cast<size_t>(index)].id());
    if (Route* route = Route::of(this)) {
        route->finish(true);
    }
}

// The checks run from the one that needs no answer to the one that asks: card payment, permission,
// confirmation. Each may end the task with the sale untouched.
QCoro::Task<void> HeldOrdersDialog::deleteRow(int index) {
    // The dialog can be destroyed while this coroutine waits. self then turns null, and app stays
    // usable without going through the dialog's members.
    QPointer<HeldOrdersDialog> self = this;
    AppContext& app = m_context;
    const auto& held = app.posController().state().held();
    if (index < 0 || index >= static_cast<int>(held.size())) {
        co_return;
    }
    // Copied before the first wait, since the list can change meanwhile: if sale 0 goes while the
    // question for index 2 is open, the sale moves to index 1, but its id still names it.
    const QString id = held[static_cast<size_t>(index)].id();
    if (!PosController::heldCardPayments(held[static_cast<size_t>(index)]).empty()) {
        // Refused before any question: the sale keeps a card payment the terminal holds.
        showToast(this,
                  TrContext::tr(this, QStringLiteral("pos.msg_held_card_kept"),
                                {{QStringLiteral("label"), Fmt::isolated(held[static_cast<size_t>(index)].label())}}),
                  false, true);
        co_return;
    }
    // Deleting a parked sale throws it away like clearing the cart: the same permission.
    const bool allowed =
        co_await PermissionGuard::ensurePermission(this, app, PosController::permissionForDeleteHeld());
    // self has to be tested after each wait and before this is used again, as the texts and the
    // confirmation below do.
    if (!allowed || !self) {
        co_return;
    }
    ConfirmOptions options;
    options.danger = true;
    const QString title = TrContext::tr(this, QStringLiteral("pos.held_delete"));
    const QString message = TrContext::tr(this, QStringLiteral("pos.held_delete_confirm"));
    const bool confirmed = co_await confirmDialog(this, title, message, options);
    if (confirmed && self) {
        app.posController().deleteHeld(id);
        // Brings the focus back to the dialog after the confirmation, so that digits and Enter go
        // on working on the remaining rows.
        self->setFocus(Qt::OtherFocusReason);
    }
}

void HeldOrdersDialog::keyPressEvent(QKeyEvent* event) {
    // Qt reports the main Enter as Key_Return and the keypad's as Key_Enter; the keypad's resumes
    // nothing here and goes on to DialogCard.
    const bool enter = event->key() == Qt::Key_Return && !(event->modifiers() & Qt::KeypadModifier);
    // text() is the character typed, so a digit from the keypad counts like one from the top row.
    // A digit beyond the last row gives no index and falls through to DialogCard.
    if (const auto index = HeldOrdersView::rowForKey(event->text(), enter, rowCount())) {
        resume(*index);
        event->accept();
        return;
    }
    DialogCard::keyPressEvent(event);
}

QCoro::Task<void> showHeldOrdersDialog(QWidget* context, AppContext& app) {
    Navigator* nav = Navigator::of(context);
    // Without a navigator around context no dialog is made, and the task completes at once.
    if (nav == nullptr) {
        co_return;
    }
    auto* dialog = new HeldOrdersDialog(app, nav);
    auto* route = new Route(Route::Kind::Dialog, dialog);
    // Focus starts on the dialog itself, so the first key pressed can already pick a row.
    route->setInitialFocus(dialog);
    co_await nav->push(route);
}

}  // namespace corvel
