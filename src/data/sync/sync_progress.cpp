/*
 * Compares progress steps by value and renders one as text, with or without an error.
 */
#include "data/sync/sync_progress.h"

namespace corvel {

bool SyncProgress::operator==(const SyncProgress& other) const {
    // Presence is compared first, so both errors exist once their fields are read.
    const bool sameError =
        m_error.has_value() == other.m_error.has_value() &&
        (!m_error || (m_error->code() == other.m_error->code() && m_error->details() == other.m_error->details() &&
                      m_error->retryable() == other.m_error->retryable()));
    return m_phase == other.m_phase && m_done == other.m_done && m_total == other.m_total && sameError;
}

QString SyncProgress::toString() const {
    // With 40 done and no total counted, phase "stock" gives "stock 40/0".
    QString text = m_phase + u' ' + QString::number(m_done) + u'/' + QString::number(m_total);
    if (m_error) {
        text += u' ' + m_error->code();
    }
    return text;
}

}  // namespace corvel
