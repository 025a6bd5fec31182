// Failing file calls under every screen, run from the main menu as the user would: each screen's
// whole run is repeated with its first, second, third... call of a kind failing, until a run
// gets through without reaching the failure. Every failure that the screen does not look at
// itself must stop the program with the code of that failure and the runtime error message,
// with a line on standard error that names the file and the reason, and the files must stay as
// the screens promise: an appended topic keeps every question saved
// before, a deleted-from topic is the old one or the new one and never cut, no rewrite file is
// left, and nothing else on disk changes. The same runs again on a disk that fills up part way
// through a write, and with the topic file or the topic directory gone between the catalogue
// and the screen's use of it.
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "app/menu.h"
#include "bank/topic_files.h"
#include "console/console.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/bank_lock.h"
#include "platform/cp866.h"
#include "platform/fsys.h"
#include "support/screen_test.h"

namespace qelm::app {
namespace {

namespace fsys = platform::fsys;
using testing::Cp866;
using testing::FakeTerminal;
using testing::ReadFileBytes;
using testing::RowText;
using testing::WriteFileBytes;

constexpr const char* kTopic = "tems/101.tem";
constexpr const char* kOther = "tems/102.tem";
constexpr const char* kJournal = "user/0101.txt";
constexpr const char* kSharedTopic = "shared/101.tem";  // what a linked topic names
// What killed deletions left: the next deletion removes them.
constexpr const char* kTopicLeftover = "tems/.101.tem.AbCdEfGhIjKl.tmp";
constexpr const char* kScratchLeftover = ".Mirzot.AbCdEfGhIjKl.tmp";

std::string Record(const std::string& question, const std::string& answer,
                   const std::string& further) {
  return "@New Vopros@\r\n" + question + "\r\n" + answer + ";" + further + "\r\n";
}

std::string Question(int k) {
  const std::string n = std::to_string(k);
  return Record(Cp866("Вопрос ") + n + ", long enough to matter?", "answer " + n,
                "further " + n + ";one more");
}

// The topic the screens work on: its header and `count` questions, less those named.
std::string Topic(int count, std::set<int> without = {}) {
  std::string bytes = Cp866("Name tem: Физика\r\n");
  for (int k = 1; k <= count; ++k) {
    if (!without.contains(k)) bytes += Question(k);
  }
  return bytes;
}

std::string Journal() {
  std::string bytes = "01.01.2025\r\n";
  for (int k = 1; k <= 3; ++k) {
    bytes += Cp866("Name tem: Физика\r\nИванов Иван\r\n10:0") + std::to_string(k) +
             "\r\n10\r\n7\r\n3\r\n4\r\n";
  }
  return bytes;
}

// Every file and directory below the working directory, with the bytes of the files; the
// history's folder, which every writing screen adds to, left out.
using Snapshot = std::map<std::string, std::optional<std::string>>;

Snapshot TakeSnapshot() {
  Snapshot s;
  for (const auto& e : std::filesystem::recursive_directory_iterator(".")) {
    const std::string path = e.path().lexically_relative(".").string();
    if (path.starts_with(".qelm-history")) continue;
    if (path == platform::kBankLockFile) continue;  // empty; what counts is its lock
    if (e.is_directory()) {
      s[path] = std::nullopt;
    } else {
      s[path] = ReadFileBytes(path);
    }
  }
  return s;
}

int OpenDescriptors() {
  int n = 0;
  for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
    (void)e;
    ++n;
  }
  return n;
}

// What one run through the menu left.
struct Outcome {
  std::optional<console::ProgramStop> stop;
  bool finished = false;  // the menu's end was reached
  std::vector<fsys::Call> log;
  Snapshot before, after;
  std::string confirmation;  // row 10, where the active topic's confirmation stands
  int descriptorsLeft = 0;
  long long written = 0;  // bytes written by all files

