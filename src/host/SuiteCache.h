// Acquires host suites on first use and releases every one it acquired when it goes out of scope.
#pragma once

#include <cstring>

#include "HostBasics.h"
#include "Suites.h"

class SuiteCache {
 public:
  // A host without a basic suite cannot serve any suite.
  explicit SuiteCache(const SPBasicSuite* basic) : basic_(basic) {
    if (basic_ == nullptr) {
      throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
    }
  }
  SuiteCache(const SuiteCache&) = delete;
  SuiteCache& operator=(const SuiteCache&) = delete;

  ~SuiteCache() {
    for (int i = count_ - 1; i >= 0; --i) {
      basic_->ReleaseSuite(entries_[i].name, entries_[i].version);
    }
  }

  template <class Suite>
  const Suite* Get(const char* name, int32_t version) {
    if (const Suite* suite = Find<Suite>(name, version)) {
      return suite;
    }
    throw PF_Err(PF_Err_BAD_CALLBACK_PARAM);
  }

  // A suite the effect can do without: null where the host has none, hands back none (given back at once) or
  // the cache is full. Get is the same for a suite the effect needs.
  template <class Suite>
  const Suite* Find(const char* name, int32_t version) {
    for (int i = 0; i < count_; ++i) {
      if (entries_[i].version == version && std::strcmp(entries_[i].name, name) == 0) {
        return static_cast<const Suite*>(entries_[i].suite);
      }
    }
    const void* suite = nullptr;
    if (count_ == kCapacity || basic_->AcquireSuite(name, version, &suite) != 0) {
      return nullptr;
    }
    if (suite == nullptr) {
      // Acquired but unusable: hand it back.
      basic_->ReleaseSuite(name, version);
      return nullptr;
    }
    entries_[count_++] = Entry{name, version, suite};
    return static_cast<const Suite*>(suite);
  }

 private:
  struct Entry {
    const char* name;
    int32_t version;
    const void* suite;
  };
  static constexpr int kCapacity = 4;

  const SPBasicSuite* basic_;
  Entry entries_[kCapacity] = {};
  int count_ = 0;
};
