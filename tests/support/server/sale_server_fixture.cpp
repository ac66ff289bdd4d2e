/*
 * Gives a test both controllers, a wait until they are idle, and a look at the stored sale.
 */
#include "support/server/sale_server_fixture.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <stdexcept>

#include "state/app_context.h"
#include "state/app_controller.h"
#include "state/pos_controller.h"

namespace corvel::test {

AppController& SaleServerFixture::controller() {
    return app.controller();
}

PosController& SaleServerFixture::pos() {
    return app.context().posController();
}

void SaleServerFixture::settle() {
    QDeadlineTimer deadline(20000);
    QCoreApplication::processEvents();
    while ((controller().runningTasks() > 0 || pos().runningTasks() > 0) && !deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    // The loop ends on idle or after 20 seconds; this check turns the time-out into a failure.
    ASSERT_EQ(controller().runningTasks() + pos().runningTasks(), 0);
}

PendingOrder SaleServerFixture::row(const QString& uuid) {
    auto found = app.folder.store().getOrder(uuid);
    // Blocks until the store has answered, so call settle() first when a background task has still
    // to write the row.
    found.waitForFinished();
    return *found.result();
}

PaymentMethodInfo SaleServerFixture::cash() {
    for (const PaymentMethodInfo& m : controller().state().boot()->paymentMethods()) {
        if (m.isCash()) {
            return m;
        }
    }
    throw std::logic_error("no cash method");
}

}  // namespace corvel::test
