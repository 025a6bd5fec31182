// The file work of the screens at scale, through the library, beside the least work that the
// same result could take: plain copies and plain reads of the same files; the results commands
// over a year of journals, beside a plain cat of them; and the bank commands over 16 large
// topics, beside cat and iconv of them.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "bank/delete_questions.h"
#include "bank/history.h"
#include "bank/topic_files.h"
#include "bench.h"
#include "bench_pty.h"
#include "console/stop.h"
#include "console/textfile.h"
#include "platform/cp866.h"
#include "results/journal.h"

extern char** environ;

namespace qelm::bench {

namespace {

namespace fs = std::filesystem;

constexpr int kQuestions = 100'000;
constexpr int kJournalRecords = 100'000;
constexpr int kCatalogueTopics = 16;
constexpr int kYearDays = 365;
constexpr int kDayRecords = 200;
constexpr std::size_t kBigTopicBytes = 10u << 20;
constexpr std::size_t kPlainBuffer = 64 * 1024;

double MsOf(const std::function<void()>& work) {
  const Clock::time_point start = Clock::now();
  work();
  return MicrosBetween(start, Clock::now()) / 1000;
}

void WriteWhole(const std::string& path, const std::string& bytes) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) throw std::runtime_error("cannot write " + path);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) throw std::runtime_error("cannot write " + path);
    done += static_cast<std::size_t>(n);
  }
  close(fd);
}

// The least work a rewrite must do: every byte read once and written once.
void PlainCopy(const std::string& from, const std::string& to) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::vector<char> buffer(kPlainBuffer);
  ssize_t n;
  while ((n = read(in, buffer.data(), buffer.size())) > 0) {
    if (write(out, buffer.data(), static_cast<std::size_t>(n)) != n) break;
  }
  close(out);
  close(in);
}

// Writes out everything of this file system that waits in memory, so that a timed piece of
// work starts with no write-back of earlier work going on under it.
void SettleDisk() {
  const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

std::size_t PlainRead(const std::string& path) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::vector<char> buffer(kPlainBuffer);
  std::size_t total = 0;
  ssize_t n;
  while ((n = read(in, buffer.data(), buffer.size())) > 0) total += static_cast<std::size_t>(n);
  close(in);
  return total;
}

std::string PlainReadWhole(const std::string& path) {
  const int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string bytes;
  std::vector<char> buffer(kPlainBuffer);
  ssize_t n;
  while (in >= 0 && (n = read(in, buffer.data(), buffer.size())) > 0) {
    bytes.append(buffer.data(), static_cast<std::size_t>(n));
  }
  if (in >= 0) close(in);
  return bytes;
}

std::string Noise(const std::vector<double>& runs) {
  char text[120];
  std::snprintf(text, sizeof text, "%zu runs, %s to %s ms (spread %.0f%%)", runs.size(),
                Format(*std::min_element(runs.begin(), runs.end())).c_str(),
                Format(Maximum(runs)).c_str(), SpreadPercent(runs));
  return text;
}

// --- Fixtures: Russian text in code page 866, the same bytes on every run ---

std::string QuestionRecord(int k) {
  const std::string n = std::to_string(k);
  std::string r(bank::kQuestionMarker);
  r += "\r\n";
  for (const std::string_view part :
       {"Вопрос номер "_cp, std::string_view(n), ": сколько будет "_cp, std::string_view(n),
        " плюс "_cp, std::string_view(n), std::string_view("?\r\n")}) {
    r += part;
  }
  r += std::to_string(2 * k);
  for (const std::string_view part :
       {std::string_view(";"), std::string_view(n), " и "_cp, std::string_view(n), ";дважды "_cp,
        std::string_view(n), std::string_view("\r\n")}) {
    r += part;
  }
  return r;
}

// The records of QuestionRecord from firstQuestion on: `questions` of them, or as many as make
// the topic atLeastBytes long.
std::string TopicText(std::string_view name, int questions, std::size_t atLeastBytes = 0,
                      int firstQuestion = 1) {
  std::string t(bank::kTopicHeaderPrefix);
  t += name;
  t += "\r\n";
  for (int k = 0; k < questions || t.size() < atLeastBytes; ++k) {
    t += QuestionRecord(firstQuestion + k);
  }
  return t;
}

