// Several writers on one bank at once, as users run them: real processes of the program (the
// commands, and the screens in a pseudo-terminal) beside each other and beside a holder of the
// bank's lock. What one writer reported as done is never lost, a writer that finds the bank
// locked waits (and gives up, naming the lock file, when the wait is over), and what a writer
// killed part way left is removed by the next one.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/e2e_fixture.h"
#include "platform/bank_lock.h"
#include "platform/cp866.h"

namespace qelm::e2e {
namespace {

namespace fs = std::filesystem;

std::string Cp(std::string_view utf8) {
  return cp866::FromUtf8(std::string(utf8));
}

std::string Header(std::string_view name) {
  return "Name tem: " + Cp(name) + "\r\n";
}

std::string Record(const std::string& question, const std::string& answers) {
  return "@New Vopros@\r\n" + Cp(question) + "\r\n" + Cp(answers) + "\r\n";
}

// A topic of n questions; in UTF-8, as an editor may save one, when utf8.
std::string Topic(std::string_view name, int n, bool utf8 = false) {
  const auto text = [utf8](std::string_view s) { return utf8 ? std::string(s) : Cp(s); };
  std::string t = "Name tem: " + text(name) + "\r\n";
  for (int k = 1; k <= n; ++k) {
    t += "@New Vopros@\r\n" + text("Вопрос " + std::to_string(k) + " темы?") + "\r\n" +
         text("ответ " + std::to_string(k) + ";") + "\r\n";
  }
  return t;
}

// A GIFT file of n short-answer questions, each named by tag, for the category given.
std::string Gift(const std::string& category, const std::string& tag, int n) {
  std::string g = category.empty() ? "" : "$CATEGORY: $course$/" + category + "\n\n";
  for (int k = 1; k <= n; ++k) {
    g += "Вопрос " + tag + " " + std::to_string(k) + "?{=ответ" + std::to_string(k) + "}\n\n";
  }
  return g;
}

std::size_t Count(const std::string& bytes, const std::string& what) {
  std::size_t n = 0;
  for (std::size_t at = bytes.find(what); at != std::string::npos; at = bytes.find(what, at + 1)) {
    ++n;
  }
  return n;
}

std::size_t Questions(const std::string& topic) {
  return Count(topic, "@New Vopros@\r\n");
}

// A command of the program running in its own process, its output in files beside the bank.
struct Command {
  pid_t pid = -1;
  std::string out, err;  // the files
};

struct Finished {
  int status = -1;  // the exit status; -1 when a signal ended it
  std::string out, err;
};

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

class WritersE2E : public EditorTest {
 protected:
  void SetUp() override {
    EditorTest::SetUp();
    std::string pattern = (fs::temp_directory_path() / "qelm-e2e-runs-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    runs_ = pattern;
    fs::create_directory(WorkDir() + "/tems");
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(runs_, ignored);
    EditorTest::TearDown();
  }

  // Starts the program with args in the bank, in a process group of its own, with env added.
  // Its standard input is /dev/null, or input when given.
  Command Start(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                int input = -1) {
    Command c;
    const std::string name = runs_ + "/" + std::to_string(++started_);
    c.out = name + ".out";
    c.err = name + ".err";
    std::vector<std::string> argv = {QELM_EDIT_BINARY};
    argv.insert(argv.end(), args.begin(), args.end());
    c.pid = fork();
    if (c.pid == 0) {
      const int null = input >= 0 ? input : open("/dev/null", O_RDONLY);
      const int out = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int err = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      if (null < 0 || out < 0 || err < 0 || chdir(WorkDir().c_str()) != 0) _exit(120);
      dup2(null, 0);
      dup2(out, 1);
      dup2(err, 2);
      setsid();  // a process group of its own, and no terminal: nothing to ask on
      for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> v;
      for (std::string& a : argv) v.push_back(a.data());
      v.push_back(nullptr);
      execv(v[0], v.data());
      _exit(127);
    }
    return c;
  }

  static Finished Wait(const Command& c) {
    Finished f;
    int status = 0;
    if (waitpid(c.pid, &status, 0) == c.pid && WIFEXITED(status)) f.status = WEXITSTATUS(status);
    f.out = Slurp(c.out);
    f.err = Slurp(c.err);
    return f;
  }

  Finished RunToEnd(const std::vector<std::string>& args,
                    const std::vector<std::string>& env = {}) {
    return Wait(Start(args, env));
  }

  // Waits until the condition holds, at most 20 s.
  static bool Eventually(const std::function<bool()>& condition) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!condition()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
  }

