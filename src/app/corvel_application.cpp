/*
 * Connects process-level events to the Qt event loop. The constructor sets the product's identity
 * and icon, then installs the signal handling: SIGTERM or SIGINT goes from the handler through a
 * pipe to a socket notifier, which emits quitRequested. The pipe is static because a C signal
 * handler is given no object to work on. Exceptions leaving an event handler end their way in
 * notify.
 */
#include "app/corvel_application.h"

#include <fcntl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QPainter>
#include <QPainterPath>
#include <csignal>
#include <cstdio>

#include "app/startup_trace.h"
#include "core/app_exception.h"
#include "core/logger.h"

namespace corvel {

namespace {

// Written by the signal handler, read by the event loop.
int quitPipe[2] = {-1, -1};

// Runs in signal context, where write is allowed but emitting a Qt signal is not. The result can
// be dropped: a full pipe already holds bytes that will wake the event loop.
void onQuitSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(quitPipe[1], &byte, 1);
}

QPixmap drawnIcon(int size) {
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const double s = size;
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x00, 0x69, 0x5C));
    painter.drawRoundedRect(QRectF(s * 0.04, s * 0.04, s * 0.92, s * 0.92), s * 0.2, s * 0.2);
    // A receipt with a torn edge.
    QPainterPath receipt;
    receipt.moveTo(s * 0.3, s * 0.2);
    receipt.lineTo(s * 0.7, s * 0.2);
    receipt.lineTo(s * 0.7, s * 0.8);
    const int teeth = 4;
    for (int i = 0; i < teeth; ++i) {
        // Walks the bottom edge from right to left, one tooth being 0.1 wide. For i = 1, right is
        // 0.6: the notch is at 0.55 and the point at 0.5. The last point falls at 0.3, under the
        // starting corner, so closing the path draws the left side.
        const double right = 0.7 - 0.4 * i / teeth;
        receipt.lineTo(s * (right - 0.05), s * 0.75);
        receipt.lineTo(s * (right - 0.1), s * 0.8);
    }
    receipt.closeSubpath();
    painter.setBrush(Qt::white);
    painter.drawPath(receipt);
    painter.setBrush(QColor(0x00, 0x69, 0x5C));
    for (int i = 0; i < 3; ++i) {
        painter.drawRect(QRectF(s * 0.37, s * (0.32 + 0.1 * i), s * (i == 2 ? 0.14 : 0.26), s * 0.045));
    }
    return pixmap;
}

}  // namespace

CorvelApplication::CorvelApplication(int& argc, char** argv) : QApplication(argc, argv) {
    StartupTrace::enabled();
    setApplicationName(QString::fromLatin1(productName));
    setApplicationDisplayName(QString::fromLatin1(productName));
    setApplicationVersion(QStringLiteral(CORVEL_VERSION));
    setOrganizationName(QString::fromLatin1(productName));
    setDesktopFileName(QString::fromLatin1(desktopName));
    setWindowIcon(productIcon());
    installQuitSignals();
}

// The default handling returns before the notifier member is destroyed, so a later signal ends the
// process instead of writing to a pipe nobody reads.
CorvelApplication::~CorvelApplication() {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
}

QIcon CorvelApplication::productIcon() {
    const QString installed = QDir(applicationDirPath()).filePath(QStringLiteral("data/corvel-pos.png"));
    if (QFile::exists(installed)) {
        QIcon icon(installed);
        if (!icon.isNull()) {
            return icon;
        }
    }
    QIcon icon;
    for (const int size : {16, 24, 32, 48, 64, 128, 256}) {
        icon.addPixmap(drawnIcon(size));
    }
    return icon;
}

// Exceptions must not travel through Qt's event loop, so they stop here; false reports the event
// as not handled.
bool CorvelApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (...) {
        const QString error = errorText(std::current_exception());
        if (m_logger) {
            m_logger->error(QStringLiteral("Toolkit error"), error);
        }
        // The toolkit's own way of showing it: the console.
        std::fprintf(stderr, "Toolkit error: %s\n", qPrintable(error));
        return false;
    }
}

void CorvelApplication::installQuitSignals() {
    // Non-blocking ends keep the handler from stalling on a full pipe and let the reading loop
    // below stop on an empty one. Without a pipe the handlers are not installed and the signals
    // keep their earlier handling.
    if (quitPipe[0] < 0 && ::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return;
    }
    m_quitNotifier = std::make_unique<QSocketNotifier>(quitPipe[0], QSocketNotifier::Read);
    connect(m_quitNotifier.get(), &QSocketNotifier::activated, this, [this] {
        char buffer[16];
        // Bytes left in the pipe would activate the notifier again, so all are read first; several
        // signals waiting together give one quitRequested.
        while (::read(quitPipe[0], buffer, sizeof buffer) > 0) {
        }
        emit quitRequested();
    });
    // Installed last, once the pipe has valid descriptors for the handler to use.
    struct sigaction action = {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace corvel
