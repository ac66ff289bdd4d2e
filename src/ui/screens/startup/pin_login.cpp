#include "ui/screens/startup/pin_login.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>
#include <memory>

#include "l10n/tr_context.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "ui/controls/buttons.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/dialogs.h"
#include "ui/controls/error_banner.h"
#include "ui/controls/navigator.h"
#include "ui/controls/numeric_keypad.h"
#include "ui/controls/route.h"
#include "ui/screens/common/screen_error.h"
#include "ui/screens/common/screen_tasks.h"
#include "ui/screens/startup/pin_entry.h"
#include "ui/theme/style_sheet_builder.h"
#include "ui/theme/theme.h"

namespace corvel {

namespace {

QCoro::Task<bool> pinDialog(QWidget* context, AppContext& app, EmployeeInfo employee, bool unlockOnly) {
    Navigator* nav = Navigator::of(context);
    if (nav == nullptr) {
        co_return false;
    }
    AppController& controller = app.appController();
    auto entry = std::make_shared<PinEntry>([&controller, employee, unlockOnly](QString pin) {
        return controller.employeeLogin(employee, pin, unlockOnly);
    });
    const TextParams params{{QStringLiteral("name"), employee.name()}};
    auto* card = new DialogCard(TrContext::tr(context, QStringLiteral("cashier.pin_for"), params));
    card->setParent(nav);
    card->setObjectName(QStringLiteral("pinDialog"));
    // Wide enough for "PIN for" and a full name on one line at a large zoom: the keys need the height a second
    // line would take.
    card->setDesignWidth(400);
    const Theme& theme = Theme::of(card);
    auto* mask = new QLabel(card);
    mask->setObjectName(QStringLiteral("pinMask"));
    mask->setAlignment(Qt::AlignCenter);
    mask->setLayoutDirection(Qt::LeftToRight);
    QFont maskFont = theme.fontAt(32);
    maskFont.setLetterSpacing(QFont::AbsoluteSpacing, theme.px(8));
    mask->setFont(maskFont);
    mask->setMinimumHeight(theme.px(44));
    // A well even while empty, so the cashier sees where the digits go.
    mask->setStyleSheet(QStringLiteral("QLabel#pinMask { background: %1; border-radius: %2px; }")
                            .arg(StyleSheetBuilder::css(theme.scheme.surfaceContainerHigh))
                            .arg(theme.px(std::max(theme.shapes.fieldRadius, 12))));
    card->body()->addWidget(mask);
    card->body()->addSpacing(theme.px(8) - card->body()->spacing());
    auto* banner = new ErrorBanner(card);
    // A refusal must not push the keypad down under the cashier's finger; one line is what a refusal takes, and a
    // short window at a large zoom has no room for more.
    banner->reserveLines(1);
    banner->hide();
    card->body()->addWidget(banner);
    // Cancel and OK sit on the keypad's last row, beside the backspace: a code needs no decimal point, and a row
    // of its own under the keys would leave them no room in a short window at a large zoom.
    QPushButton* cancel = Buttons::make(ButtonKind::Text, TrContext::tr(card, QStringLiteral("common.cancel")), card);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    QPushButton* ok = Buttons::make(ButtonKind::Filled, TrContext::tr(card, QStringLiteral("common.ok")), card);
    ok->setObjectName(QStringLiteral("okButton"));
    auto* keypad = new NumericKeypad(QString(), nullptr, false, {cancel, ok}, card);
    keypad->setCodeEntry(true);
    // A short window at a large zoom: the keys give way rather than lie over each other.
    keypad->setShrinkable(true);
    // Shorter still, the last row's keys take a column beside the digits.
    keypad->setFoldsExtras(true);
    // Folded, the keypad has no room to spare for a refusal that has not come: one that comes moves the keys down.
    QObject::connect(keypad, &NumericKeypad::extrasFoldedChanged, banner,
                     [banner](bool folded) { banner->reserveLines(folded ? 0 : 1); });
    card->body()->addWidget(keypad);

    const auto redraw = [entry, mask, banner, keypad, ok] {
        mask->setText(QString(entry->pin().size(), QChar(0x2022)));
        keypad->setText(entry->pin());
        if (entry->error()) {
            ScreenErrors::show(banner, ScreenErrors::of(*entry->error()));
        } else {
            banner->hide();
        }
        ok->setEnabled(entry->canSubmit());
        // A refusal leaves the code empty: on a folded keypad its place goes to the message until a digit comes.
        mask->setVisible(!(keypad->extrasFolded() && entry->error() && entry->pin().isEmpty()));
    };
    QObject::connect(keypad, &NumericKeypad::extrasFoldedChanged, card, [redraw] { redraw(); });
    keypad->setChangeCallback([entry, redraw](const QString& text) {
        entry->setPin(text);
        redraw();
    });
    QObject::connect(cancel, &QPushButton::clicked, card, [card] {
        if (Route* route = Route::of(card)) {
            route->cancel();
        }
    });
    QPointer<DialogCard> guard = card;
    QObject::connect(ok, &QPushButton::clicked, card, [entry, guard, redraw, &app] {
        if (!entry->canSubmit()) {
            return;
        }
        startScreenTask(
            app,
            [](std::shared_ptr<PinEntry> entry, QPointer<DialogCard> card,
               std::function<void()> redraw) -> QCoro::Task<void> {
                QPointer<DialogCard> watched = card;
                const bool loggedIn = co_await PinEntry::submit(entry);
                if (!watched) {
                    co_return;
                }
                if (loggedIn) {
                    if (Route* route = Route::of(watched)) {
                        route->finish(true);
                    }
                } else {
                    redraw();
                }
            }(entry, guard, redraw),
            QStringLiteral("pin login"));
        redraw();
    });
    redraw();

    card->setKeypadOnly();
    auto* route = new Route(Route::Kind::Dialog, card, false);
    route->setInitialFocus(card);
    card->setFocusPolicy(Qt::StrongFocus);
    const QVariant result = co_await nav->push(route);
    entry->close();
    co_return result.toBool();
}

}  // namespace

QCoro::Task<bool> PinLogin::run(QWidget* context, AppContext& app, EmployeeInfo employee, bool unlockOnly) {
    if (employee.hasPin()) {
        const bool done = co_await pinDialog(context, app, employee, unlockOnly);
        co_return done;
    }
    QPointer<QWidget> screen = context;
    Navigator* nav = Navigator::of(context);
    QPointer<Navigator> navigator = nav;
    const QString noPin;
    std::optional<PinRefusal> refusal;
    try {
        refusal = co_await app.appController().employeeLogin(employee, noPin, unlockOnly);
    } catch (const AppException& error) {
        refusal = PinRefusal(error);
    }
    if (refusal && screen && navigator) {
        navigator->toasts().show(ScreenErrors::text(screen, ScreenErrors::of(*refusal)), ToastKind::Error);
    }
    co_return !refusal.has_value();
}

}  // namespace corvel
