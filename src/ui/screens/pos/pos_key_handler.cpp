/*
 * Runs each key press down an ordered chain of checks until one consumes it: terminators,
 * shortcuts, keypad quantity, clearing, and at last typing. Quantity digits and typed characters
 * also feed the scanner detector, so a terminator can still turn them into a scan. The quantity
 * buffer answers with optional writes, which go to the host, and a timer applies a quantity left
 * waiting.
 */
#include "ui/screens/pos/pos_key_handler.h"

namespace corvel {

PosKeyHandler::PosKeyHandler(PosKeyHost& host, BarcodeScanDetector::Micros scannerMaxDelay, int scannerMinLength,
                             const Clock& clock, QObject* parent)
    : QObject(parent), m_host(host), m_clock(clock), m_scanner(scannerMaxDelay, scannerMinLength, clock) {
    m_qtyTimer.setSingleShot(true);
    m_qtyTimer.setInterval(QtyBuffer::kApplyDelayMs);
    connect(&m_qtyTimer, &QTimer::timeout, this, &PosKeyHandler::applyQtyBuffer);
}

bool PosKeyHandler::handle(const PosKeyEvent& e) {
    if (!m_host.hasKeys()) {
        return false;
    }
    if (e.key == Qt::Key_Return || e.key == Qt::Key_Enter || e.key == Qt::Key_Tab) {
        return !e.repeat && burstEnd(e);
    }
    if (const std::optional<PosCommand> command = PosShortcuts::fixed(e)) {
        const std::optional<PosKeyHost::Line> line = m_host.selectedLine();
        m_host.run(*command, line ? line->uuid : QString());
        return true;
    }
    const std::optional<PosKeyHost::Line> line = m_host.selectedLine();
    // A digit failing one of these tests stays in the chain and can still become search text
    // through type().
    if (const std::optional<QChar> character = PosShortcuts::keypadCharacter(e);
        character && line && keypadEditingAllowed() && !m_manualSearch && !e.ctrl && m_host.numpadQty()) {
        keypadQty(*line, *character, e);
        return true;
    }
    if (e.key == Qt::Key_Backspace && !m_qty.isEmpty() && keypadEditingAllowed()) {
        backspace(e);
        return true;
    }
    // Escape undoes one thing per press: with 3 typed and text in the search, the first press
    // cancels the quantity and leaves the text.
    if (e.key == Qt::Key_Escape && !m_qty.isEmpty()) {
        cancelQtyBuffer();
        return true;
    }
    if (PosShortcuts::isCreateProduct(e)) {
        m_host.run(PosCommand::createProduct, line ? line->uuid : QString());
        return true;
    }
    if (const std::optional<PosCommand> command = PosShortcuts::lineKey(e); command && line) {
        if (*command != PosCommand::removeLine || keypadEditingAllowed()) {
            m_host.run(*command, line->uuid);
            return true;
        }
    }
    if (e.key == Qt::Key_Escape && (!m_host.searchText().isEmpty() || m_manualSearch)) {
        m_manualSearch = false;
        m_host.clearSearch();
        return true;
    }
    // With nothing left to clear, Escape leads out of the chosen category, whatever the category bar has room for.
    if (e.key == Qt::Key_Escape && !e.repeat && m_host.categoryChosen()) {
        m_host.leaveCategory();
        return true;
    }
    return type(e);
}

// Search text keeps these keys for itself, unless the cashier picked a line and is not typing a
// search by hand.
bool PosKeyHandler::keypadEditingAllowed() const {
    return m_host.searchText().isEmpty() ||
           (m_host.userSelectedLine() && m_host.selectedLine().has_value() && !m_manualSearch);
}

// A burst wins over a typed quantity; with neither, the key is passed on.
bool PosKeyHandler::burstEnd(const PosKeyEvent& e) {
    const std::optional<QString> code = m_scanner.terminate(e.time);
    if (!code) {
        if (m_qty.isEmpty()) {
            return false;
        }
        m_qtyTimer.stop();
        write(m_qty.commit());
        return true;
    }
    // The burst's own digits may be sitting in the quantity buffer, so they are cancelled before
    // the scan.
    cancelQtyBuffer();
    const ScanBurst burst = ScanBurst::read(*code, m_host.searchText());
    m_manualSearch = false;
    m_host.scan(burst.code, burst.factor, burst.rest);
    return true;
}

void PosKeyHandler::keypadQty(const PosKeyHost::Line& line, QChar character, const PosKeyEvent& e) {
    m_scanner.addCharacter(QString(character), e.time);
    if (m_qty.type(line.uuid, character, line.qty, timeOf(e))) {
        // Each accepted character restarts the delay, so the timer fires only after a pause.
        m_qtyTimer.start();
    }
}

void PosKeyHandler::backspace(const PosKeyEvent& e) {
    m_qtyTimer.stop();
    const QtyBuffer::Backspace result = m_qty.backspace(timeOf(e));
    write(result.write);
}

void PosKeyHandler::applyQtyBuffer() {
    m_qtyTimer.stop();
    write(m_qty.apply());
}

void PosKeyHandler::cancelQtyBuffer() {
    m_qtyTimer.stop();
    write(m_qty.cancel());
}

// Unlike cancelQtyBuffer() this sends no write, so nothing reaches the host as the screen goes
// away.
void PosKeyHandler::stop() {
    m_qtyTimer.stop();
    m_qty.drop();
}

void PosKeyHandler::write(const std::optional<QtyBuffer::Write>& write) {
    if (write) {
        m_host.setQty(write->line, write->qty);
    }
}

bool PosKeyHandler::type(const PosKeyEvent& e) {
    if (e.repeat || e.text.size() != 1) {
        return false;
    }
    const char16_t unit = e.text.at(0).unicode();
    // Control characters are not typing: Escape gives 27 and Delete 127, so both are left to the
    // focused control.
    if (unit <= 31 || unit == 127) {
        return false;
    }
    m_scanner.addCharacter(e.text, e.time);
    if (!PosShortcuts::keypadCharacter(e)) {
        m_host.clearUserSelectedLine();
    }
    // The focused field inserts the character itself once the key is passed on; adding it here too
    // would double it.
    if (m_host.searchHasFocus()) {
        return false;
    }
    m_host.typeIntoSearch(e.text);
    return true;
}

BarcodeScanDetector::Micros PosKeyHandler::timeOf(const PosKeyEvent& e) const {
    if (e.time.count() != 0) {
        return e.time;
    }
    return BarcodeScanDetector::Micros(m_clock.monotonicMicros());
}

}  // namespace corvel
