// All-or-nothing rewrites of a file: the new content goes to a new file beside the old one,
// which takes the old one's place by a rename only once it is whole, so that the file's name
// stands at every moment for the whole old content or the whole new one. The same careful way
// makes a file anew where nothing (or only a symbolic link) stands at its name yet.
//
// Nothing here stops the program or writes a message: every function returns 0 or an errno
// (or one of the refusals fsys::kNotRegularFile and fsys::kSeveralLinks), and a Rewrite tells
// which step failed and on which file. Every file-system call goes through platform/fsys.
//
// The new file is named ".<name>.<12 letters and digits>.tmp" in the folder of the file it
// replaces: hidden, never ending in the name of a topic file, never guessed beforehand. It is
// made exclusively (O_CREAT | O_EXCL | O_NOFOLLOW), so nothing already at its name is followed
// or reused. A program killed part way leaves it behind; RemoveRewriteLeftovers removes such
// files of a given file.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::platform {

// The steps of a rewrite, for telling where one failed.
enum class RewriteStep : std::uint8_t {
  None,
  Resolve,         // looking up the file and the symbolic links that lead to it (lstat, readlink)
  OpenFolder,      // opening the folder that the new file is made in
  Check,           // the old file: a regular file with one link that the user may write
  Create,          // making the new file in the folder
  Attributes,      // giving it its permission bits, owner and group
  Write,           // writing the new content
  Sync,            // the new content to the disk
  Close,           // closing the new file
  Rename,          // the new file taking the old name
  SyncFolder,      // the folder to the disk, so that the new name survives a power loss
  RemoveTempName,  // (CommitNewFileAs, put in place by a hard link) the new file's own name
  CloseFolder,     // closing the folder
  ListFolder,      // listing the folder for leftovers (opening, reading or closing the listing)
};

// A few words for a step, to build a message with ("creating the new file").
std::string_view StepText(RewriteStep step);

struct RewriteFailure {
  int err = 0;  // 0: no failure
  RewriteStep step = RewriteStep::None;
  // What the failed step worked on: the file or link looked up (Resolve), the folder (OpenFolder,
  // Create, SyncFolder, CloseFolder, ListFolder), else the file whose content is replaced.
  std::string path;
};

// Whether the commit waits until the new content and the new name are on the disk.
enum class Durability : std::uint8_t { Synced, Unsynced };

// One rewrite under way. Plain data: the functions below fill and use it. A Rewrite that goes
// out of scope before its commit is aborted: the new file is removed.
struct Rewrite {
  int fd = -1;         // the new file, open for writing (see FlushRewrite before writing to it)
  std::string target;  // the file whose content is replaced, symbolic links resolved
  mode_t mode = 0;     // the permission bits the new file gets (the old file's, by BeginRewrite)
  RewriteFailure failure;  // the first failure; once set, every further call returns its err

  // The working parts.
  int folderFd = -1;     // the folder of target
  std::string folder;    // its path ("." for the current folder)
  std::string name;      // target's name in the folder
  std::string tempName;  // the new file's name in the folder while it stands there
  Durability durability = Durability::Synced;
  std::vector<char> buffer;  // output waiting to be written
  std::size_t pending = 0;   // bytes waiting in buffer

  Rewrite() = default;
  Rewrite(const Rewrite&) = delete;
  Rewrite& operator=(const Rewrite&) = delete;
  ~Rewrite();  // AbortRewrite
};

// Starts replacing the content of an existing file. A symbolic link at path is followed to the
// file it finally names (links to links too): the links stay as they are, and the new file is
// made beside that file and renamed over it. Refused, before anything is made:
// - a file that is not a regular file: EISDIR for a directory, fsys::kNotRegularFile for
//   anything else (a FIFO, socket or device is never opened, so nothing can block);
// - a file with more than one hard link (the other names would keep the old content):
//   fsys::kSeveralLinks;
// - a file the user may not write (it is opened for writing, without truncating, to see):
//   EACCES, EPERM, EROFS... as the system says.
// The new file gets the old one's permission bits, and its owner and group where the system
// allows it (where it does not, the set-user-ID and set-group-ID bits are dropped).
// A missing file gives ENOENT.
int BeginRewrite(Rewrite& r, std::string_view path, Durability durability = Durability::Synced);

// Starts making a file anew at path, with the permission bits `mode` (the process's umask does
// not apply), owner and group those of the process. Whatever stands at path is not followed
// and stays untouched until the commit renames the new file over it: nothing, a regular file,
// or a symbolic link (the link is replaced, its target left alone). A directory there is
// refused with EISDIR, anything else that is no regular file with fsys::kNotRegularFile.
int BeginNewFile(Rewrite& r, std::string_view path, mode_t mode,
                 Durability durability = Durability::Synced);

