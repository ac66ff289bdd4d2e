/*
 * Decides which server addresses are accepted. A private parser splits a text into scheme, host
 * and port without altering the host; check and the text form of isAllowedUri read its result,
 * while the QUrl form relies on QUrl's own parsing. All three end in isAllowedHost, which compares
 * the host with the policy's domain. That domain is chosen and cleaned once, on first use, and
 * each policy starts from it.
 */
#include "core/domain_policy.h"

#include <QRegularExpression>
#include <algorithm>

#ifndef CORVEL_BUILD_ALLOWED_DOMAIN
#define CORVEL_BUILD_ALLOWED_DOMAIN ""
#endif

namespace corvel {

namespace {

const QString httpsScheme = QStringLiteral("https");

// Host names compare in ASCII lower case only: a letter outside ASCII must not fold into an ASCII one.
QString asciiLower(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            c = QChar(c.unicode() + ('a' - 'A'));
        }
    }
    return out;
}

bool hasControlCharacter(const QString& text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.category() == QChar::Other_Control; });
}

// Empty text counts as digits, which lets parseAddress accept a host with no port or with a bare
// colon.
bool isDigits(const QString& text) {
    for (QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) {
            return false;
        }
    }
    return true;
}

// The parts of an absolute address that the policy looks at, read without rewriting anything: the host stays
// exactly as typed (no punycode, no dropped labels), so the refusal keys stay predictable.
struct Address {
    // Stays false on the early returns for a malformed address, when other fields may already be
    // filled, so callers test it before they use the rest.
    bool syntaxOk = false;
    QString scheme;  // lower case
    QString host;    // as typed
    bool hasUserInfo = false;
    bool hasQuery = false;
    bool hasFragment = false;
    std::optional<QString> port;  // digits, when a port is written

    // Needs a port to be present, as it dereferences the optional. Leading zeros are dropped down
    // to one last digit, so "0443" counts as 443; comparing text means a very long number cannot
    // overflow.
    bool portIs443() const {
        QString digits = *port;
        while (digits.size() > 1 && digits.startsWith(QLatin1Char('0'))) {
            digits.remove(0, 1);
        }
        return digits == QStringLiteral("443");
    }
};

Address parseAddress(const QString& text) {
    // Anchored at the true end of text: "$" would also match before a final line feed.
    static const QRegularExpression schemePattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][A-Za-z0-9+.-]*")));
    Address address;
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0 || !schemePattern.match(text.left(colon)).hasMatch()) {
        return address;
    }
    address.scheme = asciiLower(text.left(colon));
    QString rest = text.mid(colon + 1);
    if (!rest.startsWith(QStringLiteral("//"))) {
        // No authority, hence no host.
        address.syntaxOk = true;
        return address;
    }
    rest = rest.mid(2);
    qsizetype authorityEnd = rest.size();
    // Whichever of the three comes first ends the authority, since a query or fragment may follow
    // the host with no slash between.
    for (QChar stop : {QLatin1Char('/'), QLatin1Char('?'), QLatin1Char('#')}) {
        const qsizetype at = rest.indexOf(stop);
        if (at >= 0 && at < authorityEnd) {
            authorityEnd = at;
        }
    }
    const QString authority = rest.left(authorityEnd);
    const QString tail = rest.mid(authorityEnd);
    const qsizetype hash = tail.indexOf(QLatin1Char('#'));
    address.hasFragment = hash >= 0;
    address.hasQuery = (address.hasFragment ? tail.left(hash) : tail).contains(QLatin1Char('?'));

    // The last "@" separates user info from host: "a@b@c" gives host "c". With none, at is -1 and
    // mid(0) keeps the whole authority.
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    address.hasUserInfo = at >= 0;
    const QString hostPort = authority.mid(at + 1);
    QString portText;
    // A bracketed literal such as "[::1]:443" holds colons of its own, so the port is looked for
    // only after the closing bracket.
    if (hostPort.startsWith(QLatin1Char('['))) {
        const qsizetype close = hostPort.indexOf(QLatin1Char(']'));
        if (close < 0) {
            return address;
        }
        address.host = hostPort.left(close + 1);
        const QString after = hostPort.mid(close + 1);
        if (!after.isEmpty()) {
            if (!after.startsWith(QLatin1Char(':'))) {
                return address;
            }
            portText = after.mid(1);
        }
    } else {
        if (hostPort.contains(QLatin1Char('[')) || hostPort.contains(QLatin1Char(']'))) {
            return address;
        }
        // The first colon splits, so "a:1:2" leaves "1:2" as the port and fails the digit test.
        const qsizetype portColon = hostPort.indexOf(QLatin1Char(':'));
        address.host = portColon >= 0 ? hostPort.left(portColon) : hostPort;
        portText = portColon >= 0 ? hostPort.mid(portColon + 1) : QString();
    }
    if (!isDigits(portText)) {
        return address;
    }
    // "host:" with nothing after the colon names no port.
    if (!portText.isEmpty()) {
        address.port = portText;
    }
    address.syntaxOk = true;
    return address;
}

}  // namespace

