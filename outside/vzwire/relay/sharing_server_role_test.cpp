// The sharing server role on a meeting hub without sockets: what one
// member's cache requests and joins cost the server and what they bring.
#include "outside/vzwire/relay/sharing_server_role.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "common/budgeted_log.h"
#include "common/log_capture_testlib.h"
#include "contracts/ds_command_record.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"
#include "outside/vzwire/relay/relay_roles.h"

namespace vzrelay {
namespace {

using vzrelay_test::AddBlock;
using vzrelay_test::AddCache;
using vzrelay_test::Header;

// A member's link that keeps the sharing messages it was given and counts
// its queue until the test empties it (nothing is read in between).
class QueueLink : public IMemberLink {
 public:
  explicit QueueLink(size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Deliver(FrameKind kind, const uint8_t* payload, size_t size) override {
    largest = std::max(largest, size);
    ++kinds[kind];
    if (kind == FrameKind::kJoinConfirm && size >= 4) ssrc = vz::Load32(payload);
    if (kind == FrameKind::kDataBinary) {
      given += size;
      DsData message;
      EXPECT_TRUE(message.ParseFromArray(payload, static_cast<int>(size)));
      received.push_back(message);
    }
    backlog += size;
    return backlog <= limit_;
  }
  size_t Backlog() const override { return backlog; }
  void Close(const char* why) override { closed = why; }

  std::vector<DsData> Of(DsDataType type) const {
    std::vector<DsData> found;
    for (const DsData& message : received) {
      if (message.type() == type) found.push_back(message);
    }
    return found;
  }

  std::vector<DsData> received;
  size_t backlog = 0;
  size_t given = 0;  // bytes of sharing messages it was given in all
  size_t largest = 0;  // the largest payload it was given
  std::map<FrameKind, int> kinds;  // frames it was given of each kind
  uint32_t ssrc = 0;  // its join confirm's
  std::string closed;  // why it was closed; empty while open

 private:
  size_t limit_;
};

class SharingServerRoleTest : public ::testing::Test {
 protected:
  explicit SharingServerRoleTest(size_t backlog_limit = HubOptions{}.member_backlog_limit)
      : SharingServerRoleTest(Options(backlog_limit)) {}
  explicit SharingServerRoleTest(HubOptions options) : hub_(std::move(options)) { InstallRelayRoles(hub_); }
  static HubOptions Options(size_t backlog_limit) {
    HubOptions options;
    options.member_backlog_limit = backlog_limit;
    options.meter_sending = false;  // the role's own bounds, beneath the meter
    return options;
  }

  MemberId Join(QueueLink& link, const std::string& roster, bool presenter,
                const std::string& meeting = "meet-1") {
    JoinRequest join;
    join.session_type = 3;
    join.session_id = "ds-1";
    join.meet_id = meeting;
    join.token = "VDS " + meeting + ":tok";
    join.roster_id = roster;
    join.presenter = presenter;
    const MemberId id = hub_.Connect(&link);
    hub_.OnFrame(id, {FrameKind::kJoin, EncodeJoinRequest(join)});
    return id;
  }
  void Send(MemberId id, const DsData& message) {
    const std::string bytes = message.SerializeAsString();
    hub_.OnFrame(id, {FrameKind::kDataBinary, std::vector<uint8_t>(bytes.begin(), bytes.end())});
  }
  // A presenter that started and keeps `count` caches of `bytes` each
  // (indices from 1, PDU id ten times the index), each in a message of
  // its own, then a sharing info.
  MemberId Present(size_t count, size_t bytes) {
    const MemberId id = Join(presenter_, "alice", true);
    Send(id, Header(DS_DATA_START));
    for (uint64_t index = 1; index <= count; ++index) {
      DsData caches = Header(DS_DATA_CREATE_CACHES);
      AddCache(&caches, index, index * 10, std::string(bytes, static_cast<char>('a' + index % 26)));
      Send(id, caches);
    }
    DsData info = Header(DS_DATA_CREATE_SHARINGINFO);
    info.mutable_sharing_info()->set_capture_mode(1);
    Send(id, info);
    presenter_.received.clear();
    return id;
  }
  // The empties `link`'s queue and lets the role send what waits for it,
  // until nothing more comes.
  void DrainAll(QueueLink& link, MemberId id) {
    for (size_t before = SIZE_MAX; before != link.received.size();) {
      before = link.received.size();
      link.backlog = 0;
      hub_.OnDrained(id);
    }
  }
  // How often each cache index came in the messages of `type`.
  static std::map<uint64_t, int> CacheCounts(const std::vector<DsData>& messages) {
    std::map<uint64_t, int> counts;
    for (const DsData& message : messages) {
      for (const DsCache& cache : message.caches()) ++counts[cache.index()];
    }
    return counts;
  }
  static DsData Ask(const std::vector<uint64_t>& indices) {
    DsData ask = Header(DS_DATA_GET_CACHES);
    for (const uint64_t index : indices) AddBlock(&ask, 7, 10101, index, index * 10);
    return ask;
  }

