// Journals sales into a database and then dies by SIGKILL without closing it, as a workstation does when it
// loses power: the committed rows are left in the write-ahead log.
#include <qcoro/qcorofuture.h>
#include <QCoreApplication>
#include <csignal>
#include <cstdio>

#include "data/store/sqlite_store.h"

using namespace corvel;

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s DATABASE COUNT\n", argv[0]);
        return 2;
    }
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = QString::fromLatin1(argv[2]).toInt();
    auto store = QCoro::waitFor(SqliteStore::open(path));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int i = 1; i <= count; ++i) {
        PendingOrder order;
        order.uuid = QStringLiteral("crash-%1").arg(i);
        order.configId = 1;
        order.sessionId = 9;
        order.createdAt = now.addMSecs(i);
        order.payload = Json{{"uuid", order.uuid.toStdString()}};
        order.reference = QStringLiteral("Order %1").arg(i);
        order.total = i;
        store->saveOrder(order).waitForFinished();
    }
    std::fputs("journaled\n", stdout);
    std::fflush(stdout);
    std::raise(SIGKILL);
    return 1;
}
