#pragma once
// Test hooks of the X11 screen source: what its tests read of its inner
// work, which no caller of the screen port may rely on. Each takes a source
// made by OpenX11ScreenSource.
//
// Threads: the source's owner, as for the source's own calls.
#include <cstddef>

#include "platform/screen/screen_source.h"

namespace vz {

// Whether the last ReadPixels went through shared memory.
bool X11ScreenUsedShmForTesting(ScreenSource* source);
// How many shared-memory segments the source has made for ReadPixels.
size_t X11ShmSegmentsMadeForTesting(ScreenSource* source);
// How many times the source has read a window's properties: once a window,
// and again only after one of them changed.
size_t X11WindowFactsReadsForTesting(ScreenSource* source);
// How many requests the source's connection has sent the server so far.
unsigned long X11RequestsSentForTesting(ScreenSource* source);
// How many times it has read a root child's place without a manager.
size_t X11RootChildReadsForTesting(ScreenSource* source);

}  // namespace vz
