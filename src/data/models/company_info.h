#pragma once

#include <QString>
#include <QStringList>
#include <optional>

#include "core/json.h"

namespace corvel {

// The company of the point of sale, as printed on documents.
class CompanyInfo {
public:
    explicit CompanyInfo(Json data) : m_data(std::move(data)) {}

    const Json& data() const { return m_data; }

    QString name() const;
    QStringList addressLines() const;
    QString email() const;
    QString phone() const;
    QString vat() const;
    QString website() const;
    QString registry() const;
    // Base64 of the logo image, left for the document service to decode.
    std::optional<QString> logoBase64() const;
    // "round_per_line" unless the server names another method.
    QString taxRoundingMethod() const;

private:
    Json m_data;
};

}  // namespace corvel
