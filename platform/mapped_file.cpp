/*
 * Maps files into memory. Create makes a file of a given size under a temporary name, reserves its
 * disk space, maps it shared and writable, then renames it over the target. OpenForReading maps an
 * existing nonempty regular file read-only. Each MappedFile records the file's device and inode,
 * so IsFileAt can tell whether a path still names that file; destruction unmaps it.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace vz {
namespace {

std::string Failed(const char* step, const std::string& path, int error) {
  return std::string("cannot ") + step + " " + path + ": " + std::strerror(error);
}

}  // namespace

std::unique_ptr<MappedFile> MappedFile::Create(const std::string& path, size_t size, unsigned mode, std::string* why) {
  if (size == 0) {
    *why = "no bytes to map for " + path;
    return nullptr;
  }
  // The pid plus a process-wide atomic counter gives each call its own temporary name, and O_EXCL
  // makes creation fail rather than reuse an existing file.
  static std::atomic<unsigned> counter{0};
  const std::string temporary =
      path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  const int fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777);
  if (fd < 0) {
    *why = Failed("create", temporary, errno);
    return nullptr;
  }
  void* data = MAP_FAILED;
  struct stat facts {};
  // Reserving the blocks up front makes a full disk fail here rather than on a later write through
  // the mapping; posix_fallocate returns its error instead of setting errno.
  const int taken = ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  if (taken != 0) {
    *why = Failed("take room on the disk for", temporary, taken);
  } else if (::fchmod(fd, mode & 07777) != 0) {
    *why = Failed("set the mode of", temporary, errno);
  } else if (::fstat(fd, &facts) != 0) {
    *why = Failed("read the facts of", temporary, errno);
  } else {
    data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) *why = Failed("map", temporary, errno);
  }
  ::close(fd);
  // The mapping stays valid after close, and renaming only after a successful map keeps the target
  // path from ever naming a file that could not be mapped.
  if (data != MAP_FAILED && ::rename(temporary.c_str(), path.c_str()) != 0) {
    *why = Failed("rename the new file over", path, errno);
    ::munmap(data, size);
    data = MAP_FAILED;
  }
  if (data == MAP_FAILED) {
    ::unlink(temporary.c_str());
    return nullptr;
  }
  return std::unique_ptr<MappedFile>(new MappedFile(static_cast<uint8_t*>(data), size, facts.st_dev, facts.st_ino));
}

std::unique_ptr<MappedFile> MappedFile::OpenForReading(const std::string& path, std::string* why) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = Failed("open", path, errno);
    return nullptr;
  }
  struct stat facts {};
  void* data = MAP_FAILED;
  size_t size = 0;
  if (::fstat(fd, &facts) != 0) {
    *why = Failed("read the size of", path, errno);
  } else if (!S_ISREG(facts.st_mode) || facts.st_size <= 0) {
    *why = path + " is empty or no plain file";
  } else {
    size = static_cast<size_t>(facts.st_size);
    data = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    if (data == MAP_FAILED) *why = Failed("map", path, errno);
  }
  ::close(fd);
  // The size check above runs before mmap, so an empty file gets its own message rather than a
  // failed zero-length mapping.
  if (data == MAP_FAILED) return nullptr;
  return std::unique_ptr<MappedFile>(new MappedFile(static_cast<uint8_t*>(data), size, facts.st_dev, facts.st_ino));
}

bool MappedFile::IsFileAt(const std::string& path) const {
  struct stat facts {};
  return ::stat(path.c_str(), &facts) == 0 && static_cast<uint64_t>(facts.st_dev) == device_ &&
         static_cast<uint64_t>(facts.st_ino) == inode_;
}

MappedFile::~MappedFile() { ::munmap(data_, size_); }

}  // namespace vz
