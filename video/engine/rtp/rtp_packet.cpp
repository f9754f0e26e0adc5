/*
 * Holds one RTP datagram in a heap buffer that the packet owns: the 12-byte fixed header, the CSRC
 * list, an optional extension block and the payload. total_length_ and payload_length_ mark the
 * used part, and capacity_ is the buffer's size. from_buffer() copies and checks received bytes.
 * HeaderLength() is worked out from the header bytes on every call, so the count and length fields
 * in the buffer are the only record of the layout. Methods that grow the header first call
 * MovePayload(), which grows the buffer through Reserve() and slides the payload back; they then
 * write the new header bytes and update total_length_.
 */
#include "video/engine/rtp/rtp_packet.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "platform/big_endian.h"

using vz::Load16;
using vz::Load32;
using vz::Store16;
using vz::Store32;

// A capacity below the fixed header is raised to it, and calloc zeroes the buffer so that unset
// fields read as 0.
CVseRtpPacket::CVseRtpPacket(int capacity) {
  capacity = std::max(capacity, kFixedHeaderLength);
  buffer_ = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(capacity), 1));
  if (buffer_ == nullptr) {
    // Keep a usable object: a fixed header's worth of room.
    VZ_LOG_ERROR("out of memory for %d bytes", capacity);
    static_assert(kFixedHeaderLength <= 16);
    // If the first allocation fails, a 16-byte buffer is tried, and the process aborts only if
    // that fails too, so buffer_ is never null after construction.
    capacity = 16;
    buffer_ = static_cast<uint8_t*>(std::calloc(16, 1));
    if (buffer_ == nullptr) std::abort();
  }
  capacity_ = capacity;
  // 0x80 is version 2 with padding, extension and CSRC count all clear.
  buffer_[0] = 0x80;
}

CVseRtpPacket::~CVseRtpPacket() { std::free(buffer_); }

void CVseRtpPacket::Reset() {
  // The whole buffer is zeroed and the capacity kept, so a packet reused after a failed parse
  // shows none of the refused bytes.
  std::memset(buffer_, 0, static_cast<size_t>(capacity_));
  payload_length_ = 0;
  total_length_ = 0;
  incomplete_ = 1;
  buffer_[0] = 0x80;
}

bool CVseRtpPacket::Reserve(int capacity) {
  // Never shrinks: a smaller or equal request succeeds without any change.
  if (capacity <= capacity_) return true;
  auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<size_t>(capacity)));
  // On failure realloc leaves the old block in place, so buffer_ and capacity_ stay as they were
  // and the caller sees false.
  if (grown == nullptr) {
    VZ_LOG_ERROR("out of memory for %d bytes", capacity);
    return false;
  }
  // The grown part is zeroed, so header fields or payload bytes later read from it are 0 rather
  // than leftovers.
  std::memset(grown + capacity_, 0, static_cast<size_t>(capacity - capacity_));
  buffer_ = grown;
  capacity_ = capacity;
  return true;
}

// Returns the header length on success, and -1 after a Reset() on failure. Example: 40 bytes whose
// first byte is 0x92 (X set, 2 CSRCs), with an extension length word of 1 at bytes 22 and 23, give
// a header of 12 + 8 + 4 + 4 = 28 bytes and a payload of 12.
int CVseRtpPacket::from_buffer(const uint8_t* data, int size) {
  // A sender may make every packet malformed: its lines are budgeted.
  if (data == nullptr || size < kFixedHeaderLength) {
    VZ_LOG_BUDGETED("len>=(_int32_t)sizeof(_rtp_packet_header_t)");
    Reset();
    return -1;
  }
  if (size > capacity_) {
    // A buffer that is too small is replaced rather than grown, because its old bytes are about to
    // be overwritten and nothing needs copying.
    auto* replaced = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(size)));
    if (replaced == nullptr) {
      VZ_LOG_ERROR("out of memory for %d bytes", size);
      Reset();
      return -1;
    }
    std::free(buffer_);
    buffer_ = replaced;
    capacity_ = size;
  }
  std::memcpy(buffer_, data, static_cast<size_t>(size));
  // Bytes past the datagram are zeroed, so neither HeaderLength() nor later reads see data left by
  // an earlier, longer packet.
  if (size < capacity_) std::memset(buffer_ + size, 0, static_cast<size_t>(capacity_ - size));
  const int header = HeaderLength();
  // The CSRC count or extension length can claim more than arrived; such a packet is refused
  // rather than given a negative payload length.
  if (header > size) {
    VZ_LOG_BUDGETED("header length %d > packet size %d", header, size);
    Reset();
    return -1;
  }
  total_length_ = size;
  payload_length_ = size - header;
  incomplete_ = 1;
  return header;
}