// Starts making a new file in a folder, to be put in place by CommitNewFileAs under a name found
// only then, with the permission bits `mode` (the umask does not apply). Its hidden name while
// it is written is made from `name`, the first name it is to try: a rewrite of the file of that
// name removes it when left behind. Nothing that stands at any name is looked at.
int BeginNewFileIn(Rewrite& r, std::string_view folder, std::string_view name, mode_t mode,
                   Durability durability = Durability::Synced);

// Adds bytes to the new content. Output is buffered; large pieces go out directly.
int WriteRewrite(Rewrite& r, std::string_view bytes);
// Writes out what is buffered, for a caller that goes on writing to r.fd itself.
int FlushRewrite(Rewrite& r);

// Finishes the new content without putting it in place: writes out what is buffered, (Synced)
// flushes the new file to the disk and closes it. The new content then stands whole under its
// hidden name until CommitRewrite (or CommitNewFileAs) puts it in place, or the rewrite is
// aborted; so two files can both be written in full before either takes its name. After a
// failure the new file is removed and the target is as it was.
int FinishRewriteContent(Rewrite& r);

// Puts the new content in place: writes out what is buffered, then (Synced) flushes the new file
// to the disk, closes it, renames it over the target, and (Synced) flushes the folder. After a
// failure before the rename the new file is removed and the target is as it was; a failure of
// the folder's flush or close comes after the rename, when the target already holds the new
// content. Either way the Rewrite is finished afterwards.
int CommitRewrite(Rewrite& r);

// Puts a new file begun with BeginNewFileIn (or BeginNewFile) in place under `name`, in the folder
// of its path, only where nothing stands at that name yet: nothing there is replaced, not even a
// symbolic link, whatever appeared since the begin. The first call writes out what is buffered and
// (Synced) flushes the new file to the disk and closes it; then the new file takes the name at once
// (renameat2 with RENAME_NOREPLACE; where the file system cannot do that, a hard link under the
// name and the new file's own name removed), and (Synced) the folder is flushed. A failure of the
// steps SyncFolder, CloseFolder and RemoveTempName comes after the new file took the name.
// EEXIST when the name is taken: the rewrite then goes on, its content whole under its own name,
// so that another name may be tried with a further call (or AbortRewrite). Any other result
// finishes the Rewrite as CommitRewrite does; r.target is then the path of the name tried last.
int CommitNewFileAs(Rewrite& r, std::string_view name);

// Gives the rewrite up: the new file is closed and removed (by its name in the folder; a
// symbolic link is never followed), the target is left as it was. Safe to call at any time and
// more than once; failures are ignored.
void AbortRewrite(Rewrite& r);

// BeginRewrite, WriteRewrite of the whole content, CommitRewrite; Synced.
int RewriteWholeFile(std::string_view path, std::string_view content,
                     RewriteFailure* failure = nullptr);

// Removes what rewrites of the file at path (links resolved, as BeginRewrite does) that were
// killed part way left in its folder: entries named as the new files of its rewrites are. Only
// entries that lstat shows as regular files are removed (a link of that name stays, its target
// too). An entry that cannot be looked up or removed is left: no failure. Fails only when the file
// cannot be resolved or the folder cannot be listed.
int RemoveRewriteLeftovers(std::string_view path, RewriteFailure* failure = nullptr);

// Whether entryName is named as a leftover of a rewrite of the file fileName, as
// RemoveRewriteLeftovers takes them.
bool IsRewriteLeftover(std::string_view fileName, std::string_view entryName);

// The name of the file whose rewrite a leftover's name belongs to ("101.tem" of
// ".101.tem.AbC123xYz789.tmp"), or "" for a name that is no leftover's.
std::string_view LeftoverOf(std::string_view entryName);

// Removes, in a folder, the leftovers (as RemoveRewriteLeftovers takes them) of rewrites of the
// files whose names ofFile accepts, whether those files exist or not. Only regular files are
// removed; entries that cannot be looked up or removed are left. Fails only when the folder
// cannot be listed (a missing folder has no leftovers: no failure).
int RemoveLeftoversIn(std::string_view folder,
                      const std::function<bool(std::string_view fileName)>& ofFile);

// The file that path finally names, following symbolic links at its end (at most 40).
int ResolveLinks(std::string_view path, std::string& resolved, RewriteFailure* failure = nullptr);

}  // namespace qelm::platform
