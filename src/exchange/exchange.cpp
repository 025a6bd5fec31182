/*
 * Turns pieces of question-exchange text into plain UTF-8 text and back into category paths, and
 * checks such pieces for format tags, control characters, percentages and broken UTF-8. The
 * functions keep no state between calls and the tables are constants, so no order of calls is
 * needed; the Append functions add to the caller's string and leave what it held. The longest path
 * is HTML: AppendHtmlAsText walks the bytes and hands each '<' or '&' to an HtmlText, which writes
 * to the output and carries an owed blank from one piece to the next. CategoryName and
 * AppendCategoryPath are two directions of one rule, a slash within a name being written twice.
 */
#include "exchange/exchange.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "platform/cp866.h"

namespace qelm::exchange {

namespace {

// --- Category paths ---

bool IsContext(std::string_view element) {
  // The size check keeps a lone "$" from passing, where front and back would be the same
  // character.
  return element.size() >= 2 && element.front() == '$' && element.back() == '$';
}

// --- HTML entities ---

struct Entity {
  std::string_view name;
  char32_t code;
};

// The characters of Latin-1 from U+00A0 on, by their entity names.
constexpr std::array<std::string_view, 96> kLatin1Names = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

constexpr auto kOtherEntities = std::to_array<Entity>({
    {"quot", 34},     {"amp", 38},       {"apos", 39},      {"lt", 60},       {"gt", 62},
    {"OElig", 338},   {"oelig", 339},    {"Scaron", 352},   {"scaron", 353},  {"Yuml", 376},
    {"fnof", 402},    {"circ", 710},     {"tilde", 732},    {"Alpha", 913},   {"Beta", 914},
    {"Gamma", 915},   {"Delta", 916},    {"Epsilon", 917},  {"Zeta", 918},    {"Eta", 919},
    {"Theta", 920},   {"Iota", 921},     {"Kappa", 922},    {"Lambda", 923},  {"Mu", 924},
    {"Nu", 925},      {"Xi", 926},       {"Omicron", 927},  {"Pi", 928},      {"Rho", 929},
    {"Sigma", 931},   {"Tau", 932},      {"Upsilon", 933},  {"Phi", 934},     {"Chi", 935},
    {"Psi", 936},     {"Omega", 937},    {"alpha", 945},    {"beta", 946},    {"gamma", 947},
    {"delta", 948},   {"epsilon", 949},  {"zeta", 950},     {"eta", 951},     {"theta", 952},
    {"iota", 953},    {"kappa", 954},    {"lambda", 955},   {"mu", 956},      {"nu", 957},
    {"xi", 958},      {"omicron", 959},  {"pi", 960},       {"rho", 961},     {"sigmaf", 962},
    {"sigma", 963},   {"tau", 964},      {"upsilon", 965},  {"phi", 966},     {"chi", 967},
    {"psi", 968},     {"omega", 969},    {"thetasym", 977}, {"upsih", 978},   {"piv", 982},
    {"ensp", 8194},   {"emsp", 8195},    {"thinsp", 8201},  {"zwnj", 8204},   {"zwj", 8205},
    {"lrm", 8206},    {"rlm", 8207},     {"ndash", 8211},   {"mdash", 8212},  {"lsquo", 8216},
    {"rsquo", 8217},  {"sbquo", 8218},   {"ldquo", 8220},   {"rdquo", 8221},  {"bdquo", 8222},
    {"dagger", 8224}, {"Dagger", 8225},  {"bull", 8226},    {"hellip", 8230}, {"permil", 8240},
    {"prime", 8242},  {"Prime", 8243},   {"lsaquo", 8249},  {"rsaquo", 8250}, {"oline", 8254},
    {"frasl", 8260},  {"euro", 8364},    {"image", 8465},   {"weierp", 8472}, {"real", 8476},
    {"trade", 8482},  {"alefsym", 8501}, {"larr", 8592},    {"uarr", 8593},   {"rarr", 8594},
    {"darr", 8595},   {"harr", 8596},    {"crarr", 8629},   {"lArr", 8656},   {"uArr", 8657},
    {"rArr", 8658},   {"dArr", 8659},    {"hArr", 8660},    {"forall", 8704}, {"part", 8706},
    {"exist", 8707},  {"empty", 8709},   {"nabla", 8711},   {"isin", 8712},   {"notin", 8713},
    {"ni", 8715},     {"prod", 8719},    {"sum", 8721},     {"minus", 8722},  {"lowast", 8727},
    {"radic", 8730},  {"prop", 8733},    {"infin", 8734},   {"ang", 8736},    {"and", 8743},
    {"or", 8744},     {"cap", 8745},     {"cup", 8746},     {"int", 8747},    {"there4", 8756},
    {"sim", 8764},    {"cong", 8773},    {"asymp", 8776},   {"ne", 8800},     {"equiv", 8801},
    {"le", 8804},     {"ge", 8805},      {"sub", 8834},     {"sup", 8835},    {"nsub", 8836},
    {"sube", 8838},   {"supe", 8839},    {"oplus", 8853},   {"otimes", 8855}, {"perp", 8869},
    {"sdot", 8901},   {"lceil", 8968},   {"rceil", 8969},   {"lfloor", 8970}, {"rfloor", 8971},
    {"lang", 9001},   {"rang", 9002},    {"loz", 9674},     {"spades", 9824}, {"clubs", 9827},
    {"hearts", 9829}, {"diams", 9830},
});

constexpr std::size_t kEntityCount = kLatin1Names.size() + kOtherEntities.size();

// Builds the lookup table at compile time. A Latin-1 name gets its code from its place in the
// list, so the order there matters: "copy" is at index 9 and gets 0xA0 + 9 = 0xA9. The sort
// compares bytes, so "Dagger" and "dagger" stay two entries.
constexpr std::array<Entity, kEntityCount> SortedEntities() {
  std::array<Entity, kEntityCount> all{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < kLatin1Names.size(); ++i) {
    all[n++] = {kLatin1Names[i], static_cast<char32_t>(0xA0 + i)};
  }
  for (const Entity& e : kOtherEntities) all[n++] = e;
  std::sort(all.begin(), all.end(),
            [](const Entity& a, const Entity& b) { return a.name < b.name; });
  return all;
}

constexpr std::array<Entity, kEntityCount> kEntities = SortedEntities();

// The character of a named entity, or 0 when the name is not known.
char32_t NamedEntity(std::string_view name) {
  // The binary search needs the same byte order that SortedEntities sorts by. It stops at the
  // first name not less than the one sought, hence the test for equality after it. No entry has
  // code 0, which leaves 0 free to mean unknown.
  const auto it = std::lower_bound(kEntities.begin(), kEntities.end(), name,
                                   [](const Entity& e, std::string_view n) { return e.name < n; });
  return it != kEntities.end() && it->name == name ? it->code : 0;
}

// Decodes the entity at html[i] ('&'): the character, and the length of the reference in
// bytes; 0 when it is no reference that HTML knows.
std::size_t DecodeEntity(std::string_view html, std::size_t i, char32_t& code) {
  constexpr std::size_t kLongest = 32;
  // The ';' must be within 32 bytes counted from the '&', so a stray '&' in a long text costs only
  // a short search. A position below 2 is "&;", which has no name; past this check name[0] exists.
  const std::size_t semi = html.substr(i, kLongest).find(';');
  if (semi == std::string_view::npos || semi < 2) return 0;
  const std::string_view name = html.substr(i + 1, semi - 1);
  if (name[0] != '#') {
    code = NamedEntity(name);
    return code == 0 ? 0 : semi + 1;
  }
  const bool hex = name.size() > 1 && (name[1] == 'x' || name[1] == 'X');
  const std::string_view digits = name.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  std::uint32_t value = 0;
  for (const char c : digits) {
    int d = -1;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (hex && c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (hex && c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    }
    if (d < 0) return 0;
    value = value * (hex ? 16 : 10) + static_cast<std::uint32_t>(d);
    // The clamp also keeps the 32-bit value from wrapping: 0x110000 * 16 + 15 still fits, and the
    // next digit is clamped again, so a long number can't come round to a valid code.
    if (value > 0x10FFFF) value = 0x110000;  // stays out of range whatever follows
  }
  // Zero, the surrogates and numbers past 0x10FFFF are still references: they are consumed whole
  // and give U+FFFD, unlike an unknown name, which returns 0 and stays as text.
  const bool valid = value != 0 && value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
  code = valid ? static_cast<char32_t>(value) : U'\uFFFD';
  return semi + 1;
}

// --- HTML elements ---

constexpr std::array<std::string_view, 40> kBlockElements = {
    "address", "article", "aside", "blockquote", "br",         "caption", "dd",      "details",
    "div",     "dl",      "dt",    "fieldset",   "figcaption", "figure",  "footer",  "form",
    "h1",      "h2",      "h3",    "h4",         "h5",         "h6",      "header",  "hr",
    "li",      "main",    "nav",   "ol",         "p",          "pre",     "section", "summary",
    "table",   "tbody",   "td",    "tfoot",      "th",         "thead",   "tr",      "ul",
};

constexpr std::array<std::string_view, 15> kMediaElements = {
    "applet", "audio",  "canvas",  "embed",  "frame", "iframe", "image", "img",
    "math",   "object", "picture", "source", "svg",   "track",  "video",
};

// Returns the table's own view, not the argument, so the result stays valid after the caller's
// name string is gone. HtmlText::media relies on this. An empty view means not found.
template <std::size_t N>
std::string_view Find(const std::array<std::string_view, N>& set, std::string_view name) {
  for (const std::string_view s : set) {
    if (s == name) return s;
  }
  return {};
}

bool IsAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// The offset of the first match of a lower-case needle in s from `from` on, ignoring case.
std::size_t FindNoCase(std::string_view s, std::string_view needle, std::size_t from) {
  // Only s is lowered, so a needle with a capital letter would never match. The sum in the
  // condition also covers a text shorter than the needle.
  for (std::size_t i = from; i + needle.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < needle.size() && Lower(s[i + k]) == needle[k]) ++k;
    if (k == needle.size()) return i;
  }
  return std::string_view::npos;
}

}  // namespace

// Gives the last element of the path that isn't blank, its double slashes made single and its line
// breaks folded: "$course$/A/B//C" gives "B/C", and "A/" gives "A". Empty when no element names a
// category.
std::string CategoryName(std::string_view path) {
  path = TrimExchangeSpace(path);
  // From the right, two slashes in a row are one slash of a name; in a run of an odd number of
  // slashes the leftmost is the separator, so that the slashes a name starts with stay its own.
  std::string name;
  std::size_t end = path.size();
  while (true) {
    std::size_t separator = std::string_view::npos;
    for (std::size_t i = end; i > 0;) {
      if (path[i - 1] != '/') {
        --i;
        continue;
      }
      std::size_t run = i;
      while (run > 0 && path[run - 1] == '/') --run;
      // An even run is all doubled slashes and belongs to the name, so the search goes on to its
      // left. In "A///B" the run is 3: the slash at offset 1 separates, and the element "//B"
      // becomes the name "/B".
      if ((i - run) % 2 == 1) {
        separator = run;
        break;
      }
      i = run;
    }
    const std::size_t begin = separator == std::string_view::npos ? 0 : separator + 1;
    const std::string_view element = path.substr(begin, end - begin);
    name.clear();
    for (std::size_t k = 0; k < element.size(); ++k) {
      name += element[k];
      if (element[k] == '/' && k + 1 < element.size() && element[k + 1] == '/') ++k;
    }
    const std::string_view trimmed = TrimExchangeSpace(name);
    if (!trimmed.empty()) {
      // The context alone ("$course$") names no category.
      if (separator == std::string_view::npos && IsContext(trimmed)) return {};
      std::string folded;
      AppendFoldedText(folded, trimmed);
      return folded;
    }
    if (separator == std::string_view::npos) return {};
    // A blank element is passed over and the next one to the left is tried. The run was followed
    // to its left end, so the part that remains doesn't end in a slash, and each round is shorter
    // than the last.
    end = separator;
  }
}

// Writes each slash of the name twice, so that CategoryName can tell it from a separator: "B/C"
// becomes "$course$/B//C". For a name that starts with a slash the blank keeps the separator a run
// of its own, apart from the doubled slashes after it.
void AppendCategoryPath(std::string& out, std::string_view name) {
  out += "$course$/";
  if (name.starts_with('/')) out += ' ';
  for (const char c : name) {
    out += c;
    if (c == '/') out += '/';
  }
}

namespace {

// HTML turned into text, a piece at a time.
struct HtmlText {
  HtmlText(std::string& into, std::string_view from) : out(into), html(from), start(into.size()) {}
  std::string& out;
  std::string_view html;
  std::size_t start;
  std::string_view media;  // the first element that shows more than text
  bool space = false;      // a blank is owed before the next character
  bool tagsEnd = true;     // false once a tag ran to the end of the text without its '>'

