/*
 * Reads the bytes of a Moodle XML file into questions, with a reason for each question it leaves
 * out. The expat library is opened at first use and called through a table of pointers; its
 * callbacks drive one reader object, which keeps a stack of the open elements and collects texts
 * for the question under way. When a question element closes, the collected parts are judged and
 * either become a result or a problem. A category read on the way applies to the questions after
 * it, so order in the file matters. An error in the XML itself discards what was gathered and
 * leaves that error alone.
 */
#include "exchange/moodle_xml.h"

#include <dlfcn.h>
#include <expat.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

namespace qelm::exchange {

namespace {

constexpr std::size_t npos = std::string_view::npos;

// The XML parser's library, loaded the first time XML is read rather than at the program's
// start: most runs read no XML, and a library loaded at start costs every run its pages. It is
// named by its soname, the ABI of version 1, the same since 2000.
constexpr const char* kExpatLibrary = "libexpat.so.1";

// The pointer types are taken from the declarations in expat.h, so they follow the header without
// linking the library. The pointers may be called only when failure is empty.
struct ExpatLibrary {
  decltype(&::XML_ParserCreate) ParserCreate = nullptr;
  decltype(&::XML_SetUserData) SetUserData = nullptr;
  decltype(&::XML_SetElementHandler) SetElementHandler = nullptr;
  decltype(&::XML_SetCharacterDataHandler) SetCharacterDataHandler = nullptr;
  decltype(&::XML_SetEntityDeclHandler) SetEntityDeclHandler = nullptr;
  decltype(&::XML_StopParser) StopParser = nullptr;
  decltype(&::XML_GetCurrentLineNumber) GetCurrentLineNumber = nullptr;
  decltype(&::XML_GetCurrentColumnNumber) GetCurrentColumnNumber = nullptr;
  decltype(&::XML_GetCurrentByteIndex) GetCurrentByteIndex = nullptr;
  decltype(&::XML_Parse) Parse = nullptr;
  decltype(&::XML_GetErrorCode) GetErrorCode = nullptr;
  decltype(&::XML_ErrorString) ErrorString = nullptr;
  decltype(&::XML_ParserFree) ParserFree = nullptr;
  std::string failure;  // why it could not be loaded; empty when it was
};

// Looks up one function by name. Only the first missing one is recorded, so the message names a
// single cause however many lookups fail after it.
template <class Function>
void Find(void* library, const char* name, Function& function, std::string& failure) {
  void* found = dlsym(library, name);
  function = reinterpret_cast<Function>(found);
  if (found == nullptr && failure.empty()) {
    failure = platform::Fill(platform::Tr("{0} lacks {1}"), {kExpatLibrary, name});
  }
}

ExpatLibrary LoadExpat() {
  ExpatLibrary expat;
  // RTLD_NOW resolves the library's symbols here, so a broken library fails at this call and not
  // in the middle of a file; RTLD_LOCAL keeps its names out of later lookups by other libraries.
  void* library = dlopen(kExpatLibrary, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    // dlerror may return null, and a std::string must not be assigned from null; the library's
    // name then serves as the message.
    const char* why = dlerror();
    expat.failure = why != nullptr ? why : kExpatLibrary;
    return expat;
  }
  Find(library, "XML_ParserCreate", expat.ParserCreate, expat.failure);
  Find(library, "XML_SetUserData", expat.SetUserData, expat.failure);
  Find(library, "XML_SetElementHandler", expat.SetElementHandler, expat.failure);
  Find(library, "XML_SetCharacterDataHandler", expat.SetCharacterDataHandler, expat.failure);
  Find(library, "XML_SetEntityDeclHandler", expat.SetEntityDeclHandler, expat.failure);
  Find(library, "XML_StopParser", expat.StopParser, expat.failure);
  Find(library, "XML_GetCurrentLineNumber", expat.GetCurrentLineNumber, expat.failure);
  Find(library, "XML_GetCurrentColumnNumber", expat.GetCurrentColumnNumber, expat.failure);
  Find(library, "XML_GetCurrentByteIndex", expat.GetCurrentByteIndex, expat.failure);
  Find(library, "XML_Parse", expat.Parse, expat.failure);
  Find(library, "XML_GetErrorCode", expat.GetErrorCode, expat.failure);
  Find(library, "XML_ErrorString", expat.ErrorString, expat.failure);
  Find(library, "XML_ParserFree", expat.ParserFree, expat.failure);
  return expat;  // the library stays loaded for the rest of the run
}

// The static is set up once, at the first call, even with several threads. A failure is kept as
// well: the load is not tried again in the same run.
const ExpatLibrary& Expat() {
  static const ExpatLibrary expat = LoadExpat();
  return expat;
}

// What a fraction "100", " 100.0000000 ", "-50" gives its answer.
Share FractionShare(std::string_view s) {
  return ShareOf(TrimExchangeSpace(s));
}

// Expat passes names and values in turn, ended by a null. The value returned belongs to the parser
// and lasts only for the callback, so callers copy it; null means the attribute is absent, which
// differs from an empty value.
const char* Attribute(const XML_Char** attributes, const char* name) {
  for (std::size_t i = 0; attributes[i] != nullptr; i += 2) {
    if (std::strcmp(attributes[i], name) == 0) return attributes[i + 1];
  }
  return nullptr;
}

// The elements that matter, where they stand; everything else is Other.
enum class Element : std::uint8_t {
  Quiz,
  Question,
  Name,
  QuestionText,
  Answer,
  Category,
  // Given to a <text> directly inside a name, question text, answer or category. One inside an
  // unknown element, such as the feedback of an answer, is Other, and its characters are dropped.
  Text,
  Other
};

// An absent fraction is kept apart from an empty one: the first gives the answer no share, the
// second goes through the number check. textSeen makes the first <text> count and later ones be
// ignored.
struct Answer {
  std::string fraction;
  bool hasFraction = false;
  std::string text;
  bool textSeen = false;
};

// Serves for one Read: the result is moved out at its end and the stack is not reset. The bytes
// are viewed, not copied, so they must outlive the reader.
class XmlReader {
 public:
  explicit XmlReader(std::string_view bytes) : bytes_(bytes) {}
  ExchangeRead Read();

