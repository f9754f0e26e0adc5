// The conference client's participants: join and leave, the meeting
// client's and the video server's rosters, who subscribes to my video, my
// subscriptions to the others' video and the renderers that show them.
#include <algorithm>
#include <cstring>

#include "common/trace_client.h"
#include "video/engine/client/video_client_controller.h"
#include "video/engine/core/video_types.h"

namespace {

// Passed unchanged to CreateVideoListenChannel for every listen channel that SubscribeVideo
// creates, as are the two constants below.
constexpr int32_t kListenLctm = 1;
constexpr int32_t kRenderVideoType = kVideoTypeBgr24BottomUp;
constexpr int32_t kDecoderMode = 1;
// A subscription from this roster id turns on periodic intra coding, and its unsubscription turns
// it off again.
constexpr char kRecordingServer[] = "recordingserver";

// Width and height for each subscriber size type, 0 to 2, used to build the encode layers; for
// example, size type 1 gives 320x180.
const int32_t kLayerSizes[3][2] = {{160, 90}, {320, 180}, {640, 360}};

// Turns a renderer handle into the deliverer interface of the object behind it. A zero handle or a
// failed query gives null. The pointer returned holds no reference of its own.
IVideoDeliverer* DelivererOf(uintptr_t handle) {
  auto* object = reinterpret_cast<IEngineUnknown*>(handle);
  void* deliverer = nullptr;
  if (object == nullptr || object->QueryInterface(&IID_IVideoDeliverer, &deliverer) != VSE_S_OK) return nullptr;
  // The caller's handle keeps the object alive; the channel takes its own.
  static_cast<IVideoDeliverer*>(deliverer)->Release();
  return static_cast<IVideoDeliverer*>(deliverer);
}

}  // namespace

// ---------------------------------------------------------------------------
// Join and leave.

int32_t CVideoClientController::JoinVideoConference(const AVSessionConfig* cfg, const NetworkProxyEntry* proxy) {
  VZ_LOG("pCfg=0x%0x", static_cast<unsigned>(reinterpret_cast<uintptr_t>(cfg)));
  // A null config returns 0 without sending any notification.
  if (cfg == nullptr) return 0;
  // The session is given config_ rather than the caller's buffer, so the copy must be made before
  // JoinSession.
  std::memcpy(&config_, cfg, sizeof(config_));
  // The length is counted in char16_t units, the byte size of the array divided by the size of
  // char16_t.
  const std::string my_id = NarrowRosterId(config_.RosterId, sizeof(config_.RosterId) / sizeof(char16_t));
  // An id that narrows to nothing is reported as error 6 of type 10, and nothing else is changed.
  if (my_id.empty()) {
    sink_->OnVCErrorNotification(6, 10);
    VZ_LOG_ERROR("RosterId is invalid");
    return 0;
  }
  {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    my_roster_id_ = my_id;
    VZ_LOG("m_strMyRosterId=%s", my_roster_id_.c_str());
    // If the app roster arrived before the join, my record already lives in users_. my_info_ then
    // points at it without owning it, and any owned standalone record is freed first.
    if (VideoRosterInfo* mine = FindUser_l(my_roster_id_)) {
      if (my_info_owned_) delete my_info_;
      my_info_ = mine;
      my_info_owned_ = false;
    } else if (my_info_ == nullptr || my_info_->rosterId != my_roster_id_) {
      if (my_info_owned_) delete my_info_;
      my_info_ = new VideoRosterInfo();
      my_info_->rosterId = my_roster_id_;
      my_info_owned_ = true;
    }
  }
  // The session is created once and reused by later joins. A missing factory or a failed creation
  // returns 0.
  if (!session_) {
    const VideoClientFactories& factories = CurrentVideoClientFactories();
    if (factories.make_session != nullptr) session_.reset(factories.make_session(this));
    if (!session_) {
      VZ_LOG_ERROR("create video session failed.");
      return 0;
    }
  }
  // The status is set to connecting before JoinSession runs, so session callbacks that arrive
  // during the call already see it.
  av_session_status_ = kSessionConnecting;
  left_reported_ = false;
  sink_->OnVCStatusNotification(kSessionConnecting);
  // A non-zero result means the join has started, and the call returns 1.
  if (session_->JoinSession(&config_, proxy, this) != 0) return 1;
  // Nothing will ever confirm this join: say so now rather than stay
  // "connecting" for good.
  VZ_LOG_ERROR("the session could not start joining");
  // The error notice goes out before the idle status, so the sink learns the cause first.
  av_session_status_ = kSessionIdle;
  sink_->OnVCErrorNotification(1, 10);
  sink_->OnVCStatusNotification(kSessionIdle);
  return 0;
}

