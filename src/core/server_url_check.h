#pragma once

#include <QString>
#include <optional>

namespace corvel {

// The verdict on a typed server address: exactly one of `uri` and `error` is set.
class ServerUrlCheck {
public:
    static ServerUrlCheck accepted(QString uri) { return ServerUrlCheck(std::move(uri), std::nullopt); }
    static ServerUrlCheck refused(QString errorKey) { return ServerUrlCheck(std::nullopt, std::move(errorKey)); }

    // "https://" followed by the lower-case host, with no port, path, query or fragment.
    const std::optional<QString>& uri() const { return m_uri; }
    // The text key of the refusal, such as "error.url_port".
    const std::optional<QString>& error() const { return m_error; }
    bool ok() const { return m_uri.has_value(); }

private:
    ServerUrlCheck(std::optional<QString> uri, std::optional<QString> error)
        : m_uri(std::move(uri)), m_error(std::move(error)) {}

    std::optional<QString> m_uri;
    std::optional<QString> m_error;
};

}  // namespace corvel
