/*
 * Checks the byte layout of the one-byte header extension elements, the adding and finding of
 * those elements in a packet's 0xBEDE extension block, and a wall clock built from a Unix time and
 * a millisecond tick. Elements are built with the element helpers and compared with fixed golden
 * bytes. AddOneByteElements writes them into a CVseRtpPacket, and FindOneByteElement reads them
 * back from the raw datagram, so both directions are checked against the same bytes. The clock
 * tests replace both time sources with the globals that FakeUnixMicros and FakeTickMs return.
 */
#include "video/engine/rtp/rtp_header_extension.h"

#include <gtest/gtest.h>

#include <vector>

#include "video/engine/rtp/rtp_extension_elements.h"
#include "video/engine/rtp/rtp_packet.h"
#include "video/engine/rtp/wall_clock.h"

using namespace vz::rtp;

namespace {

// The whole datagram, from the fixed header through the payload, as TotalLength() counts it, so
// each test compares every byte the packet would send.
std::vector<uint8_t> Bytes(const CVseRtpPacket& p) {
  return std::vector<uint8_t>(p.Data(), p.Data() + p.TotalLength());
}

// Each element starts with a byte whose high nibble is the id and whose low nibble is the data
// length minus one: 0x11 is id 1 with 2 data bytes, 0x27 is id 2 with 8, and 0x30 and 0x40 are ids
// 3 and 4 with 1 each.
TEST(ExtensionElements, GoldenBytesOfEachKind) {
  uint8_t priority[3];
  CRtpOneByteHeaderExtend_Priority::Init(priority);
  CRtpOneByteHeaderExtend_Priority::SetPriority(priority, 0, 3);
  CRtpOneByteHeaderExtend_Priority::SetPriority(priority, 1, 15);
  CRtpOneByteHeaderExtend_Priority::SetPriority(priority, 2, 0x1A);  // low 4 bits only
  CRtpOneByteHeaderExtend_Priority::SetPriority(priority, 3, 1);
  // The four 4-bit slots fill the two data bytes high nibble first: slots 0 and 1 give 0x3F, and
  // slots 2 and 3 give 0xA1, with 0x1A cut down to 0xA.
  EXPECT_EQ(std::vector<uint8_t>(priority, priority + 3), (std::vector<uint8_t>{0x11, 0x3F, 0xA1}));

  uint8_t timing[9];
  CRtpOneByteHeaderExtend_Timing::Init(timing);
  CRtpOneByteHeaderExtend_Timing::SetCounter(timing, 0x0102);
  CRtpOneByteHeaderExtend_Timing::SetTimeMs(timing, 0xA0B0C0D0);
  CRtpOneByteHeaderExtend_Timing::SetRoundTripMs(timing, 0x00FA);
  // The counter, time and round trip are stored big-endian in that order after the header byte:
  // 0x0102 in bytes 1 and 2, 0xA0B0C0D0 in bytes 3 to 6, and 0x00FA in bytes 7 and 8.
  EXPECT_EQ(std::vector<uint8_t>(timing, timing + 9),
            (std::vector<uint8_t>{0x27, 0x01, 0x02, 0xA0, 0xB0, 0xC0, 0xD0, 0x00, 0xFA}));
  EXPECT_EQ(CRtpOneByteHeaderExtend_Timing::GetTimeMsForTesting(timing), 0xA0B0C0D0u);

  uint8_t flags[2];
  CRtpOneByteHeaderExtend_FrameFlags::Init(flags);
  CRtpOneByteHeaderExtend_FrameFlags::SetClassPresent(flags, true);
  CRtpOneByteHeaderExtend_FrameFlags::SetClass(flags, 3);
  CRtpOneByteHeaderExtend_FrameFlags::SetFirst(flags, true);
  CRtpOneByteHeaderExtend_FrameFlags::SetLast(flags, true);
  // Class present, class 3, first and last together give the data byte 0x37, and the header byte
  // stays 0x30.
  EXPECT_EQ(std::vector<uint8_t>(flags, flags + 2), (std::vector<uint8_t>{0x30, 0x37}));
  CRtpOneByteHeaderExtend_FrameFlags::SetFirst(flags, false);
  CRtpOneByteHeaderExtend_FrameFlags::SetClass(flags, 1);
  // Clearing first and setting class 1 changes only those bits, so 0x37 becomes 0x23; each setter
  // keeps the bits the others wrote.
  EXPECT_EQ(flags[1], 0x23);

  uint8_t level[2];
  CRtpOneByteHeaderExtend_FecLevel::Init(level);
  CRtpOneByteHeaderExtend_FecLevel::SetLevel(level, 5);
  EXPECT_EQ(std::vector<uint8_t>(level, level + 2), (std::vector<uint8_t>{0x40, 0x05}));
}

// A slot write touches one nibble only: slot 2 is the high nibble of byte 2, so 0xFF becomes 0x7F
// and byte 1 stays 0xFF.
TEST(ExtensionElements, PrioritySlots) {
  uint8_t e[3] = {0x11, 0xFF, 0xFF};
  CRtpOneByteHeaderExtend_Priority::SetPriority(e, 2, 7);
  EXPECT_EQ(e[1], 0xFF);
  EXPECT_EQ(e[2], 0x7F);
  CRtpOneByteHeaderExtend_Priority::SetPriority(e, 4, 0);  // refused, unchanged
  EXPECT_EQ(e[2], 0x7F);
  EXPECT_EQ(CRtpOneByteHeaderExtend_Priority::GetPriority(e, 2), 7);
  // An index outside 0 to 3 writes nothing, and reading one gives 15 rather than a neighbouring
  // slot.
  EXPECT_EQ(CRtpOneByteHeaderExtend_Priority::GetPriority(e, -1), 15);
}

// Three elements of 3, 2 and 9 bytes make 14 bytes, which are rounded up to 16 with two zero
// bytes. L is therefore 4, and the header is 12 + 4 + 16 = 32 bytes.
TEST(OneByteExtension, MediaElementsMakeFourWordsWithTwoPaddingBytes) {
  CVseRtpPacket p;
  p.set_sequence(1);
  const uint8_t payload[] = {0x41, 0x42};
  p.SetPayload(payload, 2);
  const uint8_t pri[3] = {0x11, 0x00, 0x00};
  const uint8_t flags[2] = {0x30, 0x11};
  const uint8_t timing[9] = {0x27, 0, 0, 0, 0, 0x03, 0xE8, 0, 0};
  const uint8_t* elements[] = {pri, flags, timing};
  const int lengths[] = {3, 2, 9};
  ASSERT_TRUE(AddOneByteElements(&p, elements, lengths, 3));
  const std::vector<uint8_t> golden = {
      0x90, 0x00, 0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0,                 // fixed header, X set
      0xBE, 0xDE, 0x00, 0x04,                                         // profile, L = 4
      0x11, 0x00, 0x00, 0x30, 0x11, 0x27, 0, 0, 0, 0, 0x03, 0xE8, 0, 0, 0x00, 0x00,  // + pad
      0x41, 0x42};
  EXPECT_EQ(Bytes(p), golden);
  EXPECT_EQ(p.HeaderLength(), 32);
  const uint8_t* found = nullptr;
  int length = 0;
  // A found element points at its own header byte, and its length counts that byte: the timing
  // element starts at 12 + 4 + 3 + 2 = 21 and is 9 bytes long.
  ASSERT_TRUE(FindOneByteElement(p.Data(), p.TotalLength(), 2, &found, &length));
  EXPECT_EQ(length, 9);
  EXPECT_EQ(found, p.Data() + 21);
  // The length check compares the whole element, header byte included: the flags element matches 2
  // but not 3.
  EXPECT_TRUE(FindOneByteElementOfLength(p.Data(), p.TotalLength(), 3, 2, &found));
  EXPECT_FALSE(FindOneByteElementOfLength(p.Data(), p.TotalLength(), 3, 3, &found));
  EXPECT_FALSE(FindOneByteElement(p.Data(), p.TotalLength(), 4, &found, &length));
}

TEST(OneByteExtension, AppendingMergesWithTheExistingBlock) {
  CVseRtpPacket p;
  const uint8_t payload[] = {1, 2, 3, 4, 5};
  p.SetPayload(payload, 5);
  const uint8_t first[3] = {0x11, 0xAA, 0xBB};
  const uint8_t* e1[] = {first};
  const int l1[] = {3};
  ASSERT_TRUE(AddOneByteElements(&p, e1, l1, 1));  // 3 bytes and one padding byte
  // One word of block: 12 fixed bytes + 4 for the profile and length word + 4 = 20.
  EXPECT_EQ(p.HeaderLength(), 20);
  const uint8_t second[2] = {0x40, 0x07};
  const uint8_t* e2[] = {second};
  const int l2[] = {2};
  // The second element goes right after the first, over its padding byte. The 5 bytes become 2
  // words with 3 zero bytes, and the payload moves back behind them.
  ASSERT_TRUE(AddOneByteElements(&p, e2, l2, 1));
  const std::vector<uint8_t> golden = {0x90, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                       0xBE, 0xDE, 0x00, 0x02,
                                       0x11, 0xAA, 0xBB, 0x40, 0x07, 0, 0, 0,
                                       1, 2, 3, 4, 5};
  EXPECT_EQ(Bytes(p), golden);
}

// No refused call may leave a partial write, so the packet's bytes are compared with those taken
// before.
TEST(OneByteExtension, RefusesBadElementsAndForeignProfiles) {
  CVseRtpPacket p;
  const uint8_t payload[] = {9};
  p.SetPayload(payload, 1);
  const std::vector<uint8_t> before = Bytes(p);
  uint8_t long_element[18] = {0x1F};
  const uint8_t* e[] = {long_element};
  int lengths[] = {18};
  // An 18-byte element cannot be described by a one-byte header, whose low nibble allows at most
  // 16 data bytes.
  EXPECT_FALSE(AddOneByteElements(&p, e, lengths, 1));
  lengths[0] = 1;  // a header byte without data
  EXPECT_FALSE(AddOneByteElements(&p, e, lengths, 1));
  const uint8_t* missing[] = {nullptr};
  lengths[0] = 2;
  EXPECT_FALSE(AddOneByteElements(&p, missing, lengths, 1));
  EXPECT_EQ(Bytes(p), before);

  const uint8_t other[4] = {1, 2, 3, 4};
  // A block with another profile is in place, and one-byte elements are neither added to it nor
  // read from it.
  ASSERT_TRUE(p.SetExtensionForTesting(0x1000, other, 4));
  const uint8_t ok[2] = {0x40, 1};
  const uint8_t* e2[] = {ok};
  EXPECT_FALSE(AddOneByteElements(&p, e2, lengths, 1));
  const uint8_t* found = nullptr;
  int length = 0;
  EXPECT_FALSE(FindOneByteElement(p.Data(), p.TotalLength(), 1, &found, &length));
}

TEST(OneByteExtension, FindSkipsPaddingAndRefusesOverrunningElements) {
  // Block of 2 words: pad, pad, element id 4 (2 bytes), pad, element id 1 claiming 16 bytes.
  std::vector<uint8_t> bytes = {0x90, 98, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                0xBE, 0xDE, 0x00, 0x02, 0x00, 0x00, 0x40, 0x03, 0x00, 0x1F, 0xEE, 0xEE};
  const uint8_t* found = nullptr;
  int length = 0;
  // Zero padding bytes are skipped, so the element of id 4 is found at 12 + 4 + 2 = 18.
  ASSERT_TRUE(FindOneByteElement(bytes.data(), static_cast<int>(bytes.size()), 4, &found, &length));
  EXPECT_EQ(found, bytes.data() + 18);
  EXPECT_EQ(length, 2);
  // Id 1 at byte 21 claims 16 data bytes, but only 2 bytes of the block follow it, so it is not
  // found at all rather than cut short.
  EXPECT_FALSE(FindOneByteElement(bytes.data(), static_cast<int>(bytes.size()), 1, &found, &length));
  // An element that ends at the block's end is found; one a byte longer is
  // refused, though the datagram goes on past the block.
  std::vector<uint8_t> edge = {0x90, 98, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                               0xBE, 0xDE, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x12, 0xAA, 0xBB, 0xCC, 0xDD};
  // Here the 0x12 at byte 20 is id 1 with 3 data bytes, so the element ends at byte 23, the
  // block's last byte.
  ASSERT_TRUE(FindOneByteElement(edge.data(), static_cast<int>(edge.size()), 1, &found, &length));
  EXPECT_EQ(found, edge.data() + 20);
  EXPECT_EQ(length, 4);
  edge[20] = 0x13;  // four data bytes: one past the block
  EXPECT_FALSE(FindOneByteElement(edge.data(), static_cast<int>(edge.size()), 1, &found, &length));
  // The block's length word past the datagram.
  bytes[15] = 0x40;
  // An L of 0x40 words puts the block's end 256 bytes past its start, far beyond the 24-byte
  // datagram.
  EXPECT_FALSE(FindOneByteElement(bytes.data(), static_cast<int>(bytes.size()), 4, &found, &length));
  // No extension bit, or too short for the fixed header.
  bytes[15] = 0x02;
  bytes[0] = 0x80;
  EXPECT_FALSE(FindOneByteElement(bytes.data(), static_cast<int>(bytes.size()), 4, &found, &length));
  // Eleven bytes cannot hold the 12-byte fixed header.
  EXPECT_FALSE(FindOneByteElement(bytes.data(), 11, 4, &found, &length));
}

// Contributing sources lie between the fixed header and the extension: the
// block starts 4 bytes later for each one the CSRC count names.
TEST(OneByteExtension, FindLooksBehindTheContributingSources) {
  // Counts of 1, 2 and 15 put the block 16, 20 and 72 bytes from the start, the last being the
  // largest count the 4-bit field holds.
  for (int csrcs : {1, 2, 15}) {
    SCOPED_TRACE(csrcs);
    std::vector<uint8_t> bytes = {static_cast<uint8_t>(0x90 | csrcs), 98, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0};
    // Sources that read as a 0xBEDE block would be found if they were skipped
    // wrongly: an element of id 4 right behind a profile-like word.
    for (int i = 0; i < csrcs; ++i) bytes.insert(bytes.end(), {0xBE, 0xDE, 0x00, 0x01});
    const size_t block = bytes.size();
    bytes.insert(bytes.end(), {0xBE, 0xDE, 0x00, 0x01, 0x10, 0xAB, 0x40, 0x07, 0x55});  // + payload
    const uint8_t* found = nullptr;
    int length = 0;
    ASSERT_TRUE(FindOneByteElement(bytes.data(), static_cast<int>(bytes.size()), 4, &found, &length));
    // In the block, 0x10 0xAB is id 1 with one data byte at block + 4, and 0x40 0x07 is id 4 at
    // block + 6; the 0x55 is payload.
    EXPECT_EQ(found, bytes.data() + block + 6);
    EXPECT_EQ(length, 2);
    ASSERT_TRUE(FindOneByteElementOfLength(bytes.data(), static_cast<int>(bytes.size()), 1, 2, &found));
    EXPECT_EQ(found, bytes.data() + block + 4);
    // The block's header cut off by the end of the datagram.
    EXPECT_FALSE(FindOneByteElement(bytes.data(), static_cast<int>(block) + 3, 4, &found, &length));
  }
  // The same with a packet built with sources: what is added is found.
  CVseRtpPacket p;
  const uint8_t payload[] = {7, 7};
  p.SetPayload(payload, 2);
  // Each call that goes past the current count moves the payload back 4 bytes per new entry. The
  // sources are added before the extension, the only order the packet accepts.
  ASSERT_TRUE(p.set_contrib_source_for_testing(0, 0x01020304u));
  ASSERT_TRUE(p.set_contrib_source_for_testing(1, 0x05060708u));
  const uint8_t level[2] = {0x40, 0x03};
  const uint8_t* e[] = {level};
  const int l[] = {2};
  ASSERT_TRUE(AddOneByteElements(&p, e, l, 1));
  const uint8_t* found = nullptr;
  ASSERT_TRUE(FindOneByteElementOfLength(p.Data(), p.TotalLength(), 4, 2, &found));
  // 12 fixed bytes, 8 for the two sources, then 4 for the profile and length word.
  EXPECT_EQ(found, p.Data() + 12 + 8 + 4);
  EXPECT_EQ(found[1], 0x03);
}

// The readings the fake sources return; each test sets them before it calls Now().
int64_t g_unix_us = 0;
uint64_t g_tick_ms = 0;
int64_t FakeUnixMicros() { return g_unix_us; }
uint64_t FakeTickMs() { return g_tick_ms; }

TEST(WallClock, FollowsTheTickFromTheFirstReading) {
  g_unix_us = 1'700'000'000'999'500;  // .999500 s
  g_tick_ms = 0xFFFFFFF0ull;          // near a 32-bit wrap
  // The clock takes both time sources as functions, so the test controls both.
  CWallClock clock(FakeUnixMicros, FakeTickMs);
  int64_t s = 0;
  int32_t us = 0;
  clock.Now(&s, &us);
  EXPECT_EQ(s, 1'700'000'000);
  EXPECT_EQ(us, 999'500);
  g_unix_us = 0;  // a later change of the system time is not followed
  g_tick_ms += 20;  // past 2^32: no jump back
  clock.Now(&s, &us);
  // Only the 20 ms the tick moved is added: .999500 s + 20 ms is 1.019500 s, so the seconds go up
  // by one and 19,500 microseconds remain.
  EXPECT_EQ(s, 1'700'000'001);
  EXPECT_EQ(us, 19'500);
}

TEST(WallClock, NtpFraction) {
  // The fraction is the microseconds scaled to 2^32 per second and truncated: 500,000 gives 2^31,
  // and 999,999 gives 4,294,963,001.03, cut to 4,294,963,001.
  EXPECT_EQ(NtpFraction(0), 0u);
  EXPECT_EQ(NtpFraction(500000), 0x80000000u);
  EXPECT_EQ(NtpFraction(999999), 4294963001u);  // below 2^32
}

}  // namespace
