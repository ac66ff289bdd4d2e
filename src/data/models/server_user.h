#pragma once

#include <QString>

#include "core/json.h"

namespace corvel {

// The server user signed in on this workstation.
class ServerUser {
public:
    explicit ServerUser(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    QString name() const;
    bool isPosManager() const;
    bool canCreatePartner() const;
    bool canCashMove() const;

private:
    Json m_data;
};

}  // namespace corvel
