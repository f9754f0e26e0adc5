#pragma once
// Measurement support: a hostile member's flood, batches of whole frames
// written as fast as the relay's socket takes them until a deadline. The
// relay holding the member (it stops reading) is the relay's defence, not
// a failure: the flood waits, writing what the socket takes.
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "outside/vzwire/relay/raw_frame_client_testlib.h"
#include "platform/clock.h"

namespace vzrelay_test {

// How long a flood's last batch may take to finish once its time is up.
constexpr int kFinishBatchMs = 5000;

// Writes the batches `next` gives (each whole frames; it may renew the one
// it gave last) over and over until `until_ms` (vz::MonotonicMs); a batch
// begun is finished (within kFinishBatchMs more), so the stream stays whole.
// Each batch is written holding `write_lock` (the member's other writer
// takes it too). The batches written, or -1 when the connection failed or a
// batch could not be finished.
inline int64_t FloodBatches(RawClient& client, std::mutex& write_lock,
                            const std::function<const std::vector<uint8_t>&()>& next, uint64_t until_ms) {
  int64_t batches = 0;
  const std::vector<uint8_t>* batch = nullptr;
  for (uint64_t now = vz::MonotonicMs(); now < until_ms; now = vz::MonotonicMs()) {
    if (batch == nullptr) batch = &next();
    std::lock_guard<std::mutex> hold(write_lock);
    const size_t written = client.WriteFor(*batch, static_cast<int>(until_ms - now));
    if (written == 0) continue;  // held: the same batch waits
    if (written < batch->size() &&
        client.WriteFor(std::vector<uint8_t>(batch->begin() + static_cast<ptrdiff_t>(written), batch->end()),
                        kFinishBatchMs) != batch->size() - written) {
      return -1;
    }
    ++batches;
    batch = nullptr;
  }
  return batches;
}

}  // namespace vzrelay_test
