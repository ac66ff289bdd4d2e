#pragma once

#include <QByteArray>
#include <string>
#include <vector>

#include "core/scan_sounds.h"
#include "platform/sound_output.h"

namespace corvel::test {

// A sound device that records what it is asked to play, by name: "ok" for the success sound, "error" for the
// error sound, "other" for anything else.
class RecordingSoundOutput : public SoundOutput {
public:
    bool start() override { return true; }
    void play(const QByteArray& wav) override {
        if (wav == ScanSounds::successWav()) {
            played.emplace_back("ok");
        } else if (wav == ScanSounds::errorWav()) {
            played.emplace_back("error");
        } else {
            played.emplace_back("other");
        }
    }

    std::vector<std::string> played;
};

}  // namespace corvel::test
