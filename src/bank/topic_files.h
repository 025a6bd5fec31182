// The topic files of the question bank, as the screens read them through the console's text
// files, and the catalogue of topics. A topic file lives in the topic directory "tems" below the
// current directory; its format, and the reading rules it follows, are bank/topic_format.h's.
#pragma once

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bank/topic_directory.h"
#include "bank/topic_format.h"
#include "console/textfile.h"

namespace qelm::bank {

// --- The catalogue ---

// The topics found by the last LoadTopicCatalogue. Entries 1 to TopicCount are valid, in the
// order of their file names (ListTopicEntries of bank/topic_directory.h); entry 0 and those
// above TopicCount are empty.
// TopicFiles holds names within the topic directory, without a directory part. Entries are
// those the listing gave, topics or not, the sixteenth and beyond included, in listing order
// and numbered (their names are not kept): where a new topic may go.
struct TopicCatalogue {
  int TopicCount = 0;
  std::array<std::string, kMaxTopics + 1> TopicNames;
  std::array<std::string, kMaxTopics + 1> TopicFiles;
  std::vector<CatalogueEntry> Entries;
};

// The program's one catalogue. Only LoadTopicCatalogue and ReadTopicHeader change it.
TopicCatalogue& Catalogue();

// Empties the catalogue, then examines the first 16 entries of ListTopicEntries, in the order
// of their names (entries that are no topics count too), and lists those whose header line
// matches. True when at least one topic was found. A missing topic directory is no error. A
// topic directory that cannot be listed, and an entry that cannot be opened, read or closed
// (such as a subdirectory), stop the program.
bool LoadTopicCatalogue();

// Opens the topic file of that name and, when its first line starts with exactly "Name tem: ",
// adds it as the next catalogue entry with the rest of that line (at most 255 characters) as
// its name. Failures to open, read or close stop the program.
void ReadTopicHeader(std::string_view fileName);

// --- Writing topic files ---

// Creates the topic file of that name, which must not exist yet, and writes its header line.
// Returns false when the file cannot be created; nothing is then written, and an existing file
// of that name is left as it was. When errorCode is given it receives the reason: 0 when the
// file was created, console::io::kFileExists when the name is taken, another io code when the
// file could not be made at all (no topic directory, no permission...). A failure to write or
// close the new file removes it again and stops the program.
bool CreateTopicFile(std::string_view fileName, std::string_view topicName,
                     int* errorCode = nullptr);

// Appends one question record to the existing topic file of that name. A byte 26 within the
// file's last 128 bytes first cuts the file there, so that the record follows the readable
// text. The answers line is answer, ";", extraAnswers. Any failure stops the program.
void AppendQuestionRecord(std::string_view fileName, std::string_view question,
                          std::string_view answer, std::string_view extraAnswers);

// --- Seeing a topic change ---
// Another writer replaces a topic whole (a new file takes its name) or appends to it; a screen
// that shows a topic page by page tells so by the file's identity, size and time of change.

struct TopicFileState {
  dev_t device = 0;
  ino_t inode = 0;
  std::int64_t size = -1;
  std::int64_t changedSeconds = 0;
  long changedNanoseconds = 0;
  friend bool operator==(const TopicFileState&, const TopicFileState&) = default;
  bool SameFile(const TopicFileState& other) const {
    return device == other.device && inode == other.inode;
  }
};

// The state of the file that f has open. A failure stops the program.
TopicFileState StateOfOpenFile(const console::TextFile& f);
// The state of the topic file of that name as it stands now (links followed); a missing file
// gives a state that matches no open file's, any other failure stops the program.
TopicFileState StateOfTopicFile(std::string_view fileName);
// Opens the topic file of that name anew for reading and moves past its header line and the
// first `records` question records (three lines each), stopping early at its end.
void OpenTopicAtRecord(console::TextFile& f, std::string_view fileName, int records);

}  // namespace qelm::bank
