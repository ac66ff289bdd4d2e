/*
 * Ties a window to a local socket: what the point of sale sends changes the stored configuration,
 * state and logo, and redraw hands the whole set to the screen. A socket starts as m_attempt and
 * becomes m_socket once connected, and the other side must then prove the token before its
 * messages are applied. The watchdog makes new attempts after a loss and gives up when the last
 * contact is too old. Ending is only signalled through finished; whoever listens has to act on it.
 */
#include "customer_display/customer_display_app.h"

#include <QCloseEvent>
#include <QHostAddress>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdio>
#include <exception>

#include "customer_display/ad_images.h"
#include "customer_display/display_inputs.h"
#include "customer_display/display_protocol.h"
#include "customer_display/display_screen.h"
#include "ui/theme/font_resolver.h"

namespace corvel {

CustomerDisplayApp::CustomerDisplayApp(DisplayLaunchArgs args, DisplayAppTimings timings, QWidget* parent)
    : QWidget(parent), m_args(std::move(args)), m_timings(timings) {
    setWindowTitle(QStringLiteral("Corvel POS - Client"));
    setCursor(Qt::BlankCursor);
    QPalette black = palette();
    black.setColor(QPalette::Window, Qt::black);
    setPalette(black);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_screen = new DisplayScreen(this);
    layout->addWidget(m_screen);

    if (!m_timings.clock) {
        m_timings.clock = std::make_shared<SystemClock>();
    }
    // Starting counts as contact, so the first connection gets the full lostAfterMs. The clock
    // must be set by now, since this reads it.
    markContact();
    m_thanksTimer.setSingleShot(true);
    connect(&m_thanksTimer, &QTimer::timeout, this, &CustomerDisplayApp::endThanks);
    connect(&m_watchdog, &QTimer::timeout, this, &CustomerDisplayApp::watchdogTick);
    connect(&m_adsTimer, &QTimer::timeout, this, &CustomerDisplayApp::loadAds);
    m_watchdog.start(m_timings.watchdogMs);
    m_adsTimer.start(m_timings.adsRescanMs);
    redraw();
    connectToPointOfSale();
}

CustomerDisplayApp::~CustomerDisplayApp() {
    m_watchdog.stop();
    m_adsTimer.stop();
    m_thanksTimer.stop();
    // A socket closing in its destructor still signals: our handlers must not see it half destroyed.
    for (QPointer<QTcpSocket>* socket : {&m_socket, &m_attempt}) {
        if (!socket->isNull()) {
            (*socket)->disconnect(this);
            delete socket->data();
        }
    }
}

void CustomerDisplayApp::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    emit finished(0);
}

int CustomerDisplayApp::thanksDurationMs(int seconds) {
    // Limits the configured time to between 2 seconds and 2 minutes: 0 gives 2000 and 300 gives
    // 120000.
    return std::clamp(seconds, 2, 120) * 1000;
}

void CustomerDisplayApp::connectToPointOfSale() {
    // One socket at a time: a watchdog tick during an attempt or a live link starts nothing new.
    if (m_socket || m_attempt) {
        return;
    }
    auto* socket = new QTcpSocket(this);
    m_attempt = socket;
    connect(socket, &QTcpSocket::connected, this, [this, socket] { onConnected(socket); });
    // This handler stays in place after the socket becomes m_socket, so it checks which role the
    // socket has at the time of the error.
    connect(socket, &QTcpSocket::errorOccurred, this, [this, socket](QAbstractSocket::SocketError) {
        if (socket == m_socket) {
            onDisconnected();
        } else if (socket == m_attempt) {
            // Nothing listens (yet): the watchdog tries again.
            m_attempt = nullptr;
            socket->deleteLater();
        }
    });
    socket->connectToHost(QHostAddress(QHostAddress::LocalHost), static_cast<quint16>(m_args.port));
}

void CustomerDisplayApp::onConnected(QTcpSocket* socket) {
    m_attempt = nullptr;
    m_socket = socket;
    // Reader, nonce and proof flag all start afresh for each connection, so half a line or a proof
    // from the previous one cannot carry over.
    m_reader = std::make_unique<DisplayLineReader>(DisplayLineReader::maxLineBeforeProof);
    m_nonce = DisplayProtocol::newNonce();
    m_tillProven = false;
    connect(socket, &QTcpSocket::readyRead, this, &CustomerDisplayApp::onReadyRead);
    connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
        if (socket == m_socket) {
            onDisconnected();
        }
    });
    socket->write(DisplayProtocol::encode(DisplayProtocol::hello(m_nonce)));
}

