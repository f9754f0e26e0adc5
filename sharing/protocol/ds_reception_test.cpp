/*
 * Exercises ReadDsReception on hand-made wire bytes from ds_bytes_testlib and on DsData messages
 * serialized here, checking event kinds, their order and the records they carry. Receive adapts a
 * string to the reader's pointer and size. Kinds reduces a result to its kinds so whole lists can
 * be compared. Serialize fails the test if protobuf cannot serialize. The later tests feed
 * oversized, malformed and out-of-range input and check that the message is refused whole before
 * parsing or that entries are dropped one by one.
 */
#include "sharing/protocol/ds_reception.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "dsdef.pb.h"
#include "sharing/protocol/ds_bytes_testlib.h"
#include "sharing/protocol/ds_limits.h"

namespace {

using ds_test::Header;
using ds_test::Hex;
using Kind = DsReceivedEvent::Kind;

// type_out is left null, so these tests check only events. web selects the path that returns the
// bytes unparsed.
std::vector<DsReceivedEvent> Receive(const std::string& bytes, bool web = false) {
  return ReadDsReception(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), web);
}

std::vector<Kind> Kinds(const std::vector<DsReceivedEvent>& events) {
  std::vector<Kind> kinds;
  for (const auto& event : events) kinds.push_back(event.kind);
  return kinds;
}

// EXPECT rather than ASSERT, because gtest's ASSERT macros need a void function. A failure is
// recorded and the test goes on.
std::string Serialize(const DsData& message) {
  std::string bytes;
  EXPECT_TRUE(message.SerializeToString(&bytes));
  return bytes;
}

// code (field 10) ahead of a header.
std::string WithCode(unsigned char code, unsigned char type) { return Hex("50") + char(code) + Header(type); }

// Each case must give exactly one event. The expected 2 and 4 are the joined and ended statuses
// the header lists. Error cases must also carry code_type 50.
TEST(DsReceptionTest, SessionAnswersBecomeStatusOrError) {
  struct Case {
    std::string bytes;
    Kind kind;
    int32_t value;
  };
  const Case cases[] = {
      {Header(10), Kind::kStatus, 2},       // START, code 0
      {Header(30), Kind::kStatus, 2},       // JOIN, code 0
      {WithCode(20, 10), Kind::kError, 20}, // START refused: invalid token
      {WithCode(40, 30), Kind::kError, 40},
      {WithCode(80, 120), Kind::kStatus, 4},  // the meeting ended
      {WithCode(30, 120), Kind::kError, 30},
      {WithCode(0, 120), Kind::kError, 0},   // a disconnect that is no meeting end
      {Header(20), Kind::kStatus, 4},       // STOP
      {WithCode(10, 40), Kind::kStatus, 4}, // LEAVE, whatever the code
      {WithCode(10, 50), Kind::kError, 10}, // any other type with a code
  };
  // SCOPED_TRACE stamps the case index on any failure inside the loop, so a broken row can be
  // found.
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(testing::Message() << "case " << i);
    const Case& c = cases[i];
    const auto events = Receive(c.bytes);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].kind, c.kind);
    EXPECT_EQ(events[0].value, c.value);
    if (c.kind == Kind::kError) {
      EXPECT_EQ(events[0].code_type, 50);
    }
  }
}

// The disconnect is read as an error even with the web flag set, because the session-answer switch
// runs before the web branch.
TEST(DsReceptionTest, WebAttendeesGetSessionAnswersParsedToo) {
  const auto events = Receive(WithCode(30, 120), true);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].kind, Kind::kError);
}

// A non-zero code is checked before any part is read, so the command field carried here never
// reaches ReadParts.
TEST(DsReceptionTest, CommandWithACodeIsDroppedSilently) {
  EXPECT_TRUE(Receive(WithCode(60, 110) + ds_test::kCommandField).empty());
}

// These types have code 0 and no parts, so ReadParts finds nothing. Zero bytes likewise give no
// event.
TEST(DsReceptionTest, MessagesWithoutPayloadGiveNothing) {
  EXPECT_TRUE(Receive(Header(5)).empty());    // keep-alive
  EXPECT_TRUE(Receive(Header(90)).empty());   // keyframe request
  EXPECT_TRUE(Receive(std::string()).empty());
}

