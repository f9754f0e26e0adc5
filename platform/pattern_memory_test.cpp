#include "platform/pattern_memory.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/process.h"
#include "platform/process_stat.h"

namespace vz {
namespace {

constexpr uint32_t kGrey = 0xff606060u;

uint32_t WordAt(const PatternMemory& memory, size_t offset) {
  uint32_t word = 0;
  std::memcpy(&word, memory.data() + offset, 4);
  return word;
}

int64_t ResidentKiB() {
  ProcessStat stat;
  EXPECT_TRUE(ReadProcessStat(ProcessId(), &stat));
  return static_cast<int64_t>(stat.resident_kib);
}

// A buffer of the largest monitor's frame is made without its pages: this
// process's memory grows by what is written, not by the buffer's size, and
// Fill gives written pages back.
TEST(PatternMemoryTest, ALargeBufferCostsOnlyThePagesWritten) {
  constexpr size_t kBytes = (size_t{256} << 20) + 12;
  const int64_t before = ResidentKiB();
  std::unique_ptr<PatternMemory> memory = PatternMemory::Make(kBytes, kGrey);
  ASSERT_NE(nullptr, memory);
  ASSERT_TRUE(memory->shared_until_written());
  EXPECT_LT(ResidentKiB() - before, 16 << 10);
  EXPECT_EQ(kGrey, WordAt(*memory, 0));
  EXPECT_EQ(kGrey, WordAt(*memory, kBytes - 4));

  // 64 MiB written are this buffer's own, and given back when filled again.
  std::memset(memory->data() + (size_t{64} << 20), 0x11, size_t{64} << 20);
  const int64_t written = ResidentKiB();
  EXPECT_GT(written - before, 60 << 10);
  memory->Fill(size_t{64} << 20, size_t{64} << 20);
  EXPECT_LT(ResidentKiB(), written - (56 << 10));
  EXPECT_EQ(kGrey, WordAt(*memory, size_t{64} << 20));
  EXPECT_EQ(kGrey, WordAt(*memory, (size_t{128} << 20) - 4));
}

// Fill sets exactly its range, whatever its edges: bytes before and after
// it (in the same pages) keep what was written, and a range reaching the
// end of a buffer of no whole number of pages ends there; the same for a
// buffer filled from the heap.
TEST(PatternMemoryTest, FillSetsItsRangeAndNoByteBesideIt) {
  for (const bool shared : {true, false}) {
    for (const size_t bytes : {size_t{1}, size_t{4}, size_t{4096 * 3 + 100}, PatternMemory::kChunkBytes + 8}) {
      SCOPED_TRACE(std::to_string(bytes) + (shared ? " shared" : " filled"));
      std::unique_ptr<PatternMemory> memory =
          shared ? PatternMemory::Make(bytes, kGrey) : PatternMemory::MakeFilled(bytes, kGrey);
      ASSERT_NE(nullptr, memory);
      EXPECT_EQ(shared, memory->shared_until_written());
      const uint8_t grey[4] = {0x60, 0x60, 0x60, 0xff};
      const auto first_wrong = [&](size_t offset, size_t length) {
        for (size_t i = 0; i < bytes; ++i) {
          const bool inside = i >= offset && i - offset < length;
          if (memory->data()[i] != (inside ? grey[i % 4] : 0xab)) return i;
        }
        return bytes;
      };
      EXPECT_EQ(bytes, first_wrong(0, bytes));
      for (const auto& [offset, length] : std::vector<std::pair<size_t, size_t>>{
               {0, 1}, {4, 4096}, {100, 4096 * 2 + 8}, {4096, 4096}, {bytes / 8 * 4, bytes}, {0, bytes}}) {
        std::memset(memory->data(), 0xab, bytes);
        memory->Fill(offset, length);
        EXPECT_EQ(bytes, first_wrong(offset, length)) << "a fill of " << length << " at " << offset;
      }
      memory->Fill(bytes, 100);  // past the end: nothing
    }
  }
}

}  // namespace
}  // namespace vz
