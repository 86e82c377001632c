/*
 * Plays the host's side of an OpenFX session. SetUp loads the bundle's binary, describes the
 * plug-in and makes one instance; Prepare builds a frame's images; Render sends the region,
 * identity and render actions for a window; WriteFrame checks the output's bytes and writes the
 * file; TearDown destroys the instance and unloads. Run goes through all of that in order, and a
 * caller who uses the steps singly must keep the same order. The descriptor, instance and settings
 * live in the one TheHost(), while the frames belong to the session. Results are exit codes, with
 * 0 for success.
 */
#include "Session.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "ImageIO.h"
#include "api/OfxParam.h"

namespace ofxtest {

// Does not return, which the callers count on: they index into split parts right after a count
// check that ends in this call. The exception's type is what makes main add the usage text.
void Usage(const std::string& why) { throw std::invalid_argument(why); }

// The whole text must be the number. "12px" stops strtod at the 'p' and an empty text does not
// move it at all; both are refused.
double Number(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (end == text.c_str() || *end != '\0') {
    Usage("not a number: '" + text + "'");
  }
  return v;
}

// Keeps empty parts, so the callers' count checks see them: "1,,2" gives three parts and an empty
// text gives one empty part. Number then refuses the empty ones.
std::vector<std::string> Split(const std::string& text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) {
      return parts;
    }
    start = at + 1;
  }
}

// Reads the rows in order straight into their place, four samples a pixel. Row y starts at y *
// width * 4, so in a picture 4 wide row 2 starts at sample 32.
Picture ReadPicture(const std::string& path) {
  std::unique_ptr<skarveltool::RowSource> source = skarveltool::OpenImage(path);
  Picture p;
  p.width = source->header().width;
  p.height = source->header().height;
  p.maxval = source->header().maxval;
  p.samples.resize(static_cast<size_t>(p.width) * static_cast<size_t>(p.height) * 4);
  for (int y = 0; y < p.height; ++y) {
    source->ReadRow(&p.samples[static_cast<size_t>(y) * static_cast<size_t>(p.width) * 4]);
  }
  return p;
}

// Expects width * height * 4 samples, none above maxval, with the top row first. Throws when the
// file cannot be opened or not all of it gets written.
void WritePam(const std::string& path, int width, int height, uint32_t maxval, const std::vector<uint32_t>& samples) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    throw std::runtime_error("cannot write " + path);
  }
  std::fprintf(f, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL %u\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height, maxval);
  std::vector<unsigned char> bytes;
  bytes.reserve(samples.size() * 2);
  for (const uint32_t s : samples) {
    // PAM stores a sample in two bytes, the high one first, once maxval is above 255. At 65535 the
    // sample 0x1234 becomes 12 34; the float output's 32768 takes two bytes as well.
    if (maxval > 255) {
      bytes.push_back(static_cast<unsigned char>(s >> 8));
    }
    bytes.push_back(static_cast<unsigned char>(s & 0xFF));
  }
  const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // fclose stands first so that the file is closed even after a short write. Its own result counts
  // too, since buffered bytes may fail only when they are flushed here.
  if (std::fclose(f) != 0 || !ok) {
    throw std::runtime_error("cannot write " + path);
  }
}

// c * a / max rounded to nearest by adding half of max first; the 64-bit product cannot overflow.
// An alpha of max returns c itself and an alpha of 0 gives 0. At max 255, c 255 with a 128 gives
// (32640 + 127) / 255 = 128. max must not be 0.
uint32_t Premultiplied(uint32_t c, uint32_t a, uint32_t max) {
  return static_cast<uint32_t>((uint64_t{c} * a + max / 2) / max);
}

