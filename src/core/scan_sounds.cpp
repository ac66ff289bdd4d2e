/*
 * Synthesises the two feedback sounds as WAV images in memory and hands them to the sound output.
 * The first success or error call runs init, which starts the output and then builds both images.
 * m_ready or m_disabled records the outcome, so the set-up is tried once and later calls go
 * straight on. Exceptions end inside init and play, so a sound that fails cannot disturb the
 * caller.
 */
#include "core/scan_sounds.h"

#include <QtEndian>
#include <algorithm>
#include <cmath>
#include <numbers>

namespace corvel {

namespace {

void appendLe32(QByteArray& out, uint32_t value) {
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void appendLe16(QByteArray& out, uint16_t value) {
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

}  // namespace

ScanSounds::ScanSounds(SoundOutput& output) : m_output(output) {}

QByteArray ScanSounds::wav(const std::vector<Tone>& tones, double volume) {
    std::vector<int16_t> samples;
    for (const Tone& tone : tones) {
        // Integer division drops a partial sample: 70 ms gives 22050 * 70 / 1000 = 1543 samples.
        const int n = sampleRate * tone.milliseconds / 1000;
        for (int j = 0; j < n; ++j) {
            if (tone.frequency == 0) {
                samples.push_back(0);
                continue;
            }
            // A 5 ms linear ramp at each end keeps the tone from clicking.
            const double envelope = std::min(1.0, std::min(j, n - j) / 110.25);
            const double s = std::sin(2 * std::numbers::pi * tone.frequency * j / sampleRate);
            // The weights 0.6 and 0.4 add up to 1, so a volume of at most 1 keeps every sample
            // within 16 bits.
            const double square = s >= 0 ? 1.0 : -1.0;
            // std::round takes halves away from zero, as the sound is defined.
            samples.push_back(static_cast<int16_t>(std::round(volume * 32767 * envelope * (0.6 * s + 0.4 * square))));
        }
    }
    const auto dataSize = static_cast<uint32_t>(samples.size() * 2);
    QByteArray out;
    out.reserve(44 + static_cast<qsizetype>(dataSize));
    out.append("RIFF");
    // The RIFF size leaves out its own 8 leading bytes: 44 - 8 = 36, plus the samples. The success
    // beep has 1543 samples, so 3086 data bytes and 3122 here.
    appendLe32(out, 36 + dataSize);
    out.append("WAVE");
    out.append("fmt ");
    appendLe32(out, 16);
    appendLe16(out, 1);
    appendLe16(out, 1);
    appendLe32(out, sampleRate);
    // Bytes per second: one channel of 2-byte samples, so 44100.
    appendLe32(out, sampleRate * 2);
    appendLe16(out, 2);
    appendLe16(out, 16);
    out.append("data");
    appendLe32(out, dataSize);
    for (int16_t sample : samples) {
        appendLe16(out, static_cast<uint16_t>(sample));
    }
    return out;
}

QByteArray ScanSounds::successWav() {
    return wav({{1760, 70}}, 0.35);
}

QByteArray ScanSounds::errorWav() {
    return wav({{330, 140}, {0, 50}, {220, 220}}, 0.5);
}

void ScanSounds::init() {
    if (m_ready || m_disabled) {
        return;
    }
    try {
        if (!m_output.start()) {
            m_disabled = true;
            return;
        }
        m_success = successWav();
        m_error = errorWav();
        m_ready = true;
    } catch (...) {
        m_disabled = true;
    }
}

void ScanSounds::play(const QByteArray& sound) {
    try {
        init();
        if (m_ready && !sound.isEmpty()) {
            m_output.play(sound);
        }
    } catch (...) {
    }
}

void ScanSounds::success() {
    init();
    play(m_success);
}

void ScanSounds::error() {
    init();
    play(m_error);
}

}  // namespace corvel
