#pragma once

#include <QString>
#include <vector>

#include "data/store/set_aside_rows.h"
#include "l10n/s.h"

namespace corvel {

// What the cashier is told of stored rows that could not be read: what was set aside and what it means, one
// paragraph per kind, in the interface language. Sales are named by their reference (their uuid when the row has
// none), since support will look for them in the journal. An emptied cache table is said to be fetched again now
// only while the server answers (the till then pulls it at once); offline, it will be once the server answers.
struct SetAsideNotice {
    static QString title(const Translate& tr);
    static QString text(const std::vector<SetAsideRow>& rows, const Translate& tr, bool online);
};

}  // namespace corvel
