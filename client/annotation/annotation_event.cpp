/*
 * Checks a raw annotation command record and copies it into an event, maps its annotation type to
 * an element code, moves monitor-relative points into screen coordinates using the monitor's DPI
 * scale and logical origin, and narrows a UTF-16 roster id. Bad records are refused whole, with a
 * budgeted log line, and are never trimmed. The two-argument ReadAnnotationEvent builds the point
 * span from the record itself and defers to the span form.
 */
#include "client/annotation/annotation_event.h"

#include <algorithm>
#include <cmath>

#include "client/annotation/annotation_tools.h"
#include "common/budgeted_log.h"
#include "common/trace_client.h"
#include "platform/text.h"

namespace {

// Two separate ranges of the type enum are accepted, so any value lying between them is refused.
bool KnownType(int32_t type) {
  return (type >= DSAnnotationPointer && type <= DSAnnotationRemove) ||
         (type >= DSAnnotationStroke && type <= DSAnnotationFilledEllipse);
}

// NaN becomes 0 and every other value is clamped to plus or minus kMaxAnnotationCoordinate before
// the cast, so the conversion to int32_t stays in range.
int32_t ClampCoordinate(float v) {
  if (std::isnan(v)) return 0;
  const float limit = static_cast<float>(kMaxAnnotationCoordinate);
  return static_cast<int32_t>(std::clamp(v, -limit, limit));
}

}  // namespace

bool ReadAnnotationEvent(const DSCommandRecord& record, std::span<const VzPoint> array, DSAnnotationEvent* event) {
  const int32_t type = record.AnnotationType;
  if (!KnownType(type)) {
    VZ_LOG_BUDGETED("annotation type [%d] unknown: event refused", type);
    return false;
  }
  // This check must come before the copy below, which reads array[i] for each counted point.
  if (record.PointCount > array.size()) {
    VZ_LOG_BUDGETED("annotation type [%d]: point count [%u] above its array [%zu]: event refused", type,
                 record.PointCount, array.size());
    return false;
  }
  if (record.PointCount > kMaxAnnotationPoints) {
    VZ_LOG_BUDGETED("annotation type [%d]: point count [%u] above [%u]: event refused", type, record.PointCount,
                 kMaxAnnotationPoints);
    return false;
  }
  event->type = type;
  event->monitorId = record.AnnotationMonitorId;
  event->color = record.AnnotationColor;
  // An out-of-range weight is pulled into [1, kMaxAnnotationWeight], so a weight of 0 becomes 1.
  event->weight = std::clamp(record.AnnotationWeight, 1, kMaxAnnotationWeight);
  // Clearing first means an event that is read again keeps none of its earlier points.
  event->points.clear();
  event->points.reserve(record.PointCount);
  for (uint32_t i = 0; i < record.PointCount; ++i) event->points.push_back({array[i].x, array[i].y});
  return true;
}

bool ReadAnnotationEvent(const DSCommandRecord& record, DSAnnotationEvent* event) {
  std::span<const VzPoint> array;
  // With null Points the span stays empty, so any nonzero PointCount is then refused by the size
  // check.
  if (record.Points != nullptr) array = std::span<const VzPoint>(record.Points, record.PointCount);
  return ReadAnnotationEvent(record, array, event);
}

int32_t AnnotationElementCode(int32_t type) {
  switch (type) {
    case DSAnnotationStroke:
      return kElementStroke;
    case DSAnnotationFilledStroke:
      return kElementFilledStroke;
    case DSAnnotationRectangle:
      return kToolRectangle;
    case DSAnnotationFilledRectangle:
      return kToolFilledRectangle;
    case DSAnnotationEllipse:
      return kToolEllipse;
    case DSAnnotationFilledEllipse:
      return kToolFilledEllipse;
    // Types with no element code, such as the pointer range, give 0.
    default:
      return 0;
  }
}

bool MonitorPointsToScreen(const MonitorInfo& monitor, std::vector<vz::Point>* points, vz::LogBudget& point_log,
                           uint64_t now_ms) {
  const float scale = monitor.DpiScale;
  // The negated comparison refuses NaN as well as zero and negative scales before they are divided
  // by.
  if (!(scale > 0.0f) || !std::isfinite(scale)) {
    VZ_LOG_BUDGETED("monitor id [%d]: scale [%f] not usable", monitor.MonitorId, static_cast<double>(scale));
    return false;
  }
  for (vz::Point& p : *points) {
    if (point_log.Take(now_ms)) {
      VZ_LOG("monitor id [%d] points [%d, %d]%s", monitor.MonitorId, p.x, p.y, point_log.LeftOutNote().c_str());
    }
    // For example, x 300 at scale 1.5 on a monitor whose logical left is 1920 gives 200 + 1920 =
    // 2120.
    const float x = static_cast<float>(p.x) / scale + static_cast<float>(monitor.LogicalRect.left);
    const float y = static_cast<float>(p.y) / scale + static_cast<float>(monitor.LogicalRect.top);
    p = {ClampCoordinate(x), ClampCoordinate(y)};
  }
  return true;
}

std::string NarrowRosterId(const char16_t* wide) {
  if (wide == nullptr) return {};
  size_t n = 0;
  while (n < 127 && wide[n] != 0) ++n;
  return vz::Utf16ToUtf8(std::u16string_view(wide, n));
}
