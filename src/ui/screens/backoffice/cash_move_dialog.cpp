#include "ui/screens/backoffice/cash_move_dialog.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>

#include "core/fmt.h"
#include "core/spawn.h"
#include "core/text_limits.h"
#include "data/orders/cash_move_service.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/route.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/cash_move_form.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

class CashMoveDialog : public DialogCard {
public:
    CashMoveDialog(BackofficeContext& office, const QString& symbol, QWidget* parent)
        : DialogCard(S::of(parent).t(QStringLiteral("cash.title")), parent), m_office(office), m_texts(S::of(parent)) {
        setObjectName(QStringLiteral("cashMoveDialog"));
        // Wide enough for both directions' keys with the touch mode's padding.
        setDesignWidth(480);
        // At a large zoom on a laptop the fields and the reserved error lines are taller than the window.
        setBodyScrolls();
        auto* directions = new QHBoxLayout();
        directions->setSpacing(0);
        auto* group = new QButtonGroup(this);
        const auto segment = [&](const char* key, const char* name, const QString& sign) {
            QPushButton* button = Buttons::outlined(sign + QStringLiteral("  ") + t(key), this);
            button->setObjectName(QString::fromLatin1(name));
            button->setCheckable(true);
            group->addButton(button);
            directions->addWidget(button, 1);
            return button;
        };
        m_in = segment("cash.in", "directionIn", QStringLiteral("+"));
        m_out = segment("cash.out", "directionOut", QStringLiteral("−"));
        m_in->setChecked(true);
        connect(group, &QButtonGroup::buttonToggled, this, [this] { paintDirection(); });
        body()->addLayout(directions);
        QWidget* row = BackofficeWidgets::amountRow(this, symbol, &m_amount);
        m_amount->setObjectName(QStringLiteral("amount"));
        body()->addWidget(BackofficeWidgets::labelled(t("cash.amount"), row, this));
        m_reason = new QLineEdit(this);
        m_reason->setObjectName(QStringLiteral("reason"));
        m_reason->setMaxLength(TextLimits::kCashReason);
        body()->addWidget(BackofficeWidgets::labelled(t("cash.reason"), m_reason, this));
        m_error = new ErrorBanner(this);
        m_error->setObjectName(QStringLiteral("cashError"));
        // An error must not move the fields and buttons under the cashier's finger.
        m_error->reserveLines(2);
        m_error->hide();
        body()->addWidget(m_error);
        m_cancel = addButton(ButtonKind::Text, t("common.cancel"));
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        m_confirm = addButton(ButtonKind::Filled, t("common.confirm"));
        m_confirm->setObjectName(QStringLiteral("confirmButton"));
        connect(m_cancel, &QPushButton::clicked, this, [this] { finishCard(this, {}); });
        connect(m_confirm, &QPushButton::clicked, this,
                [this] { m_office.start(submit(), QStringLiteral("cash move")); });
        connect(m_reason, &QLineEdit::returnPressed, m_confirm, &QPushButton::click);
        paintDirection();
    }

    QWidget* amountField() const { return m_amount; }

    // A move of the point of sale left in doubt (its answer lost, the till maybe started again since) is shown first
    // and asked about. A move confirmed before this is known settles it first all the same.
    void lookForDoubt() { m_office.start(findDoubt(), QStringLiteral("cash move in doubt")); }

private:
    QCoro::Task<void> findDoubt() {
        QPointer<CashMoveDialog> self = this;
        const std::optional<int64_t> cfg = m_office.appController().configId();
        if (!cfg) {
            co_return;
        }
        const std::optional<CashMoveRequest> doubt = co_await m_office.app().services().cashMoveService().inDoubt(*cfg);
        if (self && doubt && !m_busy) {
            showInDoubt(*doubt);
        }
    }

    // A move of the point of sale left in doubt: shown as it was sent, not to be changed, and asked about at once.
    void showInDoubt(const CashMoveRequest& move) {
        showMove(move);
        lockOnDoubt(true);
        m_error->setErrorKey(QStringLiteral("cash.maybe"));
        m_error->show();
        m_office.start(submit(), QStringLiteral("cash move check"));
    }

    QString t(const char* key, const TextParams& params = {}) const {
        return m_texts.t(QString::fromLatin1(key), params);
    }

    void paintDirection() { BackofficeWidgets::paintSegments({m_in, m_out}, m_in->isChecked() ? m_in : m_out); }

    void setBusy(bool busy) {
        m_busy = busy;
        m_confirm->setEnabled(!busy);
        m_cancel->setEnabled(!busy);
        if (Route* route = Route::of(this)) {
            route->setDismissible(!busy);
        }
    }

    void showMove(const CashMoveRequest& move) {
        (move.type == QLatin1String("out") ? m_out : m_in)->setChecked(true);
        m_amount->setText(Fmt::number(m_texts.languageCode(), move.amount));
        m_reason->setText(move.reason);
    }

