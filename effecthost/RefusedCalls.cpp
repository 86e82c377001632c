/*
 * Records calls to refused slots and finds the record each belongs to. A refusing function picks
 * the record from its first argument, then NoteRefusedCall adds the name there and tells the
 * observer, if one is set. A mutex guards the names, while the count is atomic so that it can be
 * read without the lock.
 */
#include "RefusedCalls.h"

#include "CommandCall.h"
#include "Host.h"

namespace effecthost {

namespace {

std::atomic<RefusedCallObserver> gObserver{nullptr};

}  // namespace

void RefusedCalls::Note(const char* slot) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = count_.load(std::memory_order_relaxed);
  // Only the pointer is stored, so the text must outlive the record.
  if (n < kKept) {
    kept_[n] = slot;
  }
  count_.store(n + 1, std::memory_order_release);
}

std::vector<std::string> RefusedCalls::Names() const {
  const std::lock_guard<std::mutex> lock(mutex_);
  const size_t n = count_.load(std::memory_order_relaxed);
  return std::vector<std::string>(kept_.begin(), kept_.begin() + static_cast<ptrdiff_t>(n < kKept ? n : kKept));
}

std::string RefusedCalls::Text() const {
  std::string text;
  for (const std::string& slot : Names()) {
    text += (text.empty() ? "" : ", ") + slot;
  }
  const size_t n = count_.load(std::memory_order_acquire);
  // 20 calls give 16 names and " and 4 more".
  if (n > kKept) {
    text += " and " + std::to_string(n - kKept) + " more";
  }
  return text;
}

void RefusedCalls::Clear() noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  // The old pointers stay in kept_, but a count of 0 hides them.
  count_.store(0, std::memory_order_release);
}

RefusedCalls& UnattributedRefusedCalls() {
  static RefusedCalls record;
  return record;
}

RefusedCallObserver ObserveRefusedCalls(RefusedCallObserver observer) { return gObserver.exchange(observer); }

RefusedCalls& RefusedCallsFor(PF_ProgPtr effectRef) noexcept {
  const CommandCall* call = CallOf(effectRef);
  return call != nullptr ? call->host->refusedCalls() : UnattributedRefusedCalls();
}

RefusedCalls& RefusedCallsFor(PF_InData* inData) noexcept {
  return inData != nullptr ? RefusedCallsFor(inData->effect_ref) : UnattributedRefusedCalls();
}

void NoteRefusedCall(RefusedCalls& record, const char* slot) noexcept {
  record.Note(slot);
  // Runs after Note has released the mutex, so an observer may read the record.
  if (const RefusedCallObserver observer = gObserver.load()) {
    observer(slot);
  }
}

}  // namespace effecthost