  // A blank is only noted here and written by the next Put. So several in a row give one, one at
  // the end gives none, and one before any text of this call is dropped, whatever out held before.
  void Blank() { space = out.size() > start; }
  void Put(std::string_view bytes) {
    if (space) out += ' ';
    space = false;
    out.append(bytes);
  }
  std::size_t Markup(std::size_t i);
  std::size_t Element(std::size_t i, std::size_t nameAt, bool closing);
  std::size_t Reference(std::size_t i);
};

// At a '<': a comment, an element, or the character itself. Returns where to go on.
std::size_t HtmlText::Markup(std::size_t i) {
  // A comment leaves no blank, so "a<!--x-->b" reads "ab". One that is never closed takes the rest
  // of the text with it.
  if (html.compare(i, 4, "<!--") == 0) {
    const std::size_t close = html.find("-->", i + 4);
    return close == std::string_view::npos ? html.size() : close + 3;
  }
  const bool closing = i + 1 < html.size() && html[i + 1] == '/';
  const std::size_t nameAt = i + (closing ? 2 : 1);
  const bool tag =
      nameAt < html.size() &&
      (IsAsciiLetter(html[nameAt]) || (!closing && (html[nameAt] == '!' || html[nameAt] == '?')));
  if (tag) return Element(i, nameAt, closing);
  // No tag can start here, as in "a < b", so the '<' is text.
  Put("<");
  return i + 1;
}

// A tag, dropped: a block element read as a blank, <script> and <style> dropped with what they
// hold, the first element of media noted.
std::size_t HtmlText::Element(std::size_t i, std::size_t nameAt, bool closing) {
  // Finds the '>' that ends the tag, passing over those inside quoted attribute values: in <img
  // alt="a>b"> the tag ends at the last one.
  std::size_t k = nameAt;
  char quote = 0;
  for (; k < html.size(); ++k) {
    const char ch = html[k];
    if (quote != 0) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '>') {
      break;
    }
  }
  if (k == html.size()) {
    // With the flag cleared, AppendHtmlAsText no longer calls Markup: each later '<' is kept as an
    // ordinary character, and the rest isn't scanned again for each of them. References and blanks
    // are still handled.
    tagsEnd = false;  // no tag ends after this: the rest is text
    Put("<");
    return i + 1;
  }
  std::string name;
  // The name ends at the first byte that is no letter or digit, so "<br/>" gives "br"; digits are
  // needed for "h1". For "<!" and "<?" it stays empty and matches neither table.
  for (std::size_t n = nameAt;
       n < k && (IsAsciiLetter(html[n]) || (html[n] >= '0' && html[n] <= '9')); ++n) {
    name += Lower(html[n]);
  }
  i = k + 1;
  if (!closing && (name == "script" || name == "style")) {
    // The content is searched as raw text, since a '<' or a quote in a script is no markup.
    // Without a closing tag everything to the end is dropped.
    const std::size_t close = FindNoCase(html, name == "script" ? "</script" : "</style", i);
    if (close == std::string_view::npos) {
      i = html.size();
    } else {
      const std::size_t gt = html.find('>', close);
      i = gt == std::string_view::npos ? html.size() : gt + 1;
    }
    Blank();
    return i;
  }
  if (!closing && media.empty()) media = Find(kMediaElements, name);
  // Closing tags count as well: "<p>a</p><p>b</p>" asks for a blank several times between the
  // letters and gives "a b". Other elements leave none, so "a<b>b</b>" gives "ab".
  if (!Find(kBlockElements, name).empty()) Blank();
  return i;
}

// At a '&': the character of a reference, or the '&' itself.
std::size_t HtmlText::Reference(std::size_t i) {
  char32_t code = 0;
  const std::size_t len = DecodeEntity(html, i, code);
  if (len == 0) {
    Put("&");
    return i + 1;
  }
  // A no-break space is treated as an ordinary blank, as AppendHtmlAsText does for its UTF-8
  // bytes. Any other character goes straight to the output and isn't read again, so "&lt;b&gt;"
  // gives the text "<b>" and no tag.
  if (IsExchangeSpace(code) || code == 0xA0) {
    Blank();
  } else {
    std::string bytes;
    cp866::AppendUtf8(bytes, code);
    Put(bytes);
  }
  return i + len;
}

}  // namespace

