/*
 * Parses a demonstration's command line against a list of DemoOption entries, each taking its
 * value through its own set callback, and supplies the value checkers those callbacks use.
 * ParseDemoCommandLine walks argv once: help is answered at once, each argument is matched by
 * exact name, and an option that takes a value is handed the next argument. Required options are
 * checked only after the walk. Every refusal goes through Refuse, so each prints one cause line
 * and then the usage.
 */
#include "client/app/demo/demo_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>

namespace {

// Prints "program: why", then the usage as given, and returns kRefused so callers can return its
// result directly.
DemoCommandLine Refuse(std::FILE* err, const char* program, const std::string& why, const std::string& usage) {
  std::fprintf(err, "%s: %s\n%s", program, why.c_str(), usage.c_str());
  return DemoCommandLine::kRefused;
}

}  // namespace

DemoCommandLine ParseDemoCommandLine(int argc, const char* const* argv, const std::vector<DemoOption>& options,
                                     const std::string& usage, std::FILE* out, std::FILE* err) {
  // With argc of zero there is no argv[0], so "demo" names the program in refusals.
  const char* program = argc > 0 ? argv[0] : "demo";
  std::vector<bool> seen(options.size(), false);
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Help wins wherever it appears, even when a required option is missing, because that check
    // runs only after this loop.
    if (arg == "--help" || arg == "-h") {
      std::fputs(usage.c_str(), out);
      return DemoCommandLine::kHelp;
    }
    size_t found = options.size();
    for (size_t o = 0; o < options.size(); ++o) {
      if (options[o].name == arg) found = o;
    }
    if (found == options.size()) return Refuse(err, program, "unknown option \"" + arg + "\"", usage);
    const DemoOption& option = options[found];
    std::string value;
    if (option.takes_value) {
      if (i + 1 >= argc) return Refuse(err, program, arg + " needs a value", usage);
      // The value is taken from argv and skipped, so it is never matched as an option even if it
      // starts with dashes.
      value = argv[++i];
    }
    // A flag's callback receives the empty string.
    if (!option.set(value)) return Refuse(err, program, "bad value \"" + value + "\" for " + arg, usage);
    seen[found] = true;
  }
  for (size_t o = 0; o < options.size(); ++o) {
    if (options[o].required && !seen[o]) return Refuse(err, program, options[o].name + " is required", usage);
  }
  return DemoCommandLine::kRun;
}

bool ParseDemoInt(const std::string& text, int low, int high, int* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  // errno is cleared so that an ERANGE from strtol on overflow is not confused with an older
  // error.
  errno = 0;
  const long read = std::strtol(text.c_str(), &end, 10);
  // strtol skips leading spaces and reads a sign; trailing text is refused because *end must be
  // the terminator. Nothing is written on failure, so the caller's default survives.
  if (errno != 0 || *end != '\0' || read < low || read > high) return false;
  *value = static_cast<int>(read);
  return true;
}

bool ParseDemoSize(const std::string& text, int min_width, int min_height, int* width, int* height) {
  constexpr int kLargest = 8192;
  // The split is at the first 'x', so in "1280x720x2" the height text is "720x2", which is
  // refused; an upper-case 'X' does not split.
  const size_t x = text.find('x');
  int w = 0, h = 0;
  if (x == std::string::npos || !ParseDemoInt(text.substr(0, x), min_width, kLargest, &w) ||
      !ParseDemoInt(text.substr(x + 1), min_height, kLargest, &h)) {
    return false;
  }
  *width = w;
  *height = h;
  return true;
}

bool ParseDemoDouble(const std::string& text, double low, double high, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  const double read = std::strtod(text.c_str(), &end);
  // strtod reads "nan" and "inf" without error, so isfinite is what refuses them.
  if (errno != 0 || *end != '\0' || !std::isfinite(read) || read < low || read > high) return false;
  *value = read;
  return true;
}

bool ParseDemoLanguage(const std::string& text, std::string* language) {
  constexpr size_t kMaxLength = 31;
  if (text.empty() || text.size() > kMaxLength) return false;
  // Starting true refuses a leading dash, and a final true means the text ended in a dash.
  bool after_dash = true;  // the text starts as a group does
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (c == '-') {
      if (after_dash) return false;
      after_dash = true;
    } else if (letter || (digit && i > 0)) {
      after_dash = false;
    } else {
      return false;
    }
  }
  if (after_dash) return false;
  *language = text;
  return true;
}

std::vector<DemoOption> DemoMeetingOptions(std::string* bin, std::string* language, std::string* work,
                                           std::string* display) {
  // Each setter captures its pointer, so the strings it points to must outlive the options. --bin,
  // --work and --display refuse an empty value.
  return {
      {"--bin", true, true, [bin](const std::string& v) { *bin = v; return !v.empty(); }},
      {"--language", true, false, [language](const std::string& v) { return ParseDemoLanguage(v, language); }},
      {"--work", true, false, [work](const std::string& v) { *work = v; return !v.empty(); }},
      {"--display", true, false, [display](const std::string& v) { *display = v; return !v.empty(); }},
  };
}
