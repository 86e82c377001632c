/*
 * Plays the host side of OpenFX for a plug-in, entirely in memory. FetchSuite hands out tables of
 * functions, and the handles passing through them are addresses of Effect, Clip, Param and mutex
 * objects cast to opaque types, so a call casts back instead of looking anything up. The single
 * TestHost behind TheHost carries the settings, the frames by time, and the counters and messages
 * that the suites update. A frame has to be registered with AddFrame before an image at its time
 * can be fetched; that image describes the frame's own buffer, and its record lasts until it is
 * released.
 */
#include "TestHost.h"

#include <chrono>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "api/OfxParam.h"
#include "api/OfxSuites.h"

namespace ofxtest {

// Without keys the value is the parameter's default; with keys it is linear between neighbours and
// held flat before the first and after the last. The keys must be in ascending time. Keys of 10 at
// time 0 and 20 at time 4 give f = 0.25 at time 1, so 12.5.
void Param::ValueAt(double time, double out[2]) const {
  if (keys.empty()) {
    // A boolean's default is an int property, so the int reading serves as the fallback for the
    // double one.
    out[0] = props.Double(kOfxParamPropDefault, 0, props.Int(kOfxParamPropDefault, 0, 0));
    out[1] = props.Double(kOfxParamPropDefault, 1, 0.0);
    return;
  }
  if (time <= keys.front().time) {
    out[0] = keys.front().v[0];
    out[1] = keys.front().v[1];
    return;
  }
  // The first key at or after the time closes the segment. The time is already known to be later
  // than the key before it, so the divisor is above zero even when two keys share a time; at
  // exactly that time the earlier of the two wins.
  for (size_t i = 1; i < keys.size(); ++i) {
    if (time <= keys[i].time) {
      const Key& a = keys[i - 1];
      const Key& b = keys[i];
      const double f = (time - a.time) / (b.time - a.time);
      for (int c = 0; c < 2; ++c) {
        out[c] = a.v[c] + (b.v[c] - a.v[c]) * f;
      }
      return;
    }
  }
  out[0] = keys.back().v[0];
  out[1] = keys.back().v[1];
}

// Returns a pointer the effect still owns, or null when no parameter has that exact name. The
// parameters are held by unique_ptr, so the pointer stays good when the list grows, and it can
// serve as a handle.
Param* Effect::Find(const std::string& name) {
  for (auto& p : params) {
    if (p->name == name) {
      return p.get();
    }
  }
  return nullptr;
}

// The bounds are half open, x2 and y2 being one past the end. The fill goes into every byte, row
// padding included, so a caller that knows it can later tell whether the padding was written.
ImageBuffer MakeBuffer(const OfxRectI& bounds, int pixelBytes, Rows rows, unsigned char fill) {
  ImageBuffer b;
  b.bounds = bounds;
  b.pixelBytes = pixelBytes;
  const int width = bounds.x2 - bounds.x1;
  const int height = bounds.y2 - bounds.y1;
  // Ten pixels of 4 bytes make a tight row of 40 bytes and a padded one of 40 + 12 + 4 = 56.
  const int tight = width * pixelBytes;
  // Padding of three pixels and four bytes: rows that do not start where the last one ended.
  const int stride = rows == Rows::kPadded ? tight + 3 * pixelBytes + 4 : tight;
  b.bytes.assign(static_cast<size_t>(stride) * static_cast<size_t>(height), fill);
  if (rows == Rows::kDown) {
    // The bottom row last in memory: going up is going back.
    b.rowBytes = -stride;
    // Offset of the bottom row. With a stride of 40 and 5 rows it is 160, and each step up adds
    // -40, so the top row ends at offset 0.
    b.dataOffset = static_cast<ptrdiff_t>(stride) * (height - 1);
  } else {
    b.rowBytes = stride;
  }
  return b;
}

// Built on the first call, so the static set-up at the end of the file can use it whatever the
// order of initialisation.
TestHost& TheHost() {
  static TestHost host;
  return host;
}

// Stores the pointer, not a copy: the frame must outlive its use here. A second frame at the same
// time replaces the first. The lock covers the map, not the frame's contents.
void TestHost::AddFrame(Frame* frame) {
  const std::lock_guard<std::mutex> lock(framesMutex_);
  frames_[frame->time] = frame;
}

// The time must equal a registered one exactly, with no nearest match. Null means no such frame,
// which ClipGetImage reports as a failure.
Frame* TestHost::FrameAt(double time) {
  const std::lock_guard<std::mutex> lock(framesMutex_);
  const auto it = frames_.find(time);
  return it == frames_.end() ? nullptr : it->second;
}

// The region in canonical coordinates: the width is stretched by the pixel aspect ratio, and the
// render scale plays no part. A picture 720 pixels wide at a ratio of 2.0 spans 1440.
OfxRectD TestHost::SourceRegion() const {
  if (settings.infinite) {
    return OfxRectD{kOfxFlagInfiniteMin, kOfxFlagInfiniteMin, kOfxFlagInfiniteMax, kOfxFlagInfiniteMax};
  }
  return OfxRectD{0.0, 0.0, settings.fullWidth * settings.par, static_cast<double>(settings.fullHeight)};
}

namespace {

Effect* EffectOf(OfxImageEffectHandle h) { return reinterpret_cast<Effect*>(h); }
// The parameter set is the effect itself under another handle type, so both casts lead to the same
// object.
Effect* EffectOf(OfxParamSetHandle h) { return reinterpret_cast<Effect*>(h); }
Clip* ClipOf(OfxImageClipHandle h) { return reinterpret_cast<Clip*>(h); }
Param* ParamOf(OfxParamHandle h) { return reinterpret_cast<Param*>(h); }

// Images handed out, with the property set each one is; released by clipReleaseImage.
struct HeldImage {
  // Nothing may come before this member, or the handle would no longer be the address that new
  // returned.
  PropertySet props;
};

// Describes the frame's buffer without copying pixels. The requested region is ignored and the
// whole buffer offered. Any clip not named as the Source gets the output buffer. Each call makes a
// new record, so fetching the same image twice takes two releases.
OfxStatus ClipGetImage(OfxImageClipHandle clipHandle, OfxTime time, const OfxRectD* /*region*/,
                       OfxPropertySetHandle* imageHandle) {
  Clip* clip = ClipOf(clipHandle);
  TestHost& host = TheHost();
  Frame* frame = host.FrameAt(time);
  if (clip == nullptr || imageHandle == nullptr) {
    return kOfxStatErrBadHandle;
  }
  if (frame == nullptr) {
    return kOfxStatFailed;
  }
  const bool isSource = clip->name == kOfxImageEffectSimpleSourceClipName;
  ImageBuffer& buffer = isSource ? frame->source : frame->output;
  auto* image = new HeldImage;
  PropertySet& p = image->props;
  p.SetString(kOfxPropType, 0, kOfxTypeImage);
  p.SetPointer(kOfxImagePropData, 0, buffer.data());
  const int b[4] = {buffer.bounds.x1, buffer.bounds.y1, buffer.bounds.x2, buffer.bounds.y2};
  const OfxRectI r = host.settings.infinite
                         ? OfxRectI{kOfxFlagInfiniteMin, kOfxFlagInfiniteMin, kOfxFlagInfiniteMax, kOfxFlagInfiniteMax}
                         : frame->region;
  const int region[4] = {r.x1, r.y1, r.x2, r.y2};
  for (int i = 0; i < 4; ++i) {
    p.SetInt(kOfxImagePropBounds, i, b[i]);
    // When this is off the property is left unset, which shows how the plug-in copes with an image
    // that lacks it.
    if (host.settings.imageRegion) {
      p.SetInt(kOfxImagePropRegionOfDefinition, i, region[i]);
    }
  }
  p.SetInt(kOfxImagePropRowBytes, 0, buffer.rowBytes);
  p.SetString(kOfxImageEffectPropPixelDepth, 0, clip->props.String(kOfxImageEffectPropPixelDepth));
  p.SetString(kOfxImageEffectPropComponents, 0, clip->props.String(kOfxImageEffectPropComponents));
  p.SetString(kOfxImageEffectPropPreMultiplication, 0, clip->props.String(kOfxImageEffectPropPreMultiplication));
  p.SetDouble(kOfxImagePropPixelAspectRatio, 0, host.settings.par);
  p.SetDouble(kOfxImageEffectPropRenderScale, 0, host.settings.scale);
  p.SetDouble(kOfxImageEffectPropRenderScale, 1, host.settings.scale);
  p.SetString(kOfxImagePropField, 0, kOfxImageFieldNone);
  // Clip Source at time 2 with generation 3 gives "Source2.000000#3". A new generation changes the
  // identifier, so a cache keyed by it does not take the new pixels for the old.
  p.SetString(kOfxImagePropUniqueIdentifier, 0,
              clip->name + std::to_string(time) + "#" + std::to_string(frame->generation));
  // Paired with the decrement in ClipReleaseImage: a count above zero after a render means an
  // image is still held.
  host.imagesHeld.fetch_add(1);
  *imageHandle = p.handle();
  return kOfxStatOK;
}

// Frees the record only; the pixels stay with the frame. A handle may be released once, and is
// invalid afterwards.
OfxStatus ClipReleaseImage(OfxPropertySetHandle imageHandle) {
  if (imageHandle == nullptr) {
    return kOfxStatErrBadHandle;
  }
  // The property set is the record's first member.
  delete reinterpret_cast<HeldImage*>(imageHandle);
  TheHost().imagesHeld.fetch_sub(1);
  return kOfxStatOK;
}

// The entries are matched to the suite's members by position, so their order must stay that of the
// OpenFX struct. Several share a signature, and swapping those would still compile.
const OfxImageEffectSuiteV1 kEffectSuite = {
    [](OfxImageEffectHandle e, OfxPropertySetHandle* props) {
      if (EffectOf(e) == nullptr || props == nullptr) return kOfxStatErrBadHandle;
      *props = EffectOf(e)->props.handle();
      return kOfxStatOK;
    },
    [](OfxImageEffectHandle e, OfxParamSetHandle* set) {
      if (EffectOf(e) == nullptr || set == nullptr) return kOfxStatErrBadHandle;
      *set = reinterpret_cast<OfxParamSetHandle>(e);
      return kOfxStatOK;
    },
    [](OfxImageEffectHandle e, const char* name, OfxPropertySetHandle* props) {
      Effect* effect = EffectOf(e);
      if (effect == nullptr || name == nullptr) return kOfxStatErrBadHandle;
      // Indexing adds an empty slot for a new name, filled just below. Defining a clip again
      // returns the existing one with its properties kept.
      auto& clip = effect->clips[name];
      if (clip == nullptr) {
        clip = std::make_unique<Clip>();
        clip->name = name;
        clip->props.SetString(kOfxPropName, 0, name);
      }
      if (props != nullptr) *props = clip->props.handle();
      return kOfxStatOK;
    },
    [](OfxImageEffectHandle e, const char* name, OfxImageClipHandle* clip, OfxPropertySetHandle* props) {
      Effect* effect = EffectOf(e);
      if (effect == nullptr || name == nullptr || clip == nullptr) return kOfxStatErrBadHandle;
      // Uses find, not indexing, so that asking for an undefined clip does not create one.
      const auto it = effect->clips.find(name);
      if (it == effect->clips.end()) return kOfxStatErrUnknown;
      *clip = reinterpret_cast<OfxImageClipHandle>(it->second.get());
      if (props != nullptr) *props = it->second->props.handle();
      return kOfxStatOK;
    },
    [](OfxImageClipHandle c, OfxPropertySetHandle* props) {
      if (ClipOf(c) == nullptr || props == nullptr) return kOfxStatErrBadHandle;
      *props = ClipOf(c)->props.handle();
      return kOfxStatOK;
    },
    ClipGetImage,
    ClipReleaseImage,
    [](OfxImageClipHandle c, OfxTime /*time*/, OfxRectD* bounds) {
      // The same region is reported for every clip, the output included, and at every time.
      if (ClipOf(c) == nullptr || bounds == nullptr) return kOfxStatErrBadHandle;
      *bounds = TheHost().SourceRegion();
      return kOfxStatOK;
    },
    [](OfxImageEffectHandle) { return 0; },
    [](OfxImageEffectHandle, size_t, OfxImageMemoryHandle*) { return kOfxStatErrUnsupported; },
    [](OfxImageMemoryHandle) { return kOfxStatErrUnsupported; },
    [](OfxImageMemoryHandle, void**) { return kOfxStatErrUnsupported; },
    [](OfxImageMemoryHandle) { return kOfxStatErrUnsupported; },
};

// The caller's pointers must fit the parameter's type: two double* for a 2D double, one double*
// for a double, one int* for a boolean. Other types are refused with the arguments left unread.
OfxStatus GetValueAtTime(OfxParamHandle h, OfxTime time, va_list args) {
  Param* param = ParamOf(h);
  if (param == nullptr) {
    return kOfxStatErrBadHandle;
  }
  double v[2] = {};
  param->ValueAt(time, v);
  if (param->type == kOfxParamTypeDouble2D) {
    *va_arg(args, double*) = v[0];
    *va_arg(args, double*) = v[1];
  } else if (param->type == kOfxParamTypeDouble) {
    *va_arg(args, double*) = v[0];
  } else if (param->type == kOfxParamTypeBoolean) {
    *va_arg(args, int*) = v[0] != 0.0 ? 1 : 0;
  } else {
    return kOfxStatErrUnsupported;
  }
  return kOfxStatOK;
}

OfxStatus ParamGetValue(OfxParamHandle h, ...) {
  va_list args;
  va_start(args, h);
  // Reads at time 0, so a parameter with keys gives its value there.
  const OfxStatus st = GetValueAtTime(h, 0.0, args);
  va_end(args);
  return st;
}

OfxStatus ParamGetValueAtTime(OfxParamHandle h, OfxTime time, ...) {
  va_list args;
  va_start(args, time);
  const OfxStatus st = GetValueAtTime(h, time, args);
  va_end(args);
  return st;
}

// The effect reads values and sets none.
OfxStatus ParamGetDerivative(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus ParamGetIntegral(OfxParamHandle, OfxTime, OfxTime, ...) { return kOfxStatErrUnsupported; }
OfxStatus ParamSetValue(OfxParamHandle, ...) { return kOfxStatErrUnsupported; }
OfxStatus ParamSetValueAtTime(OfxParamHandle, OfxTime, ...) { return kOfxStatErrUnsupported; }

const OfxParameterSuiteV1 kParamSuite = {
    [](OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
      Effect* effect = EffectOf(set);
      if (effect == nullptr || type == nullptr || name == nullptr) return kOfxStatErrBadHandle;
      // Unlike a clip, a parameter cannot be defined twice: the second attempt is refused and the
      // first stays as it was.
      if (effect->Find(name) != nullptr) return kOfxStatErrExists;
      auto param = std::make_unique<Param>();
      param->name = name;
      param->type = type;
      param->props.SetString(kOfxParamPropType, 0, type);
      param->props.SetString(kOfxPropName, 0, name);
      param->props.SetString(kOfxPropLabel, 0, name);
      if (props != nullptr) *props = param->props.handle();
      // The property handle given out above stays valid, since the move passes on ownership and
      // leaves the object where it is.
      effect->params.push_back(std::move(param));
      return kOfxStatOK;
    },
    [](OfxParamSetHandle set, const char* name, OfxParamHandle* param, OfxPropertySetHandle* props) {
      Effect* effect = EffectOf(set);
      if (effect == nullptr || name == nullptr || param == nullptr) return kOfxStatErrBadHandle;
      Param* p = effect->Find(name);
      if (p == nullptr) return kOfxStatErrUnknown;
      *param = reinterpret_cast<OfxParamHandle>(p);
      if (props != nullptr) *props = p->props.handle();
      return kOfxStatOK;
    },
    [](OfxParamSetHandle set, OfxPropertySetHandle* props) {
      if (EffectOf(set) == nullptr || props == nullptr) return kOfxStatErrBadHandle;
      *props = EffectOf(set)->props.handle();
      return kOfxStatOK;
    },
    [](OfxParamHandle h, OfxPropertySetHandle* props) {
      if (ParamOf(h) == nullptr || props == nullptr) return kOfxStatErrBadHandle;
      *props = ParamOf(h)->props.handle();
      return kOfxStatOK;
    },
    ParamGetValue,
    ParamGetValueAtTime,
    ParamGetDerivative,
    ParamGetIntegral,
    ParamSetValue,
    ParamSetValueAtTime,
    [](OfxParamHandle h, unsigned int* n) {
      // Zero keys tells the plug-in that the parameter is not animated.
      if (ParamOf(h) == nullptr || n == nullptr) return kOfxStatErrBadHandle;
      *n = static_cast<unsigned int>(ParamOf(h)->keys.size());
      return kOfxStatOK;
    },
    [](OfxParamHandle, unsigned int, OfxTime*) { return kOfxStatErrUnsupported; },
    [](OfxParamHandle, OfxTime, int, int*) { return kOfxStatErrUnsupported; },
    [](OfxParamHandle, OfxTime) { return kOfxStatErrUnsupported; },
    [](OfxParamHandle) { return kOfxStatErrUnsupported; },
    [](OfxParamHandle, OfxParamHandle, OfxTime, const OfxRangeD*) { return kOfxStatErrUnsupported; },
    [](OfxParamSetHandle, const char*) { return kOfxStatOK; },
    [](OfxParamSetHandle) { return kOfxStatOK; },
};

// Blocks come from malloc and go back through free, so the plug-in must return them through this
// suite. A null from malloc is reported as kOfxStatErrMemory.
const OfxMemorySuiteV1 kMemorySuite = {
    [](void*, size_t n, void** data) {
      if (data == nullptr) return kOfxStatErrBadHandle;
      *data = std::malloc(n);
      return *data != nullptr ? kOfxStatOK : kOfxStatErrMemory;
    },
    [](void* data) {
      std::free(data);
      return kOfxStatOK;
    },
};

// Records the message as "type: text", the text cut to 1023 characters. Plug-in threads may report
// at once, hence the atomic count and the lock around the list.
OfxStatus Message(void* /*handle*/, const char* type, const char* /*id*/, const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format != nullptr ? format : "", args);
  va_end(args);
  TestHost& host = TheHost();
  host.messageCount.fetch_add(1);
  const std::lock_guard<std::mutex> lock(host.messagesMutex);
  host.messages.push_back(std::string(type != nullptr ? type : "?") + ": " + text);
  return kOfxStatOK;
}

OfxStatus PersistentMessage(void*, const char*, const char*, const char*, ...) { return kOfxStatOK; }

const OfxMessageSuiteV2 kMessageSuite = {
    Message,
    PersistentMessage,
    [](void*) { return kOfxStatOK; },
};

// The multithread suite: func on as many threads as asked, the caller waiting; one call at a time in the process,
// as hosts run it, so a second call while one runs is refused.
std::atomic<bool> threadsBusy{false};
// Stays 0 on any thread that MultiThread did not start.
thread_local unsigned int threadIndex = 0;
// Never reset, because the threads that set it end with the call that made them.
thread_local bool spawned = false;
std::mutex meetMutex;
std::condition_variable meetWake;
// Guarded by meetMutex and never reset. With meet at 2 the first call waits, the second raises the
// count to 2 and releases both, and a third passes straight through.
unsigned met = 0;

// Renders at once whose overlap a test needs (each then holds what it renders with) wait here for one another: no
// call passes until as many have come as the settings say, or 10 s have gone.
void MeetTheOthers() {
  const unsigned meet = TheHost().settings.meet;
  if (meet == 0) {
    return;
  }
  std::unique_lock<std::mutex> lock(meetMutex);
  ++met;
  meetWake.notify_all();
  // The condition is tested under the lock, so neither an early notification nor a spurious
  // wake-up matters. After a timeout the call simply goes on.
  meetWake.wait_for(lock, std::chrono::seconds(10), [&] { return met >= meet; });
}

OfxStatus MultiThread(OfxThreadFunctionV1* func, unsigned int nThreads, void* customArg) {
  if (func == nullptr || nThreads == 0) {
    return kOfxStatErrValue;
  }
  // Comes before the claim on threadsBusy: a call waiting with the flag held would have the others
  // refused before they were counted here.
  MeetTheOthers();
  bool idle = false;
  TheHost().threadCalls.fetch_add(1);
  // The exchange succeeds only if nobody holds the flag. A refused call returns at once with func
  // not run, and that includes a call made from inside func.
  if (!threadsBusy.compare_exchange_strong(idle, true)) {
    TheHost().threadRefusals.fetch_add(1);
    return kOfxStatErrExists;
  }
  std::vector<std::thread> threads;
  for (unsigned int i = 0; i < nThreads; ++i) {
    // Captured by value because i moves on while the threads start. The thread_local variables are
    // not captured, so each thread sets its own.
    threads.emplace_back([=] {
      threadIndex = i;
      spawned = true;
      func(i, nThreads, customArg);
    });
  }
  // All threads are joined before the flag is cleared and the call returns, so customArg may live
  // on the caller's stack.
  for (std::thread& t : threads) {
    t.join();
  }
  threadsBusy.store(false);
  return kOfxStatOK;
}

// The mutexes are recursive, so a thread that holds one may lock it again, with one unlock owed
// for each lock.
std::recursive_mutex* MutexOf(OfxMutexHandle m) { return reinterpret_cast<std::recursive_mutex*>(m); }

const OfxMultiThreadSuiteV1 kThreadSuite = {
    MultiThread,
    [](unsigned int* n) {
      if (n == nullptr) return kOfxStatErrBadHandle;
      *n = TheHost().settings.threads;
      return kOfxStatOK;
    },
    [](unsigned int* index) {
      if (index == nullptr) return kOfxStatErrBadHandle;
      *index = threadIndex;
      return kOfxStatOK;
    },
    []() { return spawned ? 1 : 0; },
    [](OfxMutexHandle* m, int lockCount) {
      if (m == nullptr) return kOfxStatErrBadHandle;
      auto* mutex = new std::recursive_mutex;
      // The creating thread starts out holding the mutex lockCount times: with 2, it must unlock
      // twice before another thread can get in.
      for (int i = 0; i < lockCount; ++i) mutex->lock();
      *m = reinterpret_cast<OfxMutexHandle>(mutex);
      return kOfxStatOK;
    },
    [](const OfxMutexHandle m) {
      delete MutexOf(m);
      return kOfxStatOK;
    },
    [](const OfxMutexHandle m) {
      MutexOf(m)->lock();
      return kOfxStatOK;
    },
    [](const OfxMutexHandle m) {
      MutexOf(m)->unlock();
      return kOfxStatOK;
    },
    [](const OfxMutexHandle m) { return MutexOf(m)->try_lock() ? kOfxStatOK : kOfxStatFailed; },
};

// Null tells the plug-in that the suite or that version of it is not offered.
const void* FetchSuite(OfxPropertySetHandle /*host*/, const char* name, int version) {
  if (name == nullptr) {
    return nullptr;
  }
  const std::string n = name;
  if (n == kOfxPropertySuite && version == 1) return PropertySet::Suite();
  if (n == kOfxImageEffectSuite && version == 1) return &kEffectSuite;
  if (n == kOfxParameterSuite && version == 1) return &kParamSuite;
  if (n == kOfxMemorySuite && version == 1) return &kMemorySuite;
  // The version 2 struct begins with the sole member of version 1, so one table serves both.
  if (n == kOfxMessageSuite && (version == 1 || version == 2)) return &kMessageSuite;
  // With threads set to 0 the suite is withheld altogether, so the plug-in has to manage without
  // it.
  if (n == kOfxMultiThreadSuite && version == 1 && TheHost().settings.threads > 0) return &kThreadSuite;
  return nullptr;
}

// The host's descriptor, set up with the host itself.
struct HostSetUp {
  HostSetUp() {
    TestHost& host = TheHost();
    host.ofxHost.fetchSuite = FetchSuite;
    PropertySet& p = host.hostProps;
    p.SetString(kOfxPropType, 0, kOfxTypeImageEffectHost);
    p.SetString(kOfxPropName, 0, "skarvel-ofx-host");
    p.SetString(kOfxPropLabel, 0, "Skarvel test host");
    // The API version as major then minor: 1.4.
    p.SetInt(kOfxPropAPIVersion, 0, 1);
    p.SetInt(kOfxPropAPIVersion, 1, 4);
    p.SetString(kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    p.SetString(kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    p.SetString(kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    p.SetString(kOfxImageEffectPropSupportedPixelDepths, 1, kOfxBitDepthShort);
    p.SetString(kOfxImageEffectPropSupportedPixelDepths, 2, kOfxBitDepthFloat);
    p.SetString(kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    p.SetInt(kOfxImageEffectPropSupportsMultiResolution, 0, 1);
    p.SetInt(kOfxImageEffectPropSupportsTiles, 0, 1);
    // Tells the plug-in not to fetch images at times other than the one being rendered.
    p.SetInt(kOfxImageEffectPropTemporalClipAccess, 0, 0);
    p.SetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
    p.SetInt(kOfxImageEffectPropRenderQualityDraft, 0, 1);
  }
};
// Exists for its constructor, which fills in the descriptor during static initialisation.
const HostSetUp hostSetUp;

}  // namespace

}  // namespace ofxtest
