#include "data/models/product.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <memory>
#include <mutex>

#include "core/format_error.h"
#include "core/json_read.h"
#include "core/json_text.h"
#include "core/json_type_error.h"
#include "data/models/product_row_scan.h"
#include "data/models/record_read.h"

namespace corvel {

// The record never moves once made: the fields' texts point into its text, its map or its own copies.
struct Product::Record {
    std::string ownText;           // the text, unless it lives in the record's batch
    std::string_view text;         // empty when the map was given
    std::unique_ptr<char[]> kept;  // the fields' texts, when they were read from a map the record does not keep
    ProductIndexFields fields;
    mutable std::once_flag reading;
    mutable std::optional<Json> data;

    // Fields read from a map about to be let go, their texts copied into the record.
    void keepFieldsOf(const Json& map) {
        fields = ProductIndexFields::read(map);
        const size_t size = fields.name.size() + fields.barcode.size() + fields.reference.size();
        kept = std::make_unique<char[]>(size);
        char* out = kept.get();
        for (const std::string_view text : {fields.name, fields.barcode, fields.reference}) {
            out = std::copy(text.begin(), text.end(), out);
        }
        const std::string_view all(kept.get(), size);
        fields.name = all.substr(0, fields.name.size());
        fields.barcode = all.substr(fields.name.size(), fields.barcode.size());
        fields.reference = all.substr(fields.name.size() + fields.barcode.size());
    }

    // The fields of text, which the record keeps.
    void readFields(std::string_view what) {
        if (std::optional<ProductIndexFields> scanned = ProductRowScan::read(text)) {
            fields = std::move(*scanned);
            return;
        }
        const std::optional<Json> map = JsonText::parse(text);
        if (!map) {
            throw FormatError(std::string(what) + " is not JSON text");
        }
        keepFieldsOf(*map);
    }
};

// The records are made one by one as their texts are read, in the texts' block when it has room for them.
struct Product::Batch::Block {
    BatchTexts texts;
    Record* records = nullptr;
    size_t made = 0;  // records made in place
    std::unique_ptr<Record[]> apart;

    Block() = default;
    Block(const Block&) = delete;
    Block& operator=(const Block&) = delete;
    ~Block() { std::destroy_n(records, made); }
};

size_t Product::Batch::recordBytes() {
    // A batch's block leaves room to align its records to at most this.
    static_assert(alignof(Record) <= alignof(std::max_align_t));
    return sizeof(Record);
}

Product::Batch::Batch(BatchTexts texts, size_t rows) : m_block(std::make_shared<Block>()) {
    m_block->texts = std::move(texts);
    const std::span<char> spare = m_block->texts.spare();
    void* start = spare.data();
    size_t room = spare.size();
    if (rows > 0 && std::align(alignof(Record), rows * sizeof(Record), start, room) != nullptr) {
        m_block->records = static_cast<Record*>(start);
        m_block->texts.takeSpare(static_cast<const char*>(start), rows * sizeof(Record));
    } else {
        m_block->apart = std::make_unique<Record[]>(rows);
    }
}

Product Product::Batch::read(size_t from, size_t size, std::string_view what) {
    // A text that cannot be read leaves its record unused: the block is sized for every row.
    Record* record = nullptr;
    if (m_block->apart) {
        record = &m_block->apart[m_used];
    } else {
        record = std::construct_at(m_block->records + m_used);
        ++m_block->made;
    }
    ++m_used;
    record->text = m_block->texts.view().substr(from, size);
    record->readFields(what);
    return Product(std::shared_ptr<const Record>(m_block, record));
}

Product::Product(Json data) {
    auto record = std::make_shared<Record>();
    record->data.emplace(std::move(data));
    record->fields = ProductIndexFields::read(*record->data);
    m_record = std::move(record);
}

Product::Product(std::string text, const Json& data) {
    auto record = std::make_shared<Record>();
    record->keepFieldsOf(data);
    record->ownText = std::move(text);
    record->text = record->ownText;
    m_record = std::move(record);
}

Product Product::fromStoredText(std::string text, std::string_view what) {
    auto record = std::make_shared<Record>();
    record->ownText = std::move(text);
    record->text = record->ownText;
    record->readFields(what);
    return Product(std::shared_ptr<const Record>(std::move(record)));
}

const Json& Product::data() const {
    const Record& record = *m_record;
    std::call_once(record.reading, [&record] {
        if (record.data) {
            return;
        }
        std::optional<Json> read = JsonText::parse(record.text);
        // The text was read once already: it can only fail to read again when memory runs out.
        if (!read) {
            throw FormatError("products.data is not JSON text");
        }
        record.data = std::move(read);
    });
    return *record.data;
}

const ProductIndexFields& Product::indexFields() const {
    return m_record->fields;
}

int64_t Product::id() const {
    // An integer id is known without the map; any other value raises the map's own error.
    if (m_record->fields.id) {
        return *m_record->fields.id;
    }
    return JsonRead::ownId(data(), "id");
}

int64_t Product::productTmplId() const {
    return JsonRead::ownId(data(), "product_tmpl_id");
}

QString Product::name() const {
    return RecordRead::displayName(data());
}

QString Product::barcode() const {
    return JsonRead::qtext(data(), "barcode");
}

QString Product::defaultCode() const {
    return JsonRead::qtext(data(), "default_code");
}

QString Product::uomName() const {
    return JsonRead::qtext(data(), "uom_name");
}

double Product::lstPrice() const {
    return JsonRead::number(data(), "lst_price");
}

double Product::standardPrice() const {
    return JsonRead::number(data(), "standard_price");
}

std::optional<int64_t> Product::categId() const {
    return JsonRead::refId(data(), "categ_id");
}

std::vector<int64_t> Product::taxIds() const {
    return JsonRead::idList(data(), "taxes_id");
}

std::vector<int64_t> Product::posCategIds() const {
    return JsonRead::idList(data(), "pos_categ_ids");
}

bool Product::isStorable() const {
    return JsonRead::flag(data(), "is_storable");
}

bool Product::toWeight() const {
    return JsonRead::flag(data(), "to_weight");
}

bool Product::isCombo() const {
    return JsonRead::flag(data(), "is_combo");
}

bool Product::hasImage() const {
    return JsonRead::flag(data(), "has_image");
}

std::vector<ProductPackaging> Product::packagings() const {
    std::vector<ProductPackaging> result;
    const Json* value = JsonRead::member(data(), "packagings");
    // Odoo writes false for an empty relation; one such product must not stop the whole catalogue.
    if (!value || value->is_null() || (value->is_boolean() && !value->get<bool>())) {
        return result;
    }
    if (!value->is_array()) {
        throw JsonTypeError(std::string("type error: \"packagings\" must be a list of maps, got ") +
                            value->type_name());
    }
    for (Json& map : JsonRead::listOfMaps(data(), "packagings")) {
        result.emplace_back(std::move(map));
    }
    return result;
}

PricingProduct Product::pricing() const {
    return PricingProduct::fromJson(data());
}

}  // namespace corvel