  // Holds the bank's lock as another writer would.
  void HoldLock(platform::BankLock& lock) {
    ASSERT_EQ(platform::LockBank(lock, WorkDir() + "/.qelm-lock", WorkDir() + "/tems", 0), 0);
  }

  // The topic files of tems/ (hidden files left out).
  std::vector<std::string> TopicFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(WorkDir() + "/tems")) {
      const std::string name = e.path().filename().string();
      if (name.front() != '.') names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  // The hidden files that writers leave while they write: in tems/ and beside Mirzot.
  std::vector<std::string> TemporaryFiles() const {
    std::vector<std::string> found;
    for (const std::string& folder : {WorkDir() + "/tems", WorkDir()}) {
      for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.front() == '.' && name.ends_with(".tmp")) found.push_back(name);
      }
    }
    return found;
  }

  std::string runs_;
  int started_ = 0;
};

// Two imports into one topic of 20,000 questions at the same moment, round after round: both
// report their questions added, and the topic holds them all.
TEST_F(WritersE2E, ImportBesideImport) {
  WriteFile("tems/101.tem", Topic("Механика", 20000));
  std::size_t expected = 20000;
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const std::string a = "a" + std::to_string(round), b = "b" + std::to_string(round);
    WriteFile(a + ".gift", Gift("Механика", a, 20));
    WriteFile(b + ".gift", Gift("Механика", b, 20));
    const Command first = Start({"import", a + ".gift"});
    const Command second = Start({"import", b + ".gift"});
    const Finished one = Wait(first), two = Wait(second);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    expected += 40;
    const std::string topic = ReadFile("tems/101.tem");
    EXPECT_EQ(Questions(topic), expected);
    EXPECT_EQ(Count(topic, Cp("Вопрос " + a + " ")), 20u);
    EXPECT_EQ(Count(topic, Cp("Вопрос " + b + " ")), 20u);
  }
  EXPECT_EQ(TopicFiles(), std::vector<std::string>{"101.tem"});
  EXPECT_TRUE(TemporaryFiles().empty());
}

// Two imports of one new category at once make one topic, which holds the questions of both;
// and with 15 entries in tems/, two imports that each want a new topic make 16 entries, never
// more: the one that comes second is told that the folder is full.
TEST_F(WritersE2E, NewTopicsOfImportsAtOnce) {
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const std::string name = "Новая " + std::to_string(round);
    WriteFile("a.gift", Gift(name, "a", 10));
    WriteFile("b.gift", Gift(name, "b", 10));
    const Command first = Start({"import", "a.gift"});
    const Command second = Start({"import", "b.gift"});
    const Finished one = Wait(first), two = Wait(second);
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_EQ(two.status, 0) << two.err;
    int topics = 0;
    for (const std::string& file : TopicFiles()) {
      const std::string topic = ReadFile("tems/" + file);
      if (topic.rfind(Header(name), 0) != 0) continue;
      ++topics;
      EXPECT_EQ(Questions(topic), 20u);
    }
    EXPECT_EQ(topics, 1);
  }

  fs::remove_all(WorkDir() + "/tems");
  fs::create_directory(WorkDir() + "/tems");
  for (int k = 0; k < 15; ++k) {
    WriteFile("tems/" + std::to_string(200 + k) + ".tem", Topic("Тема " + std::to_string(k), 1));
  }
  WriteFile("a.gift", Gift("Первая", "a", 3));
  WriteFile("b.gift", Gift("Вторая", "b", 3));
  const Command first = Start({"import", "a.gift"});
  const Command second = Start({"import", "b.gift"});
  const Finished one = Wait(first), two = Wait(second);
  EXPECT_EQ(TopicFiles().size(), 16u);
  EXPECT_EQ((one.status == 0) + (two.status == 0), 1) << one.err << two.err;
  EXPECT_NE((one.status == 1 ? one : two).err.find("the screens would list no new one"),
            std::string::npos);
}