namespace {

// Prepare fills the output buffer with this byte before a render, and ReadOutput takes a different
// byte outside the window or in the padding as one the bundle wrote.
constexpr unsigned char kUnwritten = 0xCD;

// Four channels of 1, 2 or 4 bytes. A depth that is neither byte nor short counts as float, which
// holds because Parse lets only three depths through.
int PixelBytesOf(const std::string& depth) {
  return depth == kOfxBitDepthByte ? 4 : depth == kOfxBitDepthShort ? 8 : 16;
}

// The Source image: the picture at the depth, flipped so that rows go up, premultiplied when asked; or the fill.
void FillSource(const Picture& p, const Options& o, ImageBuffer& image) {
  const uint32_t m = p.maxval;
  const OfxRectI& b = image.bounds;
  for (int y = 0; y < p.height; ++y) {
    for (int x = 0; x < p.width; ++x) {
      // The file's y counts from the top and the image's from the bottom: in a picture 8 high,
      // file row 0 is image row 7. Pixels that --crop leaves out have no place in the buffer and
      // must be skipped before Pixel is asked for them.
      if (x < b.x1 || x >= b.x2 || p.height - 1 - y < b.y1 || p.height - 1 - y >= b.y2) {
        continue;
      }
      // The fill goes in as given, without --gain or premultiplication.
      if (o.haveFill) {
        char* px = image.Pixel(x, p.height - 1 - y);
        for (int c = 0; c < 4; ++c) {
          if (o.depth == kOfxBitDepthFloat) {
            const auto v = static_cast<float>(o.fill[c]);
            std::memcpy(px + 4 * c, &v, sizeof v);
          } else if (o.depth == kOfxBitDepthShort) {
            const auto v = static_cast<uint16_t>(o.fill[c]);
            std::memcpy(px + 2 * c, &v, sizeof v);
          } else {
            px[c] = static_cast<char>(static_cast<unsigned char>(o.fill[c]));
          }
        }
        continue;
      }
      const uint16_t* s =
          &p.samples[(static_cast<size_t>(y) * static_cast<size_t>(p.width) + static_cast<size_t>(x)) * 4];
      char* px = image.Pixel(x, p.height - 1 - y);
      const bool pre = o.premult == kOfxImagePreMultiplied;
      if (o.depth == kOfxBitDepthFloat) {
        float v[4];
        // Alpha comes first because the premultiplied colours below use it, and it takes no gain.
        // With maxval 255 and a gain of 4, a colour of 51 becomes 0.2 * 4 = 0.8.
        v[3] = static_cast<float>(s[3]) / static_cast<float>(m);
        for (int c = 0; c < 3; ++c) {
          v[c] = static_cast<float>(s[c]) / static_cast<float>(m) * static_cast<float>(o.gain);
          if (pre) v[c] *= v[3];
        }
        std::memcpy(px, v, sizeof v);
      } else {
        const uint32_t max = o.depth == kOfxBitDepthByte ? 255u : 65535u;
        uint32_t v[4];
        for (int c = 0; c < 4; ++c) {
          // Rescales to the depth's range, rounded to nearest. From 16 bits to byte, 1000 gives
          // (255000 + 32767) / 65535 = 4.
          v[c] = static_cast<uint32_t>((uint64_t{s[c]} * max + m / 2) / m);
        }
        // Premultiplies after the rescaling, on values already rounded to the image's depth. The
        // loop stops before v[3], so the alpha stays as it is.
        for (int c = 0; c < 3 && pre; ++c) {
          v[c] = Premultiplied(v[c], v[3], max);
        }
        for (int c = 0; c < 4; ++c) {
          if (max == 255) {
            px[c] = static_cast<char>(v[c]);
          } else {
            const auto u = static_cast<uint16_t>(v[c]);
            std::memcpy(px + 2 * c, &u, 2);
          }
        }
      }
    }
  }
}

// What the bundle wrote, top row first, as the file holds it; false with a line on stderr when it wrote a byte
// outside the window or into a row's padding.
bool ReadOutput(ImageBuffer& image, const OfxRectI& window, const Options& o, std::vector<uint32_t>* samples) {
  const int width = image.bounds.x2 - image.bounds.x1;
  const int height = image.bounds.y2 - image.bounds.y1;
  const int bpp = image.pixelBytes;
  // With rows running down rowBytes is negative, but the buffer still holds its rows one after
  // another, so the padding can be walked in memory order with the absolute stride.
  const size_t stride = static_cast<size_t>(std::abs(image.rowBytes));
  for (size_t row = 0; row < static_cast<size_t>(height); ++row) {
    const unsigned char* bytes = image.bytes.data() + row * stride;
    // Starts right after the row's pixels. Ten byte-depth pixels in a stride of 48 leave bytes 40
    // to 47 to look at; without padding the loop does nothing.
    for (size_t i = static_cast<size_t>(width * bpp); i < stride; ++i) {
      if (bytes[i] != kUnwritten) {
        std::fprintf(stderr, "the bundle wrote into the padding of a row\n");
        return false;
      }
    }
  }
  // Pixels outside the render window keep these zeros in the file.
  samples->assign(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
  for (int y = image.bounds.y1; y < image.bounds.y2; ++y) {
    for (int x = image.bounds.x1; x < image.bounds.x2; ++x) {
      const char* px = image.Pixel(x, y);
      // Turns the image's rows over for the file. With bounds from y 2 to 10, image row 9 becomes
      // file row 0 and image row 2 file row 7.
      const auto row = static_cast<size_t>(image.bounds.y2 - 1 - y);
      const auto column = static_cast<size_t>(x - image.bounds.x1);
      uint32_t* out = &(*samples)[(row * static_cast<size_t>(width) + column) * 4];
      const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
      if (!inside) {
        for (int i = 0; i < bpp; ++i) {
          if (static_cast<unsigned char>(px[i]) != kUnwritten) {
            std::fprintf(stderr, "the bundle wrote pixel (%d, %d), outside the render window\n", x, y);
            return false;
          }
        }
        continue;
      }
      if (o.depth == kOfxBitDepthByte) {
        for (int c = 0; c < 4; ++c) out[c] = static_cast<unsigned char>(px[c]);
      } else if (o.depth == kOfxBitDepthShort) {
        for (int c = 0; c < 4; ++c) {
          uint16_t u;
          std::memcpy(&u, px + 2 * c, 2);
          out[c] = u;
        }
      } else {
        float v[4];
        std::memcpy(v, px, sizeof v);
        for (int c = 0; c < 4; ++c) {
          // Takes back the gain that FillSource put on the colours; alpha never had it.
          const double f = c < 3 ? v[c] / o.gain : v[c];
          // 1.0 becomes 32768 and 0.5 becomes 16384. Values below 0 or above 1 are held to the
          // ends, so a test that needs them must write a .raw file.
          out[c] = static_cast<uint32_t>(std::clamp(std::round(f * 32768.0), 0.0, 32768.0));
        }
      }
    }
  }
  return true;
}

// The address space the process may map from here on: what it maps now and headroomMb more, or all of it for 0.
// Memory that cannot be had, made to happen inside the render.
void LimitMemory(double headroomMb) {
#if !defined(_WIN32)
  // The hard limit stays infinite and only the soft one is lowered, because a process may raise
  // its soft limit again up to the hard one. The later call with 0 depends on that.
  rlimit limit{RLIM_INFINITY, RLIM_INFINITY};
  if (headroomMb > 0.0) {
    unsigned long pages = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr || std::fscanf(statm, "%lu", &pages) != 1) {
      throw std::runtime_error("cannot read /proc/self/statm");
    }
    std::fclose(statm);
    // The first number in statm is the mapped size in pages. With 50000 pages of 4096 bytes and a
    // headroom of 64 MB the limit is 204800000 + 67108864 = 271908864 bytes. It holds for the
    // whole process, the host's own threads included.
    limit.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     static_cast<rlim_t>(headroomMb * 1048576.0);
  }
  setrlimit(RLIMIT_AS, &limit);
#else
  (void)headroomMb;
#endif
}

using GetPluginFn = OfxPlugin* (*)(int);
using CountFn = int (*)();

// Returns null and puts the reason in *why when the load fails. The code here does not close the
// binary again, so the plug-in pointer taken from it stays good until the process ends.
void* LoadBinary(const std::string& path, std::string* why) {
#if defined(_WIN32)
  HMODULE module = LoadLibraryA(path.c_str());
  if (module == nullptr) {
    *why = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
  }
  return reinterpret_cast<void*>(module);
#else
  // RTLD_LOCAL keeps the bundle's symbols out of the lookups of libraries loaded later, and
  // RTLD_LAZY leaves a function unresolved until it is first called.
  void* handle = dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (handle == nullptr) {
    *why = dlerror();
  }
  return handle;
#endif
}

void* Symbol(void* binary, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(reinterpret_cast<HMODULE>(binary), name));
#else
  return dlsym(binary, name);
#endif
}

