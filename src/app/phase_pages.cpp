#include "app/phase_pages.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/busy_indicator.h"
#include "app/placeholder_page.h"
#include "core/domain_policy.h"
#include "core/fmt.h"
#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"

namespace corvel {

namespace {

QString tr(const QWidget* at, const char* key, const TextParams& params = {}) {
    return TrContext::tr(at, QString::fromLatin1(key), params);
}

PlaceholderPage* page(AppContext& context, QWidget* parent, const char* titleKey) {
    auto* result = new PlaceholderPage(QString(), context.services().logger(), parent);
    // The title is read in the language of the page's own place in the window.
    result->findChild<QLabel*>(QStringLiteral("placeholderTitle"))->setText(tr(parent, titleKey));
    return result;
}

// Shows the controller's error on the page while the page lives, and keeps the buttons off while the controller
// is busy.
void followError(AppContext& context, PlaceholderPage* target) {
    AppController& controller = context.appController();
    controller.listen(
        target,
        [target](const AppState* previous, const AppState& next) {
            target->setElsewhereBusy(next.busy());
            if (previous && previous->error() == next.error()) {
                return;
            }
            if (next.error() && *next.error()) {
                target->showError(*next.error());
            } else {
                target->clearError();
            }
        },
        true);
}

// Shows why a PIN was refused.
void showRefusal(PlaceholderPage* target, const PinRefusal& refusal) {
    if (const QString* key = std::get_if<QString>(&refusal)) {
        target->showErrorKey(*key);
    } else {
        target->showError(std::make_exception_ptr(std::get<AppException>(refusal)));
    }
}

// Logs an employee in with the PIN typed in pinField; a refusal is shown on the page.
QCoro::Task<void> employeeLogin(AppController& controller, QPointer<PlaceholderPage> target, EmployeeInfo employee,
                                QPointer<QLineEdit> pinField, bool unlockOnly) {
    const QString pin = pinField ? pinField->text() : QString();
    const std::optional<PinRefusal> refusal = co_await controller.employeeLogin(employee, pin, unlockOnly);
    if (refusal && target) {
        showRefusal(target, *refusal);
        if (pinField) {
            pinField->clear();
            pinField->setFocus();
        }
    }
}

QLineEdit* pinField(PlaceholderPage* target, const QString& placeholder) {
    auto* edit = new QLineEdit(target);
    edit->setObjectName(QStringLiteral("pin"));
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(placeholder);
    edit->setProperty("keyboard", QStringLiteral("number"));
    target->body().addWidget(edit);
    return edit;
}

QLineEdit* field(PlaceholderPage* target, QFormLayout* form, const QString& label, const QString& value,
                 const char* name) {
    auto* edit = new QLineEdit(value, target);
    edit->setObjectName(QString::fromLatin1(name));
    // The label sits level with the middle of its (tall, touch-sized) field.
    auto* caption = new QLabel(label, target);
    caption->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    caption->setMinimumHeight(edit->sizeHint().height());
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    return edit;
}

}  // namespace

QWidget* PhasePages::make(AppPhase phase, AppContext& context, QWidget* parent) {
    switch (phase) {
        case AppPhase::starting:
            return starting(parent);
        case AppPhase::connect:
            return connect(context, parent);
        case AppPhase::selectConfig:
            return selectConfig(context, parent);
        case AppPhase::syncing:
            return syncing(context, parent);
        case AppPhase::cashier:
            return cashier(context, parent);
        case AppPhase::session:
            return session(context, parent);
        case AppPhase::pos:
            return pos(context, parent);
        case AppPhase::locked:
            return locked(context, parent);
    }
    return starting(parent);
}

QWidget* PhasePages::starting(QWidget* parent) {
    auto* result = new QWidget(parent);
    result->setObjectName(QStringLiteral("startingPage"));
    result->setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(result);
    layout->addStretch(1);
    layout->addWidget(new BusyIndicator(result), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return result;
}

QWidget* PhasePages::connect(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "conn.title");
    result->setObjectName(QStringLiteral("connectPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    result->setText(
        tr(parent, "conn.subtitle", {{QStringLiteral("domain"), context.services().domainPolicy().allowedDomain()}}));
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    result->body().addLayout(form);
    QLineEdit* address = field(result, form, tr(parent, "conn.url"),
                               state.serverUrl().isEmpty() ? QStringLiteral("https://") : state.serverUrl(), "url");
    QLineEdit* database = field(result, form, tr(parent, "conn.database"), state.database(), "database");
    QLineEdit* login = field(result, form, tr(parent, "conn.login"), state.login(), "login");
    QLineEdit* secret = field(result, form, tr(parent, "conn.password"), QString(), "secret");
    secret->setEchoMode(QLineEdit::Password);
    QPointer<QLineEdit> fields[] = {address, database, login, secret};
    QPushButton* connectButton = result->addAction(
        tr(parent, "conn.connect"),
        [&controller, fields]() -> QCoro::Task<void> {
            if (!fields[0] || !fields[1] || !fields[2] || !fields[3]) {
                co_return;
            }
            const QString url = fields[0]->text().trimmed();
            const QString db = fields[1]->text().trimmed();
            const QString user = fields[2]->text().trimmed();
            const QString password = fields[3]->text();
            co_await controller.connect(url, db, user, password, QStringLiteral("password"), true);
        },
        true);
    // Enter in any field connects, as the button does.
    for (QLineEdit* edit : {address, database, login, secret}) {
        QObject::connect(edit, &QLineEdit::returnPressed, connectButton, &QPushButton::click);
    }
    result->addAction(tr(parent, "conn.work_offline"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.workOffline(); });
    followError(context, result);
    return result;
}

QWidget* PhasePages::selectConfig(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "config.title");
    result->setObjectName(QStringLiteral("selectConfigPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    result->setText(tr(parent, "config.connected_as",
                       {{QStringLiteral("user"), state.cashierName()}, {QStringLiteral("db"), state.database()}}));
    if (state.configs().empty()) {
        result->setText(tr(parent, "config.none"));
    }
    for (const Json& config : state.configs()) {
        const int64_t id = config.value("id", int64_t{0});
        const QString name = QString::fromStdString(config.value("name", std::string()));
        result->addAction(
            name, [&controller, id]() -> QCoro::Task<void> { co_await controller.selectConfig(id); }, true);
    }
    result->addAction(tr(parent, "common.logout"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.logout(); });
    followError(context, result);
    return result;
}

QWidget* PhasePages::syncing(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "sync.title");
    result->setObjectName(QStringLiteral("syncingPage"));
    auto* indicator = new BusyIndicator(result);
    result->body().addWidget(indicator, 0, Qt::AlignCenter);
    QPointer<QWidget> at = parent;
    context.appController().listen(
        result,
        [result, at](const AppState*, const AppState& next) {
            if (!next.syncProgress()) {
                return;
            }
            const SyncProgress& progress = *next.syncProgress();
            QString text = tr(at, ("sync.phase_" + progress.phase().toStdString()).c_str());
            if (progress.total() > 0) {
                text += QStringLiteral("  %1 / %2").arg(progress.done()).arg(progress.total());
            }
            result->setText(text);
        },
        true);
    followError(context, result);
    return result;
}

