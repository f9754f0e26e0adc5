#pragma once
// A file mapped into memory and shared: what one process writes into its
// mapping, every process that maps the same file sees at once, without a
// system call per change.
//
// Failure: Create and OpenForReading return null with `why` set (nothing is
// logged). The whole file is mapped as it was when opened: a file that
// another program shortens meanwhile faults on the pages it lost, so only
// files that are replaced (renamed over), never shortened, are mapped here.
// Threading: none of its own; the bytes are the caller's to guard.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace vz {

class MappedFile {
 public:
  // A new file of `size` zero bytes, its room taken on the disk now (so that
  // a full disk fails here, not on a later write into the mapping), made
  // beside `path` and renamed over it, mapped for writing. `mode` as for chmod.
  static std::unique_ptr<MappedFile> Create(const std::string& path, size_t size, unsigned mode, std::string* why);
  // The file at `path` as it is, mapped for reading; null also when it is
  // empty.
  static std::unique_ptr<MappedFile> OpenForReading(const std::string& path, std::string* why);

  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  uint8_t* data() const { return data_; }  // writable only for Create's files
  size_t size() const { return size_; }
  // Whether `path` still names the file mapped (not one renamed over it
  // since, nor none).
  bool IsFileAt(const std::string& path) const;

 private:
  MappedFile(uint8_t* data, size_t size, uint64_t device, uint64_t inode)
      : data_(data), size_(size), device_(device), inode_(inode) {}
  uint8_t* data_;
  size_t size_;
  uint64_t device_;
  uint64_t inode_;
};

}  // namespace vz
