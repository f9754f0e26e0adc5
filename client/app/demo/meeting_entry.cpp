/*
 * Walks one participant through the page's opening handshake, stopping at the first step that
 * fails and saying why in `why`. The steps are a fresh sandbox, vzbridge started, the upgrade note
 * and the start request, then a wait for MEET_APP_STARTED, then the config, the rosters and a
 * ping, whose pong ends the entry.
 */
#include "client/app/demo/meeting_entry.h"

#include "client/app/demo/package_text.h"

bool EnterMeeting(MeetingParticipant& participant, const MeetingEntry& entry, int budget_ms, std::string* why) {
  if (!participant.PrepareSandbox()) {
    *why = "cannot make the sandbox " + participant.sandbox();
    return false;
  }
  if (!participant.Start(entry.bridge, entry.environment)) {
    *why = "cannot start vzbridge";
    return false;
  }
  participant.Send("{\"type\":\"MEET_APP_UPGRADEDISABLED\"}");
  // The entry's fields go into the JSON as they stand, with no escaping, so each must already be
  // valid inside a JSON string.
  participant.Send(std::string("{\"type\":\"MEET_APP_REQUEST_START\",\"add_on_version\":\"") + VZ_DEMO_ADD_ON_VERSION +
                   "\",\"domain\":\"http://127.0.0.1\",\"meetid\":\"" + entry.meet_id + "\",\"rosterid\":\"" +
                   entry.roster + "\",\"language\":\"" + entry.language + "\",\"application_pkg\":\"" +
                   ScrambledPackageText() + "\"}");
  if (!participant.WaitForFollowingLoad("MEET_APP_STARTED", budget_ms)) {
    // Read only after the wait: the reader notes vzbridge's "[host] start failed:" cause as it
    // comes, and an empty cause gives the bare message.
    const std::string cause = participant.StartFailure();
    *why = cause.empty() ? "no MEET_APP_STARTED after the start request"
                         : "no MEET_APP_STARTED after the start request: vzbridge reported " + cause;
    return false;
  }
  participant.Send("{\"type\":\"APP_MEET_CONFIG\",\"conf\":{\"MEET_WITHOUT_AUDIO\":false,"
                   "\"MEET_WITHOUT_VIDEO\":false,\"MEET_WITHOUT_SHARING\":false,"
                   "\"MEET_WITHOUT_REMOTECONTROL\":false,\"MEET_VIDEO_TOOLBAR\":true}}");
  // `rosters` already holds the array's members, so only the brackets are added here.
  participant.Send("{\"type\":\"APP_ROSTERS_CMD_JOINED\",\"action\":{\"rosters\":[" + entry.rosters + "]}}");
  participant.Send("{\"type\":\"APP_REQUEST_PING\",\"action\":{\"conf_id\":\"" + entry.meet_id + "\"}}");
  if (!participant.WaitForFollowingLoad("APP_RESPONSE_PONG", budget_ms)) {
    *why = "the ping after the meeting config and roster was not answered";
    return false;
  }
  return true;
}