// Each writing command waits while another writer holds the lock: it says so once, writes
// nothing meanwhile, and does its work once the lock is free. With a short wait it gives up,
// names the lock file and changes nothing (status 2).
TEST_F(WritersE2E, CommandsWaitForTheLock) {
  const std::string topic = Topic("Механика", 3);
  const std::string mirzot = Topic("Механика", 2);
  WriteFile("more.gift", Gift("Механика", "m", 2));
  WriteFile("mend.sh", "touch editor-ran; sed -i 's/Вопрос 1 темы/Вопрос один темы/' \"$1\"\n");
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::function<bool(const std::string& topic)> done;
    std::string start;  // the topic before; the common one when empty
  };
  const Case cases[] = {
      {"import",
       {"import", "more.gift"},
       [](const std::string& t) { return Questions(t) == 5; },
       ""},
      {"edit",
       {"edit", "1"},
       [](const std::string& t) { return t.find(Cp("Вопрос один темы")) != std::string::npos; },
       ""},
      {"restore", {"restore", "--yes"}, [](const std::string& t) { return Questions(t) == 2; }, ""},
      {"active",
       {"active", "1"},
       [&](const std::string&) { return Slurp(WorkDir() + "/activtem") == "101.tem\r\n"; },
       ""},
      {"convert",
       {"convert", "tems/101.tem"},
       [&](const std::string& t) { return t == topic; },
       Topic("Механика", 3, true)},
  };
  const std::string editor = "VISUAL=sh " + WorkDir() + "/mend.sh";
  const std::string tmpdir = "TMPDIR=" + runs_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string start = c.start.empty() ? topic : c.start;
    WriteFile("tems/101.tem", start);
    WriteFile("Mirzot", mirzot);
    fs::remove(WorkDir() + "/editor-ran");
    fs::remove(WorkDir() + "/activtem");
    {
      platform::BankLock lock;
      HoldLock(lock);
      const Finished gaveUp = RunToEnd(c.args, {editor, tmpdir, "QELM_LOCK_TIMEOUT=0.3"});
      EXPECT_EQ(gaveUp.status, 2) << gaveUp.err;
      EXPECT_EQ(Count(gaveUp.err, "waiting for another writer of the bank"), 1u) << gaveUp.err;
      EXPECT_NE(gaveUp.err.find("qelm-edit: .qelm-lock: another writer holds the bank's lock; "
                                "gave up after 0.3 s\n"),
                std::string::npos)
          << gaveUp.err;
      EXPECT_EQ(ReadFile("tems/101.tem"), start);
      EXPECT_EQ(ReadFile("Mirzot"), mirzot);

      const Command waiting = Start(c.args, {editor, tmpdir});
      ASSERT_TRUE(
          Eventually([&] { return Slurp(waiting.err).find("waiting for") != std::string::npos; }));
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      EXPECT_EQ(ReadFile("tems/101.tem"), start);  // nothing written while the lock is held
      EXPECT_EQ(ReadFile("Mirzot"), mirzot);
      EXPECT_FALSE(fs::exists(WorkDir() + "/activtem"));
      if (std::string(c.name) == "edit") {
        EXPECT_TRUE(fs::exists(WorkDir() + "/editor-ran"));  // the editor ran, unlocked
      }
      lock.Release();
      const Finished done = Wait(waiting);
      EXPECT_EQ(done.status, 0) << done.err;
      EXPECT_TRUE(c.done(ReadFile("tems/101.tem")));
    }
  }
}

// An edit saves while imports run beside it, round after round: the imports' questions are
// never lost, and an edit reported saved has its change in the topic. The editor starts an
// import just before it ends, so that the edit's save and the import meet.
TEST_F(WritersE2E, EditBesideImport) {
  WriteFile("tems/101.tem", Topic("Механика", 20000));
  for (int round = 1; round <= 4; ++round) {
    SCOPED_TRACE(round);
    const std::string tag = "i" + std::to_string(round);
    WriteFile(tag + ".gift", Gift("Механика", tag, 20));
    // The import starts a little later round by round, to meet the save at its every step.
    const std::string delay = "0.0" + std::to_string(round * 2);
    WriteFile("edit.sh", "(sleep " + delay + "; \"" + QELM_EDIT_BINARY + "\" import " + tag +
                             ".gift > /dev/null 2>&1) &\n"
                             "sed -i 's/^Вопрос " +
                             std::to_string(round) + " темы?$/Вопрос семь " + tag + "?/' \"$1\"\n");
    const Finished edit =
        RunToEnd({"edit", "1"}, {"VISUAL=sh " + WorkDir() + "/edit.sh", "TMPDIR=" + runs_});
    // The import in the background ends by itself soon after.
    ASSERT_TRUE(Eventually([&] {
      return Count(ReadFile("tems/101.tem"), Cp("Вопрос " + tag + " ")) == 20;
    })) << edit.err;
    const std::string topic = ReadFile("tems/101.tem");
    if (edit.status == 0) {
      EXPECT_NE(topic.find(Cp("Вопрос семь " + tag + "?")), std::string::npos);
    } else {
      EXPECT_EQ(edit.status, 1) << edit.err;
      EXPECT_NE(edit.err.find("changed on disk while the editor was open"), std::string::npos)
          << edit.err;
    }
  }
}

