#include "data/store/store_time.h"

#include <QString>
#include <QTimeZone>

namespace corvel {

std::string StoreTime::format(const QDateTime& time) {
    return time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'")).toStdString();
}

std::optional<QDateTime> StoreTime::parse(std::string_view text) {
    QString value = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
    // A stamp without zone would be read as local time; the store only ever wrote UTC.
    if (value.size() < 20 || (value.at(10) != u'T' && value.at(10) != u't')) {
        return std::nullopt;
    }
    const QChar sign = value.at(value.size() - 6);
    const bool hasZone = value.endsWith(u'Z') || value.endsWith(u'z') || sign == u'+' || sign == u'-';
    if (!hasZone) {
        return std::nullopt;
    }
    QDateTime parsed = QDateTime::fromString(value, Qt::ISODateWithMs);
    if (!parsed.isValid()) {
        return std::nullopt;
    }
    return parsed.toUTC();
}

}  // namespace corvel
