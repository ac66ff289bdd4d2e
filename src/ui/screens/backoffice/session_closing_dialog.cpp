#include "ui/screens/backoffice/session_closing_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <map>

#include "core/app_exception.h"
#include "core/fmt.h"
#include "core/spawn.h"
#include "core/text_limits.h"
#include "data/orders/cash_move_service.h"
#include "l10n/s.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/app_settings.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/plain_text_cap.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/route.h"
#include "ui/controls/status_chip.h"
#include "ui/screens/backoffice/backoffice_context.h"
#include "ui/screens/backoffice/backoffice_widgets.h"
#include "ui/screens/backoffice/card_route.h"
#include "ui/screens/backoffice/closing_form.h"
#include "ui/screens/common/role_requirement.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QCoro::Task<void> printReport(BackofficeContext::ReportPrinter printer, bool details, int64_t sessionId) {
    co_await printer(details, sessionId);
}

QString jsonText(const Json& answer, const char* key) {
    const auto it = answer.find(key);
    return it != answer.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

class ClosingDialog : public DialogCard {
public:
    ClosingDialog(BackofficeContext& office, ClosingForm form, CurrencyInfo currency, QList<PendingOrder> refused,
                  bool cashMoveInDoubt, QWidget* parent)
        : DialogCard(S::of(parent).t(QStringLiteral("close.title")), parent),
          m_office(office),
          m_form(std::move(form)),
          m_currency(std::move(currency)),
          m_refused(std::move(refused)),
          m_cashMoveInDoubt(cashMoveInDoubt),
          m_texts(S::of(parent)) {
        setObjectName(QStringLiteral("closingDialog"));
        // Wide enough that a message told after a close (three lines in Arabic at 520) leaves the counted cash its
        // room on a small till at a large zoom.
        setDesignWidth(600);
        build();
    }

    QWidget* firstField() const { return m_counted != nullptr ? static_cast<QWidget*>(m_counted) : m_notes; }

private:
    // Isolated: the lines put amounts after a name, which in Arabic would otherwise turn "200,00 DH" around.
    QString money(double amount) const { return Fmt::isolated(Fmt::money(amount, m_currency, m_texts.languageCode())); }
    QString t(const char* key, const TextParams& params = {}) const {
        return m_texts.t(QString::fromLatin1(key), params);
    }

    void build() {
        const ClosingFigures& figures = m_form.figures();
        const Theme& theme = Theme::of(this);
        const QString symbol = m_currency.symbol;
        auto* content = new QWidget();
        m_column = new QVBoxLayout(content);
        m_column->setContentsMargins(0, 0, 0, 0);  // the scroll area keeps a gutter for its bar
        m_column->setSpacing(theme.px(10));

        auto* summary = new QHBoxLayout();
        auto* icon = new QLabel(this);
        icon->setPixmap(IconSet::icon(Icon::Receipt, theme.scheme.onSurfaceVariant).pixmap(theme.px(22)));
        summary->addWidget(icon);
        auto* count = BackofficeWidgets::label(
            t("close.orders", {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(figures.orderCount)}}), this);
        count->setObjectName(QStringLiteral("orderCount"));
        summary->addWidget(count, 1);
        auto* total = BackofficeWidgets::label(money(figures.ordersTotal), this, "body", true);
        total->setObjectName(QStringLiteral("ordersTotal"));
        summary->addWidget(total);
        m_column->addLayout(summary);
        // The payments below are what was collected: the orders' total and the cash rounding, told apart as the
        // X and Z reports tell them, so the figures on screen add up.
        const AppState::BootPtr boot = m_office.appState().boot();
        const double cashStep = boot && boot->config().cashRoundingEnabled() && boot->cashRoundingDef()
                                    ? boot->cashRoundingDef()->rounding
                                    : 0.0;
        if (const std::optional<double> rounding = figures.rounding(m_currency.rounding, cashStep)) {
            auto* row = new QHBoxLayout();
            row->addSpacing(theme.px(22));
            row->addWidget(BackofficeWidgets::label(t("report.rounding_total"), this), 1);
            auto* amount = BackofficeWidgets::label(money(*rounding), this);
            amount->setObjectName(QStringLiteral("cashRounding"));
            row->addWidget(amount);
            m_column->addLayout(row);
        }

        if (figures.draftCount > 0) {
            auto* chip = new StatusChip(
                t("close.drafts", {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(figures.draftCount)}}),
                StatusColors::danger(), Icon::Warning, false, this);
            chip->setObjectName(QStringLiteral("draftChip"));
            m_column->addWidget(chip, 0, Qt::AlignLeading);
        }

        if (!m_refused.isEmpty()) {
            // Sales the server refused are in the drawer but in none of the figures below: the cashier sees which
            // before the count, and corrects them from the orders or closes knowing.
            auto* chip = new StatusChip(
                t("close.refused", {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(m_refused.size())}}),
                StatusColors::danger(), Icon::Warning, false, this);
            chip->setObjectName(QStringLiteral("refusedChip"));
            m_column->addWidget(chip, 0, Qt::AlignLeading);
            for (const PendingOrder& order : m_refused) {
                QString line = Fmt::isolated(order.reference) + QStringLiteral(" : ") + money(order.total);
                if (order.lastError && !order.lastError->isEmpty()) {
                    line += QStringLiteral(" — ") + order.lastError->left(120);
                }
                auto* row = BackofficeWidgets::label(line, this);
                row->setObjectName(QStringLiteral("refusedSale"));
                row->setWordWrap(true);
                m_column->addWidget(row);
            }
        }

        if (m_cashMoveInDoubt) {
            // Odoo may hold the move or not: the expected cash below may be without it.
            auto* chip =
                new StatusChip(t("close.cash_move_in_doubt"), StatusColors::danger(), Icon::Warning, false, this);
            chip->setObjectName(QStringLiteral("cashMoveInDoubtChip"));
            m_column->addWidget(chip, 0, Qt::AlignLeading);
        }

        if (figures.cash) {
            const ClosingFigures::Cash& cash = *figures.cash;
            m_column->addWidget(BackofficeWidgets::divider(this));
            m_column->addWidget(BackofficeWidgets::label(cash.name, this, "title"));
            const auto line = [this](const QString& name, double amount, bool bold = false) {
                m_column->addWidget(
                    BackofficeWidgets::label(name + QStringLiteral(": ") + money(amount), this, "body", bold));
            };
            line(t("close.opening"), cash.opening);
            line(t("close.cash_payments"), cash.payments);
            for (const ClosingFigures::Move& move : cash.moves) {
                line(move.name, move.amount);
            }
            line(t("close.expected"), cash.expected, true);
            if (m_form.countsCash()) {
                QWidget* row = BackofficeWidgets::amountRow(this, symbol, &m_counted);
                m_counted->setObjectName(QStringLiteral("countedCash"));
                m_counted->setText(m_form.cashStartText());
                m_column->addWidget(BackofficeWidgets::labelled(t("close.counted"), row, this));
            }
        }

        const std::map<QString, QString> starts = m_form.bankStartTexts();
        for (const ClosingFigures::Method& method : figures.methods) {
            m_column->addWidget(BackofficeWidgets::divider(this));
            m_column->addWidget(BackofficeWidgets::label(
                method.name + QStringLiteral(" (") + method.number + QStringLiteral(") : ") + money(method.amount),
                this));
            if (method.isBank()) {
                QLineEdit* field = nullptr;
                QWidget* row = BackofficeWidgets::amountRow(this, symbol, &field);
                field->setObjectName(QStringLiteral("bank_") + method.idText());
                field->setText(starts.at(method.idText()));
                m_column->addWidget(BackofficeWidgets::labelled(t("close.counted"), row, this));
                m_bank[method.idText()] = field;
            }
        }

        m_notes = new QPlainTextEdit(this);
        m_notes->setObjectName(QStringLiteral("notes"));
        connect(m_notes, &QPlainTextEdit::textChanged, m_notes,
                [this] { capPlainText(m_notes, TextLimits::kSessionNote); });
        m_notes->setFixedHeight(m_notes->fontMetrics().lineSpacing() * 2 + theme.px(20));
        m_column->addWidget(BackofficeWidgets::labelled(t("session.notes"), m_notes, this));
        // Long lists of methods scroll inside the card instead of pushing the buttons off the window.
        m_scroll = BackofficeWidgets::scroll(this, content);
        const Navigator* nav = Navigator::of(parentWidget());
        m_room = nav != nullptr ? nav->height() - theme.px(260) : theme.px(520);
        body()->addWidget(m_scroll, 1);
        PrimaryControl::declare(firstField());

        m_error = new ErrorBanner(this);
        m_error->setObjectName(QStringLiteral("closingError"));
        m_error->hide();
        body()->addWidget(m_error);
        // A message shown under the counts takes its room from them, never lies over them.
        m_error->installEventFilter(this);
        if (QLabel* text = m_error->findChild<QLabel*>(QStringLiteral("errorText"))) {
            text->installEventFilter(this);
        }
        fitScroll();

        m_cancel = addButton(ButtonKind::Text, t("common.cancel"));
        m_cancel->setObjectName(QStringLiteral("cancelButton"));
        Route::markEscapeKey(m_cancel);
        m_close = addButton(ButtonKind::Filled, t("close.do_close"));
        m_close->setObjectName(QStringLiteral("closeButton"));
        Buttons::setDanger(m_close, true);
        connect(m_cancel, &QPushButton::clicked, this, [this] { finishCard(this, {}); });
        connect(m_close, &QPushButton::clicked, this,
                [this] { m_office.start(submit(), QStringLiteral("close session")); });
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool message = watched == m_error || (watched->parent() == m_error && event->type() == QEvent::Resize);
        if (message &&
            (event->type() == QEvent::Show || event->type() == QEvent::Hide || event->type() == QEvent::Resize)) {
            fitScroll();
        }
        return DialogCard::eventFilter(watched, event);
    }

    void fitScroll() {
        const Theme& theme = Theme::of(this);
        int message = 0;
        if (m_error->isVisibleTo(this)) {
            // At the width it has once laid out: a wider guess counts fewer lines than an Arabic message takes.
            message = m_error->heightForWidth(m_error->width() > 0 ? std::min(m_error->width(), m_scroll->width())
                                                                   : m_scroll->width());
            message = message > 0 ? message : m_error->sizeHint().height();
            // The text as it wraps at its own width, which the banner's measure at its width can undercount (an
            // Arabic line is taller than the banner's guess).
            if (auto* text = m_error->findChild<QLabel*>(QStringLiteral("errorText"));
                text != nullptr && text->width() > 0 && m_error->layout() != nullptr) {
                const QMargins margins = m_error->layout()->contentsMargins();
                const int lines = text->heightForWidth(text->width());
                message = std::max(message, lines + margins.top() + margins.bottom());
                // The text's own least too: the banner's row gave it a dozen pixels less than its second Arabic line
                // takes at a large zoom, whatever the banner's height.
                if (lines > 0 && text->minimumHeight() != lines) {
                    text->setMinimumHeight(lines);
                }
            }
            // Its whole height as its least: a short card takes the room from the counts, never from the message.
            if (m_error->minimumHeight() != message) {
                m_error->setMinimumHeight(message);
            }
            message += body()->spacing();
        }
        const int wanted = m_scroll->widget() != nullptr ? m_scroll->widget()->sizeHint().height() : 0;
        // The counts give way down to their first field, which stays in view (its label scrolls): a message that
        // takes more of a short window (a small till at a large zoom) is read whole above the buttons, never under
        // them.
        QWidget* first = firstField();
        const int least = first != nullptr ? first->sizeHint().height() + theme.px(4) : theme.px(160);
        m_scroll->setMinimumHeight(std::max(std::min(theme.px(160), least), std::min(wanted, m_room - message)));
        // The field the cashier types in stays in view as the counts give way.
        if (first != nullptr && message > 0) {
            QTimer::singleShot(0, m_scroll, [scroll = m_scroll, first] { scroll->ensureWidgetVisible(first); });
        }
    }

    void setBusy(bool busy) {
        m_busy = busy;
        m_cancel->setEnabled(!busy);
        m_close->setEnabled(!busy);
    }
    // The count the cashier must correct: the cash counted, else the first bank count that does not read.
    QWidget* unreadableCount() const {
        if (m_counted != nullptr && m_form.countsCash() && !Fmt::parseNumber(m_counted->text())) {
            return m_counted;
        }
        for (const auto& [id, field] : m_bank) {
            if (!field->text().trimmed().isEmpty() && !Fmt::parseNumber(field->text())) {
                return field;
            }
        }
        return nullptr;
    }
    void showError(const QString& keyOrText) {
        m_error->setErrorKey(keyOrText);
        m_error->show();
    }
    void showError(const std::exception_ptr& error) {
        m_error->setError(error);
        m_error->show();
    }

    QCoro::Task<void> submit() {
        if (m_busy) {
            co_return;
        }
        QPointer<ClosingDialog> self = this;
        std::map<QString, QString> bankTexts;
        for (const auto& [id, field] : m_bank) {
            bankTexts[id] = field->text();
        }
        const auto read = m_form.read(m_counted != nullptr ? m_counted->text() : QString(), bankTexts);
        if (const QString* error = std::get_if<QString>(&read)) {
            showError(*error);
            InView::revealSoon(m_error, unreadableCount());
            co_return;
        }
        const ClosingForm::Counts counts = std::get<ClosingForm::Counts>(read);
        // Named first: GCC 12 may destroy a temporary built inside a co_await expression twice.
        const QString title = t("close.title");
        const QString message = m_refused.isEmpty()
                                    ? t("close.confirm")
                                    : t("close.confirm_refused",
                                        {{QStringLiteral("count"), QVariant::fromValue<qlonglong>(m_refused.size())}}) +
                                          QLatin1Char(' ') + t("close.confirm");
        ConfirmOptions options;
        options.confirmLabel = t("close.do_close");
        options.danger = true;
        const bool confirmed = co_await confirmDialog(this, title, message, options);
        if (!self || !confirmed) {
            co_return;
        }
        setBusy(true);
        m_error->hide();
        const AppState& state = m_office.appState();
        const std::optional<int64_t> sessionId =
            state.session() ? std::optional<int64_t>(state.session()->id()) : std::nullopt;
        const QString reportMode = m_office.settings().sessionReport();
        std::optional<BackofficeContext::ReportPrinter> printer;
        if (reportMode != QLatin1String("none")) {
            printer = m_office.sessionReportPrinter(this);
        }
        // The close moves the application to the session screen, which deletes this dialog and the sale screen
        // with its back-office context before the answer: nothing of them is used after the wait.
        AppController& controller = m_office.appController();
        const BackofficeContext::Launcher launch = m_office.launcher();
        const QString notes = TextLimits::cappedNote(m_notes->toPlainText(), TextLimits::kSessionNote);
        ServerAct answer;
        try {
            answer = co_await controller.closeSession(counts.countedCash, notes, counts.bankDifferences);
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            if (self) {
                showError(failure);
                setBusy(false);
            }
            co_return;
        }
        const bool closed = answer.state == ServerAct::State::done;
        // The close moved the application to the session screen, which may have closed this dialog already: the
        // report of a closed session prints in any case (the printer needs nothing of the dialog).
        if (closed && printer && sessionId) {
            launch(printReport(*printer, reportMode == QLatin1String("detailed"), *sessionId),
                   QStringLiteral("session report"));
        }
        if (!self) {
            co_return;
        }
        if (closed) {
            finishCard(this, true);
            co_return;
        }
        setBusy(false);
        if (answer.state == ServerAct::State::maybe) {
            // Not a failure: the session may be closed. Closing again is harmless (a closed session is told so).
            showError(QStringLiteral("close.maybe"));
            co_return;
        }
        if (answer.failure) {
            // Refused in the module's words; or a close whose answer was lost, and the server shows it still open.
            if (ServerAct::provesNothingDone(*answer.failure)) {
                showError(std::make_exception_ptr(*answer.failure));
            } else {
                showError(QStringLiteral("close.not_done"));
            }
            co_return;
        }
        const Json refused = answer.record.value_or(Json::object());
        QString refusal = jsonText(refused, "message");
        if (refusal.isEmpty()) {
            refusal = jsonText(refused, "title");
        }
        showError(refusal.isEmpty() ? QStringLiteral("close.failed") : refusal);
    }

    BackofficeContext& m_office;
    ClosingForm m_form;
    CurrencyInfo m_currency;
    QList<PendingOrder> m_refused;
    bool m_cashMoveInDoubt = false;
    S m_texts;
    QLineEdit* m_counted = nullptr;
    std::map<QString, QLineEdit*> m_bank;
    QVBoxLayout* m_column = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QScrollArea* m_scroll = nullptr;
    int m_room = 0;
    ErrorBanner* m_error = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_close = nullptr;
    bool m_busy = false;
};

}  // namespace

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> openClosingDialog(QWidget* context, BackofficeContext& office, ClosingFigures figures,
                                    QList<PendingOrder> refused, bool cashMoveInDoubt) {
    const AppState::BootPtr boot = office.appState().boot();
    if (!boot) {
        co_return;
    }
    auto* dialog =
        new ClosingDialog(office, ClosingForm(std::move(figures), boot->config().cashControl(), boot->currency()),
                          boot->currency(), std::move(refused), cashMoveInDoubt, Navigator::of(context));
    // A tap outside must not throw away the counts; Escape goes through the cancel key.
    std::function<void(Route*)> undismissible = [](Route* route) { route->setDismissible(false); };
    co_await openCard(context, dialog, dialog->firstField(), QVariant(), std::move(undismissible));
}

