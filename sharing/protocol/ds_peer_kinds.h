#pragma once
// Every kind of thing a peer (the presenter, or another attendee through
// vzrelay, which passes a command to its addressee) can make reach an
// attendee's program, and the budget each sender has for it there (the
// attendee's connection holds them, sharing/transport/ds_attendee_intake.h).
// The presenter's side of the same rule is ds_attendee_kinds.h. A kind the
// protocol gains later joins the enum (kLastKind then names it) and gets its
// row in kDsPeerKinds; the build checks one row a kind, in enum order.
//
// A command's budget is its sender's: kept under its roster id as vzrelay
// stamps it. Records (sharing infos, caches, blocks, the cursor, answers to
// cache requests) carry no sender: vzrelay takes them from the presenter
// only, so their budget is the session's, that is the presenter's.
//
// What is past a budget is dropped on the transport's thread, before it
// costs the engine's thread anything, with a budgeted log line; except the
// presenter's records (`paced`), whose latest one must not be lost (a
// sharing info, a cursor, a block left out would stay wrong): past their
// budget the reading waits for it, so that vzrelay holds the presenter to
// what this attendee takes. Honest meetings stay well inside every row: the
// numbers are several times what a busy screen or a person's hand sends.
#include <array>
#include <cstddef>
#include <cstdint>

#include "common/rate_limiter.h"
#include "contracts/ds_command_record.h"
#include "contracts/member_message_kinds.h"

enum class DsPeerKind : uint8_t {
  kSharingInfo,     // the presenter's monitors: each may make or drop monitor frames
  kCaches,          // a message of caches (the pictures of tiles and cursors)
  kBlocks,          // a message of blocks (where the pictures go)
  kCursor,          // a cursor record: a move, or a shape whose cache may be asked for
  kCacheAnswer,     // GET_CACHES coming back: the answer to this attendee's request
  kWebMessage,      // a web attendee's: any message, handed to its page whole
  kPointer,         // annotation: the sender's pointer indicator
  kEraser,          // annotation: one step of the sender's eraser
  kAnnotation,      // annotation: a shape, undo, redo, removal, or a type nobody draws
  kControlRequest,  // a request for control (a question, or a refusal while one is open)
  kControl,         // a grant, stop, pause, refusal, release, or input: a stop may answer it
  kUnusedCommand,   // command types no client acts on
  kCommandLog,      // a command carrying a log line
  kText,            // a text payload: not used, logged
  kLastKind = kText,
};

struct DsPeerKindRow {
  DsPeerKind kind;
  const char* name;      // for log lines
  vz::RateLimit budget;  // per sender (the session's for the presenter's records)
  bool per_sender;       // false: the kind carries no sender
  bool paced;            // past the budget the reading waits, rather than drop it
};

inline constexpr std::array<DsPeerKindRow, 14> kDsPeerKinds{{
    // A sharing info comes at the start, when the shared monitors or window
    // change and with each whole refresh (an attendee joining asks for one):
    // each may remake frames and reports every monitor whole to the client.
    {DsPeerKind::kSharingInfo, "sharing info", {10, 500}, false, true},
    // A busy screen sends a caches and a blocks message each change, 60 a
    // second and more on several monitors; a cursor shape adds its own. A
    // late joiner is sent every cache vzrelay keeps, one a message, at once:
    // the whole cache range's worth. What a cache costs here is what it
    // carries (it is stored; the blocks that show it are drawn).
    {DsPeerKind::kCaches, "caches", {5000, 1}, false, true},
    {DsPeerKind::kBlocks, "blocks", {600, 2}, false, true},
    // The capture sends one each time the pointer moves, up to the
    // display's rate.
    {DsPeerKind::kCursor, "cursor record", {240, 4}, false, true},
    // One for each request this attendee sent, which its own budget bounds.
    {DsPeerKind::kCacheAnswer, "cache answer", {50, 20}, false, true},
    // Every message, a late joiner's screen among them, for a web page.
    {DsPeerKind::kWebMessage, "web message", {6000, 1}, false, true},
    {DsPeerKind::kPointer, "pointer event", {60, 16}, true, false},
    {DsPeerKind::kEraser, "eraser event", {60, 16}, true, false},
    // A shape arrives whole, one a stroke.
    {DsPeerKind::kAnnotation, "annotation event", {50, 50}, true, false},
    // Each may be answered with a refusal: a person asks a few times.
    {DsPeerKind::kControlRequest, "control request", {3, 1000}, true, false},
    // A presenter grants and takes back control a few times a meeting; input
    // reaching an attendee is answered with a stop (it controls nothing).
    {DsPeerKind::kControl, "control command or input", {3, 1000}, true, false},
    {DsPeerKind::kUnusedCommand, "unused command", {5, 1000}, true, false},
    {DsPeerKind::kCommandLog, "command log", {10, 1000}, true, false},
    {DsPeerKind::kText, "text payload", {5, 1000}, false, false},
}};

// One row a kind, in the enum's order (a kind added without its row, or a
// row out of place, does not build).
constexpr bool DsPeerKindsInOrder() {
  for (size_t i = 0; i < kDsPeerKinds.size(); ++i) {
    if (static_cast<size_t>(kDsPeerKinds[i].kind) != i) return false;
  }
  return kDsPeerKinds.size() == static_cast<size_t>(DsPeerKind::kLastKind) + 1;
}
static_assert(DsPeerKindsInOrder(), "kDsPeerKinds needs one row a kind, in enum order");

inline constexpr const DsPeerKindRow& DsPeerKindRowOf(DsPeerKind kind) {
  return kDsPeerKinds[static_cast<size_t>(kind)];
}

// The kind of a command of `command_class` (contracts/member_message_kinds.h,
// the one list of what each command type is); DsPeerKindOf refines
// annotation by the record's fields. A class added there without its case
// here does not build (-Wswitch, and the check below).
constexpr DsPeerKind DsPeerKindOfClass(DsCommandClass command_class) {
  switch (command_class) {
    case DsCommandClass::kAnnotation: return DsPeerKind::kAnnotation;
    case DsCommandClass::kControlRequest: return DsPeerKind::kControlRequest;
    case DsCommandClass::kUnused: return DsPeerKind::kUnusedCommand;
    case DsCommandClass::kLog: return DsPeerKind::kCommandLog;
    case DsCommandClass::kControlAnswer:
    case DsCommandClass::kInput: return DsPeerKind::kControl;
  }
  return static_cast<DsPeerKind>(kDsPeerKinds.size());  // no row: fails the check below
}

constexpr bool DsPeerKindsCoverCommandClasses() {
  for (size_t c = 0; c < kDsCommandClassCount; ++c) {
    if (static_cast<size_t>(DsPeerKindOfClass(static_cast<DsCommandClass>(c))) >= kDsPeerKinds.size()) return false;
  }
  return true;
}
static_assert(DsPeerKindsCoverCommandClasses(), "every command class needs a row of kDsPeerKinds");

// The kind of a command reaching an attendee.
DsPeerKind DsPeerKindOf(const DSCommandRecord& command);
