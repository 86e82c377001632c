// The test host's property sets: named values of one type each, any number of them, as a host keeps them. A get
// of a property that is not there, or of the wrong type, is kOfxStatErrUnknown, as the reference host answers.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "api/OfxCore.h"

namespace ofxtest {

class PropertySet {
 public:
  enum class Kind { kString, kInt, kDouble, kPointer };

  void SetString(const std::string& name, int index, const std::string& value);
  void SetInt(const std::string& name, int index, int value);
  void SetDouble(const std::string& name, int index, double value);
  void SetPointer(const std::string& name, int index, void* value);
  // Every property gone, as when the set was made.
  void Clear() {
    const std::lock_guard<std::mutex> lock(mutex_);
    values_.clear();
  }

  // Values the host reads back; fallback when absent.
  std::string String(const std::string& name, int index = 0, const std::string& fallback = "") const;
  int Int(const std::string& name, int index = 0, int fallback = 0) const;
  double Double(const std::string& name, int index = 0, double fallback = 0.0) const;
  int Dimension(const std::string& name) const;
  bool Has(const std::string& name) const;

  OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }
  static PropertySet* Of(OfxPropertySetHandle handle) { return reinterpret_cast<PropertySet*>(handle); }

  // The property suite's typed access; strings are handed out from the stored value, valid while the property is
  // not set again.
  OfxStatus Put(const char* name, int index, const char* value);
  OfxStatus Put(const char* name, int index, int value);
  OfxStatus Put(const char* name, int index, double value);
  OfxStatus Put(const char* name, int index, void* value);
  OfxStatus Fetch(const char* name, int index, char** value) const;
  OfxStatus Fetch(const char* name, int index, int* value) const;
  OfxStatus Fetch(const char* name, int index, double* value) const;
  OfxStatus Fetch(const char* name, int index, void** value) const;
  OfxStatus Reset(const char* name);
  OfxStatus DimensionOf(const char* name, int* count) const;

  // The property suite over these sets.
  static const OfxPropertySuiteV1* Suite();

 private:
  struct Value {
    Kind kind = Kind::kString;
    std::vector<std::string> strings;
    std::vector<int> ints;
    std::vector<double> doubles;
    std::vector<void*> pointers;
  };
  template <class T>
  OfxStatus Set(const char* name, Kind kind, int index, T value);
  template <class T, class Out>
  OfxStatus Get(const char* name, Kind kind, int index, Out* value) const;

  mutable std::mutex mutex_;
  std::map<std::string, Value> values_;
};

}  // namespace ofxtest
