/*
 * Manages a listening socket from bind to close. Bind creates and binds the descriptor and, for a
 * path, restricts the file's mode. Listen starts accepting, and Accept hands each pending
 * connection to a LocalSocket. Close releases the descriptor and, for a path, unlinks the file.
 * path_ is set only after a successful bind, so Close removes only a file this listener made.
 */
#include "platform/local_socket_listener.h"

#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

#include "platform/local_socket_address.h"
#include "platform/platform_log.h"

namespace vz {

bool LocalSocketListener::Bind(const std::string& path) {
  // Rebinding first drops any earlier socket and its file, so one listener holds one name at a
  // time.
  Close();
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MakeLocalSocketAddress(path, &address, &length)) {
    PlatformLog("LocalSocketListener: name of %zu bytes does not fit", path.size());
    errno = ENAMETOOLONG;
    return false;
  }
  const std::string shown = PrintableSocketName(path);

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    PlatformLog("LocalSocketListener: socket failed, errno %d", errno);
    return false;
  }
  if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
    // errno is saved before logging and restored after close, so the caller sees bind's error
    // rather than one left by those calls.
    const int error = errno;
    PlatformLog("LocalSocketListener: bind %s failed, errno %d", shown.c_str(), error);
    ::close(fd);
    errno = error;
    return false;
  }
  fd_ = fd;
  path_ = path;
  // An abstract name has no file to protect (connecting ends check who
  // listens); the folder is private already and the socket file is made so
  // as well.
  if (!IsAbstractSocketName(path) && ::chmod(path.c_str(), 0600) != 0) {
    const int error = errno;
    PlatformLog("LocalSocketListener: chmod %s failed, errno %d", shown.c_str(), error);
    // path_ is already set, so Close also unlinks the socket file that bind just created.
    Close();
    errno = error;
    return false;
  }
  return true;
}

bool LocalSocketListener::Listen(int backlog) {
  if (fd_ < 0) {
    PlatformLog("LocalSocketListener: listen before bind");
    return false;
  }
  if (::listen(fd_, backlog) != 0) {
    const int error = errno;
    PlatformLog("LocalSocketListener: listen %s failed, errno %d", PrintableSocketName(path_).c_str(), error);
    errno = error;
    return false;
  }
  return true;
}

IoResult LocalSocketListener::Accept(LocalSocket* socket) {
  IoResult result;
  for (;;) {
    // The null address arguments skip the peer's address, and the new descriptor gets its
    // non-blocking and close-on-exec flags directly.
    const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) {
      *socket = LocalSocket(fd);
      result.status = IoStatus::kOk;
      return result;
    }
    if (errno == EINTR) continue;
    // A client that gave up between poll and accept is not a failure.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ECONNABORTED) {
      result.status = IoStatus::kWouldBlock;
      return result;
    }
    result.error = errno;
    PlatformLog("LocalSocketListener: accept failed, errno %d", result.error);
    return result;
  }
}

void LocalSocketListener::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
  if (!path_.empty()) {
    if (!IsAbstractSocketName(path_)) ::unlink(path_.c_str());
    path_.clear();
  }
}

}  // namespace vz
