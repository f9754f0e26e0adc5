#include "platform/process_stat.h"

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "platform/file_system.h"

namespace vz {

bool ReadProcessStat(int pid, ProcessStat* stat) {
  if (pid <= 0 || stat == nullptr) return false;
  std::string text;
  if (!ReadFileBytes("/proc/" + std::to_string(pid) + "/stat", &text)) return false;
  // "pid (command) state ppid ...": the command may hold blanks and ')',
  // so the fields are read after the last ')'.
  const size_t close = text.rfind(')');
  if (close == std::string::npos) return false;
  char state = 0;
  int parent = 0;
  unsigned long long user_ticks = 0, system_ticks = 0;
  long long resident_pages = 0;
  // state ppid pgrp session tty tpgid flags minflt cminflt majflt cmajflt utime stime
  // cutime cstime priority nice num_threads itrealvalue starttime vsize rss
  if (std::sscanf(text.c_str() + close + 1,
                  " %c %d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu %*d %*d %*d %*d %*d %*d %*u %*u %lld", &state,
                  &parent, &user_ticks, &system_ticks, &resident_pages) != 5) {
    return false;
  }
  stat->state = state;
  stat->parent_pid = parent;
  const long ticks_per_second = sysconf(_SC_CLK_TCK);
  stat->cpu_ms = ticks_per_second > 0 ? (user_ticks + system_ticks) * 1000ULL / ticks_per_second : 0;
  const long page_bytes = sysconf(_SC_PAGESIZE);
  stat->resident_kib =
      resident_pages > 0 && page_bytes > 0 ? static_cast<uint64_t>(resident_pages) * static_cast<uint64_t>(page_bytes) / 1024 : 0;
  return true;
}

uint64_t ThreadContextSwitches() {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
  return static_cast<uint64_t>(usage.ru_nvcsw) + static_cast<uint64_t>(usage.ru_nivcsw);
}

}  // namespace vz
