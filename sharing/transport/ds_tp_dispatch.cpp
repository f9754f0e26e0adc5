// The connection's helper window on the engine's thread: the records the
// transport's threads posted, handed to the engine's sink in posting order
// (or freed once the sink is gone).
#include "sharing/transport/ds_tp_controller.h"

#include <new>

#include "common/trace_client.h"
#include "sharing/transport/ds_tp_messages.h"

namespace {

// Free functions of the records a posted message owns (see ds_tp_messages.h).
template <typename Entry>
void FreeEntryList(uintptr_t wParam, intptr_t lParam) {
  Entry** list = reinterpret_cast<Entry**>(wParam);
  if (list == nullptr) return;
  for (intptr_t i = 0; i < lParam; ++i) {
    if (list[i] != nullptr) list[i]->Release();
  }
  delete[] list;
}
void FreeSharingInfo(uintptr_t wParam, intptr_t) { delete reinterpret_cast<SharingInfo*>(wParam); }
void FreeVzObject(uintptr_t wParam, intptr_t) {
  if (auto* object = reinterpret_cast<CVZObject*>(wParam)) object->Release();
}
void FreeCommand(uintptr_t wParam, intptr_t) { FreeDsCommandRecord(reinterpret_cast<DSCommandRecord*>(wParam)); }

// A list of owned entries as a new[] array of raw pointers, each reference
// moved into the array; null when memory ran out (the entries are then
// released with the vector).
template <typename Entry>
Entry** ToArray(std::vector<VzObjectPtr<Entry>>& entries) {
  Entry** list = new (std::nothrow) Entry*[entries.size()];
  if (list == nullptr) {
    VZ_LOG_ERROR("no memory for a list of [%zu] entries", entries.size());
    return nullptr;
  }
  for (size_t i = 0; i < entries.size(); ++i) list[i] = entries[i].release();
  return list;
}

}  // namespace

// Hands each event's records to a posted message; a failed post has freed
// them already.
void CDSTpController::PostEvent(DsReceivedEvent& event) {
  using Kind = DsReceivedEvent::Kind;
  switch (event.kind) {
    case Kind::kStatus:
      PostMessage(WMTP_STATUS, static_cast<uintptr_t>(event.value), 0);
      break;
    case Kind::kError:
      PostMessage(WMTP_ERROR, static_cast<uintptr_t>(event.value), event.code_type);
      break;
    case Kind::kSharingInfo:
      PostMessage(WMTP_SHARING_INFO, reinterpret_cast<uintptr_t>(event.sharing_info.release()), 0,
                  &FreeSharingInfo);
      break;
    case Kind::kCaches: {
      const intptr_t count = static_cast<intptr_t>(event.caches.size());
      if (CCacheEntry** list = ToArray(event.caches)) {
        PostMessage(WMTP_CACHES, reinterpret_cast<uintptr_t>(list), count, &FreeEntryList<CCacheEntry>);
      }
      break;
    }
    case Kind::kMouseInfo:
      PostMessage(WMTP_MOUSE_INFO, reinterpret_cast<uintptr_t>(static_cast<CVZObject*>(event.mouse.release())), 0,
                  &FreeVzObject);
      break;
    case Kind::kBlocks:
    case Kind::kRequestCaches: {
      const intptr_t count = static_cast<intptr_t>(event.blocks.size());
      if (CKeyframeEntry** list = ToArray(event.blocks)) {
        PostMessage(event.kind == Kind::kBlocks ? WMTP_BLOCKS : WMTP_REQUEST_CACHES, reinterpret_cast<uintptr_t>(list),
                    count, &FreeEntryList<CKeyframeEntry>);
      }
      break;
    }
    case Kind::kCommand:
      PostMessage(WMTP_COMMAND, reinterpret_cast<uintptr_t>(event.command.release()), 0, &FreeCommand);
      break;
    case Kind::kWebBinary:
      PostMessage(WMTP_WEB_BINARY,
                  reinterpret_cast<uintptr_t>(static_cast<CVZObject*>(event.web_binary.release())), 0,
                  &FreeVzObject);
      break;
  }
}


// Engine thread: the helper window.