  // The call that a plan or the full disk made fail, if any.
  const fsys::Call* Failed() const {
    for (const fsys::Call& c : log) {
      if (c.err != 0) return &c;
    }
    return nullptr;
  }
  std::string Now(const std::string& path) const {
    const auto it = after.find(path);
    return it == after.end() || !it->second ? std::string("<none>") : *it->second;
  }
};

bool Names(const fsys::Call& c, std::string_view path) {
  return c.path == path || c.path.ends_with("/" + std::string(path));
}

// Whether a call was made on a new file that takes the place of the file at path: named
// ".<name>.<something>.tmp" in its folder.
bool OnNewFileOf(const fsys::Call& c, const std::filesystem::path& path) {
  const std::filesystem::path called(c.path);
  const std::string name = called.filename().string();
  const std::string prefix = "." + path.filename().string() + ".";
  if (!name.starts_with(prefix) || !name.ends_with(".tmp")) return false;
  const std::filesystem::path folder = path.parent_path();
  return folder.empty()
             ? called.parent_path() == std::filesystem::current_path() ||
                   called.parent_path().empty()
             : Names(fsys::Call{c.op, called.parent_path().string(), 0, false, 0}, folder.string());
}

// Whether the call was one of the previous open of the same file: the fstat that follows an
// open, or the open itself.
bool PartOfOpen(const std::vector<fsys::Call>& log, const fsys::Call& c,
                const std::function<bool(const fsys::Call&)>& isOpen) {
  if (isOpen(c)) return true;
  const std::size_t k = static_cast<std::size_t>(&c - log.data());
  return c.op == fsys::Op::Stat && k > 0 && isOpen(log[k - 1]);
}

// The runtime error code that a failed call must stop the program with.
int CodeFor(const fsys::Call& c) {
  switch (c.err) {
    case EACCES:
    case EPERM:
      return 5;
    case ENOSPC:
      return 101;
    case EMFILE:
      return 4;
    default:  // EIO
      return c.output ? 101 : 100;
  }
}

struct Scenario {
  const char* name;
  int menuItem;                 // 1 to 5
  std::function<void()> setup;  // the files, besides the common bank
  std::function<void(FakeTerminal&, const std::string&)> script;  // after the menu item
  // A failure that the screen looks at itself: it goes on without a stop.
  std::function<bool(const Outcome&, const fsys::Call&)> lookedAt;
  // The files after a run; `whole` when the run got through without a failure.
  std::function<void(const Outcome&, bool whole)> check;
};

// Every path of either snapshot but those the screen may change holds what it held.
void ExpectUnchangedBut(const Outcome& r,
                        const std::function<bool(const std::string&)>& mayChange) {
  std::set<std::string> paths;
  for (const auto& [p, v] : r.before) paths.insert(p);
  for (const auto& [p, v] : r.after) paths.insert(p);
  for (const std::string& p : paths) {
    if (mayChange(p)) continue;
    const auto b = r.before.find(p);
    const auto a = r.after.find(p);
    EXPECT_TRUE(b != r.before.end() && a != r.after.end() && b->second == a->second)
        << p
        << (a == r.after.end()    ? " is gone"
            : b == r.before.end() ? " is new"
                                  : " changed");
  }
}

bool NoneMay(const std::string&) {
  return false;
}

std::string NewTopicText(int questions) {
  std::string bytes = Cp866("Name tem: Новая\r\n");
  for (int k = 1; k <= questions; ++k) {
    bytes += Record("Q" + std::to_string(k), "A" + std::to_string(k), "E" + std::to_string(k));
  }
  return bytes;
}

void TypeQuestions(FakeTerminal& t) {
  t.Line("Q1").Line("A1").Line("E1").Enter();  // saved
  t.Enter();                                   // another one
  t.Line("Q2").Line("A2").Line("E2").Enter();  // saved
  t.Right().Enter();                           // no more
}

std::vector<Scenario> Scenarios() {
  const std::string withEndMark = Topic(3) + "\x1a";
  std::vector<Scenario> s;
  s.push_back({"browse", 2, [] {},
               [](FakeTerminal& t, const std::string& n) {
                 t.Line(n).Enter().Enter().Enter();  // three pages, then the end
               },
               nullptr, [](const Outcome& r, bool) { ExpectUnchangedBut(r, NoneMay); }});
  s.push_back(
      {"add to a topic", 1, [=] { WriteFileBytes(kTopic, withEndMark); },
       [](FakeTerminal& t, const std::string& n) {
         t.Right().Enter().Line(n);  // an existing topic
         TypeQuestions(t);
       },
       nullptr,
       [=](const Outcome& r, bool whole) {
         ExpectUnchangedBut(r, [](const std::string& p) { return p == kTopic; });
         const std::string cut = Topic(3);  // the byte 26 goes before the first record
         const std::string r1 = Record("Q1", "A1", "E1");
         const std::string r2 = Record("Q2", "A2", "E2");
         const std::string now = r.Now(kTopic);
         if (whole) {
           EXPECT_EQ(now, cut + r1 + r2);
         } else {
           EXPECT_TRUE(now == withEndMark || now == cut || now == cut + r1 || now == cut + r1 + r2)
               << "earlier questions lost or a record cut:\n"
               << now.substr(cut.size() > 40 ? cut.size() - 40 : 0);
         }
       }});
  s.push_back(
      {"new topic", 1, [] {},
       [](FakeTerminal& t, const std::string&) {
         t.Enter().Line("Новая").Enter();  // a new topic, its name, create
         TypeQuestions(t);
       },
       [](const Outcome& r, const fsys::Call& c) {  // the notice tells
         return PartOfOpen(r.log, c, [](const fsys::Call& e) {
           return e.op == fsys::Op::Open && (e.flags & O_EXCL) != 0 && Names(e, "tems") == false &&
                  e.path.starts_with("tems/");
         });
       },
       [](const Outcome& r, bool whole) {
         const auto isNew = [&](const std::string& p) {
           return p.starts_with("tems/") && !r.before.contains(p);
         };
         ExpectUnchangedBut(r, isNew);
         std::vector<std::string> made;
         for (const auto& [p, v] : r.after) {
           if (isNew(p)) made.push_back(p);
         }
         ASSERT_LE(made.size(), 1u);
         if (whole) {
           ASSERT_EQ(made.size(), 1u);
           EXPECT_EQ(r.Now(made[0]), NewTopicText(2));
         } else if (!made.empty()) {
           const std::string now = r.Now(made[0]);
           EXPECT_TRUE(now == NewTopicText(0) || now == NewTopicText(1) || now == NewTopicText(2))
               << "a cut topic: " << now;
         }
       }});
  s.push_back({"active topic", 3, [] { WriteFileBytes("activtem", "102.tem\r\n"); },
               [](FakeTerminal& t, const std::string& n) { t.Line(n).Enter(); },
               // activtem is replaced whole, as a deletion replaces a topic: an owner that the
               // system does not let be kept is no failure.
               [](const Outcome&, const fsys::Call& c) {
                 return c.op == fsys::Op::Chown && c.err == EPERM;
               },
               [](const Outcome& r, bool whole) {
                 ExpectUnchangedBut(r, [](const std::string& p) { return p == "activtem"; });
                 if (whole) {
                   EXPECT_EQ(r.Now("activtem"), "101.tem\r\n");
                 } else {  // the failure is told, not hidden behind the confirmation
                   EXPECT_EQ(r.confirmation.find("Активная тема выбрана!"), std::string::npos);
                 }
               }});
  s.push_back({"results", 4, [] {},
               [](FakeTerminal& t, const std::string&) {
                 t.Line("01.01").Enter().Enter();  // two pages
               },
               [](const Outcome& r, const fsys::Call& c) {  // the first open: the notice tells
                 const fsys::Call* first = nullptr;
                 for (const fsys::Call& e : r.log) {
                   if (e.op == fsys::Op::Open && Names(e, kJournal)) {
                     first = &e;
                     break;
                   }
                 }
                 return first != nullptr &&
                        PartOfOpen(r.log, c, [&](const fsys::Call& e) { return &e == first; });
               },
               [](const Outcome& r, bool) { ExpectUnchangedBut(r, NoneMay); }});
  // A deletion: the calls on the files that killed deletions left are looked at (a leftover
  // that cannot be removed stays), and so is an owner that the system does not let be kept.
  const auto deletionLooksAt = [](const Outcome& r, const fsys::Call& c) {
    // The catalogue looks up what a listed link names; when it cannot, it lists the entry and
    // lets the open tell.
    const std::size_t k = static_cast<std::size_t>(&c - r.log.data());
    const bool listingLooksUp = c.op == fsys::Op::Stat && k > 0 &&
                                r.log[k - 1].op == fsys::Op::Read && Names(r.log[k - 1], "tems");
    return Names(c, kTopicLeftover) || Names(c, kScratchLeftover) || listingLooksUp ||
           (c.op == fsys::Op::Chown && c.err == EPERM);
  };
  const auto mayChangeInADeletion = [](const std::string& p) {
    return p == kTopic || p == kSharedTopic || p == "Mirzot" || p == kTopicLeftover ||
           p == kScratchLeftover;
  };
  for (const int count : {3, 1500}) {  // one buffer, and several
    s.push_back({count == 3 ? "delete" : "delete in a long topic", 5,
                 [=] {
                   WriteFileBytes(kTopic, Topic(count));
                   WriteFileBytes(kTopicLeftover, "left by a killed deletion");
                   WriteFileBytes(kScratchLeftover, "left by a killed deletion");
                 },
                 [=](FakeTerminal& t, const std::string& n) {
                   t.Line(n);
                   t.Down().Enter();  // delete the first question
                   t.Enter();         // on past the second
                   t.Down().Enter();  // delete the third
                   if (count > 3) t.Esc();
                 },
                 deletionLooksAt,
                 [=](const Outcome& r, bool whole) {
                   ExpectUnchangedBut(r, mayChangeInADeletion);
                   const std::string now = r.Now(kTopic);
                   if (whole) {
                     EXPECT_EQ(now, Topic(count, {1, 3}));
                     EXPECT_EQ(r.Now("Mirzot"), Topic(count, {1}));
                     EXPECT_FALSE(r.after.contains(kTopicLeftover));
                     EXPECT_FALSE(r.after.contains(kScratchLeftover));
                   } else {
                     EXPECT_TRUE(now == Topic(count) || now == Topic(count, {1}) ||
                                 now == Topic(count, {1, 3}))
                         << "a cut topic, " << now.size() << " bytes";
                   }
                 }});
  }
  // A topic that is a link to a file elsewhere: the link stays, the file it names is rewritten.
  s.push_back({"delete in a linked topic", 5,
               [] {
                 testing::MakeDir("shared");
                 WriteFileBytes(kSharedTopic, Topic(3));
                 std::filesystem::remove(kTopic);
                 std::filesystem::create_symlink("../shared/101.tem", kTopic);
               },
               [](FakeTerminal& t, const std::string& n) {
                 t.Line(n);
                 t.Down().Enter();  // delete the first question
                 t.Enter();         // on past the second
                 t.Down().Enter();  // delete the third
               },
               deletionLooksAt,
               [=](const Outcome& r, bool whole) {
                 ExpectUnchangedBut(r, mayChangeInADeletion);
                 EXPECT_TRUE(std::filesystem::is_symlink(kTopic));
                 const std::string now = r.Now(kSharedTopic);
                 if (whole) {
                   EXPECT_EQ(now, Topic(3, {1, 3}));
                   EXPECT_EQ(r.Now("Mirzot"), Topic(3, {1}));
                 } else {
                   EXPECT_TRUE(now == Topic(3) || now == Topic(3, {1}) || now == Topic(3, {1, 3}))
                       << "a cut topic, " << now.size() << " bytes";
                 }
               }});
  return s;
}

class FileFaults : public testing::ScreenTest {
 protected:
  // The common bank: the topic worked on, another topic, and a journal.
  void MakeBank(const Scenario& s) {
    for (const auto& e : std::filesystem::directory_iterator(".")) {
      std::filesystem::remove_all(e.path());
    }
    testing::MakeDir("tems");
    testing::MakeDir("user");
    WriteFileBytes(kTopic, Topic(3));
    WriteFileBytes(kOther, Cp866("Name tem: Химия\r\n") + Question(1));
    WriteFileBytes(kJournal, Journal());
    s.setup();
  }

