#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <memory>

#include "data/models/payment_method_info.h"
#include "data/store/pending_order.h"
#include "fake_odoo_fixture.h"
#include "support/app/test_app.h"
#include "support/server/fake_server_app.h"

namespace corvel {
class AppController;
class PosController;
}  // namespace corvel

namespace corvel::test {

// Sales through the real clients against the fake Odoo server over TLS, with the real sale journal on a temporary
// database. A test starts the server (startedFakeServer) and connects the application itself.
class SaleServerFixture : public ::testing::Test {
protected:
    AppController& controller();
    PosController& pos();
    // Lets the work both controllers started without waiting end.
    void settle();
    // The journal's row of a sale.
    PendingOrder row(const QString& uuid);
    PaymentMethodInfo cash();

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
};

}  // namespace corvel::test
