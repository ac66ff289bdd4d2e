#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "core/mapped_block.h"

namespace corvel {

// The texts of a batch of rows, one after another. A batch read and let go lives on the heap, whose freed memory
// the next batch reuses. A batch whose records keep its texts for as long as they live goes in a block of large
// pages, which also holds what the records keep beside the texts (see MappedBlock).
class BatchTexts {
public:
    BatchTexts() = default;
    // Texts on the heap, room for reserve bytes made at once; they grow as needed.
    static BatchTexts onHeap(size_t reserve);
    // Texts in a block of at least bytes; they never grow past it.
    static BatchTexts inBlock(size_t bytes);

    bool blocked() const { return m_block.data() != nullptr; }
    size_t size() const { return m_used; }
    // The bytes that may still be appended: unbounded on the heap.
    size_t room() const;
    // text must fit the room left.
    void append(std::string_view text);
    std::string_view view() const;
    // The block's bytes past the texts, for what the records keep; none on the heap. The part used is told with
    // takeSpare (see MappedBlock::take).
    std::span<char> spare() const;
    void takeSpare(const char* from, size_t bytes) const { m_block.take(from, bytes); }

private:
    std::string m_heap;
    MappedBlock m_block;
    size_t m_used = 0;
};

}  // namespace corvel
