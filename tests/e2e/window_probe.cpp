/*
 * Sends one request over a fresh local connection and blocks until a whole line is back or a wait
 * times out.
 */
#include "window_probe.h"

#include <QLocalSocket>

namespace corvel::test {

nlohmann::json WindowProbe::ask(const QByteArray& request) const {
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(2000)) {
        return nullptr;
    }
    socket.write(request + '\n');
    socket.waitForBytesWritten(2000);
    QByteArray answer;
    while (!answer.endsWith('\n')) {
        if (!socket.waitForReadyRead(10000)) {
            return nullptr;
        }
        answer += socket.readAll();
    }
    // Without exceptions, bad JSON gives a discarded value, which is no object.
    return nlohmann::json::parse(answer.constData(), nullptr, false);
}

}  // namespace corvel::test
