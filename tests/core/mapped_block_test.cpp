// The blocks a catalogue's texts and records live in, as the address sanitizer sees them: out of bounds until
// taken, so that a read past a kept text is reported as one past a heap allocation is.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <string_view>

#include "core/batch_texts.h"

#if defined(__SANITIZE_ADDRESS__)
#define CORVEL_TEST_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CORVEL_TEST_ADDRESS_SANITIZER 1
#endif
#endif

namespace corvel {
namespace {

TEST(MappedBlock, TextsAndTheSparePartOfABlock) {
    BatchTexts texts = BatchTexts::inBlock(100);
    ASSERT_TRUE(texts.blocked());
    EXPECT_EQ(texts.room(), MappedBlock::kGrain);
    texts.append("lait");
    texts.append("");
    texts.append("pain");
    EXPECT_EQ(texts.view(), "laitpain");
    EXPECT_EQ(texts.spare().size(), MappedBlock::kGrain - 8);
    EXPECT_THROW(texts.append(std::string(MappedBlock::kGrain, 'x')), std::length_error);
}

TEST(MappedBlockDeathTest, AReadPastWhatWasTakenIsReportedInASanitizedBuild) {
#if !defined(CORVEL_TEST_ADDRESS_SANITIZER)
    GTEST_SKIP() << "only a build with the address sanitizer checks the bounds inside a block";
#else
    BatchTexts texts = BatchTexts::inBlock(100);
    texts.append("laitpain");
    const char* const text = texts.view().data();
    EXPECT_EQ(static_cast<const volatile char*>(text)[7], 'n');
    EXPECT_DEATH((void)static_cast<const volatile char*>(text)[8], "use-after-poison");
    // The records kept in the spare part are taken as they are placed; what lies beyond them is not.
    const char* const spare = texts.spare().data() + 8;
    texts.takeSpare(spare, 64);
    EXPECT_EQ(static_cast<const volatile char*>(spare)[63], 0);
    EXPECT_DEATH((void)static_cast<const volatile char*>(spare)[64], "use-after-poison");
#endif
}

}  // namespace
}  // namespace corvel