std::string JournalText(int records, std::string_view date = "25.06.2004") {
  std::string j(date);
  j += "\r\n";
  const std::string_view topics[] = {"География"_cp, "Физика"_cp, "История России"_cp};
  for (int k = 0; k < records; ++k) {
    j += results::kTopicPrefix;
    j += topics[k % 3];
    j += "\r\n";
    j += "Ученик "_cp;
    j += std::to_string(k);
    j += " Иван\r\n"_cp;
    char line[64];
    const int total = 10 + k % 20, right = k % (total + 1);
    std::snprintf(line, sizeof line, "%02d:%02d:%02d\r\n%d\r\n%d\r\n%d\r\n%d\r\n", 8 + k % 10,
                  k % 60, (k * 7) % 60, total, right, total - right, 2 + k % 4);
    j += line;
  }
  return j;
}

// --- The screens' file work ---

// What the results viewer reads: the count of records in one pass, then the records page by
// page, two to a page, each line as the page shows it; `pages` of them (0: every page).
std::uint32_t PageThroughJournal(const std::string& path, int pages = 0) {
  console::TextFile journal;
  console::OpenForReading(journal, path);
  const std::uint16_t count = results::CountRecords(journal);
  console::CloseFile(journal);
  console::OpenForReading(journal, path);
  std::uint32_t shown = 0, sum = count + console::ReadLineText(journal).size();  // the date
  std::array<std::string, results::kRecordLines> lines;
  for (int page = 1;; ++page) {
    for (int slot = 0; slot < 2; ++slot) {
      if (console::AtEnd(journal)) break;
      ++shown;
      const results::ResultRecord r = results::ReadRecord(journal, lines);
      sum += r.topic.size() + r.person.size() + r.start.size() + r.mark.size() + r.total.value +
             r.correct.value + r.wrong.value;
    }
    if (console::AtEnd(journal) || page == pages) break;
  }
  console::CloseFile(journal);
  return shown + (sum & 1);  // sum keeps the reads from being taken away
}

void MeasureDelete(const Options& o, Report& report) {
  const std::string topic = TopicText("Большая тема"_cp, kQuestions);
  const std::string path = "tems/big.tem";
  const int middle = kQuestions / 2;
  const std::size_t expected = topic.size() - QuestionRecord(middle).size();
  std::vector<double> work, plain, safe, sync, unrecorded;
  const auto deleteMiddle = [&] {
    console::TextFile f;
    console::OpenForReading(f, path);
    bank::RemoveQuestion(f, "big.tem", middle);
    console::CloseFile(f);
  };
  for (int run = 0; run < o.fileRuns; ++run) {
    // Both start from the same state: the topic on the disk, none of the files they write there
    // yet (freeing an old file's blocks is not what is measured).
    fs::remove("copy-1");
    fs::remove("copy-2");
    fs::remove("Mirzot");
    WriteWhole(path, topic);
    SettleDisk();
    plain.push_back(MsOf([&] {
      PlainCopy(path, "copy-1");
      PlainCopy(path, "copy-2");
    }));
    fs::remove("copy-1");
    fs::remove("copy-2");
    WriteWhole(path, topic);
    SettleDisk();
    work.push_back(MsOf(deleteMiddle));
    if (fs::file_size(path) != expected) throw std::runtime_error("the deletion went wrong");
    // The same deletion without the history's record of it.
    fs::remove("Mirzot");
    WriteWhole(path, topic);
    SettleDisk();
    bank::history::SetRecording(false);
    unrecorded.push_back(MsOf(deleteMiddle));
    bank::history::SetRecording(true);
    // For the note: the least that a rewrite which keeps the old topic whole until the new one
    // is on the disk must do, plain copies that make the new file durable and rename it over
    // the old one, whose blocks are then freed.
    fs::remove("copy-1");
    fs::remove("Mirzot");
    WriteWhole(path, topic);
    SettleDisk();
    safe.push_back(MsOf([&] {
      PlainCopy(path, "copy-1");
      PlainCopy(path, "tems/.copy.tmp");
      const int fd = open("tems/.copy.tmp", O_WRONLY | O_CLOEXEC);
      sync.push_back(MsOf([fd] { fsync(fd); }));
      close(fd);
      rename("tems/.copy.tmp", path.c_str());
    }));
  }
  Figure& f =
      report.Add("delete_100k_ms", "delete from a topic of 100,000 questions", Median(work), "ms");
  Against(f, Median(plain), "2 plain copies", 3);
  f.note = "RemoveQuestion of question " + std::to_string(middle) + " from " +
           Format(static_cast<double>(topic.size()) / (1 << 20)) + " MiB; " + Noise(work) +
           "; copies " + Noise(plain) + "; plain copies made safe (an fsync, a rename over " +
           "the topic) " + Format(Median(safe)) + " ms, the fsync alone " + Format(Median(sync)) +
           " ms: the deletion takes " + Format(f.value / Median(safe)) + "x that";
  // What the history's record of the change adds to it.
  Figure& h = report.Add("delete_100k_recorded_ms", "the deletion beside one without its record",
                         f.value, "ms");
  h.reference = Median(unrecorded);
  h.referenceWhat = "unrecorded";
  h.target = "<= 1.2x";
  h.pass = h.value <= 1.2 * *h.reference;
  h.note = "the same deletion with the history's record switched off " + Noise(unrecorded);
}

