// The main window and its root page over the application controller: one page per phase, the lock over every
// route, routes closed by a change of phase, activity recorded for the whole window, the look of the settings, and
// an error escaping a paint event.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QScroller>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/corvel_app.h"
#include "app/corvel_application.h"
#include "app/fade_overlay.h"
#include "app/pos_startup.h"
#include "app/root_shell.h"
#include "core/app_exception.h"
#include "core/app_logger.h"
#include "customer_display/app_display_source.h"
#include "l10n/s.h"
#include "printing/fake_printer_backend.h"
#include "printing/printer_service.h"
#include "recording_window_operations.h"
#include "state/pos_controller.h"
#include "support/app/sale_till.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "ui/controls/navigator.h"
#include "ui/controls/print_queue_chip.h"
#include "ui/controls/route.h"
#include "ui/screens/common/pending_close_banner.h"
#include "ui/screens/pos/pos_screen.h"
#include "ui/screens/startup/connection_screen.h"
#include "ui/shots.h"

namespace corvel::test {
namespace {

void waitFor(const std::function<bool()>& done, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
}

// A workstation that starts offline straight into selling, with a 5-minute inactivity lock.
TestAppOptions sellingOptions() {
    TestAppOptions options;
    options.settings = AppSettings().copyWith({.sessionTimeoutMinutes = 5});
    return options;
}

void prepareSelling(TestApp& app) {
    app.cachePointOfSale();
    app.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("2"));
    app.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    app.module->fail("connect", AppException(ErrorCode::network, QStringLiteral("unreachable"), true));
}

class RootTest : public ::testing::Test {
protected:
    explicit RootTest(TestAppOptions options = {}) : app(std::move(options)) {}

    void open() {
        window = std::make_unique<CorvelApp>(app.context());
        window->resize(1024, 700);
        window->show();
    }
    void waitForPhase(AppPhase phase) {
        waitFor([&] { return window->shell().shownPhase() == phase && app.controller().runningTasks() == 0; });
        ASSERT_EQ(window->shell().shownPhase(), phase);
    }
    // Pushes a page holding one text field; the result arrives in *result when the page ends (the waiting code
    // may resume after the test, so it shares the result rather than pointing into the test).
    QLineEdit* pushPage(const std::shared_ptr<std::optional<QVariant>>& result) {
        auto* page = new QWidget;
        auto* layout = new QVBoxLayout(page);
        auto* field = new QLineEdit(page);
        layout->addWidget(field);
        Route* route = new Route(Route::Kind::Page, page, QStringLiteral("cancelled"));
        [](Navigator& nav, Route* r, std::shared_ptr<std::optional<QVariant>> out) -> QCoro::Task<void> {
            *out = co_await nav.push(r);
        }(window->navigator(), route, result);
        field->setFocus();
        return field;
    }

    void TearDown() override {
        app.settle();
        window.reset();
    }

    TestApp app;
    std::unique_ptr<CorvelApp> window;
};

class SellingRootTest : public RootTest {
protected:
    SellingRootTest() : RootTest(sellingOptions()) {}
    void SetUp() override {
        prepareSelling(app);
        open();
        waitForPhase(AppPhase::pos);
    }

    // A session report given to a printer that is off: queued, as the caller is told after the first attempt.
    void queueReport() {
        PrintTemplate tpl;
        tpl.printMode = PrintTemplate::modeDriver;
        auto outcome = std::make_shared<std::optional<PrintOutcome>>();
        [](PrinterService& printer, PrintTemplate t,
           std::shared_ptr<std::optional<PrintOutcome>> out) -> QCoro::Task<void> {
            *out = co_await printer.submitPdf(QByteArray("%PDF"), t, QStringLiteral("POS/00001 (report)"), 1,
                                              PrintJobKind::sessionReport);
        }(app.printer, tpl, outcome);
        waitFor([&] { return outcome->has_value(); });
        ASSERT_EQ(*outcome, std::optional<PrintOutcome>(PrintOutcome::queued));
    }

