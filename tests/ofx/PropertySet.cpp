/*
 * Keeps named properties, each an indexed list of strings, ints, doubles or pointers, and offers
 * them to a plug-in through the C function table of the OpenFX property suite. A suite call turns
 * its handle into a set with PropertySet::Of, the overloads of Put and Fetch choose the kind from
 * the argument's type, and the Set and Get templates do the work on values_. The accessors that
 * take a std::string name go the same way but give a fallback instead of a status. Every access to
 * values_ here holds mutex_ for one call only, so a run of calls is not atomic.
 */
#include "PropertySet.h"

#include <type_traits>

namespace ofxtest {

// Writes one slot, creating the property on first use. The first value settles the kind: a name
// that holds an int refuses a double until Reset removes it.
template <class T>
OfxStatus PropertySet::Set(const char* name, Kind kind, int index, T value) {
  if (name == nullptr) {
    return kOfxStatErrUnknown;
  }
  // Indices 0 to 64 are accepted, which caps a property at 65 slots, since a single write can grow
  // the list up to its index.
  if (index < 0 || index > 64) {
    return kOfxStatErrBadIndex;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  Value& v = values_[name];
  // Just one of the four lists is ever filled, so the sum is the property's dimension. It is 0 for
  // an entry that values_[name] has just made, whose initial kind therefore does not matter.
  const size_t held = v.strings.size() + v.ints.size() + v.doubles.size() + v.pointers.size();
  if (v.kind != kind && held != 0) {
    return kOfxStatErrUnknown;
  }
  v.kind = kind;
  const auto put = [&](auto& slots, auto item) {
    if (slots.size() <= static_cast<size_t>(index)) {
      // Slots skipped over get empty values: writing index 2 of a new int property makes three
      // slots, 0, 0 and the value.
      slots.resize(static_cast<size_t>(index) + 1);
    }
    slots[static_cast<size_t>(index)] = item;
  };
  if constexpr (std::is_same_v<T, const char*>) {
    // Copies the characters, so the caller's buffer may go away after the call. A null pointer
    // must not get this far; Put turns it away.
    put(v.strings, std::string(value));
  } else if constexpr (std::is_same_v<T, int>) {
    put(v.ints, value);
  } else if constexpr (std::is_same_v<T, double>) {
    put(v.doubles, value);
  } else {
    put(v.pointers, value);
  }
  return kOfxStatOK;
}

// T is the stored type and Out the caller's; they differ only for strings, held as std::string and
// handed out as char*. It looks up with find, so asking for an unknown name does not create it. A
// property of another kind gives the same status as a missing one, with no conversion.
template <class T, class Out>
OfxStatus PropertySet::Get(const char* name, Kind kind, int index, Out* value) const {
  if (name == nullptr || value == nullptr) {
    return kOfxStatErrUnknown;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.kind != kind) {
    return kOfxStatErrUnknown;
  }
  const Value& v = it->second;
  const auto get = [&](const auto& slots) {
    if (index < 0 || static_cast<size_t>(index) >= slots.size()) {
      return kOfxStatErrBadIndex;
    }
    // A string is handed out as a pointer into the stored slot, not a copy. It holds until the
    // slot is rewritten, the list grows or the property is reset, and the lock does not cover it
    // after the return.
    if constexpr (std::is_same_v<T, std::string>) {
      *value = const_cast<char*>(slots[static_cast<size_t>(index)].c_str());
    } else {
      *value = slots[static_cast<size_t>(index)];
    }
    return kOfxStatOK;
  };
  if constexpr (std::is_same_v<T, std::string>) {
    return get(v.strings);
  } else if constexpr (std::is_same_v<T, int>) {
    return get(v.ints);
  } else if constexpr (std::is_same_v<T, double>) {
    return get(v.doubles);
  } else {
    return get(v.pointers);
  }
}

OfxStatus PropertySet::Put(const char* name, int index, const char* value) {
  return value == nullptr ? kOfxStatErrValue : Set<const char*>(name, Kind::kString, index, value);
}
OfxStatus PropertySet::Put(const char* name, int index, int value) { return Set<int>(name, Kind::kInt, index, value); }
OfxStatus PropertySet::Put(const char* name, int index, double value) {
  return Set<double>(name, Kind::kDouble, index, value);
}
OfxStatus PropertySet::Put(const char* name, int index, void* value) {
  return Set<void*>(name, Kind::kPointer, index, value);
}
OfxStatus PropertySet::Fetch(const char* name, int index, char** value) const {
  return Get<std::string>(name, Kind::kString, index, value);
}
OfxStatus PropertySet::Fetch(const char* name, int index, int* value) const {
  return Get<int>(name, Kind::kInt, index, value);
}
OfxStatus PropertySet::Fetch(const char* name, int index, double* value) const {
  return Get<double>(name, Kind::kDouble, index, value);
}
OfxStatus PropertySet::Fetch(const char* name, int index, void** value) const {
  return Get<void*>(name, Kind::kPointer, index, value);
}

// Removes the whole entry, kind included, so the next Put may choose another kind. The null test
// comes first because the key is a string built from name.
OfxStatus PropertySet::Reset(const char* name) {
  const std::lock_guard<std::mutex> lock(mutex_);
  return name != nullptr && values_.erase(name) != 0 ? kOfxStatOK : kOfxStatErrUnknown;
}

OfxStatus PropertySet::DimensionOf(const char* name, int* count) const {
  if (name == nullptr || count == nullptr) {
    return kOfxStatErrUnknown;
  }
  const std::lock_guard<std::mutex> lock(mutex_);
  const auto it = values_.find(name);
  if (it == values_.end()) {
    return kOfxStatErrUnknown;
  }
  const Value& v = it->second;
  *count = static_cast<int>(v.strings.size() + v.ints.size() + v.doubles.size() + v.pointers.size());
  return kOfxStatOK;
}

// These four setters drop the status: a value refused for its index or kind leaves the property as
// it was.
void PropertySet::SetString(const std::string& name, int index, const std::string& value) {
  Put(name.c_str(), index, value.c_str());
}
void PropertySet::SetInt(const std::string& name, int index, int value) { Put(name.c_str(), index, value); }
void PropertySet::SetDouble(const std::string& name, int index, double value) { Put(name.c_str(), index, value); }
void PropertySet::SetPointer(const std::string& name, int index, void* value) { Put(name.c_str(), index, value); }

std::string PropertySet::String(const std::string& name, int index, const std::string& fallback) const {
  char* v = nullptr;
  return Fetch(name.c_str(), index, &v) == kOfxStatOK ? std::string(v) : fallback;
}
// The fallback also answers for a property of another kind: Int on a property holding the double
// 2.0 gives the fallback, not 2.
int PropertySet::Int(const std::string& name, int index, int fallback) const {
  int v = 0;
  return Fetch(name.c_str(), index, &v) == kOfxStatOK ? v : fallback;
}
double PropertySet::Double(const std::string& name, int index, double fallback) const {
  double v = 0.0;
  return Fetch(name.c_str(), index, &v) == kOfxStatOK ? v : fallback;
}
int PropertySet::Dimension(const std::string& name) const {
  int count = 0;
  return DimensionOf(name.c_str(), &count) == kOfxStatOK ? count : 0;
}
// A stored null pointer or empty string still counts as a slot, so the property is there.
bool PropertySet::Has(const std::string& name) const { return Dimension(name) > 0; }

namespace {

template <class T>
OfxStatus PutOne(OfxPropertySetHandle h, const char* name, int index, T value) {
  PropertySet* set = PropertySet::Of(h);
  return set == nullptr ? kOfxStatErrBadHandle : set->Put(name, index, value);
}

// Stops at the first refusal and keeps what it has already written. It never shortens: two values
// put on a property of four replace slots 0 and 1 and leave the dimension at 4. With a count of 0
// the handle is not looked at.
template <class T>
OfxStatus PutN(OfxPropertySetHandle h, const char* name, int count, const T* values) {
  if (values == nullptr && count > 0) {
    return kOfxStatErrValue;
  }
  for (int i = 0; i < count; ++i) {
    const OfxStatus st = PutOne(h, name, i, values[i]);
    if (st != kOfxStatOK) {
      return st;
    }
  }
  return kOfxStatOK;
}

template <class T>
OfxStatus FetchOne(OfxPropertySetHandle h, const char* name, int index, T* value) {
  const PropertySet* set = PropertySet::Of(h);
  return set == nullptr ? kOfxStatErrBadHandle : set->Fetch(name, index, value);
}

// Asking for more than is held fills what there is and then fails: with two slots and a count of
// 4, values[0] and values[1] are set and index 2 returns kOfxStatErrBadIndex.
template <class T>
OfxStatus FetchN(OfxPropertySetHandle h, const char* name, int count, T* values) {
  if (values == nullptr && count > 0) {
    return kOfxStatErrValue;
  }
  for (int i = 0; i < count; ++i) {
    const OfxStatus st = FetchOne(h, name, i, &values[i]);
    if (st != kOfxStatOK) {
      return st;
    }
  }
  return kOfxStatOK;
}

// Filled by position, so the order must follow the suite's struct. The compiler does not catch
// every swap: FetchOne<int> and FetchN<int> have the same signature, one reading the number as an
// index, the other as a count.
const OfxPropertySuiteV1 kSuite = {
    PutOne<void*>,
    PutOne<const char*>,
    PutOne<double>,
    PutOne<int>,
    [](OfxPropertySetHandle h, const char* n, int c, void* const* v) { return PutN<void*>(h, n, c, v); },
    [](OfxPropertySetHandle h, const char* n, int c, const char* const* v) { return PutN<const char*>(h, n, c, v); },
    PutN<double>,
    PutN<int>,
    FetchOne<void*>,
    FetchOne<char*>,
    FetchOne<double>,
    FetchOne<int>,
    FetchN<void*>,
    FetchN<char*>,
    FetchN<double>,
    FetchN<int>,
    [](OfxPropertySetHandle h, const char* n) {
      PropertySet* set = PropertySet::Of(h);
      return set == nullptr ? kOfxStatErrBadHandle : set->Reset(n);
    },
    [](OfxPropertySetHandle h, const char* n, int* count) {
      const PropertySet* set = PropertySet::Of(h);
      return set == nullptr ? kOfxStatErrBadHandle : set->DimensionOf(n, count);
    },
};

}  // namespace

// One constant table serves all sets and lives as long as the program; the handle in each call
// picks the set.
const OfxPropertySuiteV1* PropertySet::Suite() { return &kSuite; }

}  // namespace ofxtest
