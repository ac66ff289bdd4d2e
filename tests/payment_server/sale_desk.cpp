/*
 * Runs a whole till against a fake server and a private print queue, then drives it as a cashier
 * would: fill the cart, open the payment screen, send keys, read the dialogs. The constructor
 * builds the pieces in order of dependence and can stop early, so ready() has to be checked before
 * anything else is used. Waiting means running the Qt event loop in waitFor. rasterRows stands
 * apart and cuts an ESC/POS job into image rows.
 */
#include "sale_desk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QKeyEvent>
#include <QLabel>

#include "core/logger.h"
#include "core/spawn.h"
#include "printing/document_service.h"
#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"
#include "ui/controls/dialog_card.h"
#include "ui/controls/route.h"
#include "ui/screens/payment/payment_screen.h"

namespace corvel::test {

namespace {}  // namespace

SaleDesk::SaleDesk(std::function<void(FakeOdoo&)> beforeLogin) {
    if (!cups.started()) {
        return;
    }
    // Each object is built on the one before it. The members are declared in the same order, so
    // they are destroyed in reverse: app, printer, backend.
    backend = std::make_unique<RecordingCups>(cups.server());
    printer = std::make_unique<PrinterService>(*backend, printLog, systemClock);
    app = std::make_unique<TestApp>(fakeServerAppOptions(AppSettings(), printer.get()));
    FakeOdooOptions options;
    options.size = 60;
    odoo = std::make_unique<FakeOdoo>(options);
    odoo->start();
    // Calling an empty std::function throws, hence the test. The hook runs once the server is
    // started but before the till connects.
    if (beforeLogin) {
        beforeLogin(*odoo);
    }
    connectToFakeServer(*app, *odoo);
    if (!signInEmployee(*app, 1, QStringLiteral("1234"))) {
        return;
    }
    // Receipts go to the raw queue as ESC/POS.
    PrintTemplate thermal = PrintTemplate::defaults(QStringLiteral("thermal"));
    thermal.printerName = QString::fromLatin1(PrivateCups::rawQueue);
    thermal.printMode = PrintTemplate::modeEscPos;
    DocumentService documents(app->folder.store(), *printer);
    runTask(documents.saveTemplate(1, thermal));

    nav.resize(1280, 800);
    base = new QWidget;
    nav.show(new Route(Route::Kind::Page, base));
    // Navigator's own show takes a Route and hides the QWidget one, so the call has to be
    // qualified.
    nav.QWidget::show();
    m_ready = app->controller().state().canSell();
}

SaleDesk::~SaleDesk() {
    nav.closeAll();
    QCoreApplication::processEvents();
    // The sale controller's work after a sale (the stock of the products sold) ends before the till goes.
    if (app && app->context().hasPosController()) {
        // The result is ignored: after ten seconds the teardown goes on even if tasks are still
        // running.
        waitFor([this] { return pos().runningTasks() == 0; }, 10000);
    }
    if (app) {
        app->settle();
    }
}

PosController& SaleDesk::pos() {
    return app->context().posController();
}

void SaleDesk::fillCart(int lines) {
    int added = 0;
    for (const Product& product : app->controller().state().catalog()->products()) {
        if (added == lines) {
            break;
        }
        if (product.data().value("to_weight", false) || product.data().value("is_combo", false) ||
            product.data().value("corvel_open_price", false)) {
            continue;
        }
        // Only accepted products count, and a catalogue that runs out leaves a shorter cart
        // without an error.
        if (pos().addProduct(product)) {
            ++added;
        }
    }
}

PaymentScreen* SaleDesk::paymentScreen() const {
    return nav.findChild<PaymentScreen*>();
}

PaymentScreen* SaleDesk::openPayment() {
    static NullLogger quiet;
    spawn(openPaymentScreen(base, app->context()), QStringLiteral("payment"), quiet);
    // A timeout is not reported here, so the caller can get null or a screen without lines.
    waitFor([this] { return paymentScreen() && !paymentScreen()->entry().lines().empty(); });
    return paymentScreen();
}

void SaleDesk::type(PaymentScreen* screen, const QString& keys) {
    for (const QChar c : keys) {
        // Characters travel as event text with key code 0, while press sends a key code without
        // text.
        QKeyEvent event(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
        screen->handleKey(event);
    }
}

void SaleDesk::press(PaymentScreen* screen, int key) {
    QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
    screen->handleKey(event);
}

QWidget* SaleDesk::topDialog() const {
    Route* route = nav.current();
    return route && route->kind() == Route::Kind::Dialog ? route->content() : nullptr;
}

QString SaleDesk::topDialogText() const {
    QStringList texts;
    if (QWidget* dialog = topDialog()) {
        for (const QLabel* label : dialog->findChildren<QLabel*>()) {
            texts << label->text();
        }
    }
    return texts.join(QLatin1Char('\n'));
}

bool SaleDesk::waitFor(const std::function<bool()>& done, int ms) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    // Asked once more, so a condition met during the last pass still counts after the deadline.
    return done();
}

std::vector<QByteArray> SaleDesk::rasterRows(const QByteArray& escPos, int* widthBytes) {
    static const QByteArray band("\x1d\x76\x30\x00", 4);
    std::vector<QByteArray> rows;
    qsizetype at = 0;
    while ((at = escPos.indexOf(band, at)) >= 0 && at + 8 <= escPos.size()) {
        const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(escPos[at + i]); };
        // Sizes are low byte first: 44 and 1 give 44 + 256 = 300. The cast to unsigned keeps bytes
        // above 127 from turning negative.
        const int width = byte(4) + 256 * byte(5);
        const int height = byte(6) + 256 * byte(7);
        if (widthBytes) {
            *widthBytes = width;
        }
        const qsizetype data = at + 8;
        // In a job that is cut short, only rows with all their bytes present are taken.
        for (int row = 0; row < height && data + qsizetype(row + 1) * width <= escPos.size(); ++row) {
            rows.push_back(escPos.mid(data + qsizetype(row) * width, width));
        }
        // Jumping over the image data keeps pixels that happen to equal the marker from being read
        // as a new band.
        at = data + qsizetype(height) * width;
    }
    return rows;
}

}  // namespace corvel::test