// A restore and an import at once: the import's questions end in the topic, or (when the restore
// came after it and swapped them out, as it said) in Mirzot, never nowhere; a restore reported
// done put Mirzot's content in the topic.
TEST_F(WritersE2E, RestoreBesideImport) {
  for (int round = 1; round <= 6; ++round) {
    SCOPED_TRACE(round);
    const std::string before = Topic("Механика", 3000);
    WriteFile("tems/101.tem", before);
    WriteFile("Mirzot", Topic("Механика", 2999));
    const std::string tag = "r" + std::to_string(round);
    WriteFile(tag + ".gift", Gift("Механика", tag, 20));
    const Command restore = Start({"restore", "--yes"});
    const Command import = Start({"import", tag + ".gift"});
    const Finished r = Wait(restore), i = Wait(import);
    EXPECT_EQ(i.status, 0) << i.err;
    const std::string topic = ReadFile("tems/101.tem"), mirzot = ReadFile("Mirzot");
    const std::size_t inTopic = Count(topic, Cp("Вопрос " + tag + " "));
    const std::size_t inMirzot = Count(mirzot, Cp("Вопрос " + tag + " "));
    EXPECT_EQ(inTopic + inMirzot, 20u);
    if (r.status == 0) {
      EXPECT_TRUE(Questions(topic) == 2999 || Questions(topic) == 3019) << Questions(topic);
    } else {
      EXPECT_EQ(r.status, 1) << r.err;  // the topic changed between its look and its lock
      EXPECT_EQ(inTopic, 20u);
    }
  }
}