  // The topic's number in the list, as the listing reports the files.
  static std::string NumberOfTopic() {
    bank::LoadTopicCatalogue();
    for (int k = 1; k <= bank::Catalogue().TopicCount; ++k) {
      if (bank::Catalogue().TopicFiles[static_cast<std::size_t>(k)] == "101.tem") {
        return std::to_string(k);
      }
    }
    return "?";
  }

  // One run of the program's menu: the scenario's screen, then the menu's end. `plan` sets the
  // faults; `during` changes the files when the screen first waits for a key, after its
  // catalogue.
  Outcome RunOnce(const Scenario& s, const std::function<void()>& plan,
                  const std::function<void()>& during = nullptr) {
    MakeBank(s);
    Outcome r;
    r.before = TakeSnapshot();
    const std::string number = NumberOfTopic();
    FakeTerminal t;
    for (int k = 1; k < s.menuItem; ++k) t.Down();
    t.Enter();
    if (during) t.Do(during);
    s.script(t, number);
    t.Esc();  // the menu's end

    console::StartConsole(t);
    console::IoResult();
    fsys::ClearFaults();
    fsys::KeepCallLog(true);
    plan();
    const int descriptors = OpenDescriptors();
    try {
      r.finished = testing::RunScript(MainMenu) && t.ScriptDone();
    } catch (const console::ProgramStop& stop) {
      r.stop = stop;
    }
    r.descriptorsLeft = OpenDescriptors() - descriptors;
    r.log = fsys::CallLog();
    r.written = fsys::BytesWritten();
    fsys::KeepCallLog(false);
    fsys::ClearFaults();
    r.confirmation = RowText(10);
    console::StopConsole();
    console::IoResult();
    r.after = TakeSnapshot();
    return r;
  }

