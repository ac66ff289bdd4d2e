/*
 * Keeps all members in one JSON object, cached after the first successful load and sealed and
 * written whole at each save. Reading, writing and removing all start with load, which goes to the
 * file only while m_cache is empty. Content that cannot be decoded is moved aside and an empty
 * object takes its place; an input/output failure leaves the cache empty for another try.
 * m_trouble remembers either event until takeTrouble collects it.
 */
#include "core/windows_secret_store.h"

#include <QDir>
#include <QFileInfo>
#include <utility>

#include "core/json_text.h"
#include "platform/file_system_error.h"
#include "platform/private_file.h"
#include "platform/protection_error.h"

namespace corvel {

namespace {

std::string memberName(const QString& key) {
    return (QString::fromLatin1(WindowsSecretStore::keyPrefix) + key).toStdString();
}

}  // namespace

WindowsSecretStore::WindowsSecretStore(PlatformPaths paths, Logger& logger, std::unique_ptr<SecretProtector> protector)
    : m_paths(std::move(paths)), m_logger(logger), m_protector(std::move(protector)) {}

WindowsSecretStore::~WindowsSecretStore() = default;

QString WindowsSecretStore::target() {
    if (m_file) {
        return *m_file;
    }
    const QString folder = m_paths.applicationSupportDir();
    if (!QDir().mkpath(folder)) {
        throw FileSystemError(QStringLiteral("cannot create folder"), folder);
    }
    // Set only once the folder exists, so a failed attempt is repeated by the next call, while
    // later calls skip the folder check.
    m_file = QDir(folder).filePath(QString::fromLatin1(fileName));
    return *m_file;
}

SecretProtector& WindowsSecretStore::protector() {
    if (!m_protector) {
        // Made on first use because target() touches the disk and may throw, which the constructor
        // thereby avoids.
        m_protector = SecretProtector::createDefault(QFileInfo(target()).absolutePath());
    }
    return *m_protector;
}

std::optional<Json> WindowsSecretStore::decode(const QByteArray& bytes) {
    QByteArray plain;
    try {
        // The associated data must equal what save passed. Only ProtectionError means unusable
        // content; any other exception goes on to load, which leaves the file where it is.
        plain = protector().unprotect(bytes, QByteArray(associatedData));
    } catch (const ProtectionError&) {
        return std::nullopt;
    }
    // The parser refuses text that is not UTF-8.
    std::optional<Json> members = JsonText::parse(std::string_view(plain.constData(), size_t(plain.size())));
    if (!members || !members->is_object()) {
        return std::nullopt;
    }
    // One value that is not a string rejects the whole object, since read calls get<std::string>()
    // without checking the type.
    for (const auto& [name, value] : members->items()) {
        if (!value.is_string()) {
            return std::nullopt;
        }
    }
    return members;
}

Json* WindowsSecretStore::load(LoadMode mode) {
    if (m_cache) {
        return &*m_cache;
    }
    try {
        const QString path = target();
        if (!QFileInfo::exists(path)) {
            m_cache = Json::object();
            return &*m_cache;
        }
        const QByteArray bytes = PrivateFile::readAll(path);
        std::optional<Json> members = decode(bytes);
        if (!members) {
            // Set the file aside rather than let the next save replace it: it may still matter to someone.
            const QString aside = path + QStringLiteral(".unreadable");
            // The move comes before the cache is filled: if it throws, no empty object is cached
            // that a later save could write over the old file.
            PrivateFile::replace(path, aside);
            m_logger.warning(QStringLiteral("The saved connection could not be read; the file was moved to ") + aside);
            m_trouble = Trouble::setAside;
            members = Json::object();
        }
        m_cache = std::move(members);
        return &*m_cache;
    } catch (const std::exception& e) {
        // An input/output failure may pass: nothing is cached, so the next operation reads the file again, and a
        // write refuses to replace a file it could not read.
        if (mode == LoadMode::strict) {
            throw;
        }
        m_logger.warning(QStringLiteral("The saved connection could not be read: ") + QString::fromUtf8(e.what()));
        if (m_trouble == Trouble::none) {
            m_trouble = Trouble::unreadable;
        }
        return nullptr;
    }
}

SecretStore::Trouble WindowsSecretStore::takeTrouble() {
    return std::exchange(m_trouble, Trouble::none);
}

void WindowsSecretStore::save() {
    const QString path = target();
    // The conditional yields a temporary copy, which the const reference keeps alive to the end of
    // the function.
    const Json& members = m_cache ? *m_cache : Json::object();
    const std::string text = members.dump();
    const QByteArray sealed =
        protector().protect(QByteArray(text.data(), static_cast<qsizetype>(text.size())), QByteArray(associatedData));
    PrivateFile::writeAtomically(path, sealed);
}

QCoro::Task<std::optional<QString>> WindowsSecretStore::read(QString key) {
    // Lenient mode turns an input/output failure into "no value" and leaves the trouble for
    // takeTrouble.
    const Json* members = load(LoadMode::lenient);
    if (!members) {
        co_return std::nullopt;
    }
    const auto it = members->find(memberName(key));
    if (it == members->end()) {
        co_return std::nullopt;
    }
    co_return QString::fromStdString(it->get<std::string>());
}

QCoro::Task<void> WindowsSecretStore::write(QString key, QString value) {
    // Strict mode throws instead of returning null, so the pointer is used unchecked here and in
    // remove.
    Json* members = load(LoadMode::strict);
    (*members)[memberName(key)] = value.toStdString();
    save();
    co_return;
}

QCoro::Task<void> WindowsSecretStore::remove(QString key) {
    Json* members = load(LoadMode::strict);
    // The cache changes before the file does; an absent key erases nothing and causes no disk
    // write.
    if (members->erase(memberName(key)) > 0) {
        save();
    }
    co_return;
}

}  // namespace corvel