std::string Lower(std::string s) {
  // tolower is undefined for negative values other than EOF, hence the unsigned char for names and
  // labels with bytes above 127.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return s;
}

// Keys of "V@T;V@T" (V is X or X,Y); a value without a time is the one key.
std::vector<Key> KeysOf(const std::string& text) {
  std::vector<Key> keys;
  for (const std::string& part : Split(text, ';')) {
    const size_t at = part.find('@');
    // "10@0;20,5@4" gives the key {10, 0} at time 0 and {20, 5} at time 4. A part without '@'
    // lands at time 0, and a missing second number stays 0.
    Key key{at == std::string::npos ? 0.0 : Number(part.substr(at + 1)), {0.0, 0.0}};
    const std::vector<std::string> v = Split(part.substr(0, at), ',');
    if (v.size() > 2) Usage("--param: a value has one or two numbers");
    for (size_t c = 0; c < v.size(); ++c) key.v[c] = Number(v[c]);
    keys.push_back(key);
  }
  // The keys may be typed in any order and leave here by rising time. Two keys with the same time
  // may end up either way round.
  std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return a.time < b.time; });
  return keys;
}

}  // namespace

// The state behind Session. It reaches the plug-in through plugin_ and mainEntry alone. Under
// --concurrent several threads run Prepare and Render on the one instance at once, so what they
// share here, frames_, is touched under framesMutex_.
class SessionImpl {
 public:
  SessionImpl(const Options& options, const Picture& picture) : o_(options), picture_(picture) {}

