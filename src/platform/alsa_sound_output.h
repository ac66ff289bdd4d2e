#pragma once

#include <QByteArray>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/sound_output.h"

namespace corvel {

// Writes sounds to the default ALSA playback device from a worker thread. When no device opens, sound stays off
// for the rest of the run without a word: a till without speakers is normal.
class AlsaSoundOutput final : public SoundOutput {
public:
    explicit AlsaSoundOutput(std::string device = "default");
    ~AlsaSoundOutput() override;
    AlsaSoundOutput(const AlsaSoundOutput&) = delete;
    AlsaSoundOutput& operator=(const AlsaSoundOutput&) = delete;

    bool start() override;
    void play(const QByteArray& wav) override;

    // False once the device turned out to be missing.
    bool available() const { return !m_off.load(); }
    // Waits until every sound asked for so far has been played or given up; for tests and shutdown.
    void waitIdle();

private:
    void run();
    // Plays one image; returns early when another sound is asked for or the output stops.
    void playOne(void* pcm, const QByteArray& wav);

    std::string m_device;
    std::thread m_worker;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::optional<QByteArray> m_next;
    bool m_busy = false;
    bool m_stop = false;
    std::atomic<bool> m_off{false};
};

}  // namespace corvel
