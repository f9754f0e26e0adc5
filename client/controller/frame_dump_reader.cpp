/*
 * Checks and reads the frame dump file. ParseFrameDumpHeader copies a header and checks it against
 * the bytes present, and CopyFrameDumpRect copies a checked rectangle's rows. FrameDumpReader
 * keeps a read-only mapping and runs every read through ReadWhole, the reader's half of the
 * sequence lock; Header and ReadRect differ only in the copy they pass it.
 */
#include "client/controller/frame_dump_reader.h"

#include <atomic>
#include <cstring>
#include <thread>

#include "platform/mapped_file.h"

namespace {

// A writer inside an update for this many tries in a row is taken as one
// that stopped in the middle (a whole update takes well under a millisecond).
constexpr int kTries = 10000;

}  // namespace

bool ParseFrameDumpHeader(const uint8_t* bytes, size_t size, FrameDumpHeader* header, std::string* why) {
  if (bytes == nullptr || size < sizeof(FrameDumpHeader)) {
    *why = "shorter than a frame dump's header";
    return false;
  }
  std::memcpy(header, bytes, sizeof(FrameDumpHeader));
  if (std::memcmp(header->magic, kFrameDumpMagic, sizeof(kFrameDumpMagic)) != 0) {
    *why = "not a frame dump";
    return false;
  }
  if (header->version != kFrameDumpVersion) {
    *why = "a frame dump of version " + std::to_string(header->version) + ", not " + std::to_string(kFrameDumpVersion);
    return false;
  }
  // Sides are checked before the length, so 20000x20000 is refused as out of range; at 16384 a
  // side FrameDumpBytes is 1,073,741,888 bytes.
  if (header->width == 0 || header->height == 0 || header->width > kFrameDumpMaxSide ||
      header->height > kFrameDumpMaxSide) {
    *why = "a frame dump of " + std::to_string(header->width) + "x" + std::to_string(header->height) +
           ", outside 1 to " + std::to_string(kFrameDumpMaxSide) + " a side";
    return false;
  }
  if (size < FrameDumpBytes(header->width, header->height)) {
    *why = "a frame dump shorter than its header says";
    return false;
  }
  if (header->sequence == 0) {
    *why = "a frame dump whose first update is not written yet";
    return false;
  }
  return true;
}

bool CopyFrameDumpRect(const uint8_t* bytes, const FrameDumpHeader& header, int x, int y, int width, int height,
                       uint8_t* bgra) {
  // The sums are taken in 64 bits, so x = INT_MAX with width 2 gives 2147483649, above any width,
  // instead of wrapping negative.
  if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > header.width ||
      static_cast<int64_t>(y) + height > header.height) {
    return false;
  }
  const uint8_t* rows = bytes + sizeof(FrameDumpHeader);
  const size_t row_bytes = static_cast<size_t>(width) * 4;
  for (int row = 0; row < height; ++row) {
    // In a 5-wide frame, the rectangle at (3, 2) starts (2*5+3)*4 = 52 bytes into the rows;
    // destination rows are packed at width * 4 bytes.
    const size_t offset = (static_cast<size_t>(y + row) * header.width + static_cast<size_t>(x)) * 4;
    std::memcpy(bgra + static_cast<size_t>(row) * row_bytes, rows + offset, row_bytes);
  }
  return true;
}

FrameDumpReader::FrameDumpReader(std::string path) : path_(std::move(path)) {}

FrameDumpReader::~FrameDumpReader() = default;

bool FrameDumpReader::Map(std::string* why) {
  // A mapping is kept only while IsFileAt holds for path_, so a file put in its place is mapped
  // again; a failed open leaves file_ null.
  if (file_ && file_->IsFileAt(path_)) return true;
  file_ = vz::MappedFile::OpenForReading(path_, why);
  if (!file_) *why = "no frame dump at " + path_ + " (" + *why + ")";
  return file_ != nullptr;
}

// Runs `copy` between a read of `sequence` and a check that no update began
// meanwhile, until both find the same whole update.
template <typename Copy>
bool FrameDumpReader::ReadWhole(const Copy& copy, FrameDumpHeader* header, std::string* why) {
  if (!Map(why)) return false;
  uint8_t* bytes = file_->data();
  auto* fields = reinterpret_cast<FrameDumpHeader*>(bytes);
  std::atomic_ref<uint32_t> sequence(fields->sequence);
  std::atomic_ref<uint32_t> writing(fields->writing);
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const uint32_t before = sequence.load(std::memory_order_acquire);
    // A failed check returns at once without retrying, so a file whose first update is not written
    // yet fails.
    if (!ParseFrameDumpHeader(bytes, file_->size(), header, why)) {
      *why = path_ + ": " + *why;
      return false;
    }
    // The copied header's own sequence must match too, or the header copy itself straddled an
    // update.
    if (writing.load(std::memory_order_relaxed) == before && header->sequence == before) {
      // A refusal by copy, such as a rectangle outside the frame, ends the read without retrying.
      if (!copy(bytes, *header)) return false;
      // The fence keeps the plain copy ahead of the second load of writing; if writing moved, an
      // update began during the copy and the loop starts over.
      FrameDumpFence(std::memory_order_acquire);
      if (writing.load(std::memory_order_relaxed) == before) return true;
    }
    std::this_thread::yield();
  }
  *why = path_ + ": its writer stays inside an update";
  return false;
}

bool FrameDumpReader::Header(FrameDumpHeader* header, std::string* why) {
  // The header is still read under the lock, with a copy that reads no pixels, so its fields
  // belong to one whole update.
  return ReadWhole([](const uint8_t*, const FrameDumpHeader&) { return true; }, header, why);
}

bool FrameDumpReader::ReadRect(int x, int y, int width, int height, std::vector<uint8_t>* bgra,
                               FrameDumpHeader* header, std::string* why) {
  return ReadWhole(
      [&](const uint8_t* bytes, const FrameDumpHeader& taken) {
        // Bounds are checked here too, so why is set and bgra is resized only for a rectangle
        // inside the frame; a refused read allocates nothing.
        if (x < 0 || y < 0 || width <= 0 || height <= 0 || static_cast<int64_t>(x) + width > taken.width ||
            static_cast<int64_t>(y) + height > taken.height) {
          *why = "the rectangle lies outside the dumped frame";
          return false;
        }
        bgra->resize(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
        return CopyFrameDumpRect(bytes, taken, x, y, width, height, bgra->data());
      },
      header, why);
}

bool ReadFrameDump(const std::string& path, DumpedFrame* frame, std::string* why) {
  FrameDumpReader reader(path);
  FrameDumpHeader header{};
  if (!reader.Header(&header, why)) return false;
  // The sides come from a first locked read; if a smaller frame replaces the file between the two
  // reads, ReadRect refuses the rectangle, which then lies outside.
  return reader.ReadRect(0, 0, static_cast<int>(header.width), static_cast<int>(header.height), &frame->bgra,
                         &frame->header, why);
}

bool ReadFrameDumpHeader(const std::string& path, FrameDumpHeader* header) {
  std::string why;
  return FrameDumpReader(path).Header(header, &why);
}