intptr_t CDSTpController::OnMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  // A sink call may release us (the engine stops the session from inside
  // it); our own reference keeps this frame's object alive until we leave.
  lock_.Lock();
  ++ref_count_;
  lock_.Unlock();
  Dispatch(msg, wParam, lParam);
  Release();
  return 0;
}

void CDSTpController::Dispatch(uint32_t msg, uintptr_t wParam, intptr_t lParam) {
  if (msg == WMTP_RECEIVED) {
    if (lParam == kPresenterGate) {
      presenter_waiting_.Handled(wParam);
    } else {
      receive_gate_.Handled(wParam);
    }
    return;
  }
  if (msg == WMTP_POINTERS) {
    DeliverPointers();
    return;
  }
  IDSTpSink* sink = sink_.load();
  if (sink == nullptr) {
    VZ_LOG("CDSTpController::MainThreadHelperProc Stopped!");
    switch (msg) {
      case WMTP_CACHES: FreeEntryList<CCacheEntry>(wParam, lParam); break;
      case WMTP_BLOCKS:
      case WMTP_REQUEST_CACHES: FreeEntryList<CKeyframeEntry>(wParam, lParam); break;
      case WMTP_SHARING_INFO: FreeSharingInfo(wParam, lParam); break;
      case WMTP_MOUSE_INFO:
      case WMTP_WEB_BINARY: FreeVzObject(wParam, lParam); break;
      case WMTP_COMMAND: FreeCommand(wParam, lParam); break;
      default: break;
    }
    return;
  }
  switch (msg) {
    case WMTP_STATUS:
      sink->OnTPStatusNotification(static_cast<int32_t>(wParam));
      break;
    case WMTP_RECONNECTING:
      sink->OnTPStatusNotification(kSessionConnecting);
      break;
    case WMTP_ERROR:
      DSDisconnect();
      // The disconnect may have cleared the sink; read it again.
      if ((sink = sink_.load()) != nullptr) {
        sink->OnTPErrorNotification(static_cast<int32_t>(wParam), static_cast<int32_t>(lParam));
      }
      break;
    case WMTP_CACHES:
      sink->OnDSTpCaches(reinterpret_cast<CCacheEntry**>(wParam), static_cast<int32_t>(lParam));
      FreeEntryList<CCacheEntry>(wParam, lParam);
      break;
    case WMTP_BLOCKS:
      sink->OnDSTpBlocks(reinterpret_cast<CKeyframeEntry**>(wParam), static_cast<int32_t>(lParam));
      FreeEntryList<CKeyframeEntry>(wParam, lParam);
      break;
    case WMTP_REQUEST_CACHES:
      sink->OnDSTpRequestCaches(reinterpret_cast<CKeyframeEntry**>(wParam), static_cast<int32_t>(lParam));
      FreeEntryList<CKeyframeEntry>(wParam, lParam);
      break;
    case WMTP_SHARING_INFO:
      sink->OnDSTpSharingInfo(reinterpret_cast<SharingInfo*>(wParam));
      FreeSharingInfo(wParam, lParam);
      break;
    case WMTP_MOUSE_INFO:
      sink->OnDSTpMouseInfo(static_cast<CMouseEntry*>(reinterpret_cast<CVZObject*>(wParam)));
      FreeVzObject(wParam, lParam);
      break;
    case WMTP_SEND_BACKLOG:
      sink->OnDSTpSendBacklog(static_cast<int32_t>(wParam));
      break;
    case WMTP_COMMAND:
      sink->OnDSTpCommand(reinterpret_cast<DSCommandRecord*>(wParam));
      FreeCommand(wParam, lParam);
      break;
    case WMTP_WEB_BINARY:
      sink->OnDSTpWebBinary(static_cast<CVZBinaryData*>(reinterpret_cast<CVZObject*>(wParam)));
      FreeVzObject(wParam, lParam);
      break;
    default:
      break;
  }
}

// The latest pointer event of each member that sent one since the last
// delivery; a sink call may clear the sink, which frees the rest.
void CDSTpController::DeliverPointers() {
  for (DsCommandPtr& command : intake_.TakePointers()) {
    IDSTpSink* sink = sink_.load();
    if (sink == nullptr) return;
    sink->OnDSTpCommand(command.get());
  }
}

void CDSTpController::OnTimer(uintptr_t /*timer_id*/) {}