int32_t CVideoClientController::LeaveVideoConference() {
  VZ_LOG("m_avSessionStatus=%d", av_session_status_.load());
  // Leaving while idle or without a session is a no-op that returns 0.
  if (av_session_status_ == kSessionIdle || !session_) return 0;
  // exchange sets idle and reads the old status in one step. If the session had already ended,
  // neither the idle notice nor LeaveSession is repeated.
  if (av_session_status_.exchange(kSessionIdle) == kSessionEnded) return 0;  // left already, and reported
  sink_->OnVCStatusNotification(kSessionIdle);
  session_->LeaveSession();
  return 0;
}

// ---------------------------------------------------------------------------
// The meeting client's rosters.

int32_t CVideoClientController::AppRosterEnter(const RosterRecord* record, int32_t arg) {
  // Returns 4 for a null record. The handlers below return 5 for an unknown id.
  if (record == nullptr) {
    VZ_LOG_ERROR("roster IS NULL!!!");
    return 4;
  }
  const std::string id = NarrowRosterId(record->RosterId, sizeof(record->RosterId) / sizeof(char16_t));
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VZ_LOG("rosterId=%s enter myInfo=0x%08x", id.c_str(), static_cast<unsigned>(reinterpret_cast<uintptr_t>(my_info_)));
  // A second enter for the same id refreshes the record and reports it as an update, not an enter.
  // users_ is left as it was.
  if (VideoRosterInfo* user = FindUser_l(id)) {
    VZ_LOG_ERROR("rosterId=%s is there already, this should not happen!!!", id.c_str());
    user->SetAppRoster(*record);
    ApplyKnownServerRoster_l(user);
    sink_->OnUserStateUpdated(id);
    VZ_LOG("User(%s) has entered", id.c_str());
    return 0;
  }
  VZ_LOG("rosterId=%s is new user", id.c_str());
  VideoRosterInfo* user = nullptr;
  // My own record, built at join, moves into users_. users_ now owns it, and AppRosterLeft refuses
  // to delete it.
  if (id == my_roster_id_ && my_info_ != nullptr) {
    user = my_info_;
    my_info_owned_ = false;
  } else {
    // users_ owns this record until AppRosterLeft deletes it.
    user = new VideoRosterInfo();
  }
  user->SetAppRoster(*record);
  // The server roster may have arrived first, because OnServerRosterEnter stores it even without
  // an app roster.
  ApplyKnownServerRoster_l(user);
  users_[id] = user;
  // The rebuild inside ApplyKnownServerRoster_l ran before this user was in users_, so this
  // rebuild is the one that puts the user's SSRC into the index.
  RebuildSsrcIndex_l();
  // The user is reported after insertion, because the sink looks the record up through CopyUser.
  // lock_ is recursive, so that nested lookup does not block.
  sink_->OnUserEnter(id, arg);
  return 0;
}

// Only the app roster fields change here. The SSRC index is not rebuilt. Returns 5 for an unknown
// id.
int32_t CVideoClientController::AppRosterUpdate(const RosterRecord* record) {
  if (record == nullptr) {
    VZ_LOG_ERROR("roster IS NULL!!!");
    return 4;
  }
  const std::string id = NarrowRosterId(record->RosterId, sizeof(record->RosterId) / sizeof(char16_t));
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VideoRosterInfo* user = FindUser_l(id);
  if (user == nullptr) {
    VZ_LOG("User(%s) not found", id.c_str());
    return 5;
  }
  user->SetAppRoster(*record);
  sink_->OnUserStateUpdated(id);
  return 0;
}