  // Returns 0 or kExitBadSetup and stops at the first step that fails. The settings are filled in
  // before the binary is loaded, so they are there for whatever the plug-in asks of the host from
  // its first action on.
  int SetUp() {
    TestHost& host = TheHost();
    // A session after another in the process describes the plug-in afresh, as a host that loaded it again would.
    host.descriptor.props.Clear();
    host.descriptor.clips.clear();
    host.descriptor.params.clear();
    host.settings.depth = o_.depth;
    host.settings.premult = o_.premult;
    host.settings.par = o_.par;
    host.settings.scale = o_.scale;
    // Without --full the picture counts as the full-resolution frame. At --scale 0.5 a picture of
    // 960 x 540 would need --full 1920x1080.
    host.settings.fullWidth = o_.fullWidth > 0 ? o_.fullWidth : picture_.width;
    host.settings.fullHeight = o_.fullHeight > 0 ? o_.fullHeight : picture_.height;
    host.settings.threads = o_.threads;
    host.settings.meet = o_.meet;
    host.settings.imageRegion = o_.imageRegion;
    host.settings.infinite = o_.infinite;

#if defined(_WIN32)
    const std::string arch = "Win64";
#else
    const std::string arch = "Linux-x86-64";
#endif
    const std::string binary = o_.bundle + "/Contents/" + arch + "/Skarvel.ofx";
    std::string why;
    void* handle = LoadBinary(binary, &why);
    if (handle == nullptr) {
      return Fail(why);
    }
    auto count = reinterpret_cast<CountFn>(Symbol(handle, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<GetPluginFn>(Symbol(handle, "OfxGetPlugin"));
    if (count == nullptr || get == nullptr) {
      return Fail(binary + " lacks OfxGetNumberOfPlugins or OfxGetPlugin");
    }
    if (count() != 1) {
      return Fail(binary + " holds " + std::to_string(count()) + " plug-ins, not 1");
    }
    plugin_ = get(0);
    // The null test must come first, since the others read through the pointer. The API name is
    // compared by content because host and bundle each have their own copy of the string.
    if (plugin_ == nullptr || std::strcmp(plugin_->pluginApi, kOfxImageEffectPluginApi) != 0 ||
        plugin_->apiVersion != 1) {
      return Fail("the plug-in is not an image effect of API version 1");
    }
    // OpenFX wants the host handed over before the first action. The || below then keeps describe
    // from being sent after a failed load.
    plugin_->setHost(host.host());
    if (!Ok(Call(kOfxActionLoad, nullptr), "load", true) ||
        !Ok(Call(kOfxActionDescribe, &host.descriptor), "describe", false)) {
      return kExitBadSetup;
    }
    const PropertySet& d = host.descriptor.props;
    bool depthSupported = false;
    // The describe action has just filled this list. A depth that is not in it ends the run before
    // an instance exists.
    for (int i = 0; i < d.Dimension(kOfxImageEffectPropSupportedPixelDepths); ++i) {
      depthSupported |= d.String(kOfxImageEffectPropSupportedPixelDepths, i) == o_.depth;
    }
    if (!depthSupported) {
      return Fail("the plug-in does not support " + o_.depth);
    }
    PropertySet contextArgs;
    contextArgs.SetString(kOfxImageEffectPropContext, 0, kOfxImageEffectContextFilter);
    if (!Ok(Call(kOfxImageEffectActionDescribeInContext, &host.descriptor, &contextArgs, nullptr),
            "describe in context", false)) {
      return kExitBadSetup;
    }
    if (!CreateInstance()) {
      return kExitBadSetup;
    }
    // Comes after the instance is made because the answer is stored on the instance's Output clip.
    if (!ClipPreferences()) {
      return kExitBadSetup;
    }
    return 0;
  }

  // Sets up, renders each time asked for, writes the frames that succeeded and tears down. A
  // failed SetUp returns at once, when there may be no instance to destroy. Otherwise the largest
  // code among the frames, the writing and TearDown is returned, save that a failed write replaces
  // what came before it.
  int Run() {
    if (const int status = SetUp(); status != 0) {
      return status;
    }
    // With a purge the frames' images are made first, so that the memory before the renders holds them.
    std::vector<Frame*> frames;
    if (o_.purge) {
      // The pointers stay good while frames_ grows, because each Frame sits in its own unique_ptr
      // and only that pointer moves.
      for (const double time : o_.times) frames.push_back(&Prepare(time));
    }
    const double before = ResidentMb();
    const auto frameAt = [&](size_t i) -> Frame& { return o_.purge ? *frames[i] : Prepare(o_.times[i]); };
    std::vector<int> results(o_.times.size(), 0);
    if (o_.concurrent) {
      std::vector<std::thread> threads;
      for (size_t i = 0; i < o_.times.size(); ++i) {
        // i is copied since the loop goes on changing it, while results is shared: each thread
        // writes its own element, and the elements are read after the join.
        threads.emplace_back([&, i] { results[i] = Render(frameAt(i)); });
      }
      for (std::thread& t : threads) t.join();
    } else {
      for (size_t i = 0; i < o_.times.size(); ++i) {
        results[i] = Render(frameAt(i));
        // Sent after the first frame whether it succeeded or not, and only when the frames are
        // rendered one after another. The frames that follow then show whether the instance still
        // works.
        if (i == 0 && !o_.reload.empty()) Reload();
      }
    }
    if (o_.purge) {
      // The first frame alone after the renders, then the purge, then that frame again, over bytes it must all write
      // each time: the instance renders as it did.
      const double after = ResidentMb();
      Frame& again = *frames[0];
      const auto renderAgain = [&] {
        // Puts the fill byte back, so that a pixel this render leaves out shows up as such and not
        // as the good pixel of the render before.
        std::fill(again.output.bytes.begin(), again.output.bytes.end(), kUnwritten);
        // The maximum keeps an earlier failure of the first frame from being wiped out by a later
        // success.
        results[0] = std::max(results[0], Render(again));
      };
      renderAgain();
      const double alone = ResidentMb();
      if (!Ok(Call(kOfxActionPurgeCaches, &TheHost().instance), "purge caches", true)) {
        return kExitBadSetup;
      }
      const double purged = ResidentMb();
      renderAgain();
      std::printf(
          "memory: %.1f MB before the renders, %.1f after them, %.1f after one more alone, %.1f after the purge"
          "\n",
          before, after, alone, purged);
    }
    int status = 0;
    for (size_t i = 0; i < o_.times.size(); ++i) {
      status = std::max(status, results[i]);
      // A frame whose render failed is not written; its code has already gone into status.
      if (results[i] == 0 && !WriteFrame(i)) {
        status = kExitHostCheck;
      }
    }
    return std::max(status, TearDown());
  }

  // A second load and one unload, or an unload alone, while the instance lives: OpenFX forbids the unload, and a
  // host that sends it anyway must not have the instance's next render crash.
  void Reload() {
    if (o_.reload == "twice") {
      plugin_->setHost(TheHost().host());
      Ok(Call(kOfxActionLoad, nullptr), "load again", true);
    }
    // The result is printed when it is bad but does not change the exit code. TearDown still sends
    // its own destroy and unload at the end.
    Ok(Call(kOfxActionUnload, nullptr), "unload", true);
    std::printf("reload: %s\n", o_.reload == "twice" ? "loaded again and unloaded once" : "unloaded");
  }

  // What the process holds in memory, or 0 where that cannot be read.
  static double ResidentMb() {
#if defined(_WIN32)
    return 0.0;
#else
    unsigned long pages = 0;
    unsigned long resident = 0;
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) {
      return 0.0;
    }
    // The second number in statm is the resident size in pages, so both must be read. 25600 pages
    // of 4096 bytes make 100 MB.
    const bool read = std::fscanf(statm, "%lu %lu", &pages, &resident) == 2;
    std::fclose(statm);
    return read ? static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / 1048576.0 : 0.0;
#endif
  }

  // Destroys the instance before the unload, the order OpenFX asks for. The images still held are
  // counted after both, so one that the plug-in releases only while it shuts down is not reported.
  int TearDown() {
    TestHost& host = TheHost();
    Call(kOfxActionDestroyInstance, &host.instance);
    Call(kOfxActionUnload, nullptr);
    if (host.settings.threads > 0) {
      std::printf("multithread suite: %d calls, %d refused\n", host.threadCalls.load(), host.threadRefusals.load());
    }
    if (host.imagesHeld.load() != 0) {
      std::fprintf(stderr, "%d images were not released\n", host.imagesHeld.load());
      return kExitHostCheck;
    }
    return 0;
  }

  // An effect of null stands for the plug-in itself, as in load and unload. Property sets that an
  // action does not take are passed as null handles.
  OfxStatus Call(const char* action, Effect* effect, PropertySet* in, PropertySet* out) {
    return plugin_->mainEntry(action, effect, in != nullptr ? in->handle() : nullptr,
                              out != nullptr ? out->handle() : nullptr);
  }
  OfxStatus Call(const char* action, Effect* effect) { return plugin_->mainEntry(action, effect, nullptr, nullptr); }

  // defaultOk is for actions a plug-in may leave to the host by answering kOfxStatReplyDefault.
  // Where it is false, as for describe and create instance, nothing but kOfxStatOK passes.
  static bool Ok(OfxStatus st, const char* what, bool defaultOk) {
    if (st == kOfxStatOK || (defaultOk && st == kOfxStatReplyDefault)) {
      return true;
    }
    std::fprintf(stderr, "%s returned %d\n", what, st);
    return false;
  }

  static int Fail(const std::string& why) {
    std::fprintf(stderr, "skarvel-ofx-host: %s\n", why.c_str());
    return kExitBadSetup;
  }

  // Builds the instance from the descriptor and sends the create action last, so that clips,
  // parameters and their keys are in place when the plug-in first looks. Parameters are appended,
  // so a caller who makes the instance again must clear the old ones first, as Recreate does.
  bool CreateInstance() {
    TestHost& host = TheHost();
    const Settings& s = host.settings;
    Effect& e = host.instance;
    // Canonical width is pixels times the pixel aspect ratio: 720 pixels at a ratio of 2 are 1440
    // wide. Heights are not stretched.
    const double projectW = s.fullWidth * s.par;
    const double projectH = s.fullHeight;
    e.props.SetString(kOfxPropType, 0, kOfxTypeImageEffectInstance);
    e.props.SetString(kOfxImageEffectPropContext, 0, kOfxImageEffectContextFilter);
    // Recreate does not clear these properties, so this also removes the data pointer that a
    // destroyed instance left behind.
    e.props.SetPointer(kOfxPropInstanceData, 0, nullptr);
    for (int i = 0; i < 2; ++i) {
      e.props.SetDouble(kOfxImageEffectPropProjectSize, i, i == 0 ? projectW : projectH);
      e.props.SetDouble(kOfxImageEffectPropProjectExtent, i, i == 0 ? projectW : projectH);
      e.props.SetDouble(kOfxImageEffectPropProjectOffset, i, 0.0);
    }
    e.props.SetDouble(kOfxImageEffectPropProjectPixelAspectRatio, 0, s.par);
    e.props.SetDouble(kOfxImageEffectPropFrameRate, 0, 25.0);
    e.props.SetInt(kOfxPropIsInteractive, 0, 0);
    for (const auto& [name, described] : host.descriptor.clips) {
      auto clip = std::make_unique<Clip>();
      clip->name = name;
      PropertySet& p = clip->props;
      p.SetString(kOfxPropName, 0, name);
      p.SetString(kOfxImageEffectPropPixelDepth, 0, s.depth);
      p.SetString(kOfxImageEffectPropComponents, 0, kOfxImageComponentRGBA);
      p.SetString(kOfxImageEffectPropPreMultiplication, 0, s.premult);
      p.SetDouble(kOfxImagePropPixelAspectRatio, 0, s.par);
      p.SetDouble(kOfxImageEffectPropFrameRate, 0, 25.0);
      p.SetInt(kOfxImageClipPropConnected, 0, 1);
      p.SetString(kOfxImageClipPropFieldOrder, 0, kOfxImageFieldNone);
      e.clips[name] = std::move(clip);
    }
    // Parameters as the descriptor has them; normalised defaults become canonical, as hosts turn them.
    for (const auto& described : host.descriptor.params) {
      auto param = std::make_unique<Param>();
      param->name = described->name;
      param->type = described->type;
      PropertySet& p = param->props;
      p.SetString(kOfxParamPropType, 0, described->type);
      p.SetString(kOfxPropLabel, 0, described->props.String(kOfxPropLabel, 0, described->name));
      const bool normalised =
          described->props.String(kOfxParamPropDefaultCoordinateSystem) == kOfxParamCoordinatesNormalised;
      // A boolean's default is stored as an int and has to be read as one; the instance keeps it
      // as a double like the other defaults.
      if (described->type == kOfxParamTypeBoolean) {
        p.SetDouble(kOfxParamPropDefault, 0, described->props.Int(kOfxParamPropDefault, 0, 0));
      } else {
        for (int i = 0; i < described->props.Dimension(kOfxParamPropDefault); ++i) {
          // A normalised default is a fraction of the project: 0.5,0.5 in a project of 1920 x 1080
          // becomes 960,540.
          const double size = normalised ? (i == 0 ? projectW : projectH) : 1.0;
          p.SetDouble(kOfxParamPropDefault, i, described->props.Double(kOfxParamPropDefault, i, 0.0) * size);
        }
      }
      e.params.push_back(std::move(param));
    }
    for (const auto& [name, text] : o_.params) {
      Param* found = nullptr;
      for (auto& p : e.params) {
        // Names and labels match without regard to case. The search does not stop at a hit, so the
        // last matching parameter gets the keys.
        if (Lower(p->name) == Lower(name) || Lower(p->props.String(kOfxPropLabel)) == Lower(name)) {
          found = p.get();
        }
      }
      if (found == nullptr) {
        Fail("no parameter named " + name);
        return false;
      }
      // Replaces the parameter's keys. A malformed value throws here and goes through SetUp and
      // Run to main as a usage error.
      found->keys = KeysOf(text);
    }
    return Ok(Call(kOfxActionCreateInstance, &e), "create instance", false);
  }

  // The set is filled with the host's own choices first. A plug-in that answers with the default
  // leaves them alone, and the read below then gives back the host's value.
  bool ClipPreferences() {
    TestHost& host = TheHost();
    PropertySet out;
    for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
      out.SetString(std::string(kOfxImageClipPropComponentsPrefix) + clip, 0, kOfxImageComponentRGBA);
      out.SetString(std::string(kOfxImageClipPropDepthPrefix) + clip, 0, host.settings.depth);
      out.SetDouble(std::string(kOfxImageClipPropPARPrefix) + clip, 0, host.settings.par);
    }
    out.SetString(kOfxImageEffectPropPreMultiplication, 0, host.settings.premult);
    out.SetDouble(kOfxImageEffectPropFrameRate, 0, 25.0);
    out.SetString(kOfxImageClipPropFieldOrder, 0, kOfxImageFieldNone);
    const OfxStatus st = Call(kOfxImageEffectActionGetClipPreferences, &host.instance, nullptr, &out);
    if (!Ok(st, "clip preferences", true)) {
      return false;
    }
    const std::string premult = out.String(kOfxImageEffectPropPreMultiplication);
    // Of the whole answer only the premultiplication is taken over. The plug-in must have defined
    // an Output clip, since the entry is dereferenced without a test.
    host.instance.clips[kOfxImageEffectOutputClipName]->props.SetString(kOfxImageEffectPropPreMultiplication, 0,
                                                                        premult);
    std::printf("output premultiplication %s\n", premult.c_str());
    return true;
  }

