/*
 * Stands between the provider interface and a CVideoClientController it creates and deletes, whose
 * pointer in client_ is read once per call. Client callbacks, which come from any thread, become
 * posted messages, and OnMessage handles them on the owner thread and forwards them to sink_.
 * Single-user messages carry heap copies of a VideoRosterInfo. Enter, update and leave changes are
 * collected into numbered batches, and each batch is announced by one message. It also holds a
 * reference to the current camera and, while joined, keeps one picture-counting view per other
 * participant who is sending.
 */
#include "video/engine/client/video_controller.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "common/trace_client.h"
#include "video/engine/client/picture_counter_sink.h"
#include "video/engine/client/video_client_controller.h"
#include "video/engine/core/video_factories.h"

namespace {

// Passed to the client's StartMyVideo as the sending delay.
constexpr int32_t kSendingDelaySeconds = 2;

// Deletes the VideoRosterInfo that a message's wParam carries. It is passed to Post with the
// records from PostUser and OnVCMyStatusChanged.
void FreeUserRecord(uintptr_t wParam, intptr_t) { delete reinterpret_cast<VideoRosterInfo*>(wParam); }

}  // namespace

// Picks the first camera enumerated, subscribes to camera changes if it can, and creates the
// client with quality mode 1.
CVideoController::CVideoController(IAVProviderSink* sink) : sink_(sink), meet_config_(kDefaultMeetConfig) {
  VZ_LOG("[0x%08X] >", static_cast<unsigned>(reinterpret_cast<uintptr_t>(this)));
  PickCurrentDevice();
  IVideoCapDevicesNotifier* notifier = nullptr;
  if (CreateVideoCapDevicesNotifier(this, &notifier) == VSE_S_OK) {
    notifier_ = notifier;
  } else {
    // Without hot-plug news the cameras present now still work.
    VZ_LOG_WARN("no camera notifier; cameras are picked at start only");
  }
  client_ = new CVideoClientController(this);
  client_.load()->SetVideoQualityMode(1);
}

CVideoController::~CVideoController() {
  VZ_LOG("");
  // sink_ is cleared first, so the status and error notices from the leave below are not posted.
  sink_ = nullptr;
  LeaveVideo();
  CloseOptionsWindow();
  if (notifier_ != nullptr) notifier_->Release();
  notifier_ = nullptr;
  SetCurrentDevice(nullptr);
}

void CVideoController::PickCurrentDevice() {
  IVideoCapDeviceEnumerator* devices = nullptr;
  if (CreateVideoCapDeviceEnumerator(&devices) != VSE_S_OK || devices == nullptr) {
    SetCurrentDevice(nullptr);
    return;
  }
  // Only the first device enumerated is taken. With no device, or when enumeration fails, the
  // current device becomes null.
  devices->Reset();
  SetCurrentDevice(devices->GetNextDevice());
  devices->Release();
}

void CVideoController::SetCurrentDevice(IVideoCapDevice* device) {
  // The new device gets its reference before the old one is released, so passing the current
  // device again keeps it alive.
  if (device != nullptr) device->AddRef();
  if (current_device_ != nullptr) current_device_->Release();
  current_device_ = device;
}

// ---------------------------------------------------------------------------
// IAVProvider.

int32_t CVideoController::JoinVideo(MeetConfig* meet_config, AVSessionConfig* session, NetworkProxyEntry* proxy,
                                    int32_t) {
  VZ_LOG("");
  CVideoClientController* client = client_;
  // Without a session config or a client, the call returns 0 and changes nothing.
  if (session == nullptr || client == nullptr) return 0;
  if (meet_config != nullptr) std::memcpy(&meet_config_, meet_config, sizeof(meet_config_));
  broadcast_ = session->Broadcast;
  const int32_t result = client->JoinVideoConference(session, proxy);
  // The quality mode is applied after the join call, and only for values 0 to 3.
  if (session->VideoQuality >= 0 && session->VideoQuality <= 3) client->SetVideoQualityMode(session->VideoQuality);
  meet_id_ = NarrowRosterId(session->MeetId, sizeof(session->MeetId) / sizeof(char16_t));
  return result;
}

int32_t CVideoController::LeaveVideo() {
  VZ_LOG("m_pIVideoClient=%d", client_.load() != nullptr ? 1 : 0);
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  // Views are dropped while the client still exists, because dropping a view unrequests its video
  // through the client.
  CloseOptionsWindow();
  DropViews();
  client->StopMyVideo();
  client->LeaveVideoConference();
  // Callbacks made while the client goes (its session's leave) find no
  // client to look participants up in.
  client_ = nullptr;
  delete client;
  return 0;
}

