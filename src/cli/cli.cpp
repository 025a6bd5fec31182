/*
 * Turns the words of the command line into one of three results: a command that has run, an answer
 * to help or version, or a request that the caller start the screens. RunCommandLine takes the
 * program's own options first, finds the command by name, answers a help option among its words,
 * parses the rest and calls the entry's run function. The constexpr tables feed the parsing, the
 * usage texts and, through CommandTable and ProgramOptions, the completion scripts. Their texts
 * are marked with N_ and pass through Tr only when printed, so StartMessages comes before any
 * output. The current folder is shared state: -C changes it for the whole process, so commands and
 * screens both resolve relative paths from there.
 */
#include "cli/cli.h"

#include <unistd.h>

#include <cerrno>
#include <new>
#include <string_view>

#include "cli/commands.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::cli {

namespace {

// One table per command: its options and operands give the command's parsing, its usage line,
// its --help, the shell's completion, and what the manual page is held to (the tests).
constexpr OptionSpec kListOptions[] = {
    {"format", "table|json", N_("aligned columns (the default) or JSON")},
};
// The marks in an operand's usage text are read by code as well as by people. The zsh completion
// takes a leading '[' for an operand that may be left out, and both scripts take "..." for one
// that repeats. The word inside (FILE, TOPIC) picks the completion function, so rewording it
// changes what the shells offer.
constexpr OperandSpec kCheckOperands[] = {
    {"[FILE...]", N_("a topic file (Mirzot too), or activtem, checked by itself")},
};
constexpr OptionSpec kExportOptions[] = {
    {"format", "gift|xml|text",
     N_("GIFT (the default), Moodle XML, or the topic file's own lines")},
};
constexpr OperandSpec kExportOperands[] = {
    {"[TOPIC...]", N_("a topic; without one, every topic the screens list")},
};
// The values are positional: name, argument, help. An option with an empty argument, such as
// dry-run, is a plain switch. The argument TOPIC of into is also the key by which the completion
// offers the bank's topics as the value.
constexpr OptionSpec kImportOptions[] = {
    {"format", "gift|xml", N_("the files' format (else .xml is XML, anything else GIFT)")},
    {"into", "TOPIC",
     N_("where questions without a category go (else a topic named\n"
        "after the file: lessons.gift goes to the topic \"lessons\")")},
    {"dry-run", "", N_("tell what would be added where, and write nothing")},
    {"duplicates", "", N_("add also the questions that a topic holds already")},
};
constexpr OperandSpec kImportOperands[] = {
    {"FILE...", N_("a GIFT or Moodle XML file in UTF-8; '-' is standard input")},
};
// The order matters here. The orPrevious of all ties it to the entry just before it, answers, as
// alternatives that exclude each other, so an option put between the two would join the wrong
// pair. The bare value of color makes its value optional: --color may stand alone, and a value is
// then given behind '=', as in --color=never, since a separate next word is an operand.
constexpr OptionSpec kSearchOptions[] = {
    {"answers", "", N_("look in the accepted answers instead of the questions")},
    {.name = "all", .help = N_("look in both"), .orPrevious = true},
    {"exact", "",
     N_("compare the bytes as stored (else case, ё and е, typographic\n"
        "marks and runs of blanks are not told apart)")},
    {.name = "color",
     .argument = "auto|always|never",
     .help = N_("mark the matches: auto (on a terminal,\nwithout NO_COLOR), always or never"),
     .bare = "auto"},
};
constexpr OperandSpec kSearchOperands[] = {
    {"TEXT", N_("the text to find")},
    {"[TOPIC...]", N_("a topic; without one, every topic the screens list")},
};
constexpr OperandSpec kActiveOperands[] = {
    {"[TOPIC]", N_("the topic the quiz program is to put to its users")},
};
constexpr OperandSpec kEditOperands[] = {
    {"TOPIC", N_("the topic to edit")},
};
constexpr OptionSpec kConvertOptions[] = {
    {"from", "utf-8|cp1251|koi8-r",
     N_("the encoding the topics are in (else the one their\nletters tell, as check names it)")},
};
constexpr OperandSpec kConvertOperands[] = {
    {"TOPIC...", N_("a topic file to convert")},
};
constexpr OptionSpec kRestoreOptions[] = {
    {"into", "TOPIC", N_("the topic to restore into, when Mirzot does not tell")},
    {"yes", "", N_("do not ask")},
};
constexpr OptionSpec kHistoryOptions[] = {
    {"format", "table|json", N_("aligned columns (the default) or JSON")},
    {"diff", "CHANGE", N_("what the change did, as a unified diff of the text form")},
    {"drop", "all|DATE",
     N_("drop the whole history, or the changes made before DATE\n"
        "(YYYY-MM-DD); deleted questions stay in it until dropped")},
    {"keep", "CHANGES", N_("keep at most this many changes (1000 by default)")},
    {"keep-bytes", "SIZE", N_("and at most this much of them (64M by default; K, M, G)")},
};
constexpr OperandSpec kHistoryOperands[] = {
    {"[TOPIC]", N_("only the changes of this topic (or activtem)")},
};
constexpr OptionSpec kUndoOptions[] = {
    {"yes", "", N_("do not ask")},
};
constexpr OperandSpec kUndoOperands[] = {
    {"[CHANGE]", N_("the change's number, as history lists it")},
};
// The options of the journals' forms of output (cli/journals.h: ParseOutputForm).
constexpr OptionSpec kResultsOptions[] = {
    {"format", "table|csv|json", N_("table on a terminal, else CSV by default")},
    {"bom", "", N_("put a byte-order mark in front of CSV, for spreadsheets")},
    {"raw", "",
     N_("CSV text cells as they are: no ' in front of one that begins\n"
        "with =, +, -, @, TAB or CR (which a spreadsheet would run)")},
};
// Shared by results and summary, so a change of the operand or its help text shows in both
// commands.
constexpr OperandSpec kDateOperands[] = {
    {"[DATE...]", N_("DD.MM or DDMM; without one, every journal in user/")},
};
constexpr OptionSpec kSummaryOptions[] = {
    {"by", "topic|person|day", N_("how the quizzes are grouped (topic by default)")},
    {"format", "table|csv|json", N_("the groups as text (the default), CSV or JSON")},
    {"bom", "", N_("put a byte-order mark in front of CSV, for spreadsheets")},
    {"raw", "", N_("CSV text cells as they are, without the formula guard")},
};
// CompleteCommand compares its operand with these three words itself, so a word added here also
// needs a branch there.
constexpr OperandSpec kCompleteOperands[] = {
    {"bash|zsh|topics", N_("the completion script for the shell, or the topics, one a line")},
};

// The order of the entries is the order of the help's list and of the completion's. FindCommand
// stops at the first name that matches, so names must be unique or the later entry is out of
// reach. A visible name has to stay under 9 characters to leave a blank in WriteUsage's column.
// Fields left out keep the defaults of commands.h: no options, no operands, shown in the help, and
// a usage line made from the tables.
constexpr Command kCommands[] = {
    {.name = "list",
     .run = ListCommand,
     .summary = N_("the topics: number, file, questions, name; the active one marked"),
     .options = kListOptions,
     .details = N_(
         "One line per entry of tems/, in the screens' order: the number the screens give the\n"
         "topic ('-' for an entry that is not a topic, cannot be read, or stands past the 16 "
         "entries\n"
         "the screens look at, each said behind its name), the file, its questions, its name.\n"
         "'*' marks the active topic, the one activtem names; a topic saved in another encoding\n"
         "is marked so (see check and convert). File names with control bytes are quoted.\n"
         "Without a tems/ folder: said so, status 1.\n")},
    {.name = "check",
     .run = CheckCommand,
     .summary = N_("find what the quiz program would trip over in the bank, or in the FILEs"),
     .operands = kCheckOperands,
     .details =
         N_("Without FILE: every entry of tems/, the topics the screens never show, topics of one\n"
            "name, a question that stands in two topics, and activtem. Reports\n"
            "FILE:LINE[:COLUMN]: error|warning: ... on standard output, then a summary line.\n"
            "Status 1 when there is an error (warnings alone: 0), 2 when a file cannot be read.\n"
            "Results journals are not checked. A topic saved in UTF-8, Windows-1251 or KOI8-R is\n"
            "an error that names the encoding and the convert command.\n")},
    {.name = "export",
     .run = ExportCommand,
     .summary = N_("write topics as GIFT, Moodle XML or plain text (all topics without TOPIC)"),
     .options = kExportOptions,
     .operands = kExportOperands,
     .details = N_(
         "GIFT and XML: a category per topic, a short-answer question per record (GIFT marks it\n"
         "[plain]; XML puts each text in a CDATA section). What a format cannot carry is named\n"
         "on standard error (status 1): in both, a record with a control character (no raw\n"
         "control byte is written), and a topic in another encoding than code page 866 whole.\n"
         "The text form is each topic file's own lines in UTF-8, ended by LF, control bytes as\n"
         "the screens show them. For git diffs\n"
         "of a bank: '*.tem diff=qelm' in .gitattributes, and\n"
         "git config diff.qelm.textconv \"qelm-edit export --format text\".\n")},
    {.name = "import",
     .run = ImportCommand,
     .summary = N_("add the short-answer questions of GIFT or Moodle XML files to the bank"),
     .options = kImportOptions,
     .operands = kImportOperands,
     .details =
         N_("Short-answer questions are taken (answers worth 100%), each as the add screen\n"
            "writes a record. A category sends the questions after it to the one topic the\n"
            "screens list under its name (the last part of its path; cut to 71 characters\n"
            "for a new topic), else to a new topic, numbered to list behind the others\n"
            "(none where the screens would not list it, or it would push a listed topic out\n"
            "of the 16 entries they look at). Not taken, and named as FILE:LINE: on\n"
            "standard error (status 1): other kinds of question, and what a topic file\n"
            "cannot hold (';' in an answer, a line over 255 characters, a character that\n"
            "code page 866 lacks, a control character or its symbol, which the screens\n"
            "cannot type). Text after a GIFT question's '}' is kept and warned about. Each\n"
            "topic is written once, all or nothing; a failure (status 2) names the topics\n"
            "already written. A question that its topic holds already (the same text and\n"
            "answers, either case) is left out and counted, so that an import stopped part\n"
            "way can be run again.\n")},
    {.name = "search",
     .run = SearchCommand,
     .summary = N_("find the questions that hold TEXT, in every topic or in the TOPICs"),
     .options = kSearchOptions,
     .operands = kSearchOperands,
     .details =
         N_("One line per question found: FILE:LINE: N: the question | its answers, where LINE is\n"
            "the question's line and N its number on the browse and delete screens. Status 0 when\n"
            "something was found, 1 when nothing was, 2 on an error (no tems/ folder too).\n")},
    {.name = "active",
     .run = ActiveCommand,
     .summary = N_("show the active topic, or make TOPIC the active one"),
     .operands = kActiveOperands,
     .details = N_(
         "Without TOPIC: the active topic's number, file and name (status 1 when activtem names\n"
         "no topic). With one: activtem is written as the screens' \"Выбрать активную тему\"\n"
         "writes it, replaced whole.\n")},
    {.name = "edit",
     .run = EditCommand,
     .summary = N_("mend a topic in your own editor ($VISUAL, $EDITOR)"),
     .operands = kEditOperands,
     .details = N_(
         "The topic's text form goes to $VISUAL, else $EDITOR, else editor, else vi, in a private\n"
         "file. Unchanged: nothing is written. Otherwise the text is checked (the header line,\n"
         "three lines per question, 255 characters a line, code page 866); errors are listed as\n"
         "FILE:LINE[:COLUMN]: error: ... and you are asked on the terminal whether to edit again\n"
         "(no, or no terminal: the text is kept in its file, status 1). A sound text replaces the\n"
         "topic, whose old content goes to Mirzot as a deletion's does (after a new name,\n"
         "'restore --into TOPIC' takes it back). The editor failing, or the topic changing\n"
         "meanwhile, saves nothing (status 1).\n")},
    {.name = "convert",
     .run = ConvertCommand,
     .summary = N_("rewrite topics saved in another encoding in code page 866, all or nothing"),
     .options = kConvertOptions,
     .operands = kConvertOperands,
     .details = N_(
         "Every character is rewritten as its code page 866 byte (typographic quotes, dashes and\n"
         "the ellipsis in their plain form); the lines stay as they are. A character the code\n"
         "page lacks is named as FILE:LINE:COLUMN: error: ... and nothing of that topic is\n"
         "written (status 1). Each topic is replaced all or nothing.\n")},
    {.name = "restore",
     .run = RestoreCommand,
     .summary = N_("take back the last deletion or edit, from Mirzot"),
     .options = kRestoreOptions,
     .details = N_(
         "Mirzot's topic is the one topic file whose header names the same topic. restore shows\n"
         "what it would do and asks on the terminal (without one, and without --yes, "
         "the answer is\n"
         "no: status 1); then Mirzot and the topic swap their contents, so that a second restore\n"
         "takes the first back. A restore stopped part way leaves Mirzot.new, which the next one\n"
         "names and sorts out.\n")},
    // The bank's history of changes. Its usage line tells the forms apart: --diff, --drop and
    // the bounds each do a thing of their own.
    {.name = "history",
     .run = HistoryCommand,
     .summary = N_("the changes made to the bank, newest first; what one did; dropping them"),
     .options = kHistoryOptions,
     .operands = kHistoryOperands,
     .details = N_(
         "Every write of the bank, by the screens or a command, records what it replaced in\n"
         "the hidden folder .qelm-history beside activtem, before it is made. Each change has a\n"
         "number that never changes; the oldest go first once the bound is reached.\n"),
     .usage = "history [TOPIC] [--format table|json] | --diff CHANGE | --drop all|DATE"},
    {.name = "undo",
     .run = UndoCommand,
     .summary = N_("take back a change of the history (the last one without CHANGE)"),
     .options = kUndoOptions,
     .operands = kUndoOperands,
     .details =
         N_("Only what the change did is taken back (its questions removed, those it removed put\n"
            "back where they stood, a header line or activtem set back), while that still stands;\n"
            "otherwise the later change in the way is named and nothing changes (status 1). An\n"
            "undo is a change too, so a second undo takes it back. Mirzot is never written.\n")},
    {.name = "results",
     .run = ResultsCommand,
     .summary = N_("the quiz results, one row per quiz, as a table, CSV or JSON"),
     .options = kResultsOptions,
     .operands = kDateOperands,
     .details = N_(
         "One row per quiz of the journals user/DDMM.txt (without DATE all of them, in calendar\n"
         "order): date, file, record, topic, person, start, total, correct, wrong, share (in\n"
         "whole per cent; empty for a quiz without questions or with counts that cannot be\n"
         "right) and mark. On a terminal the table fits its width: the date is never cut, the\n"
         "other columns go or are cut before the topic, person, share and mark. What is wrong\n"
         "in a journal is named as FILE:LINE: error|warning: ... on standard error, and the\n"
         "rows that can be read are given. Status 1 when something was reported (or a DATE has\n"
         "no journal), 2 for a usage error or a journal that cannot be read.\n")},
    {.name = "summary",
     .run = SummaryCommand,
     .summary = N_("the quizzes added up by topic, person or day: shares and marks"),
     .options = kSummaryOptions,
     .operands = kDateOperands,
     .details =
         N_("For each group: the quizzes, the mean and the median of their shares correct, and\n"
            "how many got each mark (2 to 5 always, and any other mark found); on a terminal the\n"
            "marks are drawn as bars, all to one scale. Journals are read as results reads them,\n"
            "with the same messages and statuses: 1 when something was reported, 2 for a usage\n"
            "error or a journal that cannot be read.\n")},
    // The shell's completion: its scripts, and the topics it offers (completion.cpp).
    {.name = "__complete",
     .run = CompleteCommand,
     .summary = N_("the shells' completion scripts, or the topics they offer"),
     .operands = kCompleteOperands,
     .hidden = true},
};

// The program's own options, before the command.
constexpr OptionSpec kProgramOptions[] = {
    {"", "DIR", N_("work in DIR, as if started there"), 'C'},
    {"help", "", N_("this text; COMMAND --help tells more of a command"), 'h'},
    {"version", "", N_("the version")},
};

// "usage: qelm-edit [-C DIR] ARGUMENTS", ended by LF.
std::string UsageLine(std::string_view arguments) {
  // Fill puts the arguments into the translated text, so a translation can place them where its
  // language wants them. This one-argument form adds the program's name and the LF. The form with
  // three arguments, which CommandUsage calls, builds the part after the program's name from the
  // tables.
  return Fill(Tr("usage: {0}"), {"qelm-edit [-C DIR] " + std::string(arguments)}) + '\n';
}

// Serves the help that was asked for and therefore goes to the Output it is given, which
// RunCommandLine sets to standard output. A refused argument gets the short text of Refuse on
// standard error instead.
void WriteUsage(Output& to) {
  to << UsageLine("[COMMAND [ARGS...]]");
  to << '\n'
     << Tr("Without a command the full-screen editor starts on the bank in the current folder.\n")
     << '\n'
     << Tr("Commands:\n");
  for (const Command& c : kCommands) {
    if (c.hidden) continue;
    to << "  " << c.name;
    // Pads the name to 9 columns so that the summaries line up: list has 4 characters and gets 5
    // blanks, convert has 7 and gets 2. The hidden __complete, with 10 characters, would get none
    // and run into its summary, but it has been skipped above.
    for (std::size_t k = c.name.size(); k < 9; ++k) to << ' ';
    // Tr is given a bare pointer, which a string_view does not promise to end with a NUL. It holds
    // here because a summary is a string literal; a view of part of a longer text would print too
    // much.
    to << Tr(c.summary.data()) << '\n';
  }
  to << '\n' << Tr("Options:\n");
  WriteOptionHelp(to, kProgramOptions, {}, 16);
  to << '\n'
     << Tr("TOPIC is a topic's number as the screens number it, its name as list shows it (either\n"
           "case), a file name ending in .tem in tems/, or a path with a '/' in it.\n"
           "Exit status: 0 success; 1 problems found, items not taken, or a question answered no;\n"
           "2 a usage error, or a file that cannot be read or written.\n"
           "See the manual page: man qelm-edit\n");
}

// Answers both "help COMMAND" and "COMMAND --help", so the two give the same text. Since
// FindCommand also finds hidden commands, __complete can be asked for its usage although the lists
// leave it out.
void WriteCommandUsage(Output& to, const Command& c) {
  to << UsageLine(CommandUsage(c));
  to << '\n' << Tr(c.summary.data()) << '\n';
  if (!c.options.empty() || !c.operands.empty()) {
    to << '\n';
    WriteOptionHelp(to, c.options, c.operands, 23);
  }
  // A command without details, such as __complete, has a default string_view whose data() is a
  // null pointer. The test keeps that pointer from Tr and also saves the blank line.
  if (!c.details.empty()) to << '\n' << Tr(c.details.data());
}

// Compares the whole name, case included, so abbreviations are not found. Hidden commands are
// found too, which is how the completion scripts can call __complete. The pointer leads into the
// constant table and stays valid as long as the program runs; callers test for nullptr before
// using it.
const Command* FindCommand(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// For errors found before a command is known, hence the general usage line; once there is a
// command, UsageError shows that command's own line. The result has screens set to false, so a
// mistyped argument does not open the editor.
Start Refuse(Output& err, std::string_view what) {
  Report(err, what);
  err << UsageLine("[COMMAND [ARGS...]]") << Tr("Try 'qelm-edit --help' for more.\n");
  return Start{false, kFailure};
}

// The program's option that arg gives ("-C", "-h", "--help"...), or nullptr.
const OptionSpec* FindProgramOption(std::string_view arg) {
  // A letter matches an argument of exactly two characters: "-C" is found, "-Cdir" and "-hC" are
  // not. A long name must match whole, so "--help=x" is not found either. The test for an empty
  // name is needed for -C, which has no long name: without it the argument "--" would leave ""
  // after substr(2), equal that empty name and be taken for -C.
  for (const OptionSpec& o : kProgramOptions) {
    if ((o.letter != 0 && arg.size() == 2 && arg[0] == '-' && arg[1] == o.letter) ||
        (!o.name.empty() && arg.starts_with("--") && arg.substr(2) == o.name)) {
      return &o;
    }
  }
  return nullptr;
}

// The command tables have no entry for help, so RunCommandLine uses this to look for it before
// ParseOptions sees the words.
bool IsHelp(std::string_view arg) {
  return arg == "-h" || arg == "--help";
}

}  // namespace

std::string CommandUsage(const Command& command) {
  // A usage text written by hand wins over the one made from the tables; history is the entry that
  // has one. Options added to such a command do not appear in its usage line by themselves.
  return command.usage.empty() ? UsageLine(command.name, command.options, command.operands)
                               : std::string(command.usage);
}

// The span refers to the table itself, which has static storage, so callers may keep pointers to
// its entries. Hidden commands are included, and the caller has to skip them when listing.
std::span<const Command> CommandTable() {
  return kCommands;
}

std::span<const OptionSpec> ProgramOptions() {
  return kProgramOptions;
}

int UsageError(Output& err, std::string_view command, std::string_view what) {
  Report(err, what);
  // A name that is not in the table gives the message without a usage line. Returning kFailure
  // lets a command end with "return UsageError(...)".
  if (const Command* c = FindCommand(command)) {
    err << UsageLine(CommandUsage(*c));
  }
  return kFailure;
}

// A result with screens set to true comes only from the case where no word is left after the
// program's options. Every other path returns screens false together with the exit status.
Start RunCommandLine(const std::vector<std::string>& args, Output& out, Output& err) {
  StartMessages();
  std::size_t k = 0;
  // Stops at the first word that does not begin with '-', so options behind the command belong to
  // the command. For "-C a -C b list" the folders are entered one after the other, b being looked
  // up inside a, and k ends at 4, the index of list. The size test keeps [0] off an empty word,
  // which ends the loop and is then refused as an unknown command.
  for (; k < args.size() && args[k].size() > 0 && args[k][0] == '-'; ++k) {
    const std::string& arg = args[k];
    const OptionSpec* option = FindProgramOption(arg);
    if (option == nullptr) return Refuse(err, Fill(Tr("unknown option '{0}'"), {arg}));
    if (option->letter == 'C') {
      // Tested before ++k below, which would otherwise index past the end when -C is the last
      // word.
      if (k + 1 == args.size()) return Refuse(err, Tr("option '-C' needs a folder"));
      // The next word is taken as the folder whatever it looks like, so a folder whose name begins
      // with '-' works. The loop's own ++k then steps to the word after it.
      const std::string& dir = args[++k];
      // An empty folder name leaves the current folder as it is; chdir itself would fail on "".
      // When a folder cannot be entered the program ends with kFailure, since going on would work
      // on the bank of the wrong folder.
      if (!dir.empty() && chdir(dir.c_str()) != 0) {
        ReportFile(err, dir, ErrnoText(errno));
        return Start{false, kFailure};
      }
    } else if (option->name == "help") {
      // Options take effect in the order given: "--help -C nowhere" prints the help, while "-C
      // nowhere --help" fails at the folder first. The default Start stands for no screens and
      // status 0.
      WriteUsage(out);
      return Start{};
    } else if (option->name == "version") {
      out << "qelm-edit " << QELM_VERSION << '\n';
      return Start{};
    }
  }
  // With -C alone, or no arguments, the screens start, and the folder has been changed already.
  if (k == args.size()) return Start{true, 0};

  // After the increment k is the index of the first word behind the command, which the help branch
  // and the copy into rest both rely on.
  std::string name = args[k++];
  // help is handled here and has no entry in kCommands, so code that lists the commands from the
  // table has to add it by hand. Words behind "help COMMAND" are not looked at.
  if (name == "help") {  // help, or help COMMAND
    if (k == args.size()) {
      WriteUsage(out);
      return Start{};
    }
    name = args[k];
    const Command* c = FindCommand(name);
    if (c == nullptr) return Refuse(err, Fill(Tr("unknown command '{0}'"), {name}));
    WriteCommandUsage(out, *c);
    return Start{};
  }
  const Command* command = FindCommand(name);
  if (command == nullptr) return Refuse(err, Fill(Tr("unknown command '{0}'"), {name}));

  // Copies the words behind the command; when there are none, both iterators are args.end() and
  // rest is empty. A "--" is still in it, since ParseOptions gets the words as they were typed.
  const std::vector<std::string> rest(args.begin() + static_cast<std::ptrdiff_t>(k), args.end());
  for (const std::string& arg : rest) {
    // Behind "--" the words are operands, so "search -- --help" looks for the text --help. The
    // scan runs before the parsing, so "list --bogus --help" shows the help and does not complain
    // about --bogus.
    if (arg == "--") break;
    if (IsHelp(arg)) {
      WriteCommandUsage(out, *command);
      return Start{};
    }
  }
  ParsedOptions options;
  std::string error;
  // On failure error holds the message, which goes out with the command's own usage line, and the
  // command is not run. A run function can thus count on options that its table knows.
  if (!ParseOptions(rest, command->options, options, error)) {
    return Start{false, UsageError(err, command->name, error)};
  }
  int status = kSuccess;
  try {
    // Only bad_alloc is caught around the command; any other exception goes on to the caller of
    // RunCommandLine.
    status = command->run(options, out, err);
  } catch (const std::bad_alloc&) {
    // What the command held is given back by now, and what it wrote stands whole or not at all.
    Report(err, Tr("out of memory"));
    status = kFailure;
  }
  // Output that could not be written (a full disk, a closed pipe) is a failure of the command.
  if (!out.Flush() && out.Errno() != EPIPE) {
    // Reached for a write error other than EPIPE, such as a full disk. It replaces the command's
    // status, so even a command that returned kSuccess ends with kFailure. When the reader of a
    // pipe has gone away (EPIPE), no message is written and the command's own status is returned
    // below.
    Report(err, Fill(Tr("standard output: {0}"), {ErrnoText(out.Errno())}));
    return Start{false, kFailure};
  }
  return Start{false, status};
}

}  // namespace qelm::cli