    // The question the window asks on closing with documents waiting, while it shows.
    QWidget* closingQuestion() const {
        for (QWidget* card : window->findChildren<QWidget*>(QStringLiteral("closingPrintJobs"))) {
            if (card->isVisible()) {
                return card;
            }
        }
        return nullptr;
    }
};

TEST_F(RootTest, ShowsOnePagePerPhaseAndKeepsItWhileThePhaseStays) {
    open();
    waitForPhase(AppPhase::connect);
    QWidget* page = window->shell().page();
    ASSERT_NE(page, nullptr);
    EXPECT_NE(qobject_cast<ConnectionScreen*>(page), nullptr);
    ASSERT_NE(window->focusWidget(), nullptr);
    EXPECT_EQ(window->focusWidget()->objectName(), QStringLiteral("serverAddress"))
        << "the keys start in the server's address";
    EXPECT_TRUE(app.logger.contains(LogLevel::info, QStringLiteral("Screen shown: AppPhase.connect")));

    waitFor([&] { return window->shell().findChild<FadeOverlay*>() == nullptr; });
    app.controller()._setOnline(true);  // a change that keeps the phase
    QCoreApplication::processEvents();
    EXPECT_EQ(window->shell().page(), page);
    EXPECT_EQ(window->shell().findChild<FadeOverlay*>(), nullptr) << "no cross-fade without a new phase";
}

TEST_F(SellingRootTest, KeyPressOverAPushedPagePostponesTheLock) {
    auto result = std::make_shared<std::optional<QVariant>>();
    QLineEdit* field = pushPage(result);
    app.clock.advanceMs(4 * 60 * 1000);
    QTest::keyClick(field, Qt::Key_A);
    app.clock.advanceMs(2 * 60 * 1000);
    app.controller().lockTick();
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos) << "6 minutes since start, 2 since the key";
    EXPECT_EQ(field->text(), QStringLiteral("a")) << "the key still reaches the field";

    app.clock.advanceMs(3 * 60 * 1000);
    app.controller().lockTick();
    EXPECT_EQ(app.controller().state().phase(), AppPhase::locked);
}

TEST(RootDisplayTest, CustomerDisplayShowsTheSaleInTheCart) {
    TestApp app(sellingOptions());
    app.folder.cachePointOfSale(SaleShop::bootstrap(), app.clock.nowUtc().addSecs(-3600), SaleShop::products());
    app.folder.setValue(QStringLiteral("login_number.7"), QStringLiteral("2"));
    app.rememberConnection(TestApp::url, TestApp::db, TestApp::user, TestApp::secret, 1);
    app.module->fail("connect", AppException(ErrorCode::network, QStringLiteral("unreachable"), true));
    auto window = std::make_unique<CorvelApp>(app.context());
    window->show();
    waitFor([&] { return window->shell().shownPhase() == AppPhase::pos && app.controller().runningTasks() == 0; });
    ASSERT_EQ(window->shell().shownPhase(), AppPhase::pos);
    EXPECT_TRUE(window->shell().displaySource().displayState().lines.empty());

    const std::optional<Product> tea = app.controller().state().catalog()->byId(2);
    ASSERT_TRUE(tea.has_value());
    ASSERT_TRUE(app.context().posController().addProduct(*tea, 2));
    waitFor([&] { return !window->shell().displaySource().displayState().lines.empty(); });
    const DisplayState shown = window->shell().displaySource().displayState();
    EXPECT_TRUE(shown.active);
    ASSERT_EQ(shown.lines.size(), 1u);
    EXPECT_EQ(shown.lines.front().name, QStringLiteral("Thé"));
    app.settle();
}

TEST_F(SellingRootTest, PressOnADisabledButtonPostponesTheLock) {
    app.clock.advanceMs(4 * 60 * 1000);
    auto* button = new QPushButton(QStringLiteral("off"), window->shell().page());
    button->setEnabled(false);
    button->show();
    QTest::mouseClick(button, Qt::LeftButton);
    app.clock.advanceMs(2 * 60 * 1000);
    app.controller().lockTick();
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
}

