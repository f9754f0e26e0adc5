// The receive side of CMMRTPSession4SVC: storing, FEC recovery, NAL
// rebuilding and ageing.
#include <algorithm>
#include <cstring>
#include <vector>

#include "contracts/h264_nal_types.h"
#include "platform/big_endian.h"
#include "video/engine/rtp/reed_solomon_cache.h"
#include "video/engine/rtp/reed_solomon_codec.h"
#include "video/engine/rtp/rtp_fec_packet.h"
#include "video/engine/rtp/rtp_packet.h"
#include "video/engine/rtp/rtp_session_svc.h"
#include "video/engine/rtp/serial_order.h"

using namespace vz::rtp;
using vz::Load16;
using vz::Load24;
using vz::Load32;
using vz::Store16;
using vz::Store32;

namespace {

// The Annex B start code written in front of every delivered NAL unit.
constexpr uint8_t kStartCode[4] = {0, 0, 0, 1};

// An empty payload reads as type 0, which no branch below treats as a NAL unit.
int NalType(const CVseRtpPacket& p) { return p.PayloadLength() > 0 ? NalTypeOf(p.Payload()[0]) : 0; }
// A fragment needs both its FU indicator and its FU header; a shorter FU-A payload is not treated
// as a fragment.
bool IsFragment(const CVseRtpPacket& p) { return NalType(p) == kNalFuA && p.PayloadLength() >= 2; }
// S is bit 7 and E is bit 6 of the FU header, the payload's second byte.
bool FragmentStarts(const CVseRtpPacket& p) { return IsFragment(p) && (p.Payload()[1] & 0x80); }
bool FragmentEnds(const CVseRtpPacket& p) { return IsFragment(p) && (p.Payload()[1] & 0x40); }
// A packet that begins a NAL unit: single, aggregate, or a first fragment.
bool StartsNal(const CVseRtpPacket& p) {
  // Types 1 to 24 begin and end in one packet, while a fragment begins only with S and ends only
  // with E.
  const int type = NalType(p);
  return (type >= 1 && type <= 24) || FragmentStarts(p);
}
// A packet that ends one: anything but a fragment without E.
bool EndsNal(const CVseRtpPacket& p) {
  const int type = NalType(p);
  return (type >= 1 && type <= 24) || FragmentEnds(p);
}

// A new packet with `header` (the RTP header of `from`) and room for `payload`.
std::unique_ptr<CVseRtpPacket> OutputPacket(const CVseRtpPacket& from, int payload) {
  // The header, CSRCs and extension are copied byte for byte, so SetPayloadLength() finds the same
  // header length in the copy and the payload starts where it did.
  const int header = from.HeaderLength();
  auto out = std::make_unique<CVseRtpPacket>(header + payload);
  std::memcpy(out->Data(), from.Data(), static_cast<size_t>(header));
  out->SetPayloadLength(payload);
  return out;
}

}  // namespace

// A real packet is looked up before a rebuilt one.
const CVseRtpPacket* CMMRTPSession4SVC::Present(uint16_t sequence) const {
  auto m = media_.find(sequence);
  if (m != media_.end()) return m->second.get();
  auto r = recovered_.find(sequence);
  if (r != recovered_.end()) return r->second.get();
  return nullptr;
}