int32_t CVideoClientController::AppRosterLeft(const RosterRecord* record) {
  if (record == nullptr) {
    VZ_LOG_ERROR("roster IS NULL!!!");
    return 4;
  }
  const std::string id = NarrowRosterId(record->RosterId, sizeof(record->RosterId) / sizeof(char16_t));
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto found = users_.find(id);
  if (found == users_.end()) {
    VZ_LOG("User(%s) not found", id.c_str());
    return 5;
  }
  VideoRosterInfo* user = found->second;
  // My own record is never removed, and this case returns 0.
  if (IsMe_l(user)) {
    VZ_LOG_ERROR("The roster is myself, it is impossible!!!");
    return 0;
  }
  // The sink hears of the leave while the record is still in users_, so it can still copy it. The
  // record is erased, unindexed, loses its listen channel and is freed only afterwards.
  sink_->OnUserLeft(id);
  users_.erase(found);
  RebuildSsrcIndex_l();
  DestroyListenChannel_l(user);
  delete user;
  return 0;
}

// Gives callers on other threads a snapshot taken under lock_. Returns false for an unknown id or
// a null out.
bool CVideoClientController::CopyUser(const std::string& rosterId, VideoRosterInfo* out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const VideoRosterInfo* user = FindUser_l(rosterId);
  if (user == nullptr || out == nullptr) return false;
  *out = *user;
  return true;
}

bool CVideoClientController::CopyMyInfo(VideoRosterInfo* out) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  if (my_info_ == nullptr || out == nullptr) return false;
  *out = *my_info_;
  return true;
}

// Returns copies taken under lock_, as EncodeLayersForTesting does below.
std::map<int32_t, std::vector<std::string>> CVideoClientController::SubscribersForTesting() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return subscribers_;
}

std::vector<SubscriptionRecord> CVideoClientController::EncodeLayersForTesting() {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return encode_layers_;
}

VideoRosterInfo* CVideoClientController::FindUser_l(const std::string& rosterId) {
  auto found = users_.find(rosterId);
  return found == users_.end() ? nullptr : found->second;
}

// Both SSRC maps are rebuilt from scratch. ssrc_users_ holds record pointers and is guarded by
// lock_. ssrc_ids_ holds ids and is guarded by ssrc_lock_, so RosterIdOfSsrc can read it without
// lock_.
void CVideoClientController::RebuildSsrcIndex_l() {
  std::map<uint32_t, std::string> index;
  ssrc_users_.clear();
  for (const auto& [id, user] : users_) {
    // A zero SSRC is never indexed. When two users share an SSRC, emplace keeps the one whose id
    // sorts first: with "a" and "b" both on 7, SSRC 7 maps to "a".
    if (user->ssrc == 0) continue;
    index.emplace(user->ssrc, id);
    ssrc_users_.emplace(user->ssrc, user);
  }
  // The new map is built unlocked and swapped in, so ssrc_lock_ is held only for the swap.
  std::lock_guard<std::mutex> hold(ssrc_lock_);
  ssrc_ids_.swap(index);
}

// Returns a copy of the id, or an empty string for an unknown SSRC.
std::string CVideoClientController::RosterIdOfSsrc(uint32_t ssrc) {
  std::lock_guard<std::mutex> hold(ssrc_lock_);
  auto found = ssrc_ids_.find(ssrc);
  return found == ssrc_ids_.end() ? std::string() : found->second;
}

VideoRosterInfo* CVideoClientController::FindUserBySsrc_l(uint32_t ssrc) {
  auto found = ssrc_users_.find(ssrc);
  return found == ssrc_users_.end() ? nullptr : found->second;
}

// The index is rebuilt only when a stored server roster was actually applied.
void CVideoClientController::ApplyKnownServerRoster_l(VideoRosterInfo* user) {
  auto known = server_rosters_.find(user->rosterId);
  if (known != server_rosters_.end()) {
    user->ApplyServerRoster(known->second);
    RebuildSsrcIndex_l();
  }
}

// The channel is destroyed by the user's SSRC. The pointer is cleared even when there is no engine
// to destroy it through.
void CVideoClientController::DestroyListenChannel_l(VideoRosterInfo* user) {
  if (user->listenChannel == nullptr) return;
  if (engine() != nullptr) engine()->DestroyVideoListenChannel(user->ssrc);
  user->listenChannel = nullptr;
}

// ---------------------------------------------------------------------------
// The video server's rosters.

bool CVideoClientController::ShownStateChanges(const VideoRosterInfo& user, const ServerRoster& r) {
  // A zero SSRC in the roster means it is not known yet, so it does not count as a change. User
  // SSRC 5 against roster SSRC 0 is no change; against roster SSRC 6 it is a change.
  return user.videoStatus != static_cast<int32_t>(r.status) || user.spotlight != static_cast<int32_t>(r.spotlight) ||
         user.active != static_cast<int32_t>(r.active) || (r.ssrc != 0 && user.ssrc != r.ssrc);
}