  MeetingHub hub_;
  QueueLink presenter_;
};

// A request whose blocks name the same kept caches over and over (the
// first answers copied a cache once per block: 136 KB of request made
// 200 MiB of answer, larger than any frame).
TEST_F(SharingServerRoleTest, ARequestNamingKeptCachesOverAndOverIsAnsweredWithEachOnce) {
  Present(3, 8 << 10);
  QueueLink attendee;
  const MemberId id = Join(attendee, "bob", false);
  std::vector<uint64_t> named;
  for (int i = 0; i < 1500; ++i) named.push_back(i % 10 == 9 ? 3 : 1);  // two caches, overlapping
  named.push_back(2);
  Send(id, Ask(named));

  const std::vector<DsData> answers = attendee.Of(DS_DATA_GET_CACHES);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(CacheCounts(answers), (std::map<uint64_t, int>{{1, 1}, {2, 1}, {3, 1}}));
  ASSERT_EQ(answers[0].blocks_size(), 3);  // one of each cache, in the order named
  EXPECT_EQ(answers[0].blocks(0).cache_index(), 1u);
  EXPECT_EQ(answers[0].blocks(1).cache_index(), 3u);
  EXPECT_EQ(answers[0].blocks(2).cache_index(), 2u);
  EXPECT_LT(attendee.largest, 32u << 10);
  EXPECT_TRUE(presenter_.received.empty());  // every cache named is kept

  // Only the first blocks of a request are looked at (an attendee names
  // fewer caches than that): the cache named behind them waits for the
  // next request.
  std::vector<uint64_t> long_request(kKeptCacheIndexEnd, 1);
  long_request.push_back(2);
  Send(id, Ask(long_request));
  ASSERT_EQ(attendee.Of(DS_DATA_GET_CACHES).size(), 2u);
  EXPECT_EQ(CacheCounts({attendee.Of(DS_DATA_GET_CACHES)[1]}), (std::map<uint64_t, int>{{1, 1}}));
}

// The caches asked for are more than a frame holds: the answer stops
// short of the frame limit, and the member asking again for what it still
// misses (as the attendee's engine does) gets the rest.
TEST_F(SharingServerRoleTest, AnAnswerStopsAtTheFrameLimitAndWhatIsAskedAgainFollows) {
  Present(12, 1 << 20);
  QueueLink attendee;
  const MemberId id = Join(attendee, "bob", false);
  std::vector<uint64_t> wanted;
  for (uint64_t index = 1; index <= 12; ++index) wanted.push_back(index);
  Send(id, Ask(wanted));
  ASSERT_EQ(attendee.Of(DS_DATA_GET_CACHES).size(), 1u);
  const std::map<uint64_t, int> first = CacheCounts(attendee.Of(DS_DATA_GET_CACHES));
  EXPECT_EQ(first.size(), 7u);  // 7 MiB and their framing fit 8 MiB, 8 do not
  EXPECT_LE(attendee.largest, kMaxDataPayload);

  std::vector<uint64_t> still;
  for (const uint64_t index : wanted) {
    if (first.count(index) == 0) still.push_back(index);
  }
  attendee.backlog = 0;
  Send(id, Ask(still));
  EXPECT_EQ(CacheCounts(attendee.Of(DS_DATA_GET_CACHES)).size(), 12u);
  for (const auto& [index, count] : CacheCounts(attendee.Of(DS_DATA_GET_CACHES))) EXPECT_EQ(count, 1) << index;
  EXPECT_LE(attendee.largest, kMaxDataPayload);
  EXPECT_TRUE(attendee.closed.empty()) << attendee.closed;
  EXPECT_TRUE(presenter_.received.empty());
}

class SharingServerRoleRoomTest : public SharingServerRoleTest {
 protected:
  static constexpr size_t kLimit = 4u << 20;
  SharingServerRoleRoomTest() : SharingServerRoleTest(kLimit) {}
};

// What the answer adds to the member's queue is weighed before it is
// built: a member with 2.5 MiB of room gets two caches of 1 MiB, not six
// that would pass its backlog limit and drop it.
TEST_F(SharingServerRoleRoomTest, AnAnswerFitsTheMembersBacklogRoom) {
  Present(6, 1 << 20);
  QueueLink attendee(kLimit);
  const MemberId id = Join(attendee, "bob", false);
  attendee.backlog = kLimit - (5u << 19);
  Send(id, Ask({1, 2, 3, 4, 5, 6}));
  EXPECT_TRUE(attendee.closed.empty()) << attendee.closed;
  EXPECT_EQ(CacheCounts(attendee.Of(DS_DATA_GET_CACHES)), (std::map<uint64_t, int>{{1, 1}, {2, 1}}));
  EXPECT_LE(attendee.backlog, kLimit);
  // With no room at all, nothing is answered and the member stays.
  attendee.backlog = kLimit;
  Send(id, Ask({3}));
  EXPECT_TRUE(attendee.closed.empty()) << attendee.closed;
  EXPECT_EQ(attendee.Of(DS_DATA_GET_CACHES).size(), 1u);
}

// JOINs sent again and again while the member's replay runs restart
// nothing: it gets the sharing info once and every kept cache once, and a
// cache the presenter replaces meanwhile comes once, in its new form, as
// relayed after the replay.
TEST_F(SharingServerRoleTest, AJoinWhileTheReplayRunsRestartsNothing) {
  const MemberId presenter = Present(40, 16 << 10);
  QueueLink attendee;
  const MemberId id = Join(attendee, "bob", false);
  Send(id, Header(DS_DATA_JOIN));
  const size_t first_part = CacheCounts(attendee.received).size();
  ASSERT_GT(first_part, 0u);
  ASSERT_LT(first_part, 40u);  // the replay waits for the member's queue
  attendee.backlog = 0;
  hub_.OnDrained(id);  // a little more of it
  for (int i = 0; i < 1000; ++i) Send(id, Header(DS_DATA_JOIN));
  DsData replaced = Header(DS_DATA_CREATE_CACHES);
  AddCache(&replaced, 39, 777, "tile 39 again");
  Send(presenter, replaced);
  DrainAll(attendee, id);

  EXPECT_EQ(attendee.Of(DS_DATA_JOIN).size(), 1001u);
  EXPECT_EQ(attendee.Of(DS_DATA_CREATE_SHARINGINFO).size(), 1u);
  const std::map<uint64_t, int> counts = CacheCounts(attendee.Of(DS_DATA_CREATE_CACHES));
  EXPECT_EQ(counts.size(), 40u);
  for (const auto& [index, count] : counts) EXPECT_EQ(count, 1) << "cache " << index;
  const DsData& last = attendee.received.back();
  ASSERT_EQ(last.caches_size(), 1);
  EXPECT_EQ(last.caches(0).pdu_id(), 777u);
  EXPECT_TRUE(attendee.closed.empty()) << attendee.closed;

  // Once the replay is over, a JOIN shows the screen anew.
  Send(id, Header(DS_DATA_JOIN));
  DrainAll(attendee, id);
  EXPECT_EQ(attendee.Of(DS_DATA_CREATE_SHARINGINFO).size(), 2u);
  EXPECT_EQ(CacheCounts(attendee.Of(DS_DATA_CREATE_CACHES))[39], 2);
}

// Blocks a presenter sent in several messages of its own: a late joiner
// gets them in messages that each fit a data frame (one larger would never
// be written).
TEST_F(SharingServerRoleTest, ALateJoinersBlocksComeInMessagesThatFitAFrame) {
  const MemberId presenter = Present(1, 16);
  for (uint64_t part = 0; part < 3; ++part) {
    DsData blocks = Header(DS_DATA_CREATE_BLOCKS);
    for (uint64_t i = 0; i < 4; ++i) {
      AddBlock(&blocks, part * 4 + i, part * 4 + i, 1, 10);
      DsBlock* block = blocks.mutable_blocks(static_cast<int>(i));
      block->GetReflection()->MutableUnknownFields(block)->AddLengthDelimited(99, std::string(1 << 20, 'p'));
    }
    Send(presenter, blocks);
  }
  QueueLink late;
  const MemberId id = Join(late, "carol", false);
  Send(id, Header(DS_DATA_JOIN));
  DrainAll(late, id);
  size_t blocks = 0;
  for (const DsData& message : late.Of(DS_DATA_CREATE_BLOCKS)) blocks += static_cast<size_t>(message.blocks_size());
  EXPECT_EQ(blocks, 12u);
  EXPECT_LE(late.largest, kMaxDataPayload);
}

// Past the cache budget the oldest caches go, but not the one the cursor
// shows: the cursor message names it by its own fields (its cache index and
// PDU id), not by a block's. An attendee asking for the cursor's picture is
// answered from what is kept; the oldest cache nothing shows is gone.
TEST_F(SharingServerRoleTest, TheCursorsCacheIsKeptPastTheCacheBudgetUnderItsOwnId) {
  const MemberId presenter = Join(presenter_, "alice", true);
  Send(presenter, Header(DS_DATA_START));
  constexpr uint64_t kCursorIndex = 7, kCursorPduId = 4321;
  DsData cursor_cache = Header(DS_DATA_CREATE_CACHES);
  AddCache(&cursor_cache, kCursorIndex, kCursorPduId, std::string(1 << 20, 'c'));
  Send(presenter, cursor_cache);
  DsData mouse = Header(DS_DATA_CREATE_MOUSEINFO);
  mouse.mutable_mouse_info()->set_cache_index(kCursorIndex);
  mouse.mutable_mouse_info()->set_cache_pdu_id(kCursorPduId);
  Send(presenter, mouse);
  // More than the budget of caches after it, none shown by a block.
  const uint64_t count = kSharingCacheBudget / (1 << 20) + 8;
  for (uint64_t index = 100; index < 100 + count; ++index) {
    DsData caches = Header(DS_DATA_CREATE_CACHES);
    AddCache(&caches, index, index * 10, std::string(1 << 20, 'x'));
    Send(presenter, caches);
  }
  presenter_.received.clear();

  QueueLink attendee;
  const MemberId id = Join(attendee, "bob", false);
  DsData ask = Header(DS_DATA_GET_CACHES);
  AddBlock(&ask, 1, 10101, kCursorIndex, kCursorPduId);
  Send(id, ask);
  EXPECT_EQ(CacheCounts(attendee.Of(DS_DATA_GET_CACHES)), (std::map<uint64_t, int>{{kCursorIndex, 1}}))
      << "the cursor's picture was let go";
  Send(id, Ask({100}));  // the oldest of the others went
  EXPECT_EQ(attendee.Of(DS_DATA_GET_CACHES).size(), 1u);
  EXPECT_EQ(presenter_.Of(DS_DATA_GET_CACHES).size(), 1u);
}

// Members joining anew in a loop, each connection a new one with no
// picture: every replay is whole, and what the relay replays to one
// credential is bounded by its replay budget, not by how often it joins.
class SharingServerRoleReplayBudgetTest : public SharingServerRoleTest {
 protected:
  static constexpr size_t kCaches = 40, kCacheBytes = 16 << 10, kBlocks = 64;
  // A screen is about 660 KB: its first join and one lost connection fit.
  static constexpr size_t kBurst = 1500u << 10;
  static constexpr uint64_t kRefillMsPerKiB = 1;
  explicit SharingServerRoleReplayBudgetTest(size_t backlog_limit = HubOptions{}.member_backlog_limit)
      : SharingServerRoleTest(BudgetOptions(&clock_, backlog_limit)) {}
  static HubOptions BudgetOptions(const vz::Clock* clock, size_t backlog_limit) {
    HubOptions options;
    options.member_backlog_limit = backlog_limit;
    options.replay_burst_bytes = kBurst;
    options.replay_refill_ms_per_kib = kRefillMsPerKiB;
    options.clock = clock;
    options.meter_sending = false;
    return options;
  }
  // A presenter of `meeting` showing kCaches caches, kBlocks blocks and a
  // cursor.
  MemberId PresentScreen(QueueLink& link, const std::string& meeting) {
    const MemberId id = Join(link, "alice", true, meeting);
    Send(id, Header(DS_DATA_START));
    for (uint64_t index = 1; index <= kCaches; ++index) {
      DsData caches = Header(DS_DATA_CREATE_CACHES);
      AddCache(&caches, index, index * 10, std::string(kCacheBytes, static_cast<char>('a' + index % 26)));
      Send(id, caches);
    }
    DsData blocks = Header(DS_DATA_CREATE_BLOCKS);
    for (uint64_t position = 0; position < kBlocks; ++position) {
      AddBlock(&blocks, position, position, 1 + position % kCaches, (1 + position % kCaches) * 10);
    }
    Send(id, blocks);
    DsData mouse = Header(DS_DATA_CREATE_MOUSEINFO);
    mouse.mutable_mouse_info()->set_cache_index(1);
    mouse.mutable_mouse_info()->set_cache_pdu_id(10);
    Send(id, mouse);
    return id;
  }
  // A new connection of `roster` that joins the screen and takes all it is
  // sent; the link stays the test's.
  QueueLink& Connect(const std::string& roster, const std::string& meeting) {
    links_.push_back(std::make_unique<QueueLink>());
    QueueLink& link = *links_.back();
    const MemberId id = Join(link, roster, false, meeting);
    Send(id, Header(DS_DATA_JOIN));
    DrainAll(link, id);
    ids_[&link] = id;
    return link;
  }
  static bool WholeScreen(const QueueLink& link) {
    size_t blocks = 0;
    for (const DsData& message : link.Of(DS_DATA_CREATE_BLOCKS)) blocks += static_cast<size_t>(message.blocks_size());
    return CacheCounts(link.Of(DS_DATA_CREATE_CACHES)).size() == kCaches && blocks == kBlocks &&
           link.Of(DS_DATA_CREATE_MOUSEINFO).size() == 1 && link.closed.empty();
  }

