#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QStringList>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "core/app_exception.h"
#include "core/domain_policy.h"
#include "core/logger.h"
#include "data/rpc/odoo_rpc_client.h"
#include "fake_odoo_fixture.h"
#include "support/run_task.h"

namespace corvel::test {

// The test server answers as "localhost"; the address policy reads its domain once per process.
inline const bool allowedDomainIsLocalhost = [] {
    qputenv("CORVEL_ALLOWED_DOMAIN", "localhost");
    return true;
}();

// Keeps every log line as "<level> <message>[ | <error>]".
class RecordingLogger final : public Logger {
public:
    void debug(const QString& message) override { lines.append("debug " + message); }
    void info(const QString& message) override { lines.append("info " + message); }
    void warning(const QString& message) override { lines.append("warning " + message); }
    void error(const QString& message, const QString& error, const QString&) override {
        lines.append("error " + message + " | " + error);
    }
    QString all() const { return lines.join('\n'); }
    QStringList lines;
};

// A client of the fake server at https://localhost, trusting the test CA unless told otherwise.
inline std::shared_ptr<OdooRpcClient> clientFor(Logger& logger, bool trustTestCa = true,
                                                RpcClientOptions options = {}) {
    if (trustTestCa)
        options.extraCaCertificates = RpcClientOptions::loadCaFile(FakeOdoo::caFile(), logger);
    return std::make_shared<OdooRpcClient>(QUrl("https://localhost"), DomainPolicy(), logger, std::move(options));
}

// Runs a task that must fail with an AppException and returns it.
template <typename T>
AppException failureOf(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (const AppException& error) {
        return error;
    }
    ADD_FAILURE() << "the call did not fail with an AppException";
    return AppException("NONE");
}

// Runs a task whose outcome depends on the server's state; only what was sent matters to the caller.
template <typename T>
void tryRun(QCoro::Task<T>&& task) {
    try {
        runTask(std::move(task));
    } catch (const AppException&) {
    }
}

// Lets the event loop run for a while (late answers, follow-up requests that must not happen).
inline void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace corvel::test