// Each entry is dispatched by rosterType, and an unknown type ignores the whole batch. count is
// taken as the array length, and the handlers' results are discarded.
void CVideoClientController::OnRosterChanged(uint32_t rosterType, const ServerRoster* rosters, uint32_t count) {
  if (rosters == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) {
    switch (rosterType) {
      case kServerRosterEntered:
        OnServerRosterEnter(rosters[i]);
        break;
      case kServerRosterLeft:
        OnServerRosterLeft(rosters[i]);
        break;
      case kServerRosterUpdated:
        OnServerRosterUpdated(rosters[i]);
        break;
      default:
        break;
    }
  }
}

int32_t CVideoClientController::OnServerRosterEnter(const ServerRoster& r) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VZ_LOG("roster=%s ssrc=%d, sourceStatus=%d", r.rosterId.c_str(), r.ssrc, r.status);
  VideoRosterInfo* user = FindUser_l(r.rosterId);
  auto known = server_rosters_.find(r.rosterId);
  if (known != server_rosters_.end()) {
    if (r.rosterId == my_roster_id_) VZ_LOG("It is my roster, nothing to do!!!");
    if (user != nullptr && user->isSubscribed != 0 && user->wantedSize != kVideoSizeNone) SendSubscribeRequest(user);
    server_rosters_.erase(known);
  }
  server_rosters_[r.rosterId] = r;
  // My own record and users without an app roster only have their roster stored. The warning below
  // is logged for both cases.
  if (user != nullptr && !IsMe_l(user)) {
    const bool changed = ShownStateChanges(*user, r);
    user->ApplyServerRoster(r);
    RebuildSsrcIndex_l();
    // A member the server announces again as it was (a reconnection) costs
    // the panel nothing.
    if (changed) sink_->OnUserStateUpdated(r.rosterId);
  } else {
    VZ_LOG_WARN("APP Roster doesn't come yet, do nothing!!!");
  }
  return 0;
}

int32_t CVideoClientController::OnServerRosterUpdated(const ServerRoster& r) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // operator[] creates the entry when no enter came first, so an update alone is enough to store a
  // roster.
  ServerRoster& stored = server_rosters_[r.rosterId];
  stored.rosterId = r.rosterId;
  stored.status = r.status;
  stored.spotlight = r.spotlight;
  stored.active = r.active;
  stored.ssrc = r.ssrc;
  // Unlike the enter handler, this always notifies, whether or not the shown state changed.
  if (VideoRosterInfo* user = FindUser_l(r.rosterId)) {
    user->ApplyServerRoster(r);
    RebuildSsrcIndex_l();
    sink_->OnUserStateUpdated(r.rosterId);
  }
  return 0;
}

int32_t CVideoClientController::OnServerRosterLeft(const ServerRoster& r) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // The stored roster is dropped first, even when the id is unknown or is mine.
  server_rosters_.erase(r.rosterId);
  VideoRosterInfo* user = FindUser_l(r.rosterId);
  if (user == nullptr || IsMe_l(user)) {
    VZ_LOG("Can't find the user!!!");
    return 5;
  }
  // The user's video is marked off. Then OnVideoUnsubscribedNotify, with kVideoSizeNone, removes
  // the user from my subscribers at every size.
  user->videoStatus = 0;
  sink_->OnUserStateUpdated(r.rosterId);
  OnVideoUnsubscribedNotify(r.rosterId, kVideoSizeNone);
  return 0;
}

// RequestSourceVideo and SubscribeVideo act only for users in kVideoSending, which is set here.
void CVideoClientController::OnStartBroadcastNotify(const std::string& rosterId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user == nullptr) {
    VZ_LOG("Can't find the user rosterId=%s", rosterId.c_str());
    return;
  }
  if (IsMe_l(user)) {
    VZ_LOG("It is my roster!!!");
    return;
  }
  if (user->videoStatus == kVideoSending) return;  // said again (a reconnection): nothing new for the panel
  user->videoStatus = kVideoSending;
  sink_->OnUserStateUpdated(rosterId);
}

