/*
 * Tracks which roster id holds remote control and refuses input commands from everyone else.
 * Allows runs on each command: a presenter's command always passes and sets or clears the holder,
 * a holder's release clears it, and input from a non-holder is counted, logged and refused.
 */
#include "outside/vzwire/relay/remote_control.h"

#include <cstdint>

#include "common/budgeted_log.h"
#include "common/log_text.h"
#include "contracts/ds_command_record.h"
#include "contracts/member_message_kinds.h"

namespace vzrelay {

bool RemoteControl::Allows(const Session& session, const Member& from, bool from_presenter, uint64_t type,
                           const std::string& addressee) {
  if (from_presenter) {
    if (type == DSCommandGiveControl) {
      controller_ = addressee;
    } else if (type == DSCommandStopControl && (addressee.empty() || addressee == controller_)) {
      controller_.clear();
    }
    return true;
  }
  // An empty holder matches no one, so while no grant stands every attendee's input is dropped,
  // even from a member whose roster id is empty.
  const bool holds = !controller_.empty() && from.join.roster_id == controller_;
  if (holds && type == DSCommandReleaseControl) controller_.clear();
  if (holds || !IsControlInput(type)) return true;
  ++input_dropped_;
  VZ_LOG_BUDGETED("member %s does not hold remote control in session %s of meeting [%s] and sent input "
                  "(command type %llu); dropped (%llu so far)",
                  vz::LogText(from.join.roster_id).c_str(), vz::LogText(session.id).c_str(),
                  vz::LogText(session.meeting).c_str(), static_cast<unsigned long long>(type),
                  static_cast<unsigned long long>(input_dropped_));
  return false;
}

// Every type the protocol gives no other meaning carries input: the one list,
// contracts/member_message_kinds.h.
bool RemoteControl::IsControlInput(uint64_t type) {
  // Types above INT64_MAX cannot become a signed kind, so they count as input without the lookup.
  return type > static_cast<uint64_t>(INT64_MAX) || IsRemoteInputType(static_cast<int64_t>(type));
}

}  // namespace vzrelay