void MeasureJournal(const Options& o, Report& report) {
  const std::string journal = JournalText(kJournalRecords);
  const std::string path = "user/0101.txt";
  WriteWhole(path, journal);
  std::vector<double> first, all, plain, count, lines;
  for (int run = 0; run < o.fileRuns; ++run) {
    std::size_t read = 0;
    plain.push_back(MsOf([&] { read = PlainRead(path); }));
    std::uint32_t firstShown = 0, allShown = 0;
    first.push_back(MsOf([&] { firstShown = PageThroughJournal(path, 1); }));
    all.push_back(MsOf([&] { allShown = PageThroughJournal(path); }));
    count.push_back(MsOf([&] {
      console::TextFile f;
      console::OpenForReading(f, path);
      results::CountRecords(f);
      console::CloseFile(f);
    }));
    // The least that reading the journal as lines takes: every line read once, as the
    // viewer reads them.
    std::size_t lineCount = 0;
    lines.push_back(MsOf([&] {
      console::TextFile f;
      console::OpenForReading(f, path);
      while (!console::AtEnd(f)) lineCount += console::ReadLineText(f).size() > 0 ? 1 : 0;
      console::CloseFile(f);
    }));
    if (read != journal.size() || firstShown / 2 != 1 || allShown / 2 * 2 != kJournalRecords ||
        lineCount == 0) {
      throw std::runtime_error("the journal was not read through");
    }
  }
  // What the user waits for: the heading's count, which reads the whole journal, and the first
  // page of two records.
  Figure& f = report.Add("journal_100k_first_page_ms", "count and first page of 100,000 records",
                         Median(first), "ms");
  Against(f, Median(plain), "1 plain read", 3);
  f.note = Format(static_cast<double>(journal.size()) / (1 << 20)) + " MiB; " + Noise(first) +
           "; plain read " + Noise(plain) + "; the counting pass alone " + Format(Median(count)) +
           " ms";

  // Paging on to the end reads every line once more, parsing three numbers in each record:
  // against one pass that reads its lines, the same work.
  Figure& g = report.Add("journal_100k_vs_lines", "count and every page, against the lines",
                         Median(all), "ms");
  Against(g, Median(lines), "1 read by lines", 2);
  g.note = "all 50,000 pages; every line read once through the text files " + Noise(lines);
}

// How a program run ended: its exit status (-1 when it could not run or was killed) and its peak
// resident memory in KiB.
struct Ran {
  int status = -1;
  long peakKib = 0;
};

// Runs a program in the current folder with its output and messages to /dev/null, and waits
// for it.
Ran RunMeasured(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return {};
  int status = 0;
  struct rusage usage {};
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) return {};
  }
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, usage.ru_maxrss};
}

