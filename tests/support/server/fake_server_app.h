#pragma once

#include <QString>
#include <cstdint>
#include <memory>

#include "fake_odoo_fixture.h"
#include "state/app_settings.h"
#include "support/app/test_app.h"

namespace corvel {
class PrinterService;
}

namespace corvel::test {

// The fake server with a shop of that many products, started.
std::unique_ptr<FakeOdoo> startedFakeServer(int products = 40);

// A test application that signs in through the real module client, trusting the fake server's certificate
// authority, with these settings and, when given, this print queue.
TestAppOptions fakeServerAppOptions(AppSettings settings = AppSettings(), PrinterService* printer = nullptr);

// Points the application at the running fake server with its own login, and starts it: a point of sale chosen and
// synchronised, at the cashier's sign-in when the server has one point of sale.
void connectToFakeServer(TestApp& app, const FakeOdoo& odoo);

// Signs in the employee with this id and PIN; false when the point of sale has no such employee or refused the PIN.
bool signInEmployee(TestApp& app, int64_t employeeId, const QString& pin);

}  // namespace corvel::test
