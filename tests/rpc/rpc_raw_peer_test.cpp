/*
 * Runs the RPC client against a bare TLS peer that either sends one canned answer or accepts
 * connections and stays silent. This lets the tests check what a full fake server would hide: the
 * exact bytes of a request, the number of requests and whether a connection was opened at all. In
 * each test the peer listens first, then a client is built, and the peer's counters and the
 * recorded log are read after the call has ended.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include "rpc_test_support.h"
#include "tiny_https_server.h"

namespace corvel {
namespace {

using namespace std::chrono_literals;
using test::failureOf;
using test::FakeOdoo;
using test::runTask;
using test::TinyHttpsServer;

// The certificate files are looked up beside the CA file, the same file from which clientFor loads
// the CA it trusts.
QString testCertFile(const char* name) {
    return QFileInfo(FakeOdoo::caFile()).dir().filePath(name);
}

// The head must come without its closing line break, since the separators are added here.
// Content-Length is counted in bytes, and an empty body, as in the redirect test, gives
// "Content-Length: 0".
QByteArray answer(const QByteArray& head, const QByteArray& body) {
    return head + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

TEST(RpcRawPeer, RequestBodyHeadersAndNoCookies) {
    TinyHttpsServer peer;
    // The answer sets a cookie on purpose: a client that kept cookies would send it back with the
    // second request.
    ASSERT_TRUE(peer.listenAnswering(
        testCertFile("server.pem"), testCertFile("server.key"),
        answer("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nSet-Cookie: session_id=abc; Path=/",
               R"({"jsonrpc":"2.0","id":1,"result":{"server_serie":"18.0"}})")));
    test::RecordingLogger log;
    auto client = test::clientFor(log);
    runTask(client->executeKw("corvel", 2, "top-secret", "corvel.pos.api", "submit_order",
                              Json::array({Json(1), Json::object({{"uuid", "u-1"}})})));
    runTask(client->version());
    // This must stop the test on failure, because the lines below index the first two requests.
    ASSERT_EQ(peer.requestCount(), 2);

    const QByteArray first = peer.requests()[0];
    EXPECT_TRUE(first.startsWith("POST /jsonrpc HTTP/1.1\r\n"));
    // The + 2 keeps the line break that ends the last header, so each header can be searched with
    // a break on both sides. Lower-casing makes the search independent of the case of header
    // names, but it changes the values too, hence "corvelpos" below.
    const QByteArray head = first.left(first.indexOf("\r\n\r\n") + 2).toLower();
    EXPECT_TRUE(head.contains("\r\ncontent-type: application/json\r\n"));
    EXPECT_TRUE(head.contains("\r\naccept: application/json\r\n"));
    EXPECT_TRUE(head.contains("\r\nuser-agent: corvelpos/1.17.0 (windows)\r\n"));
    // The body is compared byte by byte, so the order of the keys matters as well. The empty
    // object at the end holds the keyword arguments, which are sent even when the caller gives
    // none.
    EXPECT_EQ(first.mid(first.indexOf("\r\n\r\n") + 4),
              R"({"jsonrpc":"2.0","method":"call","id":1,"params":{"service":"object","method":"execute_kw",)"
              R"("args":["corvel",2,"top-secret","corvel.pos.api","submit_order",[1,{"uuid":"u-1"}],{}]}})");

    const QByteArray second = peer.requests()[1];
    EXPECT_TRUE(second.endsWith(R"({"jsonrpc":"2.0","method":"call","id":2,"params":{"service":"common",)"
                                R"("method":"version","args":[]}})"));
    EXPECT_FALSE(second.toLower().contains("\r\ncookie:"));
    EXPECT_FALSE(log.all().contains("top-secret"));
}

TEST(RpcRawPeer, ARedirectIsNotFollowed) {
    TinyHttpsServer peer;
    ASSERT_TRUE(
        peer.listenAnswering(testCertFile("server.pem"), testCertFile("server.key"),
                             answer("HTTP/1.1 307 Temporary Redirect\r\nLocation: https://localhost/moved", "")));
    test::RecordingLogger log;
    auto client = test::clientFor(log);
    const AppException error = failureOf(client->authenticate("corvel", "admin", "secret"));
    EXPECT_EQ(error.code(), "NOT_ODOO");
    EXPECT_EQ(error.details(), "HTTP 307");
    EXPECT_FALSE(error.retryable());
    // Gives a wrongly followed redirect 300 ms to reach the peer before the requests are counted.
    test::settle(300);
    EXPECT_EQ(peer.requestCount(), 1);
}

TEST(RpcRawPeer, APeerThatNeverCompletesTheHandshakeTimesOutTheConnection) {
    TinyHttpsServer peer;
    ASSERT_TRUE(peer.listenSilent());
    test::RecordingLogger log;
    RpcClientOptions options;
    options.connectTimeout = 300ms;
    auto client = test::clientFor(log, true, options);
    // The peer never answers the handshake, so the failure can only come from the connection's time-out.
    const AppException error = failureOf(client->version());
    // A time-out while connecting is reported as NETWORK. TIMEOUT is the code for a call whose
    // answer takes too long.
    EXPECT_EQ(error.code(), "NETWORK");
    EXPECT_TRUE(error.retryable());
    ASSERT_EQ(log.lines.size(), 1);
    EXPECT_TRUE(log.lines[0].startsWith("warning RPC common.version network error: "));
}

TEST(RpcRawPeer, ARefusedAddressNeverOpensAConnection) {
    TinyHttpsServer peer;
    ASSERT_TRUE(peer.listenSilent());
    test::RecordingLogger log;
    // With localhost as the allowed domain, these are refused for an IP address, plain http, an
    // explicit port, the domain not standing at the end, the domain glued to another name without
    // a dot, and a label that starts with a hyphen.
    for (const char* address : {"https://127.0.0.1", "http://localhost", "https://localhost:8443",
                                "https://localhost.evil.test", "https://evillocalhost", "https://-a.localhost"}) {
        SCOPED_TRACE(address);
        try {
            // The refusal comes from the constructor, so no call is needed to trigger it and no
            // client exists afterwards.
            OdooRpcClient client(QUrl(address), DomainPolicy(), log);
            ADD_FAILURE() << "accepted";
        } catch (const AppException& error) {
            EXPECT_EQ(error.code(), "FORBIDDEN_DOMAIN");
            EXPECT_EQ(error.details(), "");
            EXPECT_FALSE(error.retryable());
        }
    }
    // Lets any connection attempt reach the peer, so that a count of zero means something.
    test::settle(200);
    EXPECT_EQ(peer.connectionCount(), 0);
    EXPECT_TRUE(log.lines.isEmpty());
}

}  // namespace
}  // namespace corvel