  // The frame's images, the Source filled from the picture; the host keeps them.
  Frame& Prepare(double time) {
    const int bpp = PixelBytesOf(o_.depth);
    const OfxRectI& c = o_.crop;
    // Turns the crop amounts into corners: a picture of 100 x 80 with a crop of 4,2,10,6 gets the
    // bounds 4,2,90,74. The region below stays the whole picture.
    const OfxRectI bounds{c.x1, c.y1, picture_.width - c.x2, picture_.height - c.y2};
    auto frame = std::make_unique<Frame>();
    frame->time = time;
    frame->region = OfxRectI{0, 0, picture_.width, picture_.height};
    frame->source = MakeBuffer(bounds, bpp, o_.rows, 0x5A);
    frame->output = MakeBuffer(bounds, bpp, o_.rows, kUnwritten);
    FillSource(picture_, o_, frame->source);
    // The host gets the plain pointer while the session owns the frame. Moving the unique_ptr into
    // frames_ does not move the Frame, so the host's pointer stays right.
    TheHost().AddFrame(frame.get());
    // Held until the return expression has been evaluated, so back() cannot be a frame that
    // another thread has just added.
    const std::lock_guard<std::mutex> lock(framesMutex_);
    const OfxRectI window = WindowOf(*frame);
    frames_.push_back({time, std::move(frame), window, false});
    return *frames_.back().frame;
  }