TEST_F(SellingRootTest, LockCoversAPushedPageAndKeepsIt) {
    auto result = std::make_shared<std::optional<QVariant>>();
    QLineEdit* field = pushPage(result);
    field->setText(QStringLiteral("kept"));
    Route* pushed = window->navigator().current();
    QWidget* salePage = window->shell().page();

    app.controller().lock();
    QCoreApplication::processEvents();
    QWidget* lock = window->shell().lockScreen();
    ASSERT_NE(lock, nullptr);
    EXPECT_TRUE(window->navigator().isCovered());
    EXPECT_EQ(window->navigator().cover(), lock);
    EXPECT_TRUE(lock->isVisible());
    EXPECT_EQ(window->childAt(window->rect().center())->window(), window.get());
    EXPECT_TRUE(lock->isAncestorOf(window->childAt(window->rect().center())) ||
                window->childAt(window->rect().center()) == lock)
        << "the lock screen is what the window shows on top";
    EXPECT_EQ(window->navigator().current(), pushed) << "the page stays underneath";
    saveShot(window.get(), QStringLiteral("root_locked_over_page"));
    EXPECT_EQ(window->shell().page(), salePage);
    EXPECT_FALSE(result->has_value());
    QTest::keyClick(field, Qt::Key_B);
    EXPECT_EQ(field->text(), QStringLiteral("kept")) << "nothing under the lock takes keys";
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    EXPECT_TRUE(lock->isAncestorOf(QApplication::focusWidget())) << "the lock screen's own field has the keys";

    // Leaving selling altogether closes the page as cancelled.
    runTask(app.controller().logout());
    waitForPhase(AppPhase::connect);
    EXPECT_EQ(window->shell().lockScreen(), nullptr);
    EXPECT_FALSE(window->navigator().isCovered());
    waitFor([&] { return result->has_value(); });
    ASSERT_TRUE(result->has_value());
    EXPECT_EQ((*result)->toString(), QStringLiteral("cancelled"));
    EXPECT_EQ(window->navigator().depth(), 1);
}