int32_t CVideoController::StartMyVideo(int32_t value) {
  VZ_LOG("Platform will take care.");
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  // Returns 1 only when the device is selected and the client starts. Every other path posts a
  // camera error and returns 0.
  if (current_device_ != nullptr && SelectCaptureDeviceById(value) != 0) {
    broadcast_ = 1;
    // The progressing status is set only when my video was not running already.
    if (client->IsMyVideoStarted() == 0) SetProgressingStatus(1);
    if (client->StartMyVideo(current_device_, kSendingDelaySeconds) == 0) return 1;
  } else {
    VZ_LOG("Platform will take care. 1");
  }
  Post(WMVC_ERROR, kVideoErrorCamera, kVideoErrorCodeType);
  return 0;
}

int32_t CVideoController::StopMyVideo() {
  if (CVideoClientController* client = client_) {
    broadcast_ = 0;
    client->StopMyVideo();
  }
  return 0;
}

int32_t CVideoController::PauseMyVideo() {
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  client->PauseMyVideo();
  return 1;
}

int32_t CVideoController::ResumeMyVideo() {
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  client->ResumeMyVideo();
  return 1;
}

int32_t CVideoController::IsMyVideoStarted() {
  CVideoClientController* client = client_;
  return client != nullptr ? client->IsMyVideoStarted() : 0;
}

// Returns -1 when there is no current device.
int32_t CVideoController::GetCurrentCaptureDevice() {
  return current_device_ != nullptr ? current_device_->GetDeviceType() : -1;
}

int32_t CVideoController::SelectCaptureDeviceById(int32_t value) {
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  // When the current device already has this type, the call returns 1 without enumerating.
  if (current_device_ != nullptr && current_device_->GetDeviceType() == value) return 1;
  IVideoCapDeviceEnumerator* devices = nullptr;
  if (CreateVideoCapDeviceEnumerator(&devices) != VSE_S_OK || devices == nullptr) return 0;
  IVideoCapDevice* found = nullptr;
  devices->Reset();
  while (IVideoCapDevice* device = devices->GetNextDevice()) {
    if (device->GetDeviceType() == value) {
      found = device;
      break;
    }
  }
  // The first match becomes current. It takes its own reference before the enumerator is released.
  if (found != nullptr) SetCurrentDevice(found);
  devices->Release();
  if (found == nullptr) return 0;
  // While my video runs, capture switches to the new device at once.
  if (client->IsMyVideoStarted() != 0) client->SelectCaptureDevice(current_device_);
  return 1;
}

// Returns 1 whenever the roster is forwarded, whatever the client returns. The two handlers below
// do the same.
int32_t CVideoController::AppRosterJoined(RosterRecord* roster, int32_t last) {
  CVideoClientController* client = client_;
  if (roster == nullptr || client == nullptr) return 0;
  client->AppRosterEnter(roster, last);
  return 1;
}

int32_t CVideoController::AppRosterUpdated(RosterRecord* roster) {
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  client->AppRosterUpdate(roster);
  return 1;
}

int32_t CVideoController::AppRosterLeft(RosterRecord* roster) {
  CVideoClientController* client = client_;
  if (client == nullptr) return 0;
  client->AppRosterLeft(roster);
  return 1;
}

// Returns 2 when there is no client, here and in UnRequestSourceVideo.
int32_t CVideoController::RequestSourceVideo(const std::string& rosterId, int32_t sizeType, uintptr_t renderer) {
  CVideoClientController* client = client_;
  return client != nullptr ? client->RequestSourceVideo(rosterId, sizeType, renderer) : 2;
}

int32_t CVideoController::UnRequestSourceVideo(const std::string& rosterId, uintptr_t renderer) {
  CVideoClientController* client = client_;
  return client != nullptr ? client->UnRequestSourceVideo(rosterId, renderer) : 2;
}

// Own operations; the panel builds on them.
void CVideoController::OnUserChanged(uint32_t msg, const VideoRosterInfo& user, intptr_t) {
  CVideoClientController* client = client_;
  // My own record never gets a view.
  if (client == nullptr || user.rosterId == client->my_roster_id()) return;
  // A leave, or a user who stops sending, removes the view.
  if (msg == WMVC_USER_LEFT || user.videoStatus != kVideoSending) {
    DropView(user.rosterId);
    return;
  }
  // Each user gets one view, created only while joined.
  if (views_.count(user.rosterId) != 0 || client->GetSessionStatus() != kSessionJoined) return;
  std::string png;
  // Without the environment variable, the snapshot path stays empty.
  if (const char* folder = std::getenv("VZ_VIDEO_SNAPSHOT_DIR")) png = std::string(folder) + "/" + user.rosterId + ".png";
  auto* view = new CPictureCounterSink(user.rosterId, png);
  // views_ holds this reference, and DropView releases it.
  view->AddRef();
  views_[user.rosterId] = view;
  // If the video request fails, the view is dropped again at once.
  if (client->RequestSourceVideo(user.rosterId, kVideoSize640x360, view->handle()) != 0) {
    VZ_LOG_WARN("cannot show [%s] yet", user.rosterId.c_str());
    DropView(user.rosterId);
  }
}

