#include "l10n/s.h"

#include <QCoreApplication>
#include <QObject>

#include "core/app_exception.h"
#include "core/db_error.h"
#include "core/fmt.h"
#include "core/format_error.h"

namespace corvel {

namespace {

const QString kFrench = QStringLiteral("fr");
const QString kEnglish = QStringLiteral("en");
const QString kGenericKey = QStringLiteral("err.generic");

// Codes whose details say something the cashier can act on (a server message, a missing right); the details
// of the other codes are technical and stay in the log.
bool showsDetails(const AppException& e) {
    return e.apiCode().has_value() || e.code() == QLatin1String("SERVER_ERROR") ||
           e.code() == QLatin1String("BAD_ANSWER") || e.code() == QLatin1String("ACCESS_DENIED");
}

// A full disk and a disk that refuses to write need the cashier to act (free space, call support); damaged data
// waits for support. SQLite's primary result codes.
QString storageErrorKey(const DbError& error) {
    constexpr int kPerm = 3;
    constexpr int kReadOnly = 8;
    constexpr int kIoError = 10;
    constexpr int kCantOpen = 14;
    switch (error.primaryCode()) {
        case DbError::kDiskFull:
            return QStringLiteral("err.disk_full");
        case kPerm:
        case kReadOnly:
        case kIoError:
        case kCantOpen:
            return QStringLiteral("err.local_write");
        default:
            return QStringLiteral("err.local_data");
    }
}

QString languageOf(const QObject* object) {
    const QVariant value = object->property(S::languageProperty);
    return value.isValid() ? value.toString() : QString();
}

}  // namespace

S::S(QString languageCode, std::shared_ptr<const TextTable> table)
    : m_languageCode(std::move(languageCode)), m_table(std::move(table)) {}

S S::of(const QObject* context) {
    for (const QObject* object = context; object != nullptr; object = object->parent()) {
        const QString language = languageOf(object);
        if (!language.isEmpty()) {
            return S(language);
        }
    }
    if (const QObject* app = QCoreApplication::instance()) {
        const QString language = languageOf(app);
        if (!language.isEmpty()) {
            return S(language);
        }
    }
    return S(kFrench);
}

QString S::t(const QString& key, const TextParams& params) const {
    const QString* found = m_table->find(m_languageCode, key);
    if (found == nullptr) {
        found = m_table->find(kFrench, key);
    }
    if (found == nullptr) {
        found = m_table->find(kEnglish, key);
    }
    QString text = found != nullptr ? *found : key;
    for (const auto& [name, value] : params) {
        const QString placeholder = QLatin1Char('{') + name + QLatin1Char('}');
        text.replace(placeholder, value.isNull() ? QString() : value.toString());
    }
    return text;
}

const QString* S::findError(const QString& key) const {
    const QString* found = m_table->find(m_languageCode, key);
    return found != nullptr ? found : m_table->find(kFrench, key);
}

QString S::error(const std::exception& error) const {
    const auto* app = dynamic_cast<const AppException*>(&error);
    if (app == nullptr) {
        // The local database or a stored value could not be read or written: say which, the details are in the log.
        if (const auto* db = dynamic_cast<const DbError*>(&error)) {
            return t(storageErrorKey(*db));
        }
        if (dynamic_cast<const FormatError*>(&error)) {
            return t(QStringLiteral("err.local_data"));
        }
        return t(kGenericKey);
    }
    const auto apiCode = app->apiCode();
    const QString key = apiCode ? QStringLiteral("err.api.") + *apiCode : QStringLiteral("err.") + app->code();
    const QString* text = findError(key);
    if (text == nullptr) {
        QString message = t(kGenericKey) + QStringLiteral(" (") + app->code() + QLatin1Char(')');
        if (!app->details().isEmpty()) {
            message += QLatin1Char('\n') + app->details();
        }
        return message;
    }
    // A text that names what the details hold (a held sale's label) has them in their place.
    if (text->contains(QLatin1String("{details}"))) {
        return QString(*text).replace(QLatin1String("{details}"), Fmt::isolated(app->details()));
    }
    if (app->details().isEmpty() || !showsDetails(*app)) {
        return *text;
    }
    return *text + QLatin1Char('\n') + app->details();
}

QString S::error(const std::exception_ptr& error) const {
    if (!error) {
        return t(kGenericKey);
    }
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return this->error(e);
    } catch (...) {
        return t(kGenericKey);
    }
}

Translate S::translator() const {
    return [self = *this](const QString& key, const TextParams& params) { return self.t(key, params); };
}

}  // namespace corvel
