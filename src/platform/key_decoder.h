// Turns the bytes a terminal sends into the program's key codes and mouse reports. A pure piece
// of code: bytes and the time they arrived in, events out; a partial sequence waits for more.
//
// Key codes: printable ASCII as itself; UTF-8 characters as their code page 866 byte, and the
// typographic characters that the code page lacks as their plain form (cp866::BytesFor: « and »
// type '"', … types three keys '.'); Enter 13; Backspace 8; Tab 9; a lone Esc 27. A character
// that gives no key (the code page lacks it, it is the glyph of a control byte, or it is no
// UTF-8) gives an Unmapped event. Extended keys (as 0 and then the code): Up 72, Down 80,
// Left 75, Right 77, Home 71, End 79, PgUp 73, PgDn 81, Ins 82, Del 83, F1-F10 59-68, F11 133,
// F12 134. Ctrl-C gives a Break event.
// Sequences that are not understood are swallowed whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal.h"

namespace qelm::platform {

class KeyDecoder {
 public:
  // An Esc with nothing behind it for this long is the Esc key.
  static constexpr int kLoneEscMs = 25;
  // A sequence or UTF-8 character left incomplete for this long is dropped.
  static constexpr int kStaleSequenceMs = 100;
  // A backlog: more than this many bytes came at once, in one read or in reads that came one
  // right behind the other (no more than kBurstGapMs apart). Input held up on its way (a slow
  // link, a busy terminal) comes so, cut wherever a buffer ended, so an Esc that ends a backlog
  // waits kBacklogEscMs for the rest of its sequence instead of kLoneEscMs. Whole mouse reports
  // count for nothing: a moving mouse sends one every few milliseconds, and an Esc typed meanwhile
  // is an Esc typed like any other.
  static constexpr std::size_t kBacklogBytes = 256;
  static constexpr int kBurstGapMs = 5;
  static constexpr int kBacklogEscMs = 100;

  // Takes bytes that arrived at nowMs and appends the events they complete.
  void Feed(std::string_view bytes, std::int64_t nowMs, std::vector<InputEvent>& out) {
    FeedAfterQuiet(bytes, nowMs, nowMs, out);
  }
  // The same for bytes found waiting at nowMs by a reader that last saw no input waiting at
  // quietUntilMs: they came somewhere in between, and are taken to have come as early as they
  // may have (a program busy with a backlog's keys reads the rest of it late). A partial that
  // waited before them is settled only if its time ran out by quietUntilMs, and they are right
  // behind the read before them unless the input was seen empty more than kBurstGapMs after it.
  void FeedAfterQuiet(std::string_view bytes, std::int64_t quietUntilMs, std::int64_t nowMs,
                      std::vector<InputEvent>& out);
  // Lets time pass: settles a lone Esc or a stale partial sequence.
  void Tick(std::int64_t nowMs, std::vector<InputEvent>& out);
  // Milliseconds from nowMs until Tick has something to settle; -1 when nothing waits.
  int MsUntilDeadline(std::int64_t nowMs) const;
  bool HasPartial() const { return !pending_.empty() || discarding_; }
  // Bytes held for an unfinished sequence or character; never more than kMaxSequenceBytes.
  std::size_t PartialBytes() const { return pending_.size(); }
  // Forgets those bytes, an Esc waiting for its time among them (the terminal drops input that
  // came while nothing could be seen).
  void DropPartial() { pending_.clear(); }

  // A sequence that grows longer than this is dropped: the rest of it is read away unseen.
  static constexpr std::size_t kMaxSequenceBytes = 64;

 private:
  void Drain(std::vector<InputEvent>& out);
  void Settle(std::int64_t nowMs, std::vector<InputEvent>& out);
  bool LoneEsc() const;             // the partial is an Esc alone, which may still start a sequence
  std::int64_t DeadlineMs() const;  // when the partial is settled

  std::string pending_;          // bytes of an unfinished sequence or character
  std::int64_t lastByteMs_ = 0;  // when the last of them arrived
  bool discarding_ = false;      // inside a sequence that grew too long, until its final byte
  // CR LF counts as one Enter when the LF comes with its CR: right behind it, less than
  // kLoneEscMs later. A Ctrl-J (LF) typed after an Enter is an Enter of its own.
  bool lastWasCr_ = false;
  std::int64_t crMs_ = 0;
  // Bytes of the reads that came one right behind the other, and when the last of them came;
  // mouse reports left out.
  std::size_t burstBytes_ = 0;
  std::int64_t lastReadMs_ = 0;
  bool escEndsBacklog_ = false;  // the last read was part of a backlog
  std::size_t mouseBytes_ = 0;   // bytes of the whole mouse reports decoded in this read
  // The older mouse report names no button on a release: whether the left button is held, and
  // whether another button was pressed since its press.
  bool shortLeftHeld_ = false;
  bool shortOtherSince_ = false;
};

}  // namespace qelm::platform
