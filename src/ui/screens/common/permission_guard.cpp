/*
 * Decides whether a guarded action may run and, where the permission table calls for it, shows the
 * dialog in which it is validated on the spot. guarded() runs the action once ensurePermission()
 * says yes; ensurePermission() asks PermissionGate and then answers at once, shows a warning, or
 * waits for managerValidation(). The dialog's state lives in a shared ManagerValidation model: the
 * widgets write the secret and the chosen manager into it, and redraw copies the model back to the
 * widgets. The route's result carries the answer, so a route that ends without a true result
 * counts as a refusal.
 */
#include "ui/screens/common/permission_guard.h"

#include <QComboBox>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/app_services.h"
#include "state/settings_controller.h"
#include "ui/controls/button_progress.h"
#include "ui/controls/choice_box.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/icon_buttons.h"
#include "ui/controls/icon_set.h"
#include "ui/controls/in_view.h"
#include "ui/controls/navigator.h"
#include "ui/controls/primary_control.h"
#include "ui/controls/route.h"
#include "ui/screens/common/manager_validation.h"
#include "ui/screens/common/permission_gate.h"
#include "ui/screens/common/screen_error.h"
#include "ui/screens/common/screen_layout.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

// Enter anywhere in the dialog validates, whatever the state of the button.
class EnterFilter : public QObject {
public:
    EnterFilter(QObject* parent, std::function<void()> onEnter) : QObject(parent), m_onEnter(std::move(onEnter)) {}

protected:
    // Returning true stops the key here, so the watched widget does not act on the same Enter as
    // well.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_onEnter();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> m_onEnter;
};

QString labelOf(const QObject* context, Perm perm) {
    return TrContext::tr(context, PermInfo::labelKey(perm));
}

}  // namespace

