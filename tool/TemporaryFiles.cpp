#include "TemporaryFiles.h"

#include <cerrno>
#include <filesystem>
#include <mutex>
#include <random>
#include <set>

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace skarveltool {

namespace {

namespace fs = std::filesystem;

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

// The longest name the target's folder takes; 255 (NAME_MAX of Linux's file systems, and Windows') when it does
// not say.
size_t NameMaxOf(const fs::path& folder) {
#if defined(_WIN32)
  (void)folder;
  return 255;
#else
  const long max = pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
  return max > 0 ? static_cast<size_t>(max) : 255;
#endif
}

// A new file, or nullptr with errno EEXIST when the name is taken by anything, a link included.
std::FILE* CreateNew(const std::string& name) {
#if defined(_WIN32)
  const int fd = _open(name.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
  std::FILE* file = fd < 0 ? nullptr : _fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) {
    const int error = errno;
    _close(fd);
    _unlink(name.c_str());
    errno = error;
  }
#else
  const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "wb");
  if (fd >= 0 && file == nullptr) {
    const int error = errno;
    close(fd);
    unlink(name.c_str());
    errno = error;
  }
#endif
  return file;
}

}  // namespace

std::string TemporaryNameFor(const std::string& target, uint64_t tag, size_t nameMax) {
  const fs::path path(target);
  const std::string name = path.filename().string();
  char suffix[32];
  std::snprintf(suffix, sizeof suffix, ".%016llx.tmp", static_cast<unsigned long long>(tag));
  const size_t added = 1 + std::char_traits<char>::length(suffix);
  size_t kept = name.size();
  if (name.size() + added > nameMax) {
    kept = name.size() > added ? name.size() - added : 0;
    // Not inside a character: some file systems refuse a name that is not UTF-8.
    while (kept > 0 && (static_cast<unsigned char>(name[kept]) & 0xC0) == 0x80) {
      --kept;
    }
  }
  return (path.parent_path() / ("." + name.substr(0, kept) + suffix)).string();
}

uint64_t RandomTag() {
  std::random_device device;
  return (static_cast<uint64_t>(device()) << 32) ^ device();
}

std::FILE* CreateTemporary(const std::string& target, std::string* temporary,
                           const std::function<uint64_t()>& tags) {
  const size_t nameMax = NameMaxOf(fs::path(target).parent_path());
  TemporaryList& list = List();
  std::lock_guard<std::mutex> lock(list.mutex);
  // A few names taken in a row is someone else's doing, not chance; the last error then stands.
  for (int attempt = 0; attempt < 16; ++attempt) {
    const std::string name = TemporaryNameFor(target, tags(), nameMax);
    // Listed first, so a failure to list (out of memory) leaves no file.
    const auto listed = list.names.insert(name);
    std::FILE* file = CreateNew(name);
    if (file != nullptr) {
      *temporary = name;
      return file;
    }
    const int error = errno;
    if (listed.second) {
      list.names.erase(listed.first);
    }
    errno = error;
    if (error != EEXIST) {
      return nullptr;
    }
  }
  return nullptr;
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
