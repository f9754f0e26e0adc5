#pragma once
// Memory that reads as one 32-bit value repeated until it is written, made
// without writing it: its pages are mapped copy-on-write from a small page
// run of that value shared by the process (kChunkBytes), so making a large
// buffer costs one mapping a chunk, not a store a pixel and a fault a page,
// and a page becomes the buffer's own memory only when written.
//
// Where the system offers no such pages (no memfd), the buffer is allocated
// and filled at once: the same contents, at the old cost. MakeFilled makes
// that kind on purpose, from the heap, for buffers whose pages are written
// soon anyway and which the heap hands out again already faulted in (a
// page written in a shared buffer costs a copy-on-write fault, several
// times what filling a page the heap kept costs).
//
// The caller may assume: data() holds size() bytes, and reads as the
// pattern (in the machine's byte order) until written.
// Failure: Make and MakeFilled return null when no memory (nothing is
// logged).
// Threads: one buffer is its owner's to guard; Make, MakeFilled and the
// destructor may run on any thread.
#include <cstddef>
#include <cstdint>
#include <memory>

namespace vz {

class PatternMemory {
 public:
  // The run of the pattern each mapping shares: a buffer of n chunks costs
  // n mappings when made.
  static constexpr size_t kChunkBytes = size_t{2} << 20;

  // `bytes` (at least 1) reading as `pattern` repeated: shared pages where
  // the system offers them, else allocated and filled.
  static std::unique_ptr<PatternMemory> Make(size_t bytes, uint32_t pattern);
  // The same, always allocated from the heap and filled at once.
  static std::unique_ptr<PatternMemory> MakeFilled(size_t bytes, uint32_t pattern);
  ~PatternMemory();
  PatternMemory(const PatternMemory&) = delete;
  PatternMemory& operator=(const PatternMemory&) = delete;

  uint8_t* data() const { return data_; }
  size_t size() const { return size_; }
  // Whether the pages are shared until written (false: filled when made).
  bool shared_until_written() const { return fd_ >= 0; }

  // Sets [offset, offset + length) (cut to the buffer; offset a multiple of
  // 4) back to the pattern and leaves every other byte as it is: the whole
  // pages inside it are given back (they read as the shared run again, at
  // no cost and no memory), the rest written.
  void Fill(size_t offset, size_t length);

 private:
  PatternMemory(uint8_t* data, size_t size, size_t mapped, uint32_t pattern, int fd)
      : data_(data), size_(size), mapped_(mapped), pattern_(pattern), fd_(fd) {}
  void Write(size_t offset, size_t length);

  uint8_t* data_;
  size_t size_;
  size_t mapped_;  // size_ rounded up to whole pages; 0: from the heap
  uint32_t pattern_;
  int fd_;  // the shared run's, or -1 when allocated and filled
};

}  // namespace vz