void CVideoClientController::OnStopBroadcastNotify(const std::string& rosterId) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user == nullptr) {
    VZ_LOG("Can't find the user rosterId=%s", rosterId.c_str());
    return;
  }
  if (IsMe_l(user) || user->videoStatus == kVideoOff) return;
  user->videoStatus = kVideoOff;
  sink_->OnUserStateUpdated(rosterId);
}

// Forwarded only while an engine exists. The unset notice below is always forwarded, as an empty
// id.
void CVideoClientController::OnSetSpotlightNotify(const std::string& rosterId) {
  if (engine() != nullptr) sink_->OnSetSpotlightRoster(rosterId);
}

void CVideoClientController::OnUnsetSpotlightNotify() { sink_->OnSetSpotlightRoster(""); }

void CVideoClientController::OnActiveSpeakerNotify(const std::string& rosterId) {
  if (engine() != nullptr) sink_->OnActiveSpeaker(rosterId);
}

// ---------------------------------------------------------------------------
// Who subscribes to my video.

void CVideoClientController::OnVideoSubscribedNotify(const std::string& rosterId, int32_t sizeType) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VZ_LOG("rosterid =%s subscribed size=%d", rosterId.c_str(), sizeType);
  // The recording server is also handled like any other subscriber below.
  if (rosterId == kRecordingServer) {
    VZ_LOG_WARN("Recording Server is going to subscribe video");
    if (encode_controller_ != nullptr) encode_controller_->EnablePeriodicIntraCoding(true);
  }
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user != nullptr && IsMe_l(user)) {
    VZ_LOG("Self information skip");
  } else if (static_cast<uint32_t>(sizeType) > 2) {
    VZ_LOG_ERROR("Invalid sizeType=%d", sizeType);
  } else {
    // A subscriber is listed under one size only. It is removed from every list, and emptied lists
    // are dropped, before it is added. For example, "x" at size 0 then at size 2 leaves {2:
    // ["x"]}.
    for (auto it = subscribers_.begin(); it != subscribers_.end();) {
      auto& ids = it->second;
      ids.erase(std::remove(ids.begin(), ids.end(), rosterId), ids.end());
      it = ids.empty() ? subscribers_.erase(it) : std::next(it);
    }
    subscribers_[sizeType].push_back(rosterId);
    VZ_LOG("%s request video!", rosterId.c_str());
  }
  // The first subscription turns my sending on, even when the entry above was skipped or rejected.
  if (my_info_ != nullptr && my_info_->isSubscribed == 0) {
    my_info_->isSubscribed = 1;
    my_subscribed_ = 1;
    SwitchDataSending();
  }
  DeriveEncodeLayers_l();
}

void CVideoClientController::OnVideoUnsubscribedNotify(const std::string& rosterId, int32_t sizeType) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VZ_LOG("rosterid =%s unsubscribed size=%d", rosterId.c_str(), sizeType);
  if (rosterId == kRecordingServer && encode_controller_ != nullptr) encode_controller_->EnablePeriodicIntraCoding(false);
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user != nullptr && IsMe_l(user)) return;
  for (auto it = subscribers_.begin(); it != subscribers_.end();) {
    // kVideoSizeNone removes the id from every size, while any other size removes it from that
    // list only. For example, "x" at size 1 unsubscribing at size 2 stays listed.
    if (sizeType == kVideoSizeNone || it->first == sizeType) {
      auto& ids = it->second;
      ids.erase(std::remove(ids.begin(), ids.end(), rosterId), ids.end());
    }
    // Empty lists are dropped here even when this call did not touch them.
    it = it->second.empty() ? subscribers_.erase(it) : std::next(it);
  }
  // Sending stops only when the last subscriber at any size is gone.
  if (subscribers_.empty()) {
    VZ_LOG("Nobody subscribe me now!!! Stop Send data to server");
    if (my_info_ != nullptr) my_info_->isSubscribed = 0;
    my_subscribed_ = 0;
    SwitchDataSending();
  }
  // The layers stay as they are: they are derived again on the next
  // subscription only.
}

