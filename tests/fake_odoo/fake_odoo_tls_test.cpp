/*
 * Exercises the fake server over real TLS from the client side, with Qt's network manager, the
 * curl program, a bare TLS socket and the test client in turn. Each test starts its own FakeOdoo
 * and connects to the port or base URL it reports, so the tests share nothing but the constant
 * request body. Together they cover which clients get through the handshake, what the version call
 * answers, whether the connection outlives a call, and which status a wrong path or body gets.
 */
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QSslSocket>
#include <QStandardPaths>

#include "fake_odoo_test_support.h"

using corvel::test::FakeHttpsClient;
using corvel::test::FakeJson;
using corvel::test::FakeOdoo;

namespace {

// The id 1 in this body is what the first test expects to find again in the answer.
const QByteArray kVersionCall =
    R"({"jsonrpc":"2.0","method":"call","id":1,"params":{"service":"common","method":"version","args":[]}})";

TEST(FakeOdooTls, AnswersVersionToAClientTrustingTheTestCa) {
    FakeOdoo odoo;
    odoo.start();
    QNetworkAccessManager manager;
    QNetworkRequest request(QUrl(odoo.baseUrl() + "/jsonrpc"));
    request.setSslConfiguration(FakeOdoo::clientTls());
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = manager.post(request, kVersionCall);
    // post() returns before anything is sent, and the reply only advances while an event loop
    // runs, so connecting to finished after the post cannot miss the signal.
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    const FakeJson body = FakeJson::parse(reply->readAll().toStdString());
    EXPECT_EQ(body["id"], 1);
    EXPECT_EQ(body["result"]["server_serie"], "18.0");
    EXPECT_EQ(body["result"]["server_version"], "18.0+e");
    reply->deleteLater();
}

// Uses a client that shares no TLS setup with Qt: curl gets the CA as a file and is skipped where
// it is not installed.
TEST(FakeOdooTls, CurlWithTheCaFileGetsTheVersion) {
    const QString curl = QStandardPaths::findExecutable("curl");
    if (curl.isEmpty()) {
        GTEST_SKIP() << "curl is not installed";
    }
    FakeOdoo odoo;
    odoo.start();
    QProcess process;
    process.start(curl, {"--silent", "--show-error", "--cacert", FakeOdoo::caFile(), odoo.baseUrl() + "/jsonrpc", "-H",
                         "Content-Type: application/json", "-d", QString::fromUtf8(kVersionCall)});
    // This is also false when curl could not be started, not only after 20 seconds.
    ASSERT_TRUE(process.waitForFinished(20000));
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    const FakeJson body = FakeJson::parse(process.readAllStandardOutput().toStdString());
    EXPECT_EQ(body["result"]["server_serie"], "18.0");
}

TEST(FakeOdooTls, ClientWithoutTheCaIsRefusedAtTheHandshake) {
    FakeOdoo odoo;
    odoo.start();
    QSslSocket socket;  // system trust only: the test CA is unknown to it
    socket.connectToHostEncrypted("localhost", odoo.port());
    EXPECT_FALSE(socket.waitForEncrypted(10000));
    // waitForEncrypted() is false on a timeout or a closed port too; recorded handshake errors
    // show that the certificate itself was refused.
    EXPECT_FALSE(socket.sslHandshakeErrors().isEmpty());
}

TEST(FakeOdooTls, KeepsTheConnectionAliveBetweenCalls) {
    FakeOdoo odoo;
    odoo.start();
    FakeHttpsClient client("localhost", odoo.port(), FakeOdoo::caFile());
    for (int i = 0; i < 3; ++i) {
        const auto reply = client.post("/jsonrpc", kVersionCall);
        ASSERT_EQ(reply.status, 200) << reply.error.toStdString();
        EXPECT_EQ(reply.headers.at("connection"), "keep-alive");
        EXPECT_TRUE(client.isConnected());
    }
    // Being connected after each post would also hold for a client that reconnects every time, so
    // the count is what proves that three calls used one connection.
    EXPECT_EQ(client.connectionCount(), 1);
}

TEST(FakeOdooTls, OnlyJsonRpcIsServed) {
    FakeOdoo odoo;
    odoo.start();
    EXPECT_EQ(odoo.post("/web/login", "{}").status, 404);
    // The path is right here and only the body is wrong, hence 400 rather than the 404 above.
    const auto garbage = odoo.post("/jsonrpc", "not json");
    EXPECT_EQ(garbage.status, 400);
}

}  // namespace