// Checks the field-by-field conversion. With MonitorCount 2, the next monitor slot must stay zero,
// and the second name shows UTF-8 is decoded into UTF-16.
TEST(DsReceptionTest, SharingInfoFromGoldenBytes) {
  const auto events = Receive(Header(70) + ds_test::kSharingInfoField);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kSharingInfo});
  const SharingInfo& info = *events[0].sharing_info;
  EXPECT_EQ(info.CaptureMode, 1);
  EXPECT_EQ(info.IsDesktopSharing, 1);
  EXPECT_EQ(info.BlockWidth, 0);
  EXPECT_EQ(info.ApplicationCount, 0);
  EXPECT_EQ(info.SharedRect.left, -1920);
  EXPECT_EQ(info.SharedRect.right, 1920);
  EXPECT_EQ(info.SharedRect.bottom, 1080);
  ASSERT_EQ(info.MonitorCount, 2);
  EXPECT_EQ(info.Monitors[0].MonitorId, 1);
  EXPECT_EQ(std::u16string(info.Monitors[0].Name), u"Left");
  EXPECT_EQ(info.Monitors[0].Rect.left, -1920);
  EXPECT_EQ(info.Monitors[0].Rect.right, 0);
  EXPECT_EQ(info.Monitors[0].BitsPerPixel, 32);
  EXPECT_EQ(info.Monitors[0].BackgroundColor, 0xFFFFFFFFu);
  EXPECT_EQ(std::u16string(info.Monitors[1].Name), u"\u00C9cran");  // UTF-8 decoded
  EXPECT_EQ(info.Monitors[1].Rect.right, 1920);
  EXPECT_EQ(info.Monitors[2].MonitorId, 0);
}

// The second entry's PduId shows the full 32-bit range survives. A slot absent on the wire stays
// untyped with null data.
TEST(DsReceptionTest, CachesFromGoldenBytes) {
  const auto events = Receive(Header(50) + ds_test::kCachesFields);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kCaches});
  ASSERT_EQ(events[0].caches.size(), 2u);
  const CCacheEntry& jpeg = *events[0].caches[0];
  EXPECT_EQ(jpeg.Index, 21u);
  EXPECT_EQ(jpeg.PduId, 7u);
  EXPECT_EQ(jpeg.Slots[0].Type, DS_CACHE_JPEG);
  ASSERT_EQ(jpeg.Slots[0].Size, 4u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(jpeg.Slots[0].Data), 4), "\xFF\xD8\xFF\xD9");
  EXPECT_EQ(jpeg.Slots[1].Type, 0);
  EXPECT_EQ(jpeg.Slots[1].Data, nullptr);
  const CCacheEntry& two = *events[0].caches[1];
  EXPECT_EQ(two.PduId, 0xFFFFFFFFu);
  EXPECT_EQ(two.Slots[0].Type, DS_CACHE_PNG);
  EXPECT_EQ(two.Slots[1].Type, DS_CACHE_DATA);
  ASSERT_EQ(two.Slots[1].Size, 2u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(two.Slots[1].Data), 2), "ab");
}

// X of -5 shows negative mouse coordinates pass through unchanged.
TEST(DsReceptionTest, MouseInfoFromGoldenBytes) {
  const auto events = Receive(Header(80) + ds_test::kMouseInfoField);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kMouseInfo});
  const CMouseEntry& mouse = *events[0].mouse;
  EXPECT_EQ(mouse.MonitorId, 1);
  EXPECT_EQ(mouse.X, -5);
  EXPECT_EQ(mouse.Y, 10);
  EXPECT_EQ(mouse.Width, 32);
  EXPECT_EQ(mouse.Height, 32);
  EXPECT_EQ(mouse.HotspotX, 3);
  EXPECT_EQ(mouse.HotspotY, 4);
  EXPECT_EQ(mouse.CacheIndex, 2u);
  EXPECT_EQ(mouse.CachePduId, 11u);
}