// Builds one layer per size that has subscribers, smallest first. For example, subscribers at
// sizes 0 and 2 give two layers, 160x90 and 640x360. The encode parameters are updated afterwards.
void CVideoClientController::DeriveEncodeLayers_l() {
  if (subscribers_.empty() || encode_controller_ == nullptr) return;
  std::vector<SubscriptionRecord> layers;
  for (const auto& [size, ids] : subscribers_) {  // ascending by size type
    if (size < 0 || size > 2) continue;
    layers.push_back({kLayerSizes[size][0], kLayerSizes[size][1]});
  }
  encode_controller_->SetSubscription(static_cast<int32_t>(layers.size()), layers.data());
  encode_layers_ = layers;
  UpdateEncodeParameter();
}

// ---------------------------------------------------------------------------
// My subscriptions to the others' video.

int32_t CVideoClientController::GetSuitableSubscribingSize(int32_t* size) {
  // Accepts -1 to 3 and returns 4 otherwise, leaving the size unchanged. Standard quality caps the
  // size at 1 and high quality at 2; for example, 3 becomes 2 in high quality. Other modes keep
  // the size.
  if (*size < -1 || *size > 3) return 4;
  if (quality_mode_ == kQualityStandard && *size > 1) {
    VZ_LOG("update size because of SQ mode");
    *size = 1;
  } else if (quality_mode_ == kQualityHigh && *size > 2) {
    VZ_LOG("update size because of HQ mode");
    *size = 2;
  }
  return 0;
}

// Returns 4 for bad arguments, 1 when not joined or when the user is not sending, and 2 without a
// session.
int32_t CVideoClientController::SubscribeVideo(VideoRosterInfo* user, int32_t sizeType) {
  if (user == nullptr) return 4;
  if (av_session_status_ != kSessionJoined) return 1;
  if (!session_) return 2;
  if ((sizeType < 0 || sizeType > 3) && sizeType != kVideoSizeNone) return 4;
  if (user->videoStatus != kVideoSending) return 1;
  if (IsMe_l(user)) {
    VZ_LOG("Ignore to subscribe myself video from server");
    return 0;
  }
  // In high quality, 640x360 steps down to 320x180 before the cap below is applied.
  if (quality_mode_ == kQualityHigh && sizeType == kVideoSize640x360) sizeType = kVideoSize320x180;
  // Each user gets one channel, keyed by their SSRC. If creating it fails, the error is logged and
  // the subscribe request still goes out.
  if (user->listenChannel == nullptr && engine() != nullptr) {
    IClientListenChannel* channel = nullptr;
    if (engine()->CreateVideoListenChannel(user->ssrc, kListenLctm, kRenderVideoType, kDecoderMode, SampleAllocator(),
                                          &channel) == VSE_S_OK &&
        channel != nullptr) {
      channel->SetAspectRatio(16, 9);
      channel->SetEventSink(this);
      user->listenChannel = channel;
    } else {
      VZ_LOG_ERROR("Create listen channel fail");
    }
  }
  GetSuitableSubscribingSize(&sizeType);
  if (user->isSubscribed == 0 || user->wantedSize != sizeType) {
    user->wantedSize = sizeType;
    session_->SubscribeVideoRequest({{user->rosterId, sizeType}});
    VZ_LOG("Target request videoSize=%d", sizeType);
    user->isSubscribed = 1;
  }
  return 0;
}

int32_t CVideoClientController::UnSubscribeVideo(VideoRosterInfo* user) {
  if (user == nullptr) return 2;
  if (av_session_status_ != kSessionJoined) return 1;
  if (!session_ || engine() == nullptr) return 2;
  if (IsMe_l(user)) return 0;
  // The unsubscribe request carries the size that was subscribed, and only afterwards is that size
  // reset to none.
  user->isSubscribed = 0;
  DestroyListenChannel_l(user);
  session_->UnsubscribeVideoRequest({{user->rosterId, user->wantedSize}});
  user->wantedSize = kVideoSizeNone;
  return 0;
}

// Sends the stored size again, with none of the checks SubscribeVideo makes.
void CVideoClientController::SendSubscribeRequest(VideoRosterInfo* user) {
  if (session_) session_->SubscribeVideoRequest({{user->rosterId, user->wantedSize}});
}