// Every call counts in packets_received and bytes_received and ages frames, even when the packet
// is then dropped. A duplicate returns 0 although nothing is stored.
int CMMRTPSession4SVC::Input(const uint8_t* data, int size, uint32_t arrival_ms) {
  if (data == nullptr) return -1;
  if (!have_input_) {
    have_input_ = true;
    first_input_ms_ = arrival_ms;
  }
  // latest_input_ms_ is set before Age(), so this arrival is the time frames age by, and before
  // any BeginFrame(), so a frame begun now carries it.
  latest_input_ms_ = arrival_ms;
  // Frames age by every arrival, not only by packets that are stored: a
  // stream of refused packets or copies must not keep old frames (and their
  // sequence numbers, which a packet then counts as a copy of) for good.
  Age();
  ++stats_.packets_received;
  stats_.bytes_received += static_cast<uint64_t>(std::max(size, 0));
  if (size < CVseRtpPacket::kFixedHeaderLength) return 1;
  const int type = data[1] & 0x7F;
  std::unique_ptr<CVseRtpPacket> packet;
  // In XOR mode a FEC packet is parsed as a CRTPFECPacket. The buffer is at least
  // kDefaultCapacity, so short packets still get the usual room.
  if (type == fec_type_ && fec_mode_ == 0) {
    packet = std::make_unique<CRTPFECPacket>(std::max(size, CVseRtpPacket::kDefaultCapacity));
  } else {
    packet = std::make_unique<CVseRtpPacket>(std::max(size, CVseRtpPacket::kDefaultCapacity));
  }
  // Nothing of a packet that fails the RTP check is stored or read.
  if (packet->from_buffer(data, size) < 0 || !packet->IsValid()) return 1;
  // A type equal to both the FEC and the media type goes to FEC.
  if (type == fec_type_) {
    FecInput(std::move(packet));
  } else if (type == media_type_) {
    MediaInput(std::move(packet));
  } else {
    return 1;
  }
  return 0;
}

void CMMRTPSession4SVC::MediaInput(std::unique_ptr<CVseRtpPacket> packet) {
  const uint16_t sequence = packet->sequence();
  // The first copy of a sequence number wins, and later copies are not counted.
  if (media_.count(sequence) != 0) return;  // a duplicate
  ++stats_.media_received;
  stats_.media_bytes_received += static_cast<uint64_t>(packet->TotalLength());
  // A packet rebuilt earlier is superseded by the real one.
  recovered_.erase(sequence);
  // The reference stays valid after the move, because the map takes ownership of the same heap
  // object.
  const CVseRtpPacket& stored = *packet;
  media_[sequence] = std::move(packet);
  // RecordInFrame() must run first: it makes the NalRecord that ProcessPacket() looks up, and
  // without it nothing would be delivered.
  RecordInFrame(stored);
  ProcessPacket(stored);
  // Only kept FEC packets whose group covers this sequence are tried again.
  Repair({sequence});
}

void CMMRTPSession4SVC::FecInput(std::unique_ptr<CVseRtpPacket> packet) {
  const uint16_t sequence = packet->sequence();
  if (fec_.count(sequence) != 0) return;
  ++stats_.fec_received;
  stats_.fec_bytes_received += static_cast<uint64_t>(packet->TotalLength());
  // A FEC packet is kept only while TryRecovery() says it may still help. Either way, whatever it
  // rebuilt waits in recovered_ and is stored below.
  if (TryRecovery(*packet)) {
    // Kept FEC is listed in the frame of its own time stamp, so DropFrame() removes it with that
    // frame.
    auto frame = BeginFrame(packet->timestamp());
    frame->second.fec.push_back(sequence);
    fec_[sequence] = std::move(packet);
  }
  // Only what the new packet rebuilt can help the packets kept before it.
  std::vector<uint16_t> arrived;
  ProcessRecovered(&arrived);
  Repair(std::move(arrived));
}

void CMMRTPSession4SVC::Repair(std::vector<uint16_t> arrived) {
  // Each recovery can enable another (a rebuilt packet completes a second
  // group); the loop ends because every round consumes recovered packets.
  for (int round = 0; round < kMaxGroupPackets && !arrived.empty(); ++round) {
    FecPass(arrived);
    arrived.clear();
    if (recovered_.empty()) break;
    ProcessRecovered(&arrived);
  }
}

bool CMMRTPSession4SVC::Covers(const CVseRtpPacket& fec, uint16_t sequence) const {
  if (fec_mode_ == 0) {
    // The XOR header's mask spans 24 packets from its base.
    if (fec.TotalLength() < CVseRtpPacket::kFixedHeaderLength + kXorFecHeaderBytes) return true;
    const uint16_t base = Load16(fec.Data() + CVseRtpPacket::kFixedHeaderLength);
    // Differences are taken in 16 bits, so a group across the wrap is covered: base 65530 and
    // sequence 3 differ by 9.
    return static_cast<uint16_t>(sequence - base) < 24;
  }
  // A Reed-Solomon header gives the first media sequence in bytes 0 and 1 and the media count k in
  // byte 6.
  if (fec.PayloadLength() < kRsFecHeaderBytes) return true;
  const uint8_t* header = fec.Payload();
  return static_cast<uint16_t>(sequence - Load16(header)) < header[6];
}

