// The user's own editor, run on a private file and waited for, the way tools that hand a file to
// an editor do it: the command is $VISUAL, else $EDITOR, else `editor` (the system's choice)
// when it is on the PATH, else `vi`; it runs through the shell as `sh -c '<command> "$@"'
// <command> <file>`, so that a command with arguments of its own (EDITOR="code --wait") works.
#pragma once

#include <string>
#include <string_view>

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

// A private folder for files handed to the editor: made anew in $TMPDIR (else /tmp) as
// "qelm-edit-XXXXXX" with mode 0700. Returns 0 or an errno.
int MakePrivateFolder(std::string& path);

// Makes the file at path, which must not exist yet (a link there is not followed), with mode
// 0600, and writes bytes to it. Returns 0 or an errno; a file made part way is removed.
int WritePrivateFile(const std::string& path, std::string_view bytes);

}  // namespace qelm::toolkit
