#include "bank/add_question.h"

#include <algorithm>
#include <string>
#include <vector>

#include "bank/topic_files.h"
#include "bank/topic_list.h"
#include "bank/write_lock.h"
#include "console/console.h"
#include "console/frames.h"
#include "console/random.h"
#include "console/textfile.h"
#include "platform/bank_lock.h"
#include "platform/cp866.h"
#include "widgets/choice_bar.h"

namespace qelm::bank {

using namespace console;
using widgets::AskYesNo;
using widgets::ChoiceBar;
using widgets::kHorizontal;

namespace {

constexpr int kMaxTopicName = static_cast<int>(kMaxNewTopicName);
// Random draws before the free numbers are tried in order.
constexpr int kRandomDraws = 50;

constexpr std::string_view kNoTopicName = "Имя темы неопределено!"_cp;
constexpr std::string_view kNoQuestion = "Вопрос не записан!"_cp;
constexpr std::string_view kNoAnswer = "Ответ не записан!"_cp;

constexpr std::string_view kNoTopicDirectory = " Тема не создана: нет каталога tems. OK! "_cp;
constexpr std::string_view kTopicDirectoryNotWritable =
    " Тема не создана: запись в каталог tems невозможна. OK! "_cp;
constexpr std::string_view kNoFreeNumber = " Тема не создана: все номера тем заняты. OK! "_cp;
// The first 16 entries are all topics; or they are not, and a new topic would stand behind
// them or push the topic of the sixteenth out: "16 .tem files already (N of them topics)".
constexpr std::string_view kCatalogueFull = " Тема не создана: в каталоге tems уже 16 тем. OK! "_cp;
constexpr std::string_view kEntriesFullBefore =
    " Тема не создана: в каталоге tems уже 16 файлов .tem (тем: "_cp;
constexpr std::string_view kEntriesFullAfter = "). OK! "_cp;
static_assert(kMaxTopics == 16, "the notices name the number");

std::string CatalogueFullText() {
  const int topics = NumberedTopicCount(Catalogue().Entries);
  if (topics == kMaxTopics) return std::string(kCatalogueFull);
  return std::string(kEntriesFullBefore) + std::to_string(topics) + std::string(kEntriesFullAfter);
}

// Creates the new topic's file under one of the numbers (those the catalogue lists a new topic
// under) that no file uses yet: first random ones, then the others in order. An existing file
// is never touched. Returns 0 with the name in fileName, io::kFileExists when every number is
// taken, or the code of the first failure that is not a taken name (then no further name is
// tried).
int CreateNewTopicFile(std::string_view topicName, const std::vector<int>& numbers,
                       std::string& fileName) {
  int code = io::kFileExists;
  for (int draw = 0; draw < kRandomDraws && code == io::kFileExists; ++draw) {
    const int k = kFirstTopicNumber + Random(kLastTopicNumber - kFirstTopicNumber + 1);
    if (!std::binary_search(numbers.begin(), numbers.end(), k)) continue;
    fileName = NumberedTopicFileName(k);
    if (CreateTopicFile(fileName, topicName, &code)) return 0;
  }
  for (std::size_t k = 0; k < numbers.size() && code == io::kFileExists; ++k) {
    fileName = NumberedTopicFileName(numbers[k]);
    if (CreateTopicFile(fileName, topicName, &code)) return 0;
  }
  return code;
}

// The code of a new topic refused because the topic folder takes no more (no io code).
constexpr int kFolderFull = -1;

// The numbers a new topic may take, by the topic folder as it is now: the catalogue read again
// under the bank's lock (other writers may have added topics since the screen read it), with
// its stops. Empty when the folder takes no new topic.
std::vector<int> NewTopicNumbersNow() {
  LoadTopicCatalogue();
  return NewTopicNumbers(Catalogue().Entries);
}

// Why no file could be made, from the code of the failure.
std::string_view NotCreatedText(int code) {
  if (code == io::kFileExists) return kNoFreeNumber;
  if (code == io::kFileNotFound || code == io::kPathNotFound) return kNoTopicDirectory;
  return kTopicDirectoryNotWritable;
}

// The one-item notice on the new-topic box's bar row, in place of its bar.
void ShowTopicNotCreated(std::string_view text) {
  SetTextBackground(1);
  SetTextColor(11);
  SetWindow(4, 11, 77, 11);
  ClearWindow();
  ChoiceBar(kHorizontal, 4 + (74 - static_cast<int>(text.size())) / 2, 11, text);
}

// One entry of the question form in its field window: the typed text or its default, shown
// as it will be saved.
std::string ReadEntry(int x1, int y1, int x2, int y2, std::string_view defaultText) {
  SetWindow(x1, y1, x2, y2);
  std::string text = ReadLine(255);
  if (text.empty()) text = defaultText;
  ClearWindow();
  WriteText(text);
  return text;
}

}  // namespace

void AddQuestionScreen() {
  ClearWorkArea();
  if (!LoadTopicCatalogue()) {
    NewTopicScreen();
    return;
  }
  ShowTopicList();
  switch (ChoiceBar(kHorizontal, 26, 23, " новую тему  ;  существующую тему "_cp)) {
    case 1:
      NewTopicScreen();
      break;
    case 2: {
      const int n = AskTopicNumber();
      const std::string fileName = Catalogue().TopicFiles[static_cast<std::size_t>(n)];
      QuestionForm(fileName);
      break;
    }
    default:
      break;
  }
}

void NewTopicScreen() {
  ClearWorkArea();
  PaintNewTopicFrame();
  const std::vector<int> numbers = NewTopicNumbers(Catalogue().Entries);
  if (numbers.empty()) {
    // The catalogue examines only the first 16 entries: a new topic would never be listed, or
    // would push a listed one out. Nothing is asked and nothing made.
    ShowTopicNotCreated(CatalogueFullText());
    return;
  }
  SetWindow(27, 8, 55, 8);
  WriteText("Введите название новой темы:"_cp);
  SetWindow(5, 9, 76, 9);
  SetTextBackground(7);
  ClearWindow();
  SetTextColor(0);
  std::string name = ReadLine(kMaxTopicName);
  if (name.empty()) name = kNoTopicName;
  ClearWindow();
  WriteText(name);
  if (ChoiceBar(kHorizontal, 32, 11, " Создать ; Отмена "_cp) != 1) return;
  std::string fileName;
  int code = 0;
  {
    // The number is chosen, and the rule of the first 16 entries applied again, under the
    // lock: another writer may have added topics while the name was typed.
    const platform::BankLock lock = LockBankForScreens();
    const std::vector<int> now = NewTopicNumbersNow();
    code = now.empty() ? kFolderFull : CreateNewTopicFile(name, now, fileName);
  }
  if (code == kFolderFull) {
    ShowTopicNotCreated(CatalogueFullText());
    return;
  }
  if (code != 0) {
    ShowTopicNotCreated(NotCreatedText(code));
    return;
  }
  QuestionForm(fileName);
}

void QuestionForm(std::string_view fileName) {
  const std::string file(fileName);
  bool another = true;
  while (another) {
    ClearWorkArea();
    SetWindow(3, 5, 20, 5);
    WriteText("Введите вопрос:"_cp);
    SetWindow(3, 9, 30, 9);
    WriteText("Введите правильный ответ:"_cp);
    SetWindow(3, 12, 78, 12);
    WriteText("Через точку с запятой - \";\" введите дополнительные ответы:"_cp);
    SetTextBackground(7);
    SetWindow(3, 6, 78, 7);
    ClearWindow();
    SetWindow(3, 10, 29, 10);
    ClearWindow();
    SetWindow(3, 13, 78, 14);
    ClearWindow();
    SetTextColor(15);
    const std::string question = ReadEntry(3, 6, 78, 7, kNoQuestion);
    const std::string answer = ReadEntry(3, 10, 29, 10, kNoAnswer);
    const std::string extraAnswers = ReadEntry(3, 13, 78, 14, kNoExtraAnswers);

    PaintSavePromptFrame();
    SetTextBackground(1);
    SetTextColor(11);
    SetWindow(28, 17, 52, 17);
    WriteText("Сохранить этот вопрос:"_cp);
    bool saved = false;
    if (AskYesNo(32, 18)) {
      const platform::BankLock lock = LockBankForScreens();
      AppendQuestionRecord(file, question, answer, extraAnswers);
      saved = true;
    }

    SetTextBackground(1);
    SetWindow(2, 2, 79, 24);
    ClearWindow();
    SetWindow(23, 10, 58, 15);
    SetTextColor(11);
    ClearWindow();
    PaintNoticeFrame();
    WriteText(" Предыдущий вопрос "_cp);
    if (!saved) WriteText("не "_cp);
    WriteLine("был записан!"_cp);
    WriteLine();
    WriteLine("   Хотите еще записать вопрос?"_cp);
    another = AskYesNo(32, 14);
  }
}

}  // namespace qelm::bank
