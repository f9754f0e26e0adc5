/*
 * Maps a command to its peer kind by type class, splitting annotations into pointer and eraser by
 * the record's annotation type.
 */
#include "sharing/protocol/ds_peer_kinds.h"

DsPeerKind DsPeerKindOf(const DSCommandRecord& command) {
  const DsPeerKind kind = DsPeerKindOfClass(DsCommandClassOf(command.Type));
  if (kind != DsPeerKind::kAnnotation) return kind;
  if (command.AnnotationType == DSAnnotationPointer) return DsPeerKind::kPointer;
  if (command.AnnotationType == DSAnnotationErase) return DsPeerKind::kEraser;
  return kind;
}