// A Z report queued while the printer is off: closing the window says so and lets the cashier choose, instead
// of ending the program and losing it.
TEST_F(SellingRootTest, ClosingWithADocumentWaitingAsksAndWaitsForItOrClosesAnyway) {
    app.printerBackend.printers = {};
    const auto question = [this] { return closingQuestion(); };
    queueReport();
    ASSERT_EQ(app.printer.queue().size(), 1);

    // Asked to close: the window stays and says what waits. Waiting tries again at once; once printed, it closes.
    EXPECT_FALSE(window->close());
    waitFor([&] { return question() != nullptr; });
    ASSERT_NE(question(), nullptr);
    const QString text = question()->findChild<QLabel*>(QStringLiteral("dialogMessage"))->text();
    EXPECT_TRUE(text.contains(QStringLiteral("1 rapport(s) de session"))) << text.toStdString();
    EXPECT_TRUE(window->isVisible());
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    question()->findChild<QPushButton*>(QStringLiteral("waitButton"))->click();
    waitFor([&] { return !window->isVisible(); });
    EXPECT_FALSE(window->isVisible()) << "closed once the report was printed";
    EXPECT_EQ(app.printerBackend.calls.size(), 1);
    EXPECT_TRUE(app.printer.queue().isEmpty());

    // Printer off again: dismissed, the question keeps the window; "close anyway" closes with the job queued.
    window->show();
    app.printerBackend.printers = {};
    queueReport();
    EXPECT_FALSE(window->close());
    waitFor([&] { return question() != nullptr; });
    ASSERT_NE(question(), nullptr);
    Navigator::of(question())->current()->cancel();  // what Escape gives
    waitFor([&] { return !window->holdsCloseForPrints(); });
    EXPECT_EQ(question(), nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(window->close());
    waitFor([&] { return question() != nullptr; });
    ASSERT_NE(question(), nullptr);
    question()->findChild<QPushButton*>(QStringLiteral("closeAnywayButton"))->click();
    waitFor([&] { return !window->isVisible(); });
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(app.printer.queue().size(), 1) << "still queued: the program's end reports it as not printed";
}

// The system's shutdown (SIGTERM) closes the window with a document waiting, without the question nobody would be
// there to answer: the program stayed. What waits is told in the log.
TEST_F(SellingRootTest, AShutdownClosesWithADocumentWaitingWithoutAsking) {
    app.printerBackend.printers = {};
    queueReport();
    ASSERT_EQ(app.printer.queue().size(), 1);
    window->closeForShutdown();
    waitFor([&] { return !window->isVisible(); });
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(closingQuestion(), nullptr);
    EXPECT_EQ(app.logger.texts(LogLevel::warning).count(QStringLiteral("Closing for a shutdown with 1 print job(s) waiting")),
              1)
        << app.logger.texts(LogLevel::warning).join(QLatin1Char('\n')).toStdString();
}

// The print queue's dialog says what is true once nothing waits: a job cancelled from it was not printed (it said
// "Tout est imprimé.").
TEST_F(SellingRootTest, ThePrintQueueSaysACancelledJobWasNotPrinted) {
    app.printerBackend.printers = {};
    queueReport();
    ASSERT_EQ(app.printer.queue().size(), 1);
    showPrintQueueDialog(&window->navigator(), app.printer);
    QWidget* row = nullptr;
    waitFor([&] { return (row = window->findChild<QWidget*>(QStringLiteral("queueRow"))) != nullptr; });
    ASSERT_NE(row, nullptr);
    const QList<QPushButton*> keys = row->findChildren<QPushButton*>();
    ASSERT_EQ(keys.size(), 2) << "retry, then cancel";
    keys.back()->click();
    QLabel* empty = nullptr;
    waitFor([&] {
        empty = nullptr;
        for (QLabel* label : window->findChildren<QLabel*>(QStringLiteral("queueEmpty"))) {
            if (label->isVisible()) {
                empty = label;
            }
        }
        return empty != nullptr;
    });
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(app.printer.queue().isEmpty());
    const S fr(QStringLiteral("fr"));
    EXPECT_EQ(empty->text(), PrintQueueView::emptyText(1, fr));
    EXPECT_NE(empty->text(), fr.t(QStringLiteral("print.queue_empty")));
    EXPECT_TRUE(empty->text().contains(QStringLiteral("non imprimée"))) << empty->text().toStdString();
    window->navigator().current()->cancel();
}

// After "wait", the window says that it waits to close and offers to call the close off. It never closes over a
// sale: once the documents are printed it waits for the sale under way to end, and then closes.
TEST_F(SellingRootTest, AClosePutOffForPrintsSaysSoWaitsForTheSaleAndCanBeCalledOff) {
    const S fr(QStringLiteral("fr"));
    app.printerBackend.printers = {};
    const auto chooseToWait = [&] {
        EXPECT_FALSE(window->close());
        QWidget* question = nullptr;
        waitFor([&] { return (question = closingQuestion()) != nullptr; });
        ASSERT_NE(question, nullptr);
        question->findChild<QPushButton*>(QStringLiteral("waitButton"))->click();
        waitFor([&] { return window->pendingCloseBanner().isVisible(); });
    };
    PendingCloseBanner& banner = window->pendingCloseBanner();
    EXPECT_FALSE(banner.isVisible());

    // A sale under way (its payment screen over the sale screen), a report waiting for the printer: the window
    // says it waits for the report.
    auto result = std::make_shared<std::optional<QVariant>>();
    pushPage(result);
    Route* payment = window->navigator().current();
    queueReport();
    chooseToWait();
    ASSERT_TRUE(banner.isVisible());
    EXPECT_EQ(banner.text(), fr.t(QStringLiteral("print.close_pending_prints"), {{QStringLiteral("count"), 1}}));
    EXPECT_TRUE(banner.cancelButton()->isVisible());
    EXPECT_EQ(banner.cancelButton()->text(), fr.t(QStringLiteral("print.close_cancel")));

    // Printed: the sale keeps the window open, and the window says so.
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printer.retryEvery();
    waitFor([&] { return app.printer.queue().isEmpty(); });
    ASSERT_TRUE(app.printer.queue().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible()) << "never closed over a sale";
    EXPECT_EQ(banner.text(), fr.t(QStringLiteral("print.close_pending_sale")));

    // The sale ends: the window closes.
    payment->cancel();
    waitFor([&] { return !window->isVisible(); });
    EXPECT_FALSE(window->isVisible());

    // Called off: the window stays once everything is printed, and says nothing more.
    window->show();
    app.printerBackend.printers = {};
    queueReport();
    chooseToWait();
    ASSERT_TRUE(banner.isVisible());
    banner.cancelButton()->click();
    EXPECT_FALSE(banner.isVisible());
    EXPECT_FALSE(window->holdsCloseForPrints());
    app.printerBackend.printers = {{QStringLiteral("Ticket"), true, true}};
    app.printer.retryEvery();
    waitFor([&] { return app.printer.queue().isEmpty(); });
    ASSERT_TRUE(app.printer.queue().isEmpty());
    QCoreApplication::processEvents();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(banner.isVisible());
}

TEST_F(RootTest, MouseDragScrollsAList) {
    open();
    waitForPhase(AppPhase::connect);
    auto* list = new QListWidget;
    for (int i = 0; i < 200; ++i) {
        list->addItem(QStringLiteral("Article %1").arg(i));
    }
    window->navigator().show(new Route(Route::Kind::Page, list));
    QCoreApplication::processEvents();
    ASSERT_EQ(list->verticalScrollBar()->value(), 0);
    QWidget* viewport = list->viewport();
    const QPoint start(viewport->width() / 2, viewport->height() - 20);
    QTest::mousePress(viewport, Qt::LeftButton, {}, start);
    for (int step = 1; step <= 10; ++step) {
        QMouseEvent move(QEvent::MouseMove, start - QPoint(0, step * 30),
                         viewport->mapToGlobal(start - QPoint(0, step * 30)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(viewport, &move);
        QTest::qWait(20);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, start - QPoint(0, 300));
    waitFor([&] { return list->verticalScrollBar()->value() > 0; }, 2000);
    EXPECT_GT(list->verticalScrollBar()->value(), 0);

    // Once the list has come to rest, a tap still selects at once.
    waitFor([&] { return QScroller::scroller(viewport)->state() == QScroller::Inactive; }, 5000);
    QListWidgetItem* target = list->itemAt(start);
    ASSERT_NE(target, nullptr);
    QTest::mouseClick(viewport, Qt::LeftButton, {}, start);
    EXPECT_EQ(list->currentItem(), target);
}

// A page drawn once in the old look would keep its sizes and colours (the header at the old zoom, a dark chip on a
// dark bar): a new theme or zoom makes the sale screen again, over the same sale.
TEST_F(SellingRootTest, ANewLookOrZoomMakesTheSaleScreenAgain) {
    QWidget* page = window->shell().page();
    ASSERT_NE(qobject_cast<PosScreen*>(page), nullptr);
    runTask(app.settings().update(app.settings().state().copyWith({.darkMode = true})));
    waitFor([&] { return window->shell().page() != page; });
    QWidget* dark = window->shell().page();
    EXPECT_NE(dark, page) << "a new theme";
    ASSERT_NE(qobject_cast<PosScreen*>(dark), nullptr);
    runTask(app.settings().update(app.settings().state().copyWith({.uiScale = 1.2})));
    waitFor([&] { return window->shell().page() != dark; });
    EXPECT_NE(window->shell().page(), dark) << "a new zoom";
    EXPECT_EQ(window->shell().shownPhase(), AppPhase::pos);
}

TEST(RootLookTest, SettingsGiveTheLook) {
    struct Case {
        double scale;
        double expected;
    } cases[] = {{1.0, 1.0}, {1.005, 1.0}, {0.995, 1.0}, {0.99, 0.99}, {1.25, 1.25}};
    for (const Case& c : cases) {
        const ThemeInputs inputs = CorvelApp::themeInputs(AppSettings().copyWith({.uiScale = c.scale}), QString());
        EXPECT_DOUBLE_EQ(inputs.scale, c.expected) << c.scale;
    }
    const ThemeInputs arabic =
        CorvelApp::themeInputs(AppSettings().copyWith({.language = QStringLiteral("ar"), .darkMode = true}), {});
    EXPECT_TRUE(arabic.rightToLeft());
    EXPECT_TRUE(arabic.dark);
}

TEST_F(RootTest, ArabicTurnsTheWindowRightToLeftAtOnce) {
    open();
    waitForPhase(AppPhase::connect);
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
    runTask(app.settings().update(app.settings().state().copyWith({.language = QStringLiteral("ar")})));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::RightToLeft);
    waitFor([&] { return window->findChild<FadeOverlay*>() == nullptr; });
    saveShot(window.get(), QStringLiteral("root_connect_ar"));
    EXPECT_EQ(window->layoutDirection(), Qt::RightToLeft);
    runTask(app.settings().update(app.settings().state().copyWith({.language = QStringLiteral("fr")})));
    EXPECT_EQ(QApplication::layoutDirection(), Qt::LeftToRight);
}

class ThrowingWidget final : public QWidget {
protected:
    void paintEvent(QPaintEvent*) override { throw std::runtime_error("paint failed"); }
};

TEST(ToolkitErrorTest, ErrorInAPaintEventIsLoggedAndTheProcessGoesOn) {
    CaptureLogger logger;
    auto* application = qobject_cast<CorvelApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    application->setErrorLogger(&logger);
    {
        ThrowingWidget broken;
        broken.resize(50, 50);
        broken.show();
        broken.repaint();
        QCoreApplication::processEvents();
    }
    application->setErrorLogger(nullptr);
    ASSERT_FALSE(logger.texts(LogLevel::error).isEmpty());
    EXPECT_TRUE(logger.texts(LogLevel::error).first().startsWith(QStringLiteral("Toolkit error | ")));
    EXPECT_TRUE(logger.texts(LogLevel::error).first().contains(QStringLiteral("paint failed")));

    QWidget healthy;
    healthy.resize(50, 50);
    healthy.show();
    const QImage picture = healthy.grab().toImage();
    EXPECT_FALSE(picture.isNull()) << "the interface still draws";
}

TEST(StartupWindowTest, StoredSettingsDriveTheWindowSequence) {
    QTemporaryDir support;
    ManualClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 30, 0), Qt::UTC));
    RecordingWindowOperations operations;
    operations.monitors = {QStringLiteral("HDMI-1")};
    StartupOptions options;
    options.supportPath = support.path();
    options.clock = &clock;
    options.printerBackend = [] { return std::make_unique<FakePrinterBackend>(); };
    options.windowOperations = &operations;
    {
        // An earlier run saved these settings.
        std::unique_ptr<SqliteStore> store =
            runTask(SqliteStore::open(QDir(support.path()).filePath(QStringLiteral("corvel_pos.db")), &clock));
        NullLogger logger;
        SettingsController settings(*store, AppSettings(), logger);
        runTask(settings.update(AppSettings().copyWith({.fullScreen = true, .posMonitor = QStringLiteral("HDMI-1")})));
    }
    PosStartup startup(options);
    runTask(startup.prepare());
    startup.showInterface();
    waitFor([&] { return operations.calls.contains(QStringLiteral("full screen")); });
    EXPECT_EQ(operations.calls, (QStringList{"title Corvel POS", "minimum 1024x680", "resize 1366x800", "centre",
                                             "place HDMI-1", "show", "focus", "full screen"}));
    ASSERT_NE(startup.window(), nullptr);
    startup.context().appController().dispose();
}

