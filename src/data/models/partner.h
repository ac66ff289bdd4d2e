#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <memory>
#include <optional>

#include "core/json.h"

namespace corvel {

// A customer as the server sends it; the map is shared by every copy and read at each call.
class Partner {
public:
    explicit Partner(Json data);

    const Json& data() const { return *m_data; }

    // Strict: a customer without an integer id is not usable.
    int64_t id() const;

    QString name() const;
    // "phone" when it is non-empty, else "mobile".
    QString phone() const;
    QString email() const;
    QString vat() const;
    QString city() const;
    QStringList addressLines() const;
    std::optional<int64_t> pricelistId() const;
    std::optional<int64_t> fiscalPositionId() const;

private:
    std::shared_ptr<const Json> m_data;
};

}  // namespace corvel
