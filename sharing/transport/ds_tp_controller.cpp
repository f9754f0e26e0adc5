#include "sharing/transport/ds_tp_controller.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>

#include "contracts/network_proxy_entry.h"
#include "contracts/session_status.h"
#include "common/scoped_lock.h"
#include "common/trace_client.h"
#include "platform/text.h"
#include "sharing/protocol/ds_record_owners.h"
#include "sharing/transport/ds_tp_messages.h"

namespace {

constexpr uint64_t kThroughputReportMs = 5000;
constexpr uint64_t kAdjustmentLogMs = 10000;
constexpr uint64_t kNeverLogged = UINT64_MAX;
constexpr char16_t kDefaultApplicationName[] = u"Velzar-DS";
constexpr char16_t kJoinParametersPrefix[] = u"sessionid=";
// Received bytes the engine's thread may have waiting before the transport's
// thread waits: none, so the next message is taken once the last one was
// handled, and whatever an attendee short of CPU has not taken waits where
// vzrelay counts it (the kernel's buffers and its own queue).
constexpr size_t kReceivedWaitingLimit = 0;
// Members' messages a presenter's engine thread may have waiting
// (ds_waiting_shares.h); more are dropped, never waited for. The shares
// divide a few hundred commands, more than several members' bursts within
// their budgets; the least share is about thirty annotation events, more
// than an honest member's strokes waiting at once; all that members' may
// wait is about a thousand commands, so about thirty members flooding at
// their least shares still leave room for one more. The member holding
// control has room beyond that, so that the others' commands never crowd
// its input out (a release dropped would stay held on the presenter's
// desktop): its budget bounds it, and `holder` bounds what waits while the
// engine's thread handles nothing at all.
constexpr CDsWaitingShares::Limits kPresenterWaiting{
    .shared = 32u << 10,
    .floor = 2u << 10,
    .members = 64u << 10,
    .holder = 256u << 10,
};
std::string Narrow(const char16_t* text) { return vz::Utf16ToUtf8(text); }

// The token never reaches the log whole: its length and last characters.
std::string MaskedToken(const char16_t* token) {
  const std::string text = Narrow(token);
  if (text.size() <= 4) return std::string(text.size(), '*');
  return "***(" + std::to_string(text.size()) + ")" + text.substr(text.size() - 2);
}

}  // namespace

CDSTpController::CDSTpController(IDSTpSink* sink, const DsTpOptions& options)
    : transport_(options.loader ? new CVzTransportWrapper(*options.loader) : new CVzTransportWrapper()),
      clock_(options.clock ? *options.clock : vz::SystemClock()),
      sink_(sink),
      builder_(options.guids),
      config_(new DSSessionConfig()),
      proxy_(new NetworkProxyEntry()),
      receive_gate_(kReceivedWaitingLimit, options.receive_wait_ms),
      receive_wait_ms_(options.receive_wait_ms),
      presenter_waiting_(kPresenterWaiting),
      intake_(clock_),
      // The reading waits for the presenter's records' budgets no longer
      // than it would for the engine's thread.
      attendee_intake_(clock_, [limit = options.receive_wait_ms](uint32_t ms) {
        if (std::min(ms, limit) != 0) vz::SleepMs(std::min(ms, limit));
      }) {
  VZ_LOG_OBJ("");
  transport_->CreateInstance(AsSink(), kTransportSessionSharing);
}

CDSTpController::~CDSTpController() {
  VZ_LOG_OBJ("-->>");
  // No transport thread may call in while the members go away.
  transport_->ReleaseInstance();
}

// Engine thread: connecting and disconnecting.

