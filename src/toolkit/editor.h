// The user's own editor, run on a private file and waited for, the way tools that hand a file to
// an editor do it: the command is $VISUAL, else $EDITOR, else `editor` (the system's choice)
// when it is on the PATH, else `vi`; it runs through the shell as `sh -c '<command> "$@"'
// <command> <file>`, so that a command with arguments of its own (EDITOR="code --wait") works.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/bank_lock.h"

namespace qelm::toolkit {

// The editor command, by the order above.
std::string EditorCommand();

struct EditorRun {
  int error = 0;       // an errno when the shell could not be started at all
  int exitStatus = 0;  // the editor's exit status, when it ended by itself
  int signal = 0;      // the signal that ended it, when one did
  bool Succeeded() const { return error == 0 && signal == 0 && exitStatus == 0; }
};

// Runs the editor command on file, on the terminal and the standard files that this program
// has, and waits until it ends. While it runs, an interrupt or quit typed on the terminal is left
// to the editor (this program ignores SIGINT and SIGQUIT meanwhile, as the shell's own `system`
// does), so that the editor decides what Ctrl-C means.
EditorRun RunEditor(const std::string& command, const std::string& file);

// What a run that did not succeed gives, in words: "exit status 1", "killed by signal 9",
// "cannot be started: ...".
std::string DescribeEditorRun(const EditorRun& run);

// --- Working copies ---
// The files handed to the editor live in the user's own folder for them, "qelm-edit-<uid>" in
// $TMPDIR (else /tmp), mode 0700, where a later run finds them: one session folder each,
// "<name>-XXXXXX", which holds the file and the session's lock file ".lock", locked (an advisory
// record lock, platform/bank_lock.h) while the session runs. A session whose text is kept for
// the user is marked so and stays until the user removes it.

// The user's folder above, made when missing. A folder at that name that is a symbolic link, no
// folder, not the user's, or open to other users is refused with EACCES (another user may have
// made it to read or swap the texts). Returns 0 or an errno.
int WorkCopiesFolder(std::string& path);

// A private folder for one session, made anew in WorkCopiesFolder as "<name>-XXXXXX" with mode
// 0700. Returns 0 or an errno.
int MakePrivateFolder(std::string& path, std::string_view name = "edit");

// Takes the session's lock in its folder (its lock file made there); held while lock lives.
int LockSession(const std::string& folder, platform::BankLock& lock);

// Marks a session's text kept (a file ".kept" beside it), for good: later runs leave it and
// name it until the user removes the session's folder. Returns 0 or an errno.
int KeepSession(const std::string& folder);

// Ends a session that keeps nothing: its lock released, its folder removed with what is in it,
// and the user's folder too when nothing else is left in it.
void EndSession(const std::string& folder, platform::BankLock& lock);

// Removes the sessions of the user's folder whose run has ended (no one holds their lock), with
// what their editors left in them, except the kept ones; the files of the kept sessions whose
// name is `name` come back in kept, oldest first. Failures leave what they concern.
void TidyWorkCopies(std::string_view name, std::vector<std::string>& kept);

// Makes the file at path, which must not exist yet (a link there is not followed), with mode
// 0600, and writes bytes to it. Returns 0 or an errno; a file made part way is removed.
int WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace qelm::toolkit