// Read from the header bytes on every call: 12, plus 4 per CSRC, plus, when X is set, 4 for the
// profile and length word and 4 per word of extension data.
int CVseRtpPacket::HeaderLength() const {
  int length = kFixedHeaderLength + 4 * get_contrib_src_count();
  if (extension()) {
    // The length word lies within the buffer whenever the CSRC list does;
    // from_buffer() rejects bytes that end before it.
    if (length + 4 > capacity_) return capacity_ + 1;
    length += 4 + 4 * Load16(buffer_ + length + 2);
  }
  return length;
}

bool CVseRtpPacket::set_contrib_src_count_for_testing(int count) {
  if (count < 0 || count > kMaxContribSources) {
    VZ_LOG_ERROR("count <= 0xf");
    return false;
  }
  // Only the low nibble changes; the version, padding and extension bits are kept. No payload is
  // moved, so HeaderLength() shifts by 4 bytes per source added or removed.
  buffer_[0] = static_cast<uint8_t>((buffer_[0] & 0xF0) | count);
  return true;
}

bool CVseRtpPacket::set_payload_type(int type) {
  if (type < 0 || type > 0x7F) {
    VZ_LOG_ERROR("t <= 0x7f");
    return false;
  }
  // The marker bit, bit 7 of byte 1, is kept.
  buffer_[1] = static_cast<uint8_t>((buffer_[1] & 0x80) | type);
  return true;
}

// The sequence, time stamp and SSRC are stored big-endian at byte offsets 2, 4 and 8.
uint16_t CVseRtpPacket::sequence() const { return Load16(buffer_ + 2); }
void CVseRtpPacket::set_sequence(uint16_t sequence) { Store16(buffer_ + 2, sequence); }
uint32_t CVseRtpPacket::timestamp() const { return Load32(buffer_ + 4); }
void CVseRtpPacket::set_timestamp(uint32_t timestamp) { Store32(buffer_ + 4, timestamp); }
uint32_t CVseRtpPacket::ssrc() const { return Load32(buffer_ + 8); }
void CVseRtpPacket::set_ssrc(uint32_t ssrc) { Store32(buffer_ + 8, ssrc); }

uint32_t CVseRtpPacket::get_contrib_source_for_testing(int idx) const {
  if (idx < 0 || idx >= get_contrib_src_count()) {
    VZ_LOG_ERROR("idx < get_contrib_src_count()");
    return 0;
  }
  return Load32(buffer_ + kFixedHeaderLength + 4 * idx);
}

bool CVseRtpPacket::set_contrib_source_for_testing(int idx, uint32_t csrc) {
  if (idx < 0 || idx > kMaxContribSources) {
    VZ_LOG_ERROR("idx <= 15");
    return false;
  }
  const int count = get_contrib_src_count();
  if (idx >= count) {
    // The extension block lies right after the CSRC list, and only the payload is moved, so
    // growing the list would write over the block.
    if (extension()) {
      VZ_LOG_ERROR("a CSRC cannot be added in front of a header extension");
      return false;
    }
    const int old_header = HeaderLength();
    // Example: with no sources and index 1, the header grows from 12 to 20 bytes, the payload
    // moves back 8, the two new entries are zeroed and the count becomes 2.
    const int new_header = kFixedHeaderLength + 4 * (idx + 1);
    if (!MovePayload(old_header, new_header)) return false;
    std::memset(buffer_ + old_header, 0, static_cast<size_t>(new_header - old_header));
    buffer_[0] = static_cast<uint8_t>((buffer_[0] & 0xF0) | (idx + 1));
    total_length_ = new_header + payload_length_;
  }
  Store32(buffer_ + kFixedHeaderLength + 4 * idx, csrc);
  return true;
}