    // A move in doubt is the one the server may hold: its fields stay as sent, and Confirm asks about it instead of
    // sending anything.
    void lockOnDoubt(bool doubt) {
        m_doubt = doubt;
        for (QWidget* field : std::initializer_list<QWidget*>{m_in, m_out, m_amount, m_reason}) {
            field->setEnabled(!doubt);
        }
        m_confirm->setText(t(doubt ? "cash.check" : "common.confirm"));
    }

    // Tells what the server's word, or the want of it, means for the move; true when the dialog is done.
    bool tell(const CashMoveOutcome& outcome) {
        switch (outcome.act.state) {
            case ServerAct::State::done:
                return true;
            case ServerAct::State::notDone:
                lockOnDoubt(false);
                if (outcome.act.failure) {
                    m_error->setError(std::make_exception_ptr(*outcome.act.failure));
                } else {
                    // Asked about, the server does not hold the move and no send of it can still land.
                    showMove(outcome.request);
                    m_error->setErrorKey(QStringLiteral("cash.not_done"));
                }
                m_error->show();
                return false;
            case ServerAct::State::maybe:
                break;
        }
        showMove(outcome.request);
        lockOnDoubt(true);
        if (outcome.conclusiveFrom) {
            m_error->setErrorKey(
                t("cash.still_running", {{QStringLiteral("time"), Fmt::time(*outcome.conclusiveFrom)}}));
        } else {
            m_error->setErrorKey(QStringLiteral("cash.maybe"));
        }
        m_error->show();
        return false;
    }

    QCoro::Task<void> submit() {
        if (m_busy) {
            co_return;
        }
        if (m_doubt) {
            co_await check();
            co_return;
        }
        const std::optional<CashMoveForm> form = CashMoveForm::read(m_amount->text(), m_reason->text());
        if (!form) {
            m_error->setErrorKey(QStringLiteral("cash.err_invalid"));
            m_error->show();
            // The field to correct: the amount unless it reads as above 0, else the reason.
            const std::optional<double> amount = Fmt::parseNumber(m_amount->text());
            InView::revealSoon(m_error, amount && *amount > 0 ? m_reason : m_amount);
            co_return;
        }
        QPointer<CashMoveDialog> self = this;
        // Closing now would let the move be typed and sent again while the first one may already stand.
        setBusy(true);
        const QString type = m_out->isChecked() ? QStringLiteral("out") : QStringLiteral("in");
        std::exception_ptr failure;
        CashMoveOutcome outcome;
        try {
            outcome = co_await m_office.appController().cashMove(type, form->reason, form->amount);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        setBusy(false);
        if (failure) {
            m_error->setError(failure);
            m_error->show();
            co_return;
        }
        if (outcome.earlier && outcome.act.state == ServerAct::State::done) {
            // An earlier move in doubt turned out recorded; the one typed was not sent and is still on screen.
            m_error->setErrorKey(QStringLiteral("cash.earlier_done_unsent"));
            m_error->show();
            co_return;
        }
        if (tell(outcome)) {
            finish(outcome);
        }
    }

    // Asks the server about the move in doubt, by its uuid; nothing is sent again.
    QCoro::Task<void> check() {
        QPointer<CashMoveDialog> self = this;
        setBusy(true);
        std::exception_ptr failure;
        std::optional<CashMoveOutcome> outcome;
        try {
            outcome = co_await m_office.appController().settleCashMove();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self) {
            co_return;
        }
        setBusy(false);
        if (failure) {
            // Not asked (offline): still maybe, and said so.
            m_error->setErrorKey(QStringLiteral("cash.maybe"));
            m_error->show();
            co_return;
        }
        if (!outcome) {
            // Settled meanwhile (another check): nothing left in doubt.
            lockOnDoubt(false);
            m_error->hide();
            co_return;
        }
        if (tell(*outcome)) {
            finish(*outcome);
        }
    }

    void finish(const CashMoveOutcome&) {
        QWidget* messages = Navigator::of(this);
        finishCard(this, true);
        // A move settled by asking is the one shown in doubt, not one just typed.
        showToast(messages, t(m_doubt ? "cash.earlier_done" : "cash.done"));
    }

    BackofficeContext& m_office;
    S m_texts;
    QPushButton* m_in = nullptr;
    QPushButton* m_out = nullptr;
    QLineEdit* m_amount = nullptr;
    QLineEdit* m_reason = nullptr;
    ErrorBanner* m_error = nullptr;
    QPushButton* m_confirm = nullptr;
    QPushButton* m_cancel = nullptr;
    bool m_busy = false;
    bool m_doubt = false;
};

}  // namespace

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCashMoveDialog(QWidget* context, BackofficeContext& office) {
    const S texts = S::of(context);
    const AppState::BootPtr boot = office.appState().boot();
    if (!boot || !boot->user().canCashMove()) {
        const QString title = texts.t(QStringLiteral("cash.title"));
        const QString message = texts.t(QStringLiteral("err.api.CASH_MOVE_FORBIDDEN"));
        co_await infoDialog(context, title, message);
        co_return;
    }
    auto* dialog = new CashMoveDialog(office, boot->currency().symbol, Navigator::of(context));
    dialog->lookForDoubt();
    co_await openCard(context, dialog, dialog->amountField(), QVariant());
}

}  // namespace corvel