// Builds the card from the model's form, pushes it as a dialog and suspends until the route ends.
// Without a navigator there is nowhere to show it, and the answer is false. boot may be null; the
// model then has neither managers nor a password, and the card offers nothing but Cancel.
QCoro::Task<bool> PermissionGuard::managerValidation(QWidget* context, AppContext& app, Perm perm,
                                                     std::shared_ptr<const PosBootstrap> boot) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return false;
    }
    AppController& controller = app.appController();
    Logger& logger = app.services().logger();
    ManagerValidation::Checks checks;
    // Both checks hold references, so the controller and the logger must outlive an attempt that
    // is still running after the dialog has closed.
    checks.verifyPin = [&controller](EmployeeInfo manager, QString pin) {
        return controller.verifyEmployeePin(std::move(manager), std::move(pin));
    };
    checks.verifyPassword = [&logger](QString text, QString hash) {
        return ManagerValidation::verifyPasswordInBackground(std::move(text), std::move(hash), logger);
    };
    auto model = std::make_shared<ManagerValidation>(perm, boot.get(), app.settings().state().permissions(),
                                                     std::move(checks), logger);

    auto* card = new DialogCard(TrContext::tr(context, QStringLiteral("perm.validation_title")));
    card->setParent(nav);
    card->setObjectName(QStringLiteral("managerValidation"));
    card->setTitleIcon(Icon::Admin);
    card->setDesignWidth(420);
    // The explanation, the manager and the secret scroll under the heading in a short window at a large zoom,
    // rather than lie on each other.
    card->setBodyScrolls();
    const Theme& theme = Theme::of(card);
    const TextParams params{{QStringLiteral("action"), labelOf(context, perm)}};
    card->body()->addWidget(ScreenLayout::label(
        QStringLiteral("body"), TrContext::tr(card, QStringLiteral("perm.validation_text"), params), card));

    QComboBox* managers = nullptr;
    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
    // The model's managers and hash do not change after construction, so this switch and the later
    // tests of form() agree on which widgets exist.
    switch (model->form()) {
        case ManagerValidation::Form::pin: {
            card->body()->addWidget(ScreenLayout::label(QStringLiteral("title"),
                                                        TrContext::tr(card, QStringLiteral("perm.manager")), card));
            managers = new ChoiceBox(card);
            managers->setObjectName(QStringLiteral("managers"));
            managers->setPlaceholderText(TrContext::tr(card, QStringLiteral("perm.manager")));
            // Added in the model's order, because the row index is passed to choose() as it
            // stands. Sorting or filtering here would check the PIN against another manager.
            for (const EmployeeInfo& manager : model->managers()) {
                managers->addItem(manager.name());
            }
            // An index of -1 means no selection, and the placeholder shows. The signal is
            // connected further down, so this call does not reach the model.
            managers->setCurrentIndex(model->chosen().value_or(-1));
            card->body()->addWidget(managers);
            card->body()->addWidget(ScreenLayout::label(QStringLiteral("title"),
                                                        TrContext::tr(card, QStringLiteral("perm.manager_pin")), card));
            break;
        }
        case ManagerValidation::Form::password:
            card->body()->addWidget(ScreenLayout::label(
                QStringLiteral("title"), TrContext::tr(card, QStringLiteral("perm.settings_password")), card));
            break;
        case ManagerValidation::Form::none:
            card->body()->addWidget(ScreenLayout::coloured(TrContext::tr(card, QStringLiteral("perm.no_manager")),
                                                           theme.scheme.error, card));
            break;
    }
    if (model->form() != ManagerValidation::Form::none) {
        field = new QLineEdit(card);
        field->setObjectName(QStringLiteral("secretField"));
        field->setEchoMode(QLineEdit::Password);
        field->setStyleSheet(QStringLiteral("lineedit-password-character: 8226;"));
        field->setInputMethodHints(model->form() == ManagerValidation::Form::pin
                                       ? Qt::ImhDigitsOnly | Qt::ImhSensitiveData | Qt::ImhHiddenText
                                       : Qt::ImhSensitiveData | Qt::ImhHiddenText | Qt::ImhNoPredictiveText);
        // The secret reads from left to right even when the interface is in Arabic.
        field->setLayoutDirection(Qt::LeftToRight);
        card->body()->addWidget(field);
        // What the dialog is for: in a short window at a large zoom the body scrolls, and the field stays whole in
        // view under the explanation rather than half cut at the fold.
        PrimaryControl::declare(field);
        error = ScreenLayout::coloured(QString(), theme.scheme.error, card);
        error->setObjectName(QStringLiteral("validationError"));
        // A refused PIN must not move the field and buttons under the finger: the error's room is kept.
        QSizePolicy keep = error->sizePolicy();
        keep.setRetainSizeWhenHidden(true);
        error->setSizePolicy(keep);
        // Applies the style sheet's font now; otherwise the two lines would be measured in a font
        // the label does not end up using.
        error->ensurePolished();
        error->setMinimumHeight(ErrorBanner::linesHeight(error->font(), 2));
        error->hide();
        card->body()->addWidget(error);
        InView::markError(error);
    }
    QPushButton* cancel = card->addButton(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")));
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* validate = nullptr;
    if (model->form() != ManagerValidation::Form::none) {
        validate = card->addButton(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("perm.validate")));
        validate->setObjectName(QStringLiteral("validateButton"));
        IconButtons::setIcon(validate, Icon::Shield);
    }
    ButtonProgress* validateBusy = validate != nullptr ? new ButtonProgress(validate) : nullptr;

    // Copies the model to the widgets; parts the form lacks are null and skipped. It holds plain
    // pointers, so it may run only while the card exists: the connections use the card as their
    // context, and the attempt checks its guard first. setText() does not emit textEdited, so the
    // field does not write back into the model from here.
    const auto redraw = [model, field, error, validate, validateBusy, card] {
        if (field != nullptr) {
            field->setText(model->text());
        }
        if (error != nullptr) {
            error->setVisible(model->error().has_value());
            error->setText(model->error() ? ScreenErrors::text(card, ScreenErrors::of(*model->error())) : QString());
        }
        if (validate != nullptr) {
            validateBusy->setBusy(model->busy());
            validate->setEnabled(model->canPress());
        }
    };
    if (managers != nullptr) {
        QObject::connect(managers, &QComboBox::currentIndexChanged, card, [model, redraw](int index) {
            // A cleared selection (-1) becomes no choice at all. The redraw is needed because
            // canPress() depends on the choice.
            model->choose(index >= 0 ? std::optional<int>(index) : std::nullopt);
            redraw();
        });
    }
    if (field != nullptr) {
        QObject::connect(field, &QLineEdit::textEdited, card, [model](const QString& text) { model->setText(text); });
    }
    QPointer<DialogCard> guard = card;
    // Shared by the Validate button and the Enter filters. Enter gets here even when the button is
    // disabled, so the busy test has to be made here too; a validated model stays busy, which also
    // stops a second Enter while the dialog is closing.
    const auto attempt = [model, guard, redraw, &app] {
        if (model->busy()) {
            return;
        }
        startScreenTask(
            app,
            [](std::shared_ptr<ManagerValidation> model, QPointer<DialogCard> card,
               std::function<void()> redraw) -> QCoro::Task<void> {
                QPointer<DialogCard> watched = card;
                const bool validated = co_await ManagerValidation::validate(model);
                // The card may have been deleted or the dialog closed during the check; redraw
                // would then touch widgets that no longer exist.
                if (!watched || model->closed()) {
                    co_return;
                }
                if (validated) {
                    if (Route* route = Route::of(watched)) {
                        route->finish(true);
                    }
                } else {
                    redraw();
                }
            }(model, guard, redraw),
            QStringLiteral("manager validation"));
        // A QCoro task runs at once up to its first wait, so by now the model is normally busy:
        // this redraw hides the last error and disables the button while the check runs.
        redraw();
    };
    QObject::connect(cancel, &QPushButton::clicked, card, [card] {
        if (Route* route = Route::of(card)) {
            route->cancel();
        }
    });
    if (validate != nullptr) {
        QObject::connect(validate, &QPushButton::clicked, card, attempt);
        // A key goes to the focused widget first, so the field and the list need filters of their
        // own; the card's filter sees the keys its children leave unhandled. Each filter belongs
        // to the widget it watches and is deleted with it.
        card->installEventFilter(new EnterFilter(card, attempt));
        field->installEventFilter(new EnterFilter(field, attempt));
        if (managers != nullptr) {
            managers->installEventFilter(new EnterFilter(managers, attempt));
        }
    }
    // Sets the button's first state: enabled in the password form, or with a single manager, and
    // disabled while several managers wait for a choice.
    redraw();

    auto* route = new Route(Route::Kind::Dialog, card, false);
    // Without a secret field the focus goes to Cancel. The cast gives both branches of the
    // conditional a common pointer type.
    route->setInitialFocus(field != nullptr ? static_cast<QWidget*>(field) : cancel);
    const QVariant result = co_await nav->push(route);
    // An attempt may still be waiting and keeps the model alive through its shared pointer.
    // Closing the model makes that attempt end without logging or redrawing.
    model->close();
    // An empty QVariant converts to false, so a route that ends without a result validates
    // nothing.
    co_return result.toBool();
}