bool CVseRtpPacket::MovePayload(int old_header_length, int new_header_length) {
  // The buffer must hold the new header plus the payload. memmove copes with the overlap of the
  // old and new payload ranges, and updating the lengths is left to the caller.
  if (!Reserve(new_header_length + payload_length_)) return false;
  std::memmove(buffer_ + new_header_length, buffer_ + old_header_length,
               static_cast<size_t>(payload_length_));
  return true;
}

bool CVseRtpPacket::GetExtensionForTesting(uint16_t profile, uint8_t* data, int* length) const {
  if (!extension() || data == nullptr || length == nullptr) return false;
  const int at = kFixedHeaderLength + 4 * get_contrib_src_count();
  if (at + 4 > total_length_ || Load16(buffer_ + at) != profile) return false;
  // The copy is bounded by the declared words, by what the datagram holds after the length word
  // and by the caller's room in *length; a negative room copies nothing.
  const int available = std::min(4 * Load16(buffer_ + at + 2), total_length_ - at - 4);
  const int copied = std::max(0, std::min(available, *length));
  std::memcpy(data, buffer_ + at + 4, static_cast<size_t>(copied));
  *length = copied;
  return true;
}

bool CVseRtpPacket::SetExtensionForTesting(uint16_t profile, const uint8_t* data, int length) {
  // A packet holds one extension block, so the call is refused when X is already set. The word
  // count must fit the 16-bit length field, which allows 4 * 0xFFFF bytes at most.
  if (extension() || data == nullptr || length <= 0 || length > 4 * 0xFFFF) return false;
  // Data is padded to whole words: 5 bytes give 2 words with 3 zero bytes, and the header grows by
  // 4 + 8.
  const int words = (length + 3) / 4;
  const int old_header = HeaderLength();
  const int new_header = old_header + 4 + 4 * words;
  if (!MovePayload(old_header, new_header)) return false;
  Store16(buffer_ + old_header, profile);
  Store16(buffer_ + old_header + 2, static_cast<uint16_t>(words));
  std::memcpy(buffer_ + old_header + 4, data, static_cast<size_t>(length));
  std::memset(buffer_ + old_header + 4 + length, 0, static_cast<size_t>(4 * words - length));
  set_extension_bit(true);
  total_length_ = new_header + payload_length_;
  return true;
}

bool CVseRtpPacket::IsValid() const {
  if (version() != 2) return false;
  const int type = payload_type();
  // These are the values that an RTCP packet type of 200 to 204 shows in the 7 payload-type bits,
  // so such packets are not taken as RTP.
  if (type >= 72 && type <= 76) return false;
  const int header = HeaderLength();
  if (total_length_ < header) return false;
  if (padding()) {
    // With P set, the last byte is the count of padding bytes, itself included. It must be at
    // least 1 and fit after the header: with a 12-byte header and a total of 40, 1 to 28 pass.
    if (total_length_ <= header) return false;
    const int pad = buffer_[total_length_ - 1];
    if (pad == 0 || pad > total_length_ - header) return false;
  }
  return true;
}

bool CVseRtpPacket::SetPayloadLength(int n) {
  if (n < 0) return false;
  const int header = HeaderLength();
  // Growing goes through Reserve(), so new payload bytes are zero; shrinking keeps the buffer and
  // only shortens the lengths.
  if (!Reserve(header + n)) return false;
  payload_length_ = n;
  total_length_ = header + n;
  return true;
}

bool CVseRtpPacket::SetPayload(const uint8_t* data, int n) {
  // The length is set before the copy, so Payload() points into a buffer with room for n bytes.
  if (data == nullptr || n < 0 || !SetPayloadLength(n)) return false;
  std::memcpy(Payload(), data, static_cast<size_t>(n));
  return true;
}
