/*
 * Compares dotted versions as numbers and opens a connection through checks that each must pass
 * before the next: server series, sign-in, module version, user's right. A failed check throws, so
 * a CorvelConnection is handed back only after all of them.
 */
#include "data/rpc/corvel_api.h"

#include <array>
#include <charconv>
#include <utility>

#include "core/app_exception.h"
#include "data/rpc/corvel_rpc_api.h"
#include "data/rpc/odoo_rpc_client.h"
#include "data/rpc/server_answer.h"

namespace corvel {

namespace {

// The first three dot-separated numbers as numbers; anything that is not a plain decimal integer is 0.
std::array<long long, 3> versionNumbers(const QString& version) {
    // Zeros stand in for missing parts, so "1.2" compares equal to "1.2.0".
    std::array<long long, 3> numbers{0, 0, 0};
    const QStringList parts = version.split(QLatin1Char('.'));
    for (int i = 0; i < 3 && i < parts.size(); ++i) {
        const std::string text = parts[i].toStdString();
        long long value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The end test refuses text read only in part: "3rc1" stops after the 3 and counts as 0,
        // as does a number too large for long long.
        if (error == std::errc() && end == text.data() + text.size() && !text.empty())
            numbers[i] = value;
    }
    return numbers;
}

}  // namespace

int CorvelApi::compareVersions(const QString& a, const QString& b) {
    const auto left = versionNumbers(a);
    const auto right = versionNumbers(b);
    for (int i = 0; i < 3; ++i) {
        // The first difference decides: "1.10.0" is above "1.9.5" because 10 > 9, where comparing
        // text would say the reverse.
        if (left[i] != right[i])
            return left[i] < right[i] ? -1 : 1;
    }
    return 0;
}

QCoro::Task<CorvelConnection> CorvelApi::connect(std::shared_ptr<OdooRpcClient> client, OdooCredentials credentials) {
    auto versionCall = client->version();
    const Json version = co_await std::move(versionCall);
    // Stays empty when the answer has neither field, and so fails the series test below.
    QString serie;
    if (const auto found = version.find("server_serie"); found != version.end())
        serie = OdooRpcClient::textForm(*found);
    else if (const auto fallback = version.find("server_version"); fallback != version.end())
        serie = OdooRpcClient::textForm(*fallback);
    // Checked before the credentials leave the workstation.
    if (!serie.startsWith(QStringLiteral("18.")))
        throw AppException(ErrorCode::unsupportedVersion, serie);

    auto signIn = client->authenticate(credentials.db(), credentials.login(), credentials.secret());
    const int64_t uid = co_await std::move(signIn);
    // Moves the credentials away, so the sign-in above has to read them first.
    auto api = std::make_shared<CorvelRpcApi>(client, std::move(credentials), uid);
    auto infoCall = api->getServerInfo();
    Json info = co_await std::move(infoCall);

    const auto apiVersion = info.find("api_version");
    // A missing version becomes 0.0.0, which is below the minimum and ends as moduleOutdated.
    const QString moduleVersion =
        apiVersion == info.end() ? QStringLiteral("0.0.0") : OdooRpcClient::textForm(*apiVersion);
    if (compareVersions(moduleVersion, QStringLiteral("1.0.0")) < 0)
        throw AppException(ErrorCode::moduleOutdated, moduleVersion);

    const auto user = info.find("user");
    const bool userReadable = user == info.end() || user->is_null() || user->is_object();
    if (!userReadable)
        throw ServerAnswer::fault(QStringLiteral("get_server_info"), QStringLiteral("\"user\" is not a map"));
    // A missing or null user passes the shape test but is refused here, as is a flag that is not a
    // real boolean, such as 1.
    const bool posUser = user != info.end() && user->is_object() && user->contains("is_pos_user") &&
                         user->at("is_pos_user").is_boolean() && user->at("is_pos_user").get<bool>();
    if (!posUser)
        throw AppException::module(QStringLiteral("FORBIDDEN"));

    co_return CorvelConnection{std::move(api), std::move(info), uid};
}

}  // namespace corvel
