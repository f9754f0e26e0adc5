#include "client/app/demo/kind_rows_testlib.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

namespace {

uint64_t Bound(double multiple, uint64_t baseline, uint64_t floor) {
  return static_cast<uint64_t>(multiple * static_cast<double>(std::max(baseline, floor)));
}

}  // namespace

std::string KindRowBreach(const SpanFigures& row, const SpanFigures& baseline, double multiple) {
  std::string breach;
  char text[120];
  auto add = [&breach, &text] {
    if (!breach.empty()) breach += "; ";
    breach += text;
  };
  const double fewest = baseline.frames_per_second / multiple;
  if (row.frames_per_second < fewest) {
    std::snprintf(text, sizeof(text), "frames %.1f/s under %.1f/s", row.frames_per_second, fewest);
    add();
  }
  if (const uint64_t most = Bound(multiple, baseline.largest_gap_ms, kGapFloorMs); row.largest_gap_ms > most) {
    std::snprintf(text, sizeof(text), "largest gap %llu ms over %llu ms",
                  static_cast<unsigned long long>(row.largest_gap_ms), static_cast<unsigned long long>(most));
    add();
  }
  if (const uint64_t most = Bound(multiple, baseline.pings.median_ms, kPingMedianFloorMs); row.pings.median_ms > most) {
    std::snprintf(text, sizeof(text), "ping median %llu ms over %llu ms",
                  static_cast<unsigned long long>(row.pings.median_ms), static_cast<unsigned long long>(most));
    add();
  }
  if (const uint64_t most = Bound(multiple, baseline.pings.max_ms, kPingMaxFloorMs); row.pings.max_ms > most) {
    std::snprintf(text, sizeof(text), "ping max %llu ms over %llu ms",
                  static_cast<unsigned long long>(row.pings.max_ms), static_cast<unsigned long long>(most));
    add();
  }
  if (row.pings.lost > 0) {
    std::snprintf(text, sizeof(text), "%zu pings never answered", row.pings.lost);
    add();
  }
  return breach;
}

bool RowListed(const std::string& list, const std::string& kind, int attendees) {
  const std::string row = kind + "/" + std::to_string(attendees);
  std::stringstream entries(list);
  std::string entry;
  while (std::getline(entries, entry, ',')) {
    if (entry == kind || entry == row) return true;
  }
  return false;
}
