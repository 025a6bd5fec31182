// The command line's front door: the folder to work in, help, version, usage errors, and the
// pieces every command shares (options, JSON strings).
#include "cli/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <tuple>
#include <vector>

#include "support/screen_test.h"
#include "toolkit/json.h"
#include "toolkit/options.h"

namespace qelm::cli {
namespace {

// What one command line gave: the decision to open the screens or leave with a status, and the
// text sent to each stream.
struct Outcome {
  Start start;
  std::string out, err;
};

Outcome RunArgs(const std::vector<std::string>& args) {
  Outcome r;
  {
    // Both Outputs end with this inner block, before r is returned, so whatever they still write
    // on destruction reaches the strings in time.
    Output out(r.out);
    Output err(r.err);
    r.start = RunCommandLine(args, out, err);
  }
  return r;
}

TEST(CommandLineTest, WithoutACommandTheScreensStart) {
  const Outcome r = RunArgs({});
  EXPECT_TRUE(r.start.screens);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");
}

TEST(CommandLineTest, HelpAndVersionAnswerOnStandardOutput) {
  // Only the first element spells out its type; the element type of the whole list is deduced from
  // it, and bare braces alone would not compile.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--help"}, {"-h"}, {"help"}, {"-C", ".", "--help"}}) {
    const Outcome r = RunArgs(args);
    EXPECT_FALSE(r.start.screens);
    EXPECT_EQ(r.start.status, 0);
    // Searching backwards from position 0 can match only at the start, so this tests a prefix
    // without fixing the rest of the help.
    EXPECT_EQ(r.out.rfind("usage: qelm-edit [-C DIR]", 0), 0u) << r.out;
    for (const char* command :
         {"list", "check", "export", "import", "edit", "restore", "results", "summary"}) {
      // The newline and two blanks in front match an entry of the command list. A plain search for
      // "edit" would already succeed on "qelm-edit".
      EXPECT_NE(r.out.find(std::string("\n  ") + command + " "), std::string::npos) << command;
    }
    EXPECT_EQ(r.err, "");
  }
  const Outcome v = RunArgs({"--version"});
  EXPECT_EQ(v.out, std::string("qelm-edit ") + QELM_VERSION + "\n");
  EXPECT_EQ(v.start.status, 0);
}

TEST(CommandLineTest, ACommandsHelpShowsItsUsage) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{"list", "--help"},
                                               {"list", "-h"},
                                               {"help", "list"},
                                               {"list", "--format", "json", "--help"}}) {
    // In the last case --help comes after a valid option and still wins: the usage is shown and no
    // list is made.
    const Outcome r = RunArgs(args);
    EXPECT_EQ(r.start.status, 0);
    EXPECT_EQ(r.out.rfind("usage: qelm-edit [-C DIR] list [--format table|json]\n", 0), 0u)
        << r.out;
  }
}

TEST(CommandLineTest, WhatIsNotUnderstoodIsNamedWithTheUsage) {
  struct Case {
    std::vector<std::string> args;
    std::string line;
  };
  const Case cases[] = {
      {{"frobnicate"}, "qelm-edit: unknown command 'frobnicate'\n"},
      {{"--nonsense"}, "qelm-edit: unknown option '--nonsense'\n"},
      {{"-x"}, "qelm-edit: unknown option '-x'\n"},
      {{"-C"}, "qelm-edit: option '-C' needs a folder\n"},
      {{"help", "frobnicate"}, "qelm-edit: unknown command 'frobnicate'\n"},
  };
  for (const Case& c : cases) {
    const Outcome r = RunArgs(c.args);
    EXPECT_FALSE(r.start.screens);
    EXPECT_EQ(r.start.status, 2);
    EXPECT_EQ(r.out, "");
    // The line naming the mistake must come first with the usage right behind it; the remainder of
    // the usage is left open.
    EXPECT_EQ(r.err.rfind(c.line + "usage: qelm-edit", 0), 0u) << r.err;
  }
}

TEST(CommandLineTest, DashCWorksInTheFolderAsIfStartedThere) {
  testing::ScratchDir scratch;
  ASSERT_EQ(mkdir("a", 0755), 0);
  ASSERT_EQ(mkdir("a/b", 0755), 0);
  const Outcome r = RunArgs({"-C", "a", "-C", "b"});  // each relative to the one before
  EXPECT_TRUE(r.start.screens);
  // Asks the system for the folder, since -C moves the whole process and relative names such as
  // tems/ then resolve there.
  char here[4096];
  ASSERT_NE(getcwd(here, sizeof here), nullptr);
  // getcwd returns a path with symbolic links resolved, so the scratch path must be in that form
  // too.
  EXPECT_EQ(std::string(here), scratch.path() + "/a/b");

  // The folder is checked before the command runs: list gives no output of its own, only the
  // folder's error.
  const Outcome missing = RunArgs({"-C", "nowhere", "list"});
  EXPECT_FALSE(missing.start.screens);
  EXPECT_EQ(missing.start.status, 2);
  EXPECT_EQ(missing.err, "qelm-edit: nowhere: No such file or directory\n");
}