void CMMRTPSession4SVC::FecPass(const std::vector<uint16_t>& arrived) {
  for (auto it = fec_.begin(); it != fec_.end();) {
    // A packet whose group gained nothing is as it was: not tried again.
    const CVseRtpPacket& fec = *it->second;
    // A packet is kept if nothing that arrived lies in its group, or if TryRecovery() still wants
    // it; otherwise it leaves both fec_ and its frame's list.
    if (std::none_of(arrived.begin(), arrived.end(), [&](uint16_t s) { return Covers(fec, s); }) ||
        TryRecovery(fec)) {
      ++it;
      continue;
    }
    auto frame = frames_.find(fec.timestamp());
    if (frame != frames_.end()) {
      auto& list = frame->second.fec;
      list.erase(std::remove(list.begin(), list.end(), it->first), list.end());
    }
    // erase() returns the next iterator, and the walk continues from it.
    it = fec_.erase(it);
  }
}

void CMMRTPSession4SVC::ProcessRecovered(std::vector<uint16_t>* arrived) {
  // Drains recovered_ in key order. A packet whose real copy arrived in the meantime is dropped
  // without being recorded.
  while (!recovered_.empty()) {
    auto it = recovered_.begin();
    std::unique_ptr<CVseRtpPacket> packet = std::move(it->second);
    const uint16_t sequence = it->first;
    recovered_.erase(it);
    if (media_.count(sequence) != 0) continue;
    ++stats_.packets_recovered;
    stats_.bytes_recovered += static_cast<uint64_t>(packet->TotalLength());
    const CVseRtpPacket& stored = *packet;
    media_[sequence] = std::move(packet);
    arrived->push_back(sequence);
    RecordInFrame(stored);
    ProcessPacket(stored);
  }
}

bool CMMRTPSession4SVC::TryRecovery(const CVseRtpPacket& fec) {
  // fec_tries counts every try, including the repeated ones FecPass() makes.
  ++stats_.fec_tries;
  return fec_mode_ == 0 ? TryXor(fec) : TryReedSolomon(fec);
}