// office by reference on purpose: whoever starts the flow holds the context until the flow ends.
QCoro::Task<void> showCloseSessionDialog(QWidget* context, BackofficeContext& office) {
    QPointer<QWidget> screen = context;
    const S texts = S::of(context);
    const QString title = texts.t(QStringLiteral("close.title"));
    const AppState::BootPtr boot = office.appState().boot();
    if (!boot) {
        co_return;
    }
    if (const std::optional<QString> refusal =
            RoleRequirement::refusal(RoleRequirement::Action::closeSession, office.appState())) {
        co_await infoDialog(context, title, texts.t(*refusal));
        co_return;
    }
    Json data;
    QList<PendingOrder> refused;
    bool cashMoveInDoubt = false;
    std::exception_ptr failure;
    try {
        co_await office.appController().flushOrders();
        // A cash move left in doubt is asked about first: the server's figures count it once it says it holds it.
        const std::optional<CashMoveOutcome> move = co_await office.appController().settleCashMove();
        cashMoveInDoubt = move && move->act.state == ServerAct::State::maybe;
        data = co_await office.appController().closingData();
        refused = co_await office.appController().refusedSalesOfSession();
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (screen) {
            co_await infoDialog(screen, title, texts.error(failure));
        }
        co_return;
    }
    if (!screen) {
        co_return;
    }
    co_await openClosingDialog(screen, office, ClosingFigures::fromJson(data), std::move(refused), cashMoveInDoubt);
}

}  // namespace corvel
