/*
 * Drives the screen-sharing side panel: it turns session, roster, sharing-info and command updates
 * from the owner into window changes, and turns panel, menu and tool-bar clicks back into owner
 * requests. Each public entry point first checks Usable(), and those that open a modal question or
 * menu take a watch on alive_ beforehand and read it afterwards, because the object may have ended
 * while the question was open. The selection window, the annotation overlay (frame_) and the tool
 * bar are created on first use and torn down together in cleanUp. Commands from other participants
 * are split by type into annotation drawing, control requests behind a consent question, and mouse
 * and keyboard input accepted only from the controlling participant. Repeated peer-driven events
 * are logged through token budgets, so many events from one participant cannot flood the log.
 */
#include "client/sharingui/ds_ui_controller.h"

#include <algorithm>
#include <cstring>

#include "client/annotation/annotation_event.h"
#include "client/annotation/annotation_palette.h"
#include "client/annotation/annotation_tools.h"
#include "client/annotation/color_popup_menu.h"
#include "client/sharingui/tool_menus.h"
#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "contracts/session_status.h"
#include "outside/vzres/vzres.h"
#include "outside/vzres/vzres_ids.h"
#include "platform/clock.h"
#include "platform/run_loop.h"
#include "platform/text.h"

namespace {

using namespace vzres;

// Bit in MonitorInfo::StateFlags that marks a monitor as already shared; OnSelectionConfirmed and
// NothingShared test it with a mask.
constexpr uint32_t kMonitorShared = 4;
// Annotation events come one a stroke: 50 lines at once, then one every 5 s.
constexpr uint32_t kAnnotationLogBurst = 50;
constexpr uint64_t kAnnotationLogRefillMs = 5000;
// Held-back requests: 10 lines at once, then one every 15 s.
constexpr uint32_t kRequestLogBurst = 10;
constexpr uint64_t kRequestLogRefillMs = 15000;
// Lines for commands nobody acts on, command logs and refused input from
// several members: 20 at once, then one every 5 s each.
constexpr uint32_t kPeerLogBurst = 20;
constexpr uint64_t kPeerLogRefillMs = 5000;
// The shapes menu's items, in order.
constexpr int32_t kShapeTools[] = {kToolLine, kToolArrow, kToolRectangle, kToolTranslucentRectangle,
                                   kToolFilledRectangle, kToolEllipse, kToolTranslucentEllipse, kToolFilledEllipse};

// Reads at most capacity units and stops at the first zero, so the result is never longer than
// capacity even without a terminator; e.g. capacity 127 over 200 nonzero units gives 127 units.
std::u16string Bounded(const char16_t* text, size_t capacity) {
  size_t n = 0;
  while (n < capacity && text[n] != 0) ++n;
  return std::u16string(text, n);
}

// UTF-8 form of a fixed-size UTF-16 field, bounded the same way, used only for log lines.
std::string Narrow(const char16_t* text, size_t capacity) { return vz::Utf16ToUtf8(Bounded(text, capacity)); }

}  // namespace

// The clock falls back to the system clock when none is given; each log kind gets its own budget,
// so one kind running out leaves the others logging.
CDSUIController::CDSUIController(const Ports& ports)
    : owner_(ports.owner),
      dialogs_(ports.dialogs),
      select_(ports.thumbnails, [this](uint32_t message) { PostPanelMessage(message); }),
      sharing_info_(std::make_unique<SharingInfo>()),
      input_(this, ports.injector),
      clock_(ports.clock != nullptr ? ports.clock : &vz::SystemClock()),
      annotation_log_(kAnnotationLogBurst, kAnnotationLogRefillMs),
      point_log_(kPointLogBurst, kPointLogRefillMs),
      request_log_(kRequestLogBurst, kRequestLogRefillMs),
      unused_log_(kPeerLogBurst, kPeerLogRefillMs),
      command_log_(kPeerLogBurst, kPeerLogRefillMs),
      refusal_log_(kPeerLogBurst, kPeerLogRefillMs) {
  // Zeroes the owned SharingInfo so its counts read zero until the first updateDSSharingInfo;
  // NothingShared then scans nothing.
  std::memset(sharing_info_.get(), 0, sizeof(SharingInfo));
  // Without both ports the controller stays inert: owner_ is cleared, and both the destructor and
  // cleanUp skip all teardown when owner_ is null.
  if (owner_ == nullptr || dialogs_ == nullptr) {
    VZ_LOG_ERROR("sharing UI without an owner: inert");
    owner_ = nullptr;
    return;
  }
  // The overlay learns its owner and the local roster id before the panel exists, so strokes drawn
  // locally are tagged with this participant's id.
  frame_.setOwner(this);
  frame_.setMyRosterId(vz::Utf16ToUtf8(owner_->MyRosterId()));
  CreatePanel(ports.system);
  palette_.assign(kAnnotationPalette.begin(), kAnnotationPalette.end());
  const uint64_t tick = clock_->NowMs();
  // The starting pen color is one of the first eight palette entries, picked by the clock; e.g. a
  // tick of 1003 ms gives index 3.
  color_ = palette_[tick % 8];
  weight_ = 0;
  tool_ = kToolNone;
}