// The same; false when it could not run or did not exit with status 0.
bool RunQuietly(const std::vector<std::string>& args) {
  return RunMeasured(args).status == 0;
}

// The commands a teacher runs over a term, on a year of journals: each a process of its own,
// from its start to its exit, output to /dev/null, beside one cat of the same files.
void MeasureResultsCommands(const Options& o, Report& report) {
  const fs::path base = fs::current_path();
  fs::create_directories(base / "year" / "user");
  std::vector<std::string> cat = {"cat"};
  std::size_t bytes = 0;
  int day = 1, month = 1;
  constexpr int kMonthDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  for (int k = 0; k < kYearDays; ++k) {
    char name[32], date[32];
    std::snprintf(name, sizeof name, "user/%02d%02d.txt", day, month);
    std::snprintf(date, sizeof date, "%02d.%02d.2025", day, month);
    const std::string journal = JournalText(kDayRecords, date);
    WriteWhole((base / "year" / name).string(), journal);
    bytes += journal.size();
    cat.push_back(name);
    if (++day > kMonthDays[month - 1]) day = 1, ++month;
  }
  fs::current_path(base / "year");
  const std::vector<std::string> results = {o.editor, "results"};  // CSV: no terminal
  const std::vector<std::string> summary = {o.editor, "summary", "--by", "person"};
  std::vector<double> catRuns, resultsRuns, summaryRuns;
  bool ok = true;
  // Short work: more runs, taken in turns.
  for (int run = 0; run < 3 * o.fileRuns; ++run) {
    catRuns.push_back(MsOf([&] { ok = RunQuietly(cat) && ok; }));
    resultsRuns.push_back(MsOf([&] { ok = RunQuietly(results) && ok; }));
    summaryRuns.push_back(MsOf([&] { ok = RunQuietly(summary) && ok; }));
  }
  fs::current_path(base);
  fs::remove_all(base / "year");
  if (!ok) throw std::runtime_error("a command over the year of journals failed");

  const std::string what = std::to_string(kYearDays) + " journals of " +
                           std::to_string(kDayRecords) + " records, " +
                           Format(static_cast<double>(bytes) / (1 << 20)) + " MiB";
  Figure& f = report.Add("results_year_ms", "results (CSV) over a year of journals",
                         Median(resultsRuns), "ms");
  Against(f, Median(catRuns), "1 plain cat", 3);
  f.note = what + "; " + Noise(resultsRuns) + "; cat " + Noise(catRuns);
  Figure& g = report.Add("summary_year_ms", "summary --by person over a year of journals",
                         Median(summaryRuns), "ms");
  Against(g, Median(catRuns), "1 plain cat", 3);
  g.note = Noise(summaryRuns);
}

void MeasureCatalogue(const Options& o, Report& report) {
  const fs::path base = fs::current_path();
  const std::string tiny = TopicText("Маленькая тема"_cp, 1);
  const std::string big = TopicText("Большая тема"_cp, 0, kBigTopicBytes);
  for (const char* kind : {"catalogue-tiny", "catalogue-big"}) {
    fs::create_directories(base / kind / "tems");
    for (int k = 0; k < kCatalogueTopics; ++k) {
      const fs::path file = base / kind / "tems" / (std::to_string(101 + k) + ".tem");
      WriteWhole(file.string(), std::string(kind) == "catalogue-big" ? big : tiny);
    }
  }
  auto load = [&base](const char* kind) {
    fs::current_path(base / kind);
    bool found = false;
    const double ms = MsOf([&found] { found = bank::LoadTopicCatalogue(); });
    if (!found || bank::Catalogue().TopicCount != kCatalogueTopics) {
      throw std::runtime_error("the catalogue did not list 16 topics");
    }
    return ms;
  };
  std::vector<double> bigRuns, tinyRuns;
  // Short work: many more runs, taken in turns.
  for (int run = 0; run < 10 * o.fileRuns; ++run) {
    tinyRuns.push_back(load("catalogue-tiny"));
    bigRuns.push_back(load("catalogue-big"));
  }
  fs::current_path(base);
  for (const char* kind : {"catalogue-tiny", "catalogue-big"}) fs::remove_all(base / kind);

  Figure& f = report.Add("catalogue_16x10mib_ms", "load the catalogue of 16 topics of 10 MiB",
                         Median(bigRuns), "ms");
  f.reference = Median(tinyRuns);
  f.referenceWhat = "16 tiny topics";
  f.target = "<= 1.2x (independent)";
  f.pass = f.value <= 1.2 * *f.reference;
  f.note = "10 MiB topics " + Noise(bigRuns) + "; tiny topics " + Noise(tinyRuns);
}

