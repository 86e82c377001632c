#include "Instance.h"

#include <algorithm>
#include <chrono>
#include <new>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "LinkedEffect.h"
#include "Properties.h"

namespace skarvelofx {

namespace {

// Hosts without a multithread suite of their own render a viewer's tiles one action after another: the pool's
// workers look out that long for the next tile's job rather than sleeping and being woken for each.
constexpr std::chrono::microseconds kLookOut{200};

struct Shared {
  std::mutex mutex;
  int loads = 0;
  std::shared_ptr<const effecthost::Module> module;
};

Shared& TheShared() {
  static Shared shared;
  return shared;
}

// The effect linked in, made by the first instance; throws std::bad_alloc.
std::shared_ptr<const effecthost::Module> SharedModule() {
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.module == nullptr) {
    shared.module = effecthost::Module::Linked("Skarvel.ofx", MainEntry, PluginDataEntryFunction2);
  }
  return shared.module;
}

// Slots one after another, rather than each through the one before it.
void Release(std::unique_ptr<RenderSlot> chain) noexcept {
  while (chain != nullptr) {
    std::unique_ptr<RenderSlot> next = std::move(chain->next);
    chain.reset();
    chain = std::move(next);
  }
}

}  // namespace

void Loaded() {
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  ++shared.loads;
}

void Unloaded() {
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  // An unload beyond the loads, or with instances alive, as a host may send against the rules, frees nothing an
  // instance holds.
  if (shared.loads > 0 && --shared.loads == 0) {
    shared.module.reset();
  }
}

Instance::~Instance() { Release(std::move(idle_)); }

std::unique_ptr<RenderSlot> Instance::TakeSlot() {
  std::unique_ptr<RenderSlot> slot;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (idle_ != nullptr) {
      slot = std::move(idle_);
      idle_ = std::move(slot->next);
    }
    peak_ = std::max(peak_, ++busy_);
  }
  if (slot == nullptr) {
    try {
      slot = std::make_unique<RenderSlot>(*module_, *pool_);
    } catch (...) {
      const std::lock_guard<std::mutex> lock(mutex_);
      --busy_;
      throw;
    }
  }
  return slot;
}

void Instance::GiveBack(std::unique_ptr<RenderSlot> slot) noexcept {
  std::unique_ptr<RenderSlot> spare;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    --busy_;
    if (slot != nullptr) {
      slot->next = std::move(idle_);
      idle_ = std::move(slot);
    }
    // The last render running is done: as many slots stay as there were renders at once since the last such time,
    // the frames the host renders together, and the others go.
    if (busy_ == 0) {
      std::unique_ptr<RenderSlot>* cut = &idle_;
      for (int kept = 0; kept < peak_ && *cut != nullptr; ++kept) {
        cut = &(*cut)->next;
      }
      spare = std::move(*cut);
      peak_ = 0;
    }
  }
  // Worlds are unmapped after the lock, which a render starting meanwhile does not wait for.
  Release(std::move(spare));
}

void Instance::Purge() noexcept {
  std::unique_ptr<RenderSlot> idle;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    idle = std::move(idle_);
  }
  Release(std::move(idle));
#if defined(__GLIBC__)
  // Worlds smaller than the C library maps on their own (below its threshold, which rises to 32 MiB once a larger
  // block is freed) lie in its heaps: the free pages it can find there go back to the system.
  malloc_trim(0);
#endif
}

Instance* InstanceOf(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  if (Suites().effects->getPropertySet(effect, &props) != kOfxStatOK) {
    return nullptr;
  }
  return static_cast<Instance*>(PointerOf(props, kOfxPropInstanceData, 0));
}

OfxStatus CreateInstance(OfxImageEffectHandle effect) {
  const HostSuites& s = Suites();
  OfxPropertySetHandle props = nullptr;
  OfxImageClipHandle source = nullptr;
  OfxImageClipHandle output = nullptr;
  ParamHandles params;
  OfxStatus st = s.effects->getPropertySet(effect, &props);
  if (st == kOfxStatOK) {
    st = s.effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source, nullptr);
  }
  if (st == kOfxStatOK) {
    st = s.effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &output, nullptr);
  }
  if (st == kOfxStatOK) {
    st = FindParams(effect, &params);
  }
  if (st != kOfxStatOK) {
    return st;
  }
  std::shared_ptr<const effecthost::Module> module = SharedModule();
  std::shared_ptr<effecthost::WorkerPool> pool = effecthost::SharedWorkerPool(kLookOut);
  if (pool == nullptr) {
    return kOfxStatErrMemory;
  }
  auto instance = std::make_unique<Instance>(source, output, params, std::move(module), std::move(pool));
  st = s.props->propSetPointer(props, kOfxPropInstanceData, 0, instance.get());
  if (st == kOfxStatOK) {
    instance.release();
  }
  return st;
}

OfxStatus DestroyInstance(OfxImageEffectHandle effect) {
  OfxPropertySetHandle props = nullptr;
  if (Suites().effects->getPropertySet(effect, &props) != kOfxStatOK) {
    return kOfxStatErrBadHandle;
  }
  delete static_cast<Instance*>(PointerOf(props, kOfxPropInstanceData, 0));
  // Cleared so that InstanceOf cannot hand out the deleted pointer.
  Suites().props->propSetPointer(props, kOfxPropInstanceData, 0, nullptr);
  return kOfxStatOK;
}

OfxStatus PurgeCaches(OfxImageEffectHandle effect) {
  Instance* instance = InstanceOf(effect);
  if (instance == nullptr) {
    return kOfxStatErrBadHandle;
  }
  instance->Purge();
  return kOfxStatOK;
}

}  // namespace skarvelofx
