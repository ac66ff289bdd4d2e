/*
 * Reads the session's fields from its stored JSON at each call. The four state checks compare one
 * member with different words, so at most one of them holds, and none does for any other state.
 */
#include "data/models/session_info.h"

#include "core/json_read.h"

namespace corvel {

int64_t SessionInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString SessionInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

QString SessionInfo::state() const {
    return JsonRead::qtext(m_data, "state");
}

bool SessionInfo::isOpen() const {
    return JsonRead::text(m_data, "state") == "opened";
}

bool SessionInfo::isClosing() const {
    return JsonRead::text(m_data, "state") == "closing_control";
}

bool SessionInfo::isClosed() const {
    return JsonRead::text(m_data, "state") == "closed";
}

// Not the opposite of isOpen: a closed session gives false for both.
bool SessionInfo::needsOpening() const {
    return JsonRead::text(m_data, "state") == "opening_control";
}

double SessionInfo::openingCash() const {
    return JsonRead::number(m_data, "cash_register_balance_start");
}

QString SessionInfo::userName() const {
    return JsonRead::qtext(m_data, "user_name");
}

}  // namespace corvel
