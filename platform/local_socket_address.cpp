#include "platform/local_socket_address.h"

#include <cstddef>
#include <cstring>

namespace vz {

bool MakeLocalSocketAddress(const std::string& name, sockaddr_un* address, socklen_t* length) {
  *address = sockaddr_un{};
  const bool abstract = IsAbstractSocketName(name);
  // An abstract name is its bytes alone (its length says where it ends); a
  // path keeps a NUL after it.
  const size_t room = abstract ? sizeof(address->sun_path) : sizeof(address->sun_path) - 1;
  if (name.empty() || name.size() > room || (abstract && name.size() < 2)) return false;
  address->sun_family = AF_UNIX;
  std::memcpy(address->sun_path, name.data(), name.size());
  *length = static_cast<socklen_t>(abstract ? offsetof(sockaddr_un, sun_path) + name.size() : sizeof(*address));
  return true;
}

std::string PrintableSocketName(const std::string& name) {
  if (!IsAbstractSocketName(name)) return name;
  return "@" + name.substr(1);
}

}  // namespace vz
