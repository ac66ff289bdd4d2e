#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <new>
#include <random>
#include <stdexcept>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace corvel {

// SipHash-1-3 of a member name under a key drawn once per process: a server cannot choose names that all land in
// the same slot of an object's index and bring the quadratic cost back.
class MemberNameHash {
public:
    static uint64_t of(std::string_view text) noexcept {
        const auto& key = processKey();
        uint64_t v0 = key[0] ^ 0x736f6d6570736575ULL;
        uint64_t v1 = key[1] ^ 0x646f72616e646f6dULL;
        uint64_t v2 = key[0] ^ 0x6c7967656e657261ULL;
        uint64_t v3 = key[1] ^ 0x7465646279746573ULL;
        const size_t whole = text.size() & ~size_t{7};
        for (size_t at = 0; at < whole; at += 8) {
            uint64_t word = 0;
            std::memcpy(&word, text.data() + at, 8);
            if constexpr (std::endian::native == std::endian::big) {
                word = byteSwap(word);
            }
            v3 ^= word;
            round(v0, v1, v2, v3);
            v0 ^= word;
        }
        uint64_t last = static_cast<uint64_t>(text.size()) << 56;
        for (size_t at = whole; at < text.size(); ++at) {
            last |= static_cast<uint64_t>(static_cast<unsigned char>(text[at])) << (8 * (at - whole));
        }
        v3 ^= last;
        round(v0, v1, v2, v3);
        v0 ^= last;
        v2 ^= 0xff;
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        round(v0, v1, v2, v3);
        return v0 ^ v1 ^ v2 ^ v3;
    }

private:
    static const std::array<uint64_t, 2>& processKey() {
        static const std::array<uint64_t, 2> key = []() noexcept {
            std::array<uint64_t, 2> drawn{};
            try {
                std::random_device source;
                for (auto& half : drawn) {
                    half = (static_cast<uint64_t>(source()) << 32) ^ source();
                }
            } catch (...) {
                // No entropy source: the clock still keeps the key from being known in advance.
                drawn[0] = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
                drawn[1] = static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
            }
            return drawn;
        }();
        return key;
    }

    static void round(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3) noexcept {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }

    static uint64_t byteSwap(uint64_t word) noexcept {
        uint64_t out = 0;
        for (int i = 0; i < 8; ++i) {
            out = (out << 8) | ((word >> (8 * i)) & 0xff);
        }
        return out;
    }
};

// The object type of Json: members in insertion order (the order the server and our stored forms use), found in
// constant time through a hash index once an object has more than a handful of members. Small objects, by far the
// most common, keep the plain linear search and pay nothing for the index.
//
// The interface is the one nlohmann's basic_json asks of its object type (that of nlohmann::ordered_map), so Json
// behaves exactly as nlohmann::ordered_json did: same order, same duplicate rule (the first position, the last
// value), same comparisons.
template <class Key, class T, class IgnoredLess = std::less<Key>,
          class Allocator = std::allocator<std::pair<const Key, T>>>
class JsonObjectMap {
public:
    using key_type = Key;
    using mapped_type = T;
    // The key is not const so that the members can move when the storage grows or a member is erased; nothing
    // hands out a mutable key.
    using value_type = std::pair<Key, T>;
    using allocator_type = typename std::allocator_traits<Allocator>::template rebind_alloc<value_type>;
    using Container = std::vector<value_type, allocator_type>;
    using iterator = typename Container::iterator;
    using const_iterator = typename Container::const_iterator;
    using size_type = typename Container::size_type;
    using difference_type = typename Container::difference_type;
    using reference = value_type&;
    using const_reference = const value_type&;
    using key_compare = std::equal_to<>;

private:
    // Names of another type than Key (string_view, literals) are looked up without making a Key.
    template <class KeyType>
    static constexpr bool usableKey =
        !std::is_same_v<std::remove_cvref_t<KeyType>, Key> && std::is_convertible_v<const KeyType&, std::string_view>;

public:
    // Below this many members a linear search is faster than hashing.
    static constexpr size_type kIndexFrom = 8;

    JsonObjectMap() noexcept(noexcept(Container())) = default;
    explicit JsonObjectMap(const Allocator& alloc) : m_items(allocator_type(alloc)) {}
    template <class It>
    JsonObjectMap(It first, It last, const Allocator& alloc = Allocator()) : m_items(allocator_type(alloc)) {
        insert(first, last);
    }
    JsonObjectMap(std::initializer_list<value_type> init, const Allocator& alloc = Allocator())
        : JsonObjectMap(init.begin(), init.end(), alloc) {}

    iterator begin() noexcept { return m_items.begin(); }
    iterator end() noexcept { return m_items.end(); }
    const_iterator begin() const noexcept { return m_items.begin(); }
    const_iterator end() const noexcept { return m_items.end(); }
    const_iterator cbegin() const noexcept { return m_items.cbegin(); }
    const_iterator cend() const noexcept { return m_items.cend(); }
    size_type size() const noexcept { return m_items.size(); }
    size_type max_size() const noexcept { return std::min<size_type>(m_items.max_size(), UINT32_MAX - 1); }
    bool empty() const noexcept { return m_items.empty(); }

    void clear() noexcept {
        m_items.clear();
        m_slots.clear();
    }

    std::pair<iterator, bool> emplace(const key_type& key, T&& value) { return add(key, std::move(value)); }
    std::pair<iterator, bool> emplace(key_type&& key, T&& value) { return add(std::move(key), std::move(value)); }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    std::pair<iterator, bool> emplace(KeyType&& key, T&& value) {
        return add(std::forward<KeyType>(key), std::move(value));
    }

