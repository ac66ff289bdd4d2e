#include "customer_display/display_protocol.h"

#include <QString>

namespace corvel {

QByteArray DisplayProtocol::encode(const Json& message) {
    // Our own texts are always valid UTF-8; replacing keeps a stray byte from throwing out of a send.
    std::string text = message.dump(-1, ' ', false, Json::error_handler_t::replace);
    text.push_back('\n');
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<Json> DisplayProtocol::decode(QByteArrayView line) {
    Json value = Json::parse(line.begin(), line.end(), nullptr, false);
    if (value.is_discarded() || !value.is_object()) {
        return std::nullopt;
    }
    return value;
}

Json DisplayProtocol::hello(const QString& token) {
    Json message = Json::object();
    message["type"] = "hello";
    message["token"] = token.toStdString();
    return message;
}

Json DisplayProtocol::reloadAds() {
    return Json{{"type", "reload_ads"}};
}

Json DisplayProtocol::quit() {
    return Json{{"type", "quit"}};
}

}  // namespace corvel
