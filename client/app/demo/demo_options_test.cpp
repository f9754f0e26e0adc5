/*
 * Tests the command-line parser and the value checkers by running ParseDemoCommandLine against a
 * fixed set of three options: a required --bin, a --duration limited to 2..3600, and a --check
 * flag. Both streams go to temporary files that are read back afterwards. Parsed collects the
 * outcome, each stream's text and what the callbacks stored, so a test can check the result and
 * exactly what was printed, and where.
 */
#include "client/app/demo/demo_options.h"

#include <gtest/gtest.h>
#include <stdio.h>

#include <string>
#include <vector>

namespace {

// One command line parsed against the options of a demonstration, with what
// it wrote to each stream.
struct Parsed {
  DemoCommandLine outcome;
  std::string out;
  std::string err;
  std::string bin;
  // These defaults change only when a callback accepts a value, so they show whether one ran.
  int duration = 10;
  bool check = false;
};

// Flushes and rewinds because the parser wrote through this same stream; the stream is closed
// here, so it can be read only once.
std::string ReadBack(FILE* stream) {
  std::fflush(stream);
  std::rewind(stream);
  std::string text;
  char buffer[256];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), stream)) > 0) text.append(buffer, got);
  std::fclose(stream);
  return text;
}

Parsed Parse(std::vector<const char*> args) {
  Parsed parsed;
  // The parser skips argv[0] but uses it in refusal lines, which is why they start with "vzdemo:".
  args.insert(args.begin(), "vzdemo");
  // The callbacks write straight into the Parsed being built and run only inside the parse call
  // below.
  const std::vector<DemoOption> options = {
      {"--bin", true, true, [&](const std::string& v) { parsed.bin = v; return !v.empty(); }},
      {"--duration", true, false, [&](const std::string& v) { return ParseDemoInt(v, 2, 3600, &parsed.duration); }},
      {"--check", false, false, [&](const std::string&) { parsed.check = true; return true; }},
  };
  FILE* out = std::tmpfile();
  FILE* err = std::tmpfile();
  parsed.outcome = ParseDemoCommandLine(static_cast<int>(args.size()), args.data(), options, "usage: vzdemo ...\n",
                                        out, err);
  parsed.out = ReadBack(out);
  parsed.err = ReadBack(err);
  return parsed;
}

TEST(DemoCommandLine, HelpPrintsTheUsageOnStandardOutputAndAsksForExitZero) {
  for (const char* help : {"--help", "-h"}) {
    // Asked for first or after other options, even with the required one missing.
    for (const std::vector<const char*>& args :
         {std::vector<const char*>{help}, std::vector<const char*>{"--duration", "5", help}}) {
      SCOPED_TRACE(testing::Message() << help << " among " << args.size() << " arguments");
      const Parsed parsed = Parse(args);
      EXPECT_EQ(parsed.outcome, DemoCommandLine::kHelp);
      EXPECT_EQ(parsed.out, "usage: vzdemo ...\n");
      EXPECT_EQ(parsed.err, "");
      EXPECT_EQ(DemoCommandLineExitCode(parsed.outcome), 0);
    }
  }
}

TEST(DemoCommandLine, EveryRefusalNamesItsCauseOnStandardErrorWithTheUsage) {
  // "stray" shows that a bare word counts as an unknown option; "1" is below --duration's low
  // bound of 2; "" is a value that was given, so it reaches ParseDemoInt's empty check rather than
  // "needs a value".
  const struct {
    std::vector<const char*> args;
    std::string says;
  } cases[] = {
      {{"--bin", "b", "--bogus"}, "unknown option \"--bogus\""},
      {{"--bin", "b", "stray"}, "unknown option \"stray\""},
      {{"--bin"}, "--bin needs a value"},
      {{"--bin", "b", "--duration", "1"}, "bad value \"1\" for --duration"},
      {{"--bin", "b", "--duration", "12abc"}, "bad value \"12abc\" for --duration"},
      {{"--bin", "b", "--duration", ""}, "bad value \"\" for --duration"},
      {{"--check"}, "--bin is required"},
  };
  for (const auto& c : cases) {
    const Parsed parsed = Parse(c.args);
    EXPECT_EQ(parsed.outcome, DemoCommandLine::kRefused) << c.says;
    EXPECT_EQ(parsed.err, "vzdemo: " + c.says + "\nusage: vzdemo ...\n") << c.says;
    EXPECT_EQ(parsed.out, "") << c.says;
    // Every refusal maps to exit code 2.
    EXPECT_NE(DemoCommandLineExitCode(parsed.outcome), 0) << c.says;
  }
}

