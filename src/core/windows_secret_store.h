#pragma once

#include <qcoro/qcorotask.h>

#include <QString>
#include <memory>
#include <optional>

#include "core/json.h"
#include "core/logger.h"
#include "core/secret_store.h"
#include "platform/platform_paths.h"
#include "platform/secret_protector.h"

namespace corvel {

// The saved connection: text values under "corvel_pos." + key, kept in "secrets.dat" in the application-support
// folder, sealed as a whole so that only the same user on the same machine can read it.
class WindowsSecretStore final : public SecretStore {
public:
    static constexpr const char* fileName = "secrets.dat";
    static constexpr const char* keyPrefix = "corvel_pos.";
    // Binds the sealed file to this use; it is not a secret and never serves as a key.
    static constexpr const char* associatedData = "Brindle.vaultkey.r7x";

    // Without a protector, the platform's own is made in the application-support folder when first needed.
    WindowsSecretStore(PlatformPaths paths, Logger& logger, std::unique_ptr<SecretProtector> protector = nullptr);
    ~WindowsSecretStore() override;

    // The text stored under the key, or none. A missing or unreadable file reads as empty.
    QCoro::Task<std::optional<QString>> read(QString key) override;
    // Stores the text and saves the file; a failed save raises, and the change stays to be saved by the next one.
    QCoro::Task<void> write(QString key, QString value) override;
    // Removes the member; saves only when something was removed.
    QCoro::Task<void> remove(QString key) override;
    Trouble takeTrouble() override;

    // The path of "secrets.dat" (the folder is made when missing). Raises FileSystemError.
    QString target();

private:
    enum class LoadMode { lenient, strict };
    // The loaded members, or none after a read failure that a later operation should try again (lenient mode).
    Json* load(LoadMode mode);
    std::optional<Json> decode(const QByteArray& bytes);
    void save();
    SecretProtector& protector();

    PlatformPaths m_paths;
    Logger& m_logger;
    std::unique_ptr<SecretProtector> m_protector;
    std::optional<Json> m_cache;
    std::optional<QString> m_file;
    Trouble m_trouble = Trouble::none;
};

}  // namespace corvel