// Returns true to keep the FEC packet for later (too few packets yet, or no codec), and false when
// it cannot help or is no longer needed. The 8-byte header holds the first media sequence (bytes
// 0-1), a 16-bit length value (2-3), then this packet's index j, the FEC count m and the media
// count k (bytes 4, 5, 6).
bool CMMRTPSession4SVC::TryReedSolomon(const CVseRtpPacket& fec) {
  if (fec.PayloadLength() < kRsFecHeaderBytes) return false;
  const uint8_t* header = fec.Payload();
  const uint16_t base = Load16(header);
  const int j = header[4];
  const int m = header[5];
  const int k = header[6];
  const int parity_length = fec.PayloadLength() - kRsFecHeaderBytes;
  // A header that contradicts itself cannot help.
  if (k < 1 || m < 1 || j >= m || k + m > kMaxGroupPackets) return false;
  // The group's FEC packets have consecutive sequence numbers: j = 2 at sequence 1002 puts the
  // first one at 1000.
  const uint16_t first_fec = static_cast<uint16_t>(fec.sequence() - j);

  std::vector<int> missing;
  std::vector<const uint8_t*> buffers;
  std::vector<int> lengths;
  std::vector<int> indices;
  std::vector<uint8_t> length_bytes;  // 4 per buffer, little-endian
  buffers.reserve(static_cast<size_t>(k));
  length_bytes.reserve(static_cast<size_t>(4 * k));
  int longest_media = 0;
  auto add_length = [&length_bytes](uint32_t value) {
    for (int b = 0; b < 4; ++b) length_bytes.push_back(static_cast<uint8_t>(value >> (8 * b)));
  };
  // Present media are whole datagrams, header included. Each one's total length is also coded as 4
  // little-endian bytes, so the lost packets' lengths can be decoded the same way.
  for (int i = 0; i < k; ++i) {
    const CVseRtpPacket* media = Present(static_cast<uint16_t>(base + i));
    if (media == nullptr) {
      missing.push_back(i);
      continue;
    }
    buffers.push_back(media->Data());
    lengths.push_back(media->TotalLength());
    indices.push_back(i);
    add_length(static_cast<uint32_t>(media->TotalLength()));
    longest_media = std::max(longest_media, media->TotalLength());
  }
  // Nothing is lost, so the packet has no further use.
  if (missing.empty()) return false;
  int longest_parity = 0;
  // Any k of the k + m packets are enough, so FEC packets are gathered only until k buffers are in
  // hand.
  for (int i = 0; i < m && static_cast<int>(buffers.size()) < k; ++i) {
    const uint16_t sequence = static_cast<uint16_t>(first_fec + i);
    const CVseRtpPacket* other = nullptr;
    if (sequence == fec.sequence()) {
      other = &fec;
    } else {
      auto found = fec_.find(sequence);
      if (found == fec_.end()) continue;
      other = found->second.get();
      // Only a packet of the same group counts.
      if (other->PayloadLength() < kRsFecHeaderBytes) continue;
      const uint8_t* h = other->Payload();
      // A packet at the right sequence still counts only if its header names the same base, index,
      // m and k.
      if (Load16(h) != base || h[4] != i || h[5] != m || h[6] != k) continue;
    }
    const int other_parity = other->PayloadLength() - kRsFecHeaderBytes;
    buffers.push_back(other->Payload() + kRsFecHeaderBytes);
    lengths.push_back(other_parity);
    indices.push_back(k + i);
    // For a parity row, the length value from its header takes the place of a media packet's total
    // length.
    add_length(Load16(other->Payload() + 2));
    longest_parity = std::max(longest_parity, other_parity);
  }
  if (static_cast<int>(buffers.size()) < k) return true;  // wait for more
  // All parity rows must be the same length and at least as long as the longest present media
  // packet; otherwise the group does not add up.
  if (parity_length < longest_media || parity_length != longest_parity) return false;
  auto codec = GetReedSolomonCodec(k, k + m);
  // Without a codec for k and k + m, the packet is kept rather than dropped.
  if (!codec) return true;

  const int count = static_cast<int>(missing.size());
  std::vector<std::vector<uint8_t>> rebuilt(static_cast<size_t>(count),
                                            std::vector<uint8_t>(static_cast<size_t>(parity_length)));
  std::vector<uint8_t*> outputs;
  for (auto& r : rebuilt) outputs.push_back(r.data());
  std::vector<const uint8_t*> length_buffers;
  for (int i = 0; i < k; ++i) length_buffers.push_back(length_bytes.data() + 4 * i);
  std::vector<uint8_t> decoded_lengths(static_cast<size_t>(4 * count));
  std::vector<uint8_t*> length_outputs;
  for (int i = 0; i < count; ++i) length_outputs.push_back(decoded_lengths.data() + 4 * i);
  // Both decodes use the same indices: the first rebuilds the lost datagrams at parity length, and
  // the second rebuilds their 4-byte lengths. If either fails, the packet is dropped.
  if (codec->Decode(buffers.data(), lengths.data(), indices.data(), outputs.data(), missing.data(),
                    count) != 0 ||
      codec->Decode(length_buffers.data(), 4, indices.data(), length_outputs.data(),
                    missing.data(), count) != 0) {
    return false;
  }
  for (int w = 0; w < count; ++w) {
    const uint8_t* l = length_outputs[w];
    // Example: a lost 1,100-byte packet is rebuilt at the 1,200-byte parity length, and its
    // decoded length of 1,100 cuts it back.
    const uint32_t length = static_cast<uint32_t>(l[0]) | (static_cast<uint32_t>(l[1]) << 8) |
                            (static_cast<uint32_t>(l[2]) << 16) | (static_cast<uint32_t>(l[3]) << 24);
    // A length beyond what was rebuilt means a corrupt or foreign group.
    if (length < static_cast<uint32_t>(CVseRtpPacket::kFixedHeaderLength) ||
        length > static_cast<uint32_t>(parity_length)) {
      continue;
    }
    auto packet = std::make_unique<CVseRtpPacket>(static_cast<int>(length));
    if (packet->from_buffer(rebuilt[w].data(), static_cast<int>(length)) < 0 ||
        !packet->IsValid()) {
      continue;
    }
    const uint16_t expected = static_cast<uint16_t>(base + missing[w]);
    // The rebuilt packet must carry the sequence of its slot, and that slot must still be empty.
    if (packet->sequence() != expected || Present(expected) != nullptr) continue;
    recovered_[expected] = std::move(packet);
  }
  // After a decode, the group holds nothing more this packet can give, so it is not kept.
  return false;
}

