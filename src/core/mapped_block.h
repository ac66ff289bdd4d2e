#pragma once

#include <cstddef>

namespace corvel {

// A block of memory mapped on its own and asked of the system in large pages, for data that is written once, in
// full, and kept: a catalogue's texts. Filling fresh memory a small page at a time costs a fault per 4 KB, and on
// a virtual machine each fault costs more than writing the page; a large page is one fault per 2 MB. Where the
// system gives no large pages, the block's pages are still made present in one call rather than one fault each.
class MappedBlock {
public:
    // The size blocks are rounded up to: one large page.
    static constexpr size_t kGrain = size_t{2} * 1024 * 1024;

    MappedBlock() = default;
    // A block of at least bytes, rounded up to the grain. Raises std::bad_alloc when the system refuses it.
    explicit MappedBlock(size_t bytes);
    MappedBlock(MappedBlock&& other) noexcept;
    MappedBlock& operator=(MappedBlock&& other) noexcept;
    MappedBlock(const MappedBlock&) = delete;
    MappedBlock& operator=(const MappedBlock&) = delete;
    ~MappedBlock();

    char* data() const { return m_data; }
    size_t size() const { return m_size; }

    // In a build with the address sanitizer, a block is out of bounds until its owner takes a part of it here:
    // the sanitizer then reports a read or write past what was taken, as it does past a heap allocation. No effect
    // in other builds. from and bytes must lie inside the block.
    void take(const char* from, size_t bytes) const;

private:
    void release() noexcept;

    char* m_data = nullptr;
    size_t m_size = 0;
};

}  // namespace corvel
