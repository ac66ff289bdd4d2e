/*
 * Strings texts together either in a growing heap string or in a mapped block of fixed size. The
 * choice is made at creation, and blocked() steers the storage methods from then on.
 */
#include "core/batch_texts.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace corvel {

BatchTexts BatchTexts::onHeap(size_t reserve) {
    BatchTexts texts;
    texts.m_heap.reserve(reserve);
    return texts;
}

BatchTexts BatchTexts::inBlock(size_t bytes) {
    BatchTexts texts;
    texts.m_block = MappedBlock(bytes);
    return texts;
}

// Subtracting m_used on the heap as well keeps the running total in append() from overflowing.
size_t BatchTexts::room() const {
    return blocked() ? m_block.size() - m_used : std::numeric_limits<size_t>::max() - m_used;
}

void BatchTexts::append(std::string_view text) {
    // Checked before anything changes, so a refused text leaves the batch as it was.
    if (text.size() > room()) {
        throw std::length_error("a text past the end of its batch's block");
    }
    if (blocked()) {
        m_block.take(m_block.data() + m_used, text.size());
        std::copy(text.begin(), text.end(), m_block.data() + m_used);
    } else {
        m_heap.append(text);
    }
    m_used += text.size();
}

// On the heap the view holds only until the next append, which may move the string.
std::string_view BatchTexts::view() const {
    return blocked() ? std::string_view(m_block.data(), m_used) : std::string_view(m_heap);
}

std::span<char> BatchTexts::spare() const {
    return blocked() ? std::span<char>(m_block.data() + m_used, m_block.size() - m_used) : std::span<char>();
}

}  // namespace corvel