CDSUIController::~CDSUIController() {
  // cleanUp may already have run through an explicit call; finished_ keeps the teardown from
  // happening twice.
  if (!finished_ && owner_ != nullptr) cleanUp();
}

// ---------------------------------------------------------------------------
// Session state

void CDSUIController::updateMeetConfig(const MeetConfig* config) {
  if (!Usable() || config == nullptr) return;
  // The config is kept by value because showMeetInfo, OnControlClicked and
  // showAnnotationToolWindow read it later.
  config_ = *config;
  select_.updateMeetConfig(config);
  tool_window_.setHeaderColors(config_.HeaderBgColor, config_.HeaderTextColor);
  setColors(config_.HeaderBgColor, config_.HeaderTextColor);
  // Buttons are shown only for strictly positive flags; zero and negative values both hide them.
  SetButtonVisible(IDC_PANEL_AUDIO, config_.AudioEnabled > 0);
  SetButtonVisible(IDC_PANEL_CONTROL, config_.RemoteControlEnabled > 0);
}

void CDSUIController::updateAudioStatus(int32_t status, int32_t muted) {
  if (!Usable()) return;
  CImageButton* audio = Button(IDC_PANEL_AUDIO);
  if (audio == nullptr) return;
  // Image state 2 is the one OnAudioClicked maps to joining, 3 to muting and 4 to unmuting, so a
  // joined, unmuted session shows 3 and the next click mutes.
  switch (status) {
    case kSessionIdle:
    case kSessionEnded:
      audio->EnableWindow(true);
      audio->SetImageState(2);
      break;
    case kSessionConnecting:
      audio->EnableWindow(false);
      audio->SetImageState(2);
      break;
    case kSessionJoined:
      audio->EnableWindow(true);
      audio->SetImageState(muted ? 4 : 3);
      break;
    default:
      break;
  }
}

void CDSUIController::updateRosterStatus(int32_t kind, RosterRecord* roster) {
  if (!Usable() || roster == nullptr) return;
  VZ_LOG("roster status [%d] roster id [%s]", kind, Narrow(roster->RosterId, 128).c_str());
  if (owner_->IsMyRosterId(roster->RosterId)) {
    // For the local roster the button shows AudioStatus as its image state directly, so those
    // values must match the states OnAudioClicked switches on.
    if (CImageButton* audio = Button(IDC_PANEL_AUDIO); audio != nullptr) audio->SetImageState(roster->AudioStatus);
  }
  // When kind is 2 and the roster is the one holding control, control is cleared.
  if (kind == 2 && owner_->IsRemoteControlRoster(roster->RosterId)) owner_->SetRemoteControlRosterId(nullptr);
}

void CDSUIController::updateDSSessionStatus(int32_t status) {
  if (!Usable()) return;
  VZ_LOG("update DS session status [%d]", status);
  switch (status) {
    // While connecting, the tool bar is hidden and the selection window is shown; it displays the
    // waiting text until the session is joined.
    case kSessionConnecting:
      showAnnotationToolWindow(false);
      showDSSelectionWindow(1);
      break;
    case kSessionJoined: {
      // A joined attendee gets no selection window and keeps the panel buttons as they are.
      if (!IsPresenter()) {
        VZ_LOG("Not presenter.");
        showDSSelectionWindow(0);
        return;
      }
      for (uint32_t id : {IDC_PANEL_AUDIO, IDC_PANEL_SHARE, IDC_PANEL_CONTROL, IDC_PANEL_ANNOTATE}) {
        if (CImageButton* button = Button(id); button != nullptr) button->EnableWindow(true);
      }
      frame_.setPanelWindow(window());
      showMeetInfo();
      // Outside quick start the presenter picks what to share; in quick start the selection stays
      // closed and the first monitor, if any, is shared at once with a count of 1.
      if (!owner_->IsQuickStart()) {
        showDSSelectionWindow(1);
        return;
      }
      showDSSelectionWindow(0);
      showDSFloationgPanelWindow(true);
      if (MonitorList* monitors = owner_->GetMonitorList(); monitors != nullptr && monitors->Count >= 1) {
        owner_->ShareMonitor(&monitors->Monitors[0], 1);
      }
      break;
    }
    case kSessionIdle:
    case kSessionEnded:
      showDSSelectionWindow(0);
      showDSFloationgPanelWindow(false);
      // Ending or idling also drops the overlay and its capture exclusion, so a later session
      // starts with no overlay.
      RemoveOverlay();
      break;
    default:
      break;
  }
}

void CDSUIController::updateDSSessionError(int32_t code, int32_t code_type) {
  if (!Usable()) return;
  VZ_LOG("code [%d] codeType [%d]", code, code_type);
  // Any session error resets the UI the same way as an ended session, whatever the code.
  showDSSelectionWindow(0);
  showDSFloationgPanelWindow(false);
  RemoveOverlay();
}

void CDSUIController::setRemoteControlIndicator(int32_t on) {
  if (!Usable()) return;
  SetRemoteControlIndicator(on != 0);
}

