// usable_processor_count against the affinity the test itself sets, on every build: the
// count follows the CPUs this process may run on, not those of the machine.
#include <gtest/gtest.h>

#include "platform/api.h"
#include "processors_hold.h"

namespace {

TEST(UsableProcessors, FollowTheAffinity) {
  const DWORD before = usable_processor_count();
  ASSERT_GE(before, 1u);
  ASSERT_TRUE(msxdump::test::hold_to_one_processor());
  const DWORD held = usable_processor_count();
  msxdump::test::release_processors();
  EXPECT_EQ(held, 1u) << "held to one CPU of " << before;
  EXPECT_EQ(usable_processor_count(), before) << "the CPUs given back";
}

}  // namespace
