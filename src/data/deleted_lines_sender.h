#pragma once

#include <qcoro/qcorotask.h>
#include <QStringList>
#include <cstdint>

#include "core/json.h"

namespace corvel {

// Where the deleted-line log goes: the companion module's "log_deleted_lines" operation. Sends one batch of
// entries (a JSON list) for a point-of-sale configuration and answers the "client_uuid" values the server recorded.
class DeletedLinesSender {
public:
    virtual ~DeletedLinesSender() = default;
    virtual QCoro::Task<QStringList> logDeletedLines(int64_t configId, Json entries) = 0;
};

}  // namespace corvel