// --- The bank commands, as programs ---

bool HaveProgram(const char* name) {
  return RunQuietly({"sh", "-c", std::string("command -v ") + name});
}

// A bank of 16 topics of 10 MiB, each of names and questions of its own (which check passes
// without a word), in folder; the topic files.
std::vector<std::string> MakeLargeBank(const fs::path& folder) {
  fs::create_directories(folder / "tems");
  std::vector<std::string> files;
  constexpr int kQuestionsApart = 200000;  // more than a topic holds
  for (int k = 0; k < kCatalogueTopics; ++k) {
    const fs::path file = folder / "tems" / (std::to_string(101 + k) + ".tem");
    WriteWhole(file.string(), TopicText(std::string("Большая тема "_cp) + std::to_string(k + 1), 0,
                                        kBigTopicBytes, 1 + k * kQuestionsApart));
    files.push_back(file.string());
  }
  return files;
}

void MeasureCommands(const Options& o, Report& report) {
  const fs::path bank = fs::current_path() / "commands";
  const std::vector<std::string> files = MakeLargeBank(bank);
  const bool iconv = HaveProgram("iconv");
  auto with = [&files](std::vector<std::string> argv) {
    argv.insert(argv.end(), files.begin(), files.end());
    return argv;
  };
  const std::vector<std::string> cat = with({"cat"});
  const std::vector<std::string> iconvArgs = with({"iconv", "-f", "CP866", "-t", "UTF-8"});
  const std::vector<std::string> check = {o.editor, "-C", bank.string(), "check"};
  const std::vector<std::string> text = {o.editor, "-C",       bank.string(),
                                         "export", "--format", "text"};
  const std::vector<std::string> gift = {o.editor, "-C", bank.string(), "export"};
  const std::vector<std::string> xml = {o.editor, "-C", bank.string(), "export", "--format", "xml"};
  std::vector<double> catRuns, checkRuns, textRuns, giftRuns, xmlRuns, iconvRuns;
  bool ok = true;
  // Each in turn, so that the machine's moods fall on all of them alike.
  for (int run = 0; run < o.fileRuns; ++run) {
    catRuns.push_back(MsOf([&] { RunQuietly(cat); }));
    checkRuns.push_back(MsOf([&] { ok = RunQuietly(check) && ok; }));
    textRuns.push_back(MsOf([&] { ok = RunQuietly(text) && ok; }));
    giftRuns.push_back(MsOf([&] { ok = RunQuietly(gift) && ok; }));
    xmlRuns.push_back(MsOf([&] { ok = RunQuietly(xml) && ok; }));
    if (iconv) iconvRuns.push_back(MsOf([&] { RunQuietly(iconvArgs); }));
  }
  fs::remove_all(bank);
  if (!ok) throw std::runtime_error("check or export did not end with status 0 on the fixture");
  const std::string what = std::to_string(kCatalogueTopics) + " topics of " +
                           Format(static_cast<double>(kBigTopicBytes) / (1 << 20)) + " MiB, ";
  Figure& f =
      report.Add("check_16x10mib_ms", "check of 16 topics of 10 MiB", Median(checkRuns), "ms");
  Against(f, Median(catRuns), "cat of them", 3);
  f.note = what + "output to /dev/null; " + Noise(checkRuns) + "; cat " + Noise(catRuns);

  Figure& g =
      report.Add("export_text_16x10mib_ms", "export --format text of them", Median(textRuns), "ms");
  Against(g, Median(catRuns), "cat of them", 5);
  g.note = Noise(textRuns);

  Figure& gf = report.Add("export_gift_16x10mib_ms", "export (GIFT, the default) of them",
                          Median(giftRuns), "ms");
  Against(gf, Median(catRuns), "cat of them", 5);
  gf.note = Noise(giftRuns) + "; a short-answer question for each of the 1.66 million records";

  Figure& xf =
      report.Add("export_xml_16x10mib_ms", "export --format xml of them", Median(xmlRuns), "ms");
  Against(xf, Median(catRuns), "cat of them", 5);
  xf.note = Noise(xmlRuns) + "; about six bytes of XML for each byte of the topics";

  Figure& h = report.Add("export_text_vs_iconv", "export --format text, against iconv",
                         Median(textRuns), "ms");
  h.target = "<= 0.2x (5x faster)";
  if (iconv) {
    h.reference = Median(iconvRuns);
    h.referenceWhat = "iconv of them";
    h.pass = 5 * h.value <= *h.reference;
    h.note = "iconv -f CP866 -t UTF-8 of them " + Noise(iconvRuns) + ": export takes " +
             Format(h.value / *h.reference) + "x its time";
  } else {
    h.pass = false;
    h.note = "iconv is not on this machine: nothing to measure against";
  }
}