// An attendee's rebuilt frames: this UI has no view of them (the controller
// writes the diagnostic dump, with or without a display).
void CDSUIController::monitorShared(MonitorInfo*, uint8_t*) { VZ_LOG_BUDGETED("monitorShared"); }
// Attendee-side frame and cursor updates are only logged under their budget; nothing is drawn
// here.
void CDSUIController::monitorUnShared(MonitorInfo*) { VZ_LOG_BUDGETED("monitorUnShared"); }
void CDSUIController::monitorUpdated(MonitorInfo*, VzRect*) { VZ_LOG_BUDGETED("monitorUpdated"); }
void CDSUIController::mouseUpdated(CursorInfo*) { VZ_LOG_BUDGETED("mouseUpdated"); }

void CDSUIController::cleanUp() {
  if (owner_ == nullptr || finished_) return;
  // Set before the teardown steps, so a call from inside them, or from the destructor later,
  // returns at once.
  finished_ = true;
  // The panel is made in the constructor before any other window, so a missing panel means nothing
  // else exists to destroy.
  if (!window()) return;  // the panel was never made, nor anything else
  KillPanelTimer(273);
  input_.StopWatchdog();
  if (dialogs_ != nullptr) dialogs_->CloseAll();
  // The selection window is hidden, the overlay removed with its exclusion reset, and the
  // remaining windows destroyed, with the panel destroyed last.
  select_.Show(false);
  RemoveOverlay();
  select_.DestroyWindow();
  if (tool_window_.IsWindow()) tool_window_.DestroyWindow();
  DestroyPanel();
}

// ---------------------------------------------------------------------------
// Panel and selection

void CDSUIController::showDSFloationgPanelWindow(bool show) {
  if (!Usable()) return;
  // The panel is shown only to the presenter; a show request from an attendee hides it.
  ShowPanel(show && IsPresenter());
}

void CDSUIController::showMeetInfo() {
  std::u16string text;
  if (config_.MetaInfoEnabled) {
    text = GroupMeetingId(owner_->GetMeetId());
    VZ_LOG("meetid [%s]", vz::Utf16ToUtf8(text).c_str());
  } else {
    text = LoadResString(IDS_MEETING_INFO_HIDDEN);
  }
  // Without MetaInfoEnabled the label gets the hidden-info resource string instead of the id.
  SetMeetingIdText(text);
  if (CVzControl* label = GetDlgItem(IDC_PANEL_MEETING_ID); label != nullptr) {
    // The label is hidden and shown again after its text changes.
    label->ShowWindow(false);
    label->ShowWindow(true);
  }
}

// Groups only ids of 8 or 9 characters: "12345678" becomes "123 45 678" and "123456789" becomes
// "123 456 789"; ids of any other length come back unchanged.
std::u16string CDSUIController::GroupMeetingId(const std::u16string& id) {
  if (id.size() == 8) return id.substr(0, 3) + u" " + id.substr(3, 2) + u" " + id.substr(5, 3);
  if (id.size() == 9) return id.substr(0, 3) + u" " + id.substr(3, 3) + u" " + id.substr(6, 3);
  return id;
}

void CDSUIController::showDSSelectionWindow(int32_t show) {
  if (!Usable()) return;
  if (show && IsPresenter()) {
    // The window is created on first use; if creation fails, nothing is shown and no error is
    // raised.
    if (!select_.IsWindow() && !select_.CreateWindow(&System())) return;
    // Old entries are cleared before the monitor and window lists are filled from the owner again.
    select_.Clean();
    select_.Show(true);
    select_.setMonitorsInfo(owner_->GetMonitorList());
    select_.setWindowsInfo(owner_->GetWindowList());
    select_.focusList();
    // The waiting text stays up until the sharing session reports joined.
    if (owner_->GetDSState() == kSessionJoined) {
      select_.showStatusLabel(nullptr);
    } else {
      select_.showStatusLabel(LoadResString(IDS_SELECT_WAITING).c_str());
    }
    return;
  }
  // The hide path also covers a show request from an attendee.
  if (select_.IsWindow()) {
    select_.Show(false);
    select_.Clean();
  }
}

void CDSUIController::OnShareClicked() {
  if (!Usable()) return;
  showDSSelectionWindow(select_.IsVisible() ? 0 : 1);
}

void CDSUIController::OnSelectionConfirmed() {
  if (!Usable()) return;
  // A monitor selection takes precedence; an already shared monitor falls through to the window
  // branch, and an already shared window shares nothing.
  const MonitorInfo* monitor = select_.getCurrentSelectedMonitor();
  const ApplicationInfo* app = select_.getCurrentSelectedWindow();
  if (monitor == nullptr && app == nullptr) return;
  if (monitor != nullptr && (monitor->StateFlags & kMonitorShared) == 0) {
    // Local copies of the selected entries are what the owner receives.
    MonitorInfo copy = *monitor;
    owner_->ShareMonitor(&copy, 1);
  } else if (app != nullptr && app->Shared == 0) {
    ApplicationInfo copy = *app;
    owner_->ShareWindow(&copy, 1);
  }
  // The selection closes and the panel is shown even when nothing new was shared.
  showDSSelectionWindow(0);
  if (!IsPanelVisible()) showDSFloationgPanelWindow(true);
}

