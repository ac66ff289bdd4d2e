#pragma once

#include <QByteArray>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/json.h"

namespace corvel::fake {

// One generated product, kept as plain values: the JSON record is built only when a page asks for it, so a
// catalogue of 300,000 products costs little memory and starts in well under a second.
struct FakeProduct {
    int64_t id = 0;
    int64_t tmplId = 0;
    std::string name;
    std::string defaultCode;  // empty: none (sent as false)
    std::string barcode;      // empty: none (sent as false)
    std::string uomName;
    double lstPrice = 0;
    double standardPrice = 0;
    int64_t categId = 0;  // 0: none
    std::vector<int64_t> taxIds;
    std::vector<int64_t> posCategIds;
    bool isStorable = false;
    bool toWeight = false;
    bool isCombo = false;
    bool hasImage = false;
    std::vector<std::pair<std::string, double>> packagings;  // barcode, quantity
    std::string writeDate;                                   // "YYYY-MM-DD HH:MM:SS" UTC
    double stockOnHand = 0;
};

struct FakePartner {
    Json record;  // the partner record as the module sends it
};

struct FakeEmployee {
    int64_t id = 0;
    std::string name;
    std::string role;  // "manager" or "cashier"
    std::string pin;   // empty: no PIN
    std::string barcode;
};

struct FakeUser {
    int64_t uid = 0;
    std::string login;
    std::string password;
    std::string name;
    bool posUser = false;
    bool posManager = false;
};

// The server's fixed data, made from a seed and a size (number of products): the same pair always gives the same
// data. Everything that changes while the server runs lives in FakeStateStore.
class FakeDataSet {
public:
    // Products a data set may hold: enough for the start of a very large shop to be measured.
    static constexpr int kMinProducts = 10;
    static constexpr int kMaxProducts = 300000;

    FakeDataSet(uint64_t seed, int productCount);

    uint64_t seed() const { return m_seed; }
    int productCount() const { return static_cast<int>(m_products.size()); }

    const Json& company() const { return m_company; }
    const Json& currency() const { return m_currency; }
    const Json& config(int64_t id) const;  // null when unknown
    const std::vector<Json>& configs() const { return m_configs; }
    // Lets workstations open every point of sale, so a workstation has one to choose.
    void enableEveryConfig();
    const Json& paymentMethods() const { return m_paymentMethods; }
    const Json* paymentMethod(int64_t id) const;
    const Json& taxes() const { return m_taxes; }
    const Json* tax(int64_t id) const;
    const Json& pricelists() const { return m_pricelists; }
    const Json& pricelistItems() const { return m_pricelistItems; }
    const Json& fiscalPositions() const { return m_fiscalPositions; }
    const Json& posCategories() const { return m_posCategories; }
    const Json& productCategories() const { return m_productCategories; }
    const Json& loyalty() const { return m_loyalty; }
    const Json& barcodeNomenclature() const { return m_nomenclature; }
    const Json& cashRounding() const { return m_cashRounding; }
    const std::vector<FakeEmployee>& employees() const { return m_employees; }
    const FakeEmployee* employee(int64_t id) const;
    const std::vector<FakeUser>& users() const { return m_users; }
    const FakeUser* user(int64_t uid) const;
    const std::vector<FakePartner>& partners() const { return m_partners; }

    const std::vector<FakeProduct>& products() const { return m_products; }
    const FakeProduct* product(int64_t id) const;
    // The product record the module sends: every member present, "packagings" always a list.
    static Json productRecord(const FakeProduct& p);
    // productRecord of products()[index] as JSON text. The records never change and a whole catalogue is sent
    // page after page, so each is written out once, with the data set.
    const std::string& productText(size_t index) const;
    // Base64 PNG for a product or a category; the same id always gives the same picture.
    const std::string& imageBase64(int64_t id, int size) const;
    // imageBase64 as a JSON string, written out once.
    const std::string& imageText(int64_t id, int size) const;
    std::string categoryImage(int64_t categoryId) const;  // empty: none
    const std::string& terminalLogo() const { return m_terminalLogo; }

    static std::string ean13(const std::string& twelveDigits);

private:
    void makeReferenceData();
    void makeProducts(int count);
    void makePartners();
    uint64_t next();
    double unit() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }

    uint64_t m_seed;
    uint64_t m_rng;
    Json m_company, m_currency, m_paymentMethods, m_taxes, m_pricelists, m_pricelistItems, m_fiscalPositions,
        m_posCategories, m_productCategories, m_loyalty, m_nomenclature, m_cashRounding;
    std::vector<Json> m_configs;
    std::vector<FakeEmployee> m_employees;
    std::vector<FakeUser> m_users;
    std::vector<FakePartner> m_partners;
    std::vector<FakeProduct> m_products;
    std::vector<int64_t> m_leafCategories;
    std::string m_terminalLogo;
    mutable std::map<int, std::string> m_imageCache;
    mutable std::map<int, std::string> m_imageTextCache;
    std::vector<std::string> m_productTexts;
};

}  // namespace corvel::fake
