// Deleting questions: a topic's questions one per page, the one shown deleted on request.
#pragma once

#include <string_view>

#include "bank/topic_files.h"
#include "console/textfile.h"

namespace qelm::bank {

// The screen: the user picks a topic by its number, then goes through its questions one per
// page and deletes the one on the page, goes on to the next, or leaves. A deletion is made at
// once, with no question and no notice. Returns when the user leaves or the topic has no
// question left to show; any file failure stops the program.
void DeleteQuestions();

// Deletes question p (p >= 1, counted in the topic file as it now stands) from the topic file of
// that name, which `topic` holds open for reading. The question is the three lines that follow
// the header line and the 3 * (p - 1) lines of the questions before it, whatever they hold.
// When the file is shorter, so that no line would go, nothing is written: neither the topic,
// which keeps its bytes, nor "Mirzot", which keeps the copy made by the last deletion that
// removed something.
//
// The topic is rewritten all or nothing (platform/rewrite.h): the new topic is written to a new
// hidden file beside the topic file, flushed to the disk and renamed over it, and the folder is
// flushed, so that the topic file is at every moment either the whole old topic or the whole
// new one. A topic that is a symbolic link stays one: the file it names gets the new content.
// The new file keeps the topic's permission bits, owner and group. The scratch file "Mirzot"
// in the current directory receives a line-by-line copy of the topic (bank/scratch_file.h:
// every line ended by CR LF), made anew the same way with the topic's permission bits, and is
// left on disk. A topic
// that is no regular file, has several hard links or may not be written stops the program with
// access denied before either file is written; any other failure stops it too, and the new
// files are removed first. Both new files are written in full before either takes its name, the
// topic first, so that a topic that cannot be written leaves "Mirzot" as it was. What writers
// killed part way left behind is removed when the lock is taken.
//
// The whole deletion holds the bank's write lock (bank/write_lock.h). With `seen`, the state of
// the topic file when the page was read, a topic that is no longer in that state (another writer
// replaced or changed it since) is left as it is, and nothing is written: false. The question
// deleted is then always the one that was shown.
//
// On return `topic` is open for reading again, past its header line and the first p - 1
// questions: at the question that followed the deleted one (or, after false, at the question
// that now holds position p), or at the end of the file.
bool RemoveQuestion(console::TextFile& topic, std::string_view fileName, int p,
                    const TopicFileState* seen = nullptr);

}  // namespace qelm::bank