// A search of the bank for a question's words, in another case than they are stored, beside a
// cat of the topics.
void MeasureSearch(const Options& o, Report& report) {
  const fs::path bank = fs::current_path() / "search";
  std::vector<std::string> cat = MakeLargeBank(bank);
  cat.insert(cat.begin(), "cat");
  // One question of the third topic.
  const std::vector<std::string> search = {o.editor, "-C", bank.string(), "search",
                                           "СКОЛЬКО БУДЕТ 401234 плюс 401234?"};
  std::vector<double> catRuns, searchRuns;
  bool ok = true;
  for (int run = 0; run < o.fileRuns; ++run) {
    catRuns.push_back(MsOf([&] { RunQuietly(cat); }));
    searchRuns.push_back(MsOf([&] { ok = RunQuietly(search) && ok; }));
  }
  fs::remove_all(bank);
  if (!ok) throw std::runtime_error("search did not find its question (status 0) in the fixture");
  Figure& f =
      report.Add("search_16x10mib_ms", "search of 16 topics of 10 MiB", Median(searchRuns), "ms");
  Against(f, Median(catRuns), "cat of them", 3);
  f.note = "one question found, folded; output to /dev/null; " + Noise(searchRuns) + "; cat " +
           Noise(catRuns);
}

// --- import ---

// A cat of the file into a new file, which is then flushed to the disk and renamed into place:
// the least that a durable copy of the topic an import makes takes, as a process too.
bool DurableCopy(const std::string& from, const std::string& to) {
  const std::string temp = to + ".tmp";
  std::vector<char*> argv = {const_cast<char*>("cat"), const_cast<char*>(from.c_str()), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, temp.c_str(),
                                   O_WRONLY | O_CREAT | O_EXCL, 0644);
  pid_t pid = 0;
  const int failed = posix_spawnp(&pid, "cat", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) return false;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  const int fd = open(temp.c_str(), O_WRONLY | O_CLOEXEC);
  const bool synced = fd >= 0 && fsync(fd) == 0;
  if (fd >= 0) close(fd);
  return synced && rename(temp.c_str(), to.c_str()) == 0 && WIFEXITED(status) &&
         WEXITSTATUS(status) == 0;
}

