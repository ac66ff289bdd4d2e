/*
 * Checks two generated WAV images byte by byte, then the way they are played. The image tests read
 * the header, single samples and a digest through small little-endian readers. The playing tests
 * first put a recording fake behind ScanSounds to count set-ups and sounds, then use the ALSA
 * output, with whatever device the machine has and with a device name that does not exist.
 */
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QList>
#include <QtEndian>

#include "core/scan_sounds.h"
#include "platform/alsa_sound_output.h"

namespace corvel {
namespace {

// Offsets are in bytes from the start of the image and are not checked against its size.
uint32_t le32(const QByteArray& wav, int at) {
    return qFromLittleEndian<uint32_t>(wav.constData() + at);
}
uint16_t le16(const QByteArray& wav, int at) {
    return qFromLittleEndian<uint16_t>(wav.constData() + at);
}
// Samples follow the 44-byte header, two bytes each: sample 1 starts at byte 46.
int16_t sample(const QByteArray& wav, int index) {
    return qFromLittleEndian<int16_t>(wav.constData() + 44 + 2 * index);
}

// The size comes first because the reads after it rely on it. ASSERT_EQ returns from the function
// on failure, so the function must be void.
void expectHeader(const QByteArray& wav, uint32_t samples) {
    ASSERT_EQ(wav.size(), qsizetype(44 + 2 * samples));
    EXPECT_EQ(wav.left(4), "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 1543 samples give 36 + 3086 = 3122 in a file
    // of 3130 bytes.
    EXPECT_EQ(le32(wav, 4), 36 + 2 * samples);
    EXPECT_EQ(wav.mid(8, 4), "WAVE");
    EXPECT_EQ(wav.mid(12, 4), "fmt ");
    EXPECT_EQ(le32(wav, 16), 16u);
    EXPECT_EQ(le16(wav, 20), 1);
    EXPECT_EQ(le16(wav, 22), 1);
    EXPECT_EQ(le32(wav, 24), 22050u);
    // Bytes per second: 22050 samples of one channel with 2 bytes each.
    EXPECT_EQ(le32(wav, 28), 44100u);
    EXPECT_EQ(le16(wav, 32), 2);
    EXPECT_EQ(le16(wav, 34), 16);
    EXPECT_EQ(wav.mid(36, 4), "data");
    EXPECT_EQ(le32(wav, 40), 2 * samples);
}

// The sample values and digests were computed independently in Python from the same tone definitions.
TEST(ScanSoundsTest, SuccessImageIsExact) {
    const QByteArray wav = ScanSounds::successWav();
    expectHeader(wav, 1543);
    EXPECT_EQ(wav.size(), 3130);
    EXPECT_EQ(sample(wav, 0), 0);
    EXPECT_EQ(sample(wav, 1), 72);
    EXPECT_EQ(sample(wav, 110), -11320);
    EXPECT_EQ(sample(wav, 1000), -10839);
    EXPECT_EQ(sample(wav, 1542), 72);  // envelope 1/110.25 on the last sample
    EXPECT_EQ(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex(),
              "feb1c692df09559b897eac7a1c85664930e6f236ba0bdd87f37909f1e8a817d7");
}

TEST(ScanSoundsTest, ErrorImageIsExact) {
    const QByteArray wav = ScanSounds::errorWav();
    // Tone, silence, tone: at 22050 samples per second these are about 140, 50 and 220 ms.
    expectHeader(wav, 3087 + 1102 + 4851);
    EXPECT_EQ(sample(wav, 0), 0);
    EXPECT_EQ(sample(wav, 1), 68);
    EXPECT_EQ(sample(wav, 3086), 141);
    // ASSERT_EQ stops at the first sample that is not silent instead of reporting up to 1102 of
    // them.
    for (int i = 3087; i < 3087 + 1102; ++i) {
        ASSERT_EQ(sample(wav, i), 0) << i;
    }
    EXPECT_EQ(sample(wav, 4189), 0);  // the last tone starts at phase 0 with envelope 0
    EXPECT_EQ(sample(wav, 4190), 65);
    EXPECT_EQ(sample(wav, 6000), 10679);
    EXPECT_EQ(sample(wav, 9039), 116);
    EXPECT_EQ(QCryptographicHash::hash(wav, QCryptographicHash::Sha256).toHex(),
              "cd873ae1cd63d826f6ba20d2b1fe5545039e840a7e6307b6092dd4cc782bbbaf");
}

// Records what it is asked to play, even after a failed start, so an empty list proves that
// ScanSounds never called play.
class FakeOutput final : public SoundOutput {
public:
    bool startResult = true;
    int starts = 0;
    QList<QByteArray> played;

    bool start() override {
        ++starts;
        return startResult;
    }
    void play(const QByteArray& wav) override { played.append(wav); }
};

TEST(ScanSoundsTest, PlaysTheImagesAndSetsUpOnce) {
    FakeOutput output;
    ScanSounds sounds(output);
    sounds.success();
    sounds.error();
    sounds.success();
    EXPECT_EQ(output.starts, 1);
    ASSERT_EQ(output.played.size(), 3);
    EXPECT_EQ(output.played[0], ScanSounds::successWav());
    EXPECT_EQ(output.played[1], ScanSounds::errorWav());
}

TEST(ScanSoundsTest, AFailedSetUpSilencesTheRun) {
    FakeOutput output;
    output.startResult = false;
    ScanSounds sounds(output);
    sounds.success();
    sounds.error();
    sounds.success();
    EXPECT_TRUE(sounds.disabled());
    // A failed set-up is remembered: the two later sounds do not try it again.
    EXPECT_EQ(output.starts, 1);
    EXPECT_TRUE(output.played.isEmpty());
}

// Runs on machines with or without a sound card: either way playing returns and nothing fails.
TEST(AlsaSoundOutputTest, PlaysOrStaysSilentWithoutFailing) {
    AlsaSoundOutput output;
    ScanSounds sounds(output);
    sounds.success();
    sounds.error();
    output.waitIdle();
    // Plays once more after the output has gone idle, so a second round is covered too.
    sounds.success();
    output.waitIdle();
    // A missing sound card must not count as a failed set-up, which is what disables ScanSounds.
    EXPECT_FALSE(sounds.disabled());
}

TEST(AlsaSoundOutputTest, AMissingDeviceTurnsSoundOff) {
    AlsaSoundOutput output("hw:CARD=NoSuchCard");
    // Set-up succeeds even with a device name that does not exist; the output is found unavailable
    // only after the first sound.
    ASSERT_TRUE(output.start());
    output.play(ScanSounds::successWav());
    output.waitIdle();
    EXPECT_FALSE(output.available());
    // Playing on an unavailable output must still return, and waitIdle must not hang.
    output.play(ScanSounds::errorWav());
    output.waitIdle();
}

}  // namespace
}  // namespace corvel
