#include "RefusedCalls.h"

#include <atomic>
#include <mutex>

namespace effecthost {

namespace {

std::mutex gMutex;
std::vector<std::string> gCalls;
std::atomic<bool> gAny{false};

}  // namespace

void NoteRefusedCall(const char* slot) {
  const std::lock_guard<std::mutex> lock(gMutex);
  gCalls.emplace_back(slot);
  gAny = true;
}

std::vector<std::string> RefusedCalls() {
  const std::lock_guard<std::mutex> lock(gMutex);
  return gCalls;
}

bool AnyRefusedCall() { return gAny.load(); }

void ClearRefusedCalls() {
  const std::lock_guard<std::mutex> lock(gMutex);
  gCalls.clear();
  gAny = false;
}

std::string RefusedCallsText() {
  std::string text;
  for (const std::string& slot : RefusedCalls()) {
    text += (text.empty() ? "" : ", ") + slot;
  }
  return text;
}

}  // namespace effecthost