// Returns the name of the first media element opened in the text, or an empty view; elements
// inside comments, scripts and styles don't count. The view points into a constant table and
// outlives both arguments.
std::string_view AppendHtmlAsText(std::string& out, std::string_view html) {
  HtmlText text(out, html);
  std::size_t i = 0;
  while (i < html.size()) {
    const char c = html[i];
    if (c == '<' && text.tagsEnd) {
      i = text.Markup(i);
    } else if (c == '&') {
      i = text.Reference(i);
    } else if (IsExchangeSpace(c)) {
      text.Blank();
      ++i;
    } else if (c == '\xC2' && i + 1 < html.size() && html[i + 1] == '\xA0') {
      text.Blank();
      i += 2;
    } else {
      // A run of ordinary bytes at once.
      std::size_t run = i + 1;
      // The run starts behind the current byte, so a 0xC2 that begins some other character, or a
      // '<' once tags are no longer read, is taken as text and the loop still moves on.
      while (run < html.size()) {
        const char r = html[run];
        if (r == '<' || r == '&' || IsExchangeSpace(r) || r == '\xC2') break;
        ++run;
      }
      text.Put(html.substr(i, run - i));
      i = run;
    }
  }
  return text.media;
}

// Joins lines with one blank: a run of line breaks, with the spaces and tabs around it, becomes a
// single ' ', so "a \r\n\t b" gives "a b". Blanks within a line stay as they are. The text must
// not be a view into out, which may reallocate between the appends.
void AppendFoldedText(std::string& out, std::string_view text) {
  text = TrimExchangeSpace(text);
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t br = text.size();
    for (const char end : {'\n', '\r'}) {
      // The second search covers only the bytes before a '\n' already found, so br ends as the
      // nearer of the two breaks.
      if (const void* at = std::memchr(text.data() + i, end, br - i)) {
        br = static_cast<std::size_t>(static_cast<const char*>(at) - text.data());
      }
    }
    if (br == text.size()) {
      out.append(text.substr(i));
      return;
    }
    std::size_t e = br;
    while (e > i && (text[e - 1] == ' ' || text[e - 1] == '\t')) --e;
    out.append(text.substr(i, e - i));
    std::size_t next = br;
    while (next < text.size() &&
           (text[next] == '\r' || text[next] == '\n' || text[next] == ' ' || text[next] == '\t')) {
      ++next;
    }
    out += ' ';
    i = next;
  }
}

