#pragma once
// Every kind of message a meeting member can send, listed once for whoever
// bounds them: vzrelay meters each credential's sending by these kinds
// (outside/vzwire/relay/send_meter.h), and the programs budget what each peer
// makes reach them by them (the presenter's: sharing/protocol/ds_attendee_kinds.h,
// which the build checks covers every command class).
//
// What counts as remote input is decided here alone: a sharing command of a
// type the protocol gives no other meaning (DsCommandClass::kInput). A type
// added to DSCommandType gets its row in kDsCommandTypes, or it is input.
#include <array>
#include <cstddef>
#include <cstdint>

#include "contracts/ds_command_record.h"

// What a sharing command's type means.
enum class DsCommandClass : uint8_t {
  kControlAnswer,   // a grant, stop, pause, release or refusal of remote control
  kControlRequest,  // a request for control (a question on the presenter's screen)
  kUnused,          // a type no client acts on (logged and ignored)
  kAnnotation,      // an annotation event (DSAnnotationType)
  kLog,             // a command carrying a log line
  kInput,           // any other type: remote mouse and keyboard input
  kLastClass = kInput,
};
inline constexpr size_t kDsCommandClassCount = static_cast<size_t>(DsCommandClass::kLastClass) + 1;

struct DsCommandTypeRow {
  DSCommandType type;
  DsCommandClass command_class;
};

// Every command type with a meaning of its own; any other is input.
inline constexpr std::array<DsCommandTypeRow, 10> kDsCommandTypes{{
    {DSCommandStopControl, DsCommandClass::kControlAnswer},
    {DSCommandGiveControl, DsCommandClass::kControlAnswer},
    {DSCommandPauseControl, DsCommandClass::kControlAnswer},
    {DSCommandReleaseControl, DsCommandClass::kControlAnswer},
    {DSCommandRefuseControl, DsCommandClass::kControlAnswer},
    {DSCommandRequestControl, DsCommandClass::kControlRequest},
    {DSCommandUnusedFirst, DsCommandClass::kUnused},
    {DSCommandUnusedSecond, DsCommandClass::kUnused},
    {DSCommandAnnotation, DsCommandClass::kAnnotation},
    {DSCommandLog, DsCommandClass::kLog},
}};

// The class of a command of `type` (as read off the wire: any width).
constexpr DsCommandClass DsCommandClassOf(int64_t type) {
  for (const DsCommandTypeRow& row : kDsCommandTypes) {
    if (static_cast<int64_t>(row.type) == type) return row.command_class;
  }
  return DsCommandClass::kInput;
}

// Whether a command of `type` carries remote mouse or keyboard input.
constexpr bool IsRemoteInputType(int64_t type) { return DsCommandClassOf(type) == DsCommandClass::kInput; }

// What a member can send, by kind: the sharing commands by class, then the
// sharing session's records and requests, text, and the video session's
// signalling and media.
enum class MemberMessageKind : uint8_t {
  kCommandControlAnswer,
  kCommandControlRequest,
  kCommandUnused,
  kCommandAnnotation,
  kCommandLog,
  kCommandInput,
  kRecords,             // caches, blocks, a sharing info or a cursor (the presenter's own)
  kSessionRequest,      // START, JOIN, STOP, LEAVE, a keep-alive
  kKeyFrameRequest,     // GET_KEYFRAME
  kCacheRequest,        // GET_CACHES
  kCacheRequestOnward,  // a GET_CACHES the relay could not answer, passed on to the presenter
  kUndefined,           // a sharing message of no type the protocol defines, or not one at all
  kText,                // a text payload
  kCommandRecord,       // a command record (kind 5): the video session's signalling
  kBinary,              // a binary payload in a video session
  kMedia,               // RTP: the member's own video stream, repair packets included
  kMediaFeedback,       // RTCP
  kLastKind = kMediaFeedback,
};
inline constexpr size_t kMemberMessageKindCount = static_cast<size_t>(MemberMessageKind::kLastKind) + 1;

// The kind of a sharing command of `command_class`.
constexpr MemberMessageKind MessageKindOf(DsCommandClass command_class) {
  return static_cast<MemberMessageKind>(static_cast<size_t>(MemberMessageKind::kCommandControlAnswer) +
                                        static_cast<size_t>(command_class));
}
// The command kinds follow the classes' order.
static_assert(MessageKindOf(DsCommandClass::kInput) == MemberMessageKind::kCommandInput);
static_assert(MessageKindOf(DsCommandClass::kControlRequest) == MemberMessageKind::kCommandControlRequest);
static_assert(MessageKindOf(DsCommandClass::kAnnotation) == MemberMessageKind::kCommandAnnotation);

// For log lines.
constexpr const char* MemberMessageKindName(MemberMessageKind kind) {
  switch (kind) {
    case MemberMessageKind::kCommandControlAnswer: return "control answer";
    case MemberMessageKind::kCommandControlRequest: return "control request";
    case MemberMessageKind::kCommandUnused: return "unused command";
    case MemberMessageKind::kCommandAnnotation: return "annotation";
    case MemberMessageKind::kCommandLog: return "command log";
    case MemberMessageKind::kCommandInput: return "remote input";
    case MemberMessageKind::kRecords: return "presenter's record";
    case MemberMessageKind::kSessionRequest: return "session request";
    case MemberMessageKind::kKeyFrameRequest: return "key-frame request";
    case MemberMessageKind::kCacheRequest: return "cache request";
    case MemberMessageKind::kCacheRequestOnward: return "cache request passed on";
    case MemberMessageKind::kUndefined: return "undefined message";
    case MemberMessageKind::kText: return "text payload";
    case MemberMessageKind::kCommandRecord: return "command record";
    case MemberMessageKind::kBinary: return "binary payload";
    case MemberMessageKind::kMedia: return "media";
    case MemberMessageKind::kMediaFeedback: return "media feedback";
  }
  return "unknown kind";
}
