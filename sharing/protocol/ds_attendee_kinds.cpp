#include "sharing/protocol/ds_attendee_kinds.h"

DsAttendeeKind DsAttendeeKindOf(const DSCommandRecord& command, bool sender_holds_control) {
  switch (command.Type) {
    case DSCommandAnnotation:
      if (command.AnnotationType == DSAnnotationPointer) return DsAttendeeKind::kPointer;
      if (command.AnnotationType == DSAnnotationErase) return DsAttendeeKind::kEraser;
      return DsAttendeeKind::kAnnotation;
    case DSCommandRequestControl: return DsAttendeeKind::kControlRequest;
    case DSCommandUnusedFirst:
    case DSCommandUnusedSecond: return DsAttendeeKind::kUnusedCommand;
    case DSCommandLog: return DsAttendeeKind::kCommandLog;
    default:
      break;
  }
  // Input, and a release, stop, grant, pause or refusal: the presenter acts
  // on them only from the member holding control.
  if (!sender_holds_control) return DsAttendeeKind::kRefusedInput;
  switch (command.MouseType) {
    case DSMouseLeftClick:
    case DSMouseRightClickHeld:
    case DSMouseDoubleClick:
    case DSMouseDoubleClick2: return DsAttendeeKind::kRemoteHeldClick;
    default: return DsAttendeeKind::kRemoteInput;
  }
}