std::size_t FormatTagLength(std::string_view text) {
  if (!text.starts_with('[')) return 0;
  // Ten bytes are just enough for "[markdown]", the longest tag known here. The length returned
  // counts both brackets, so "[html]" gives 6; a tag in capitals is accepted too, and an unknown
  // one gives 0.
  const std::size_t close = text.substr(0, 10).find(']');
  if (close == std::string_view::npos) return 0;
  std::string tag;
  for (const char c : text.substr(1, close - 1)) tag += Lower(c);
  return tag == "plain" || tag == "html" || tag == "moodle" || tag == "markdown" ? close + 1 : 0;
}

std::size_t FindControlCharacter(std::string_view text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (IsControlCharacter(text[i])) return i;
  }
  return std::string_view::npos;
}

std::string Reason(const char* form, std::string_view what) {
  // Both the form and what is put into it are looked up as messages. The view is copied into a
  // string first because it need not end in a zero byte, which c_str() supplies.
  return platform::Fill(platform::Tr(form), {platform::Tr(std::string(what).c_str())});
}

std::string ControlCharacterReason(std::string_view what, char c) {
  constexpr std::string_view kDigits = "0123456789ABCDEF";
  // Unsigned, so that the shift can't give a negative index into the digits; byte 0x1F gives "1F".
  const auto b = static_cast<unsigned char>(c);
  const char code[] = {kDigits[b >> 4], kDigits[b & 0xF], '\0'};
  return platform::Fill(
      platform::Tr("{0} holds the control character U+00{1}, which is not exported"),
      {platform::Tr(std::string(what).c_str()), code});
}