// blocks serves both kinds. The second message, of another type, lands in kRequestCaches, and its
// rectangle keeps a negative left.
TEST(DsReceptionTest, BlocksFromGoldenBytesAndCacheRequestsByType) {
  auto events = Receive(Header(60) + ds_test::kBlockField);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kBlocks});
  const CKeyframeEntry& block = *events[0].blocks[0];
  EXPECT_EQ(block.Index, 0u);
  EXPECT_EQ(block.PduId, 9u);
  EXPECT_EQ(block.MonitorId, 2u);
  EXPECT_EQ(block.Position, 20304u);
  EXPECT_EQ(block.CacheIndex, 21u);
  EXPECT_EQ(block.CachePduId, 7u);
  EXPECT_EQ(block.Rect.left, 384);
  EXPECT_EQ(block.Rect.top, 256);
  EXPECT_EQ(block.Rect.right, 512);
  EXPECT_EQ(block.Rect.bottom, 384);

  events = Receive(Header(100) + ds_test::kCursorRequestField);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kRequestCaches});
  EXPECT_EQ(events[0].blocks[0]->Position, 0u);
  EXPECT_EQ(events[0].blocks[0]->Rect.left, -5);
  EXPECT_EQ(events[0].blocks[0]->Rect.right, 27);
}

// Besides the negative coordinates, the roster ids decode to UTF-16 and all point, mouse and key
// values arrive intact.
TEST(DsReceptionTest, CommandFromGoldenBytesKeepsNegativeCoordinates) {
  const auto events = Receive(Header(110) + ds_test::kCommandField);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kCommand});
  const DSCommandRecord& command = *events[0].command;
  EXPECT_EQ(command.Type, 100);
  EXPECT_EQ(std::u16string(command.SrcRosterId), u"alice");
  EXPECT_EQ(std::u16string(command.DstRosterId), u"bob");
  EXPECT_EQ(command.MouseType, 0x201);
  EXPECT_EQ(command.MouseMonitorId, 1);
  EXPECT_EQ(command.MouseX, -3);
  EXPECT_EQ(command.MouseY, 7);
  EXPECT_EQ(command.MouseWParam, 120);
  EXPECT_EQ(command.KeyType, 0x100);
  EXPECT_EQ(command.KeyWParam, 0x41);
  EXPECT_EQ(command.KeyLParam, 0x001E0001);
  EXPECT_EQ(command.AnnotationColor, 0xFF0000FFu);
  EXPECT_EQ(command.AnnotationWeight, 3);
  ASSERT_EQ(command.PointCount, 2u);
  EXPECT_EQ(command.Points[0].x, -1);
  EXPECT_EQ(command.Points[1].y, -4);
}

TEST(DsReceptionTest, PartsReachTheEngineInFixedOrderWhateverTheWireOrder) {
  // Fields in reverse order on the wire; a parser keeps them all.
  const std::string bytes = Header(60) + ds_test::kCommandField + ds_test::kBlockField +
                            ds_test::kMouseInfoField + ds_test::kCachesFields + ds_test::kSharingInfoField;
  // The wire carries the parts in reverse order, yet the events arrive in ReadParts' fixed order.
  EXPECT_EQ(Kinds(Receive(bytes)), (std::vector<Kind>{Kind::kSharingInfo, Kind::kCaches, Kind::kMouseInfo,
                                                      Kind::kBlocks, Kind::kCommand}));
  // A cache request's answer: the caches first, then the request path.
  EXPECT_EQ(Kinds(Receive(Header(100) + ds_test::kCursorRequestField + ds_test::kCachesFields)),
            (std::vector<Kind>{Kind::kCaches, Kind::kRequestCaches}));
}

// The copy must match the input byte for byte, not a re-serialized message.
TEST(DsReceptionTest, WebAttendeeGetsTheWholeMessageUnparsed) {
  const std::string bytes = Header(110) + ds_test::kCommandField;
  const auto events = Receive(bytes, true);
  ASSERT_EQ(Kinds(events), std::vector<Kind>{Kind::kWebBinary});
  ASSERT_EQ(events[0].web_binary->length(), bytes.size());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(events[0].web_binary->data()), bytes.size()), bytes);
}

