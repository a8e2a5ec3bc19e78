/*
 * Checks which picture sizes, buffers and start indices the argument checks take and which they
 * refuse. One static pixel serves as the buffer even for sizes of INT32_MAX pixels, so these cases
 * hold only while the checks look at the pointer and do not read through it.
 */
#include "frame/argument_checks.h"

#include <gtest/gtest.h>

namespace kvo {
namespace {

const uint32_t kSomePixel = 0;

TEST(CheckPicture, AcceptsSizesAtLeastOneWithinTheCount) {
  const auto size = check_picture(&kSomePixel, 3, 4);
  ASSERT_TRUE(size);
  EXPECT_EQ(size->pixel_count(), 12);
  EXPECT_TRUE(check_picture(&kSomePixel, INT32_MAX, 1));
  EXPECT_TRUE(check_picture(&kSomePixel, 1, INT32_MAX));
}

struct RefusedSize {
  int32_t width;
  int32_t height;
};

class CheckPictureRefuses : public testing::TestWithParam<RefusedSize> {};

TEST_P(CheckPictureRefuses, SizeOutsideTheRange) {
  EXPECT_FALSE(check_picture(&kSomePixel, GetParam().width, GetParam().height));
}

// 46341 x 46341 is 2147488281, just above INT32_MAX, and -2 x -3 has a positive product, so a test
// of the product's sign alone would let it in.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CheckPictureRefuses,
    testing::Values(RefusedSize{0, 1}, RefusedSize{1, 0}, RefusedSize{-1, 5},
                    RefusedSize{-2, -3},
                    // 65536 x 65537 wraps to 65536 in 32 bits.
                    RefusedSize{65536, 65537}, RefusedSize{46341, 46341},
                    RefusedSize{INT32_MAX, 2}));

TEST(CheckPicture, RefusesANullBuffer) {
  EXPECT_FALSE(check_picture(nullptr, 2, 2));
}

TEST(CheckSlicedPicture, StartMustLieInsideThePicture) {
  EXPECT_TRUE(check_sliced_picture(&kSomePixel, 3, 2, 0));
  EXPECT_TRUE(check_sliced_picture(&kSomePixel, 3, 2, 5));
  EXPECT_FALSE(check_sliced_picture(&kSomePixel, 3, 2, 6));
  EXPECT_FALSE(check_sliced_picture(&kSomePixel, 3, 2, -1));
  EXPECT_FALSE(check_sliced_picture(&kSomePixel, 3, 2, INT32_MIN));
}

}  // namespace
}  // namespace kvo