// Returns true only while two or more covered packets are missing. The 12-byte XOR header after
// the fixed header holds the base sequence (0-1), the length value (2-3), the type value (4), the
// 24-bit mask (5-7) and the time stamp value (8-11).
bool CMMRTPSession4SVC::TryXor(const CVseRtpPacket& fec) {
  if (fec.TotalLength() < CVseRtpPacket::kFixedHeaderLength + kXorFecHeaderBytes) return false;
  const uint8_t* fec_bytes = fec.Data();
  const uint8_t* header = fec_bytes + CVseRtpPacket::kFixedHeaderLength;
  const uint16_t base = Load16(header);
  const uint32_t mask = Load24(header + 5);
  int missing_count = 0;
  uint16_t missing = 0;
  std::vector<const CVseRtpPacket*> present;
  for (int d = 0; d < 24; ++d) {
    // The mask's top bit stands for base + 0, so a mask of 0xC00000 covers base and base + 1.
    if (((mask >> (23 - d)) & 1u) == 0) continue;
    const uint16_t sequence = static_cast<uint16_t>(base + d);
    const CVseRtpPacket* p = Present(sequence);
    if (p == nullptr) {
      ++missing_count;
      missing = sequence;
    } else {
      present.push_back(p);
    }
  }
  if (missing_count == 0) return false;
  if (missing_count > 1) return true;
  const int parity_length = fec.TotalLength() - CVseRtpPacket::kFixedHeaderLength - kXorFecHeaderBytes;
  std::vector<uint8_t> bytes(static_cast<size_t>(CVseRtpPacket::kFixedHeaderLength + parity_length), 0);
  std::memcpy(bytes.data() + 12, header + kXorFecHeaderBytes, static_cast<size_t>(parity_length));
  // Each field of the lost packet is the FEC's value XORed with that of every present packet: the
  // low 6 bits of byte 0, the marker, the type, the time stamp, the length past the fixed header
  // and every byte from offset 12.
  uint8_t bits0 = fec_bytes[0] & 0x3F;
  uint8_t marker = fec_bytes[1] & 0x80;
  uint8_t type = header[4] & 0x7F;
  uint32_t timestamp = Load32(header + 8);
  uint16_t length = Load16(header + 2);
  for (const CVseRtpPacket* p : present) {
    const uint8_t* in = p->Data();
    bits0 ^= in[0] & 0x3F;
    marker ^= in[1] & 0x80;
    type ^= in[1] & 0x7F;
    timestamp ^= p->timestamp();
    length ^= static_cast<uint16_t>(p->TotalLength() - 12);
    // A present packet shorter than the parity adds only its own bytes, and the rest counts as
    // zero.
    const int n = std::min(parity_length, p->TotalLength() - 12);
    for (int b = 0; b < n; ++b) bytes[12 + b] ^= in[12 + b];
  }
  // A length beyond the parity built means the group does not add up.
  if (length > parity_length) return false;
  // Version 2 is set outright; the SSRC comes from the FEC packet and the sequence from the one
  // gap.
  bytes[0] = static_cast<uint8_t>(0x80 | bits0);
  bytes[1] = static_cast<uint8_t>(marker | type);
  Store16(bytes.data() + 2, missing);
  Store32(bytes.data() + 4, timestamp);
  Store32(bytes.data() + 8, fec.ssrc());
  auto packet = std::make_unique<CVseRtpPacket>(12 + length);
  if (packet->from_buffer(bytes.data(), 12 + length) < 0 || !packet->IsValid()) return false;
  if (packet->sequence() == missing) recovered_[missing] = std::move(packet);
  // Once its one gap is filled or refused, this packet has no further use.
  return false;
}

