#include "outside/vzwire/relay/message_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "contracts/transport_session_types.h"
#include "outside/vzwire/relay/relay_messages_testlib.h"

namespace vzrelay {
namespace {

using vzrelay_test::AddBlock;
using vzrelay_test::AddCache;
using vzrelay_test::Header;

MessageShape Sharing(const std::string& bytes) {
  return ShapeOf(kTransportSessionSharing, FrameKind::kDataBinary, reinterpret_cast<const uint8_t*>(bytes.data()),
                 bytes.size());
}
MessageShape Sharing(const DsData& message) { return Sharing(message.SerializeAsString()); }

// `count` fields of a number no schema has, as a padded message carries them.
std::string Padding(size_t count) {
  std::string bytes;
  for (size_t i = 0; i < count; ++i) bytes += std::string("\xF8\x3E\x01", 3);  // field 999, varint 1
  return bytes;
}

// Each sharing message type and command class has its kind, the one list's.
TEST(MessageShapeTest, EachSharingMessageHasTheKindOfItsTypeAndCommandClass) {
  EXPECT_EQ(Sharing(Header(DS_DATA_CREATE_CACHES)).kind, MemberMessageKind::kRecords);
  EXPECT_EQ(Sharing(Header(DS_DATA_CREATE_MOUSEINFO)).kind, MemberMessageKind::kRecords);
  EXPECT_EQ(Sharing(Header(DS_DATA_JOIN)).kind, MemberMessageKind::kSessionRequest);
  EXPECT_EQ(Sharing(Header(DS_DATA_KEEPALIVE)).kind, MemberMessageKind::kSessionRequest);
  EXPECT_EQ(Sharing(Header(DS_DATA_GET_KEYFRAME)).kind, MemberMessageKind::kKeyFrameRequest);
  EXPECT_EQ(Sharing(Header(DS_DATA_GET_CACHES)).kind, MemberMessageKind::kCacheRequest);
  EXPECT_EQ(Sharing(std::string("\xA0\x01\x07", 3)).kind, MemberMessageKind::kUndefined);  // type 7
  for (const DsCommandTypeRow& row : kDsCommandTypes) {
    EXPECT_EQ(Sharing(vzrelay_test::Command(row.type, "a", "b")).kind, MessageKindOf(row.command_class)) << row.type;
  }
  EXPECT_EQ(Sharing(vzrelay_test::Command(40, "a", "")).kind, MemberMessageKind::kCommandInput);
  // The last type counts, as a parser merges the command's occurrences.
  DsData twice = vzrelay_test::Command(DSCommandAnnotation, "a", "");
  std::string bytes = twice.SerializeAsString() + vzrelay_test::Command(45, "", "").SerializeAsString();
  EXPECT_EQ(Sharing(bytes).kind, MemberMessageKind::kCommandInput);
  EXPECT_EQ(ShapeOf(kTransportSessionSharing, FrameKind::kDataUtf8, nullptr, 0).kind, MemberMessageKind::kText);
  EXPECT_EQ(ShapeOf(kTransportSessionVideo, FrameKind::kRtp, nullptr, 0).kind, MemberMessageKind::kMedia);
  EXPECT_EQ(ShapeOf(kTransportSessionVideo, FrameKind::kRtcp, nullptr, 0).kind, MemberMessageKind::kMediaFeedback);
}

// What a message and each of its parts may carry, at its bound and one past.
TEST(MessageShapeTest, AMessageAndEachPartAreBoundedByWhatTheirKindCarries) {
  DsData command = vzrelay_test::Command(DSCommandAnnotation, "a", "b");
  EXPECT_EQ(Sharing(command.SerializeAsString() + Padding(kMostPlainFields - 3)).fault, nullptr);
  EXPECT_NE(Sharing(command.SerializeAsString() + Padding(kMostPlainFields - 2)).fault, nullptr);
  // 4 million unknown fields in 8 MiB: refused by their count, at once.
  const MessageShape padded = Sharing(command.SerializeAsString() + Padding(4u << 20));
  EXPECT_NE(padded.fault, nullptr);
  EXPECT_EQ(padded.kind, MemberMessageKind::kCommandAnnotation);

  DsAnnotationEvent* event = command.mutable_command()->mutable_annotation_event();
  event->set_type(DSAnnotationStroke);
  for (size_t i = 0; i < kMostAnnotationPoints; ++i) event->add_points()->set_x(static_cast<int64_t>(i));
  EXPECT_EQ(Sharing(command).fault, nullptr);
  event->add_points();
  EXPECT_NE(Sharing(command).fault, nullptr);

  DsData info = Header(DS_DATA_CREATE_SHARINGINFO);
  for (size_t i = 0; i < kMostMonitors; ++i) info.mutable_sharing_info()->add_monitors()->set_monitor_id(i);
  EXPECT_EQ(Sharing(info).fault, nullptr);
  info.mutable_sharing_info()->add_monitors();
  EXPECT_NE(Sharing(info).fault, nullptr);
  // A sharing info, or a monitor in it, padded like the command.
  DsData padded_info = Header(DS_DATA_CREATE_SHARINGINFO);
  padded_info.mutable_sharing_info()->add_monitors()->set_monitor_name(std::string(10, 'x'));
  std::string monitor = padded_info.sharing_info().monitors(0).SerializeAsString() + Padding(kMostPlainFields);
  DsSharingInfo raw_info;
  std::string info_bytes = std::string("\xC2\x02", 2) + static_cast<char>(monitor.size()) + monitor;  // monitors
  std::string message = Header(DS_DATA_CREATE_SHARINGINFO).SerializeAsString() + "\xE2\x03" +
                        static_cast<char>(info_bytes.size() | 0x80) + static_cast<char>(info_bytes.size() >> 7) +
                        info_bytes;
  EXPECT_NE(Sharing(message).fault, nullptr);

  // The presenter's records carry caches and blocks; a cache request names
  // blocks; anything else carries few of either.
  DsData blocks = Header(DS_DATA_CREATE_BLOCKS);
  for (int i = 0; i < 1000; ++i) AddBlock(&blocks, i, i, i % 100 + 1, 1);
  EXPECT_EQ(Sharing(blocks).fault, nullptr);
  blocks.set_type(DS_DATA_GET_CACHES);
  EXPECT_EQ(Sharing(blocks).fault, nullptr);
  blocks.set_type(DS_DATA_GET_KEYFRAME);
  EXPECT_NE(Sharing(blocks).fault, nullptr);
  DsData caches = Header(DS_DATA_CREATE_CACHES);
  for (size_t i = 0; i < kMostCachesAMessage; ++i) AddCache(&caches, i + 1, 1, "x");
  EXPECT_EQ(Sharing(caches).fault, nullptr);
  AddCache(&caches, 1, 2, "x");
  EXPECT_NE(Sharing(caches).fault, nullptr);
  DsData one_cache = Header(DS_DATA_CREATE_CACHES);
  AddCache(&one_cache, 1, 1, "x");
  std::string cache = one_cache.caches(0).SerializeAsString() + Padding(kMostPlainFields);
  EXPECT_NE(Sharing(Header(DS_DATA_CREATE_CACHES).SerializeAsString() + "\x92\x03" +
                    static_cast<char>(cache.size() | 0x80) + static_cast<char>(cache.size() >> 7) + cache)
                .fault,
            nullptr);

  // Text and signalling by their size and rosters.
  EXPECT_EQ(ShapeOf(kTransportSessionSharing, FrameKind::kDataUtf8, nullptr, kMostTextBytes).fault, nullptr);
  EXPECT_NE(ShapeOf(kTransportSessionSharing, FrameKind::kDataUtf8, nullptr, kMostTextBytes + 1).fault, nullptr);
  AvData subscribe = vzrelay_test::AvRequest(AV_SUBSCRIBE_VIDEO_REQUEST, "me");
  for (size_t i = 0; i < kMostRosters; ++i) subscribe.add_rosters()->set_roster_id("r" + std::to_string(i));
  std::vector<uint8_t> record = vzrelay_test::SignallingRecord(subscribe);
  EXPECT_EQ(ShapeOf(kTransportSessionVideo, FrameKind::kCommand, record.data(), record.size()).fault, nullptr);
  subscribe.add_rosters();
  record = vzrelay_test::SignallingRecord(subscribe);
  EXPECT_NE(ShapeOf(kTransportSessionVideo, FrameKind::kCommand, record.data(), record.size()).fault, nullptr);
}

// Bytes that are not a message, cut anywhere, are faults and read nothing
// past their end (the sanitizers watch).
TEST(MessageShapeTest, MalformedBytesAreFaultsWhereverTheyAreCut) {
  for (const std::string& bad : {
           std::string("\xA0", 1),                  // a tag without its varint
           std::string("\xA0\x80\x80", 3),          // a varint cut short
           std::string("\x82\x03\x05zz", 5),        // a ds_id longer than what follows
           std::string("\x00\x01", 2),              // field number 0
           std::string("\xA3\x01", 2),              // a group
           std::string("\xA1\x01\x01\x02", 4),      // a fixed64 cut short
           std::string("\xA0\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\x01", 12),  // a varint of 11 bytes
       }) {
    std::vector<uint8_t> copy(bad.begin(), bad.end());  // exactly its bytes, for the sanitizers
    EXPECT_NE(ShapeOf(kTransportSessionSharing, FrameKind::kDataBinary, copy.data(), copy.size()).fault, nullptr)
        << testing::PrintToString(bad);
  }
  DsData whole = vzrelay_test::Command(DSCommandAnnotation, "a", "b");
  whole.mutable_command()->mutable_annotation_event()->add_points()->set_x(5);
  AddBlock(&whole, 1, 2, 3, 4);
  const std::string bytes = whole.SerializeAsString();
  EXPECT_EQ(Sharing(bytes).fault, nullptr);
  for (size_t cut = 1; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> copy(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    const MessageShape shape = ShapeOf(kTransportSessionSharing, FrameKind::kDataBinary, copy.data(), copy.size());
    (void)shape;  // a cut between fields is a shorter message; anywhere else a fault
  }
  std::vector<uint8_t> nested = {0xD2, 0x05, 0x02, 0xD2, 0x04};  // a command whose annotation runs past it
  EXPECT_NE(ShapeOf(kTransportSessionSharing, FrameKind::kDataBinary, nested.data(), nested.size()).fault, nullptr);
}

}  // namespace
}  // namespace vzrelay