// By value: DropViews passes the map's own key, which the erase frees.
void CVideoController::DropView(std::string rosterId) {
  auto found = views_.find(rosterId);
  if (found == views_.end()) return;
  CPictureCounterSink* view = found->second;
  // The entry is erased before the video is unrequested, and the reference is released last.
  views_.erase(found);
  if (CVideoClientController* client = client_) client->UnRequestSourceVideo(rosterId, view->handle());
  view->Release();
}

void CVideoController::DropViews() {
  while (!views_.empty()) DropView(views_.begin()->first);
}

bool CVideoController::ViewFiguresForTesting(const std::string& rosterId, int64_t* pictures,
                                             int64_t* last_counter, int64_t* rising, double* min_psnr,
                                             int64_t* sharp, int64_t* measured) {
  // The first four outputs must be non-null, while sharp and measured may be null.
  auto found = views_.find(rosterId);
  if (found == views_.end()) return false;
  const CPictureCounterSink::Figures f = found->second->figures();
  *pictures = f.pictures;
  *last_counter = f.last_counter;
  *rising = f.rising;
  *min_psnr = f.min_psnr;
  if (sharp != nullptr) *sharp = f.sharp;
  if (measured != nullptr) *measured = f.measured;
  return true;
}

void CVideoController::OnUsersChanged(const std::vector<UserChange>& changes) {
  for (const UserChange& change : changes) OnUserChanged(change.msg, change.user, change.arg);
}

// These hooks do nothing here, and the panel overrides them.
void CVideoController::OnActiveSpeakerChanged(const VideoRosterInfo*) {}
void CVideoController::OnSpotlightChanged(const VideoRosterInfo*) {}
void CVideoController::OnUserBroadcastChanged(const VideoRosterInfo&, int32_t) {}
void CVideoController::OnUserVideoBlocked(const VideoRosterInfo&, int32_t) {}
void CVideoController::OnUserVideoSizeChanged(const VideoRosterInfo&, int32_t, int32_t) {}

// ---------------------------------------------------------------------------
// The owner thread's handlers.

intptr_t CVideoController::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // The record a message carries is ours from here on, whatever happens.
  std::unique_ptr<VideoRosterInfo> user;
  // For these messages, wParam is a VideoRosterInfo copy that the unique_ptr frees on every
  // return.
  if (msg == WMVC_MY_STATUS || msg == WMVC_VIDEO_SIZE || msg == WMVC_RENDER_BLOCKED || msg == WMVC_ACTIVE_SPEAKER ||
      msg == WMVC_SPOTLIGHT) {
    user.reset(reinterpret_cast<VideoRosterInfo*>(wParam));
  }
  std::unique_ptr<RosterRecord> my_roster;
  if (msg == WMVC_MY_ROSTER_STATUS) my_roster.reset(reinterpret_cast<RosterRecord*>(wParam));
  // Without a sink, the user-change batch is still taken, so it does not stay queued.
  if (sink_ == nullptr) {
    if (msg == WMVC_USER_CHANGES) TakeUserChanges(wParam);
    return 0;
  }

  switch (msg) {
    case WMVC_STATUS: {
      const auto status = static_cast<int32_t>(wParam);
      // A status message also ends any progress state, and an ended session deletes the client.
      SetProgressingStatus(0);
      status_ = status;
      if (status == kSessionEnded) LeaveVideo();
      // After joining with broadcast requested, my video is restarted on the current camera, or a
      // camera error is posted.
      if (status == kSessionJoined && broadcast_ != 0) {
        if (current_device_ != nullptr) {
          StartMyVideo(current_device_->GetDeviceType());
        } else {
          Post(WMVC_ERROR, kVideoErrorCamera, kVideoErrorCodeType);
        }
      }
      // The sink may delete us here: nothing of ours is touched after it.
      sink_->OnAVStatusNotification(status, broadcast_);
      return 0;
    }
    case WMVC_RECONNECTING:
      status_ = kSessionConnecting;
      SetProgressingStatus(1);
      sink_->OnAVStatusNotification(kSessionConnecting, broadcast_);
      return 0;
    case WMVC_ERROR:
      SetProgressingStatus(0);
      sink_->OnAVVideoErrorCode(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      return 0;
    case WMVC_MY_STATUS:
      if (user) OnUserBroadcastChanged(*user, static_cast<int32_t>(lParam));
      return 0;
    case WMVC_VIDEO_SIZE:
      // Width comes from the high 16 bits and height from the low 16 bits; for example,
      // (640<<16)+360 gives 640x360.
      if (user) OnUserVideoSizeChanged(*user, static_cast<int32_t>((lParam >> 16) & 0xFFFF), static_cast<int32_t>(lParam & 0xFFFF));
      return 0;
    case WMVC_RENDER_BLOCKED:
      if (user) {
        VZ_LOG("roster [%s] block [%d]", user->rosterId.c_str(), static_cast<int>(lParam));
        OnUserVideoBlocked(*user, static_cast<int32_t>(lParam));
      }
      return 0;
    case WMVC_SENDING:
      return 0;
    case WMVC_MY_ROSTER_STATUS:
      if (my_roster) sink_->OnAVMyStatusChanged(my_roster->RosterId, static_cast<int32_t>(lParam));
      return 0;
    case WMVC_USER_CHANGES: {
      // The batch is found by the serial in wParam.
      UserChangeBatch batch = TakeUserChanges(wParam);
      if (!batch.empty()) OnUsersChanged(batch.Take());
      return 0;
    }
    case WMVC_ACTIVE_SPEAKER:
      OnActiveSpeakerChanged(user.get());
      return 0;
    case WMVC_SPOTLIGHT:
      OnSpotlightChanged(user.get());
      return 0;
    case WMVC_CLOSE_OPTIONS:
      CloseOptionsWindow();
      return 0;
    default:
      return 0;
  }
}