  // The frame's render window: the one asked for, or the whole image.
  OfxRectI WindowOf(const Frame& frame) const { return o_.haveWindow ? o_.window : frame.source.bounds; }

  // One frame's window, or each of its tiles one after another, rendered.
  int Render(Frame& prepared) {
    const OfxRectI window = WindowOf(prepared);
    if (o_.tileWidth <= 0 || o_.tileHeight <= 0) {
      return Render(prepared, window);
    }
    // Tiles go from the bottom row up, and the first one that fails ends the frame. The last ones
    // are cut at the window's edge: 100 pixels in tiles of 64 give 0 to 64 and 64 to 100.
    for (int y = window.y1; y < window.y2; y += o_.tileHeight) {
      for (int x = window.x1; x < window.x2; x += o_.tileWidth) {
        // The first tile uses the instance that is already there; the later ones each get a fresh
        // one.
        if (o_.tileInstances && (x != window.x1 || y != window.y1) && !Recreate()) {
          return kExitBadSetup;
        }
        const OfxRectI tile{x, y, std::min(x + o_.tileWidth, window.x2), std::min(y + o_.tileHeight, window.y2)};
        if (const int status = Render(prepared, tile); status != 0) {
          return status;
        }
      }
    }
    return 0;
  }

  // The instance destroyed and made again, so that nothing an earlier render left in it is there.
  bool Recreate() {
    TestHost& host = TheHost();
    Call(kOfxActionDestroyInstance, &host.instance);
    // CreateInstance appends parameters, so without the clearing each would be in the list twice.
    host.instance.clips.clear();
    host.instance.params.clear();
    return CreateInstance() && ClipPreferences();
  }