// Allowed and denied are answered without waiting; the coroutine suspends only for the dialog. The
// permissions and the manager role are read once, at the start, so a change made while the dialog
// is open does not alter the decision.
QCoro::Task<bool> PermissionGuard::ensurePermission(QWidget* context, AppContext& app, Perm perm) {
    const PermissionTable table = app.settings().state().permissions();
    const bool isManager = app.appController().state().isManager();
    switch (PermissionGate::decide(table, isManager, perm)) {
        case GateDecision::allowed:
            co_return true;
        case GateDecision::validate: {
            const AppState::BootPtr boot = app.appController().state().boot();
            const bool validated = co_await managerValidation(context, app, perm, boot);
            co_return validated;
        }
        case GateDecision::denied:
            // Without a navigator the warning is skipped, but the action is refused all the same.
            if (Navigator* nav = Navigator::of(context)) {
                const TextParams params{{QStringLiteral("action"), labelOf(context, perm)}};
                nav->toasts().show(TrContext::tr(context, QStringLiteral("perm.denied"), params), ToastKind::Warning);
            }
            co_return false;
    }
    // Reached by no named decision; any other value counts as a refusal.
    co_return false;
}

// The action is taken by value because it must still be there after the dialog's wait. It may be
// empty, in which case the permission is asked for and nothing runs. A refusal is not reported to
// the caller.
QCoro::Task<void> PermissionGuard::guarded(QWidget* context, AppContext& app, Perm perm, std::function<void()> action) {
    const bool allowed = co_await ensurePermission(context, app, perm);
    if (allowed && action) {
        action();
    }
}

}  // namespace corvel