 private:
  static void OnStart(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<XmlReader*>(self)->Start(name, attributes);
  }
  static void OnEnd(void* self, const XML_Char* /*name*/) { static_cast<XmlReader*>(self)->End(); }
  // Expat may hand over one text in several calls, split at line ends or entities, and without a
  // closing null; so the length is used and the characters are appended.
  static void OnText(void* self, const XML_Char* s, int len) {
    XmlReader& r = *static_cast<XmlReader*>(self);
    if (r.target_ != nullptr) r.target_->append(s, static_cast<std::size_t>(len));
  }
  // Stopping at the declaration means that entities defined by the file are not expanded, however
  // large they would grow. Built-in ones such as &amp; need no declaration and still work.
  static void OnEntityDeclaration(void* self, const XML_Char*, int, const XML_Char*, int,
                                  const XML_Char*, const XML_Char*, const XML_Char*,
                                  const XML_Char*) {
    static_cast<XmlReader*>(self)->Stop(
        platform::Tr("an entity declaration, which quiz files do not have"));
  }

  void Start(const char* name, const XML_Char** attributes);
  void End();
  void Finish();
  // Stops the parser with an error of our own, where it stands now.
  void Stop(std::string reason) {
    // Expat may make a few more callbacks after a stop; the first reason and its place are kept.
    if (!stopped_.empty()) return;
    stopped_ = std::move(reason);
    // The place is taken inside the callback, while the parser stands at the offending markup.
    stoppedLine_ = static_cast<long>(Expat().GetCurrentLineNumber(parser_));
    stoppedColumn_ = Column();
    Expat().StopParser(parser_, XML_FALSE);
  }
  // Notes a problem at the line of the question's opening tag, with column 0 and not marked as an
  // error: that question is left out and reading goes on.
  void NotTaken(std::string reason) {
    result_.problems.push_back({line_, 0, std::move(reason), false});
  }
  long Column() const;
  // Tells UTF-16 by its byte order mark, in either order. Byte offsets cannot be counted as UTF-8
  // characters in such a file.
  bool Utf16() const {
    return bytes_.substr(0, 2) == "\xFE\xFF" || bytes_.substr(0, 2) == "\xFF\xFE";
  }

