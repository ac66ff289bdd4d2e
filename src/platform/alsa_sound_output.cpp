/*
 * Plays WAV images on one worker thread that opens the device once and keeps it until the end.
 * play leaves the sound in a single slot, m_next, so a newer sound replaces one still waiting and
 * makes the one being played stop. The mutex guards that slot and the busy and stop flags; one
 * condition variable wakes both the worker and the callers of waitIdle, hence notify_all
 * throughout. start must come before play, which otherwise does nothing.
 */
#include "platform/alsa_sound_output.h"

#include <alsa/asoundlib.h>

#include <cstdint>
#include <cstring>

namespace corvel {

namespace {

// ALSA reports a missing card on standard error; a till without speakers should stay quiet.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

// Built byte by byte, so neither the alignment of the data nor the machine's byte order matters.
// The caller makes sure that four bytes are there.
uint32_t readLe32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint16_t readLe16(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return uint16_t(p[0] | p[1] << 8);
}

struct PcmImage {
    unsigned channels = 0;
    unsigned rate = 0;
    qsizetype dataOffset = 0;
    qsizetype dataSize = 0;
};

// Reads a 16-bit PCM WAV image; none when it is anything else.
std::optional<PcmImage> readWav(const QByteArray& wav) {
    if (wav.size() < 12 || !wav.startsWith("RIFF") || wav.mid(8, 4) != "WAVE") {
        return std::nullopt;
    }
    PcmImage image;
    bool haveFormat = false;
    qsizetype at = 12;
    while (at + 8 <= wav.size()) {
        const QByteArray id = wav.mid(at, 4);
        const qsizetype size = readLe32(wav, at + 4);
        const qsizetype body = at + 8;
        // Format tag 1 is plain PCM, and the field at offset 14 is the bits per sample.
        if (id == "fmt " && size >= 16 && body + 16 <= wav.size()) {
            if (readLe16(wav, body) != 1 || readLe16(wav, body + 14) != 16) {
                return std::nullopt;
            }
            image.channels = readLe16(wav, body + 2);
            image.rate = readLe32(wav, body + 4);
            haveFormat = image.channels > 0 && image.rate > 0;
        } else if (id == "data") {
            if (!haveFormat) {
                return std::nullopt;
            }
            image.dataOffset = body;
            // A declared size beyond the end of the data is cut to the bytes really there.
            image.dataSize = std::min(size, wav.size() - body);
            return image;
        }
        // RIFF chunks are padded to an even length: a chunk of 5 bytes moves on by 8 + 5 + 1 = 14.
        at = body + size + (size & 1);
    }
    return std::nullopt;
}

}  // namespace

std::unique_ptr<SoundOutput> SoundOutput::createDefault() {
    return std::make_unique<AlsaSoundOutput>();
}

AlsaSoundOutput::AlsaSoundOutput(std::string device) : m_device(std::move(device)) {}

AlsaSoundOutput::~AlsaSoundOutput() {
    {
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep.
        std::lock_guard lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    if (m_worker.joinable()) {
        m_worker.join();
    }
}

bool AlsaSoundOutput::start() {
    // The thread stays joinable even after run has ended for want of a device, so a second start
    // does not try the device again.
    if (m_worker.joinable()) {
        return true;
    }
    try {
        snd_lib_error_set_handler(&quietAlsa);
        m_worker = std::thread([this] { run(); });
        return true;
    } catch (...) {
        return false;
    }
}

void AlsaSoundOutput::play(const QByteArray& wav) {
    if (!m_worker.joinable()) {
        return;
    }
    {
        // Checked under the lock: the worker may be finding out right now that there is no device.
        std::lock_guard lock(m_mutex);
        if (m_off.load()) {
            return;
        }
        m_next = wav;
    }
    m_wake.notify_all();
}

void AlsaSoundOutput::waitIdle() {
    std::unique_lock lock(m_mutex);
    // Returns at once when there is no device or nothing was asked for.
    m_wake.wait(lock, [this] { return m_stop || m_off.load() || (!m_next && !m_busy); });
}

void AlsaSoundOutput::run() {
    snd_pcm_t* pcm = nullptr;
    // Opened without blocking, so a device held by another program turns sound off instead of stalling; writes
    // then block as usual.
    bool opened = snd_pcm_open(&pcm, m_device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) >= 0;
    if (opened && snd_pcm_nonblock(pcm, 0) < 0) {
        snd_pcm_close(pcm);
        opened = false;
    }
    if (!opened) {
        std::lock_guard lock(m_mutex);
        m_off = true;
        m_next.reset();
        m_wake.notify_all();
        return;
    }
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return m_stop || m_next.has_value(); });
        if (m_stop) {
            break;
        }
        const QByteArray wav = std::move(*m_next);
        m_next.reset();
        // Set under the same lock that empties the slot, so waitIdle never sees a moment that
        // looks idle before the sound has played.
        m_busy = true;
        lock.unlock();
        playOne(pcm, wav);
        lock.lock();
        m_busy = false;
        m_wake.notify_all();
    }
    lock.unlock();
    snd_pcm_close(pcm);
}

void AlsaSoundOutput::playOne(void* handle, const QByteArray& wav) {
    auto* pcm = static_cast<snd_pcm_t*>(handle);
    const std::optional<PcmImage> image = readWav(wav);
    if (!image) {
        return;
    }
    // 100 ms of buffer: short enough that a new beep cuts in quickly.
    if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16_LE, SND_PCM_ACCESS_RW_INTERLEAVED, image->channels, image->rate, 1,
                           100000) < 0) {
        return;
    }
    // A frame is one 16-bit sample per channel, 4 bytes in stereo. The division below drops an
    // incomplete last frame: 1003 bytes give 250 frames.
    const qsizetype frameBytes = qsizetype(image->channels) * 2;
    const char* data = wav.constData() + image->dataOffset;
    snd_pcm_uframes_t left = static_cast<snd_pcm_uframes_t>(image->dataSize / frameBytes);
    constexpr snd_pcm_uframes_t chunk = 512;
    while (left > 0) {
        {
            std::lock_guard lock(m_mutex);
            // m_next stays in place for run to take up; dropping the buffered frames lets it start
            // without waiting for them.
            if (m_stop || m_next) {
                snd_pcm_drop(pcm);
                return;
            }
        }
        const snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, std::min(left, chunk));
        if (written < 0) {
            // Recovers from an underrun or a suspend. data and left have not moved, so the same
            // frames are written again.
            if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) {
                snd_pcm_drop(pcm);
                return;
            }
            continue;
        }
        data += written * frameBytes;
        left -= static_cast<snd_pcm_uframes_t>(written);
    }
    // Blocks until the buffer has been heard, so the sound counts as busy to its end.
    snd_pcm_drain(pcm);
}

}  // namespace corvel