int32_t CDSTpController::DSConnect(const DSSessionConfig* config, const NetworkProxyEntry* proxy) {
  VZ_LOG_OBJ("");
  if (config == nullptr) {
    VZ_LOG_ERROR("no session config");
    return 0;
  }
  {
    CScopedLock lock(send_lock_);
    std::memcpy(config_.get(), config, sizeof(DSSessionConfig));
    builder_.SetDsId(config_->DSId);
    if (proxy != nullptr) {
      std::memcpy(proxy_.get(), proxy, sizeof(NetworkProxyEntry));
    } else {
      std::memset(proxy_.get(), 0, sizeof(NetworkProxyEntry));
    }
    if (config_->ApplicationName[0] == u'\0') {
      vz::CopyUtf16(config_->ApplicationName, std::size(config_->ApplicationName), kDefaultApplicationName);
    }
    // "sessionid=" and the roster id, cut to fit the field.
    std::u16string parameters = kJoinParametersPrefix;
    parameters += std::u16string_view(config_->RosterId, vz::Utf16Length(config_->RosterId));
    vz::CopyUtf16(config_->JoinParameters, std::size(config_->JoinParameters), parameters);
    presenter_.store(config_->IsPresenter != 0);
    web_attendee_.store(config_->IsWebAttendee != 0);
  }
  VZ_LOG_OBJ("presenter [%d] web [%d] dsId [%s]", config_->IsPresenter, config_->IsWebAttendee,
             builder_.ds_id().c_str());
  if (transport_->Join(config_.get(), proxy_.get(), this) == 0) {
    VZ_LOG_ERROR("Join failed, it is already joined.");
    return 0;
  }
  return 1;
}

int32_t CDSTpController::DSDisconnect() {
  VZ_LOG_OBJ("");
  DSStop();
  {
    CScopedLock lock(send_lock_);
    joined_ = false;
  }
  // The transport's thread may wait for this thread, which is about to
  // wait for it.
  receive_gate_.Open();
  transport_->Leave();
  transport_->ReleaseInstance();
  return 1;
}

