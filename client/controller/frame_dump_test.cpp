/*
 * Tests the frame dump end to end: a CFrameDump writes a file in a scratch folder, and
 * FrameDumpReader or ReadFrameDump read it back. The cases cover the sequence and changed
 * rectangle of each update and which monitors are taken. They also cover following a file replaced
 * for a new frame size, rectangle bounds, refusing malformed files with the expected why text, and
 * a reader running beside a writer thread.
 */
#include "client/controller/frame_dump.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "client/controller/frame_dump_reader.h"
#include "platform/scoped_test_folder_testlib.h"

namespace {

MonitorInfo Monitor(int32_t id, int width, int height) {
  MonitorInfo info{};
  info.MonitorId = id;
  // Rect starts at x = 100, so only its sides matter, and the rectangles passed to Updated are in
  // frame coordinates starting at 0.
  info.Rect = VzRect{100, 0, 100 + width, height};
  info.BitsPerPixel = 32;
  return info;
}

std::vector<uint8_t> Pixels(int width, int height, uint8_t seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // Bytes vary with position and seed, so a row written to the wrong place or taken from the wrong
  // buffer shows up in a comparison.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 31 + seed);
  return pixels;
}

void WriteBytes(const std::string& path, const void* bytes, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  // ASSERT_NE in a void helper returns only from the helper; the calling test goes on.
  ASSERT_NE(file, nullptr);
  std::fwrite(bytes, 1, size, file);
  std::fclose(file);
}

class FrameDumpTest : public ::testing::Test {
 protected:
  vz::ScopedTestFolder folder_;
  std::string path_ = folder_.path() + "/frame.vzfd";
};

// The first update writes the whole frame; each later one writes only its
// rectangle, at once and with the next sequence number, however close it
// follows the last.
TEST_F(FrameDumpTest, EachUpdateWritesItsRectangleAtOnceWithTheNextSequence) {
  CFrameDump dump(path_);
  MonitorInfo first = Monitor(1, 6, 3);
  std::vector<uint8_t> pixels = Pixels(6, 3, 1);
  dump.Shared(&first, pixels.data());
  DumpedFrame frame;
  std::string why;
  // Shared maps nothing, so until the first Updated there is no file at the path.
  EXPECT_FALSE(ReadFrameDump(path_, &frame, &why)) << "nothing is written before the first update";

  VzRect corner{0, 0, 1, 1};
  // Although only one pixel is named, whole_due_ set by Shared makes this update write the whole
  // 6x3 frame.
  dump.Updated(&first, &corner, 1000000);
  ASSERT_TRUE(ReadFrameDump(path_, &frame, &why)) << why;
  EXPECT_EQ(frame.header.width, 6u);
  EXPECT_EQ(frame.header.height, 3u);
  EXPECT_EQ(frame.header.sequence, 1u);
  EXPECT_EQ(frame.header.written_us, 1000000u);
  EXPECT_EQ(frame.bgra, pixels) << "the first update writes the whole frame";

  const std::vector<uint8_t> written = pixels;
  std::vector<uint8_t> expected = pixels;
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] ^= 0xFF;  // the whole frame changes ...
  VzRect changed{2, 1, 5, 3};                                      // ... but only this is told
  // Rows 1 and 2, columns 2 to 4, start at element (y*6+2)*4 and run 12 bytes each from the
  // flipped buffer; the rest keeps the first update's bytes.
  for (int y = 1; y < 3; ++y)
    std::memcpy(&expected[(y * 6 + 2) * 4], &pixels[(y * 6 + 2) * 4], 3 * 4);
  dump.Updated(&first, &changed, 1000001);
  ASSERT_TRUE(ReadFrameDump(path_, &frame, &why)) << why;
  EXPECT_EQ(frame.header.sequence, 2u);
  EXPECT_EQ(frame.header.written_us, 1000001u);
  EXPECT_EQ(frame.header.changed_left, 2u);
  EXPECT_EQ(frame.header.changed_top, 1u);
  EXPECT_EQ(frame.header.changed_right, 5u);
  EXPECT_EQ(frame.header.changed_bottom, 3u);
  EXPECT_EQ(frame.bgra, expected) << "the update's rectangle, and nothing else, is written";

