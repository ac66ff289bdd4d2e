#include "customer_display/display_protocol.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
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

namespace {

constexpr qsizetype kNonceBytes = 16;

QByteArray proofOf(const QString& token, const char* side, const QString& nonce) {
    return QMessageAuthenticationCode::hash(QByteArray(side) + ':' + nonce.toLatin1(), token.toUtf8(),
                                            QCryptographicHash::Sha256)
        .toHex();
}

// Compares every byte whatever the first difference, so the time taken tells nothing about the expected text.
bool sameText(const std::string& offered, const QByteArray& expected) {
    if (expected.isEmpty() || offered.size() != static_cast<size_t>(expected.size())) {
        return false;
    }
    unsigned char difference = 0;
    for (size_t i = 0; i < offered.size(); ++i) {
        difference |=
            static_cast<unsigned char>(offered[i]) ^ static_cast<unsigned char>(expected[static_cast<qsizetype>(i)]);
    }
    return difference == 0;
}

const std::string* textMember(const Json& message, const char* name) {
    const auto found = message.find(name);
    return found != message.end() && found->is_string() ? &found->get_ref<const std::string&>() : nullptr;
}

bool isType(const Json& message, const char* type) {
    const std::string* value = textMember(message, "type");
    return value && *value == type;
}

}  // namespace

QString DisplayProtocol::newNonce() {
    QByteArray bytes(kNonceBytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(bytes.begin(), bytes.end());
    return QString::fromLatin1(bytes.toHex());
}

Json DisplayProtocol::hello(const QString& token, const QString& nonce) {
    Json message = Json::object();
    message["type"] = "hello";
    message["nonce"] = nonce.toStdString();
    message["proof"] = proofOf(token, "display", nonce).toStdString();
    return message;
}

Json DisplayProtocol::welcome(const QString& token, const QString& nonce) {
    Json message = Json::object();
    message["type"] = "welcome";
    message["proof"] = proofOf(token, "till", nonce).toStdString();
    return message;
}

std::optional<QString> DisplayProtocol::provenHello(const Json& message, const QString& token) {
    const std::string* nonce = textMember(message, "nonce");
    const std::string* proof = textMember(message, "proof");
    if (!isType(message, "hello") || !nonce || !proof || token.isEmpty() ||
        nonce->size() != static_cast<size_t>(kNonceBytes * 2)) {
        return std::nullopt;
    }
    const QString nonceText = QString::fromStdString(*nonce);
    if (!sameText(*proof, proofOf(token, "display", nonceText))) {
        return std::nullopt;
    }
    return nonceText;
}

bool DisplayProtocol::provenWelcome(const Json& message, const QString& token, const QString& nonce) {
    const std::string* proof = textMember(message, "proof");
    return isType(message, "welcome") && proof && !token.isEmpty() && sameText(*proof, proofOf(token, "till", nonce));
}

Json DisplayProtocol::reloadAds() {
    return Json{{"type", "reload_ads"}};
}

Json DisplayProtocol::quit() {
    return Json{{"type", "quit"}};
}

}  // namespace corvel