QString DomainPolicy::chooseDomain(const QString& installationSetting, const QString& buildValue) {
    QString domain = installationSetting.trimmed();
    if (domain.isEmpty()) {
        domain = buildValue.trimmed();
    }
    // isAllowedHost lowers the host it is given but compares m_domain as it stands, so the
    // domain's case and final dot must be settled here.
    domain = asciiLower(domain);
    if (domain.endsWith(QLatin1Char('.'))) {
        domain.chop(1);
    }
    return domain;
}

const QString& DomainPolicy::installedDomain() {
    static const QString domain =
        chooseDomain(qEnvironmentVariable("CORVEL_ALLOWED_DOMAIN"), QString::fromUtf8(CORVEL_BUILD_ALLOWED_DOMAIN));
    return domain;
}

DomainPolicy::DomainPolicy() : m_domain(installedDomain()) {}

// A host passes if it equals the domain or ends with a dot plus the domain. With domain "b.c",
// "x.a.b.c" leaves "x.a", whose labels are matched one by one, while "ab.c" fails for want of the
// dot.
bool DomainPolicy::isAllowedHost(const QString& host) const {
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?")));
    // Without an allowed domain every host is refused, instead of the empty suffix matching almost anything.
    if (m_domain.isEmpty()) {
        return false;
    }
    QString name = asciiLower(host);
    if (name.endsWith(QLatin1Char('.'))) {
        name.chop(1);
    }
    if (name == m_domain) {
        return true;
    }
    const QString suffix = QLatin1Char('.') + m_domain;
    if (!name.endsWith(suffix)) {
        return false;
    }
    const QStringList labels = name.left(name.size() - suffix.size()).split(QLatin1Char('.'));
    for (const QString& part : labels) {
        if (!label.match(part).hasMatch()) {
            return false;
        }
    }
    return true;
}

bool DomainPolicy::isAllowedUri(const QUrl& address) const {
    if (!address.isValid() || address.scheme() != httpsScheme) {
        return false;
    }
    if (address.port() != -1 && address.port() != 443) {
        return false;
    }
    // The encoded form gives international names in ASCII, the only letters the label pattern
    // takes.
    return isAllowedHost(address.host(QUrl::FullyEncoded));
}

bool DomainPolicy::isAllowedUri(const QString& address) const {
    const Address parsed = parseAddress(address);
    if (!parsed.syntaxOk || parsed.scheme != httpsScheme) {
        return false;
    }
    if (parsed.port && !parsed.portIs443()) {
        return false;
    }
    return isAllowedHost(parsed.host);
}

ServerUrlCheck DomainPolicy::check(const QString& text) const {
    QString typed = text.trimmed();
    if (typed.isEmpty()) {
        return ServerUrlCheck::refused(QStringLiteral("error.url_empty"));
    }
    // "a.b.c:443" must get its scheme first, or parseAddress would take the part before the colon
    // for one.
    if (!typed.contains(QStringLiteral("://"))) {
        typed.prepend(QStringLiteral("https://"));
    }
    const Address parsed = parseAddress(typed);
    const QString invalid = QStringLiteral("error.url_invalid");
    if (!parsed.syntaxOk) {
        return ServerUrlCheck::refused(invalid);
    }
    const QString host = asciiLower(parsed.host);
    if (host.isEmpty() || hasControlCharacter(host)) {
        return ServerUrlCheck::refused(invalid);
    }
    if (parsed.scheme != httpsScheme) {
        return ServerUrlCheck::refused(QStringLiteral("error.url_https_required"));
    }
    if (parsed.hasUserInfo || parsed.hasQuery || parsed.hasFragment) {
        return ServerUrlCheck::refused(invalid);
    }
    if (parsed.port && !parsed.portIs443()) {
        return ServerUrlCheck::refused(QStringLiteral("error.url_port"));
    }
    if (!isAllowedHost(host)) {
        return ServerUrlCheck::refused(QStringLiteral("error.url_domain"));
    }
    // Only scheme and host survive: a path is dropped, and so is a written port, which by now can
    // only be 443, the https default.
    return ServerUrlCheck::accepted(QStringLiteral("https://") + host);
}

}  // namespace corvel
