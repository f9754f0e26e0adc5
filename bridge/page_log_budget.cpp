#include "bridge/page_log_budget.h"

namespace vzbridge {

bool PageLogBudget::Admit(uint64_t now_ms, std::string* summary) {
  if (!budget_.Take(now_ms)) return false;
  summary->clear();
  if (const uint64_t left_out = budget_.LeftOut(); left_out > 0) {
    *summary = std::to_string(left_out) +
               " lines of the application's log were not handed on to the page before the next one";
  }
  return true;
}

}  // namespace vzbridge