void MeasureImport(const Options& o, Report& report) {
  const fs::path base = fs::current_path();
  std::string gift;
  for (int k = 1; k <= kQuestions; ++k) {
    const std::string n = std::to_string(k);
    // The text of the records QuestionRecord makes, in UTF-8.
    gift += "Вопрос номер " + n + ": сколько будет " + n + " плюс " + n +
            "?{=" + std::to_string(2 * k) + " =" + n + " и " + n + " =дважды " + n + "}\n\n";
  }
  const std::string giftPath = (base / "questions.gift").string();
  WriteWhole(giftPath, gift);
  const fs::path bank = base / "import-bank";
  const std::string topic = (bank / "tems" / "100.tem").string();
  const std::vector<std::string> import = {o.editor, "-C", bank.string(), "import", giftPath};
  std::vector<double> importRuns, copyRuns;
  // The questions are those of QuestionRecord: the import must make the fixture's topic.
  const std::string expected = TopicText("questions", kQuestions);
  std::uintmax_t topicBytes = 0;
  bool ok = true;
  for (int run = 0; run < o.fileRuns; ++run) {
    // Both start from the same state: no topic and no copy of it on the disk, nothing waiting to
    // be written out.
    fs::remove_all(bank);
    fs::create_directories(bank / "tems");
    SettleDisk();
    importRuns.push_back(MsOf([&] { ok = RunQuietly(import) && ok; }));
    if (run == 0 && PlainReadWhole(topic) != expected) {
      throw std::runtime_error("the import did not make the topic of the questions");
    }
    topicBytes = fs::exists(topic) ? fs::file_size(topic) : 0;
    fs::remove(base / "copy.tem");
    SettleDisk();
    copyRuns.push_back(MsOf([&] { ok = DurableCopy(topic, (base / "copy.tem").string()) && ok; }));
  }
  const bool same = ok && fs::file_size(base / "copy.tem") == topicBytes && topicBytes > 0;
  fs::remove_all(bank);
  fs::remove(base / "copy.tem");
  fs::remove(giftPath);
  if (!same) throw std::runtime_error("the import or its copy failed");
  Figure& f = report.Add("import_gift_100k_ms", "import of 100,000 GIFT questions, new topic",
                         Median(importRuns), "ms");
  Against(f, Median(copyRuns), "durable copy", 5);
  f.note = Format(static_cast<double>(gift.size()) / (1 << 20)) + " MiB of GIFT into a topic of " +
           Format(static_cast<double>(topicBytes) / (1 << 20)) + " MiB; " + Noise(importRuns) +
           "; the copy (cat into a new file, fsync, rename) " + Noise(copyRuns);
}

// `history` over a history of 1,000 changes: deletions from a topic, each recorded as the delete
// screen records it.
void MeasureHistory(const Options& o, Report& report) {
  constexpr int kChanges = 1000;
  const fs::path bank = fs::current_path() / "history";
  fs::create_directories(bank / "tems");
  const fs::path here = fs::current_path();
  fs::current_path(bank);
  WriteWhole("tems/101.tem", TopicText("Тема с историей"_cp, kChanges + 10));
  for (int k = 0; k < kChanges; ++k) {
    console::TextFile f;
    console::OpenForReading(f, "tems/101.tem");
    bank::RemoveQuestion(f, "101.tem", 1 + k % 7);
    console::CloseFile(f);
  }
  fs::current_path(here);
  const std::vector<std::string> table = {o.editor, "-C", bank.string(), "history"};
  const std::vector<std::string> json = {o.editor,  "-C",       bank.string(),
                                         "history", "--format", "json"};
  std::vector<double> tableRuns, jsonRuns;
  bool ok = true;
  for (int run = 0; run < 3 * o.fileRuns; ++run) {
    tableRuns.push_back(MsOf([&] { ok = RunQuietly(table) && ok; }));
    jsonRuns.push_back(MsOf([&] { ok = RunQuietly(json) && ok; }));
  }
  fs::remove_all(bank);
  if (!ok) throw std::runtime_error("history did not end with status 0");
  for (const auto& [key, what, runs] :
       {std::tuple{"history_1000_ms", "history of 1,000 changes", &tableRuns},
        std::tuple{"history_json_1000_ms", "history --format json of them", &jsonRuns}}) {
    Figure& f = report.Add(key, what, Median(*runs), "ms");
    f.target = "<= 50 ms";
    f.pass = f.value <= 50;
    f.note = "the whole program, output to /dev/null; " + Noise(*runs);
  }
}