// A card payment under way (with the terminal or approved, not yet recorded) keeps the till as it is: no
// inactivity lock, no manual lock, no cashier switch that would close the payment and let the next cashier charge
// again.
TEST_F(SellingRootTest, NoLockNorCashierSwitchWhileACardPaymentIsUnderWay) {
    auto result = std::make_shared<std::optional<QVariant>>();
    pushPage(result);
    Route* payment = window->navigator().current();
    std::shared_ptr<const void> hold = app.controller().holdForPayment();
    app.clock.advanceMs(30 * 60 * 1000);
    app.controller().lockTick();
    app.controller().lock();
    EXPECT_EQ(app.controller().state().phase(), AppPhase::pos);
    try {
        runTask(app.controller().switchCashier());
        ADD_FAILURE() << "the cashier changed over an approved payment";
    } catch (const AppException& e) {
        EXPECT_EQ(e.code(), QStringLiteral("PAYMENT_IN_PROGRESS"));
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(window->navigator().current(), payment) << "the payment stays on screen";
    EXPECT_FALSE(result->has_value());

    hold.reset();
    app.controller().lockTick();
    EXPECT_EQ(app.controller().state().phase(), AppPhase::locked) << "once recorded, the lock works again";
}

}  // namespace
}  // namespace corvel::test
