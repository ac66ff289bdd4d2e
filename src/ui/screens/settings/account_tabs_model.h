#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "l10n/s.h"
#include "ui/screens/settings/setting_choices.h"

namespace corvel {

class AppState;

// The decisions of the connection and security pages of the settings: the connection's description, the
// automatic-lock choices, the server user's rights and the about box.
class AccountTabsModel {
public:
    struct Entry {
        QString label;
        QString value;
    };

    // Address, database, login, sign-in method and, once the server has told them, its versions.
    static std::vector<Entry> connectionEntries(const AppState& state, const S& s);
    // "Odoo 18.0 · Connector 1.0.0"; none without server information. A missing version shows as "?".
    static std::optional<QString> versionLine(const AppState& state, const S& s);

    static std::vector<SettingChoice> lockChoices(int64_t stored, const S& s);
    static QString credentialsText(const AppState& state, const S& s);
    // The server user's rights and the logged-in cashier, one a line; none without a loaded point of sale.
    static std::optional<QString> rightsText(const AppState& state, const S& s);

    // "Corvel POS 1.17.0+4".
    static QString aboutTitle();
    // The vendor's support contact: name, web address, telephone.
    static QStringList supportContact();
};

}  // namespace corvel
