#pragma once
// Strokes reduced to what the overlay can show: the overlay draws at whole
// pixels, so a point that repeats the one kept before it, or that lies on
// the straight run from the point kept before it to the next one, adds
// nothing to a stroke (nor to its fill) and is dropped. What is drawn is the
// same: every point dropped between two kept points lies exactly on the
// segment between them (no tolerance), so the kept polyline covers what the
// sent one did and nothing more. A run that comes back to the point kept
// before it has no length and keeps its turning point. A point with a
// coordinate beyond +-kMostExactCoordinate, where the test is no longer
// exact, is kept as sent. The first and last points are always kept. Linear
// in the number of points.
#include <vector>

#include "platform/ui/ui_types.h"

namespace vzannotation {

inline constexpr int kMostExactCoordinate = 1 << 20;

std::vector<vz::Point> SimplifyStroke(const std::vector<vz::Point>& points);

}  // namespace vzannotation
