/*
 * Checks that the library links, through a placeholder that returns 0.
 */
#include <gtest/gtest.h>
namespace PLUME { int LIB_PlaceholderUnit(); }
TEST(Skeleton, Links) { EXPECT_EQ(0, PLUME::LIB_PlaceholderUnit()); }
