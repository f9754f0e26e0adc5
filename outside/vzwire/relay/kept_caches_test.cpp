// The kept caches: what a replaced cache costs after many replacements,
// and which caches the budget lets go.
#include "outside/vzwire/relay/kept_caches.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "outside/vzwire/relay/meeting_hub.h"
#include "outside/vzwire/relay/plain_join_testlib.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"
#include "outside/vzwire/relay/relay_roles.h"

// Allocations counted, as the work a call does: a structure that grows
// with every replacement is walked or copied with allocations.
namespace {
std::atomic<uint64_t> g_allocations{0};
}  // namespace
void* operator new(size_t size) {
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
  throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, size_t /*size*/) noexcept { std::free(block); }

namespace vzrelay {
namespace {

class TakingLink : public IMemberLink {
 public:
  bool Deliver(FrameKind /*kind*/, const uint8_t* /*payload*/, size_t /*size*/) override { return true; }
  bool DeliverShared(FrameKind /*kind*/, const SharedPayload& /*payload*/) override { return true; }
  size_t Backlog() const override { return 0; }
  void Close(const char* /*why*/) override {}
};

Frame DataFrame(const DsData& message) {
  const std::string bytes = message.SerializeAsString();
  return {FrameKind::kDataBinary, std::vector<uint8_t>(bytes.begin(), bytes.end())};
}

// A presenter replacing the caches of five indices over and over (a flood,
// or an honest busy screen over hours): each cache message costs the
// relay the same after 20,000 replacements as after 100.
TEST(KeptCachesTest, ACacheMessageCostsTheSameAfterManyReplacements) {
  MeetingHub hub{HubOptions{}};
  InstallRelayRoles(hub);
  TakingLink presenter_link, attendee_link;
  auto join = [&](TakingLink& link, const std::string& roster, bool presenter) {
    return vzrelay_test::JoinInProcess(hub, &link, vzrelay_test::PlainJoin(roster, vzrelay_test::kSharing, "ds-1",
                                                                           "meet-1", presenter));
  };
  const MemberId presenter = join(presenter_link, "alice", true);
  const MemberId attendee = join(attendee_link, "bob", false);
  hub.OnFrame(presenter, DataFrame(vzrelay_test::Header(DS_DATA_START)));
  hub.OnFrame(attendee, DataFrame(vzrelay_test::Header(DS_DATA_JOIN)));
  uint64_t pdu_id = 0;
  std::vector<Frame> messages;  // made ahead, so only the relay's work is counted
  auto make = [&](size_t count) {
    messages.clear();
    for (size_t i = 0; i < count; ++i) {
      DsData caches = vzrelay_test::Header(DS_DATA_CREATE_CACHES);
      vzrelay_test::AddCache(&caches, 20 + pdu_id % 5, pdu_id + 1, std::string(256, 'c'));
      ++pdu_id;
      messages.push_back(DataFrame(caches));
    }
  };
  // The allocations of the next 100 cache messages.
  auto next_hundred = [&] {
    make(100);
    const uint64_t before = g_allocations.load();
    for (Frame& message : messages) hub.OnFrame(presenter, std::move(message));
    return g_allocations.load() - before;
  };
  const uint64_t early = next_hundred();
  make(20000);
  for (Frame& message : messages) hub.OnFrame(presenter, std::move(message));
  const uint64_t late = next_hundred();
  EXPECT_LE(late, early + early / 10) << "after 100 replacements: " << early << " allocations a hundred messages";
  EXPECT_TRUE(hub.FindMember(attendee) != nullptr);
}

// Over the budget the oldest unshown go first, a cache replaced being as
// new as its latest keeping, then (a screen larger than the budget) the
// oldest shown; a cache no longer shown goes by its own age again.
TEST(KeptCachesTest, TheBudgetLetsTheOldestUnshownGoFirst) {
  const SharedPayload tile = MakeSharedPayload(std::vector<uint8_t>(100, 't'));
  KeptCaches caches(400);
  caches.Show(3, 30);  // shown before it comes
  for (uint64_t index = 1; index <= 4; ++index) caches.Keep(index, index * 10, tile, 10);
  caches.Keep(1, 11, tile, 10);  // 1 is now the newest
  EXPECT_EQ(caches.LetGoOverBudget(), 0u);
  caches.Keep(5, 50, tile, 10);
  EXPECT_EQ(caches.LetGoOverBudget(), 1u);
  EXPECT_EQ(caches.Find(2), nullptr);  // the oldest, unshown
  caches.Show(4, 40);
  caches.Keep(6, 60, tile, 10);
  caches.Keep(7, 70, tile, 10);
  EXPECT_EQ(caches.LetGoOverBudget(), 2u);
  EXPECT_EQ(caches.Find(1), nullptr);  // the unshown, oldest first
  EXPECT_EQ(caches.Find(5), nullptr);
  ASSERT_NE(caches.Find(3), nullptr);  // shown, older than both
  ASSERT_NE(caches.Find(4), nullptr);
  caches.Unshow(3, 30);  // the oldest again, and unshown
  caches.Keep(8, 80, tile, 10);
  EXPECT_EQ(caches.LetGoOverBudget(), 1u);
  EXPECT_EQ(caches.Find(3), nullptr);
  // Everything shown: the oldest shown goes.
  caches.Show(6, 60);
  caches.Show(7, 70);
  caches.Show(8, 80);
  caches.Keep(9, 90, tile, 10);
  caches.Show(9, 90);
  EXPECT_EQ(caches.LetGoOverBudget(), 1u);
  EXPECT_EQ(caches.Find(4), nullptr);
  EXPECT_EQ(caches.Count(), 4u);
  EXPECT_EQ(caches.Bytes(), 400u);
}

}  // namespace
}  // namespace vzrelay
