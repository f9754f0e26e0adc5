#pragma once
// Every kind of thing an attendee can make reach the presenter's program,
// and the budget each member has for it there (the presenter's connection
// holds them, sharing/transport/ds_presenter_intake.h). A kind the protocol
// gains later joins the enum (kLastKind then names it) and gets its row in
// kDsAttendeeKinds; the build checks one row a kind, in enum order.
//
// A budget is a member's: kept under its roster id as vzrelay stamps it on
// each command it relays (the sender's own claim is replaced there), so a
// member that reconnects keeps what it spent. Requests and records carry no
// sender: their budget is the session's, and vzrelay bounds them per
// credential before they get here.
//
// What is past a budget is dropped before it reaches the presenter's UI
// thread, with a budgeted log line. A GET_KEYFRAME is no kind here: it is
// read and dropped at once (vzrelay answers it from the screen it keeps, and
// the presenter's next blocks would answer it anyway), costing its reading. Honest meetings stay well inside every
// row: the numbers are several times what a person's hand or a browser's
// page sends.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/rate_limiter.h"
#include "contracts/ds_command_record.h"
#include "contracts/member_message_kinds.h"

enum class DsAttendeeKind : uint8_t {
  kPointer,          // annotation: the sender's pointer indicator; only the latest waits
  kEraser,           // annotation: one step of the sender's eraser
  kAnnotation,       // annotation: a shape, undo, redo, removal, or a type nobody draws
  kRemoteInput,      // mouse and keyboard input and control answers from the member holding control
  kRemoteHeldClick,  // a held or double click from the member holding control (the UI waits through it)
  kRefusedInput,     // input or a control answer from a member not holding control: answered with a stop
  kControlRequest,   // a request for control (a question on the presenter's screen)
  kUnusedCommand,    // command types no client acts on
  kCommandLog,       // a command carrying a log line
  kCacheRequest,     // GET_CACHES that vzrelay could not answer from what it keeps
  kPresenterRecords, // caches, blocks, a sharing info or a cursor: the presenter's own, dropped
  kText,             // a text payload: not used, logged
  kLastKind = kText,
};

struct DsAttendeeKindRow {
  DsAttendeeKind kind;
  const char* name;     // for log lines
  vz::RateLimit budget;  // per member (per session for kinds with no sender)
  bool per_member;      // false: the kind carries no sender
};

inline constexpr std::array<DsAttendeeKindRow, 12> kDsAttendeeKinds{{
    // About 60 moves a second, as a pointer is drawn; merging keeps one waiting.
    {DsAttendeeKind::kPointer, "pointer event", {60, 16}, true},
    {DsAttendeeKind::kEraser, "eraser event", {60, 16}, true},
    // A shape arrives whole, one a stroke.
    {DsAttendeeKind::kAnnotation, "annotation event", {50, 50}, true},
    // Pointer moves at the display's rate, clicks and keys besides.
    {DsAttendeeKind::kRemoteInput, "remote input", {250, 4}, true},
    // Each keeps the UI thread up to a tenth of a second: a person's few a second.
    {DsAttendeeKind::kRemoteHeldClick, "held click", {4, 250}, true},
    // Answered with a stop at most about once a second.
    {DsAttendeeKind::kRefusedInput, "remote input without control", {1, 1000}, true},
    {DsAttendeeKind::kControlRequest, "control request", {3, 1000}, true},
    {DsAttendeeKind::kUnusedCommand, "unused command", {5, 1000}, true},
    {DsAttendeeKind::kCommandLog, "command log", {10, 1000}, true},
    {DsAttendeeKind::kCacheRequest, "cache request", {5, 200}, false},
    {DsAttendeeKind::kPresenterRecords, "presenter's records from a member", {1, 1000}, false},
    {DsAttendeeKind::kText, "text payload", {5, 1000}, false},
}};

// One row a kind, in the enum's order (a kind added without its row, or a
// row out of place, does not build).
constexpr bool DsAttendeeKindsInOrder() {
  for (size_t i = 0; i < kDsAttendeeKinds.size(); ++i) {
    if (static_cast<size_t>(kDsAttendeeKinds[i].kind) != i) return false;
  }
  return kDsAttendeeKinds.size() == static_cast<size_t>(DsAttendeeKind::kLastKind) + 1;
}
static_assert(DsAttendeeKindsInOrder(), "kDsAttendeeKinds needs one row a kind, in enum order");

inline constexpr const DsAttendeeKindRow& DsAttendeeKindRowOf(DsAttendeeKind kind) {
  return kDsAttendeeKinds[static_cast<size_t>(kind)];
}

// The kind of a command of `command_class` (contracts/member_message_kinds.h,
// which decides what is input), given whether its sender holds control;
// DsAttendeeKindOf refines annotation and input by the record's fields. A
// class added there without its case here does not build (-Wswitch, and
// the check below).
constexpr DsAttendeeKind DsAttendeeKindOfClass(DsCommandClass command_class, bool sender_holds_control) {
  switch (command_class) {
    case DsCommandClass::kAnnotation: return DsAttendeeKind::kAnnotation;
    case DsCommandClass::kControlRequest: return DsAttendeeKind::kControlRequest;
    case DsCommandClass::kUnused: return DsAttendeeKind::kUnusedCommand;
    case DsCommandClass::kLog: return DsAttendeeKind::kCommandLog;
    // Input, and a release, stop, grant, pause or refusal: the presenter
    // acts on them only from the member holding control.
    case DsCommandClass::kControlAnswer:
    case DsCommandClass::kInput:
      return sender_holds_control ? DsAttendeeKind::kRemoteInput : DsAttendeeKind::kRefusedInput;
  }
  return static_cast<DsAttendeeKind>(kDsAttendeeKinds.size());  // no row: fails the check below
}

constexpr bool DsAttendeeKindsCoverCommandClasses() {
  for (size_t c = 0; c < kDsCommandClassCount; ++c) {
    for (const bool holds : {false, true}) {
      if (static_cast<size_t>(DsAttendeeKindOfClass(static_cast<DsCommandClass>(c), holds)) >=
          kDsAttendeeKinds.size()) {
        return false;
      }
    }
  }
  return true;
}
static_assert(DsAttendeeKindsCoverCommandClasses(), "every command class needs a row of kDsAttendeeKinds");

// The kind of a member's command, given whether its sender holds control.
DsAttendeeKind DsAttendeeKindOf(const DSCommandRecord& command, bool sender_holds_control);