  // A rectangle reaching past the frame is cut to it.
  VzRect past{4, -2, 90, 1};
  // {4, -2, 90, 1} is cut to {4, 0, 6, 1}.
  dump.Updated(&first, &past, 1000002);
  ASSERT_TRUE(ReadFrameDump(path_, &frame, &why)) << why;
  EXPECT_EQ(frame.header.sequence, 3u);
  EXPECT_EQ(frame.header.changed_right, 6u);
  EXPECT_EQ(frame.header.changed_top, 0u);

  // After the unshare the pixels are no longer read.
  dump.Unshared(&first);
  // Unshared cleared pixels_, so this update returns before Open and the sequence stays 3.
  dump.Updated(&first, nullptr, 9000000);
  ASSERT_TRUE(ReadFrameDump(path_, &frame, &why));
  EXPECT_EQ(frame.header.sequence, 3u);
}

TEST_F(FrameDumpTest, OnlyTheFirstSharedMonitorIsWritten) {
  CFrameDump dump(path_);
  MonitorInfo first = Monitor(1, 4, 2), second = Monitor(2, 8, 8);
  std::vector<uint8_t> a = Pixels(4, 2, 3), b = Pixels(8, 8, 9);
  dump.Shared(&first, a.data());
  // The second Shared is ignored because a buffer is already held for monitor 1.
  dump.Shared(&second, b.data());
  dump.Updated(&second, nullptr, 5000000);
  DumpedFrame frame;
  std::string why;
  // There is no file yet, because the update for monitor 2 was dropped on its id.
  EXPECT_FALSE(ReadFrameDump(path_, &frame, &why));
  dump.Updated(&first, nullptr, 5000000);
  ASSERT_TRUE(ReadFrameDump(path_, &frame, &why));
  EXPECT_EQ(frame.header.width, 4u);
  EXPECT_EQ(frame.bgra, a);
}

TEST_F(FrameDumpTest, OffWithoutAPathAndForMonitorsOfNoOrHugeSize) {
  CFrameDump off{std::string()};
  EXPECT_FALSE(off.enabled());
  std::vector<uint8_t> pixels = Pixels(4, 4, 0);
  // Width 0, height -2 and width 16385 are each refused in Shared, so no update creates a file.
  for (const MonitorInfo& monitor : {Monitor(1, 0, 4), Monitor(1, 4, -2), Monitor(1, 16385, 1)}) {
    CFrameDump dump(path_);
    dump.Shared(&monitor, pixels.data());
    dump.Updated(&monitor, nullptr, 1000000);
    DumpedFrame frame;
    std::string why;
    EXPECT_FALSE(ReadFrameDump(path_, &frame, &why))
        << "monitor of " << monitor.Rect.right - monitor.Rect.left << " x " << monitor.Rect.bottom;
  }
  CFrameDump dump(path_);
  dump.Shared(nullptr, pixels.data());
  dump.Updated(nullptr, nullptr, 1000000);
}

// The next session shares a monitor of another size: a new file takes the
// old one's place, and a reader that had the old one follows.
TEST_F(FrameDumpTest, AFrameOfAnotherSizeGetsANewFileThatAReaderFollows) {
  CFrameDump dump(path_);
  MonitorInfo first = Monitor(1, 4, 2);
  std::vector<uint8_t> a = Pixels(4, 2, 3);
  dump.Shared(&first, a.data());
  dump.Updated(&first, nullptr, 1000);
  FrameDumpReader reader(path_);
  FrameDumpHeader header{};
  std::string why;
  ASSERT_TRUE(reader.Header(&header, &why)) << why;
  EXPECT_EQ(header.width, 4u);
  // Forget clears the buffer, so monitor 2, of another size, is taken next; Open then finds the
  // 4x2 header does not match and makes a new file.
  dump.Forget();

  MonitorInfo second = Monitor(2, 3, 5);
  std::vector<uint8_t> b = Pixels(3, 5, 9);
  dump.Shared(&second, b.data());
  dump.Updated(&second, nullptr, 2000);
  std::vector<uint8_t> rect;
  // The reader still holds the 4x2 mapping, where a 3x5 rectangle lies outside, so this passes
  // only when Map sees the path now names another file.
  ASSERT_TRUE(reader.ReadRect(0, 0, 3, 5, &rect, &header, &why)) << why;
  EXPECT_EQ(header.width, 3u);
  EXPECT_EQ(header.height, 5u);
  EXPECT_EQ(rect, b);
}

