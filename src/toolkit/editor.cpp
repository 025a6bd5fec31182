#include "toolkit/editor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "toolkit/i18n.h"
#include "toolkit/messages.h"

namespace qelm::toolkit {

namespace {

constexpr const char* kShell = "/bin/sh";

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
    std::string folder = path.substr(from, colon == std::string::npos ? colon : colon - from);
    if (folder.empty()) folder = ".";
    const std::string candidate = folder + "/" + std::string(name);
    struct stat st {};
    if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        access(candidate.c_str(), X_OK) == 0) {
      return true;
    }
    if (colon == std::string::npos) return false;
    from = colon + 1;
  }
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
  const std::string script = command + " \"$@\"";
  struct sigaction oldInterrupt {
  }, oldQuit{};
  SetAction(SIGINT, SIG_IGN, oldInterrupt);
  SetAction(SIGQUIT, SIG_IGN, oldQuit);
  const pid_t child = fork();
  if (child == 0) {
    // The editor gets the actions this program had.
    sigaction(SIGINT, &oldInterrupt, nullptr);
    sigaction(SIGQUIT, &oldQuit, nullptr);
    execl(kShell, "sh", "-c", script.c_str(), command.c_str(), file.c_str(),
          static_cast<char*>(nullptr));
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
  if (run.error != 0) return Fill(Tr("cannot be started: {0}"), {ErrnoText(run.error)});
  if (run.signal != 0) {
    const char* name = strsignal(run.signal);
    const std::string number = std::to_string(run.signal);
    return name != nullptr ? Fill(Tr("ended by signal {0} ({1})"), {number, name})
                           : Fill(Tr("ended by signal {0}"), {number});
  }
  return Fill(Tr("exit status {0}"), {std::to_string(run.exitStatus)});
}

int MakePrivateFolder(std::string& path) {
  std::string folder = Environment("TMPDIR");
  if (folder.empty()) folder = "/tmp";
  if (folder.back() != '/') folder += '/';
  std::string pattern = folder + "qelm-edit-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return errno;
  path = pattern;
  return 0;
}

int WritePrivateFile(const std::string& path, std::string_view bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return errno;
  int err = 0;
  while (err == 0 && !bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      err = n < 0 ? errno : ENOSPC;
    } else {
      bytes.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  if (close(fd) != 0 && err == 0) err = errno;
  if (err != 0) unlink(path.c_str());
  return err;
}

}  // namespace qelm::toolkit
