#pragma once

#include <gtest/gtest.h>

#include <QUuid>
#include <string>

#include "fake_odoo_fixture.h"

namespace corvel::test {

inline std::string freshUuid() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

// A cash sale of a product without taxes (product 8 of the data set), so its total is price times quantity.
inline FakeJson cashSale(const std::string& uuid, double price = 10.0, double qty = 2.0, int sessionId = 1) {
    const double total = price * qty;
    return {{"uuid", uuid},
            {"session_id", sessionId},
            {"login_number", 1},
            {"sequence_number", 7},
            {"date_order", "2026-12-14 10:00:00"},
            {"partner_id", false},
            {"pricelist_id", 1},
            {"fiscal_position_id", false},
            {"employee_id", false},
            {"to_invoice", false},
            {"note", ""},
            {"offline", false},
            {"terminal", "Caisse 1"},
            {"expected_total", total},
            {"amount_return", 0.0},
            {"lines",
             {{{"uuid", freshUuid()},
               {"product_id", 8},
               {"qty", qty},
               {"discount", 0.0},
               {"price_unit", price},
               {"price_manual", false},
               {"customer_note", nullptr}}}},
            {"payments", {{{"payment_method_id", 1}, {"amount", total}}}}};
}

// The "[CORVEL:CODE] text" message of a refusal, or empty when the reply is no module refusal.
inline std::string refusalMessage(const FakeJson& reply) {
    if (!reply.contains("error")) {
        return {};
    }
    return reply["error"]["data"]["message"].get<std::string>();
}

// The raw body of an execute_kw call on the module as the manager, for tests that post it themselves (to see a
// connection closed without an answer, or a process that exits on receipt).
inline QByteArray moduleCallBody(const std::string& method, const FakeJson& args) {
    const FakeJson body = {
        {"jsonrpc", "2.0"},
        {"method", "call"},
        {"id", 1},
        {"params",
         {{"service", "object"},
          {"method", "execute_kw"},
          {"args",
           {FakeOdoo::db, FakeOdoo::uid, FakeOdoo::password, "corvel.pos.api", method, args, FakeJson::object()}}}}};
    return QByteArray::fromStdString(body.dump());
}

}  // namespace corvel::test
