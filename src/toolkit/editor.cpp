/*
 * Runs the user's editor as a child process and looks after the private folders its files live in.
 * A session folder is made first, then locked, and only then is it safe from another run's
 * tidying; it ends either marked as kept or removed. The marker and lock files inside the folder
 * are the only state that separate runs share, and TidyWorkCopies decides from them what to
 * delete. Functions that return int give 0 or an errno, and set their path argument only on
 * success.
 */
#include "toolkit/editor.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::toolkit {

namespace {

constexpr const char* kShell = "/bin/sh";

// Unset and empty variables look the same to callers, so an empty VISUAL falls through to EDITOR
// and an empty TMPDIR to /tmp.
std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

// Whether an executable file of that name stands in a folder of $PATH.
bool OnPath(std::string_view name) {
  std::string path = Environment("PATH");
  if (path.empty()) path = "/usr/local/bin:/usr/bin:/bin";
  std::size_t from = 0;
  for (;;) {
    const std::size_t colon = path.find(':', from);
    // With no colon left, npos serves as the length and takes the rest. For "/usr/bin:/bin" the
    // first colon is at 8, giving "/usr/bin"; the search then resumes at 9 and gives "/bin".
    std::string folder = path.substr(from, colon == std::string::npos ? colon : colon - from);
    // An empty entry in PATH stands for the current folder.
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(name);
    struct stat st {};
    // The file type matters because X_OK also succeeds on a folder that can be searched.
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
}

// The lock file of a session, and the file that marks a session kept.
constexpr std::string_view kSessionLock = ".lock";
constexpr std::string_view kKeptMarker = ".kept";

// Removes a session folder and the regular files in it (the text, the lock file, what an editor
// left beside the text), never following a link.
void RemoveSession(const std::string& session) {
  DIR* dir = opendir(session.c_str());
  if (dir == nullptr) return;
  // Names are collected first, so that nothing is unlinked while the folder is still being read.
  std::vector<std::string> files;
  for (const dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry != "." && entry != "..") files.push_back(session + "/" + entry);
  }
  closedir(dir);
  for (const std::string& file : files) {
    struct stat st {};
    // lstat looks at a link itself, so the link is removed and its target stays. Subfolders are
    // skipped, and the rmdir below then fails and leaves the session folder in place.
    if (lstat(file.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) unlink(file.c_str());
  }
  rmdir(session.c_str());
}

// Sets a signal's action, keeping the one it had in old.
void SetAction(int sig, void (*handler)(int), struct sigaction& old) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  sigaction(sig, &action, &old);
}

}  // namespace

std::string EditorCommand() {
  for (const char* name : {"VISUAL", "EDITOR"}) {
    std::string command = Environment(name);
    if (!command.empty()) return command;
  }
  return OnPath("editor") ? "editor" : "vi";
}

