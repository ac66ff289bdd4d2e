/*
 * Reads a product category's members from its JSON map at each call, except the image, which is
 * decoded once and then handed out by reference.
 */
#include "data/models/pos_category_info.h"

#include "core/json_read.h"
#include "data/models/record_read.h"

namespace corvel {

int64_t PosCategoryInfo::id() const {
    return JsonRead::ownId(m_data, "id");
}

QString PosCategoryInfo::name() const {
    return JsonRead::qtext(m_data, "name");
}

std::optional<int64_t> PosCategoryInfo::parentId() const {
    return JsonRead::refId(m_data, "parent_id");
}

int64_t PosCategoryInfo::sequence() const {
    return RecordRead::intOr(m_data, "sequence", 0);
}

int64_t PosCategoryInfo::color() const {
    return RecordRead::intOr(m_data, "color", 0);
}

const std::optional<QByteArray>& PosCategoryInfo::image() const {
    if (!m_imageDone) {
        // Set before decoding, so that an absent or undecodable image also counts as done: an
        // empty m_image alone cannot tell that from not yet tried.
        m_imageDone = true;
        const Json* value = JsonRead::member(m_data, "image_128");
        m_image = value ? RecordRead::base64Bytes(*value) : std::nullopt;
    }
    return m_image;
}

}  // namespace corvel
