#include "sharing/protocol/ds_attendee_kinds.h"

DsAttendeeKind DsAttendeeKindOf(const DSCommandRecord& command, bool sender_holds_control) {
  const DsAttendeeKind kind = DsAttendeeKindOfClass(DsCommandClassOf(command.Type), sender_holds_control);
  if (kind == DsAttendeeKind::kAnnotation) {
    if (command.AnnotationType == DSAnnotationPointer) return DsAttendeeKind::kPointer;
    if (command.AnnotationType == DSAnnotationErase) return DsAttendeeKind::kEraser;
    return kind;
  }
  if (kind != DsAttendeeKind::kRemoteInput) return kind;
  switch (command.MouseType) {
    case DSMouseLeftClick:
    case DSMouseRightClickHeld:
    case DSMouseDoubleClick:
    case DSMouseDoubleClick2: return DsAttendeeKind::kRemoteHeldClick;
    default: return DsAttendeeKind::kRemoteInput;
  }
}
