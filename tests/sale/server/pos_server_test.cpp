// The sale controller's deleted-line log through the application controller's queue and the real module client
// against the fake Odoo server over TLS.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <iostream>

#include "fake_odoo_fixture.h"
#include "state/pos_controller.h"
#include "support/app/test_app.h"
#include "support/run_task.h"
#include "support/server/fake_server_app.h"

namespace corvel::test {
namespace {

class SaleAgainstServer : public ::testing::Test {
protected:
    void SetUp() override { odoo = startedFakeServer(); }

    // Waits until the server has received `count` deleted-line requests and the work that sent them has ended.
    FakeJson sentRequests(size_t count) {
        QDeadlineTimer deadline(20000);
        FakeJson sent = odoo->requests("log_deleted_lines");
        while ((sent.size() < count || app.context().posController().runningTasks() > 0) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            sent = odoo->requests("log_deleted_lines");
        }
        return sent;
    }

    static void print(const char* title, const FakeJson& entries) {
        std::cout << "---- " << title << '\n';
        for (FakeJson entry : entries) {
            entry.erase("client_uuid");
            entry.erase("line_uuid");
            std::cout << entry.dump() << '\n';
        }
    }

    // Sellable products that no rule of the shop sets apart: not weighed, not a combo, not storable.
    std::vector<Product> plainProducts(size_t count) {
        std::vector<Product> found;
        for (const Product& product : app.controller().state().catalog()->products()) {
            if (!product.toWeight() && !product.isCombo() && !product.isStorable() && found.size() < count) {
                found.push_back(product);
            }
        }
        return found;
    }

    std::unique_ptr<FakeOdoo> odoo;
    TestApp app{fakeServerAppOptions()};
};

TEST_F(SaleAgainstServer, DeletedLinesReachTheServer) {
    connectToFakeServer(app, *odoo);
    PosController& pos = app.context().posController();
    runTask(app.controller().checkSession());
    ASSERT_TRUE(app.controller().state().canSell());
    ASSERT_TRUE(app.controller().state().boot()->config().deletedLinesAvailable());
    const std::vector<Product> products = plainProducts(3);
    ASSERT_EQ(products.size(), 3u);

    // 5 -> 3 -> 1 on one line: one entry once the 3 s after the last change are over.
    ASSERT_TRUE(pos.addProduct(products[0], 5));
    const QString line = pos.state().cart().lines.at(0).uuid;
    pos.setQty(line, 3);
    pos.setQty(line, 1);
    EXPECT_TRUE(odoo->requests("log_deleted_lines").empty());
    ASSERT_TRUE(pos.deletedLinesWaiting());
    pos.deletedLinesTick();
    const FakeJson first = sentRequests(1);
    ASSERT_EQ(first.size(), 1u);
    const FakeJson reduced = first[0]["args"][1];
    print("5 -> 3 -> 1", reduced);
    ASSERT_EQ(reduced.size(), 1u);
    EXPECT_EQ(reduced[0]["deletion_type"], "qty_decreased");
    EXPECT_EQ(reduced[0]["qty_before"], 5.0);
    EXPECT_EQ(reduced[0]["qty_after"], 1.0);
    EXPECT_EQ(reduced[0]["qty"], 4.0);
    EXPECT_EQ(reduced[0]["product_id"], products[0].id());
    EXPECT_EQ(reduced[0]["session_id"], app.controller().state().session()->id());
    EXPECT_EQ(reduced[0]["line_uuid"], line.toStdString());

    // A cashier's clear of three lines: three entries at once.
    pos.addProduct(products[1], 2);
    pos.addProduct(products[2], 1);
    ASSERT_EQ(pos.state().cart().lines.size(), 3u);
    pos.clearCartByUser();
    const FakeJson second = sentRequests(2);
    ASSERT_EQ(second.size(), 2u);
    const FakeJson cleared = second[1]["args"][1];
    print("cashier's clear", cleared);
    ASSERT_EQ(cleared.size(), 3u);
    for (const FakeJson& entry : cleared) {
        EXPECT_EQ(entry["deletion_type"], "order_deleted");
        EXPECT_EQ(entry["qty_after"], 0.0);
    }
    EXPECT_EQ(cleared[0]["qty"], 1.0);
    EXPECT_EQ(cleared[1]["qty"], 2.0);
    EXPECT_EQ(cleared[2]["qty"], 1.0);
    EXPECT_TRUE(app.logger.texts(LogLevel::warning).filter(QStringLiteral("Deleted cart lines")).isEmpty());
}

}  // namespace
}  // namespace corvel::test