// Worked example: monitor 0x100000005 keeps its low 32 bits, giving 5. x is -1 and width
// 0xFFFFFFFF is -1 as int32, so right = -1 + -1 = -2.
TEST(DsReceptionTest, ValuesAreReadAsTheirLow32Bits) {
  DsData message;
  message.set_type(DS_DATA_CREATE_BLOCKS);
  DsBlock* block = message.add_blocks();
  block->set_monitor_id(0x100000005ull);
  block->set_pdu_id(0xFFFFFFFFull);
  block->mutable_rect()->set_x(-1);
  block->mutable_rect()->set_width(0xFFFFFFFFull);  // x + width wraps as the record's int32 does
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].blocks[0]->MonitorId, 5u);
  EXPECT_EQ(events[0].blocks[0]->PduId, 0xFFFFFFFFu);
  EXPECT_EQ(events[0].blocks[0]->Rect.left, -1);
  EXPECT_EQ(events[0].blocks[0]->Rect.right, -2);
}

// Hostile or broken senders.

TEST(DsReceptionTest, BytesThatAreNoMessageAreDropped) {
  // Each input must give nothing without crashing: garbage bytes, text, a message cut short, and a
  // null pointer with a non-zero size.
  EXPECT_TRUE(Receive(Hex("FF FF FF FF")).empty());
  EXPECT_TRUE(Receive("not a message at all").empty());
  const std::string whole = Header(50) + ds_test::kCachesFields;
  // Cutting the tail off a valid message breaks its last length-delimited field, so the whole
  // message is refused.
  EXPECT_TRUE(Receive(whole.substr(0, whole.size() - 3)).empty());  // cut short
  EXPECT_TRUE(ReadDsReception(nullptr, 12, false).empty());
}

TEST(DsReceptionTest, MessagesOfTooManyTinyPartsAreRefusedBeforeParsing) {
  // 100,000 embedded parts are taken (a block with its rectangle counts
  // two); one more and the message is refused whole.
  std::string blocks;
  // 50,000 blocks, each with a rectangle, make exactly 100,000 parts, the most taken. The 3-byte
  // block appended below raises it to one more part.
  for (int i = 0; i < 50000; ++i) blocks += Hex("82 05 03 B2 04 00");  // block { rect {} }
  auto events = Receive(Header(60) + blocks);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].blocks.size(), 50000u);
  // The refusal is whole: the 50,000 valid blocks before the extra part are not delivered either.
  EXPECT_TRUE(Receive(Header(60) + blocks + Hex("82 05 00")).empty());

  // Points deep inside a command count as well, against what a command may
  // carry: its annotation and the points to be kept, and a few more.
  DsData message;
  message.set_type(DS_DATA_COMMAND);
  DsAnnotationEvent* annotation = message.mutable_command()->mutable_annotation_event();
  // Counting from 2 leaves room for the command and its annotation, so the message lands exactly
  // on kDsCommandBound.parts. The reader still keeps only 10,000 of those points.
  for (uint64_t i = 2; i < kDsCommandBound.parts; ++i) annotation->add_points();
  events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].command->PointCount, 10000u);
  annotation->add_points();
  // One added point puts the message over its type's part bound, so nothing is returned.
  EXPECT_TRUE(Receive(Serialize(message)).empty());
}

