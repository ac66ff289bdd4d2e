#pragma once

#include <QString>

namespace corvel {

// A product's code beside its name. The server's line names and the products' display names already begin with the
// code in brackets ("[P000005] Chocolat doux 5"); that prefix is the code, so it is never printed a second time.
// A name that merely holds brackets ("[Promo] Biscuits", "Biscuits [P000005]") is left as it is.
class ProductCodeText {
public:
    // The name without a leading "[code] " naming this very code; the name unchanged otherwise, and also when
    // nothing would be left of it.
    static QString nameWithoutCode(const QString& code, const QString& name);
    // "[code] name" with the code once; the name alone when there is no code.
    static QString withCode(const QString& code, const QString& name);
};

}  // namespace corvel
