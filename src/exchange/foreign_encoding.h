// The encodings a topic file may wrongly be in (saved by a UTF-8 editor, or in Windows-1251 or
// KOI8-R), told from its bytes, and a topic converted from one of them to the bank's code page
// 866. Pure: bytes in, bytes out; nothing here touches a file.
//
// Told so: UTF-8 is certain when the bytes are valid UTF-8 and hold Cyrillic letters; Windows-1251
// and KOI8-R show in the letters their bytes would be, scored by how often each letter stands in
// Russian text, against code page 866's own letters. Too few letters (fewer than 8 bytes above
// 127) tell nothing: the file is then taken as code page 866, as it always was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qelm::exchange {

enum class TopicEncoding : std::uint8_t { Cp866, Utf8, Cp1251, Koi8R };

// "code page 866", "UTF-8", "Windows-1251", "KOI8-R".
std::string_view EncodingName(TopicEncoding encoding);
// How the command line names it: "cp866", "utf-8", "cp1251", "koi8-r".
std::string_view EncodingOption(TopicEncoding encoding);
// The encoding an option names ("utf-8", "utf8", "cp1251", "windows-1251", "koi8-r"); false when
// it names none of the three a topic is converted from.
bool ForeignEncodingOf(std::string_view option, TopicEncoding& encoding);

// The bytes of a topic file that the guess looks at: its first 64 KiB.
inline constexpr std::size_t kEncodingSample = 64 * 1024;

// The encoding a topic file's bytes (the whole file, or its first kEncodingSample bytes) are most
// likely in; Cp866 unless they tell otherwise.
TopicEncoding GuessEncoding(std::string_view bytes);

// A text of the file in that encoding, in UTF-8 for showing: control bytes as the screens show
// them, what cannot be decoded as U+FFFD.
std::string ShownText(std::string_view bytes, TopicEncoding encoding);

struct ConversionProblem {
  std::size_t line = 0;    // counted by LF, from 1
  std::size_t column = 0;  // in characters, from 1
  std::string what;        // UTF-8
};

// The file's bytes in code page 866: every ASCII byte as it is (line ends and control bytes too,
// so that the lines stay what they were), every other character as its code page byte or the
// plain form of a typographic character (platform/cp866.h); a UTF-8 byte-order mark at the start
// is dropped. A character with neither, one that would give byte 10, 13 or 26 (which would
// break the lines), or bytes that are no character of the encoding, is a problem: then out is
// not to be used. True when there is none.
bool ConvertToCp866(std::string_view bytes, TopicEncoding from, std::string& out,
                    std::vector<ConversionProblem>& problems);

}  // namespace qelm::exchange