// Lists the packet in its frame, then grows the NalRecord of the NAL unit it belongs to. Example:
// fragments 100 (S), 101 and 102 (E). If 102 arrives before 101, its start cannot be found and
// nothing is recorded. When 101 arrives, the walk from 100 finds a run of 3 ending in E, so the
// record becomes complete with a count of 3.
void CMMRTPSession4SVC::RecordInFrame(const CVseRtpPacket& packet) {
  Frame& frame = BeginFrame(packet.timestamp())->second;
  frame.media.push_back(packet.sequence());
  uint16_t first = 0;
  if (!FindNalStart(packet.sequence(), &first)) return;
  NalRecord& record = frame.nals[first];
  if (record.complete) return;
  // Follow the run from the first packet while packets are present.
  int run = 0;
  bool end_found = false;
  // kMaxGroupPackets * 256 is 65,536 steps, the whole sequence space. The walk stops at a gap, at
  // the next NAL unit's first packet, or at an end.
  for (int i = 0; i < kMaxGroupPackets * 256; ++i) {
    const CVseRtpPacket* p = Present(static_cast<uint16_t>(first + i));
    if (p == nullptr || (i > 0 && StartsNal(*p))) break;
    run = i + 1;
    if (EndsNal(*p)) {
      end_found = true;
      break;
    }
  }
  // A record never shrinks: a shorter run seen later leaves count and complete as they were.
  if (run >= record.count) {
    record.count = run;
    record.complete = end_found;
  }
}

bool CMMRTPSession4SVC::FindNalStart(uint16_t sequence, uint16_t* first) const {
  const CVseRtpPacket* p = Present(sequence);
  if (p == nullptr) return false;
  if (StartsNal(*p)) {
    *first = sequence;
    return true;
  }
  if (!IsFragment(*p)) return false;
  // Back through the fragments of this NAL unit: only fragments without E
  // lie before this one; anything else means its start was lost.
  for (uint16_t s = static_cast<uint16_t>(sequence - 1); s != sequence; --s) {
    const CVseRtpPacket* before = Present(s);
    if (before == nullptr || !IsFragment(*before) || FragmentEnds(*before)) return false;
    if (FragmentStarts(*before)) {
      *first = s;
      return true;
    }
  }
  return false;
}

CMMRTPSession4SVC::NalRecord* CMMRTPSession4SVC::FindRecord(uint32_t timestamp, uint16_t first) {
  auto frame = frames_.find(timestamp);
  if (frame == frames_.end()) return nullptr;
  auto record = frame->second.nals.find(first);
  return record == frame->second.nals.end() ? nullptr : &record->second;
}

void CMMRTPSession4SVC::ProcessPacket(const CVseRtpPacket& packet) {
  const int type = NalType(packet);
  // A single NAL unit packet is delivered once, as soon as it is stored, behind a start code and
  // marked whole.
  if (type >= 1 && type <= 23) {
    NalRecord* record = FindRecord(packet.timestamp(), packet.sequence());
    if (record == nullptr || record->delivered) return;
    auto out = OutputPacket(packet, 4 + packet.PayloadLength());
    std::memcpy(out->Payload(), kStartCode, 4);
    std::memcpy(out->Payload() + 4, packet.Payload(), static_cast<size_t>(packet.PayloadLength()));
    out->set_incomplete(0);
    record->delivered = true;
    Deliver(std::move(out));
  } else if (type == kNalStapA) {
    NalRecord* record = FindRecord(packet.timestamp(), packet.sequence());
    if (record == nullptr || record->delivered) return;
    record->delivered = true;
    DeliverStap(packet, false);
  } else if (type == kNalFuA) {
    uint16_t first = 0;
    if (!FindNalStart(packet.sequence(), &first)) return;
    NalRecord* record = FindRecord(packet.timestamp(), first);
    // A fragmented unit waits until its record is complete, and delivered is set only if
    // DeliverFragmented() built it.
    if (record == nullptr || !record->complete || record->delivered) return;
    if (DeliverFragmented(first, *record, false)) record->delivered = true;
  }
}

