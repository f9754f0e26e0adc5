#pragma once
// An address as a log line may show it: the user name and password before
// its host ("scheme://user:pass@host/..." and a bare "user:pass@host:port")
// written as "***", everything else as it stands.
//
// Threads: none; a function of its argument.
#include <string>
#include <string_view>

namespace vz {

std::string AddressWithMaskedCredentials(std::string_view address);

}  // namespace vz