TEST_F(FrameDumpTest, ARectangleIsReadInPlaceAndOnlyInsideTheFrame) {
  CFrameDump dump(path_);
  MonitorInfo monitor = Monitor(1, 5, 4);
  std::vector<uint8_t> pixels = Pixels(5, 4, 7);
  dump.Shared(&monitor, pixels.data());
  dump.Updated(&monitor, nullptr, 1000000);
  FrameDumpReader reader(path_);
  FrameDumpHeader header{};
  std::string why;
  std::vector<uint8_t> rect;
  ASSERT_TRUE(reader.ReadRect(3, 2, 2, 2, &rect, &header, &why)) << why;
  ASSERT_EQ(rect.size(), 16u);
  for (int row = 0; row < 2; ++row) {
    // Row offsets ((2 + row) * 5 + 3) * 4 are 52 and then 72 bytes; each row is 2 pixels, or 8
    // bytes.
    EXPECT_EQ(0, std::memcmp(rect.data() + row * 8, pixels.data() + ((2 + row) * 5 + 3) * 4, 8)) << "row " << row;
  }
  // 4 + 2 exceeds width 5 and 3 + 2 exceeds height 4; then come a negative x and a zero width.
  EXPECT_FALSE(reader.ReadRect(4, 0, 2, 1, &rect, &header, &why));
  EXPECT_FALSE(reader.ReadRect(0, 3, 1, 2, &rect, &header, &why));
  EXPECT_FALSE(reader.ReadRect(-1, 0, 1, 1, &rect, &header, &why));
  EXPECT_FALSE(reader.ReadRect(0, 0, 0, 1, &rect, &header, &why));
  // In int these sums would wrap negative; the 64-bit comparison refuses them.
  EXPECT_FALSE(reader.ReadRect(INT_MAX, 0, 2, 1, &rect, &header, &why)) << "x + width wraps";
  EXPECT_FALSE(reader.ReadRect(0, 1, 1, INT_MAX, &rect, &header, &why)) << "y + height wraps";
}

