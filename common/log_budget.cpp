#include "common/log_budget.h"

namespace vz {

LogBudget::LogBudget(uint32_t burst, uint64_t refill_ms) : lines_(RateLimit{burst, refill_ms}) {}

bool LogBudget::Take(uint64_t now_ms) {
  if (!lines_.Take(now_ms)) {
    ++left_out_;
    return false;
  }
  reported_ = left_out_;
  left_out_ = 0;
  return true;
}

std::string LogBudget::LeftOutNote() const {
  if (reported_ == 0) return std::string();
  return " (" + std::to_string(reported_) + " more like it left out of the log before this one)";
}

}  // namespace vz
