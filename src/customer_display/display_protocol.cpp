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

// The keyed hash of one side's answer: which side answers, then the nonce it answers and the other one, so an
// answer can neither be replayed on another connection nor sent back as the other side's.
QByteArray proofOf(const QString& token, const char* side, const QString& answered, const QString& other) {
    return QMessageAuthenticationCode::hash(QByteArray(side) + ':' + answered.toLatin1() + ':' + other.toLatin1(),
                                            token.toUtf8(), QCryptographicHash::Sha256)
        .toHex();
}

bool isNonce(const std::string& text) {
    if (text.size() != static_cast<size_t>(kNonceBytes * 2)) {
        return false;
    }
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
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

Json DisplayProtocol::hello(const QString& displayNonce) {
    Json message = Json::object();
    message["type"] = "hello";
    message["nonce"] = displayNonce.toStdString();
    return message;
}

std::optional<QString> DisplayProtocol::helloNonce(const Json& message) {
    const std::string* nonce = textMember(message, "nonce");
    if (!isType(message, "hello") || !nonce || !isNonce(*nonce)) {
        return std::nullopt;
    }
    return QString::fromStdString(*nonce);
}

Json DisplayProtocol::welcome(const QString& token, const QString& displayNonce, const QString& tillNonce) {
    Json message = Json::object();
    message["type"] = "welcome";
    message["nonce"] = tillNonce.toStdString();
    message["proof"] = proofOf(token, "till", displayNonce, tillNonce).toStdString();
    return message;
}

std::optional<QString> DisplayProtocol::provenWelcome(const Json& message, const QString& token,
                                                      const QString& displayNonce) {
    const std::string* nonce = textMember(message, "nonce");
    const std::string* proof = textMember(message, "proof");
    if (!isType(message, "welcome") || !nonce || !proof || token.isEmpty() || !isNonce(*nonce)) {
        return std::nullopt;
    }
    const QString tillNonce = QString::fromStdString(*nonce);
    // The till must answer with a nonce of its own: the display's sent back would let a recorded answer pass.
    if (tillNonce == displayNonce || !sameText(*proof, proofOf(token, "till", displayNonce, tillNonce))) {
        return std::nullopt;
    }
    return tillNonce;
}

Json DisplayProtocol::proof(const QString& token, const QString& tillNonce, const QString& displayNonce) {
    Json message = Json::object();
    message["type"] = "proof";
    message["proof"] = proofOf(token, "display", tillNonce, displayNonce).toStdString();
    return message;
}

bool DisplayProtocol::provenProof(const Json& message, const QString& token, const QString& tillNonce,
                                  const QString& displayNonce) {
    const std::string* proof = textMember(message, "proof");
    return isType(message, "proof") && proof && !token.isEmpty() && !tillNonce.isEmpty() &&
           sameText(*proof, proofOf(token, "display", tillNonce, displayNonce));
}

Json DisplayProtocol::reloadAds() {
    return Json{{"type", "reload_ads"}};
}

Json DisplayProtocol::quit() {
    return Json{{"type", "quit"}};
}

}  // namespace corvel
