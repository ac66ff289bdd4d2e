/*
 * Holds the decisions of the connection form as functions of their arguments alone, so they keep
 * no state and can be called in any order. One of them reports by throwing: the check of the
 * server's serie.
 */
#include "ui/screens/startup/connection_form.h"

#include "core/app_exception.h"

namespace corvel {

QString ConnectionForm::initialAddress(const QString& serverUrl) {
    QString address = serverUrl;
    const QString prefix = QStringLiteral("https://");
    const qsizetype at = address.indexOf(prefix);
    if (at >= 0) {
        address.remove(at, prefix.size());
    }
    return address;
}

// A serie sent as a number is judged by its JSON text: 18.0 becomes "18.0" and passes, while a
// whole 18 becomes "18" and is refused for want of the dot. A reply that is no object leaves the
// serie empty and is refused too.
QString ConnectionForm::requireSupportedSerie(const Json& version) {
    QString serie;
    if (version.is_object()) {
        const auto found = version.find("server_serie");
        if (found != version.end() && !found->is_null()) {
            serie = found->is_string() ? QString::fromStdString(found->get<std::string>())
                                       : QString::fromStdString(found->dump());
        }
    }
    if (!serie.startsWith(QStringLiteral("18."))) {
        throw AppException(QStringLiteral("UNSUPPORTED_VERSION"), serie);
    }
    return serie;
}

bool ConnectionForm::requiredFilled(const QString& database, const QString& login, const QString& secret) {
    return !database.trimmed().isEmpty() && !login.trimmed().isEmpty() && !secret.isEmpty();
}

std::optional<QString> ConnectionForm::databaseAfterTest(const QString& field, const QStringList& names) {
    if (field.isEmpty() && names.size() == 1) {
        return names.front();
    }
    return std::nullopt;
}

QString ConnectionForm::countText(const QStringList& names) {
    return names.isEmpty() ? QStringLiteral("-") : QString::number(names.size());
}

}  // namespace corvel
