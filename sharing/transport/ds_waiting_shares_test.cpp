#include "sharing/transport/ds_waiting_shares.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Members whose messages were all handled hold no share: a table that kept
// them would shrink every share to the floor, and grow with every roster id
// ever claimed.
TEST(DsWaitingSharesTest, AMemberWhoseMessagesWereAllHandledHoldsNoShare) {
  CDsWaitingShares shares({/*shared=*/1000, /*floor=*/10, /*members=*/1000000, /*holder=*/1000000});
  for (int i = 0; i < 200; ++i) {
    const std::u16string member = u"claimed-" + std::u16string(1, static_cast<char16_t>(u'a' + i % 26)) +
                                  std::u16string(static_cast<size_t>(i / 26 + 1), u'x');
    std::vector<uint64_t> tickets{shares.Count(member, 100), shares.Count(member, 100)};
    for (const uint64_t ticket : tickets) shares.Handled(ticket);
  }
  // Alone with something waiting, a member holds the whole shared space.
  shares.Count(u"bob", 400);
  EXPECT_TRUE(shares.Room(u"bob", 600));
  EXPECT_FALSE(shares.Room(u"bob", 601));
}

}  // namespace
