#pragma once
// The kinds table of vzhostile_cost: what one span of a real meeting cost
// the honest members while hostile attendees flooded the presenter with one
// kind of message, and whether that stays within a small multiple of a
// baseline span of the same run (no flood). An honest meeting's spans vary
// with the machine's load, so each figure is held to kKindsMultiple times
// the baseline's, and never to less than that multiple of a floor: the
// jitter a loaded machine shows an honest meeting anyway.
#include <cstdint>
#include <string>
#include <vector>

#include "client/app/demo/page_pings_testlib.h"

struct SpanFigures {
  double frames_per_second = 0;  // the honest attendee's rebuilt frames
  uint64_t largest_gap_ms = 0;   // between them, the span's ends included
  PingFigures pings;             // the presenter's page pings
};

inline constexpr double kKindsMultiple = 4;
inline constexpr uint64_t kGapFloorMs = 300;
inline constexpr uint64_t kPingMedianFloorMs = 50;
inline constexpr uint64_t kPingMaxFloorMs = 300;

// A meeting has come back from a flood once it keeps within this multiple
// of the baseline: nearer than a row must, so that no row begins with what
// the one before left queued.
inline constexpr double kRecoveredMultiple = 2;

// "" when `row` stays within `multiple` times the bounds `baseline` sets;
// else what broke them ("frames 1.2/s under 2.5/s; ..."). A lost ping
// always breaks them.
std::string KindRowBreach(const SpanFigures& row, const SpanFigures& baseline, double multiple = kKindsMultiple);

// Rows are named "<kind>/<attendees>". True when `row` is on `list` (entries
// "<kind>" for all of its rows, or "<kind>/<attendees>" for one, split at
// commas).
bool RowListed(const std::string& list, const std::string& kind, int attendees);