TEST(OptionsTest, LongOptionsFlagsAndOperands) {
  // An empty value list makes a flag. The "auto" of color is the value it gets when given bare,
  // which makes its value optional, and the final true of gift makes it exclude the option before
  // it.
  const std::vector<OptionSpec> specs = {{"format", "gift|xml", "the format"},
                                         {"dry-run", "", "write nothing"},
                                         {"color", "auto|never", "colour", 0, "auto"},
                                         {"gift", "", "GIFT", 0, {}, true},
                                         {"drop", "all|DATE", "what to drop"}};
  struct Case {
    std::vector<std::string> args;
    bool ok;
    std::string format;  // "-" when not given
    bool dryRun;
    std::vector<std::string> operands;
    std::string error;
  };
  // A repeated option keeps its last value, so xml followed by gift gives gift. After "--"
  // everything is an operand, even "--format", and a single "-" is an operand anywhere.
  const Case cases[] = {
      {{}, true, "-", false, {}, ""},
      {{"--format", "xml", "a.xml"}, true, "xml", false, {"a.xml"}, ""},
      {{"a", "--format=gift", "b", "--dry-run"}, true, "gift", true, {"a", "b"}, ""},
      {{"--format", "xml", "--format", "gift"}, true, "gift", false, {}, ""},
      {{"--", "--format", "-"}, true, "-", false, {"--format", "-"}, ""},
      {{"-"}, true, "-", false, {"-"}, ""},
      {{"--format"}, false, "", false, {}, "option '--format' needs a value"},
      {{"--format=yaml"}, false, "", false, {}, "--format takes gift or xml, not 'yaml'"},
      {{"--dry-run=yes"}, false, "", false, {}, "option '--dry-run' takes no value"},
      {{"--into", "x"}, false, "", false, {}, "unknown option '--into'"},
      {{"-n"}, false, "", false, {}, "unknown option '-n'"},
      {{"--color=red"}, false, "", false, {}, "--color takes auto or never, not 'red'"},
      {{"--color", "--gift"}, false, "", false, {}, "--color and --gift exclude each other"},
      // Named values beside a placeholder: any value is the command's to check.
      {{"--drop=2026-12-31", "--drop", "all"}, true, "-", false, {}, ""},
  };
  for (const Case& c : cases) {
    ParsedOptions parsed;
    std::string error;
    ASSERT_EQ(ParseOptions(c.args, specs, parsed, error), c.ok) << error;
    EXPECT_EQ(error, c.error);
    // After a refusal only the message counts, which is why the failing cases leave format empty.
    if (!c.ok) continue;
    // "-" is the fallback passed in, so an option not given can be told from one that was.
    EXPECT_EQ(parsed.Value("format", "-"), c.format);
    EXPECT_EQ(parsed.Has("dry-run"), c.dryRun);
    EXPECT_EQ(parsed.operands, c.operands);
  }
  // A value that may be left out follows an '=' alone: the next argument is an operand.
  for (const auto& [args, color, operands] :
       {std::tuple<std::vector<std::string>, std::string, std::vector<std::string>>{
            {"--color", "never"}, "auto", {"never"}},
        {{"--color=never"}, "never", {}}}) {
    ParsedOptions parsed;
    std::string error;
    ASSERT_TRUE(ParseOptions(args, specs, parsed, error)) << error;
    EXPECT_EQ(parsed.Value("color"), color);
    EXPECT_EQ(parsed.operands, operands);
  }
  // An optional value is shown with its "=" inside the brackets, a required one after a blank, and
  // options that exclude each other share one pair of brackets.
  EXPECT_EQ(UsageLine("x", specs, {}),
            "x [--format gift|xml] [--dry-run] [--color[=auto|never] | --gift] [--drop all|DATE]");
  std::string error;
  EXPECT_TRUE(CheckChoice("format", "json", {"table", "json"}, error));
  EXPECT_FALSE(CheckChoice("format", "yaml", {"gift", "xml", "text"}, error));
  // The last choice is joined with "or" and those before it with commas; with two choices, as
  // above, no comma appears.
  EXPECT_EQ(error, "--format takes gift, xml or text, not 'yaml'");
}

TEST(JsonTest, EveryTextGivesAValidString) {
  struct Case {
    std::string in, out;
  };
  // Quotes, backslashes and control bytes are escaped, 7F among them although JSON does not demand
  // it. Valid UTF-8 passes unchanged, and the stray byte FF becomes U+FFFD, the bytes EF BF BD.
  // Those literals are split before "a" because a hex escape would otherwise take the letter as
  // one more digit.
  const Case cases[] = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"\r\n\t", "\"\\r\\n\\t\""},
      {std::string("\x01\x1b\x7f", 3), "\"\\u0001\\u001b\\u007f\""},
      {"Тема", "\"Тема\""},
      {"\xff"
       "a",
       "\"\xEF\xBF\xBD"
       "a\""},
  };
  for (const Case& c : cases) {
    std::string out;
    AppendJsonString(out, c.in);
    EXPECT_EQ(out, c.out);
  }
}

}  // namespace
}  // namespace qelm::cli
