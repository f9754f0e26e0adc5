/*
 * Picks the byte and part bound for a message type: cache requests share the blocks bound, and any
 * other type, -1 included, gets the header bound.
 */
#include "sharing/protocol/ds_limits.h"

#include "dsdef.pb.h"

DsTypeBound DsTypeBoundOf(int64_t type) {
  switch (type) {
    case DS_DATA_CREATE_CACHES: return kDsCachesBound;
    case DS_DATA_CREATE_BLOCKS:
    case DS_DATA_GET_CACHES: return kDsBlocksBound;
    case DS_DATA_CREATE_SHARINGINFO: return kDsSharingInfoBound;
    case DS_DATA_CREATE_MOUSEINFO: return kDsMouseInfoBound;
    case DS_DATA_COMMAND: return kDsCommandBound;
    default: return kDsHeaderBound;
  }
}