// Each type is held to what it may carry before it is parsed: its bytes,
// its parts and its fields; the fields the schema does not know are few or
// the message is refused (the parser would keep each), and those taken are
// not kept.
TEST(DsReceptionTest, MessagesAreHeldToWhatTheirTypeCarriesBeforeParsing) {
  // Each check pairs a message exactly at a bound with one just past it, so the bounds must be
  // inclusive.
  DsData info;
  info.set_type(DS_DATA_CREATE_SHARINGINFO);
  info.mutable_sharing_info()->add_monitors()->set_monitor_id(1);
  const std::string plain = Serialize(info);
  // Unknown fields (number 1000, a varint each) up to the bound, then one more.
  std::string unknown;
  // kDsMaxUnknownFields unknown fields are taken, and one more refuses the message.
  for (uint64_t i = 0; i < kDsMaxUnknownFields; ++i) unknown += Hex("C0 3E 01");
  ASSERT_EQ(Kinds(Receive(plain + unknown)), (std::vector<Kind>{Kind::kSharingInfo}));
  EXPECT_TRUE(Receive(plain + unknown + Hex("C0 3E 01")).empty());
  // Hidden one level down, inside the monitor, they count the same.
  DsData deep = info;
  DsMonitor* monitor = deep.mutable_sharing_info()->mutable_monitors(0);
  for (uint64_t i = 0; i < kDsMaxUnknownFields; ++i) {
    // Reflection places the unknown fields inside the nested monitor. The count must be the same
    // whether they are nested or at top level.
    monitor->GetReflection()->MutableUnknownFields(monitor)->AddVarint(1000, 1);
  }
  ASSERT_EQ(Kinds(Receive(Serialize(deep))), (std::vector<Kind>{Kind::kSharingInfo}));
  monitor->GetReflection()->MutableUnknownFields(monitor)->AddVarint(1000, 1);
  EXPECT_TRUE(Receive(Serialize(deep)).empty());
  // A sharing info padded past its type's bytes with a field it knows.
  DsData padded = info;
  // ds_id is a known field, so only the byte bound can refuse this: its text alone already equals
  // kDsSharingInfoBound.bytes.
  padded.set_ds_id(std::string(kDsSharingInfoBound.bytes, 'x'));
  EXPECT_TRUE(Receive(Serialize(padded)).empty());
  // The same bytes are a cache message's to carry.
  padded.set_type(DS_DATA_CREATE_CACHES);
  padded.clear_sharing_info();
  padded.add_caches()->set_index(21);
  EXPECT_EQ(Kinds(Receive(Serialize(padded))), (std::vector<Kind>{Kind::kCaches}));
  // A known field repeated over and over is fields, not parts.
  std::string repeated = plain;
  // The fields are added while the part count stays the same. Adding kDsMaxFieldsPerPart × (parts
  // + 1) fields to those already present goes past the fields bound.
  for (uint64_t i = 0; i < kDsMaxFieldsPerPart * (kDsSharingInfoBound.parts + 1); ++i) repeated += Hex("A0 01 46");
  EXPECT_TRUE(Receive(repeated).empty());
  // A header type carries no parts.
  DsData keyframe;
  // GET_KEYFRAME with one empty block is refused at the shape check, before ReadParts could make
  // it a blocks event.
  keyframe.set_type(DS_DATA_GET_KEYFRAME);
  keyframe.add_blocks();
  EXPECT_TRUE(Receive(Serialize(keyframe)).empty());
}

// Of 20 monitors, only the first 16 in wire order are kept. The slot after the last kept one stays
// zero, and no applications were sent.
TEST(DsReceptionTest, TwentyMonitorsAreCappedAtSixteen) {
  DsData message;
  message.set_type(DS_DATA_CREATE_SHARINGINFO);
  for (int i = 0; i < 20; ++i) message.mutable_sharing_info()->add_monitors()->set_monitor_id(i + 1);
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].sharing_info->MonitorCount, 16);
  EXPECT_EQ(events[0].sharing_info->Monitors[15].MonitorId, 16);
  EXPECT_EQ(events[0].sharing_info->Monitors[16].MonitorId, 0);
  EXPECT_EQ(events[0].sharing_info->ApplicationCount, 0);
}

