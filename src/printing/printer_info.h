#pragma once

#include <QString>

namespace corvel {

// One printer as the system lists it; the name is the key documents are printed by.
struct PrinterInfo {
    QString name;
    bool isDefault = false;
    bool isAvailable = false;

    bool operator==(const PrinterInfo&) const = default;
};

}  // namespace corvel
