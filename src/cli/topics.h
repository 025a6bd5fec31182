// The bank as every command reaches it: the TOPIC argument, a topic file read whole, and the
// active topic from activtem. The topic directory, numbered as the screens number it, is
// bank::ReadTopicDirectory (bank/topic_directory.h). Nothing here writes a file or stops the
// program: failures come back as codes (0, an errno, or platform::fsys::kNotRegularFile).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "toolkit/output.h"

namespace qelm::cli {

// --- TOPIC ---

// A TOPIC argument and the topic file it names.
struct TopicArgument {
  std::string argument;  // as given
  std::string path;      // the topic file: "tems/NAME", or the path given
  int number = 0;        // the screens' number of the topic, when the argument was a number
};

// Whether a TOPIC is a number (decimal digits alone).
bool IsTopicNumber(std::string_view argument);
// Whether resolving a TOPIC needs the topic directory: a number, or a topic's name.
bool NeedsTopicDirectory(std::string_view argument);

// Resolves a TOPIC argument:
//   - decimal digits alone: the topic of that number as the screens number it, in entries (read
//     with bank::ReadTopicDirectory);
//   - a name ending in ".tem" without a "/": that file in tems/; when the current folder has no
//     tems/ folder, the file of that name in the current folder (so that a tool started in the
//     topic folder itself, as git runs a diff filter in a repository of topic files, finds it);
//   - anything with a "/": a path to a topic file, taken as it is;
//   - anything else: the name of a topic that the screens list (as `list` shows it), folded as
//     the same question is (bank/same_question.h: either case, ё as е, typographic marks as
//     their plain forms, runs of blanks as one), when exactly one topic has it.
// A name that no topic or several topics have, and a number that no topic has, are refused:
// false, with the reason in error (a usage error, worded for "qelm-edit: " in front; a shared
// name names the topics' files).
bool ResolveTopicArgument(std::string_view argument,
                          const std::vector<bank::CatalogueEntry>& entries, TopicArgument& topic,
                          std::string& error);

// Whether the current folder has a tems/ folder. When it has none, it is said on err, with the
// hint at -C ("qelm-edit: tems: no such folder here: ..."), for the commands that read the bank.
bool HasTopicDirectory(std::string_view command, toolkit::Output& err);

// The paths of the TOPIC arguments of a command, the topic directory read into entries when one
// of them is a number or a name, or when listed asks for it (its topics are then the paths, when
// there is no TOPIC). Returns 0, or the status of a failure reported on err: 2 for a directory that
// cannot be read, or a usage error of the command.
int ResolveTopicPaths(std::string_view command, const std::vector<std::string>& topics, bool listed,
                      std::vector<bank::CatalogueEntry>& entries, std::vector<std::string>& paths,
                      toolkit::Output& err);

// --- A topic file read whole ---

// A topic file's bytes, and the topic taken apart by position as the screens read it. The views
// point into bytes: the record is neither copied nor moved.
struct TopicContent {
  std::string bytes;          // the whole file
  std::string_view readable;  // the bytes before the first byte 26
  bank::TopicText text;       // readable taken apart: header line and records

  TopicContent() = default;
  TopicContent(const TopicContent&) = delete;
  TopicContent& operator=(const TopicContent&) = delete;
};

// Reads the file at path whole and takes it apart. Returns 0, an errno or
// platform::fsys::kNotRegularFile (topic is then empty).
int ReadTopicContent(std::string_view path, TopicContent& topic);

// --- The active topic ---

using bank::kActiveTopicFile;

struct ActiveTopic {
  int error = 0;         // 0; ENOENT when there is no activtem; another code when it is unreadable
  std::string bytes;     // the whole file
  std::string fileName;  // its first line, as the screens' reading rules give it: the topic's file
                         // name in tems/
};

// Reads activtem in the current folder.
ActiveTopic ReadActiveTopic();

// The first line of a text file's bytes as a reader takes it: up to the first CR, none from a
// byte 26 on, at most 255 characters.
std::string_view FirstLineOf(std::string_view bytes);

}  // namespace qelm::cli
