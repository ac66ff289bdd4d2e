#pragma once

#include <QByteArray>
#include <memory>

namespace corvel {

// Plays short in-memory WAV images (PCM, 16-bit) in the background. A new sound cuts off the one playing.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;

    // Prepares playing; false when sound cannot work in this run at all.
    virtual bool start() = 0;
    // Returns at once; every failure is swallowed.
    virtual void play(const QByteArray& wav) = 0;

    // This platform's output.
    static std::unique_ptr<SoundOutput> createDefault();
};

}  // namespace corvel
