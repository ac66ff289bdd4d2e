#pragma once

#include "core/json.h"

namespace corvel::test {

// The barcode rules of a shop, as the bootstrap's "barcode_nomenclature" carries them: cashier badges "041…",
// customer badges "042…", discounts "22" and two digits, weights "21" + five + "NNDDD" (kg), prices "23" + five +
// "NNNDD", the old code "ALIAS2" standing for 3760000000024, and every other code as a product code.
Json shopNomenclature();

}  // namespace corvel::test