// Layout: a 1-byte STAP-A header, then 16-bit big-endian sizes, each followed by that many bytes.
// Example: in 10 payload bytes, a size of 3 at offset 1 gives a unit at 3 to 5. A size of 5 at
// offset 6 leaves only 2 bytes, so that unit is cut to 2 and marked incomplete. Zero-length units
// are skipped, and a lone trailing byte is ignored.
void CMMRTPSession4SVC::DeliverStap(const CVseRtpPacket& packet, bool one_output) {
  const uint8_t* payload = packet.Payload();
  const int size = packet.PayloadLength();
  std::vector<std::pair<int, int>> units;  // offset, length
  bool cut = false;
  int at = 1;
  while (at + 2 <= size) {
    int length = Load16(payload + at);
    at += 2;
    if (length > size - at) {
      length = size - at;
      cut = true;
    }
    if (length > 0) units.emplace_back(at, length);
    at += length;
    if (cut) break;
  }
  // A flush gets one output with every unit behind its own start code; otherwise each unit gets
  // its own output, and only a cut last unit is marked incomplete.
  if (one_output) {
    int total = 0;
    for (auto& u : units) total += 4 + u.second;
    auto out = OutputPacket(packet, total);
    uint8_t* o = out->Payload();
    for (auto& u : units) {
      std::memcpy(o, kStartCode, 4);
      std::memcpy(o + 4, payload + u.first, static_cast<size_t>(u.second));
      o += 4 + u.second;
    }
    out->set_incomplete(cut ? 1 : 0);
    Deliver(std::move(out));
    return;
  }
  for (size_t i = 0; i < units.size(); ++i) {
    auto out = OutputPacket(packet, 4 + units[i].second);
    std::memcpy(out->Payload(), kStartCode, 4);
    std::memcpy(out->Payload() + 4, payload + units[i].first, static_cast<size_t>(units[i].second));
    out->set_incomplete(cut && i + 1 == units.size() ? 1 : 0);
    Deliver(std::move(out));
  }
}

bool CMMRTPSession4SVC::DeliverFragmented(uint16_t first, const NalRecord& record, bool partial) {
  const CVseRtpPacket* head = Present(first);
  if (head == nullptr || !FragmentStarts(*head)) return false;
  // The fragments of this NAL unit only: from the first to the one with E
  // (the record's count), never on into the next NAL unit.
  int total = 5;
  int fragments = 0;
  bool ended = false;
  for (int i = 0; i < record.count; ++i) {
    const CVseRtpPacket* p = Present(static_cast<uint16_t>(first + i));
    if (p == nullptr || !IsFragment(*p) || (i > 0 && FragmentStarts(*p))) break;
    total += p->PayloadLength() - 2;
    ++fragments;
    if (FragmentEnds(*p)) {
      ended = true;
      break;
    }
  }
  // The unit is whole only if E was reached after exactly the record's count. A partial run is
  // built only for a flush and is marked incomplete.
  const bool whole = ended && fragments == record.count;
  if (!whole && !partial) return false;
  auto out = OutputPacket(*head, total);
  uint8_t* o = out->Payload();
  std::memcpy(o, kStartCode, 4);
  // F and NRI come from the FU indicator, and the type from the FU header.
  o[4] = static_cast<uint8_t>((head->Payload()[0] & 0xE0) | (head->Payload()[1] & 0x1F));
  o += 5;
  for (int i = 0; i < fragments; ++i) {
    const CVseRtpPacket* p = Present(static_cast<uint16_t>(first + i));
    const int n = p->PayloadLength() - 2;
    std::memcpy(o, p->Payload() + 2, static_cast<size_t>(n));
    o += n;
  }
  out->set_incomplete(whole ? 0 : 1);
  Deliver(std::move(out));
  return true;
}

