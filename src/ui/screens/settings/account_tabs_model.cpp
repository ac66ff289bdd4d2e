/*
 * Turns the application state into ready-to-show text for the connection, security and about parts
 * of the settings. The functions are static and keep nothing between calls; translated labels come
 * through the S passed in. Where the data may not be loaded yet the result is an empty optional,
 * which connectionEntries answers by leaving the line out.
 */
#include "ui/screens/settings/account_tabs_model.h"

#include "core/json_read.h"
#include "state/app_state.h"
#include "ui/screens/common/product_info.h"

namespace corvel {

namespace {

QString versionOf(const Json& info, const char* key) {
    const QString text = JsonRead::qtext(info, key);
    return text.isEmpty() ? QStringLiteral("?") : text;
}

}  // namespace

std::vector<AccountTabsModel::Entry> AccountTabsModel::connectionEntries(const AppState& state, const S& s) {
    // Any sign-in method other than "api_key" is shown as the password method.
    std::vector<Entry> entries{
        {s.t(QStringLiteral("conn.url")), state.serverUrl()},
        {s.t(QStringLiteral("conn.database")), state.database()},
        {s.t(QStringLiteral("conn.login")), state.login()},
        {s.t(QStringLiteral("settings.auth_method")),
         s.t(state.authMethod() == QLatin1String("api_key") ? QStringLiteral("conn.method_api_key")
                                                            : QStringLiteral("conn.method_password"))},
    };
    // The version goes last, so the list has four entries without server information and five with
    // it.
    if (const auto line = versionLine(state, s)) {
        entries.push_back({s.t(QStringLiteral("settings.server_version")), *line});
    }
    return entries;
}

std::optional<QString> AccountTabsModel::versionLine(const AppState& state, const S& s) {
    // Both checks are needed: the information may be absent, or be JSON of another kind, such as
    // null or an array, which has no named fields to read.
    if (!state.serverInfo() || !state.serverInfo()->is_object()) {
        return std::nullopt;
    }
    const Json& info = *state.serverInfo();
    return QStringLiteral("Odoo ") + versionOf(info, "odoo_version") + QStringLiteral(" · ") +
           s.t(QStringLiteral("settings.connector")) + QLatin1Char(' ') + versionOf(info, "api_version");
}

std::vector<SettingChoice> AccountTabsModel::lockChoices(int64_t stored, const S& s) {
    // Zero minutes stands for never locking; 5 gives the settings.minutes text with n set to 5.
    const auto label = [&s](int64_t minutes) {
        return minutes == 0 ? s.t(QStringLiteral("settings.never"))
                            : s.t(QStringLiteral("settings.minutes"), {{QStringLiteral("n"), qlonglong(minutes)}});
    };
    std::vector<SettingChoice> choices;
    for (const int minutes : {0, 2, 5, 10, 15, 30}) {
        choices.push_back({qlonglong(minutes), label(minutes)});
    }
    // The stored value travels with its own label, so a delay outside the list, such as 7 minutes,
    // has a text ready too.
    return SettingChoices::withStored(std::move(choices), qlonglong(stored), label(stored));
}

QString AccountTabsModel::credentialsText(const AppState& state, const S& s) {
    return s.t(state.rememberSecret() ? QStringLiteral("settings.credentials_saved")
                                      : QStringLiteral("settings.credentials_not_saved"));
}

std::optional<QString> AccountTabsModel::rightsText(const AppState& state, const S& s) {
    if (!state.boot()) {
        return std::nullopt;
    }
    const ServerUser& user = state.boot()->user();
    const auto yesNo = [&s](bool value) {
        return s.t(value ? QStringLiteral("common.yes") : QStringLiteral("common.no"));
    };
    QStringList lines{
        s.t(QStringLiteral("settings.perm_manager")) + QStringLiteral(": ") + yesNo(user.isPosManager()),
        s.t(QStringLiteral("settings.perm_cash")) + QStringLiteral(": ") + yesNo(user.canCashMove()),
        s.t(QStringLiteral("settings.perm_partner")) + QStringLiteral(": ") + yesNo(user.canCreatePartner()),
    };
    // The cashier's line is added only when an employee is set, so the text has three or four
    // lines. The role appears as stored, untranslated.
    if (const auto& employee = state.employee()) {
        lines.append(s.t(QStringLiteral("cashier.title")) + QStringLiteral(": ") + employee->name() +
                     QStringLiteral(" (") + employee->role() + QLatin1Char(')'));
    }
    return lines.join(QLatin1Char('\n'));
}

QString AccountTabsModel::aboutTitle() {
    return ProductInfo::title() + QLatin1Char(' ') + ProductInfo::fullVersion();
}

QStringList AccountTabsModel::supportContact() {
    // The build's one-line contact ("name · web · telephone"), one part a line.
    QStringList lines;
    // "A · B" becomes the two lines "A" and "B": the split is at the middle dot, and trimming
    // removes the spaces left around it.
    for (const QString& part : ProductInfo::supportContact().split(QStringLiteral("·"), Qt::SkipEmptyParts)) {
        lines.append(part.trimmed());
    }
    return lines;
}

}  // namespace corvel
