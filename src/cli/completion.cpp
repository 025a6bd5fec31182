// __complete, a command of the shells' completion and hidden from the help: `__complete bash`
// and `__complete zsh` write the completion scripts, made from the command table; `__complete
// topics` lists the bank's topics for them, "NUMBER<TAB>FILE<TAB>NAME" a line ('-' for an entry
// without a number).
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "bank/topic_directory.h"
#include "cli/commands.h"
#include "platform/cp866.h"
#include "toolkit/messages.h"

namespace qelm::cli {

namespace {

// How the shells complete a value or an operand, by its placeholder: the function of the script
// (with its arguments) that offers the words. The choices of an option are offered as they are.
struct Completer {
  // Compared whole, case included, with the placeholder of an option's value or the name of an
  // operand in the command tables.
  std::string_view placeholder;
  // Pieces of shell code, copied into the scripts as they are. The bash text is expanded there
  // without quotes, so a blank separates the function from its arguments; the zsh text is the
  // action part of an _arguments specification.
  std::string_view bash, zsh;
};
// The functions named here are defined in the fixed text of WriteBash and WriteZsh, so a name has
// to be changed in both places. The bash names are spelled with '_' throughout, the zsh ones with
// '-' in the middle.
constexpr Completer kCompleters[] = {
    {"TOPIC", "_qelm_edit_topics", "_qelm-edit_topics"},
    {"FILE", "_qelm_edit_files -f", "_qelm-edit_files"},
    {"DIR", "_qelm_edit_files -d", "_qelm-edit_files -/"},
};
// Also serves options with a list of choices, since "table|json" matches no placeholder above. In
// bash, _qelm_edit_reply then offers what words holds: the choices where WriteBash sets them,
// nothing for a DATE. In zsh a single blank as the action means that a value is expected but there
// is nothing to offer.
constexpr Completer kNothing = {"", "_qelm_edit_reply", " "};  // a DATE, say

// Has a result for any text, so callers need no test: what is not in the table gets kNothing. The
// reference is to a constant with static storage.
const Completer& CompleterOf(std::string_view placeholder) {
  for (const Completer& c : kCompleters) {
    if (c.placeholder == placeholder) return c;
  }
  return kNothing;
}

std::string LongName(const OptionSpec& option) {
  std::string name = "--";
  return name.append(option.name);
}

// Changes the ASCII letters A to Z and nothing else, whatever the locale. It makes the label that
// zsh shows for a value, such as "topic" from TOPIC.
std::string Lower(std::string_view placeholder) {
  std::string text(placeholder);
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Takes containers of strings or of string views alike. The words are joined without quoting, and
// the shell splits them at the blanks again, so a word with a blank in it has to be quoted by the
// caller, as WriteBash does for its operands.
template <class Words>
std::string Joined(const Words& words) {
  std::string joined;
  for (const std::string_view w : words) {
    if (!joined.empty()) joined += ' ';
    joined += w;
  }
  return joined;
}

std::string CommandNames() {
  std::vector<std::string_view> names;
  for (const Command& c : CommandTable()) {
    if (!c.hidden) names.push_back(c.name);
  }
  // help is handled by RunCommandLine and has no entry in the command table.
  names.push_back("help");
  return Joined(names);
}

// bash's script: the command line read up to the word being completed (the folders of -C, the
// command, a "--"), then a case per command that says what its options are and how their values
// and its operands are completed. The topics are asked of the program itself, in the folder -C
// chose.
void WriteBash(Output& out) {
  // The helper functions of the script take cur, words, dirs and program from the locals of
  // _qelm_edit, which bash lets called functions see, so renaming one there breaks them. The cd
  // for -C runs in a subshell and leaves the user's folder alone. bash splits "--format=j" into
  // three words: cur is j and prev is '=', so prev is set to --format and eq to 1. With the cursor
  // right behind the '=', cur itself is '=' and is emptied. A "--" before the cursor clears prev,
  // so nothing after it counts as an option's value.
  out << "# bash completion of qelm-edit: its commands, options, their values, the topics of the\n"
         "# bank and files.                                              -*- shell-script -*-\n"
         "# Made by `qelm-edit __complete bash` from the program's own tables.\n"
         "\n"
         "# The words of words[] that begin with the word being completed.\n"
         "_qelm_edit_reply() {\n"
         "  local w q\n"
         "  COMPREPLY=()\n"
         "  for w in \"${words[@]}\"; do\n"
         "    [[ $w == \"$cur\"* ]] || continue\n"
         "    printf -v q %q \"$w\"\n"
         "    COMPREPLY+=(\"$q\")\n"
         "  done\n"
         "}\n"
         "\n"
         "# Files (-f) or folders (-d), named as the program takes them: below the folder -C "
         "chose.\n"
         "_qelm_edit_files() {\n"
         "  compopt -o filenames 2>/dev/null\n"
         "  mapfile -t COMPREPLY < <(\n"
         "    for d in \"${dirs[@]}\"; do cd -- \"$d\" 2>/dev/null || exit; done\n"
         "    compgen \"$1\" -- \"$cur\"\n"
         "  )\n"
         "}\n"
         "\n"
         "# The topics' numbers, names and file names, as the program lists them; a path with a\n"
         "# '/'.\n"
         "_qelm_edit_topics() {\n"
         "  if [[ $cur == */* ]]; then\n"
         "    _qelm_edit_files -f\n"
         "    return\n"
         "  fi\n"
         "  local number file name d\n"
         "  local -a options=()\n"
         "  for d in \"${dirs[@]}\"; do options+=(-C \"$d\"); done\n"
         "  words=()\n"
         "  while IFS=$'\\t' read -r number file name; do\n"
         "    [[ $number == - ]] || words+=(\"$number\")\n"
         "    [[ $number == - || -z $name ]] || words+=(\"$name\")\n"
         "    words+=(\"$file\")\n"
         "  done < <(\"$program\" \"${options[@]}\" __complete topics 2>/dev/null)\n"
         "  _qelm_edit_reply\n"
         "}\n"
         "\n"
         "_qelm_edit() {\n"
         "  local program=${1:-qelm-edit} cur=${COMP_WORDS[COMP_CWORD]} prev=\n"
         "  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  # bash splits --format=json at the '='.\n"
         "  local eq=\n"
         "  if [[ $cur == = ]]; then\n"
         "    cur= eq=1\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "    prev=${COMP_WORDS[COMP_CWORD - 2]} eq=1\n"
         "  fi\n"
         "  local -a dirs=() words=() options=() valued=() operands=()\n"
         "  local command= at=0 ended= k w action= repeat= count=0\n"
         "  for ((k = 1; k < COMP_CWORD; k++)); do\n"
         "    w=${COMP_WORDS[k]}\n"
         "    if [[ -z $command ]]; then\n"
         "      case $w in\n"
         "        -C)\n"
         "          ((k + 1 < COMP_CWORD)) || break\n"
         "          w=${COMP_WORDS[++k]}\n"
         "          [[ $w == \"~\" || $w == \"~/\"* ]] && w=$HOME${w:1}\n"
         "          dirs+=(\"$w\")\n"
         "          ;;\n"
         "        -*) ;;\n"
         "        *) command=$w at=$k ;;\n"
         "      esac\n"
         "    elif [[ $w == -- ]]; then\n"
         "      ended=1\n"
         "    fi\n"
         "  done\n"
         "  [[ -n $ended ]] && prev=\n"
         "  case $command in\n"
         "    '')\n"
         "      case $prev in\n";
  // Fills the "case $prev" for a line that has no command yet. -C is the one program option with a
  // value, which gives the clause -C) action='_qelm_edit_files -d' ;;.
  for (const OptionSpec& o : ProgramOptions()) {
    if (!TakesValue(o)) continue;
    out << "        -" << std::string(1, o.letter) << ") action='"
        << CompleterOf(Placeholder(o)).bash << "' ;;\n";
  }
  // Two passes, since an option can lack either form: -C has no long name and --version no letter.
  // The result is "-C -h --help --version".
  std::vector<std::string> programOptions;
  for (const OptionSpec& o : ProgramOptions()) {
    if (o.letter != 0) programOptions.push_back(std::string("-") + o.letter);
  }
  for (const OptionSpec& o : ProgramOptions()) {
    if (!o.name.empty()) programOptions.push_back(LongName(o));
  }
  // With no command typed yet the words are the command names; the end of the script offers them
  // unless the word begins with '-', when options takes their place.
  out << "      esac\n"
         "      options=("
      << Joined(programOptions)
      << ")\n"
         "      words=("
      << CommandNames()
      << ")\n"
         "      ;;\n"
         "    help) words=("
      << CommandNames() << ") ;;\n";
  for (const Command& c : CommandTable()) {
    // A hidden command gets no branch, so it ends like an unknown one at "*) return" and nothing
    // is offered.
    if (c.hidden) continue;
    out << "    " << c.name << ")\n";
    std::vector<std::string> names, valued;
    for (const OptionSpec& o : c.options) {
      names.push_back(LongName(o));
      // valued lists the options whose value may be the next word, which the script must skip when
      // it counts operands. An option with a bare value is left out: in "search --color word",
      // word is the first operand and not a colour.
      if (TakesValue(o) && o.bare.empty()) valued.push_back(LongName(o));
    }
    // --help is in no command's table, but RunCommandLine answers it for each of them.
    names.push_back("--help");
    if (std::any_of(c.options.begin(), c.options.end(), TakesValue)) {
      out << "      case $prev in\n";
      for (const OptionSpec& o : c.options) {
        if (!TakesValue(o)) continue;
        // A value that may be left out is completed after an '=' alone.
        out << "        --" << o.name << ") " << (o.bare.empty() ? "" : "[[ -n $eq ]] && ")
            << "action='" << CompleterOf(Placeholder(o)).bash << "'";
        // For list this completes the clause --format) action='_qelm_edit_reply' words=(table
        // json) ;;. The assignments to action and words form a single shell command, so the test
        // on eq in front of them, where there is one, governs both.
        if (!Choices(o).empty()) out << " words=(" << Joined(Choices(o)) << ")";
        out << " ;;\n";
      }
      out << "      esac\n";
    }
    if (!valued.empty()) out << "      valued=(" << Joined(valued) << ")\n";
    out << "      options=(" << Joined(names) << ")\n";
    if (!c.operands.empty()) {
      std::vector<std::string> operands;
      for (const OperandSpec& o : c.operands) {
        // The single quotes keep "_qelm_edit_files -f" one element of the shell's array. The
        // script later expands that element without quotes, which splits it into the function and
        // its argument.
        operands.push_back("'" + std::string(CompleterOf(OperandName(o)).bash) + "'");
      }
      out << "      operands=(" << Joined(operands) << ")\n";
      // Only the last operand is looked at, so "..." on an earlier one has no effect in bash.
      // back() is valid here because the operands are known not to be empty.
      if (c.operands.back().usage.find("...") != std::string_view::npos) out << "      repeat=1\n";
    }
    out << "      ;;\n";
  }
  // The value of an option comes first, then options for a word beginning with '-', then operands,
  // then the plain words. The operand's index is found by walking again from behind the command:
  // "--into = T" skips two words after the option, "--into T" one. For "search word a" with the
  // cursor on the next word, count is 2, which is past the two operands, so repeat selects the
  // last one, the topics. ended is reset because the first loop may have set it already.
  out << "    *) return ;;\n"
         "  esac\n"
         "  if [[ -n $action ]]; then\n"
         "    $action\n"
         "  elif [[ -z $ended && $cur == -* ]]; then\n"
         "    words=(\"${options[@]}\")\n"
         "    _qelm_edit_reply\n"
         "  elif ((${#operands[@]} > 0)); then\n"
         "    # Which operand the word is: those before it, the options and their values skipped.\n"
         "    ended=\n"
         "    for ((k = at + 1; k < COMP_CWORD; k++)); do\n"
         "      w=${COMP_WORDS[k]}\n"
         "      if [[ -n $ended || $w != -* || $w == - ]]; then\n"
         "        count=$((count + 1))\n"
         "      elif [[ $w == -- ]]; then\n"
         "        ended=1\n"
         "      elif [[ ${COMP_WORDS[k + 1]} == = ]]; then\n"
         "        k=$((k + 2))\n"
         "      elif [[ \" ${valued[*]} \" == *\" $w \"* ]]; then\n"
         "        k=$((k + 1))\n"
         "      fi\n"
         "    done\n"
         "    if ((count < ${#operands[@]})); then\n"
         "      ${operands[count]}\n"
         "    elif [[ -n $repeat ]]; then\n"
         "      ${operands[-1]}\n"
         "    fi\n"
         "  else\n"
         "    _qelm_edit_reply\n"
         "  fi\n"
         "}\n"
         "\n"
         "complete -F _qelm_edit qelm-edit\n";
}

// A text for the brackets of zsh's _arguments, inside single quotes: one line, without the
// characters _arguments or the quotes take for their own.
std::string ZshDescription(std::string_view help) {
  // The text is used as it stands in the tables, without Tr, so the script does not depend on the
  // language it was made in. A line break becomes a blank, as the description has to stay on one
  // line.
  std::string text;
  for (const char c : help) {
    if (c == '\n') {
      text += ' ';
    } else if (c == '\'') {
      // Closes the quoted string, adds an escaped quote and opens the string again: "the files'
      // format" becomes "the files'\'' format".
      text += "'\\''";
    } else {
      if (c == '[' || c == ']' || c == ':' || c == '\\') text += '\\';
      text += c;
    }
  }
  return text;
}

// The operands for _arguments: ":topic:ACTION" for one, "::topic:ACTION" for one that may be
// left out, "*:topic:ACTION" for the last when it repeats.
std::string ZshOperands(const Command& c) {
  std::string specs;
  for (const OperandSpec& o : c.operands) {
    const bool optional = o.usage.starts_with('[');
    const bool many = o.usage.find("...") != std::string_view::npos;
    // "..." is tested before '[', since '*' already allows no operand at all: "[TOPIC...]" gives
    // "*:topic:", "[TOPIC]" gives "::topic:" and TEXT gives ":text:". The text starts with a
    // backslash and a line break because the --help line it is appended to does not end in one.
    specs.append(" \\\n        '").append(many ? "*:" : optional ? "::" : ":");
    specs.append(Lower(OperandName(o))).append(":").append(CompleterOf(OperandName(o)).zsh);
    specs.append("'");
  }
  return specs;
}

// "(--all)" for --answers, of a run of options that exclude each other; else "".
std::string ZshExcluded(std::span<const OptionSpec> options, std::size_t k) {
  // Finds the run that k belongs to: back over entries marked orPrevious to the one that starts
  // it, then forward over those that follow. In search's table answers (0) and all (1) form a run,
  // so k = 0 gives "(--all)" and k = 1 gives "(--answers)", while exact (2) stands alone and gives
  // "". The first option of a table must not have orPrevious, or first would step below 0.
  std::size_t first = k, last = k;
  while (options[first].orPrevious) --first;
  while (last + 1 < options.size() && options[last + 1].orPrevious) ++last;
  if (first == last) return "";
  std::vector<std::string> others;
  for (std::size_t j = first; j <= last; ++j) {
    if (j != k) others.push_back(LongName(options[j]));
  }
  return "(" + Joined(others) + ")";
}

void WriteZsh(Output& out) {
  // "#compdef" has to be the first line, as zsh's completion system looks there to see which
  // command the file serves. The helpers read qelm_dirs and qelm_program from the locals of
  // _qelm-edit and return the folder in REPLY, which their callers declare local. From /a, "-C b
  // -C c" gives /a/b/c, and an absolute folder starts afresh.
  out << "#compdef qelm-edit\n"
         "# zsh completion of qelm-edit: its commands, options, their values, the topics of the\n"
         "# bank and files. Made by `qelm-edit __complete zsh` from the program's own tables.\n"
         "\n"
         "# The folder the program works in: each -C relative to the one before.\n"
         "_qelm-edit_folder() {\n"
         "  local folder=$PWD d\n"
         "  for d in \"${qelm_dirs[@]}\"; do\n"
         "    d=${~d}\n"
         "    if [[ $d == /* ]]; then folder=$d; else folder=$folder/$d; fi\n"
         "  done\n"
         "  REPLY=$folder\n"
         "}\n"
         "\n"
         "_qelm-edit_files() {\n"
         "  local REPLY\n"
         "  _qelm-edit_folder\n"
         "  _files -W \"$REPLY\" \"$@\"\n"
         "}\n"
         "\n"
         "_qelm-edit_commands() {\n"
         "  local -a commands=(\n";
  for (const Command& c : CommandTable()) {
    if (c.hidden) continue;
    // _describe splits an entry at the first ':' that has no backslash. ZshDescription escapes
    // those in the summary, so "the topics: number" does not upset the form name:description.
    out << "    '" << c.name << ":" << ZshDescription(c.summary) << "'\n";
  }
  // Adds help by hand, as CommandNames does. Topic names and file names get their ':' escaped for
  // _describe; numbers hold none. An entry without a number is offered by its file name alone.
  out << "    'help:the usage of the program or of a command'\n"
         "  )\n"
         "  _describe -t commands 'qelm-edit command' commands\n"
         "}\n"
         "\n"
         "# The topics' numbers, names and file names, each with what it stands for; a path with\n"
         "# a '/'.\n"
         "_qelm-edit_topics() {\n"
         "  if [[ $PREFIX == */* ]]; then\n"
         "    _qelm-edit_files\n"
         "    return\n"
         "  fi\n"
         "  local REPLY number file name\n"
         "  local -a numbers names files\n"
         "  _qelm-edit_folder\n"
         "  while IFS=$'\\t' read -r number file name; do\n"
         "    [[ $number == - ]] || numbers+=(\"$number:$file  $name\")\n"
         "    [[ $number == - || -z $name ]] || names+=(\"${name//:/\\\\:}:$file\")\n"
         "    files+=(\"${file//:/\\\\:}:$name\")\n"
         "  done < <(${(Q)qelm_program} -C \"$REPLY\" __complete topics 2>/dev/null)\n"
         "  _describe -t topic-numbers 'topic number' numbers\n"
         "  _describe -t topic-names 'topic name' names\n"
         "  _describe -t topic-files 'topic file' files\n"
         "}\n"
         "\n"
         "_qelm-edit() {\n"
         "  local curcontext=$curcontext state state_descr line ret=1\n"
         "  local qelm_program=${words[1]}\n"
         "  local -a qelm_dirs\n"
         "  typeset -A opt_args\n"
         "  _arguments -C \\\n";
  for (const OptionSpec& o : ProgramOptions()) {
    std::string description = "[";
    description.append(ZshDescription(o.help)).append("]");
    if (o.letter != 0 && TakesValue(o)) {
      // The '*' lets -C be given more than once, as RunCommandLine allows. "(- *)" in the other
      // two forms stops further offers after --help or --version, which answer and end the
      // program. The braces around -h and --help stand outside the quotes, so zsh makes two
      // specifications of them.
      out << "    '*-" << std::string(1, o.letter) << description << ":" << std::string(o.argument)
          << ":" << CompleterOf(Placeholder(o)).zsh << "' \\\n";
    } else if (o.letter != 0) {
      out << "    '(- *)'{-" << std::string(1, o.letter) << ",--" << o.name << "}'" << description
          << "' \\\n";
    } else {
      out << "    '(- *)--" << o.name << description << "' \\\n";
    }
  }
  // The '*::' form narrows words to the command and what follows it, which is why words[1] is the
  // command's name from here on. qelm_dirs can be set only after _arguments has filled opt_args,
  // where several -C values are joined with ':' and so have to be split there.
  out << "    '1:command:_qelm-edit_commands' \\\n"
         "    '*::argument:->argument' && return 0\n"
         "  qelm_dirs=(${(@s.:.)opt_args[-C]})\n"
         "  curcontext=${curcontext%:*:*}:qelm-edit-$words[1]:\n"
         "  case $words[1] in\n"
         "    (help) _arguments '1:command:_qelm-edit_commands' && ret=0 ;;\n";
  for (const Command& c : CommandTable()) {
    if (c.hidden) continue;
    out << "    (" << c.name << ")\n"
        << "      _arguments -S \\\n";
    // Counts by index because ZshExcluded needs the option's place in the table to find its
    // neighbours.
    for (std::size_t k = 0; k < c.options.size(); ++k) {
      const OptionSpec& o = c.options[k];
      // "=-" takes a value only when attached behind '=', "=" takes it there or as the next word,
      // and a switch has neither. The extra ':' after the description makes the value optional.
      // color thus begins --color=-[ and ends ]::value:(auto always never), while format ends
      // ]:value:(table json).
      out << "        '" << ZshExcluded(c.options, k) << "--" << o.name
          << (!o.bare.empty() ? "=-"
              : TakesValue(o) ? "="
                              : "")
          << "[" << ZshDescription(o.help) << "]" << (o.bare.empty() ? "" : ":");
      if (TakesValue(o)) {
        if (!Choices(o).empty()) {
          out << ":value:(" << Joined(Choices(o)) << ")";
        } else {
          out << ":" << Lower(Placeholder(o)) << ":" << CompleterOf(Placeholder(o)).zsh;
        }
      }
      out << "' \\\n";
    }
    // The option lines above each end in a backslash; this line follows them for any command, even
    // one without options, so no backslash is left dangling.
    out << "        '(- *)--help[the usage of the command]'" << ZshOperands(c) << " && ret=0\n"
        << "      ;;\n";
  }
  // The script works in two ways: loaded by zsh as an autoloaded function it runs the completion
  // at once, and sourced by hand it registers _qelm-edit for the command.
  out << "  esac\n"
         "  return ret\n"
         "}\n"
         "\n"
         "if [[ $zsh_eval_context[-1] == loadautofunc ]]; then\n"
         "  _qelm-edit \"$@\"\n"
         "else\n"
         "  compdef _qelm-edit qelm-edit\n"
         "fi\n";
}

// The topics, one a line: what the completion offers for a TOPIC and shows beside it.
int WriteTopics(Output& out, Output& err) {
  std::vector<bank::CatalogueEntry> entries;
  // The code is an errno value, 0 for success. The scripts discard standard error, so a folder
  // without a bank makes the shell offer no topics and shows no message at the prompt.
  if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
    ReportFile(err, bank::kTopicDirectory, ErrnoText(code));
    return kFailure;
  }
  for (const bank::CatalogueEntry& e : entries) {
    // A file name that would split its line is left out; a name shows its control bytes as
    // the screens do, as other characters.
    if (e.file.find_first_of("\t\n") != std::string::npos) continue;
    // '-' fills the place of a missing number because the shells' read treats TAB as white space:
    // an empty first field would be dropped and the file taken for the number. An empty name does
    // no harm, as it stands last. Names are kept in code page 866 and are converted to UTF-8 for
    // the shell.
    out << (e.number > 0 ? std::to_string(e.number) : "-") << '\t' << e.file << '\t'
        << (e.topic ? cp866::ToUtf8(e.name) : "") << '\n';
  }
  return kSuccess;
}

}  // namespace

int CompleteCommand(const Arguments& args, Output& out, Output& err) {
  // No operand, or more than one, becomes "" and so reaches the usage error below together with
  // unknown words. A write error of the scripts is not looked for here; RunCommandLine flushes out
  // and tests it after the command returns.
  const std::string what = args.operands.size() == 1 ? args.operands.front() : "";
  if (what == "bash") {
    WriteBash(out);
  } else if (what == "zsh") {
    WriteZsh(out);
  } else if (what == "topics") {
    return WriteTopics(out, err);
  } else {
    return UsageError(err, "__complete", "__complete takes bash, zsh or topics");
  }
  return kSuccess;
}

}  // namespace qelm::cli
