#include "app/run_point_of_sale.h"

#include <QDir>
#include <QLocale>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

#include "app/corvel_app.h"
#include "app/corvel_application.h"
#include "app/database_failure_box.h"
#include "app/pos_startup.h"
#include "core/app_exception.h"
#include "core/app_logger.h"
#include "l10n/s.h"
#include "ui/automation/automation_probe.h"
#include "ui/controls/buttons.h"

namespace corvel {

namespace {

void reportStartFailure(PosStartup& startup, const std::exception_ptr& error) {
    const QString details = errorText(error);
    std::fprintf(stderr, "Corvel POS could not start: %s\n", qPrintable(details));
    QString text = S().t(QStringLiteral("err.generic")) + QStringLiteral("\n\n") + details;
    if (startup.logger()) {
        text += QStringLiteral("\n\n") + QDir::toNativeSeparators(startup.logger()->directory());
    }
    // Closing the box must not end the process with a success code.
    QApplication::setQuitOnLastWindowClosed(false);
    QMessageBox box(QMessageBox::Critical, QString::fromLatin1(CorvelApplication::productName), text, QMessageBox::Ok);
    box.exec();
}

// What the cashier answered to the database's failure.
enum class Answer { restored, goOn, quit };

// Says what is wrong with the database, where it is and its newest backup, in the language of the system (the
// interface's own is in the settings that could not be read), and offers that backup. A staged restore makes the
// start again, which applies it; declined or refused, the start goes on where only the settings were unreadable.
QCoro::Task<Answer> offerBackup(DatabaseStartFailure failure) {
    const S texts(DatabaseStartFailure::fallbackLanguage(QLocale::system()));
    const Translate tr = texts.translator();
    QApplication::setQuitOnLastWindowClosed(false);
    QPushButton* restore = nullptr;
    const std::unique_ptr<QMessageBox> box = makeDatabaseFailureBox(failure, texts, &restore);
    box->exec();
    const Answer declined = failure.canGoOn() ? Answer::goOn : Answer::quit;
    if (!restore || box->clickedButton() != restore) {
        co_return declined;
    }
    std::optional<RestoreCheck> check;
    try {
        check = co_await failure.prepareNewestBackup();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "The backup was refused: %s\n", error.what());
    }
    if (check) {
        // Another workstation's backup is told before it is staged, as the database page tells it.
        const QString question = failure.ownerQuestion(tr, *check);
        if (!question.isEmpty()) {
            QMessageBox ask(QMessageBox::Warning, failure.title(tr), question);
            ask.setLayoutDirection(box->layoutDirection());
            QPushButton* anyway = Buttons::text(failure.restoreAnywayLabel(tr));
            ask.addButton(anyway, QMessageBox::AcceptRole);
            QPushButton* decline = Buttons::filled(failure.declineLabel(tr));
            ask.addButton(decline, QMessageBox::RejectRole);
            ask.setDefaultButton(decline);
            ask.exec();
            if (ask.clickedButton() != anyway) {
                failure.discardRestore();
                co_return declined;
            }
        }
        try {
            failure.commitRestore();
        } catch (const std::exception& error) {
            std::fprintf(stderr, "The backup could not be staged: %s\n", error.what());
            check.reset();
        }
    }
    if (!check) {
        QMessageBox refused(QMessageBox::Critical, failure.title(tr), failure.refusedMessage(tr), QMessageBox::Ok);
        refused.setLayoutDirection(box->layoutDirection());
        refused.exec();
        co_return declined;
    }
    co_return Answer::restored;
}

// The start lives in runPointOfSale's frame until the event loop has ended; a staged restore, or the choice to go on
// past unreadable settings, makes it again.
QCoro::Task<void> start(std::unique_ptr<PosStartup>* startup, bool* failed) {
    StartupOptions options = StartupOptions::fromEnvironment();
    for (;;) {
        std::exception_ptr failure;
        try {
            co_await (*startup)->prepare();
            (*startup)->showInterface();
            co_return;
        } catch (...) {
            failure = std::current_exception();
        }
        const std::optional<DatabaseStartFailure> database = (*startup)->databaseFailure();
        if (database) {
            std::fprintf(stderr, "Corvel POS could not open its database: %s\n", qPrintable(errorText(failure)));
            const Answer answer = co_await offerBackup(*database);
            if (answer != Answer::quit) {
                // The next start applies the staged restore and sets the damaged file aside, or reads the file
                // with the default settings.
                options.defaultSettingsOnDamage = answer == Answer::goOn;
                if (auto* application = qobject_cast<CorvelApplication*>(QCoreApplication::instance())) {
                    application->setErrorLogger(nullptr);
                }
                startup->reset();
                *startup = std::make_unique<PosStartup>(options);
                // The box kept the program alive while it had no window; the restarted one ends with its window.
                QApplication::setQuitOnLastWindowClosed(true);
                continue;
            }
        } else {
            reportStartFailure(**startup, failure);
        }
        *failed = true;
        QCoreApplication::exit(1);
        co_return;
    }
}

}  // namespace

int runPointOfSale(int& argc, char** argv) {
    // Without a display the toolkit would abort the process; a missing window is an ordinary failure here.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
        qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        std::fprintf(stderr, "Corvel POS needs a display: DISPLAY or WAYLAND_DISPLAY is not set.\n");
        return 1;
    }
    CorvelApplication application(argc, argv);
    AutomationProbe::startFromEnvironment(QStringLiteral("pos"), &application);
    auto startup = std::make_unique<PosStartup>(StartupOptions::fromEnvironment());
    bool failed = false;
    QObject::connect(&application, &CorvelApplication::quitRequested, &application, [&startup, &failed] {
        if (CorvelApp* window = startup->window()) {
            // A shutdown asks no question: nobody is there to answer it, and the program would stay.
            window->closeForShutdown();
        } else {
            // Also while the failure's message box is open.
            QCoreApplication::exit(failed ? 1 : 0);
        }
    });
    // The start runs inside the event loop, so a failure can end it with its own code.
    QTimer::singleShot(0, &application, [&startup, &failed] { start(&startup, &failed); });
    return application.exec();
}

}  // namespace corvel
