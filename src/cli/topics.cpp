/*
 * Turns the TOPIC arguments of a command into file paths, and reads topic files and the active
 * topic's file into memory. ResolveTopicPaths first asks NeedsTopicDirectory about the arguments,
 * reads the directory at most once, and only then has ResolveTopicArgument look each one up in
 * those entries. That order matters: a number or name looked up in unread entries would be refused
 * as unknown. Reading goes through ReadableText, so that what stands behind the end mark never
 * reaches the parser.
 */
#include "cli/topics.h"

#include <sys/stat.h>

#include <algorithm>

#include "bank/same_question.h"
#include "cli/commands.h"
#include "platform/cp866.h"
#include "platform/text_lines.h"
#include "platform/whole_file.h"
#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::cli {

namespace {

bool EndsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

bool IsDirectory(std::string_view path) {
  struct stat st {};
  // stat follows symbolic links, so a link to a folder counts as one; a failure of any kind reads
  // as no folder.
  return stat(std::string(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

int ResolveTopicPaths(std::string_view command, const std::vector<std::string>& topics, bool listed,
                      std::vector<bank::CatalogueEntry>& entries, std::vector<std::string>& paths,
                      toolkit::Output& err) {
  bool needEntries = listed;
  // Arguments that are all paths or .tem names leave the directory unread, so they work where
  // tems/ is missing.
  for (const std::string& topic : topics) needEntries = needEntries || NeedsTopicDirectory(topic);
  if (needEntries) {
    if (const int code = bank::ReadTopicDirectory(entries); code != 0) {
      toolkit::ReportFile(err, bank::kTopicDirectory, toolkit::ErrnoText(code));
      return toolkit::kFailure;
    }
  }
  // Listed topics stand in only when no TOPIC was given; entries without a positive number are
  // left out.
  if (listed && topics.empty()) {
    for (const bank::CatalogueEntry& entry : entries) {
      if (entry.number > 0) paths.push_back(bank::TopicPath(entry.file));
    }
  }
  std::string error;
  for (const std::string& argument : topics) {
    TopicArgument topic;
    // The first bad argument ends the work with earlier paths already appended, so paths counts
    // only when 0 is returned.
    if (!ResolveTopicArgument(argument, entries, topic, error)) {
      return UsageError(err, command, error);
    }
    paths.push_back(topic.path);
  }
  return 0;
}

bool HasTopicDirectory(std::string_view command, toolkit::Output& err) {
  if (IsDirectory(bank::kTopicDirectory)) return true;
  toolkit::ReportFile(err, bank::kTopicDirectory,
                      Fill(Tr("no such folder here: this is not the bank's folder (run "
                              "'qelm-edit -C DIR {0}' for the bank in DIR)"),
                           {command}));
  return false;
}

bool IsTopicNumber(std::string_view argument) {
  if (argument.empty()) return false;
  for (const char c : argument) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Must agree with the order of cases in ResolveTopicArgument: "12" and "Physics" need the entries,
// "12.tem" and "./12" do not.
bool NeedsTopicDirectory(std::string_view argument) {
  return IsTopicNumber(argument) || (argument.find('/') == std::string_view::npos &&
                                     !EndsWith(argument, bank::kTopicExtension));
}

bool ResolveTopicArgument(std::string_view argument,
                          const std::vector<bank::CatalogueEntry>& entries, TopicArgument& topic,
                          std::string& error) {
  topic = TopicArgument{std::string(argument), {}, 0};
  if (IsTopicNumber(argument)) {
    int number = 0;  // past any topic's number, counting stops
    // The cap is applied at every digit, so a long run of digits cannot overflow the int; leading
    // zeros drop out, "02" giving 2.
    for (const char c : argument) number = std::min(number * 10 + (c - '0'), bank::kMaxTopics + 1);
    const int count = bank::NumberedTopicCount(entries);
    const bank::CatalogueEntry* entry = bank::FindNumberedTopic(entries, number);
    if (entry == nullptr) {
      error = count == 0 ? Fill(Tr("topic {0}: there are no topics in tems/"), {argument})
                         : Fill(Tr("topic {0}: no topic has that number (the screens number the "
                                   "topics 1 to {1})"),
                                {argument, std::to_string(count)});
      return false;
    }
    topic.number = number;
    topic.path = bank::TopicPath(entry->file);
    return true;
  }
  if (argument.find('/') != std::string_view::npos) {
    topic.path = argument;
    return true;
  }
  if (EndsWith(argument, bank::kTopicExtension)) {
    // The file itself is not looked for here: a missing one shows only when it is read.
    topic.path =
        IsDirectory(bank::kTopicDirectory) ? bank::TopicPath(argument) : std::string(argument);
    return true;
  }
  // A topic's name, as the screens list it.
  const cp866::EncodedText encoded = cp866::EncodeText(argument);
  const std::string wanted = bank::FoldText(encoded.bytes);
  std::vector<const bank::CatalogueEntry*> named;
  // A name that folds to nothing or does not encode without problems matches no topic, rather than
  // one that merely looks alike after conversion.
  if (!wanted.empty() && encoded.problems.empty()) {
    for (const bank::CatalogueEntry& e : entries) {
      if (e.number > 0 && bank::FoldText(e.name) == wanted) named.push_back(&e);
    }
  }
  if (named.size() == 1) {
    topic.number = named[0]->number;
    topic.path = bank::TopicPath(named[0]->file);
    return true;
  }
  if (named.size() > 1) {
    std::string list = bank::TopicPath(named[0]->file);
    for (std::size_t k = 1; k < named.size(); ++k) {
      const std::string file = bank::TopicPath(named[k]->file);
      // TRANSLATORS: the last two of a list of files: "tems/1.tem, tems/2.tem and tems/3.tem".
      list = k + 1 == named.size() ? Fill(Tr("{0} and {1}"), {list, file}) : list + ", " + file;
    }
    error = Fill(TrN("'{0}' names {1} topic: {2}; give its number or its file",
                     "'{0}' names {1} topics: {2}; give its number or its file", named.size()),
                 {argument, std::to_string(named.size()), list});
    return false;
  }
  error = Fill(Tr("'{0}' is not a TOPIC: give a topic's number, its name as list "
                  "shows it, a file name ending in .tem, or a path with a '/'"),
               {argument});
  return false;
}

int ReadTopicContent(std::string_view path, TopicContent& topic) {
  const int code = platform::ReadWholeFile(path, topic.bytes);
  // Taken apart after a failed read too, so that no view from an earlier use is left pointing into
  // replaced bytes.
  topic.readable = text::ReadableText(topic.bytes);
  topic.text = bank::ReadTopicText(topic.readable);
  return code;
}

ActiveTopic ReadActiveTopic() {
  ActiveTopic active;
  active.error = platform::ReadWholeFile(kActiveTopicFile, active.bytes);
  // The view into active.bytes is copied into a string here, so it does not depend on where bytes
  // lives after the return.
  active.fileName = FirstLineOf(active.bytes);
  return active;
}

std::string_view FirstLineOf(std::string_view bytes) {
  const std::string_view text = text::ReadableText(bytes);
  return text::KeptText(text.substr(0, text::LineTextEnd(text, 0)));
}

}  // namespace qelm::cli