int32_t CDSTpController::DSStart() {
  VZ_LOG("dsId [%s]", builder_.ds_id().c_str());
  std::string bytes;
  return builder_.BuildHeader(DS_DATA_START, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSJoin() {
  VZ_LOG("dsId [%s]", builder_.ds_id().c_str());
  std::string bytes;
  return builder_.BuildHeader(DS_DATA_JOIN, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSStop() {
  std::string bytes;
  if (presenter_.load()) {
    VZ_LOG("DsId [%s]", builder_.ds_id().c_str());
    VZ_LOG("Roster [%s] Token: [%s]", Narrow(config_->RosterId).c_str(), MaskedToken(config_->Token).c_str());
    return builder_.BuildHeader(DS_DATA_STOP, &bytes) ? SendData(bytes) : 0;
  }
  return builder_.BuildHeader(DS_DATA_LEAVE, &bytes) ? SendData(bytes) : 0;
}

// Engine thread: senders.

int32_t CDSTpController::DSSendSharingInfo(const SharingInfo* info) {
  if (info == nullptr) return 0;
  VZ_LOG("monitors [%d]", info->MonitorCount);
  std::string bytes;
  return builder_.BuildSharingInfo(*info, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSSendMouseInfo(const CMouseEntry* mouse) {
  if (mouse == nullptr) return 0;
  std::string bytes;
  return builder_.BuildMouseInfo(*mouse, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSSendCaches(CCacheEntry* const* list, int32_t count) {
  if (list == nullptr || count <= 0) return 1;
  std::string bytes;
  return builder_.BuildCaches(list, count, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSSendBlocks(CKeyframeEntry* const* list, int32_t count) {
  if (list == nullptr || count <= 0) return 1;
  std::string bytes;
  return builder_.BuildBlocks(DS_DATA_CREATE_BLOCKS, list, count, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSRequestKeyFrame() {
  VZ_LOG("");
  std::string bytes;
  return builder_.BuildHeader(DS_DATA_GET_KEYFRAME, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSRequestCaches(CKeyframeEntry* const* list, int32_t count) {
  VZ_LOG("count [%d]", count);
  if (list == nullptr || count <= 0) return 1;
  std::string bytes;
  return builder_.BuildBlocks(DS_DATA_GET_CACHES, list, count, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSSendCommand(const DSCommandRecord* command) {
  if (command == nullptr) return 0;
  // Before it leaves: the holder's first input may come back at once.
  intake_.OnSent(*command);
  std::string bytes;
  return builder_.BuildCommand(*command, &bytes) ? SendData(bytes) : 0;
}

int32_t CDSTpController::DSSendWebBinary(const CVZBinaryData* data) {
  if (data == nullptr) return 0;
  CScopedLock lock(send_lock_);
  if (!joined_) {
    VZ_LOG_ERROR("not joined, [%u] bytes dropped", data->length());
    return 0;
  }
  if (transport_->SendDataUtf8(reinterpret_cast<const char*>(data->data()), data->length()) == 0) {
    VZ_LOG_ERROR("the transport refused [%u] bytes", data->length());
    return 0;
  }
  CountSent(data->length());
  return 1;
}

int32_t CDSTpController::SendData(const std::string& bytes) {
  CScopedLock lock(send_lock_);
  if (!joined_) {
    VZ_LOG_ERROR("not joined, [%zu] bytes dropped", bytes.size());
    return 0;
  }
  if (bytes.size() > UINT32_MAX ||
      transport_->SendDataBinary(reinterpret_cast<const uint8_t*>(bytes.data()),
                                 static_cast<uint32_t>(bytes.size())) == 0) {
    VZ_LOG_ERROR("the transport refused [%zu] bytes", bytes.size());
    return 0;
  }
  CountSent(static_cast<uint32_t>(bytes.size()));
  return 1;
}

// Under send_lock_.
void CDSTpController::CountSent(uint32_t size) {
  total_sent_ += size;
  const uint64_t now = clock_.NowMs();
  if (!report_started_) {
    report_started_ = true;
    report_ms_ = now;
    report_total_ = total_sent_;
    return;
  }
  const uint64_t elapsed = now - report_ms_;
  if (elapsed <= kThroughputReportMs) return;
  const uint64_t diff = total_sent_ - report_total_;
  VZ_LOG("total sent data size [%lluK] diff(%lluK) (%lluK)/second", static_cast<unsigned long long>(total_sent_ / 1000),
         static_cast<unsigned long long>(diff / 1000), static_cast<unsigned long long>(diff / elapsed));
  VZ_COLLECT("total sent data size [%lluK] diff(%lluK) (%lluK)/second",
             static_cast<unsigned long long>(total_sent_ / 1000), static_cast<unsigned long long>(diff / 1000),
             static_cast<unsigned long long>(diff / elapsed));
  report_ms_ = now;
  report_total_ = total_sent_;
}

uint64_t CDSTpController::TotalSentForTesting() {
  CScopedLock lock(send_lock_);
  return total_sent_;
}

// Filter answers: the sharing session leaves the transport's choices alone.

int32_t CDSTpController::Filter(int32_t, int32_t, int32_t* out, int32_t) {
  if (out != nullptr) *out = 0;
  return 0;
}

void CDSTpController::OnAdjustment(uint8_t state, int32_t bandwidth, int32_t jitter, float lossrate, int32_t rtt,
                                   int32_t totalbw) {
  const uint64_t now = clock_.NowMs();
  uint64_t last = adjustment_logged_ms_.load();
  if (last != kNeverLogged && now - last < kAdjustmentLogMs) return;
  // Of two transport threads here at once, one logs.
  if (!adjustment_logged_ms_.compare_exchange_strong(last, now)) return;
  VZ_LOG("state=%d,bandwidth=%d,jitter=%d,lossrate=%.4f,rtt=%d,totalbw=%d", state & 0xFF, bandwidth, jitter,
         static_cast<double>(lossrate), rtt, totalbw);
  VZ_COLLECT("state=%d,bandwidth=%d,jitter=%d,lossrate=%.4f,rtt=%d,totalbw=%d", state & 0xFF, bandwidth, jitter,
             static_cast<double>(lossrate), rtt, totalbw);
}

int32_t CDSTpController::QueryValue(uint8_t, int32_t*) { return 0; }

int32_t CDSTpController::NotifyFlag(int32_t) { return 0; }

uint8_t CDSTpController::GetSessionType() { return kTransportSessionSharing; }

// The library's functions.

IDSTp* DSCreateTpInstance(IDSTpSink* sink, const DsTpOptions& options) {
  VZ_LOG("");
  auto* controller = new (std::nothrow) CDSTpController(sink, options);
  if (controller == nullptr) return nullptr;
  if (!controller->Start()) {
    VZ_LOG_ERROR("the helper window could not start");
    controller->Release();
    return nullptr;
  }
  return controller;
}

int32_t DSReleaseTpInstance(IDSTp* connection) {
  VZ_LOG("");
  if (connection == nullptr) return 1;
  auto* controller = static_cast<CDSTpController*>(connection);
  controller->DSDisconnect();
  controller->ClearSink();
  controller->Stop();
  controller->Release();
  return 1;
}