// A dump is a file anyone may hand in: every size in it is checked against
// the bounds and the file's length before it is used.
TEST_F(FrameDumpTest, ReadingRefusesWhatIsNoWholeDump) {
  DumpedFrame frame;
  std::string why;
  EXPECT_FALSE(ReadFrameDump(path_, &frame, &why));
  EXPECT_NE(why.find("no frame dump"), std::string::npos);
  WriteBytes(path_, "", 0);
  EXPECT_FALSE(ReadFrameDump(path_, &frame, &why)) << "an empty file";

  FrameDumpHeader header{};
  std::memcpy(header.magic, "VZFD", 4);
  header.version = kFrameDumpVersion;
  // sequence = writing = 1 makes a valid baseline, so each variant below fails only for what it
  // changes.
  header.sequence = header.writing = 1;
  auto refused = [&](const FrameDumpHeader& h, size_t pixel_bytes, const char* said) {
    std::vector<uint8_t> bytes(sizeof(h) + pixel_bytes);
    std::memcpy(bytes.data(), &h, sizeof(h));
    WriteBytes(path_, bytes.data(), bytes.size());
    DumpedFrame read;
    std::string why_not;
    FrameDumpHeader polled{};
    const bool whole = ReadFrameDump(path_, &read, &why_not);
    EXPECT_FALSE(whole) << said;
    EXPECT_NE(why_not.find(said), std::string::npos) << why_not;
    EXPECT_FALSE(ReadFrameDumpHeader(path_, &polled)) << said;
    // ReadFrameDump fails at its header read for each of these, before ReadRect could resize bgra.
    EXPECT_TRUE(read.bgra.empty()) << "nothing allocated for " << said;
  };
  header.width = 4;
  header.height = 4;
  // 63 bytes, one short of the header.
  WriteBytes(path_, &header, sizeof(header) - 1);
  EXPECT_FALSE(ReadFrameDump(path_, &frame, &why));
  EXPECT_NE(why.find("shorter than a frame dump's header"), std::string::npos) << why;
  // 63 pixel bytes, where a 4x4 frame needs 64.
  refused(header, 4 * 4 * 4 - 1, "shorter than its header says");

  FrameDumpHeader huge = header;
  huge.width = 20000;  // above the largest side: refused before any allocation
  huge.height = 20000;
  // 20000 a side fails the side check before the length is compared.
  refused(huge, 64, "outside 1 to 16384");
  huge.width = 16384;  // the largest sides, named by a file far too short for them
  huge.height = 16384;
  refused(huge, 64, "shorter than its header says");
  FrameDumpHeader none = header;
  none.height = 0;
  refused(none, 64, "outside 1 to 16384");

  FrameDumpHeader old = header;
  old.version = 16;  // the former layout had the width here
  refused(old, 4 * 4 * 4, "version 16");
  FrameDumpHeader foreign = header;
  std::memcpy(foreign.magic, "XXXX", 4);
  refused(foreign, 4 * 4 * 4, "not a frame dump");
  FrameDumpHeader unwritten = header;
  unwritten.sequence = unwritten.writing = 0;
  refused(unwritten, 4 * 4 * 4, "first update is not written");
  FrameDumpHeader stopped = header;
  stopped.writing = 2;  // a writer that stopped inside an update
  // writing one ahead of sequence never settles, so the reader uses all kTries attempts and
  // reports the writer as inside an update.
  refused(stopped, 4 * 4 * 4, "stays inside an update");
}

}  // namespace

// A writer updating the whole frame over and over while a reader reads it:
// every frame read is one update's, never parts of two (the reader checks
// after its copy that no update began meanwhile).
TEST_F(FrameDumpTest, AReaderBesideAWriterNeverSeesATornFrame) {
  constexpr int kSide = 256;
  constexpr int kReads = 300;
  MonitorInfo monitor = Monitor(1, kSide, kSide);
  std::vector<uint8_t> pixels(static_cast<size_t>(kSide) * kSide * 4, 0);
  CFrameDump dump(path_);
  dump.Shared(&monitor, pixels.data());
  // A first full update creates the file before the writer thread starts.
  dump.Updated(&monitor, nullptr, 1);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint64_t update = 2; !done.load(); ++update) {
      // Each update fills the frame with one byte value, so a frame holding two values mixes two
      // updates.
      std::memset(pixels.data(), static_cast<int>(update & 0xFF), pixels.size());
      // A null rectangle makes every update rewrite the whole frame.
      dump.Updated(&monitor, nullptr, update);
    }
  });
  int torn = 0, read = 0;
  for (int i = 0; i < kReads; ++i) {
    DumpedFrame frame;
    std::string why;
    // Failed reads, such as one that ran out of tries, are skipped; only successful reads are
    // checked for tearing.
    if (!ReadFrameDump(path_, &frame, &why)) continue;
    ++read;
    const uint8_t first = frame.bgra.front();
    for (const uint8_t byte : frame.bgra) {
      if (byte != first) {
        ++torn;
        break;
      }
    }
  }
  done = true;
  writer.join();
  EXPECT_GT(read, 0);
  EXPECT_EQ(torn, 0) << "of " << read << " frames read";
}