void CustomerDisplayApp::onDisconnected() {
    if (QTcpSocket* socket = m_socket) {
        // Cleared and disconnected before the abort, whose signals would otherwise lead back into
        // this method. The deletion is deferred because the call may come from one of the socket's
        // own signals.
        m_socket = nullptr;
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
    m_reader.reset();
    // Only a point of sale that proved the token counts as contact: a process squatting on the port cannot keep
    // the display waiting forever.
    if (m_tillProven) {
        markContact();
    }
    m_tillProven = false;
}

void CustomerDisplayApp::onReadyRead() {
    QPointer<QTcpSocket> socket = m_socket;
    if (!socket || !m_reader) {
        return;
    }
    const QList<QByteArray> lines = m_reader->feed(socket->readAll());
    for (const QByteArray& line : lines) {
        handleLine(line);
        // A line can end the connection, for example with a failed proof. The lines after it
        // belong to a dropped link, and m_reader is already gone.
        if (socket != m_socket) {
            return;
        }
    }
    if (m_reader && m_reader->failed()) {
        onDisconnected();
    }
}

void CustomerDisplayApp::watchdogTick() {
    // A proven link is kept however long it stays silent; an unproven one is kept only while the
    // last contact is recent enough.
    if (m_socket && (m_tillProven || msSinceContact() <= m_timings.lostAfterMs)) {
        return;
    }
    if (m_socket) {
        onDisconnected();
    }
    // Checked only on a tick: with the default timings and no contact since the start, the ticks
    // at 3 to 18 seconds try again and the one at 21 ends the display.
    if (msSinceContact() > m_timings.lostAfterMs) {
        emit finished(0);
        return;
    }
    connectToPointOfSale();
}

void CustomerDisplayApp::markContact() {
    m_lastContactMicros = m_timings.clock->monotonicMicros();
}

int64_t CustomerDisplayApp::msSinceContact() const {
    return (m_timings.clock->monotonicMicros() - m_lastContactMicros) / 1000;
}

void CustomerDisplayApp::handleLine(const QByteArray& line) {
    const std::optional<Json> message = DisplayProtocol::decode(line);
    if (!m_tillProven) {
        // Whatever listens on the port before the point of sale has proved the token is not shown, and is left;
        // only a till that proved it gets the display's own proof, and may then send the (larger) sale.
        const std::optional<QString> tillNonce =
            message ? DisplayProtocol::provenWelcome(*message, m_args.token, m_nonce) : std::nullopt;
        if (!tillNonce) {
            onDisconnected();
            return;
        }
        m_tillProven = true;
        markContact();
        m_reader->setMaxLine(DisplayLineReader::maxLineBytes);
        m_socket->write(DisplayProtocol::encode(DisplayProtocol::proof(m_args.token, *tillNonce, m_nonce)));
        return;
    }
    // Once the token is proven, any line counts as contact, even one that cannot be decoded or has
    // an unknown type.
    markContact();
    if (!message) {
        return;
    }
    auto type = message->find("type");
    if (type == message->end() || !type->is_string()) {
        return;
    }
    const std::string& name = type->get_ref<const std::string&>();
    if (name == "config") {
        applyConfig(*message);
    } else if (name == "state") {
        try {
            applyState(DisplayState::fromJson(*message));
        } catch (const std::exception& error) {
            // Nothing changes on screen; the point of sale discards what this process writes.
            std::fprintf(stderr, "Unhandled error: display state dropped: %s\n", error.what());
        }
    } else if (name == "reload_ads") {
        loadAds();
    } else if (name == "quit") {
        emit finished(0);
    }
}

void CustomerDisplayApp::applyConfig(const Json& message) {
    m_config = DisplayConfig::fromJson(message);
    // Cleared first, so a configuration with no logo, or one that does not decode, shows none
    // instead of the previous one.
    m_logo = QImage();
    if (m_config.logo) {
        const auto decoded =
            QByteArray::fromBase64Encoding(m_config.logo->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (decoded) {
            m_logo = QImage::fromData(*decoded);
        }
    }
    m_fontFamily = FontResolver::resolveFontFamily(m_config.fontFamily, m_config.dataDir);
    redraw();
    // The folder or the advertising switch may have changed; this redraws again only if the list
    // of images did.
    loadAds();
}

void CustomerDisplayApp::applyState(DisplayState state) {
    // Thanks each completed sale once: the same reference sent again, as after a reconnect, does
    // not reopen the panel or extend its time.
    if (state.sale && state.sale->reference != m_thankedRef && state.lines.empty()) {
        m_thankedRef = state.sale->reference;
        m_showThanks = true;
        m_thanksTimer.start(thanksDurationMs(m_config.thanksSeconds));
    }
    // New lines, or a state without a sale, close the thanks early. The timer may keep running;
    // the next thanks restarts it.
    if (!state.lines.empty() || !state.sale) {
        m_showThanks = false;
    }
    m_state = std::move(state);
    redraw();
}

void CustomerDisplayApp::endThanks() {
    m_showThanks = false;
    redraw();
}

void CustomerDisplayApp::loadAds() {
    // Stays empty when advertising is off or has no folder, which removes images shown until then.
    QStringList images;
    if (m_config.adsEnabled && !m_config.adsDir.isEmpty()) {
        images = AdImages::list(m_config.adsDir);
    }
    // The periodic rescan mostly matters when files come or go; an unchanged list leaves the
    // screen alone.
    if (images == m_ads) {
        return;
    }
    m_ads = images;
    redraw();
}

void CustomerDisplayApp::redraw() {
    DisplayInputs inputs;
    inputs.config = m_config;
    inputs.state = m_state;
    inputs.logo = m_logo;
    inputs.ads = m_ads;
    inputs.showThanks = m_showThanks;
    inputs.fontFamily = m_fontFamily;
    m_screen->setInputs(inputs);
}

}  // namespace corvel