  // A run that must have stopped for the failed call: its code, the message, and the line on
  // standard error that names the file the call was made on (for a new file that takes a
  // file's place, that file; for a folder, the folder) and the system's reason.
  static void ExpectStoppedFor(const Outcome& r, const fsys::Call& failed) {
    ASSERT_TRUE(r.stop.has_value()) << "a failure went unnoticed: " << failed.path;
    EXPECT_EQ(r.stop->status, CodeFor(failed)) << failed.path;
    char code[8];
    std::snprintf(code, sizeof code, "%03d", r.stop->status);
    EXPECT_TRUE(std::regex_match(r.stop->message, std::regex(std::string("Runtime error ") + code +
                                                             " at [0-9A-F]{4}:[0-9A-F]{4}!\r\n")))
        << r.stop->message;
    const std::string& line = r.stop->errorLine.Text();
    const std::string prefix = "qelm-edit: ";
    const std::string suffix = ": " + fsys::ErrorText(failed.err) + "\n";
    ASSERT_TRUE(line.starts_with(prefix) && line.ends_with(suffix)) << line;
    const std::filesystem::path named =
        std::filesystem::path(
            line.substr(prefix.size(), line.size() - prefix.size() - suffix.size()))
            .lexically_normal();
    const auto isFolder = [&](const std::filesystem::path& folder) {
      return folder == named || (named == "." && folder == std::filesystem::current_path()) ||
             folder.string().ends_with("/" + named.string());
    };
    const std::filesystem::path called(failed.path);
    const bool newFileInFolder = called.filename().string().starts_with(".") &&
                                 called.filename().string().ends_with(".tmp") &&
                                 isFolder(called.parent_path());
    std::error_code ec;  // a path through a link names the file the link names
    const bool sameFile = std::filesystem::weakly_canonical(named, ec) ==
                          std::filesystem::weakly_canonical(called, ec);
    EXPECT_TRUE(Names(failed, named.string()) || sameFile || OnNewFileOf(failed, named) ||
                isFolder(called) || newFileInFolder)
        << line << "for a call on " << failed.path;
  }
};

const char* OpName(fsys::Op op) {
  static const char* kNames[] = {"open",     "read", "write", "close", "rename", "fsync",
                                 "truncate", "stat", "chmod", "chown", "unlink"};
  return kNames[static_cast<int>(op)];
}

const char* ErrName(int err) {
  switch (err) {
    case EACCES:
      return "EACCES";
    case EPERM:
      return "EPERM";
    default:
      return "EIO";
  }
}

TEST_F(FileFaults, EveryFailingCallOfEveryScreenStopsAndKeepsTheFiles) {
  struct Kind {
    fsys::Op op;
    int err;
  };
  const Kind kinds[] = {
      {fsys::Op::Open, EACCES}, {fsys::Op::Open, EIO},     {fsys::Op::Read, EIO},
      {fsys::Op::Write, EIO},   {fsys::Op::Close, EIO},    {fsys::Op::Rename, EACCES},
      {fsys::Op::Fsync, EIO},   {fsys::Op::Truncate, EIO}, {fsys::Op::Stat, EIO},
      {fsys::Op::Stat, EACCES}, {fsys::Op::Chmod, EIO},    {fsys::Op::Chown, EIO},
      {fsys::Op::Chown, EPERM}, {fsys::Op::Unlink, EIO}};
  int points = 0;
  std::string tally;
  for (const Scenario& s : Scenarios()) {
    for (const Kind& kind : kinds) {
      int here = 0;
      for (int nth = 1;; ++nth) {
        SCOPED_TRACE(std::string(s.name) + ": " + OpName(kind.op) + " " + std::to_string(nth) +
                     " fails with errno " + std::to_string(kind.err));
        ASSERT_LT(nth, 500) << "the run never got through";
        const Outcome r = RunOnce(s, [&] { fsys::FailNth(kind.op, nth, kind.err); });
        EXPECT_EQ(r.descriptorsLeft, 0) << "files left open";
        const fsys::Call* failed = r.Failed();
        if (failed == nullptr) {  // past the last call of the kind: the run is whole
          EXPECT_FALSE(r.stop.has_value()) << r.stop->message;
          EXPECT_TRUE(r.finished);
          s.check(r, true);
          break;
        }
        ++here;
        if (s.lookedAt && s.lookedAt(r, *failed)) {
          EXPECT_FALSE(r.stop.has_value()) << "a failure the screen tells of stopped";
          continue;
        }
        ExpectStoppedFor(r, *failed);
        s.check(r, false);
        if (HasFatalFailure()) return;
      }
      points += here;
      if (here == 0) continue;
      tally += std::string(" ") + s.name + "/" + OpName(kind.op) + "/" + ErrName(kind.err) + ":" +
               std::to_string(here);
    }
  }
  RecordProperty("fault_points", points);
  std::printf("fault points: %d;%s\n", points, tally.c_str());
}

// The disk fills up after 0, 1, 2... bytes: the write that reaches the limit writes what still
// fits, and every write after it fails with ENOSPC.
TEST_F(FileFaults, ADiskThatFillsUpPartWayThroughAWrite) {
  int points = 0;
  for (const Scenario& s : Scenarios()) {
    const long long total = RunOnce(s, [] {}).written;
    if (total == 0) continue;  // a screen that only reads
    // Every limit below the bytes that a whole run writes; for a long topic, the limits around
    // the buffer boundaries and some between them.
    std::set<long long> limits;
    if (total <= 4000) {
      for (long long b = 0; b < total; ++b) limits.insert(b);
    } else {
      for (long long boundary = 0; boundary < total; boundary += 64 * 1024) {
        for (long long d = -2; d <= 2; ++d) {
          if (boundary + d >= 0 && boundary + d < total) limits.insert(boundary + d);
        }
      }
      for (long long k = 0; k < 64; ++k) limits.insert(total * k / 64);
      limits.insert(total - 1);
    }
    for (const long long limit : limits) {
      SCOPED_TRACE(std::string(s.name) + ": the disk is full after " + std::to_string(limit) +
                   " bytes of " + std::to_string(total));
      const Outcome r = RunOnce(s, [&] { fsys::FillDiskAfter(limit); });
      EXPECT_EQ(r.descriptorsLeft, 0) << "files left open";
      const fsys::Call* failed = r.Failed();
      ASSERT_NE(failed, nullptr) << "the full disk was never reached";
      ++points;
      if (s.lookedAt && s.lookedAt(r, *failed)) {
        EXPECT_FALSE(r.stop.has_value());
        continue;
      }
      ExpectStoppedFor(r, *failed);
      s.check(r, false);
      if (HasFatalFailure()) return;
    }
  }
  std::printf("disk full points: %d\n", points);
}

// The topic file, or the whole topic directory, goes away after the catalogue listed it and
// before the screen uses it.
TEST_F(FileFaults, TheTopicOrItsDirectoryVanishesAfterTheCatalogue) {
  const std::vector<Scenario> all = Scenarios();
  const auto find = [&](std::string_view name) -> const Scenario& {
    for (const Scenario& s : all) {
      if (s.name == name) return s;
    }
    throw std::runtime_error("no scenario");
  };
  const auto removeTopic = [] { std::filesystem::remove(kTopic); };
  const auto removeDirectory = [] { std::filesystem::remove_all("tems"); };
  for (const auto& [what, gone] :
       {std::pair{"the topic file", std::function<void()>(removeTopic)},
        std::pair{"the topic directory", std::function<void()>(removeDirectory)}}) {
    for (const char* name : {"browse", "add to a topic", "delete"}) {
      SCOPED_TRACE(std::string(name) + ", " + what + " gone");
      const Outcome r = RunOnce(
          find(name), [] {}, gone);
      ASSERT_TRUE(r.stop.has_value());
      EXPECT_EQ(r.stop->status, console::io::kFileNotFound);
      EXPECT_TRUE(r.stop->message.starts_with("Runtime error 002 at ")) << r.stop->message;
      EXPECT_EQ(r.descriptorsLeft, 0);
      // Nothing is made in its place: no topic file, no directory, no scratch copy.
      EXPECT_FALSE(r.after.contains(kTopic));
      EXPECT_EQ(r.after.contains("tems"), std::string(what) == "the topic file");
      EXPECT_FALSE(r.after.contains("Mirzot"));
    }
    // The active topic is only named, never opened: the name is written all the same.
    const Outcome r = RunOnce(
        find("active topic"), [] {}, gone);
    EXPECT_FALSE(r.stop.has_value());
    EXPECT_EQ(r.Now("activtem"), "101.tem\r\n");
  }

  // Gone while the delete screen shows its first page, before the question is deleted.
  Scenario late = find("delete");
  late.script = [](FakeTerminal& t, const std::string& n) {
    t.Line(n).Do([] { std::filesystem::remove(kTopic); }).Down().Enter();
  };
  const Outcome r = RunOnce(late, [] {});
  ASSERT_TRUE(r.stop.has_value());
  EXPECT_EQ(r.stop->status, console::io::kFileNotFound);
  EXPECT_EQ(r.descriptorsLeft, 0);
  EXPECT_FALSE(r.after.contains(kTopic));
  for (const auto& [path, bytes] : r.after) {
    EXPECT_TRUE(path == "tems" || !path.starts_with("tems/.101.tem.") || path == kTopicLeftover)
        << path << " left";
  }
  EXPECT_FALSE(r.after.contains("Mirzot"));

  // A new topic after the directory went: the screen tells and makes no directory.
  Scenario fresh = find("new topic");
  const Outcome n = RunOnce(
      fresh, [] {}, removeDirectory);
  EXPECT_FALSE(n.stop.has_value());
  EXPECT_FALSE(n.after.contains("tems"));
}

}  // namespace
}  // namespace qelm::app
