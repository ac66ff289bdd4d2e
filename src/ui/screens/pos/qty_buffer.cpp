/*
 * Gathers keypad characters into a quantity for one cart line and hands back the writes for the
 * caller to carry out; it runs no timer and touches no cart itself.
 */
#include "ui/screens/pos/qty_buffer.h"

#include <cmath>

namespace corvel {

bool QtyBuffer::type(const QString& line, QChar character, double lineQty, Micros now) {
    // A quantity equal to m_applied is the buffer's own write, so typing goes on and m_base keeps
    // the original: from 2, typing 1 then 2 gives 12, and cancel still restores 2.
    const bool restart =
        m_line != line || !m_lastKey || now - *m_lastKey > kRestartAfter || (m_applied && *m_applied != lineQty);
    if (restart) {
        m_text.clear();
        m_line = line;
        m_base = lineQty;
        m_applied.reset();
    }
    m_lastKey = now;
    if (m_text.size() >= kMaxChars || (character == QLatin1Char('.') && m_text.contains(QLatin1Char('.')))) {
        return false;
    }
    m_text.append(character);
    return true;
}

std::optional<QtyBuffer::Write> QtyBuffer::apply() {
    if (!m_line || m_text.isEmpty()) {
        return std::nullopt;
    }
    const QString text = m_text.startsWith(QLatin1Char('.')) ? QLatin1Char('0') + m_text : m_text;
    bool ok = false;
    double qty = text.toDouble(&ok);
    // A lone 0 writes nothing, yet stays in the text so that 0.5 can follow.
    if (!ok || !std::isfinite(qty) || qty == 0) {
        return std::nullopt;
    }
    // On a line that began at -3, typing 5 gives -5.
    if (m_base.value_or(1) < 0) {
        qty = -qty;
    }
    m_applied = qty;
    return Write{*m_line, qty};
}

QtyBuffer::Backspace QtyBuffer::backspace(Micros now) {
    m_text.chop(1);
    m_lastKey = now;
    if (!m_text.isEmpty()) {
        return {false, apply()};
    }
    return {true, cancel()};
}

std::optional<QtyBuffer::Write> QtyBuffer::commit() {
    const std::optional<Write> write = apply();
    // Clearing the base and the applied value leaves a later cancel nothing to undo.
    drop();
    return write;
}

std::optional<QtyBuffer::Write> QtyBuffer::cancel() {
    std::optional<Write> restore;
    if (m_line && m_applied && m_base) {
        restore = Write{*m_line, *m_base};
    }
    m_text.clear();
    m_line.reset();
    m_applied.reset();
    return restore;
}

void QtyBuffer::drop() {
    m_text.clear();
    m_line.reset();
    m_base.reset();
    m_applied.reset();
}

}  // namespace corvel