int32_t CVideoClientController::RequestSourceVideo(const std::string& rosterId, int32_t sizeType,
                                                   uintptr_t rendererHandle) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  // Sizes above 2 are rejected, but negative sizes are not.
  if (sizeType > 2) return 4;
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user == nullptr) return 5;
  // A user who is not sending returns 0, and no renderer is recorded.
  if (user->videoStatus != kVideoSending) {
    VZ_LOG("Peer video isn't sending. rosterId=%s", rosterId.c_str());
    return 0;
  }
  if (user->renderers.count(rendererHandle) != 0) VZ_LOG_ERROR("It should not come here");
  // Renderers map each handle to its size, and a repeated handle overwrites its size.
  user->renderers[rendererHandle] = sizeType;
  const int32_t largest = user->LargestRendererSize();
  bool ok = true;
  // The subscription only grows here, and it grows to the largest size of all renderers. For
  // example, with renderers at 0 and 2 and a wanted size of 0, the subscription becomes 2.
  // Shrinking is done in UnRequestSourceVideo.
  if (user->wantedSize < sizeType) {
    VZ_LOG("Want larger size, need resubscribe");
    ok = SubscribeVideo(user, largest) == 0;
  }
  // Binding comes after subscribing, because SubscribeVideo creates the listen channel. A zero
  // handle only records a size. Either failure makes the call return 1.
  if (rendererHandle != 0) ok = BindRenderer(user, rendererHandle) == 0 && ok;
  return ok ? 0 : 1;
}

int32_t CVideoClientController::UnRequestSourceVideo(const std::string& rosterId, uintptr_t rendererHandle) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  VideoRosterInfo* user = FindUser_l(rosterId);
  if (user == nullptr) {
    VZ_LOG("Can't find user rosterId=%s", rosterId.c_str());
    return 5;
  }
  // The renderer is unbound before it is erased. An unknown handle still triggers the size
  // re-evaluation below.
  auto found = user->renderers.find(rendererHandle);
  if (found != user->renderers.end()) {
    UnBindRenderer(user, rendererHandle);
    user->renderers.erase(found);
  }
  // With no renderers left, the user is unsubscribed. Otherwise the subscription shrinks to the
  // largest size left; for example, renderers at 2 and 0 losing the 2 resubscribe at 0. The call
  // returns 0 whatever those calls return.
  const int32_t largest = user->LargestRendererSize();
  if (largest == kVideoSizeNone) {
    UnSubscribeVideo(user);
  } else if (largest < user->wantedSize) {
    SubscribeVideo(user, largest);
  }
  VZ_LOG("UnRequestSourceVideo, SSRC = %d done", user->ssrc);
  return 0;
}

int32_t CVideoClientController::BindRenderer(VideoRosterInfo* user, uintptr_t handle) {
  if (handle == 0) return 4;
  IVideoDeliverer* deliverer = DelivererOf(handle);
  if (deliverer == nullptr) return 4;
  // My own video is fed from the capture output. If capture has not started, the call returns 0
  // and binds nothing.
  if (IsMe_l(user)) {
    IVideoSampleProvider* output = CaptureOutput(capture_engine_);
    if (output == nullptr) {
      VZ_LOG_WARN("start my video firstly before to request self video");
      return 0;
    }
    return output->AppendVideoDeliverer(deliverer) == VSE_S_OK ? 0 : 1;
  }
  // Other users need the listen channel that SubscribeVideo creates, and return 2 without it.
  if (user->listenChannel == nullptr) return 2;
  return user->listenChannel->AppendVideoDeliverer(deliverer) == VSE_S_OK ? 0 : 1;
}

// Mirrors BindRenderer, except that a missing capture output returns 1.
int32_t CVideoClientController::UnBindRenderer(VideoRosterInfo* user, uintptr_t handle) {
  if (handle == 0) return 4;
  IVideoDeliverer* deliverer = DelivererOf(handle);
  if (deliverer == nullptr) return 4;
  if (IsMe_l(user)) {
    IVideoSampleProvider* output = CaptureOutput(capture_engine_);
    return output != nullptr && output->RemoveVideoDeliverer(deliverer) == VSE_S_OK ? 0 : 1;
  }
  if (user->listenChannel == nullptr) return 2;
  return user->listenChannel->RemoveVideoDeliverer(deliverer) == VSE_S_OK ? 0 : 1;
}

int32_t CVideoClientController::SetSpotlight(const std::string& rosterId) {
  if (!session_) return 2;
  // An empty id clears the spotlight, and any other id sets it.
  if (rosterId.empty()) {
    session_->UnsetSpotlightRequest();
  } else {
    session_->SetSpotlightRequest(rosterId);
  }
  return 0;
}