bool CDSUIController::NothingShared(const MonitorInfo* monitors, int monitor_count, const ApplicationInfo* windows,
                                    int window_count) {
  // Counts are clamped to the list capacity, so a negative count scans nothing and an oversized
  // one stops at the capacity; null arrays come only with a count of 0.
  for (int i = 0; i < std::clamp(monitor_count, 0, kMonitorListCapacity); ++i) {
    if (monitors[i].StateFlags & kMonitorShared) return false;
  }
  for (int i = 0; i < std::clamp(window_count, 0, kApplicationListCapacity); ++i) {
    // A window counts as shared only if its native window still exists, so a closed shared window
    // no longer keeps sharing alive.
    if (windows[i].Shared != 0 && owner_->IsWindowAlive(windows[i].Window)) return false;
  }
  return true;
}

void CDSUIController::OnSelectionClosed() {
  if (!Usable()) return;
  showDSSelectionWindow(0);
  MonitorList* monitors = owner_->GetMonitorList();
  ApplicationList* windows = owner_->GetWindowList();
  // Closing the selection with nothing left shared ends the sharing session.
  if (NothingShared(monitors ? monitors->Monitors : nullptr, monitors ? monitors->Count : 0,
                    windows ? windows->Applications : nullptr, windows ? windows->Count : 0)) {
    stopSharing();
  }
}

void CDSUIController::OnWindowListRefresh() {
  if (!Usable()) return;
  select_.setWindowsInfo(owner_->GetWindowList());
}

void CDSUIController::stopSharing() {
  if (!Usable()) return;
  showDSFloationgPanelWindow(false);
  showDSSelectionWindow(0);
  // Held input goes before the request: the stop may end this object.
  input_.resetAllRosterRemoteEvent();
  owner_->RequestStopSharing();
}

void CDSUIController::OnStopClicked() {
  if (!Usable()) return;
  // The question is modal; the watch is read before any member, since the object may have ended
  // while it was open.
  std::shared_ptr<const bool> alive = alive_.Watch();
  const bool yes = dialogs_->AskStopSharing(window());
  if (!*alive || !Usable() || !yes) return;
  stopSharing();
}