QWidget* PhasePages::session(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "session.state_none");
    result->setObjectName(QStringLiteral("sessionPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    const QString posName = state.boot() ? state.boot()->config().name() : QString();
    result->findChild<QLabel*>(QStringLiteral("placeholderTitle"))->setText(posName);
    result->setText(state.session()
                        ? tr(parent, "session.needs_opening", {{QStringLiteral("name"), state.session()->name()}})
                        : tr(parent, "session.none"));
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    result->body().addLayout(form);
    QLineEdit* cash = field(result, form, tr(parent, "session.opening_cash"), QStringLiteral("0"), "openingCash");
    cash->setProperty("keyboard", QStringLiteral("number"));
    QLineEdit* notes = field(result, form, tr(parent, "session.notes"), QString(), "notes");
    QPointer<PlaceholderPage> self = result;
    QPointer<QLineEdit> cashField = cash;
    QPointer<QLineEdit> notesField = notes;
    result->addAction(
        tr(parent, "session.open"),
        [&controller, self, cashField, notesField]() -> QCoro::Task<void> {
            const std::optional<double> amount = cashField ? Fmt::parseNumber(cashField->text()) : std::nullopt;
            if (!amount || *amount < 0) {
                if (self) {
                    self->showErrorKey(QStringLiteral("session.err_opening_cash"));
                }
                co_return;
            }
            const QString text = notesField ? notesField->text() : QString();
            co_await controller.openSession(text, *amount);
        },
        true);
    result->addAction(tr(parent, "session.refresh"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.checkSession(); });
    result->addAction(tr(parent, "config.change"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.backToConfigs(); });
    result->addAction(tr(parent, "common.logout"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.logout(); });
    followError(context, result);
    return result;
}

QWidget* PhasePages::cashier(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "cashier.title");
    result->setObjectName(QStringLiteral("cashierPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    const std::vector<EmployeeInfo> employees = state.boot() ? state.boot()->employees() : std::vector<EmployeeInfo>{};
    if (employees.empty()) {
        result->setText(tr(parent, "cashier.none"));
    }
    QPointer<QLineEdit> pin =
        employees.empty()
            ? nullptr
            : pinField(result, tr(parent, "cashier.pin_for", {{QStringLiteral("name"), tr(parent, "cashier.title")}}));
    QPointer<PlaceholderPage> self = result;
    for (const EmployeeInfo& employee : employees) {
        QString label = employee.name();
        if (employee.role() == QLatin1String("manager")) {
            label += QStringLiteral(" — ") + tr(parent, "cashier.manager");
        }
        result->addAction(
            label,
            [&controller, self, employee, pin]() -> QCoro::Task<void> {
                co_await employeeLogin(controller, self, employee, pin, false);
            },
            true);
    }
    result->addAction(tr(parent, "config.change"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.backToConfigs(); });
    result->addAction(tr(parent, "common.logout"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.logout(); });
    followError(context, result);
    return result;
}

QWidget* PhasePages::pos(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "cashier.title");
    result->setObjectName(QStringLiteral("posPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    result->findChild<QLabel*>(QStringLiteral("placeholderTitle"))
        ->setText(state.boot() ? state.boot()->config().name() : QStringLiteral("Corvel POS"));
    result->setText(state.cashierName());
    result->addAction(tr(parent, "menu.lock"), [&controller]() -> QCoro::Task<void> {
        controller.lock();
        co_return;
    });
    result->addAction(tr(parent, "cashier.switch"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.switchCashier(); });
    result->addAction(tr(parent, "common.logout"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.logout(); });
    followError(context, result);
    return result;
}

QWidget* PhasePages::locked(AppContext& context, QWidget* parent) {
    PlaceholderPage* result = page(context, parent, "lock.title");
    result->setObjectName(QStringLiteral("lockPage"));
    AppController& controller = context.appController();
    const AppState& state = controller.state();
    QPointer<PlaceholderPage> self = result;
    if (const std::optional<EmployeeInfo>& employee = state.employee()) {
        // The cashier who was selling unlocks with the PIN.
        QPointer<QLineEdit> pin =
            pinField(result, tr(parent, "cashier.pin_for", {{QStringLiteral("name"), employee->name()}}));
        const EmployeeInfo who = *employee;
        QObject::connect(pin, &QLineEdit::returnPressed, result, [result] {
            if (auto* button = result->findChild<QPushButton*>(QStringLiteral("unlock"))) {
                button->click();
            }
        });
        result
            ->addAction(
                tr(parent, "lock.unlock_as", {{QStringLiteral("name"), employee->name()}}),
                [&controller, self, who, pin]() -> QCoro::Task<void> {
                    co_await employeeLogin(controller, self, who, pin, true);
                },
                true)
            ->setObjectName(QStringLiteral("unlock"));
        result->addAction(tr(parent, "cashier.switch"),
                          [&controller]() -> QCoro::Task<void> { co_await controller.switchCashier(); });
    } else {
        // Without employees the server user's password or key unlocks.
        auto* secret = new QLineEdit(result);
        secret->setObjectName(QStringLiteral("secret"));
        secret->setEchoMode(QLineEdit::Password);
        secret->setPlaceholderText(tr(parent, "lock.secret"));
        result->body().addWidget(secret);
        QPointer<QLineEdit> secretField = secret;
        QPushButton* unlock = result->addAction(
            tr(parent, "lock.unlock"),
            [&controller, self, secretField]() -> QCoro::Task<void> {
                if (secretField && !controller.unlockWithSecret(secretField->text()) && self) {
                    self->showErrorKey(QStringLiteral("lock.wrong_secret"));
                    secretField->clear();
                }
                co_return;
            },
            true);
        QObject::connect(secret, &QLineEdit::returnPressed, unlock, &QPushButton::click);
    }
    result->addAction(tr(parent, "common.logout"),
                      [&controller]() -> QCoro::Task<void> { co_await controller.logout(); });
    followError(context, result);
    return result;
}

}  // namespace corvel