// After the thread stops, queued batches are discarded and the open batch is closed, so a later
// change posts a new message.
int CVideoController::Stop() {
  const int result = CAppThread::Stop();
  std::lock_guard<std::mutex> hold(changes_lock_);
  change_batches_.clear();
  batch_open_ = false;
  return result;
}

void CVideoController::OnTimer(uintptr_t) {}

// ---------------------------------------------------------------------------
// The client's callbacks (any thread).

bool CVideoController::PostUser(uint32_t msg, const std::string& rosterId, intptr_t lParam) {
  // Returns false without a client or for an unknown user. The message then owns the copy.
  CVideoClientController* client = client_;
  if (client == nullptr) return false;
  auto copy = std::make_unique<VideoRosterInfo>();
  if (!client->CopyUser(rosterId, copy.get())) return false;
  Post(msg, reinterpret_cast<uintptr_t>(copy.release()), lParam, &FreeUserRecord);
  return true;
}

int CVideoController::Post(uint32_t msg, uintptr_t wParam, intptr_t lParam, PayloadFree free_payload) {
  std::lock_guard<std::mutex> hold(changes_lock_);
  // Closing the batch makes later user changes go into a new message posted after this one, which
  // keeps them in order with it.
  batch_open_ = false;
  return PostMessage(msg, wParam, lParam, free_payload);
}

void CVideoController::PostUserChange(uint32_t msg, const std::string& rosterId, intptr_t lParam) {
  CVideoClientController* client = client_;
  if (client == nullptr) return;
  // The copy is taken before changes_lock_, because CopyUser takes the client's lock_.
  UserChange change{msg, VideoRosterInfo(), lParam};
  if (!client->CopyUser(rosterId, &change.user)) return;
  std::lock_guard<std::mutex> hold(changes_lock_);
  if (!batch_open_) {
    // Posted under the lock: the owner thread cannot take the batch before
    // it holds this change.
    if (PostMessage(WMVC_USER_CHANGES, static_cast<uintptr_t>(last_batch_serial_ + 1), 0) == 0) return;
    change_batches_.emplace_back(++last_batch_serial_, UserChangeBatch());
    batch_open_ = true;
  }
  change_batches_.back().second.Add(std::move(change));
}

UserChangeBatch CVideoController::TakeUserChanges(uint64_t serial) {
  UserChangeBatch taken;
  std::lock_guard<std::mutex> hold(changes_lock_);
  // Batches older than the serial are dropped. For example, with queued serials 3, 4 and 5, taking
  // 4 discards 3, returns 4 and keeps 5.
  while (!change_batches_.empty() && change_batches_.front().first <= serial) {
    if (change_batches_.front().first == serial) taken = std::move(change_batches_.front().second);
    change_batches_.pop_front();
  }
  // Taken while open: what comes next opens another.
  if (change_batches_.empty()) batch_open_ = false;
  return taken;
}