// An import from a pipe takes the lock only once its input has ended, so that a slow writer of
// the pipe keeps no other writer out; the topic folder must then be as it was looked at, or
// nothing is written.
TEST_F(WritersE2E, AnImportFromAPipeHoldsNoLockWhileItReads) {
  const std::string topic = Topic("Механика", 2);
  for (const bool changed : {false, true}) {
    SCOPED_TRACE(changed);
    WriteFile("tems/101.tem", topic);
    fs::remove(WorkDir() + "/tems/102.tem");
    int pipe[2];
    ASSERT_EQ(::pipe2(pipe, O_CLOEXEC), 0);  // the child keeps no end but its input
    const Command import = Start({"import", "-"}, {}, pipe[0]);
    ::close(pipe[0]);
    const std::string gift = Gift("Механика", changed ? "c" : "u", 3);
    ASSERT_EQ(::write(pipe[1], gift.data(), gift.size() / 2),
              static_cast<ssize_t>(gift.size() / 2));
    // Once it has taken in what was written, it has looked at the topics and reads on.
    ASSERT_TRUE(Eventually([&] {
      int unread = -1;
      return ::ioctl(pipe[1], FIONREAD, &unread) == 0 && unread == 0;
    }));
    {
      platform::BankLock lock;
      HoldLock(lock);  // free: the import is still reading
      if (changed) WriteFile("tems/102.tem", Topic("Новая", 1));
    }
    const std::string rest = gift.substr(gift.size() / 2);
    ASSERT_EQ(::write(pipe[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(pipe[1]);
    const Finished done = Wait(import);
    if (changed) {
      EXPECT_EQ(done.status, 2) << done.err;
      EXPECT_NE(done.err.find("another writer changed the topics while standard input was read"),
                std::string::npos)
          << done.err;
      EXPECT_EQ(ReadFile("tems/101.tem"), topic);
    } else {
      EXPECT_EQ(done.status, 0) << done.err;
      EXPECT_EQ(Questions(ReadFile("tems/101.tem")), 5u);
    }
  }
}

// Starts the screens and takes the menu item `item` (1 to 5) and topic 1.
void OpenTopicOnScreen(PtySession& s, int item) {
  ASSERT_TRUE(s.WaitForText(8, "Записать новый вопрос"));
  std::string keys;
  for (int k = 1; k < item; ++k) keys += std::string(kDown);
  ASSERT_TRUE(s.Send(keys + std::string(kEnter)));
  if (item == 1) {
    ASSERT_TRUE(s.WaitForText(23, "существующую тему"));
    ASSERT_TRUE(s.Send(std::string(kRight) + std::string(kEnter)));
  }
  ASSERT_TRUE(s.WaitForText(22, "Введите номер темы:"));
  ASSERT_TRUE(s.Send("1\r"));
}

// Replaces a topic whole, as the commands do: a new file renamed over it.
void ReplaceWhole(const std::string& path, const std::string& bytes) {
  const std::string temp = path + ".new";
  {
    std::ofstream out(temp, std::ios::binary);
    out << bytes;
  }
  ASSERT_EQ(::rename(temp.c_str(), path.c_str()), 0);
}

// The add screen saves while another writer holds the lock: it waits, shows after a second that
// it waits, and appends to the topic as the other writer left it. Without the lock the question
// would go to the file that the other writer then replaces.
TEST_F(WritersE2E, TheAddScreenWaitsAndAppendsToTheTopicAsItIsThen) {
  const std::string topic = Topic("Механика", 2);
  WriteFile("tems/101.tem", topic);
  StartEditor();
  PtySession& s = session_;
  OpenTopicOnScreen(s, 1);
  ASSERT_TRUE(s.WaitForText(5, "Введите вопрос:"));
  ASSERT_TRUE(s.Send("Вопрос с экрана?\rда\r\r"));
  ASSERT_TRUE(s.WaitForText(17, "Сохранить этот вопрос:"));
  {
    platform::BankLock lock;
    HoldLock(lock);
    ASSERT_TRUE(s.Send(kEnter));  // "Да"
    ASSERT_TRUE(s.WaitForText(10, "Вопросы сейчас записывает"));
    EXPECT_EQ(ReadFile("tems/101.tem"), topic);
    ReplaceWhole(WorkDir() + "/tems/101.tem", topic + Record("Вопрос импорта?", "да;"));
  }
  ASSERT_TRUE(s.WaitForText(10, "Предыдущий вопрос был записан!"));
  EXPECT_EQ(ReadFile("tems/101.tem"),
            topic + Record("Вопрос импорта?", "да;") +
                Record("Вопрос с экрана?", "да;Доп. ответы не записаны!"));
}

// The delete screen shows question 1; meanwhile an edit removes question 1. Deleting the
// question shown deletes nothing: a notice says that the topic changed, and the pages go on
// with the topic as it now is. A deletion while another writer holds the lock waits for it.
TEST_F(WritersE2E, TheDeleteScreenDeletesWhatItShowsOrNothing) {
  WriteFile("tems/101.tem", Topic("Механика", 3));
  WriteFile("drop.sh", "sed -i '2,4d' \"$1\"\n");  // the first question's three lines
  StartEditor();
  PtySession& s = session_;
  OpenTopicOnScreen(s, 5);
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 1:"));
  ASSERT_TRUE(s.WaitForText(5, "Вопрос 1 темы?"));
  const Finished edit =
      RunToEnd({"edit", "1"}, {"VISUAL=sh " + WorkDir() + "/drop.sh", "TMPDIR=" + runs_});
  ASSERT_EQ(edit.status, 0) << edit.err;
  const std::string edited = ReadFile("tems/101.tem");
  ASSERT_EQ(Questions(edited), 2u);

  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
  ASSERT_TRUE(s.WaitForText(18, "Тема изменена другой программой, вопрос не удален. OK!"));
  EXPECT_EQ(ReadFile("tems/101.tem"), edited);
  ASSERT_TRUE(s.Send(kEnter));
  // The question that now holds the first place: the former second one.
  ASSERT_TRUE(s.WaitForText(4, "Вопрос 2:"));
  ASSERT_TRUE(s.WaitForText(5, "Вопрос 2 темы?"));

  {
    platform::BankLock lock;
    HoldLock(lock);
    ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
    ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
    ASSERT_TRUE(s.WaitForText(10, "Вопросы сейчас записывает"));
    EXPECT_EQ(ReadFile("tems/101.tem"), edited);
  }
  ASSERT_TRUE(s.WaitForText(5, "Вопрос 3 темы?"));
  EXPECT_EQ(Questions(ReadFile("tems/101.tem")), 1u);
  EXPECT_EQ(ReadFile("tems/101.tem").find(Cp("Вопрос 2 темы?")), std::string::npos);
}

// A deletion on the screen and an import let go at the same moment (both waited for the lock
// that the test held): whichever comes first, the import's questions stay, and the deletion
// removes the question it showed, or, after the import changed the topic, nothing.
TEST_F(WritersE2E, ADeletionBesideAnImport) {
  const std::string topic = Topic("Механика", 3);
  WriteFile("tems/101.tem", topic);
  WriteFile("more.gift", Gift("Механика", "m", 5));
  StartEditor();
  PtySession& s = session_;
  OpenTopicOnScreen(s, 5);
  ASSERT_TRUE(s.WaitForText(5, "Вопрос 1 темы?"));
  ASSERT_TRUE(s.WaitForText(15, "Удалить этот вопрос"));
  Command import;
  {
    platform::BankLock lock;
    HoldLock(lock);
    ASSERT_TRUE(s.Send(std::string(kDown) + std::string(kEnter)));
    import = Start({"import", "more.gift"});
    ASSERT_TRUE(
        Eventually([&] { return Slurp(import.err).find("waiting for") != std::string::npos; }));
  }
  const Finished imported = Wait(import);
  EXPECT_EQ(imported.status, 0) << imported.err;
  // The screen goes on: the next page, or the notice that the topic changed.
  bool changed = false;
  ASSERT_TRUE(s.WaitFor([&](const PtySession& p) {
    changed = p.TextAt(2, 18, 78).find("Тема изменена другой программой") != std::string::npos;
    return changed || p.TextAt(2, 5, 10) == "Вопрос 2 т";
  }));
  const std::string now = ReadFile("tems/101.tem");
  EXPECT_EQ(Count(now, Cp("Вопрос m ")), 5u);
  EXPECT_EQ(now.find(Cp("Вопрос 1 темы?")) != std::string::npos, changed);
  EXPECT_EQ(Questions(now), changed ? 8u : 7u);
}

// The screens give up when the lock stays held for the whole wait: access denied (005), and a
// line on standard error that names the lock file. Nothing is written.
TEST_F(WritersE2E, TheScreensStopWhenTheLockStaysHeld) {
  WriteFile("tems/101.tem", Topic("Механика", 1));
  platform::BankLock lock;
  HoldLock(lock);
  StartEditor(80, 25, Job::kProgramLeads, {"QELM_LOCK_TIMEOUT=3"});
  PtySession& s = session_;
  OpenTopicOnScreen(s, 3);  // the active topic
  ASSERT_TRUE(s.WaitForText(10, "Вопросы сейчас записывает"));
  const ExitStatus status = s.WaitExit();
  EXPECT_TRUE(status.exited) << status.Describe();
  EXPECT_EQ(status.code, 5);
  EXPECT_NE(s.RawOutput().find("Runtime error 005 at "), std::string::npos);
  EXPECT_NE(s.RawOutput().find("qelm-edit: .qelm-lock: another writer holds the bank's lock"),
            std::string::npos);
  EXPECT_FALSE(fs::exists(WorkDir() + "/activtem"));
}

// Imports killed while they write leave their hidden new file; the next writer of the bank
// removes it (under the lock, so never a live one), and the topic is whole all along.
TEST_F(WritersE2E, TheNextWriterRemovesWhatAKilledOneLeft) {
  const std::string topic = Topic("Механика", 2000);
  WriteFile("tems/101.tem", topic);
  WriteFile("big.gift", Gift("Механика", "big", 150000));
  WriteFile("small.gift", Gift("Механика", "small", 1));
  int caught = 0;
  for (int attempt = 0; attempt < 10 && caught < 2; ++attempt) {
    SCOPED_TRACE(attempt);
    const Command import = Start({"import", "big.gift"});
    // Looked for as often as can be: the new file stands only while the import writes.
    bool ended = false;
    while (!ended && TemporaryFiles().empty()) ended = waitpid(import.pid, nullptr, WNOHANG) != 0;
    if (!ended) {
      kill(import.pid, SIGKILL);
      waitpid(import.pid, nullptr, 0);
    }
    const std::string now = ReadFile("tems/101.tem");
    ASSERT_TRUE(now.rfind(topic, 0) == 0) << "a cut topic";
    if (TemporaryFiles().empty()) continue;
    ++caught;
    const Finished next = RunToEnd({"import", "small.gift"});
    EXPECT_EQ(next.status, 0) << next.err;
    EXPECT_TRUE(TemporaryFiles().empty());
    WriteFile("tems/101.tem", topic);
  }
  EXPECT_GT(caught, 0) << "no kill came while an import wrote";
}

// An edit killed while its editor runs leaves its working copy; the next edit removes it, but
// keeps, and names, a text that an edit told the user it kept.
TEST_F(WritersE2E, TheNextEditTidiesTheWorkingCopies) {
  WriteFile("tems/101.tem", Topic("Механика", 2));
  const std::string folder = runs_ + "/qelm-edit-" + std::to_string(geteuid());
  const std::string tmpdir = "TMPDIR=" + runs_;
  // A kept text: the editor breaks the format, and there is no terminal to ask on.
  WriteFile("break.sh", "echo 'not a header' > \"$1\"\n");
  const Finished kept = RunToEnd({"edit", "1"}, {"VISUAL=sh " + WorkDir() + "/break.sh", tmpdir});
  ASSERT_EQ(kept.status, 1) << kept.err;
  const std::string words = "the edited text is kept in ";
  const std::size_t at = kept.err.find(words);
  ASSERT_NE(at, std::string::npos) << kept.err;
  const std::string keptText =
      kept.err.substr(at + words.size(), kept.err.find('\n', at) - at - words.size());
  ASSERT_TRUE(fs::exists(keptText));

  // An edit killed while its editor waits.
  WriteFile("wait.sh", "sleep 60\n");
  const Command killed = Start({"edit", "1"}, {"VISUAL=sh " + WorkDir() + "/wait.sh", tmpdir});
  auto sessions = [&] {
    std::size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder)) n += e.is_directory() ? 1 : 0;
    return n;
  };
  ASSERT_TRUE(Eventually([&] { return sessions() == 2; }));
  kill(-killed.pid, SIGKILL);
  waitpid(killed.pid, nullptr, 0);
  EXPECT_EQ(sessions(), 2u);

  const Finished next = RunToEnd({"edit", "1"}, {"VISUAL=true", tmpdir});
  EXPECT_EQ(next.status, 0) << next.err;
  EXPECT_NE(next.err.find(keptText + ": an edited text of 101.tem that an earlier edit kept"),
            std::string::npos)
      << next.err;
  EXPECT_EQ(sessions(), 1u);  // the kept one alone
  EXPECT_TRUE(fs::exists(keptText));
}

// Imports at once each record their change in the history under a number of their own, and each
// can be taken back alone afterwards, in any order, leaving the topic as it was.
TEST_F(WritersE2E, TheHistoryRecordsEachWriterAtOnce) {
  const std::string before = Topic("Механика", 2000);
  WriteFile("tems/101.tem", before);
  constexpr int kWriters = 6;
  std::vector<Command> running;
  for (int k = 1; k <= kWriters; ++k) {
    const std::string name = "w" + std::to_string(k) + ".gift";
    WriteFile(name, Gift("Механика", "w" + std::to_string(k), 5));
    running.push_back(Start({"import", name}));
  }
  for (const Command& c : running) {
    const Finished f = Wait(c);
    EXPECT_EQ(f.status, 0) << f.err;
  }
  const Finished listed = RunToEnd({"history", "--format", "json"});
  EXPECT_EQ(listed.status, 0) << listed.err;
  for (int k = 1; k <= kWriters; ++k) {
    EXPECT_EQ(Count(listed.out, "\"number\": " + std::to_string(k) + ","), 1u) << listed.out;
    EXPECT_EQ(Count(listed.out, "\"summary\": \"import w" + std::to_string(k) + ".gift: 5"), 1u);
  }
  for (const int k : {3, 1, 6, 2, 5, 4}) {
    const Finished undo = RunToEnd({"undo", std::to_string(k), "--yes"});
    EXPECT_EQ(undo.status, 0) << undo.err;
  }
  EXPECT_EQ(ReadFile("tems/101.tem"), before);
}

}  // namespace
}  // namespace qelm::e2e