  // One render window of a frame through the actions a host sends for it; 0 when it rendered or passed the Source
  // through.
  int Render(Frame& prepared, const OfxRectI& window) {
    TestHost& host = TheHost();
    Frame* frame = &prepared;
    const double time = frame->time;
    const int bpp = PixelBytesOf(o_.depth);

    PropertySet args;
    args.SetDouble(kOfxPropTime, 0, time);
    args.SetDouble(kOfxImageEffectPropRenderScale, 0, o_.scale);
    args.SetDouble(kOfxImageEffectPropRenderScale, 1, o_.scale);
    PropertySet rodOut;
    for (int i = 0; i < 4; ++i) rodOut.SetDouble(kOfxImageEffectPropRegionOfDefinition, i, 0.0);
    const OfxStatus rodStatus = Call(kOfxImageEffectActionGetRegionOfDefinition, &host.instance, &args, &rodOut);
    const OfxRectD rod = host.SourceRegion();
    // Checked only when the plug-in gave a region itself, and then its right and top ends must
    // equal the Source's exactly.
    if (rodStatus == kOfxStatOK && (rodOut.Double(kOfxImageEffectPropRegionOfDefinition, 2) != rod.x2 ||
                                    rodOut.Double(kOfxImageEffectPropRegionOfDefinition, 3) != rod.y2)) {
      std::fprintf(stderr, "time %g: the region of definition is not the Source's\n", time);
      return kExitHostCheck;
    }
    const std::string roiName = std::string(kOfxImageClipPropRoIPrefix) + kOfxImageEffectSimpleSourceClipName;
    PropertySet roiArgs;
    roiArgs.SetDouble(kOfxPropTime, 0, time);
    roiArgs.SetDouble(kOfxImageEffectPropRenderScale, 0, o_.scale);
    roiArgs.SetDouble(kOfxImageEffectPropRenderScale, 1, o_.scale);
    // Pixels to canonical coordinates: x is multiplied by the pixel aspect ratio and both axes are
    // divided by the scale. An x of 960 at scale 0.5 and ratio 1 is 1920.
    const double canonicalWindow[4] = {window.x1 * o_.par / o_.scale, window.y1 / o_.scale,
                                       window.x2 * o_.par / o_.scale, window.y2 / o_.scale};
    PropertySet roiOut;
    for (int i = 0; i < 4; ++i) {
      roiArgs.SetDouble(kOfxImageEffectPropRegionOfInterest, i, canonicalWindow[i]);
      // The host's default region is the window itself, so a plug-in that does not answer leaves
      // it standing. The check below then passes only if the window reaches the Source's right and
      // top ends.
      roiOut.SetDouble(roiName, i, canonicalWindow[i]);
    }
    if (!Ok(Call(kOfxImageEffectActionGetRegionsOfInterest, &host.instance, &roiArgs, &roiOut), "regions of interest",
            true)) {
      return kExitBadSetup;
    }
    if (roiOut.Double(roiName, 2) < rod.x2 || roiOut.Double(roiName, 3) < rod.y2) {
      std::fprintf(stderr, "time %g: the Source's region of interest is not all of it\n", time);
      return kExitHostCheck;
    }

    // One set serves both the identity question and the render, so both are asked about the same
    // time, window and scale.
    PropertySet renderArgs;
    renderArgs.SetDouble(kOfxPropTime, 0, time);
    renderArgs.SetString(kOfxImageEffectPropFieldToRender, 0, kOfxImageFieldNone);
    const int w[4] = {window.x1, window.y1, window.x2, window.y2};
    for (int i = 0; i < 4; ++i) renderArgs.SetInt(kOfxImageEffectPropRenderWindow, i, w[i]);
    renderArgs.SetDouble(kOfxImageEffectPropRenderScale, 0, o_.scale);
    renderArgs.SetDouble(kOfxImageEffectPropRenderScale, 1, o_.scale);
    renderArgs.SetInt(kOfxImageEffectPropSequentialRenderStatus, 0, 0);
    renderArgs.SetInt(kOfxImageEffectPropInteractiveRenderStatus, 0, 0);
    renderArgs.SetInt(kOfxImageEffectPropRenderQualityDraft, 0, o_.draft ? 1 : 0);

    PropertySet identityOut;
    identityOut.SetString(kOfxPropName, 0, "");
    identityOut.SetDouble(kOfxPropTime, 0, time);
    const OfxStatus identity = Call(kOfxImageEffectActionIsIdentity, &host.instance, &renderArgs, &identityOut);
    if (identity == kOfxStatOK && !o_.renderIdentity) {
      if (identityOut.String(kOfxPropName) != kOfxImageEffectSimpleSourceClipName) {
        std::fprintf(stderr, "time %g: identity of clip '%s'\n", time, identityOut.String(kOfxPropName).c_str());
        return kExitHostCheck;
      }
      // The host passes the Source through itself.
      for (int y = window.y1; y < window.y2; ++y) {
        // Source and output share bounds and depth, as Prepare makes them, so a position means the
        // same pixel in both. Copying row by row within the window leaves padding and outside
        // pixels unwritten, as ReadOutput demands.
        std::memcpy(frame->output.Pixel(window.x1, y), frame->source.Pixel(window.x1, y),
                    static_cast<size_t>(window.x2 - window.x1) * static_cast<size_t>(bpp));
      }
      std::printf("time %g: identity\n", time);
      MarkDone(*frame);
      return 0;
    }

    PropertySet sequenceArgs;
    sequenceArgs.SetDouble(kOfxImageEffectPropFrameRange, 0, time);
    sequenceArgs.SetDouble(kOfxImageEffectPropFrameRange, 1, time);
    sequenceArgs.SetDouble(kOfxImageEffectPropFrameStep, 0, 1.0);
    sequenceArgs.SetInt(kOfxPropIsInteractive, 0, 0);
    sequenceArgs.SetDouble(kOfxImageEffectPropRenderScale, 0, o_.scale);
    sequenceArgs.SetDouble(kOfxImageEffectPropRenderScale, 1, o_.scale);
    // Opens a sequence of a single frame. The matching end is sent below before the render's
    // status is looked at, so a failed render closes its sequence too.
    Call(kOfxImageEffectActionBeginSequenceRender, &host.instance, &sequenceArgs, nullptr);
    // The difference taken later is the number of messages that came in since this point; the list
    // printed with it is everything the host has stored.
    const int before = host.messageCount.load();
    // The limit surrounds the render action alone. It is lifted before the end action and the
    // printing, which need memory of their own.
    LimitMemory(o_.memoryHeadroomMb);
    const OfxStatus st = Call(kOfxImageEffectActionRender, &host.instance, &renderArgs, nullptr);
    LimitMemory(0.0);
    Call(kOfxImageEffectActionEndSequenceRender, &host.instance, &sequenceArgs, nullptr);
    if (st != kOfxStatOK) {
      const std::lock_guard<std::mutex> lock(host.messagesMutex);
      std::printf("time %g: failed with status %d and %d message(s)", time, st, host.messageCount.load() - before);
      for (const std::string& m : host.messages) std::printf("; %s", m.c_str());
      std::printf("\n");
      return kExitFailedRender;
    }
    if (!quiet) {
      std::printf("time %g: rendered\n", time);
    }
    MarkDone(*frame);
    return 0;
  }

