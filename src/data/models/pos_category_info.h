#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

#include "core/json.h"

namespace corvel {

// A category of the product grid. Its image is decoded on first use and kept; the record is used from one thread.
class PosCategoryInfo {
public:
    explicit PosCategoryInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    int64_t id() const;
    QString name() const;
    std::optional<int64_t> parentId() const;
    // 0 when absent or null; any other value must be an integer.
    int64_t sequence() const;
    // Odoo's colour index; 0 when absent or null, any other value must be an integer.
    int64_t color() const;
    // None when absent, empty or not valid base64.
    const std::optional<QByteArray>& image() const;

private:
    Json m_data;
    mutable std::optional<QByteArray> m_image;
    mutable bool m_imageDone = false;
};

}  // namespace corvel
