// Annotation events come from other participants: any record and point
// array must be refused or read without fault, and what is read must stay
// within the limits before the drawing model and its hit tests see it; a
// stroke is kept as a part of its points, ends included, that draws what
// the sent points draw (each covers the other's segments); however often
// the same event comes, the participant's elements stay within the model's
// point and ink limits.
// Input: type, monitor id, colour, weight, point count, monitor scale (six
// little-endian 32-bit values), then the point array (x, y pairs).
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "client/annotation/annotation_event.h"
#include "client/annotation/draw_objects.h"
#include "client/annotation/element_ink.h"
#include "client/annotation/stroke_simplify.h"
#include "common/trace_client_test_hooks.h"

namespace {
uint32_t Word(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24); }

// Exact for any int coordinates: differences below 2^33, products below 2^67.
using Wide = __int128;

struct Segment {
  vz::Point a, b;
};

// A polyline's segments; a single point is a segment of no length (a dot).
std::vector<Segment> SegmentsOf(const std::vector<vz::Point>& points) {
  std::vector<Segment> segments;
  if (points.size() == 1) segments.push_back({points[0], points[0]});
  for (size_t i = 1; i < points.size(); ++i) segments.push_back({points[i - 1], points[i]});
  return segments;
}

Wide Cross(vz::Point o, vz::Point u, vz::Point v) {
  return Wide{u.x - Wide{o.x}} * (v.y - Wide{o.y}) - Wide{u.y - Wide{o.y}} * (v.x - Wide{o.x});
}
Wide Dot(vz::Point o, vz::Point u, vz::Point v) {
  return Wide{u.x - Wide{o.x}} * (v.x - Wide{o.x}) + Wide{u.y - Wide{o.y}} * (v.y - Wide{o.y});
}
bool OnSegment(vz::Point p, const Segment& s) {
  if (s.a == s.b) return p == s.a;
  return Cross(s.a, s.b, p) == 0 && Dot(s.a, s.b, p) >= 0 && Dot(s.a, s.b, p) <= Dot(s.a, s.b, s.b);
}

// Whether the segments `by` together cover every point of `s`: the parts
// of them on s's line, as intervals of s, leave no gap.
bool Covered(const Segment& s, const std::vector<Segment>& by) {
  if (s.a == s.b) {
    return std::any_of(by.begin(), by.end(), [&s](const Segment& t) { return OnSegment(s.a, t); });
  }
  const Wide length = Dot(s.a, s.b, s.b);
  std::vector<std::pair<Wide, Wide>> parts;
  for (const Segment& t : by) {
    if (Cross(s.a, s.b, t.a) != 0 || Cross(s.a, s.b, t.b) != 0) continue;
    const Wide u = Dot(s.a, s.b, t.a), v = Dot(s.a, s.b, t.b);
    parts.emplace_back(std::min(u, v), std::max(u, v));
  }
  std::sort(parts.begin(), parts.end());
  Wide reached = 0;
  for (const auto& [from, to] : parts) {
    if (from > reached) break;
    reached = std::max(reached, to);
  }
  return reached >= length;
}

bool SameDrawing(const std::vector<vz::Point>& sent, const std::vector<vz::Point>& kept) {
  const std::vector<Segment> drawn = SegmentsOf(sent), shown = SegmentsOf(kept);
  for (const Segment& s : drawn) {
    if (!Covered(s, shown)) return false;
  }
  for (const Segment& s : shown) {
    if (!Covered(s, drawn)) return false;
  }
  return true;
}

// The drawing is compared segment against segment: strokes of more points
// than a fuzz input usually holds are left to the other checks.
constexpr size_t kMostComparedPoints = 2048;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool unbound = [] {
    vz::BindTracerForTest(nullptr);
    return true;
  }();
  (void)unbound;
  if (size < 24) return 0;
  DSCommandRecord record{};
  record.Type = DSCommandAnnotation;
  record.AnnotationType = static_cast<int32_t>(Word(data));
  record.AnnotationMonitorId = static_cast<int32_t>(Word(data + 4));
  record.AnnotationColor = Word(data + 8);
  record.AnnotationWeight = static_cast<int32_t>(Word(data + 12));
  record.PointCount = Word(data + 16);
  float scale = 0;
  const uint32_t scale_bits = Word(data + 20);
  std::memcpy(&scale, &scale_bits, sizeof scale);
  std::vector<VzPoint> array((size - 24) / sizeof(VzPoint));
  if (!array.empty()) std::memcpy(array.data(), data + 24, array.size() * sizeof(VzPoint));

  DSAnnotationEvent event;
  if (!ReadAnnotationEvent(record, array, &event)) return 0;
  if (event.points.size() != record.PointCount || event.points.size() > kMaxAnnotationPoints) std::abort();
  if (event.weight < 1 || event.weight > kMaxAnnotationWeight) std::abort();

  MonitorInfo monitor{};
  monitor.DpiScale = scale;
  monitor.LogicalRect = {-100, -100, 1820, 980};
  static vz::LogBudget point_log(kPointLogBurst, kPointLogRefillMs);
  if (MonitorPointsToScreen(monitor, &event.points, point_log, 0)) {
    for (const vz::Point& p : event.points) {
      if (p.x < -kMaxAnnotationCoordinate || p.x > kMaxAnnotationCoordinate) std::abort();
      if (p.y < -kMaxAnnotationCoordinate || p.y > kMaxAnnotationCoordinate) std::abort();
    }
  }
  const std::vector<vz::Point> kept = vzannotation::SimplifyStroke(event.points);
  if (kept.size() > event.points.size()) std::abort();
  if (!kept.empty() && (kept.front() != event.points.front() || kept.back() != event.points.back())) std::abort();
  for (size_t i = 0, j = 0; i < kept.size(); ++i, ++j) {  // in order, each one sent
    while (j < event.points.size() && event.points[j] != kept[i]) ++j;
    if (j == event.points.size()) std::abort();
  }
  if (event.points.size() <= kMostComparedPoints && !SameDrawing(event.points, kept)) std::abort();

  CDrawObjects objects;
  for (int i = 0; i < 4; ++i) {
    objects.createElement(AnnotationElementCode(event.type), event.points, event.color, event.weight, "peer");
  }
  int64_t points = 0, ink = 0;
  for (int32_t i = 0; i < objects.count(); ++i) {
    points += static_cast<int64_t>(objects.at(i)->points.size());
    ink += vzannotation::InkOf(*objects.at(i));
  }
  if (points > CDrawObjects::kMaxPointsPerRoster || ink > CDrawObjects::kMaxInkPerRoster) std::abort();
  if (!event.points.empty()) {
    objects.eraseRosterElementAt(event.points[0].x, event.points[0].y, "peer");
    objects.undo("peer");
    objects.eraseElementAt(event.points.back().x, event.points.back().y, "me");
  }
  return 0;
}
