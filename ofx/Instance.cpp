/*
 * Ties an effect handle to its Instance through the host's instance data, and keeps one linked
 * module for all instances. CreateInstance makes the module first, TakeSlot builds render slots on
 * it, and ReleaseShared drops it. One mutex guards making and dropping the module; each instance
 * has another for its idle slots.
 */
#include "Instance.h"

#include <new>

#include "LinkedEffect.h"
#include "Properties.h"

namespace skarvelofx {

namespace {

struct Shared {
  std::mutex mutex;
  std::unique_ptr<effecthost::Module> module;
};

Shared& TheShared() {
  static Shared shared;
  return shared;
}

// Throws std::bad_alloc.
void MakeModule() {
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  if (shared.module == nullptr) {
    shared.module = effecthost::Module::Linked("Skarvel.ofx", MainEntry, PluginDataEntryFunction2);
  }
}

}  // namespace

// Takes no lock and needs the module to exist: call it only after a CreateInstance has made it and
// before ReleaseShared.
const effecthost::Module& LinkedModule() { return *TheShared().module; }

void ReleaseShared() {
  Shared& shared = TheShared();
  const std::lock_guard<std::mutex> lock(shared.mutex);
  shared.module.reset();
}

std::unique_ptr<RenderSlot> Instance::TakeSlot() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!idle_.empty()) {
      std::unique_ptr<RenderSlot> slot = std::move(idle_.back());
      idle_.pop_back();
      return slot;
    }
  }
  // Built outside the lock, so that other renders can take and return slots meanwhile.
  return std::make_unique<RenderSlot>(LinkedModule(), *pool_);
}

void Instance::GiveBack(std::unique_ptr<RenderSlot> slot) noexcept {
  const std::lock_guard<std::mutex> lock(mutex_);
  try {
    idle_.push_back(std::move(slot));
  } catch (...) {
    // The slot goes; the next render makes another.
  }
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
  // From here on running out of memory can also surface as std::bad_alloc, which the caller has to
  // catch.
  MakeModule();
  std::shared_ptr<effecthost::WorkerPool> pool = effecthost::SharedWorkerPool();
  if (pool == nullptr) {
    return kOfxStatErrMemory;
  }
  auto instance = std::make_unique<Instance>(source, output, params, std::move(pool));
  // The unique_ptr keeps ownership until the host has stored the pointer, so a failure here frees
  // the instance. After release, DestroyInstance is what deletes it.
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

}  // namespace skarvelofx
