#pragma once
// What vzbridge's log lines show of the messages and addresses it handles:
// never a member's token or another secret, as VelzarHub writes a token
// ("token [***]").
//
// A key names a secret when, in ASCII lower case, it holds "token",
// "password", "passwd", "secret" or "credential", or is "pass" or "pwd".
//
// Threads: none; functions of their arguments.
#include <string>
#include <string_view>

namespace vzbridge {

bool IsSecretName(std::string_view name);

// A JSON text (whole, cut short, or not JSON at all) with the value of every
// member whose key names a secret written as "***" (a string keeps its
// quotes; an object or array is masked whole), and every other string that
// holds an address masked as MaskedAddressForLog masks it, its slashes
// escaped ("\/") or not; everything else as it stands. A value cut short by
// the end of the text is masked to the end.
std::string MaskedMessageForLog(std::string_view text);

// An address with its user name and password ("scheme://user:pass@host") as
// "***", and the value of each query parameter whose name names a secret.
std::string MaskedAddressForLog(std::string_view address);

}  // namespace vzbridge
