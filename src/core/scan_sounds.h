#pragma once

#include <QByteArray>
#include <vector>

#include "platform/sound_output.h"

namespace corvel {

// Audible feedback after a scan: a short high beep when the code is recognised, a falling two-tone buzz when not.
// The sounds are made in memory on first use; when sound cannot be set up it stays off for the run.
class ScanSounds {
public:
    struct Tone {
        int frequency;  // Hz; 0 is silence
        int milliseconds;
    };

    static constexpr int sampleRate = 22050;

    explicit ScanSounds(SoundOutput& output);

    void success();
    void error();

    // The WAV image (16-bit mono PCM at 22050 Hz) of the tones played one after the other.
    static QByteArray wav(const std::vector<Tone>& tones, double volume);
    static QByteArray successWav();
    static QByteArray errorWav();

    bool disabled() const { return m_disabled; }

private:
    void init();
    void play(const QByteArray& sound);

    SoundOutput& m_output;
    bool m_ready = false;
    bool m_disabled = false;
    QByteArray m_success;
    QByteArray m_error;
};

}  // namespace corvel
