#include "cli/mapped_topic.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace qelm::cli {

namespace {

// The mappings that the SIGBUS handler may mend, a fixed table read from the handler without
// locks: a slot is taken (begin, then end set) before its mapping is read and freed after.
struct Slot {
  std::atomic<std::uintptr_t> begin{0};
  std::atomic<std::uintptr_t> end{0};
  std::atomic<bool> cut{false};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
std::mutex slotsTaken;           // for taking and freeing slots, never in the handler
std::uintptr_t pageSize = 4096;  // read once, before the handler is installed

void MendCutMapping(int signal, siginfo_t* info, void*) {
  const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
  for (Slot& slot : slots) {
    const std::uintptr_t begin = slot.begin.load(), end = slot.end.load();
    if (begin == 0 || at < begin || at >= end) continue;
    // Zero pages from the faulting one to the end of the mapping, and the read goes on.
    const std::uintptr_t from = at & ~(pageSize - 1);
    if (mmap(reinterpret_cast<void*>(from), end - from, PROT_READ,
             MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
      slot.cut.store(true);
      return;
    }
    break;
  }
  // A fault of anything else ends the program as it would have without this handler.
  struct sigaction plain = {};
  plain.sa_handler = SIG_DFL;
  sigaction(signal, &plain, nullptr);
}

void InstallHandler() {
  static std::once_flag once;
  std::call_once(once, [] {
    pageSize = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    struct sigaction action = {};
    action.sa_sigaction = MendCutMapping;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    sigaction(SIGBUS, &action, nullptr);
  });
}

int TakeSlot(const void* mapping, std::size_t size) {
  std::lock_guard<std::mutex> guard(slotsTaken);
  for (int k = 0; k < kSlots; ++k) {
    if (slots[k].begin.load() != 0) continue;
    slots[k].cut.store(false);
    slots[k].end.store(reinterpret_cast<std::uintptr_t>(mapping) + size);
    slots[k].begin.store(reinterpret_cast<std::uintptr_t>(mapping));
    return k;
  }
  return -1;
}

void FreeSlot(int k) {
  std::lock_guard<std::mutex> guard(slotsTaken);
  slots[k].begin.store(0);
  slots[k].end.store(0);
}

}  // namespace

MappedTopic::~MappedTopic() {
  if (slot >= 0) FreeSlot(slot);
  if (mapping != MAP_FAILED) munmap(mapping, size);
}

void MapTopic(const std::string& path, MappedTopic& topic) {
  topic.bytes = topic.read;  // no bytes, until there are some
  topic.error = platform::OpenReadOnly(path, topic.file);
  if (topic.error != 0 || topic.file.size == 0) return;
  topic.size = static_cast<std::size_t>(topic.file.size);
  InstallHandler();
  topic.mapping = mmap(nullptr, topic.size, PROT_READ, MAP_PRIVATE, topic.file.fd, 0);
  if (topic.mapping != MAP_FAILED) topic.slot = TakeSlot(topic.mapping, topic.size);
  if (topic.mapping != MAP_FAILED && topic.slot < 0) {  // more files than the handler knows
    munmap(topic.mapping, topic.size);
    topic.mapping = MAP_FAILED;
  }
  if (topic.mapping == MAP_FAILED) {
    topic.error = platform::ReadWholeFile(path, topic.read);
    topic.bytes = topic.read;
  } else {
    topic.bytes = std::string_view(static_cast<const char*>(topic.mapping), topic.size);
  }
}

bool WasCut(const MappedTopic& topic) {
  return topic.slot >= 0 && slots[topic.slot].cut.load();
}

}  // namespace qelm::cli