  void MarkDone(const Frame& frame) {
    const std::lock_guard<std::mutex> lock(framesMutex_);
    // The frame is found by its address, as two frames may have the same time. The lock is needed
    // because another thread's Prepare may be growing the list.
    for (Done& done : frames_) {
      done.rendered |= done.frame.get() == &frame;
    }
  }

  // What --unmoved asks: output pixels of the columns outside [x1, x2) that differ from the Source's, and samples
  // of the whole output that are not finite.
  void ReportUnmoved(Frame& frame) {
    const int bpp = PixelBytesOf(o_.depth);
    const OfxRectI& b = frame.output.bounds;
    const OfxRectI& from = frame.source.bounds;
    int differ = 0;
    int notFinite = 0;
    for (int y = b.y1; y < b.y2; ++y) {
      for (int x = b.x1; x < b.x2; ++x) {
        const char* out = frame.output.Pixel(x, y);
        const bool sourced = x >= from.x1 && x < from.x2 && y >= from.y1 && y < from.y2;
        // With --unmoved 10,20 columns 10 to 19 are free to change. The others are compared byte
        // for byte as whole pixels, so even 0.0 against -0.0 counts, and so does a pixel that the
        // Source does not have.
        if ((x < o_.unmovedX1 || x >= o_.unmovedX2) &&
            (!sourced || std::memcmp(out, frame.source.Pixel(x, y), static_cast<size_t>(bpp)) != 0)) {
          ++differ;
        }
        // Counts samples, not pixels: one with four NaNs adds 4. For byte and short the condition
        // ends the loop at once and the count stays 0.
        for (int c = 0; c < 4 && o_.depth == kOfxBitDepthFloat; ++c) {
          float v;
          std::memcpy(&v, out + 4 * c, sizeof v);
          notFinite += std::isfinite(v) ? 0 : 1;
        }
      }
    }
    std::printf("unmoved pixels differing: %d\nsamples not finite: %d\n", differ, notFinite);
  }

  // Writes the first rendered frame with this time, so a time given twice gives the same frame
  // twice. False means that there was none, that the bundle wrote where it must not, or that a raw
  // file failed; WritePam throws instead.
  bool WriteFrame(size_t index) {
    const double time = o_.times[index];
    for (Done& done : frames_) {
      if (done.time != time || !done.rendered) continue;
      if (o_.haveUnmoved) {
        ReportUnmoved(*done.frame);
      }
      std::vector<uint32_t> samples;
      // Runs before the .raw branch as well, so a raw file passes the same checks although the
      // samples gathered here are not used for it.
      if (!ReadOutput(done.frame->output, done.window, o_, &samples)) {
        return false;
      }
      std::string path = o_.out;
      const size_t at = path.find("%d");
      if (at != std::string::npos) {
        // The time loses its fraction: "out%d.pam" at time 12.5 becomes "out12.pam". Only the
        // first "%d" is replaced.
        path.replace(at, 2, std::to_string(static_cast<long>(time)));
      }
      if (path.size() > 4 && path.compare(path.size() - 4, 4, ".raw") == 0) {
        return WriteRaw(path, done.frame->output);
      }
      // 32768 for float must match the factor that ReadOutput multiplies by.
      const uint32_t maxval = o_.depth == kOfxBitDepthByte ? 255u : o_.depth == kOfxBitDepthShort ? 65535u : 32768u;
      const OfxRectI& b = done.frame->output.bounds;
      WritePam(path, b.x2 - b.x1, b.y2 - b.y1, maxval, samples);
      return true;
    }
    return false;
  }

  // The image's pixels as the bundle left them, bottom row first, every bit of a float kept.
  static bool WriteRaw(const std::string& path, ImageBuffer& image) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
      std::fprintf(stderr, "cannot write %s\n", path.c_str());
      return false;
    }
    // The length without padding. Since Pixel finds each row, the file is laid out the same
    // whether the rows went up, down or padded.
    const auto rowBytes =
        static_cast<size_t>(image.bounds.x2 - image.bounds.x1) * static_cast<size_t>(image.pixelBytes);
    bool ok = true;
    for (int y = image.bounds.y1; y < image.bounds.y2; ++y) {
      // After the first short write the rest is skipped. fclose below is called in either case,
      // and its failure counts as well.
      ok = ok && std::fwrite(image.Pixel(image.bounds.x1, y), 1, rowBytes, f) == rowBytes;
    }
    return std::fclose(f) == 0 && ok;
  }

  // A prepared frame and its owner. The window is the whole one from Prepare even when tiles are
  // rendered, and ReadOutput holds the finished output to it.
  struct Done {
    double time;
    std::unique_ptr<Frame> frame;
    OfxRectI window;
    bool rendered;
  };

  bool quiet = false;  // no line per rendered frame

  // References, not copies: the options and the picture must outlive the session.
  const Options& o_;
  const Picture& picture_;
  // Belongs to the loaded binary and is null until SetUp, so no action can be sent before that.
  OfxPlugin* plugin_ = nullptr;
  std::mutex framesMutex_;
  std::vector<Done> frames_;
};

Session::Session(const Options& options, const Picture& picture)
    : impl_(std::make_unique<SessionImpl>(options, picture)) {}
// Defined here because destroying the unique_ptr needs the complete SessionImpl, which the
// includers of the header do not see.
Session::~Session() = default;
int Session::Run() { return impl_->Run(); }
int Session::SetUp() { return impl_->SetUp(); }
Frame& Session::Prepare(double time) { return impl_->Prepare(time); }
int Session::Render(Frame& frame) { return impl_->Render(frame); }
int Session::Render(Frame& frame, const OfxRectI& window) { return impl_->Render(frame, window); }
int Session::TearDown() { return impl_->TearDown(); }
// Silences just the line for a successful render; identities and failures are still printed.
void Session::SetQuiet(bool quiet) { impl_->quiet = quiet; }

}  // namespace ofxtest