  vz::FakeClock clock_{1000000};
  std::vector<std::unique_ptr<QueueLink>> links_;
  std::map<const QueueLink*, MemberId> ids_;
};

// One credential joined 3.9 GB out of the relay in 15 s, the whole kept
// screen at each of its joins. Three hostile attendees, two in one meeting
// and one in another, each join anew 20 times (their whole join budget):
// each is replayed no more than its replay budget. The honest attendee of
// each meeting, whose connection is lost once, gets its whole screen both
// times, beside them.
TEST_F(SharingServerRoleReplayBudgetTest, JoiningAnewInALoopCostsTheReplayBudgetAndAnHonestRejoinGetsTheScreen) {
  QueueLink other_presenter;
  PresentScreen(presenter_, "meet-1");
  PresentScreen(other_presenter, "meet-2");
  EXPECT_TRUE(WholeScreen(Connect("carol", "meet-1")));
  EXPECT_TRUE(WholeScreen(Connect("dave", "meet-2")));
  const size_t screen = links_[0]->given;

  const std::pair<std::string, std::string> hostile[] = {
      {"mallory", "meet-1"}, {"trudy", "meet-1"}, {"eve", "meet-2"}};
  std::map<std::string, size_t> replayed;
  for (int join = 0; join < 20; ++join) {
    for (const auto& [roster, meeting] : hostile) replayed[roster] += Connect(roster, meeting).given;
  }
  for (const auto& [roster, bytes] : replayed) {
    SCOPED_TRACE(roster);
    EXPECT_GT(bytes, screen);  // its first joins were whole
    EXPECT_LE(bytes, kBurst + 20 * 256 + kCacheBytes + 1024) << "a screen is " << screen << " bytes";
  }
  // The honest ones lose their connection and join again.
  EXPECT_TRUE(WholeScreen(Connect("carol", "meet-1")));
  EXPECT_TRUE(WholeScreen(Connect("dave", "meet-2")));
}

// A replay past the budget waits, it is not cut short: the new connection
// of a member that spent its budget gets the whole screen as the budget
// refills, and what the presenter sent meanwhile follows it.
TEST_F(SharingServerRoleReplayBudgetTest, AReplayPastTheBudgetComesWholeAsTheBudgetRefills) {
  const MemberId presenter = PresentScreen(presenter_, "meet-1");
  for (int join = 0; join < 3; ++join) Connect("mallory", "meet-1");
  QueueLink& late = *links_.back();
  ASSERT_FALSE(WholeScreen(late));
  DsData replaced = Header(DS_DATA_CREATE_CACHES);
  AddCache(&replaced, 2, 777, "tile 2 again");
  Send(presenter, replaced);
  for (int step = 0; step < 100 && !WholeScreen(late); ++step) {
    clock_.AdvanceMs(100 * kRefillMsPerKiB);  // 100 KiB more
    DrainAll(late, ids_[&late]);
  }
  EXPECT_TRUE(WholeScreen(late));
  ASSERT_FALSE(late.received.empty());
  const DsData& last = late.received.back();
  ASSERT_EQ(last.caches_size(), 1);
  EXPECT_EQ(last.caches(0).pdu_id(), 777u);
}

// Cache requests naming the kept screen, over and over, pulled it out of
// the relay as fast as the member read (a request of 40 blocks was
// answered with 640 KiB of caches, each time), as joins did before the
// replay budget: the answers spend the same budget. An honest member's
// request is answered beside it.
TEST_F(SharingServerRoleReplayBudgetTest, CacheRequestsNamingTheKeptScreenOverAndOverCostTheReplayBudget) {
  PresentScreen(presenter_, "meet-1");
  QueueLink& mallory = Connect("mallory", "meet-1");
  QueueLink& carol = Connect("carol", "meet-1");
  std::vector<uint64_t> all;
  for (uint64_t index = 1; index <= kCaches; ++index) all.push_back(index);
  mallory.given = 0;
  for (int ask = 0; ask < 20; ++ask) {
    Send(ids_[&mallory], Ask(all));
    DrainAll(mallory, ids_[&mallory]);
  }
  EXPECT_LE(mallory.given, kBurst) << "a screen is " << carol.given << " bytes";
  carol.received.clear();
  Send(ids_[&carol], Ask({3}));
  ASSERT_EQ(carol.Of(DS_DATA_GET_CACHES).size(), 1u);
  EXPECT_EQ(carol.Of(DS_DATA_GET_CACHES)[0].caches_size(), 1);
}

// An honest member that reconnected often of late, with a busy screen: the
// presenter's records are not kept back behind the replay its budget paces
// (they were, counted toward its backlog limit, and it was dropped as one
// that "takes too little" although it took all it was sent, joined again,
// and was paced and dropped again). They pass it by, and once its replay
// is done it gets what changed meanwhile.
class SharingServerRolePacedReplayTest : public SharingServerRoleReplayBudgetTest {
 protected:
  static constexpr size_t kLimit = 2u << 20;
  SharingServerRolePacedReplayTest() : SharingServerRoleReplayBudgetTest(kLimit) {}
};

TEST_F(SharingServerRolePacedReplayTest, ABusyScreenPassesAPacedReplayByAndFollowsIt) {
  const MemberId presenter = PresentScreen(presenter_, "meet-1");
  for (int join = 0; join < 3; ++join) Connect("carol", "meet-1");
  QueueLink& late = *links_.back();
  ASSERT_FALSE(WholeScreen(late));  // its budget is spent: the replay waits
  // Caches of other tiles, made anew four times over: more than its
  // backlog limit while the replay waits.
  constexpr uint64_t kBusy = 100;
  for (uint64_t round = 1; round <= 4; ++round) {
    for (uint64_t index = kBusy; index < kBusy + kCaches; ++index) {
      DsData caches = Header(DS_DATA_CREATE_CACHES);
      AddCache(&caches, index, 1000 * round + index, std::string(kCacheBytes, 'r'));
      Send(presenter, caches);
    }
    DrainAll(late, ids_[&late]);
  }
  DsData moved = Header(DS_DATA_CREATE_BLOCKS);  // a tile of the screen shows one of them
  AddBlock(&moved, 0, 0, kBusy, 4000 + kBusy);
  Send(presenter, moved);
  ASSERT_EQ(late.closed, "");
  for (int step = 0; step < 400; ++step) {
    clock_.AdvanceMs(100 * kRefillMsPerKiB);
    DrainAll(late, ids_[&late]);
  }
  std::map<uint64_t, uint64_t> latest;
  for (const DsData& message : late.Of(DS_DATA_CREATE_CACHES)) {
    for (const DsCache& cache : message.caches()) latest[cache.index()] = cache.pdu_id();
  }
  for (uint64_t index = 1; index <= kCaches; ++index) EXPECT_EQ(latest[index], index * 10) << index;
  for (uint64_t index = kBusy; index < kBusy + kCaches; ++index) EXPECT_EQ(latest[index], 4000 + index) << index;
  std::map<uint64_t, uint64_t> shown;  // the cache each position shows last
  for (const DsData& message : late.Of(DS_DATA_CREATE_BLOCKS)) {
    for (const DsBlock& block : message.blocks()) shown[block.position()] = block.cache_index();
  }
  EXPECT_EQ(shown.size(), kBlocks);
  EXPECT_EQ(shown[0], kBusy);
  EXPECT_EQ(late.Of(DS_DATA_CREATE_MOUSEINFO).size(), 1u);
  EXPECT_EQ(late.closed, "");
}

// The replay may wait after its blocks too (here before the cursor): a
// block the presenter changes then reaches the member once it goes on.
TEST_F(SharingServerRolePacedReplayTest, ABlockChangedWhileTheReplayWaitsAfterItsBlocksFollowsIt) {
  const MemberId presenter = PresentScreen(presenter_, "meet-1");
  for (int join = 0; join < 3; ++join) Connect("carol", "meet-1");
  QueueLink& late = *links_.back();
  ASSERT_FALSE(WholeScreen(late));
  const auto blocks_given = [&late] {
    size_t blocks = 0;
    for (const DsData& message : late.Of(DS_DATA_CREATE_BLOCKS)) blocks += static_cast<size_t>(message.blocks_size());
    return blocks;
  };
  // A KiB at a time until its blocks came and its cursor did not yet.
  int step = 0;
  for (; step < 5000 && blocks_given() < kBlocks; ++step) {
    clock_.AdvanceMs(kRefillMsPerKiB);
    DrainAll(late, ids_[&late]);
  }
  ASSERT_EQ(blocks_given(), kBlocks);
  ASSERT_TRUE(late.Of(DS_DATA_CREATE_MOUSEINFO).empty()) << "the replay did not wait after its blocks";
  DsData moved = Header(DS_DATA_CREATE_BLOCKS);
  AddBlock(&moved, 0, 0, 5, 50);
  Send(presenter, moved);
  for (step = 0; step < 5000 && !WholeScreen(late); ++step) {
    clock_.AdvanceMs(kRefillMsPerKiB);
    DrainAll(late, ids_[&late]);
  }
  clock_.AdvanceMs(100 * kRefillMsPerKiB);
  DrainAll(late, ids_[&late]);
  std::map<uint64_t, uint64_t> shown;  // the cache each position shows last
  for (const DsData& message : late.Of(DS_DATA_CREATE_BLOCKS)) {
    for (const DsBlock& block : message.blocks()) shown[block.position()] = block.cache_index();
  }
  EXPECT_EQ(shown[0], 5u) << "the block changed while the replay waited never came";
  EXPECT_EQ(late.closed, "");
}

// What an attendee sends over and over that the server refuses (bytes that
// are not a sharing message, a server's message, a command that cannot be
// read, asking to present), and its falling behind and catching up again
// (it stops reading a moment, over and over), are logged within a budget,
// as every other line a member can cause: each was a line a time.
TEST_F(SharingServerRoleTest, RefusedMessagesAndLagsOfAMemberAreLoggedWithinABudget) {
  vz::LogLineCapture log;
  Present(1, 16);
  QueueLink link;
  const MemberId mallory = Join(link, "mallory", false);
  DsData end = Header(DS_DATA_SERVER_DISCONNECT);
  // A command message whose command is three bytes that are no message.
  std::string bytes = Header(DS_DATA_COMMAND).SerializeAsString();
  for (uint32_t tag = DsData::kCommandFieldNumber << 3 | 2; tag != 0; tag >>= 7) {
    bytes += static_cast<char>((tag & 0x7f) | (tag >= 0x80 ? 0x80 : 0));
  }
  bytes += "\x03\xff\xff\xff";
  for (int i = 0; i < 500; ++i) {
    hub_.OnFrame(mallory, {FrameKind::kDataBinary, {0xff, 0xff, 0xff}});
    Send(mallory, end);
    hub_.OnFrame(mallory, {FrameKind::kDataBinary, std::vector<uint8_t>(bytes.begin(), bytes.end())});
    Send(mallory, Header(DS_DATA_START));
    hub_.OnBehind(mallory);
    hub_.OnCaughtUp(mallory);
    DrainAll(link, mallory);
  }
  for (const char* line : {"that are not a sharing message", "sent a server's message",
                           "sent a command that cannot be read", "but did not join as its presenter",
                           "the presenter's records wait until it caught up", "it gets the latest screen"}) {
    const size_t lines = log.Count(line);
    EXPECT_GT(lines, 0u) << line;
    EXPECT_LE(lines, vz::kBudgetedLogBurst) << line;
  }
}

// The presenter answers a key-frame request with its next blocks: while it
// has one to answer, the attendees' requests are not passed on (each one
// reached it, as fast as they were written).
TEST_F(SharingServerRoleTest, KeyFrameRequestsReachThePresenterOneAtATime) {
  const MemberId presenter = Present(1, 16);
  QueueLink bob_link, carol_link;
  const MemberId bob = Join(bob_link, "bob", false), carol = Join(carol_link, "carol", false);
  for (int i = 0; i < 100; ++i) Send(i % 2 == 0 ? bob : carol, Header(DS_DATA_GET_KEYFRAME));
  EXPECT_EQ(presenter_.Of(DS_DATA_GET_KEYFRAME).size(), 1u);
  // Its blocks answer it: the next request is passed on, once.
  DsData blocks = Header(DS_DATA_CREATE_BLOCKS);
  AddBlock(&blocks, 0, 10101, 1, 10);
  Send(presenter, blocks);
  for (int i = 0; i < 100; ++i) Send(carol, Header(DS_DATA_GET_KEYFRAME));
  EXPECT_EQ(presenter_.Of(DS_DATA_GET_KEYFRAME).size(), 2u);
  // A new connection of the presenter was asked nothing yet.
  QueueLink again;
  Send(Join(again, "alice", true), Header(DS_DATA_START));
  Send(bob, Header(DS_DATA_GET_KEYFRAME));
  EXPECT_EQ(again.Of(DS_DATA_GET_KEYFRAME).size(), 1u);
  EXPECT_TRUE(bob_link.closed.empty() && carol_link.closed.empty());
}

// Remote-control input reaches the presenter only from the member it gave
// control to, for as long as it holds it; one attendee's clicks without
// consent (every one refused by the presenter's program, 259,064 times in
// 8 s) are dropped at the relay. Requests for control pass, and a grant a
// member forges, or one given in another meeting, gives nothing.
TEST_F(SharingServerRoleTest, RemoteControlInputPassesOnlyFromTheMemberThePresenterGaveControl) {
  constexpr int kMouseInput = 3;  // any type without another meaning is input
  const MemberId alice = Present(1, 16);
  QueueLink bob_link, carol_link, other_alice_link, other_bob_link;
  const MemberId bob = Join(bob_link, "bob", false), carol = Join(carol_link, "carol", false);
  const MemberId other_alice = Join(other_alice_link, "alice", true, "meet-2");
  Send(other_alice, Header(DS_DATA_START));
  const MemberId other_bob = Join(other_bob_link, "bob", false, "meet-2");
  const auto inputs_from = [](const QueueLink& link, const std::string& sender) {
    int count = 0;
    for (const DsData& message : link.Of(DS_DATA_COMMAND)) {
      count += message.command().type() == kMouseInput && message.command().src_roster_id() == sender;
    }
    return count;
  };

  Send(bob, vzrelay_test::Command(kMouseInput, "bob", "alice"));
  Send(carol, vzrelay_test::Command(DSCommandGiveControl, "alice", "carol"));  // forged
  Send(carol, vzrelay_test::Command(DSCommandRequestControl, "carol", "alice"));
  EXPECT_EQ(inputs_from(presenter_, "bob"), 0);
  ASSERT_EQ(presenter_.Of(DS_DATA_COMMAND).size(), 2u);  // the forged grant, as carol's, and the request
  EXPECT_EQ(presenter_.Of(DS_DATA_COMMAND)[1].command().type(), DSCommandRequestControl);
  Send(alice, vzrelay_test::Command(DSCommandGiveControl, "alice", "bob"));
  ASSERT_EQ(bob_link.Of(DS_DATA_COMMAND).size(), 2u);
  EXPECT_EQ(bob_link.Of(DS_DATA_COMMAND)[1].command().src_roster_id(), "alice");
  for (int i = 0; i < 100; ++i) {
    Send(bob, vzrelay_test::Command(kMouseInput, "bob", "alice"));
    Send(carol, vzrelay_test::Command(kMouseInput, "carol", "alice"));
    Send(other_bob, vzrelay_test::Command(kMouseInput, "bob", "alice"));
  }
  EXPECT_EQ(inputs_from(presenter_, "bob"), 100);
  EXPECT_EQ(inputs_from(presenter_, "carol"), 0);
  EXPECT_EQ(inputs_from(other_alice_link, "bob"), 0) << "a grant of one meeting counted in another";
  // Released by its holder, then given and stopped by the presenter.
  Send(bob, vzrelay_test::Command(DSCommandReleaseControl, "bob", "alice"));
  Send(bob, vzrelay_test::Command(kMouseInput, "bob", "alice"));
  Send(alice, vzrelay_test::Command(DSCommandGiveControl, "alice", "carol"));
  Send(carol, vzrelay_test::Command(kMouseInput, "carol", "alice"));
  Send(alice, vzrelay_test::Command(DSCommandStopControl, "alice", "carol"));
  Send(carol, vzrelay_test::Command(kMouseInput, "carol", "alice"));
  EXPECT_EQ(inputs_from(presenter_, "bob"), 100);
  EXPECT_EQ(inputs_from(presenter_, "carol"), 1);
  EXPECT_TRUE(bob_link.closed.empty() && carol_link.closed.empty());
}

// Control is the presenter's to give: the control the last presenter gave
// ends when another member starts presenting, however the last one left.
TEST_F(SharingServerRoleTest, ControlThePreviousPresenterGaveEndsWhenAnotherMemberPresents) {
  constexpr int kMouseInput = 3;
  const MemberId alice = Present(1, 16);
  QueueLink bob_link, carol_link;
  const MemberId bob = Join(bob_link, "bob", false);
  Send(alice, vzrelay_test::Command(DSCommandGiveControl, "alice", "bob"));
  Send(bob, vzrelay_test::Command(kMouseInput, "bob", "alice"));
  ASSERT_EQ(presenter_.Of(DS_DATA_COMMAND).size(), 1u);
  hub_.Disconnect(alice);  // gone without a stop
  const MemberId carol = Join(carol_link, "carol", true);
  Send(carol, Header(DS_DATA_START));
  Send(bob, vzrelay_test::Command(kMouseInput, "bob", "carol"));
  EXPECT_TRUE(carol_link.Of(DS_DATA_COMMAND).empty()) << "bob kept control under the new presenter";
}

// No member of a sharing session reads media: an attendee's RTP and RTCP
// of its own stream reach no one, and cost the others no queue; its text
// and command records still pass as the transport carries them.
TEST_F(SharingServerRoleTest, MediaNoMemberReadsIsDroppedAndTextAndCommandsPass) {
  Present(1, 16);
  QueueLink bob_link, carol_link;
  const MemberId bob = Join(bob_link, "bob", false);
  Join(carol_link, "carol", false);
  const uint32_t ssrc = bob_link.ssrc;
  ASSERT_NE(ssrc, 0u);
  for (uint16_t i = 0; i < 10; ++i) {
    hub_.OnFrame(bob, {FrameKind::kRtp, vzrelay_test::RtpRecord(ssrc, i)});
    hub_.OnFrame(bob, {FrameKind::kRtcp, vzrelay_test::RtcpRecord(vzrelay_test::RtcpPacketBytes(
                                             vzrelay_test::kRtcpBye, 1, 2, {ssrc}))});
  }
  hub_.OnFrame(bob, {FrameKind::kDataUtf8, {'h', 'i'}});
  hub_.OnFrame(bob, {FrameKind::kCommand, vzrelay_test::CommandRecord("c")});
  for (QueueLink* link : {&presenter_, &carol_link}) {
    SCOPED_TRACE(link == &presenter_ ? "the presenter" : "carol");
    EXPECT_EQ(link->kinds[FrameKind::kRtp], 0);
    EXPECT_EQ(link->kinds[FrameKind::kRtcp], 0);
    EXPECT_EQ(link->kinds[FrameKind::kDataUtf8], 1);
    EXPECT_EQ(link->kinds[FrameKind::kCommand], 1);
  }
  EXPECT_EQ(hub_.FindMember(bob)->unread_dropped, 20u);
  EXPECT_TRUE(bob_link.closed.empty()) << bob_link.closed;
}

}  // namespace
}  // namespace vzrelay