void CMMRTPSession4SVC::Deliver(std::unique_ptr<CVseRtpPacket> packet) {
  // Counted even when there is no sink, in which case the unit is simply dropped.
  stats_.bytes_delivered += static_cast<uint64_t>(packet->PayloadLength());
  ++stats_.nal_units_delivered;
  if (sink_ != nullptr) sink_->OnNalUnit(std::move(packet));
}

// Records are taken in ascending order of their first sequence number, which is not wrap-aware,
// and the frame stays kept. Returns 0 if anything was delivered.
int CMMRTPSession4SVC::FlushFrameForTesting(uint32_t timestamp) {
  auto frame = frames_.find(timestamp);
  if (frame == frames_.end()) return 1;
  bool delivered = false;
  for (auto& [first, record] : frame->second.nals) {
    if (record.delivered) continue;
    const CVseRtpPacket* head = Present(first);
    if (head == nullptr) continue;
    const int type = NalType(*head);
    if (type >= 1 && type <= 23) {
      record.delivered = true;
      ProcessPacketForFlush(*head);
      delivered = true;
    } else if (type == kNalStapA) {
      record.delivered = true;
      DeliverStap(*head, true);
      delivered = true;
    } else if (type == kNalFuA && DeliverFragmented(first, record, true)) {
      record.delivered = true;
      delivered = true;
    }
  }
  return delivered ? 0 : 1;
}

void CMMRTPSession4SVC::ProcessPacketForFlush(const CVseRtpPacket& packet) {
  auto out = OutputPacket(packet, 4 + packet.PayloadLength());
  std::memcpy(out->Payload(), kStartCode, 4);
  std::memcpy(out->Payload() + 4, packet.Payload(), static_cast<size_t>(packet.PayloadLength()));
  out->set_incomplete(0);
  Deliver(std::move(out));
}

// An existing frame is returned unchanged; a new one is stamped with the latest arrival and queued
// in ageing_.
std::map<uint32_t, CMMRTPSession4SVC::Frame>::iterator CMMRTPSession4SVC::BeginFrame(uint32_t timestamp) {
  auto [it, made] = frames_.try_emplace(timestamp);
  if (made) {
    it->second.arrival_ms = latest_input_ms_;
    ageing_.push_back(Begun{latest_input_ms_, timestamp});
  }
  return it;
}

// Entries whose frame is gone, or was begun again with a different arrival, are popped. The loop
// stops at the first living frame not yet due, since the entries behind it began no earlier.
// Example: a frame begun at 1,000 ms is dropped by an input at 6,001 (5,001 > 5,000) but kept at
// 6,000.
void CMMRTPSession4SVC::Age() {
  while (!ageing_.empty()) {
    const Begun oldest = ageing_.front();
    auto it = frames_.find(oldest.timestamp);
    if (it != frames_.end() && it->second.arrival_ms == oldest.arrival_ms) {
      // The difference is taken in 32 bits, so a wrap of the arrival clock still gives the elapsed
      // time. IsLater32 must also place the latest input after the frame's arrival.
      if (latest_input_ms_ - oldest.arrival_ms <= kFrameLifetimeMs || !IsLater32(latest_input_ms_, oldest.arrival_ms)) {
        return;
      }
      DropFrame(it);
    }
    ageing_.pop_front();
  }
}

// Removes the frame's media and kept FEC by sequence number, so those numbers no longer count as
// duplicates; recovered_ is not touched.
void CMMRTPSession4SVC::DropFrame(std::map<uint32_t, Frame>::iterator frame) {
  for (uint16_t s : frame->second.media) media_.erase(s);
  for (uint16_t s : frame->second.fec) fec_.erase(s);
  frames_.erase(frame);
}
