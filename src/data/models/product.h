#pragma once

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/batch_texts.h"
#include "core/json.h"
#include "data/models/product_index_fields.h"
#include "data/models/product_packaging.h"
#include "domain/pricing/pricing_product.h"

namespace corvel {

// A product as the server sends it. The map is shared by every copy of the record and read at each call, so the
// catalogue can hold thousands of them without copying their maps.
class Product {
public:
    explicit Product(Json data);
    // A product read back from the text it was stored as, data being that text's value. Only the text and what
    // the catalogue indexes are kept: the map is read again from the text the first time it is asked for. A map
    // costs several times its text, and a cashier meets few of a large catalogue's products.
    Product(std::string text, const Json& data);
    // A product read back from its stored text alone: what the catalogue indexes is read straight from the text,
    // and the map only when the text holds something unusual. Raises FormatError, what naming the value, when
    // the text is not JSON; the row is then the caller's to set aside.
    static Product fromStoredText(std::string text, std::string_view what);

    // Products read back together from one buffer of stored texts, each as fromStoredText reads it. They share
    // one block holding the texts and their records, which lives as long as any of them: a large catalogue then
    // costs an allocation per batch instead of several per product, and its memory is not spread over the
    // allocator's pages of several threads.
    class Batch {
    public:
        // texts holds the texts one after another; at most rows products are read from it. The products' records
        // go in the texts' spare bytes when there is room for recordBytes() a row.
        Batch(BatchTexts texts, size_t rows);
        static size_t recordBytes();
        // The product whose text is at [from, from + size) in the texts.
        Product read(size_t from, size_t size, std::string_view what);

    private:
        struct Block;
        std::shared_ptr<Block> m_block;
        size_t m_used = 0;
    };

    // Safe to call from several threads at once.
    const Json& data() const;
    const ProductIndexFields& indexFields() const;

    // Strict: a product without an integer id or template id is not usable.
    int64_t id() const;
    int64_t productTmplId() const;

    QString name() const;
    QString barcode() const;
    QString defaultCode() const;
    QString uomName() const;
    double lstPrice() const;
    double standardPrice() const;
    std::optional<int64_t> categId() const;
    std::vector<int64_t> taxIds() const;
    std::vector<int64_t> posCategIds() const;
    bool isStorable() const;
    bool toWeight() const;
    bool isCombo() const;
    // Combo products are never offered for sale.
    bool sellable() const { return !isCombo(); }
    bool hasImage() const;

    // Absent, null or false: no packagings. Any other value must be a list of maps (JsonTypeError otherwise).
    std::vector<ProductPackaging> packagings() const;

    // The product as the pricelist rules see it; strict on the id and the template id.
    PricingProduct pricing() const;

private:
    struct Record;
    explicit Product(std::shared_ptr<const Record> record) : m_record(std::move(record)) {}
    std::shared_ptr<const Record> m_record;
};

}  // namespace corvel