    T& operator[](const key_type& key) { return add(key, T{}).first->second; }
    T& operator[](key_type&& key) { return add(std::move(key), T{}).first->second; }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    T& operator[](KeyType&& key) {
        return add(std::forward<KeyType>(key), T{}).first->second;
    }
    const T& operator[](const key_type& key) const { return at(key); }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    const T& operator[](KeyType&& key) const {
        return at(key);
    }

    T& at(const key_type& key) { return m_items[existing(key)].second; }
    const T& at(const key_type& key) const { return m_items[existing(key)].second; }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    T& at(KeyType&& key) {
        return m_items[existing(key)].second;
    }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    const T& at(KeyType&& key) const {
        return m_items[existing(key)].second;
    }

    iterator find(const key_type& key) { return begin() + static_cast<difference_type>(position(key)); }
    const_iterator find(const key_type& key) const { return begin() + static_cast<difference_type>(position(key)); }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    iterator find(KeyType&& key) {
        return begin() + static_cast<difference_type>(position(key));
    }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    const_iterator find(KeyType&& key) const {
        return begin() + static_cast<difference_type>(position(key));
    }

    size_type count(const key_type& key) const { return position(key) < size() ? 1 : 0; }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    size_type count(KeyType&& key) const {
        return position(key) < size() ? 1 : 0;
    }

    // Erasing keeps the order of the other members, hence costs a pass over the object.
    iterator erase(iterator pos) { return erase(pos, std::next(pos)); }
    iterator erase(iterator first, iterator last) {
        const auto offset = first - begin();
        if (first != last) {
            m_items.erase(first, last);
            rebuildIndex();
        }
        return begin() + offset;
    }
    size_type erase(const key_type& key) { return eraseKey(key); }
    template <class KeyType, std::enable_if_t<usableKey<KeyType>, int> = 0>
    size_type erase(KeyType&& key) {
        return eraseKey(key);
    }

    std::pair<iterator, bool> insert(value_type&& value) {
        return add(std::move(value.first), std::move(value.second));
    }
    std::pair<iterator, bool> insert(const value_type& value) { return add(value.first, T(value.second)); }
    template <class InputIt,
              std::enable_if_t<std::is_convertible_v<typename std::iterator_traits<InputIt>::iterator_category,
                                                     std::input_iterator_tag>,
                               int> = 0>
    void insert(InputIt first, InputIt last) {
        for (auto it = first; it != last; ++it) {
            add(it->first, T(it->second));
        }
    }

    friend bool operator==(const JsonObjectMap& a, const JsonObjectMap& b) { return a.m_items == b.m_items; }
    friend bool operator<(const JsonObjectMap& a, const JsonObjectMap& b) { return a.m_items < b.m_items; }
    friend auto operator<=>(const JsonObjectMap& a, const JsonObjectMap& b) { return a.m_items <=> b.m_items; }

private:
    static std::string_view nameOf(std::string_view key) { return key; }

    // The member's position, size() when absent.
    template <class K>
    size_type position(const K& key) const {
        const std::string_view name = nameOf(key);
        if (m_slots.empty()) {
            for (size_type i = 0; i < m_items.size(); ++i) {
                if (nameOf(m_items[i].first) == name) {
                    return i;
                }
            }
            return m_items.size();
        }
        const size_t mask = m_slots.size() - 1;
        for (size_t slot = MemberNameHash::of(name) & mask;; slot = (slot + 1) & mask) {
            const uint32_t entry = m_slots[slot];
            if (entry == 0) {
                return m_items.size();
            }
            if (nameOf(m_items[entry - 1].first) == name) {
                return entry - 1;
            }
        }
    }

    template <class K>
    size_type existing(const K& key) const {
        const size_type at = position(key);
        if (at == m_items.size()) {
            throw std::out_of_range("key not found");
        }
        return at;
    }

    template <class K>
    std::pair<iterator, bool> add(K&& key, T&& value) {
        const size_type at = position(key);
        if (at < m_items.size()) {
            return {begin() + static_cast<difference_type>(at), false};
        }
        m_items.emplace_back(std::forward<K>(key), std::move(value));
        if (m_items.size() >= kIndexFrom) {
            if (m_items.size() * 2 > m_slots.size()) {
                rebuildIndex();
            } else {
                place(m_items.size() - 1);
            }
        }
        return {std::prev(end()), true};
    }

    template <class K>
    size_type eraseKey(const K& key) {
        const size_type at = position(key);
        if (at == m_items.size()) {
            return 0;
        }
        erase(begin() + static_cast<difference_type>(at));
        return 1;
    }

    // Sized for at most one member in two slots, so probes stay short and growth is amortised. Without memory for
    // a new index the object drops its index and searches linearly: slower, never wrong.
    void rebuildIndex() noexcept {
        m_slots.clear();
        if (m_items.size() < kIndexFrom) {
            return;
        }
        try {
            m_slots.assign(std::bit_ceil(m_items.size() * 4), 0);
        } catch (const std::bad_alloc&) {
            m_slots.clear();
            return;
        }
        for (size_type i = 0; i < m_items.size(); ++i) {
            place(i);
        }
    }

    void place(size_type at) {
        const size_t mask = m_slots.size() - 1;
        size_t slot = MemberNameHash::of(nameOf(m_items[at].first)) & mask;
        while (m_slots[slot] != 0) {
            slot = (slot + 1) & mask;
        }
        m_slots[slot] = static_cast<uint32_t>(at + 1);
    }

    Container m_items;
    std::vector<uint32_t> m_slots;  // member position + 1, 0 for a free slot; empty below kIndexFrom members
};

}  // namespace corvel
