/*
 * Answers questions about the signed-in user by looking the member up in the stored JSON at each
 * call, with nothing cached in between.
 */
#include "data/models/server_user.h"

#include "core/json_read.h"

namespace corvel {

QString ServerUser::name() const {
    return JsonRead::qtext(m_data, "name");
}

bool ServerUser::isPosManager() const {
    return JsonRead::flag(m_data, "is_pos_manager");
}

bool ServerUser::canCreatePartner() const {
    return JsonRead::flag(m_data, "can_create_partner");
}

bool ServerUser::canCashMove() const {
    return JsonRead::flag(m_data, "can_cash_move");
}

}  // namespace corvel
