// The topic directory as the catalogue sees it: which entries are examined as possible topics,
// in which order, and the numbers the screens give the topics among them. The screens' catalogue
// and the tools number the topics by this one rule. Nothing here stops the program.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace qelm::bank {

inline constexpr std::string_view kTopicDirectory = "tems";
// The active-topic file in the current directory, beside tems/: one line, the file name in tems/
// of the topic that the quiz program puts to its users.
inline constexpr std::string_view kActiveTopicFile = "activtem";
inline constexpr std::string_view kTopicExtension = ".tem";
// The catalogue examines this many entries of the listing, topics or not, and so lists at most
// this many topics.
inline constexpr int kMaxTopics = 16;

// The topic files the program makes are named by a number from kFirstTopicNumber to
// kLastTopicNumber and ".tem": "100.tem" to "998.tem".
inline constexpr int kFirstTopicNumber = 100;
inline constexpr int kLastTopicNumber = 998;
std::string NumberedTopicFileName(int number);

// "tems/" and the file name: the path of a topic file.
std::string TopicPath(std::string_view fileName);

// The entries of a directory whose names end in ".tem" and do not start with "." (hidden), that
// are ordinary files or subdirectories (a symbolic link counts as what it names; one that names
// nothing is listed, so that opening it shows the failure), sorted by the bytes of their names.
// Returns 0 or the errno of a listing that failed; a directory that is missing, or a path that is
// no directory, lists nothing and is no failure.
int ListTopicEntries(std::string_view directory, std::vector<std::string>& names);

// One entry of the topic directory, as the catalogue sees it.
struct CatalogueEntry {
  std::string file;       // its name in the topic directory, as ListTopicEntries gives it
  int error = 0;          // reading its start failed: an errno or platform::fsys::kNotRegularFile
  bool topic = false;     // its first line is a header line
  std::string name;       // then the topic name as the screens keep it (at most 255 characters)
  bool examined = false;  // among the first kMaxTopics entries, which the screens look at
  int number = 0;         // the topic's number on the screens, from 1; 0 when they do not list it
};

// Numbers entries given in listing order, with `topic` filled in: the first kMaxTopics entries
// are examined, topics or not, and the topics among them are numbered from 1 in that order.
// Entries behind them get no number, whatever they hold.
void NumberTopics(std::vector<CatalogueEntry>& entries);

// The entries of the topic directory (tems, or another folder of topic files) in listing order,
// each with what the start of its file says, numbered as the screens number them. Only the start
// of each file is read. Returns 0, or the errno of a listing that failed (entries is then
// empty); an entry that cannot be read is no topic, with `error` saying why.
int ReadTopicDirectory(std::vector<CatalogueEntry>& entries,
                       std::string_view directory = kTopicDirectory);

// The entry with that number, or nullptr.
const CatalogueEntry* FindNumberedTopic(const std::vector<CatalogueEntry>& entries, int number);
// How many topics the screens list.
int NumberedTopicCount(const std::vector<CatalogueEntry>& entries);

// --- Where a new topic may go ---
// A new topic is made only where the screens will list it without losing one they list now:
// its file must stand among the first kMaxTopics entries of the listing with it, and the entry
// it pushes out of them, when there are kMaxTopics or more, must be no topic. The add screen and
// import keep to this one rule.

// Whether a new topic file of that name, which no entry has, keeps to the rule; entries in
// listing order, with `topic` filled in.
bool ListsNewTopic(const std::vector<CatalogueEntry>& entries, std::string_view fileName);

// The numbers from kFirstTopicNumber to kLastTopicNumber whose file names no entry has and keep
// to the rule, from the lowest.
std::vector<int> NewTopicNumbers(const std::vector<CatalogueEntry>& entries);

// The entries with a new topic's file of that name among them, in its place in listing order,
// and numbered anew.
void AddNewTopicEntry(std::vector<CatalogueEntry>& entries, std::string fileName);

}  // namespace qelm::bank
