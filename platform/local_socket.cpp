/*
 * Wraps non-blocking Unix stream socket descriptors. Read and Write turn recv and send outcomes
 * into IoStatus values, retrying EINTR. ConnectLocalSocket builds an address, makes one connect
 * attempt and maps its errno to a ConnectStatus, checking the peer's user for abstract names. A
 * LocalSocket owns its descriptor: moves hand it over through Release, and destruction closes it.
 */
#include "platform/local_socket.h"

#include <errno.h>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <utility>

#include "platform/local_socket_address.h"
#include "platform/platform_log.h"

namespace vz {

// Closes this socket's own descriptor before taking the other's, so assigning over an open socket
// does not leak it; the self-check keeps self-assignment from closing the descriptor it would
// keep.
LocalSocket& LocalSocket::operator=(LocalSocket&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = other.Release();
  }
  return *this;
}

IoResult LocalSocket::Read(void* buffer, size_t size) {
  IoResult result;
  for (;;) {
    const ssize_t n = ::recv(fd_, buffer, size, 0);
    if (n > 0) {
      result.status = IoStatus::kOk;
      result.bytes = static_cast<size_t>(n);
      return result;
    }
    if (n == 0) {
      result.status = IoStatus::kEndOfStream;
      return result;
    }
    // A signal interrupted recv before any data arrived; retrying keeps EINTR from surfacing as an
    // error.
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      result.status = IoStatus::kWouldBlock;
    } else {
      result.status = IoStatus::kError;
      result.error = errno;
    }
    return result;
  }
}

IoResult LocalSocket::Write(const void* data, size_t size) {
  IoResult result;
  for (;;) {
    // MSG_NOSIGNAL makes a write to a closed peer fail with EPIPE instead of raising SIGPIPE,
    // which would end the process.
    const ssize_t n = ::send(fd_, data, size, MSG_NOSIGNAL);
    if (n >= 0) {
      // A zero-byte send is reported as kWouldBlock, so a caller never sees kOk with no bytes
      // moved.
      result.status = n > 0 ? IoStatus::kOk : IoStatus::kWouldBlock;
      result.bytes = static_cast<size_t>(n);
      return result;
    }
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) {
      result.status = IoStatus::kWouldBlock;
    } else {
      result.status = IoStatus::kError;
      result.error = errno;
    }
    return result;
  }
}

bool LocalSocket::SetSendBufferSize(int bytes) {
  if (::setsockopt(fd_, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof(bytes)) != 0) {
    PlatformLog("LocalSocket: SO_SNDBUF %d failed, errno %d", bytes, errno);
    return false;
  }
  return true;
}

bool LocalSocket::UnreadSentBytesForTesting(size_t* bytes) const {
  int pending = 0;
  if (::ioctl(fd_, SIOCOUTQ, &pending) != 0) {
    PlatformLog("LocalSocket: SIOCOUTQ failed, errno %d", errno);
    return false;
  }
  *bytes = static_cast<size_t>(pending);
  return true;
}

bool LocalSocket::PeerUid(uint32_t* uid) const {
  ucred credentials{};
  socklen_t length = sizeof(credentials);
  // A short credentials length is treated as a failure, so the uid of a partly filled struct is
  // never used.
  if (::getsockopt(fd_, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
      length != sizeof(credentials)) {
    PlatformLog("LocalSocket: SO_PEERCRED failed, errno %d", errno);
    return false;
  }
  *uid = static_cast<uint32_t>(credentials.uid);
  return true;
}

bool LocalSocket::PeerIsCurrentUser() const {
  uint32_t uid = 0;
  if (!PeerUid(&uid)) return false;
  if (uid != CurrentUserId()) {
    PlatformLog("LocalSocket: peer runs as uid %u, not as this user", uid);
    return false;
  }
  return true;
}

void LocalSocket::Close() {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

int LocalSocket::Release() { return std::exchange(fd_, -1); }

ConnectResult ConnectLocalSocket(const std::string& path, LocalSocket* socket) {
  ConnectResult result;
  sockaddr_un address{};
  socklen_t length = 0;
  if (!MakeLocalSocketAddress(path, &address, &length)) {
    result.error = ENAMETOOLONG;
    PlatformLog("ConnectLocalSocket: name of %zu bytes does not fit", path.size());
    return result;
  }

  const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    result.error = errno;
    PlatformLog("ConnectLocalSocket: socket failed, errno %d", result.error);
    return result;
  }
  // Owning the descriptor here closes it on every early return; only the connected path moves it
  // into `socket`.
  LocalSocket candidate(fd);
  int rc;
  do {
    rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
  } while (rc != 0 && errno == EINTR);
  // Any user may listen on an abstract name (no folder's permissions keep
  // others out): only one of this user's own processes is talked to.
  if (rc == 0 && IsAbstractSocketName(path) && !candidate.PeerIsCurrentUser()) {
    // `candidate` still owns the connection, so it is closed on return and `socket` is left as it
    // was.
    result.error = EACCES;
    PlatformLog("ConnectLocalSocket: %s is another user's; not connected", PrintableSocketName(path).c_str());
    return result;
  }
  if (rc == 0) {
    result.status = ConnectStatus::kConnected;
    *socket = std::move(candidate);
    return result;
  }
  // errno still holds connect's failure here, because no call runs between the loop and this line
  // on this path.
  result.error = errno;
  switch (result.error) {
    case ECONNREFUSED:
    case EAGAIN:
    case EINPROGRESS:  // not expected for this family; a retry settles it
      result.status = ConnectStatus::kBusy;
      break;
    case ENOENT:
      result.status = ConnectStatus::kNotFound;
      break;
    default:
      result.status = ConnectStatus::kFailed;
      break;
  }
  return result;
}

// Both ends get the same non-blocking and close-on-exec flags that ConnectLocalSocket gives a
// client.
bool CreateLocalSocketPair(LocalSocket* first, LocalSocket* second) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, fds) != 0) {
    PlatformLog("CreateLocalSocketPair: socketpair failed, errno %d", errno);
    return false;
  }
  *first = LocalSocket(fds[0]);
  *second = LocalSocket(fds[1]);
  return true;
}

uint32_t CurrentUserId() { return static_cast<uint32_t>(::geteuid()); }

}  // namespace vz