void CDSUIController::OnAudioClicked() {
  if (!Usable()) return;
  CImageButton* audio = Button(IDC_PANEL_AUDIO);
  if (audio == nullptr) return;
  switch (audio->GetImageState()) {
    case 2:
    case 8:
      owner_->CommandAudioJoin();
      break;
    case 3:
      owner_->CommandAudioMute();
      break;
    case 4:
      owner_->CommandAudioUnmute();
      break;
    case 7:
      owner_->CommandAudioLeave();
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Sharing info and the overlay

void CDSUIController::updateDSSharingInfo(SharingInfo* info) {
  if (!Usable() || info == nullptr) return;
  *sharing_info_ = *info;
  UpdateAnnotationFrame();
  if (NothingShared(sharing_info_->Monitors, sharing_info_->MonitorCount, sharing_info_->Applications,
                    sharing_info_->ApplicationCount)) {
    // Once no monitor or live window is shared, the selection window reopens so the presenter can
    // pick again.
    showDSSelectionWindow(1);
  }
}

void CDSUIController::UpdateAnnotationFrame() {
  const VzRect& shared = sharing_info_->SharedRect;
  // An attendee's info carries no monitor scale: no overlay there.
  if (!IsPresenter() || shared.right <= shared.left || shared.bottom <= shared.top) {
    RemoveOverlay();
    return;
  }
  const std::optional<vz::Rect> place = AnnotationFramePlacement(
      shared, sharing_info_->Monitors, std::clamp(sharing_info_->MonitorCount, 0, kMonitorListCapacity));
  if (!place) return;  // no usable monitor holds it: the overlay stays where it is
  if (!frame_.IsWindow()) {
    // The overlay is created on first need and linked to the panel and, if it exists, the tool
    // bar; if creation fails, nothing else changes.
    if (frame_.Create(*place, &System()) == nullptr) return;
    frame_.setPanelWindow(window());
    frame_.setToolWindow(tool_window_.IsWindow() ? tool_window_.window() : nullptr);
  } else {
    frame_.MoveWindow(*place);
  }
  // The overlay's native window is registered as excluded window 1, and the tool and pen are
  // applied again so a new overlay matches the current state.
  owner_->SetExcludedWindow1(static_cast<VzWindowHandle>(frame_.window()->NativeId()));
  frame_.setDrawTool(tool_);
  frame_.setPen(weight_, color_);
}

void CDSUIController::RemoveOverlay() {
  // With no overlay this call only resets the exclusion; owner_ is checked so it can also run on
  // an inert controller.
  if (frame_.IsWindow()) frame_.DestroyWindow();
  if (owner_ != nullptr) owner_->SetExcludedWindow1(0);
}

// ---------------------------------------------------------------------------
// Commands of other participants

void CDSUIController::updateDSCommand(DSCommandRecord* command) {
  if (!Usable() || command == nullptr) return;
  const RosterRecord* sender = owner_->FindRoster(command->SrcRosterId);
  // Commands from senders missing from the roster are dropped without a log line.
  if (sender == nullptr) return;
  const RosterRecord sender_copy = *sender;  // the map may change during a question
  const uint64_t now = clock_->NowMs();
  switch (command->Type) {
    // These types only log, and only while their budget lasts.
    case DSCommandUnusedFirst:
    case DSCommandUnusedSecond:
      if (unused_log_.Take(now)) VZ_LOG_ERROR("No need it.%s", unused_log_.LeftOutNote().c_str());
      return;
    case DSCommandLog:
      if (command_log_.Take(now)) {
        VZ_COLLECT("command log from [%s]%s", Narrow(sender_copy.RosterId, 128).c_str(),
                   command_log_.LeftOutNote().c_str());
      }
      return;
    // Annotation and control requests are accepted from any roster member, whether or not it holds
    // control.
    case DSCommandAnnotation:
      ExecuteAnnotationControl(*command, sender_copy);
      return;
    case DSCommandRequestControl:
      HandleControlRequest(*command, sender_copy);
      return;
    default:
      break;
  }
  // Only the controlling participant may release control or send mouse and keyboard input; each
  // input part runs only when its type is nonzero.
  if (owner_->IsRemoteControlRoster(command->SrcRosterId)) {
    if (command->Type == DSCommandReleaseControl) {
      owner_->SetRemoteControlRosterId(nullptr);
      return;
    }
    if (command->MouseType != 0) input_.ExecuteRemoteMouseControling(*command);
    if (command->KeyType != 0) input_.ExecuteRemoteKeyboardControling(*command);
    return;
  }
  // How often this is reached is the connection's budget of input without
  // control (about once a second a participant), so each gets its stop.
  if (refusal_log_.Take(now)) {
    VZ_LOG_ERROR("%s is not controlling roster.%s", Narrow(sender_copy.Name, 128).c_str(),
                 refusal_log_.LeftOutNote().c_str());
  }
  // A stop is never answered with a stop: two clients that each take the
  // other for not controlling would send stops back and forth for ever.
  if (command->Type == DSCommandStopControl) return;
  // Any other command from a non-controller asks that participant to stop remote control.
  owner_->StopRemoteControlTo(command->SrcRosterId);
}

void CDSUIController::SendRefusal(const std::u16string& requester, const std::u16string& addressee) {
  DSCommandRecord refusal;
  // The record is zeroed so unused fields are zero and the copied ids stay terminated.
  std::memset(&refusal, 0, sizeof(refusal));
  // The roles are swapped: the refusal comes from the request's addressee and goes to the
  // requester.
  vz::CopyUtf16(refusal.SrcRosterId, 128, addressee);
  vz::CopyUtf16(refusal.DstRosterId, 128, requester);
  refusal.Type = DSCommandRefuseControl;
  owner_->SendCommand(&refusal);
}

void CDSUIController::HandleControlRequest(const DSCommandRecord& record, const RosterRecord& sender) {
  // Copied: the record is the engine's and may be gone after the question.
  const std::u16string requester = Bounded(record.SrcRosterId, 127);
  const std::u16string addressee = Bounded(record.DstRosterId, 127);
  if (consent_pending_) {  // one question at a time: a second request is refused
    SendRefusal(requester, addressee);
    return;
  }
  // A requester refused recently is refused again without a question.
  if (HoldBackRequest(requester, addressee)) return;
  consent_pending_ = true;
  std::shared_ptr<const bool> alive = alive_.Watch();
  const bool yes = dialogs_->AskRemoteControl(RemoteControlRequestText(Bounded(sender.Name, 127)),
                                              uint16_t{IDS_CONSENT_ALLOW}, uint16_t{IDS_CONSENT_REFUSE},
                                              IDB_CONSENT_ASK);
  // If the object is gone, nothing is touched, not even consent_pending_.
  if (!*alive) return;
  // The flag is cleared before the remaining checks, so later requests are asked about again
  // whatever happens next.
  consent_pending_ = false;
  if (!Usable()) return;  // the session stopped meanwhile
  if (owner_->FindRoster(requester.c_str()) == nullptr) return;  // the requester left meanwhile
  if (yes) {
    owner_->SetRemoteControlRosterId(requester.c_str());
  } else {
    SendRefusal(requester, addressee);
    // The refusal time starts the hold-back window in HoldBackRequest; page_told starts false, so
    // the next held-back request reports the denial once.
    refused_[requester] = Refusal{clock_->NowMs(), false};
  }
}

bool CDSUIController::HoldBackRequest(const std::u16string& requester, const std::u16string& addressee) {
  const uint64_t now = clock_->NowMs();
  // Entries at or past the wait are pruned first, so a found entry is still inside the window and
  // the subtraction for left cannot wrap; e.g. with a wait of 30000 ms and a refusal 12000 ms ago,
  // left is 18000.
  std::erase_if(refused_, [now](const auto& entry) { return now - entry.second.at_ms >= kRequestWaitAfterRefusalMs; });
  auto it = refused_.find(requester);
  if (it == refused_.end()) return false;
  const uint64_t left = kRequestWaitAfterRefusalMs - (now - it->second.at_ms);
  if (request_log_.Take(now)) {
    VZ_LOG("control request of [%s] held back: refused %llu ms ago, asked about again in %llu ms%s",
           vz::Utf16ToUtf8(requester).c_str(), static_cast<unsigned long long>(now - it->second.at_ms),
           static_cast<unsigned long long>(left), request_log_.LeftOutNote().c_str());
  }
  SendRefusal(requester, addressee);
  // The page hears of the denial only once for each refusal record, however many requests are held
  // back.
  if (!it->second.page_told) {
    it->second.page_told = true;
    owner_->ReportRemoteControlDenied();
  }
  return true;
}

void CDSUIController::ExecuteAnnotationControl(const DSCommandRecord& record, const RosterRecord& sender) {
  // The record's own claims are logged before anything is trusted.
  const uint64_t now = clock_->NowMs();
  if (annotation_log_.Take(now)) {
    VZ_LOG("type [%d], color [0x%08X], weight [%d] count [%d]%s", record.AnnotationType, record.AnnotationColor,
           record.AnnotationWeight, static_cast<int>(record.PointCount), annotation_log_.LeftOutNote().c_str());
  }
  const MonitorInfo* monitor = owner_->GetMonitorInfo(record.AnnotationMonitorId);
  // An unknown monitor ends here without a capture.
  if (monitor == nullptr) return;
  // A malformed or unknown event draws nothing (logged by the reader), but
  // the capture follows whenever the monitor is known. The conversion logs
  // the points, as far as their budget goes.
  DSAnnotationEvent event;
  // Points are turned into screen coordinates before use; a pointer event shows the sender's arrow
  // at its first point, and other events go into the overlay under the sender's roster id.
  if (ReadAnnotationEvent(record, &event)) {
    if (MonitorPointsToScreen(*monitor, &event.points, point_log_, now)) {
      if (event.type == DSAnnotationPointer) {
        if (!event.points.empty()) {
          VzPoint at{event.points[0].x, event.points[0].y};
          owner_->ShowArrowIndicator(Bounded(sender.Name, 127).c_str(), event.color, &at);
        }
      } else {
        frame_.applyRemoteEvent(event, Bounded(sender.RosterId, 127).c_str());
      }
    }
  }
  // Requests a capture even when the event was unreadable or drew nothing, as long as the monitor
  // is known.
  CaptureNow();
}

// ---------------------------------------------------------------------------
// Remote control from the panel

void CDSUIController::OnControlClicked() {
  if (!Usable()) return;
  CDSMousePopupMenu menu;
  // Only the low 24 bits of the header color tint the menu items.
  const uint32_t tint = config_.HeaderBgColor & 0xFFFFFF;
  // Whether anyone holds control is passed in together with the stop item's id.
  BeginControlMenu(menu, owner_->FindRemoteControlRoster() != nullptr, tint, kControlStopId);
  // The list is kept in candidates_ because the chosen command id is turned back into an index
  // into it.
  candidates_ = owner_->GetRosterList();
  if (candidates_.size() > kMaxControlCandidates) {
    // Ids above the range would be taken for the stop item or the tools' commands.
    VZ_LOG_ERROR("control menu: [%zu] participants, the first [%zu] listed", candidates_.size(),
                 kMaxControlCandidates);
    candidates_.resize(kMaxControlCandidates);
  }
  // The separator comes only with more than one candidate, since the local participant is one of
  // them.
  if (candidates_.size() > 1) menu.AppendMenu(MF_SEPARATOR, 0, nullptr);
  for (size_t i = 0; i < candidates_.size(); ++i) {
    const char16_t* id = candidates_[i].c_str();
    if (owner_->IsMyRosterId(id)) continue;
    const RosterRecord* roster = owner_->FindRoster(id);
    if (roster == nullptr) continue;
    const std::u16string name = Bounded(roster->Name, 127);
    // Ids come from the list index, including skipped entries, so id minus kControlFirstId always
    // points back to the same candidates_ entry.
    const uint32_t command = kControlFirstId + static_cast<uint32_t>(i);
    // The controller is listed with the control-on image; other participants appear only if their
    // id contains "vzweb-".
    if (owner_->IsRemoteControlRoster(id)) {
      menu.AppendMenu(MF_STRING, command, name.c_str(), IDB_CONTROL_ON, 0, tint);
    } else if (candidates_[i].find(u"vzweb-") != std::u16string::npos) {
      menu.AppendMenu(MF_STRING, command, name.c_str());
    }
  }
  CImageButton* control = Button(IDC_PANEL_CONTROL);
  vz::Point at = window()->ToScreen({0, 0});
  if (control != nullptr && control->window() != nullptr) {
    const vz::Rect r = control->window()->bounds();
    // The menu opens 6 px below the control button, or at the panel's origin when the button has
    // no window.
    at = control->window()->ToScreen({0, r.Height() + 6});
  }
  SetMenuOpen(true);
  // The overlay is detached from the panel and tool bar while the menu is open and linked again
  // after it closes.
  frame_.setPanelWindow(nullptr);
  frame_.setToolWindow(nullptr);
  std::shared_ptr<const bool> alive = alive_.Watch();
  const uint32_t chosen = dialogs_->TrackMenu(menu, at);
  if (!*alive || !Usable()) return;
  SetMenuOpen(false);
  frame_.setPanelWindow(window());
  frame_.setToolWindow(tool_window_.IsWindow() ? tool_window_.window() : nullptr);
  if (chosen != 0) DispatchMenuCommand(chosen);
}

void CDSUIController::StopControlAfterAsking() {
  std::shared_ptr<const bool> alive = alive_.Watch();
  const bool yes = dialogs_->AskRemoteControl(uint16_t{IDS_CONSENT_STOP_QUESTION}, uint16_t{IDS_CONSENT_STOP},
                                              uint16_t{IDS_CANCEL}, IDB_CONSENT_STOP);
  // Control is cleared only after a yes, with the object still alive and usable.
  if (!*alive || !Usable() || !yes) return;
  owner_->SetRemoteControlRosterId(nullptr);
}

void CDSUIController::GiveControlTo(const std::u16string& roster_id) {
  // Choosing the participant who already holds control asks to stop control instead.
  if (owner_->IsRemoteControlRoster(roster_id.c_str())) {
    StopControlAfterAsking();
    return;
  }
  // Moving control away from another participant needs a confirmation first.
  if (owner_->FindRemoteControlRoster() != nullptr) {
    std::shared_ptr<const bool> alive = alive_.Watch();
    const bool yes = dialogs_->AskRemoteControl(uint16_t{IDS_CONSENT_MOVE_QUESTION}, uint16_t{IDS_CONSENT_GIVE},
                                                uint16_t{IDS_CANCEL}, IDB_CONSENT_ASK);
    if (!*alive || !Usable() || !yes) return;
  }
  // The roster is looked up again, since the participant may have left during the question.
  if (owner_->FindRoster(roster_id.c_str()) == nullptr) return;  // left meanwhile
  owner_->SetRemoteControlRosterId(roster_id.c_str());
}

void CDSUIController::OnPopupMenuCommandClicked(int, uint32_t id) {
  if (!Usable()) return;
  if (id == kControlStopId) {
    StopControlAfterAsking();
  } else if (id >= kControlFirstId && id < kControlStopId) {
    const size_t index = id - kControlFirstId;
    // The id is passed as its own string, so it does not refer into candidates_, which
    // OnControlClicked reassigns.
    if (index < candidates_.size()) GiveControlTo(std::u16string(candidates_[index]));
  } else if (id >= 9500 && id <= 9507) {
    setAnnotationTool(kShapeTools[id - 9500]);
  } else if (id >= 9550 && id <= 9552) {
    // 9550 to 9552 give weights 0 to 2; e.g. 9551 gives weight 1.
    weight_ = static_cast<int32_t>(id - 9550);
    ApplyPen();
  } else if (id == 9600) {
    setAnnotationTool(kToolEraser);
  } else if (id == 9601) {
    // 9601 removes only the local participant's elements, while 9602 clears every element.
    frame_.removeRosterElements(owner_->MyRosterId().c_str());
  } else if (id == 9602) {
    frame_.clearAll();
  } else if (id >= kColorMenuFirstId && id < kColorMenuFirstId + palette_.size()) {
    color_ = palette_[id - kColorMenuFirstId];
    ApplyPen();
    if (const RosterRecord* me = owner_->FindMyRoster(); me != nullptr) {
      owner_->SetArrowIndicatorText(Bounded(me->Name, 127).c_str(), color_);
    }
  }
}

// ---------------------------------------------------------------------------
// Tools, laser pointer and the tool bar

void CDSUIController::ApplyPen() {
  frame_.setPen(weight_, color_);
  // The tool bar's buttons follow the pen only while the tool bar exists.
  if (tool_window_.IsWindow()) tool_window_.updatePenButtons(weight_, color_);
}

void CDSUIController::setAnnotationTool(int32_t tool) {
  // Choosing the current tool again does nothing, so the pointer window is only switched on a
  // change.
  if (!Usable() || tool == tool_) return;
  tool_ = tool;
  frame_.setDrawTool(tool);
  if (tool_window_.IsWindow()) tool_window_.updateToolButtons(tool);
  // The pointer window and the laser button follow the laser pointer tool alone.
  owner_->ShowPointerWindow(tool == kToolLaserPointer ? 1 : 0);
  SetLaserPressed(tool == kToolLaserPointer);
}

void CDSUIController::OnLaserpointerClicked() {
  setAnnotationTool(tool_ == kToolLaserPointer ? kToolNone : kToolLaserPointer);
}

void CDSUIController::onMoveArrowIndicator(int x, int y) {
  if (!Usable()) return;
  const RosterRecord* me = owner_->FindMyRoster();
  if (me == nullptr) return;
  VzPoint at{x, y};
  owner_->ShowArrowIndicator(Bounded(me->Name, 127).c_str(), color_, &at);
}

void CDSUIController::OnAnnotateClicked() {
  if (!Usable()) return;
  // Toggles: a visible tool bar is hidden, and an absent or hidden one is shown.
  showAnnotationToolWindow(!(tool_window_.IsWindow() && tool_window_.window()->IsVisible()));
}

void CDSUIController::showAnnotationToolWindow(bool show) {
  if (!Usable()) return;
  CImageButton* annotate = Button(IDC_PANEL_ANNOTATE);
  if (!show) {
    if (tool_window_.IsWindow()) tool_window_.window()->Hide();
    if (annotate != nullptr) annotate->SetCheck(false);
    // Hiding the tool bar keeps the laser pointer on but resets any other tool, and clears
    // excluded window 2.
    if (tool_ != kToolLaserPointer) setAnnotationTool(kToolNone);
    owner_->SetExcludedWindow2(0);
    return;
  }
  if (!tool_window_.IsWindow()) {
    tool_window_.setOwner(this);
    // The tool bar is created on first show; if creation fails, nothing else happens.
    if (!tool_window_.Create(&System())) return;
    tool_window_.setHeaderColors(config_.HeaderBgColor, config_.HeaderTextColor);
  }
  tool_window_.updatePenButtons(weight_, color_);
  const vz::Rect panel = window()->bounds();
  const vz::Size size = tool_window_.window()->bounds().GetSize();
  // Centered 6 px below the panel: e.g. a panel at left 100 and 400 wide with a 200-wide tool bar
  // puts it at x 200.
  tool_window_.MoveTo(panel.left + (panel.Width() - size.width) / 2, panel.bottom + 6);
  tool_window_.updateToolButtons(tool_);
  tool_window_.window()->Show(false);
  frame_.setToolWindow(tool_window_.window());
  if (annotate != nullptr) annotate->SetCheck(true);
  // Each show selects tool 0 and registers the tool bar as excluded window 2.
  setAnnotationTool(0);
  owner_->SetExcludedWindow2(static_cast<VzWindowHandle>(tool_window_.window()->NativeId()));
}

void CDSUIController::TrackToolMenu(CVzPopupMenuBase& menu, uint32_t button_id) {
  vz::Point at = tool_window_.window()->ToScreen({0, 0});
  if (CImageButton* button = tool_window_.button(button_id); button != nullptr && button->window() != nullptr) {
    // The menu opens 8 px in from the button's left edge and 2 px below it, or at the tool bar's
    // origin otherwise.
    at = button->window()->ToScreen({8, button->window()->bounds().Height() + 2});
  }
  std::shared_ptr<const bool> alive = alive_.Watch();
  const uint32_t chosen = dialogs_->TrackMenu(menu, at);
  if (!*alive || !Usable()) return;
  if (chosen != 0) DispatchMenuCommand(chosen);
}

void CDSUIController::OnAnnotationToolButtonClicked(uint32_t button_id) {
  if (!Usable()) return;
  const std::u16string me = owner_->MyRosterId();
  switch (button_id) {
    case IDC_TOOL_CLOSE:
      showAnnotationToolWindow(false);
      break;
    case IDC_TOOL_SELECT:
      setAnnotationTool(0);
      break;
    case IDC_TOOL_POINTER:
      // The pointer button toggles between tools 1 and 0.
      setAnnotationTool(tool_ == 1 ? 0 : 1);
      break;
    case IDC_TOOL_PEN:
      setAnnotationTool(4);
      break;
    case IDC_TOOL_HIGHLIGHTER:
      setAnnotationTool(5);
      break;
    case IDC_TOOL_UNDO:
      // Undo and redo pass the local roster id, so only the local participant's strokes are
      // affected.
      frame_.undo(me.c_str());
      break;
    case IDC_TOOL_REDO:
      frame_.redo(me.c_str());
      break;
    case IDC_TOOL_COLOR: {
      CDSColorPopupMenu menu;
      menu.BuildPalette(color_);
      TrackToolMenu(menu, button_id);
      break;
    }
    case IDC_TOOL_WEIGHT: {
      CDSMousePopupMenu menu;
      BuildWeightMenu(menu, color_);
      TrackToolMenu(menu, button_id);
      break;
    }
    case IDC_TOOL_SHAPES: {
      CDSMousePopupMenu menu;
      BuildShapesMenu(menu);
      TrackToolMenu(menu, button_id);
      break;
    }
    case IDC_TOOL_ERASER: {
      CDSMousePopupMenu menu;
      BuildEraserMenu(menu, tool_);
      TrackToolMenu(menu, button_id);
      break;
    }
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Remote input's needs

const MonitorInfo* CDSUIController::GetMonitorInfo(int32_t monitor_id) {
  // Returns null once the controller is not usable, so remote input stops finding monitors.
  return Usable() ? owner_->GetMonitorInfo(monitor_id) : nullptr;
}

// Folded: the events handled in one turn of the UI thread's loop ask for
// one capture round, asked for once they are all drawn.
void CDSUIController::CaptureNow() {
  if (!Usable() || capture_asked_) return;
  capture_asked_ = true;
  // The posted task checks alive_ first, so it does nothing if the object ended before the loop
  // ran it.
  vz::RunLoop::ForCurrentThread().Post([this, alive = alive_.Watch()] {
    if (!*alive) return;
    // The flag is cleared before the owner captures, so events arriving during or after the
    // capture ask for a new round.
    capture_asked_ = false;
    if (Usable()) owner_->CaptureNow();
  });
}

void CDSUIController::SetRemoteControlPaused() {
  // Passes the pause to the owner only while usable.
  if (Usable()) owner_->SetRemoteControlPaused();
}
