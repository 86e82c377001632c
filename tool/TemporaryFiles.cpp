#include "TemporaryFiles.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <set>

namespace skarveltool {

namespace {

struct TemporaryList {
  std::mutex mutex;
  std::set<std::string> names;
  long committed = 0;
};

// Never destroyed: encoder threads may still be using it while the process exits.
TemporaryList& List() {
  static TemporaryList* const list = new TemporaryList;
  return *list;
}

}  // namespace

std::FILE* CreateTemporary(const std::string& temporary) {
  TemporaryList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // Listed first, so a failure to list (out of memory) leaves no file.
  const auto listed = list.names.insert(temporary).first;
  std::FILE* file = std::fopen(temporary.c_str(), "wb");
  if (file == nullptr) {
    const int error = errno;
    list.names.erase(listed);
    errno = error;
  }
  return file;
}

std::error_code CommitTemporary(const std::string& temporary, const std::string& target) {
  TemporaryList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::error_code ec;
  std::filesystem::rename(temporary, target, ec);
  if (ec) {
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
  } else {
    ++list.committed;
  }
  list.names.erase(temporary);
  return ec;
}

void DiscardTemporary(const std::string& temporary) {
  TemporaryList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  std::error_code ignored;
  std::filesystem::remove(temporary, ignored);
  list.names.erase(temporary);
}

long RemoveAllTemporariesForExit() {
  TemporaryList& list = List();
  list.mutex.lock();  // never unlocked: the process ends holding it
  for (const std::string& name : list.names) {
    std::remove(name.c_str());
  }
  list.names.clear();
  return list.committed;
}

}  // namespace skarveltool