  std::string_view bytes_;
  XML_Parser parser_ = nullptr;
  ExchangeRead result_;
  std::string stopped_;
  long stoppedLine_ = 0, stoppedColumn_ = 0;
  // Outlives the single question: it stays in force until the next category question with a text
  // replaces it.
  std::string category_;
  std::vector<Element> stack_;
  std::string* target_ = nullptr;  // where the characters of the current <text> go

  // The question being read.
  std::string type_;
  long line_ = 0;
  std::string name_, text_, categoryText_;
  bool nameSeen_ = false, textSeen_ = false, categorySeen_ = false;
  std::string format_;
  bool hasFormat_ = false;
  bool file_ = false;           // a <file> in its question text
  bool elementInText_ = false;  // an element inside one of its <text>s
  std::vector<Answer> answers_;
  std::string scratch_;
};

void XmlReader::Start(const char* name, const XML_Char** attributes) {
  // With nothing open, this is the root. A wrong root is not pushed, because the parser is stopped
  // at once.
  if (stack_.empty()) {
    if (std::strcmp(name, "quiz") != 0) {
      return Stop(
          platform::Fill(platform::Tr("not a quiz file: its root is <{0}>, not <quiz>"), {name}));
    }
    stack_.push_back(Element::Quiz);
    return;
  }
  Element e = Element::Other;
  // An element is judged by its parent, so the same tag name means something in one place and
  // nothing in another.
  switch (stack_.back()) {
    case Element::Quiz:
      if (std::strcmp(name, "question") == 0) {
        e = Element::Question;
        const char* type = Attribute(attributes, "type");
        type_ = type == nullptr ? "" : type;
        line_ = static_cast<long>(Expat().GetCurrentLineNumber(parser_));
        // State of the previous question is cleared here, at the opening tag; a field added for a
        // question needs its reset here too, or it leaks into the next one.
        name_.clear();
        text_.clear();
        categoryText_.clear();
        nameSeen_ = textSeen_ = categorySeen_ = false;
        hasFormat_ = false;
        file_ = elementInText_ = false;
        answers_.clear();
      }
      break;
    case Element::Question:
      if (std::strcmp(name, "name") == 0) {
        e = Element::Name;
      } else if (std::strcmp(name, "questiontext") == 0) {
        e = Element::QuestionText;
        // The format must belong to the text that is kept: once a question text has been read, a
        // repeated element no longer changes it.
        if (!textSeen_) {
          const char* format = Attribute(attributes, "format");
          hasFormat_ = format != nullptr;
          format_ = hasFormat_ ? format : "";
        }
      } else if (std::strcmp(name, "answer") == 0) {
        e = Element::Answer;
        Answer& a = answers_.emplace_back();
        const char* fraction = Attribute(attributes, "fraction");
        a.hasFraction = fraction != nullptr;
        if (a.hasFraction) a.fraction = fraction;
      } else if (std::strcmp(name, "category") == 0) {
        e = Element::Category;
      }
      break;
    case Element::Name:
    case Element::QuestionText:
    case Element::Answer:
    case Element::Category:
      if (std::strcmp(name, "text") == 0) {
        e = Element::Text;
        bool* seen = nullptr;
        std::string* into = nullptr;
        switch (stack_.back()) {
          case Element::Name:
            seen = &nameSeen_, into = &name_;
            break;
          case Element::QuestionText:
            seen = &textSeen_, into = &text_;
            break;
          case Element::Category:
            seen = &categorySeen_, into = &categoryText_;
            break;
          default:
            seen = &answers_.back().textSeen, into = &answers_.back().text;
        }
        // For a repeated <text> the target stays null, so its characters go nowhere. A target
        // inside answers_ stays valid while it is used: no answer can be added before this <text>
        // closes and clears it.
        if (!*seen) {
          *seen = true;
          target_ = into;
        }
      } else if (stack_.back() == Element::QuestionText && std::strcmp(name, "file") == 0) {
        file_ = true;
      }
      break;
    case Element::Text:
      // The target stays set, so the inner element's characters are still collected, but the flag
      // makes Finish refuse a short-answer question.
      elementInText_ = true;
      break;
    case Element::Other:
      break;
  }
  // Unknown elements are pushed as well, since End pops one entry for every closing tag and would
  // otherwise lose its place.
  stack_.push_back(e);
}

void XmlReader::End() {
  // For an empty element such as <html/> as a wrong root, expat still reports the end after the
  // stop, with nothing on the stack.
  if (stack_.empty()) return;
  const Element e = stack_.back();
  stack_.pop_back();
  if (e == Element::Text) target_ = nullptr;
  if (e == Element::Question) Finish();
}

// Judges the question once it has closed and its parts are complete. Each refusal returns before
// the push at the end, so a question gives at most one problem or one result, not both.
void XmlReader::Finish() {
  if (type_ == "category") {
    // A category question without a text leaves the former category in force.
    if (categorySeen_) category_ = CategoryName(categoryText_);
    return;
  }
  if (type_ != "shortanswer") {
    return NotTaken(type_.empty()
                        ? std::string(platform::Tr("not taken: a question without a type"))
                        : platform::Fill(platform::Tr("not taken: a question of type '{0}' (only "
                                                      "short-answer questions are taken)"),
                                         {type_}));
  }
  if (elementInText_) {
    return NotTaken(platform::Tr(
        "not taken: an element inside a <text> (HTML is written escaped or in CDATA)"));
  }
  if (file_) return NotTaken(platform::Tr("not taken: the question embeds a file"));

  ExchangeQuestion q;
  q.line = line_;
  for (const Answer& a : answers_) {
    const Share share = a.hasFraction ? FractionShare(a.fraction) : Share::Nothing;
    if (share == Share::NotANumber) {
      return NotTaken(
          platform::Fill(platform::Tr("not taken: an answer of fraction '{0}'"), {a.fraction}));
    }
    // Passed over before its text is looked at, so an answer "*" without a fraction does not cause
    // the question to be refused for its wildcard.
    if (share == Share::Nothing) continue;
    if (share == Share::Partial) {
      return NotTaken(platform::Fill(
          platform::Tr("not taken: an answer of fraction {0} (only answers of fraction 100 are "
                       "taken)"),
          {a.fraction}));
    }
    // The buffer is a member so that its memory is reused from answer to answer.
    scratch_.clear();
    AppendFoldedText(scratch_, a.text);
    // An answer left empty by the folding is skipped; if none remains, the check for answers below
    // refuses the question.
    if (scratch_.empty()) continue;
    std::string answer;
    if (!DecodeAnswerWildcards(answer, scratch_)) {
      return NotTaken(platform::Tr(
          "not taken: an answer with the wildcard '*' (write '\\*' for the character)"));
    }
    q.answers.push_back(std::move(answer));
  }

  // A question text without a format counts as HTML. Other formats are only folded, so a "<b>" in
  // plain text stays as written.
  const bool html = !hasFormat_ || format_ == "html" || format_ == "moodle_auto_format";
  if (html) {
    const std::string_view media = AppendHtmlAsText(q.text, text_);
    if (!media.empty()) {
      return NotTaken(platform::Fill(
          platform::Tr("not taken: the question shows more than text (<{0}>)"), {media}));
    }
  } else {
    AppendFoldedText(q.text, text_);
  }
  // Searched in the converted text, so it covers both branches; the marker stands for a file that
  // a topic cannot show.
  if (q.text.find("@@PLUGINFILE@@") != npos) {
    return NotTaken(
        platform::Tr("not taken: the question shows an embedded file (@@PLUGINFILE@@)"));
  }
  if (q.text.empty()) return NotTaken(platform::Tr("not taken: no question text"));
  if (q.answers.empty()) return NotTaken(platform::Tr("not taken: no answer"));
  AppendFoldedText(q.title, name_);
  // Copied, not moved, since the following questions need the category too.
  q.category = category_;
  result_.questions.push_back(std::move(q));
}

// The column of where the parser stands, in characters from 1.
long XmlReader::Column() const {
  const XML_Index at = Expat().GetCurrentByteIndex(parser_);
  // Expat gives -1 when it has no current position. Then, and for UTF-16, its own column is used,
  // which counts from 0, hence the 1 added.
  if (Utf16() || at < 0 || static_cast<std::size_t>(at) > bytes_.size()) {
    return static_cast<long>(Expat().GetCurrentColumnNumber(parser_)) + 1;
  }
  const std::string_view before = bytes_.substr(0, static_cast<std::size_t>(at));
  // Either line end character will do: in "ab\ncd" with the parser at offset 4, the line starts at
  // 3, and ColumnOf gets "cd" and offset 1.
  const std::size_t lineEnd = before.find_last_of("\r\n");
  const std::size_t start = lineEnd == npos ? 0 : lineEnd + 1;
  return ColumnOf(bytes_.substr(start), static_cast<std::size_t>(at) - start);
}

ExchangeRead XmlReader::Read() {
  if (!Expat().failure.empty()) {
    result_.problems.push_back(
        {1, 0, platform::Fill(platform::Tr("cannot read XML: {0}"), {Expat().failure}), true});
    return std::move(result_);
  }
  // The null lets the file's own declaration or byte order mark settle the encoding.
  parser_ = Expat().ParserCreate(nullptr);
  if (parser_ == nullptr) {
    result_.problems.push_back({1, 0, platform::Tr("out of memory"), true});
    return std::move(result_);
  }
  Expat().SetUserData(parser_, this);
  Expat().SetElementHandler(parser_, OnStart, OnEnd);
  Expat().SetCharacterDataHandler(parser_, OnText);
  Expat().SetEntityDeclHandler(parser_, OnEntityDeclaration);

  // XML_Parse takes its length as an int, so the bytes go in pieces of 16 MiB, whose length fits
  // whatever the file's size.
  constexpr std::size_t kChunk = std::size_t{1} << 24;
  std::size_t done = 0;
  bool ok = true;
  // The body runs once even for an empty file: one call of length 0, marked as the last, makes
  // expat report that there is no root element.
  do {
    const std::size_t n = std::min(kChunk, bytes_.size() - done);
    const bool last = done + n == bytes_.size();
    ok = Expat().Parse(parser_, bytes_.data() + done, static_cast<int>(n), last ? 1 : 0) ==
         XML_STATUS_OK;
    done += n;
  } while (ok && done < bytes_.size());
  if (!ok) {
    ExchangeProblem error;
    error.error = true;
    // After a stop of our own, expat's code would merely say that parsing was aborted, so the
    // stored reason and place are used.
    if (!stopped_.empty()) {
      error.line = stoppedLine_;
      error.column = stoppedColumn_;
      error.reason = stopped_;
    } else {
      error.line = static_cast<long>(Expat().GetCurrentLineNumber(parser_));
      error.column = Column();
      const XML_Error code = Expat().GetErrorCode(parser_);
      error.reason = Expat().ErrorString(code);
      // A file in another code page fails on its first letter that is not UTF-8.
      const XML_Index at = Expat().GetCurrentByteIndex(parser_);
      // An invalid token on a byte that begins no UTF-8 sequence points to the encoding and not to
      // the markup, so the advice is added. A stray "<" in good UTF-8 keeps expat's plain message.
      const bool notUtf8 = code == XML_ERROR_INVALID_TOKEN && at >= 0 &&
                           static_cast<std::size_t>(at) < bytes_.size() && !Utf16() &&
                           Utf8SequenceLength(bytes_, static_cast<std::size_t>(at)) == 0;
      if (code == XML_ERROR_UNKNOWN_ENCODING || notUtf8) {
        error.reason =
            platform::Fill(platform::Tr("{0} (the file must be saved as UTF-8)"), {error.reason});
      }
    }
    // Questions read before the error are dropped with their problems, so a damaged file is not
    // imported in part.
    result_.questions.clear();
    result_.problems.clear();
    result_.problems.push_back(std::move(error));
  }
  // Freed last, as the error's place and code are read from the parser. The early returns above
  // come before a parser exists.
  Expat().ParserFree(parser_);
  parser_ = nullptr;
  return std::move(result_);
}

}  // namespace

// Loads the library if that has not been done yet, so a caller can learn the reason before reading
// a file. why is overwritten in both cases, and left empty on success.
bool MoodleXmlReadable(std::string& why) {
  why = Expat().failure;
  return why.empty();
}

ExchangeRead ReadMoodleXml(std::string_view bytes) {
  return XmlReader(bytes).Read();
}

}  // namespace qelm::exchange