TEST(DemoCommandLine, ValuesAndFlagsAreTaken) {
  // Flags and options may come in any order; 3600 is the inclusive top of --duration's range.
  const Parsed parsed = Parse({"--check", "--bin", "/opt/vz", "--duration", "3600"});
  EXPECT_EQ(parsed.outcome, DemoCommandLine::kRun);
  EXPECT_EQ(parsed.bin, "/opt/vz");
  EXPECT_EQ(parsed.duration, 3600);
  EXPECT_TRUE(parsed.check);
  EXPECT_EQ(parsed.out + parsed.err, "");
}

TEST(DemoCommandLine, NumbersOutsideTheirRangeOrWithTrailingTextAreRefused) {
  int whole = 7;
  // Twenty digits overflow long, so strtol reports ERANGE; "5 " fails on its trailing space. whole
  // stays 7 through all three.
  EXPECT_FALSE(ParseDemoInt("99999999999999999999", 0, 100, &whole));
  EXPECT_FALSE(ParseDemoInt("-1", 0, 100, &whole));
  EXPECT_FALSE(ParseDemoInt("5 ", 0, 100, &whole));
  EXPECT_EQ(whole, 7);
  EXPECT_TRUE(ParseDemoInt("100", 0, 100, &whole));
  EXPECT_EQ(whole, 100);
  double decimal = 1.5;
  EXPECT_FALSE(ParseDemoDouble("nan", 0, 90, &decimal));
  EXPECT_FALSE(ParseDemoDouble("inf", 0, 90, &decimal));
  EXPECT_FALSE(ParseDemoDouble("90.5", 0, 90, &decimal));
  EXPECT_EQ(decimal, 1.5);
  EXPECT_TRUE(ParseDemoDouble("0.25", 0, 90, &decimal));
  EXPECT_EQ(decimal, 0.25);
  // A screen smaller than the least asked either way, or not "WxH", leaves
  // both sides as they were.
  int width = 1920, height = 1080;
  // "x720" has an empty width, and "1280X720" has no lower-case separator.
  for (const char* refused : {"1279x720", "1280x719", "1280x", "1280x720x2", "x720", "1280X720"}) {
    EXPECT_FALSE(ParseDemoSize(refused, 1280, 720, &width, &height)) << refused;
  }
  EXPECT_EQ(width, 1920);
  EXPECT_EQ(height, 1080);
  EXPECT_TRUE(ParseDemoSize("1280x720", 1280, 720, &width, &height));
  EXPECT_EQ(width * 10000 + height, 1280 * 10000 + 720);
}

// The language goes into the start request's JSON as it stands: nothing
// that could end the string or the message may pass.
TEST(DemoCommandLine, OnlyPlainLanguageTagsAreTaken) {
  std::string language = "en-us";
  // The last entry is 32 characters, one over the limit; its 31-character form below is taken.
  // Quote, brace, backslash and space are refused so none can reach the JSON.
  for (const char* refused : {"", "-", "de-", "-de", "de--de", "1de", "de_de", "de\"}", "de de", "de\\",
                              "abcdefghijklmnopqrstuvwxyzabcdef"}) {
    EXPECT_FALSE(ParseDemoLanguage(refused, &language)) << refused;
  }
  // No refusal wrote anything, so the starting value remains.
  EXPECT_EQ(language, "en-us");
  for (const char* taken : {"de-de", "fr", "zh-Hant-TW", "es-419", "abcdefghijklmnopqrstuvwxyzabcde"}) {
    EXPECT_TRUE(ParseDemoLanguage(taken, &language)) << taken;
    EXPECT_EQ(language, taken);
  }
}

}  // namespace