void CVideoController::OnJoinVideoConference(int32_t result) { VZ_LOG("result [%d]", result); }

void CVideoController::OnLeftVideoConference(int32_t code, int32_t codetype) {
  // The error goes first, then the ended status, which makes OnMessage call LeaveVideo.
  if (code != 0) Post(WMVC_ERROR, static_cast<uintptr_t>(code), codetype);
  Post(WMVC_STATUS, kSessionEnded, 0);
}

void CVideoController::OnVideoConfReconnecting() { Post(WMVC_RECONNECTING, 0, 0); }

void CVideoController::OnUserStateUpdated(const std::string& rosterId) {
  PostUserChange(WMVC_USER_UPDATED, rosterId, 0);
}

void CVideoController::OnUserEnter(const std::string& rosterId, int32_t arg) {
  PostUserChange(WMVC_USER_ENTER, rosterId, arg);
}

void CVideoController::OnUserLeft(const std::string& rosterId) { PostUserChange(WMVC_USER_LEFT, rosterId, 0); }

void CVideoController::OnActiveSpeaker(const std::string& rosterId) { PostUser(WMVC_ACTIVE_SPEAKER, rosterId, 0); }

void CVideoController::OnSetSpotlightRoster(const std::string& rosterId) {
  // An empty id or an unknown user posts a null record.
  if (rosterId.empty() || !PostUser(WMVC_SPOTLIGHT, rosterId, 0)) Post(WMVC_SPOTLIGHT, 0, 0);
}

void CVideoController::OnVCNetworkIndication(int32_t value) { VZ_LOG("value [%d]", value); }

void CVideoController::OnVCStatusNotification(int32_t status) {
  // Nothing is posted once sink_ is cleared, and the error notice below works the same way.
  if (sink_ != nullptr) Post(WMVC_STATUS, static_cast<uintptr_t>(status), 0);
}

void CVideoController::OnVCErrorNotification(int32_t code, int32_t codetype) {
  if (sink_ != nullptr) Post(WMVC_ERROR, static_cast<uintptr_t>(code), codetype);
}

void CVideoController::OnVCSendingProcess(VideoSendingProgress progress) {
  // WMVC_SENDING's wParam: 1 my camera started, 0 my video stopped.
  if (progress == VideoSendingProgress::kCameraStarted || progress == VideoSendingProgress::kStopped) {
    Post(WMVC_SENDING, progress == VideoSendingProgress::kCameraStarted ? 1 : 0, 0);
  }
}

void CVideoController::OnVCConnectCamera(IVideoCapDevice*, int32_t connected) {
  CVideoClientController* client = client_;
  // A camera lost while my video runs posts an error and stops my video.
  if (connected == 0 && client != nullptr && client->IsMyVideoStarted() != 0) {
    Post(WMVC_ERROR, kVideoErrorCamera, kVideoErrorCodeType);
    client->StopMyVideo();
  }
}

void CVideoController::OnVCMyStatusChanged(int32_t newState) {
  CVideoClientController* client = client_;
  if (client == nullptr) return;
  auto copy = std::make_unique<VideoRosterInfo>();
  if (!client->CopyMyInfo(copy.get())) return;
  // lParam is 1 when the new state is sending, and 0 otherwise.
  Post(WMVC_MY_STATUS, reinterpret_cast<uintptr_t>(copy.release()), newState == kVideoSending ? 1 : 0, &FreeUserRecord);
}

void CVideoController::GetChiefSender() { VZ_LOG(""); }

void CVideoController::OnRenderBlocked(const std::string& rosterId, int32_t blocked) {
  PostUser(WMVC_RENDER_BLOCKED, rosterId, blocked);
}

void CVideoController::OnVideoSizeChanged(const std::string& rosterId, int32_t width, int32_t height) {
  // Width is packed into the high 16 bits and height into the low 16 bits, as OnMessage unpacks
  // them.
  PostUser(WMVC_VIDEO_SIZE, rosterId, (static_cast<intptr_t>(width) << 16) + height);
}

int32_t CVideoController::OnCameraNotify(IVideoCapDevice* device, int32_t kind) {
  VZ_LOG("device type [%u]", device != nullptr ? static_cast<unsigned>(device->GetDeviceType()) : 0u);
  // Any camera change makes the first camera enumerated the current device again.
  PickCurrentDevice();
  if (options_window_ != nullptr) options_window_->OnCameraModify(device, kind);
  return 0;
}
