/*
 * Wraps one session record, which it takes over by value and offers through const accessors only;
 * a newer state from the server therefore needs a new object.
 */
#pragma once

#include <QString>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// The point-of-sale session on the server.
class SessionInfo {
public:
    explicit SessionInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;
    QString state() const;
    bool isOpen() const;
    bool isClosing() const;
    bool isClosed() const;
    bool needsOpening() const;
    double openingCash() const;
    QString userName() const;

private:
    Json m_data;
};

}  // namespace corvel
