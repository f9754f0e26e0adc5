// The connection's transport threads: the session's answers and what peers
// send, read within their budgets (the presenter's intake, the attendee's
// intake and receive gate) and posted to the engine's thread.
#include "sharing/transport/ds_tp_controller.h"

#include "common/scoped_lock.h"
#include "common/trace_client.h"
#include "sharing/transport/ds_tp_messages.h"

// Transport threads.

void CDSTpController::OnJoinSessionConfirm(uint32_t /*value*/) {
  VZ_LOG_OBJ("Successfully connected");
  CScopedLock lock(send_lock_);
  joined_ = true;
  if (presenter_.load()) {
    DSStart();
  } else {
    DSJoin();
  }
}

void CDSTpController::OnLeaveSessionConfirm(int32_t reason, int32_t value) {
  VZ_LOG_OBJ("client was disconnected reason [%d]", reason);
  CScopedLock lock(send_lock_);
  PostMessage(WMTP_ERROR, static_cast<uintptr_t>(reason), value);
}

void CDSTpController::OnSessionReconnecting(int32_t reason, int32_t value) {
  VZ_LOG_OBJ("reason [%d] value [%d]", reason, value);
  PostMessage(WMTP_RECONNECTING, static_cast<uintptr_t>(reason), value);
}

void CDSTpController::OnReceiveDataUtf8(const char* /*data*/, uint32_t size) { HandleText(size); }

void CDSTpController::OnReceiveDataUtf8(const std::string& text) { HandleText(text.size()); }

void CDSTpController::HandleText(size_t size) {
  const bool logged = presenter_.load() ? intake_.TakeUnsigned(DsAttendeeKind::kText, true)
                                        : attendee_intake_.TakeUnsigned(DsPeerKind::kText);
  if (logged) VZ_LOG("[%zu] bytes of text, not used", size);
}

void CDSTpController::OnReceiveDataBinary(const uint8_t* data, uint32_t size) { HandleReceived(data, size); }

void CDSTpController::OnReceiveDataBinary(const std::string& bytes) {
  HandleReceived(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

void CDSTpController::OnSendBacklog(uint32_t value) {
  const bool above = value > kCaptureBacklogLimit;
  if (above == backlog_above_) return;
  backlog_above_ = above;
  PostMessage(WMTP_SEND_BACKLOG, value, 0);
}

void CDSTpController::HandleReceived(const uint8_t* data, size_t size) {
  if (presenter_.load()) {
    HandlePresenterReceived(data, size);
    return;
  }
  if (!receive_gate_.Admit(size) && receive_waits_++ % 100 == 0) {
    VZ_LOG("the engine's thread still has %zu received bytes to handle after %u ms; taking more (%llu so far)",
           receive_gate_.Waiting(), receive_wait_ms_, static_cast<unsigned long long>(receive_waits_));
  }
  std::vector<DsReceivedEvent> events = ReadDsReception(data, size, web_attendee_.load());
  // What is past its budget is freed here, with the event.
  for (DsReceivedEvent& event : events) {
    if (attendee_intake_.Take(event)) PostEvent(event);
  }
  // Behind the message's records: when it is handled, they were.
  if (PostMessage(WMTP_RECEIVED, size, kAttendeeGate) == 0) receive_gate_.Handled(size);
}

void CDSTpController::HandlePresenterReceived(const uint8_t* data, size_t size) {
  // A GET_KEYFRAME gives no event: vzrelay answers it from the screen it
  // keeps, and the presenter's next blocks would answer it anyway.
  std::vector<DsReceivedEvent> events = ReadDsReception(data, size, false);
  // A message's commands are its sender's; what carries none counts as the
  // session's (the empty id).
  std::u16string sender;
  for (const DsReceivedEvent& event : events) {
    if (event.kind == DsReceivedEvent::Kind::kCommand && event.command) {
      sender = CDsPresenterIntake::SenderOf(*event.command);
      break;
    }
  }
  const bool room = presenter_waiting_.Room(sender, size);
  const bool holder_room = room || presenter_waiting_.HolderRoom();
  bool waits = false;
  for (DsReceivedEvent& event : events) {
    if (PresenterAdmits(event, room, holder_room)) waits = true;
  }
  if (!waits) return;
  // Behind the message's records (or its waiting pointer): when it is
  // handled, they were.
  const uint64_t ticket = presenter_waiting_.Count(sender, size);
  if (PostMessage(WMTP_RECEIVED, ticket, kPresenterGate) == 0) presenter_waiting_.Handled(ticket);
}

bool CDSTpController::PresenterAdmits(DsReceivedEvent& event, bool room, bool holder_room) {
  using Kind = DsReceivedEvent::Kind;
  bool admitted = false;
  switch (event.kind) {
    case Kind::kStatus:
    case Kind::kError:
      admitted = true;  // the server's, never a member's
      break;
    case Kind::kCommand:
      switch (intake_.TakeCommand(event.command, room, holder_room)) {
        case CDsPresenterIntake::Verdict::kPass: admitted = true; break;
        // A new waiting pointer waits like a posted command.
        case CDsPresenterIntake::Verdict::kMergedFirst: PostMessage(WMTP_POINTERS, 0, 0); return true;
        case CDsPresenterIntake::Verdict::kMergedBehind: return true;
        case CDsPresenterIntake::Verdict::kMergedAgain:
        case CDsPresenterIntake::Verdict::kDropped: return false;
      }
      break;
    case Kind::kRequestCaches:
      admitted = intake_.TakeUnsigned(DsAttendeeKind::kCacheRequest, room);
      break;
    case Kind::kSharingInfo:
    case Kind::kCaches:
    case Kind::kMouseInfo:
    case Kind::kBlocks:
    case Kind::kWebBinary:
      admitted = intake_.TakeUnsigned(DsAttendeeKind::kPresenterRecords, room);
      break;
  }
  if (admitted) PostEvent(event);
  return admitted;
}