// Sorts a percentage into nothing, full, partial or not a number. It counts in integers, so no
// rounding of floating point comes in. One sign and one point are allowed, and at least one digit
// is needed: ".5" and "5." pass, "-" and "." don't.
Share ShareOf(std::string_view percent) {
  if (percent.empty() || percent.size() > 32) return Share::NotANumber;
  bool negative = false;
  if (percent.front() == '+' || percent.front() == '-') {
    negative = percent.front() == '-';
    percent.remove_prefix(1);
  }
  // The value in ten-millionths of a per cent; digits past the seventh decimal, and integer
  // parts of more than four digits (which are no share of 100 anyway), need no exact value.
  constexpr long long kUnit = 10'000'000;
  long long units = 0;
  bool digits = false, point = false, large = false;
  int decimals = 0;
  for (const char c : percent) {
    if (c == '.' && !point) {
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return Share::NotANumber;
    digits = true;
    const int d = c - '0';
    if (!point) {
      units = units * 10 + d;
      large = large || units > 9999;
      // Holding the integer part at 9999 keeps units within range for up to 32 characters and
      // seven decimals. large stays set, so such a value ends as Partial.
      if (large) units = 9999;
    } else if (decimals < 7) {
      ++decimals;
      units = units * 10 + d;
    }
  }
  if (!digits) return Share::NotANumber;
  // Brings every value to the same scale: "33.5" stands at 335 after one decimal, and six more
  // steps make it 335000000.
  for (; decimals < 7; ++decimals) units *= 10;
  constexpr long long kTolerance = 10;  // a millionth of a per cent
  if (!large && units < kTolerance) return Share::Nothing;
  // Both limits are exclusive: "99.9999999" gives 999999999 units and is full, "99.999999" gives
  // 999999990 and is partial. A negative value is never full, so "-100" is partial, while "-0" has
  // already been returned as nothing.
  if (!large && !negative && units > 100 * kUnit - kTolerance && units < 100 * kUnit + kTolerance) {
    return Share::Full;
  }
  return Share::Partial;
}

// Turns "\*" into a plain '*'; other backslashes stay. A '*' without a backslash gives false, and
// out then keeps the characters added before it, so the caller must not use them as a whole
// answer.
bool DecodeAnswerWildcards(std::string& out, std::string_view stored) {
  if (stored.find('*') == std::string_view::npos) {
    out.append(stored);
    return true;
  }
  for (std::size_t i = 0; i < stored.size(); ++i) {
    const char c = stored[i];
    if (c == '*') return false;
    if (c == '\\' && i + 1 < stored.size() && stored[i + 1] == '*') {
      out += '*';
      ++i;
      continue;
    }
    out += c;
  }
  return true;
}

std::size_t FindInvalidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    // Eight plain bytes at a time while there are.
    while (i + 8 <= text.size()) {
      std::uint64_t word;
      std::memcpy(&word, text.data() + i, 8);
      // A set top bit in any of the eight bytes means one of them isn't ASCII. The copy through
      // memcpy makes the read legal at any alignment.
      if ((word & 0x8080808080808080ull) != 0) break;
      i += 8;
    }
    if (i == text.size()) break;
    // Runs of two-byte characters (Cyrillic) at once.
    while (i + 8 <= text.size() &&
           FourTwoByteCharacters(reinterpret_cast<const unsigned char*>(text.data()) + i)) {
      i += 8;
    }
    // The subtraction wraps in a byte, so one comparison accepts just the lead bytes 0xC2 to 0xDF:
    // 0xD0 gives 0x0E, while 0xC1 gives 0xFF and fails.
    while (i + 2 <= text.size() && static_cast<unsigned char>(text[i] - '\xC2') < 0x1E &&
           (static_cast<unsigned char>(text[i + 1]) & 0xC0) == 0x80) {
      i += 2;
    }
    if (i == text.size()) break;
    // What the faster loops didn't take is judged here, one character at a time; a length of 0
    // marks the offset that is returned.
    const std::size_t len = Utf8SequenceLength(text, i);
    if (len == 0) return i;
    i += len;
  }
  return std::string_view::npos;
}

// Turns a byte offset into a column counted in characters from 1. Continuation bytes (10xxxxxx)
// aren't counted, so offset 2 behind one Cyrillic letter is column 2. An offset past the end gives
// the column after the last character.
long ColumnOf(std::string_view line, std::size_t at) {
  long column = 1;
  for (std::size_t i = 0; i < at && i < line.size(); ++i) {
    if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) ++column;
  }
  return column;
}

}  // namespace qelm::exchange