EditorRun RunEditor(const std::string& command, const std::string& file) {
  EditorRun run;
  // The command stays unquoted so that the shell splits off its arguments, while "$@" passes the
  // file name as one word even if it holds spaces.
  const std::string script = command + " \"$@\"";
  struct sigaction oldInterrupt {
  }, oldQuit{};
  // Ignored before the fork, so that no Ctrl-C can end this program once the editor runs. The
  // child has to restore the old actions itself, because ignored signals stay ignored across exec.
  SetAction(SIGINT, SIG_IGN, oldInterrupt);
  SetAction(SIGQUIT, SIG_IGN, oldQuit);
  const pid_t child = fork();
  if (child == 0) {
    // The editor gets the actions this program had.
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    execl(kShell, "sh", "-c", script.c_str(), command.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
    // Reached only if exec fails. The parent sees this as exit status 127, not as an error, and
    // _exit keeps the child from flushing output buffers copied from the parent.
    _exit(127);
  }
  if (child < 0) {
    run.error = errno;
  } else {
    int status = 0;
    pid_t done = 0;
    do {
      done = waitpid(child, &status, 0);
    } while (done < 0 && errno == EINTR);
    if (done < 0) {
      run.error = errno;
    } else if (WIFSIGNALED(status)) {
      run.signal = WTERMSIG(status);
    } else {
      run.exitStatus = WEXITSTATUS(status);
    }
  }
  sigaction(SIGINT, &oldInterrupt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  return run;
}

std::string DescribeEditorRun(const EditorRun& run) {
  // Error and signal go first, because exitStatus is still 0 when either of them is set.
  if (run.error != 0) return Fill(Tr("cannot be started: {0}"), {ErrnoText(run.error)});
  if (run.signal != 0) {
    const char* name = strsignal(run.signal);
    const std::string number = std::to_string(run.signal);
    return name != nullptr ? Fill(Tr("ended by signal {0} ({1})"), {number, name})
                           : Fill(Tr("ended by signal {0}"), {number});
  }
  return Fill(Tr("exit status {0}"), {std::to_string(run.exitStatus)});
}

int WorkCopiesFolder(std::string& path) {
  std::string folder = Environment("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  folder += "qelm-edit-" + std::to_string(static_cast<unsigned long>(geteuid()));
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return errno;
  struct stat st {};
  if (lstat(folder.c_str(), &st) != 0) return errno;
  // An existing folder passes mkdir, so it is judged here. Any group or other permission bit
  // refuses it: 0755 & 077 is 055, while 0700 & 077 is 0.
  if (!S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 077) != 0) return EACCES;
  path = folder;
  return 0;
}

int MakePrivateFolder(std::string& path, std::string_view name) {
  std::string folder;
  if (const int err = WorkCopiesFolder(folder)) return err;
  std::string pattern = folder + "/" + std::string(name) + "-XXXXXX";
  // mkdtemp replaces the X's in place, so pattern holds the real folder name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) return errno;
  path = pattern;
  return 0;
}

int LockSession(const std::string& folder, platform::BankLock& lock) {
  return platform::LockBank(lock, folder + "/" + std::string(kSessionLock), folder, 0);
}

int KeepSession(const std::string& folder) {
  const std::string marker = folder + "/" + std::string(kKeptMarker);
  // The marker stays empty, since only its existence and time are used. Without O_EXCL, marking a
  // session twice succeeds.
  const int fd = open(marker.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  return close(fd) == 0 ? 0 : errno;
}

void EndSession(const std::string& folder, platform::BankLock& lock) {
  lock.Release();
  RemoveSession(folder);
  // The user's folder goes too once it holds nothing more.
  const std::size_t slash = folder.rfind('/');
  if (slash != std::string::npos && slash > 0) rmdir(folder.substr(0, slash).c_str());
}

void TidyWorkCopies(std::string_view name, std::vector<std::string>& kept) {
  std::string folder;
  if (WorkCopiesFolder(folder) != 0) return;
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  std::vector<std::pair<long long, std::string>> keptFound;
  const std::string prefix = std::string(name) + "-";
  for (const dirent* e = readdir(dir); e != nullptr; e = readdir(dir)) {
    const std::string entry = e->d_name;
    if (entry == "." || entry == "..") continue;
    const std::string session = folder + "/" + entry;
    struct stat st {};
    if (lstat(session.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
    const std::string marker = session + "/" + std::string(kKeptMarker);
    // The marker is checked before the lock, so a kept session survives although its run has
    // ended. This call also refills st, so the time used for sorting is that of the marker.
    if (lstat(marker.c_str(), &st) == 0) {
      if (entry.rfind(prefix, 0) == 0) {
        const std::string text = session + "/" + std::string(name) + ".txt";
        keptFound.emplace_back(static_cast<long long>(st.st_mtime), text);
      }
      continue;
    }
    const std::string lockFile = session + "/" + std::string(kSessionLock);
    if (lstat(lockFile.c_str(), &st) != 0) {
      rmdir(session.c_str());  // killed before its lock was made: empty, or left alone
      continue;
    }
    platform::BankLock probe;
    // The probe lives to the end of this pass, so the lock is held while the session is removed.
    if (LockSession(session, probe) != 0) continue;  // its run goes on
    RemoveSession(session);
  }
  closedir(dir);
  // Pairs compare by time first, then by path, which settles sessions marked within the same
  // second.
  std::sort(keptFound.begin(), keptFound.end());
  for (auto& [time, text] : keptFound) kept.push_back(std::move(text));
}

int WritePrivateFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  while (err == 0 && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write of 0 bytes sets no errno, so it is reported as a full disk instead of looping
      // forever.
      err = n < 0 ? errno : ENOSPC;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (close(fd) != 0 && err == 0) err = errno;
  // Only a file created above gets here; if the path already existed, open failed and that file is
  // left untouched.
  if (err != 0) unlink(path.c_str());
  return err;
}

}  // namespace qelm::toolkit