// Imports of GIFT files of 600 MiB that give no question: one line, which no text the bank can
// hold comes near, refused (status 2) as soon as the line passes the bound; and comments alone,
// read through (status 0). Both with little memory: what import holds grows with the questions
// it takes, not with its input.
void MeasureBoundedImport(const Options& o, Report& report) {
  constexpr std::size_t kMiB = 1 << 20;
  constexpr std::size_t kFileMiB = 600;
  const fs::path base = fs::current_path();
  const fs::path bank = base / "bounded-bank";
  fs::create_directories(bank / "tems");
  WriteWhole((bank / "tems" / "101.tem").string(), TopicText("target", 3));
  const auto measure = [&](const char* key, const char* what, const char* kind,
                           const std::string& block, int status) {
    const std::string path = (base / "bounded.gift").string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot write " + path);
    std::string piece;
    while (piece.size() < kMiB) piece += block;
    piece.resize(kMiB);
    for (std::size_t k = 0; k < kFileMiB; ++k) std::fwrite(piece.data(), 1, piece.size(), f);
    std::fputc('\n', f);
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path);
    const std::vector<std::string> import = {o.editor, "-C",      bank.string(), "import",
                                             "--into", "101.tem", path};
    long peak = 0;
    bool ended = true;
    for (int run = 0; run < o.fileRuns; ++run) {
      const Ran ran = RunMeasured(import);
      ended = ended && ran.status == status;
      peak = std::max(peak, ran.peakKib);
    }
    fs::remove(path);
    Figure fig;
    fig.key = key;
    fig.what = what;
    fig.value = static_cast<double>(peak) / 1024;
    fig.unit = "MiB";
    fig.target = "<= 64 MiB";
    fig.pass = ended && fig.value <= 64;
    fig.note = std::string("a GIFT file of ") + kind + ", " + std::to_string(kFileMiB) +
               " MiB, into a topic; the largest peak resident memory (ru_maxrss) of " +
               std::to_string(o.fileRuns) + " runs, " + (ended ? "each" : "NOT each") +
               " ending with status " + std::to_string(status);
    report.Add(std::move(fig));
  };
  measure("import_600mib_line_peak_mib", "import of one 600 MiB line, peak memory", "one line", "x",
          2);
  measure("import_600mib_comments_peak_mib", "import of 600 MiB of comments, peak memory",
          "comment lines between blank lines", "// a comment, which gives no question\n\n", 0);
  fs::remove_all(bank);
}

}  // namespace

bool MeasureFileWork(const Options& o, Report& report) {
  const fs::path dir = fs::path(o.scratchDir) / "files";
  fs::remove_all(dir);
  fs::create_directories(dir / "tems");
  fs::create_directories(dir / "user");
  const fs::path before = fs::current_path();
  fs::current_path(dir);
  bool ok = true;
  const struct {
    const char* name;
    const char* what;
    void (*measure)(const Options&, Report&);
  } parts[] = {{"delete", "deleting from a topic of 100,000 questions", MeasureDelete},
               {"journal", "counting and paging a journal of 100,000 records", MeasureJournal},
               {"catalogue", "loading a catalogue of 16 large topics", MeasureCatalogue},
               {"results", "the results commands over a year of journals", MeasureResultsCommands},
               {"commands", "the bank commands over 16 large topics", MeasureCommands},
               {"search", "searching 16 large topics", MeasureSearch},
               {"import", "importing 100,000 GIFT questions into a new topic", MeasureImport},
               {"history", "the history of 1,000 changes", MeasureHistory},
               {"bounded", "importing 600 MiB that give no question", MeasureBoundedImport}};
  for (const auto& part : parts) {
    if (!o.filePart.empty() && o.filePart != part.name) continue;
    std::fprintf(stderr, "file work: %s, %d runs\n", part.what, o.fileRuns);
    try {
      part.measure(o, report);
    } catch (const console::ProgramStop& stop) {
      std::fprintf(stderr, "  stopped with status %d: %s\n", stop.status, stop.message.c_str());
      ok = false;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "  failed: %s\n", e.what());
      ok = false;
    }
  }
  fs::current_path(before);
  fs::remove_all(dir);
  return ok;
}

}  // namespace qelm::bench