// A claimed data_size of 1 << 40 with 3 bytes of data gives Size 3. A claimed 5000 with no data
// gives Size 0 and null Data, so a size never comes from the claim alone.
TEST(DsReceptionTest, CacheSizeNeverExceedsTheBytesCarried) {
  DsData message;
  message.set_type(DS_DATA_CREATE_CACHES);
  DsCache* cache = message.add_caches();
  cache->set_index(21);
  DsCacheData* longer = cache->add_cache_data();
  longer->set_type(DS_CACHE_JPEG);
  longer->set_data_size(1ull << 40);
  longer->set_data("abc");
  DsCacheData* none = cache->add_cache_data();
  none->set_type(DS_CACHE_PNG);
  none->set_data_size(5000);
  cache->add_cache_data()->set_data("third slot ignored");
  DsCache* untyped = message.add_caches();
  untyped->set_index(22);
  untyped->add_cache_data()->set_data("xy");
  untyped->mutable_cache_data(0)->set_data_size(2);
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  const CCacheEntry& entry = *events[0].caches[0];
  ASSERT_EQ(entry.Slots[0].Size, 3u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(entry.Slots[0].Data), 3), "abc");
  EXPECT_EQ(entry.Slots[1].Type, DS_CACHE_PNG);
  EXPECT_EQ(entry.Slots[1].Size, 0u);
  EXPECT_EQ(entry.Slots[1].Data, nullptr);
  // No type on the wire: an untyped slot, not the schema's first type.
  EXPECT_EQ(events[0].caches[1]->Slots[0].Type, 0);
  EXPECT_EQ(events[0].caches[1]->Slots[0].Size, 2u);
}

// Cache 4999 is kept while 5000 and 0xFFFFFFFF are dropped. Block 160000 is dropped ahead of
// 159999, which is still kept, showing the loop continues past a bad entry.
TEST(DsReceptionTest, CachesAndBlocksBeyondTheTablesAreDropped) {
  DsData message;
  message.set_type(DS_DATA_CREATE_BLOCKS);
  message.add_caches()->set_index(4999);
  message.add_caches()->set_index(5000);
  message.add_caches()->set_index(0xFFFFFFFFull);
  message.add_blocks()->set_index(160000);
  message.add_blocks()->set_index(159999);
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(Kinds(events), (std::vector<Kind>{Kind::kCaches, Kind::kBlocks}));
  ASSERT_EQ(events[0].caches.size(), 1u);
  EXPECT_EQ(events[0].caches[0]->Index, 4999u);
  ASSERT_EQ(events[1].blocks.size(), 1u);
  EXPECT_EQ(events[1].blocks[0]->Index, 159999u);

  DsData only_bad;
  only_bad.set_type(DS_DATA_CREATE_CACHES);
  only_bad.add_caches()->set_index(7000);
  // When every cache is dropped, the caches vector stays empty and ReadParts gives no event.
  EXPECT_TRUE(Receive(Serialize(only_bad)).empty());
}

// 10,001 points are sent and the first 10,000 are kept in order. The last kept point is (9999,
// -9999).
TEST(DsReceptionTest, AnnotationPointsAreCapped) {
  DsData message;
  message.set_type(DS_DATA_COMMAND);
  DsAnnotationEvent* annotation = message.mutable_command()->mutable_annotation_event();
  annotation->set_type(1);
  for (int i = 0; i < 10001; ++i) {
    DsPoint* point = annotation->add_points();
    point->set_x(i);
    point->set_y(-i);
  }
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  ASSERT_EQ(events[0].command->PointCount, 10000u);
  EXPECT_EQ(events[0].command->Points[9999].x, 9999);
  EXPECT_EQ(events[0].command->Points[9999].y, -9999);
}

// The malformed byte becomes U+FFFD. 300 characters are cut to 127 units. A command without an
// annotation or mouse event leaves Points null and MouseType 0.
TEST(DsReceptionTest, ReceivedTextIsDecodedAndBounded) {
  DsData message;
  message.set_type(DS_DATA_COMMAND);
  message.mutable_command()->set_src_roster_id("a\xFF" "b");             // malformed UTF-8
  message.mutable_command()->set_dst_roster_id(std::string(300, 'x'));  // longer than the field
  const auto events = Receive(Serialize(message));
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(std::u16string(events[0].command->SrcRosterId), u"a\uFFFDb");
  EXPECT_EQ(std::u16string(events[0].command->DstRosterId), std::u16string(127, u'x'));
  EXPECT_EQ(events[0].command->Points, nullptr);
  EXPECT_EQ(events[0].command->MouseType, 0);
}

}  // namespace
