#pragma once

#include <memory>

namespace corvel {

// Tells a suspended coroutine whether the object it belongs to still lives. The object holds the token as its
// last member, so it goes first and no destructor has to remember to clear it; a coroutine takes a watch before
// its first co_await and, after each one, touches the object only while the watch says it lives.
class AliveToken {
public:
    class Watch {
    public:
        explicit operator bool() const { return !m_alive.expired(); }

    private:
        friend class AliveToken;
        explicit Watch(std::weak_ptr<const int> alive) : m_alive(std::move(alive)) {}

        std::weak_ptr<const int> m_alive;
    };

    AliveToken() = default;
    AliveToken(const AliveToken&) = delete;
    AliveToken& operator=(const AliveToken&) = delete;

    Watch watch() const { return Watch(m_alive); }

private:
    std::shared_ptr<const int> m_alive = std::make_shared<const int>(0);
};

}  // namespace corvel
