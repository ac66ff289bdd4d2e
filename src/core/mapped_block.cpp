#include "core/mapped_block.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(CORVEL_ADDRESS_SANITIZER)
#include <sanitizer/asan_interface.h>
#include <sanitizer/lsan_interface.h>
#endif

namespace corvel {

namespace {

size_t roundedUp(size_t bytes) {
    const size_t grains = bytes == 0 ? 1 : (bytes + MappedBlock::kGrain - 1) / MappedBlock::kGrain;
    return grains * MappedBlock::kGrain;
}

}  // namespace

MappedBlock::MappedBlock(size_t bytes) : m_size(roundedUp(bytes)) {
#if defined(__linux__)
    // A large page must start on its own boundary: map a grain more and give back what lies outside.
    const size_t span = m_size + kGrain;
    void* mapped = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) {
        throw std::bad_alloc();
    }
    char* const start = static_cast<char*>(mapped);
    const auto address = reinterpret_cast<uintptr_t>(start);
    char* const aligned = start + ((kGrain - address % kGrain) % kGrain);
    if (aligned > start) {
        munmap(start, static_cast<size_t>(aligned - start));
    }
    char* const end = aligned + m_size;
    if (start + span > end) {
        munmap(end, static_cast<size_t>(start + span - end));
    }
    m_data = aligned;
    // Both are advice: an older kernel or a system set against large pages refuses them, and the block then fills
    // as any other memory does.
#if defined(MADV_HUGEPAGE)
    madvise(m_data, m_size, MADV_HUGEPAGE);
#endif
#if !defined(MADV_POPULATE_WRITE)
    constexpr int MADV_POPULATE_WRITE = 23;  // Linux 5.14; older headers lack the name
#endif
    madvise(m_data, m_size, MADV_POPULATE_WRITE);
#if defined(CORVEL_ADDRESS_SANITIZER)
    // The leak checker looks for pointers in the heap, not in mappings of our own: what the block's records point
    // to would otherwise be reported lost while they live.
    __lsan_register_root_region(m_data, m_size);
    // A mapping of our own is all addressable to the sanitizer: until a part is taken, none of it is.
    ASAN_POISON_MEMORY_REGION(m_data, m_size);
#endif
#else
    m_data = static_cast<char*>(::operator new(m_size));
#endif
}

void MappedBlock::take([[maybe_unused]] const char* from, [[maybe_unused]] size_t bytes) const {
#if defined(CORVEL_ADDRESS_SANITIZER)
    if (bytes > 0 && from >= m_data && bytes <= m_size &&
        from - m_data <= static_cast<std::ptrdiff_t>(m_size - bytes)) {
        ASAN_UNPOISON_MEMORY_REGION(from, bytes);
    }
#endif
}

MappedBlock::MappedBlock(MappedBlock&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)) {}

MappedBlock& MappedBlock::operator=(MappedBlock&& other) noexcept {
    if (this != &other) {
        release();
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

MappedBlock::~MappedBlock() {
    release();
}

void MappedBlock::release() noexcept {
    if (m_data == nullptr) {
        return;
    }
#if defined(__linux__)
#if defined(CORVEL_ADDRESS_SANITIZER)
    __lsan_unregister_root_region(m_data, m_size);
    // The next mapping at these addresses starts addressable.
    ASAN_UNPOISON_MEMORY_REGION(m_data, m_size);
#endif
    munmap(m_data, m_size);
#else
    ::operator delete(m_data);
#endif
    m_data = nullptr;
    m_size = 0;
}

}  // namespace corvel
