// One effect instance as the host created it: its clips and parameters, and the renders it keeps set up. Hosts
// render several frames of one instance at once, so each render takes a slot of its own (a host of the effect
// with its worlds) and gives it back; a slot's worlds are reused by the next render of the same size. Every instance
// renders on the process's one pool, as many threads as the CPUs the process may run on; the last instance to go
// joins it, so that an unloaded bundle leaves no thread behind.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "EffectParams.h"
#include "Host.h"
#include "HostSuites.h"
#include "Module.h"
#include "WorkerPool.h"
#include "World.h"

namespace skarvelofx {

struct RenderSlot {
  RenderSlot(const effecthost::Module& module, effecthost::WorkerPool& pool) : host(module, pool) {}

  effecthost::Host host;
  std::optional<effecthost::World> input;
  std::optional<effecthost::World> output;
};

class Instance {
 public:
  Instance(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, const ParamHandles& paramHandles,
           std::shared_ptr<effecthost::WorkerPool> workers)
      : source(sourceClip), output(outputClip), params(paramHandles), pool_(std::move(workers)) {}

  // A slot set up by an earlier render, or a new one; throws std::bad_alloc.
  std::unique_ptr<RenderSlot> TakeSlot();
  void GiveBack(std::unique_ptr<RenderSlot> slot) noexcept;
  // The process's pool, which every instance holds a share of.
  effecthost::WorkerPool& pool() { return *pool_; }

  const OfxImageClipHandle source;
  const OfxImageClipHandle output;
  const ParamHandles params;

 private:
  // Before the slots, whose hosts render on it: they go first.
  std::shared_ptr<effecthost::WorkerPool> pool_;
  std::mutex mutex_;
  std::vector<std::unique_ptr<RenderSlot>> idle_;
};

// The instance stored in the effect's instance data, or null.
Instance* InstanceOf(OfxImageEffectHandle effect);
OfxStatus CreateInstance(OfxImageEffectHandle effect);
OfxStatus DestroyInstance(OfxImageEffectHandle effect);

// The effect linked into the bundle, made with the first instance and let go at unload.
const effecthost::Module& LinkedModule();
void ReleaseShared();

}  // namespace skarvelofx
