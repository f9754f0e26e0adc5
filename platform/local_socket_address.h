#pragma once
// The address a local socket's name gives, shared by the listener and the
// connecting end. A name is either a path in the file system, or, when it
// starts with a NUL byte, a name in Linux's abstract socket namespace: no
// file, no length limit of a folder's path, no file permissions (the
// connecting end checks who listens instead, see ConnectLocalSocket).
#include <sys/socket.h>
#include <sys/un.h>

#include <string>

#include "platform/local_socket.h"

namespace vz {

// True for a name in the abstract namespace (its first byte is NUL).
inline bool IsAbstractSocketName(const std::string& name) { return !name.empty() && name.front() == '\0'; }

// Fills `address` and its length for `name`; false when the name is empty or
// does not fit a socket address (a path needs room for its closing NUL).
bool MakeLocalSocketAddress(const std::string& name, sockaddr_un* address, socklen_t* length);

}  // namespace vz
