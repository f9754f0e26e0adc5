#include "platform/pattern_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

namespace vz {

namespace {

size_t PageBytes() {
  static const size_t page = [] {
    const long bytes = ::sysconf(_SC_PAGESIZE);
    return bytes > 0 ? static_cast<size_t>(bytes) : size_t{4096};
  }();
  return page;
}

void WritePattern(uint8_t* to, size_t length, uint32_t pattern) {
  if (length == 0) return;
  // The first few words one by one, doubled up to a block that stays in the
  // cache, then copies of that block (a large range is written at the speed
  // of memcpy, reading nothing from memory). The block is no whole number of
  // pages: copies from a page apart stall on each other.
  constexpr size_t kBlock = 16384 + 64;
  const size_t first = std::min<size_t>(length, 64);
  for (size_t i = 0; i < first; i += 4) std::memcpy(to + i, &pattern, std::min<size_t>(4, first - i));
  size_t done = first;
  for (; done < std::min(length, kBlock); done *= 2) std::memcpy(to + done, to, std::min(done, length - done));
  for (; done < length; done += kBlock) std::memcpy(to + done, to, std::min(kBlock, length - done));
}

// The shared run of one pattern, made once a process: a sealed memfd of
// kChunkBytes, or -1 when the system offers none.
int MakeRun(uint32_t pattern) {
  const int fd = ::memfd_create("vz-pattern", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return -1;
  bool made = ::ftruncate(fd, static_cast<off_t>(PatternMemory::kChunkBytes)) == 0;
  if (made) {
    void* run = ::mmap(nullptr, PatternMemory::kChunkBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    made = run != MAP_FAILED;
    if (made) {
      WritePattern(static_cast<uint8_t*>(run), PatternMemory::kChunkBytes, pattern);
      ::munmap(run, PatternMemory::kChunkBytes);
    }
  }
  // Sealed: every buffer reads the run, which nothing may change or shorten
  // (a shortened run would fault every buffer's unwritten pages).
  if (made) made = ::fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
  if (!made) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A few patterns' runs (a program uses one or two); a pattern past them is
// allocated and filled.
int RunOf(uint32_t pattern) {
  static std::mutex lock;
  static std::array<std::pair<uint32_t, int>, 4> runs;
  static size_t count = 0;
  std::lock_guard<std::mutex> hold(lock);
  for (size_t i = 0; i < count; ++i) {
    if (runs[i].first == pattern) return runs[i].second;
  }
  if (count == runs.size()) return -1;
  runs[count] = {pattern, MakeRun(pattern)};
  return runs[count++].second;
}

}  // namespace

std::unique_ptr<PatternMemory> PatternMemory::MakeFilled(size_t bytes, uint32_t pattern) {
  if (bytes == 0) return nullptr;
  auto* data = static_cast<uint8_t*>(std::malloc(bytes));
  if (data == nullptr) return nullptr;
  std::unique_ptr<PatternMemory> memory(new (std::nothrow) PatternMemory(data, bytes, 0, pattern, -1));
  if (memory == nullptr) {
    std::free(data);
    return nullptr;
  }
  memory->Write(0, bytes);
  return memory;
}

std::unique_ptr<PatternMemory> PatternMemory::Make(size_t bytes, uint32_t pattern) {
  const size_t page = PageBytes();
  if (bytes == 0 || bytes > SIZE_MAX - page) return nullptr;
  const size_t mapped = (bytes + page - 1) / page * page;
  const int fd = RunOf(pattern);
  if (fd < 0) return MakeFilled(bytes, pattern);
  void* where = ::mmap(nullptr, mapped, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (where == MAP_FAILED) return nullptr;
  auto* data = static_cast<uint8_t*>(where);
  // Each chunk of the reserved range the run, copy-on-write.
  for (size_t at = 0; at < mapped; at += kChunkBytes) {
    const size_t length = std::min(kChunkBytes, mapped - at);
    if (::mmap(data + at, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED, fd, 0) == MAP_FAILED) {
      ::munmap(data, mapped);
      return MakeFilled(bytes, pattern);
    }
  }
  std::unique_ptr<PatternMemory> memory(new (std::nothrow) PatternMemory(data, bytes, mapped, pattern, fd));
  if (memory == nullptr) ::munmap(data, mapped);
  return memory;
}

PatternMemory::~PatternMemory() {
  if (mapped_ == 0) {
    std::free(data_);
  } else {
    ::munmap(data_, mapped_);
  }
}

void PatternMemory::Write(size_t offset, size_t length) { WritePattern(data_ + offset, length, pattern_); }

void PatternMemory::Fill(size_t offset, size_t length) {
  if (offset >= size_) return;
  length = std::min(length, size_ - offset);
  const size_t end = offset + length;
  const size_t page = PageBytes();
  // The whole pages inside the range (the buffer's last page is whole when
  // the range reaches the buffer's end: its bytes past size() are the
  // buffer's own).
  const size_t first = (offset + page - 1) / page * page;
  const size_t last = end == size_ ? mapped_ : end / page * page;
  // A private mapping of the run, its written pages dropped, reads the run
  // again.
  if (fd_ >= 0 && first < last && ::madvise(data_ + first, last - first, MADV_DONTNEED) == 0) {
    Write(offset, first - offset);
    if (last < end) Write(last, end - last);
    return;
  }
  Write(offset, length);
}

}  // namespace vz
