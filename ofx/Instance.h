// One effect instance as the host created it: its clips and parameters, and the renders it keeps set up. Hosts
// render several frames of one instance at once, so each render takes a slot of its own (a host of the effect
// with its worlds) and gives it back; a slot's worlds are reused by the next render of the same size. When the last
// render running gives its slot back, as many idle slots stay as there were renders at once since the last such
// time, and the others go; the host's purge of caches lets them all go. Every instance renders on the process's one
// pool, as many threads as the CPUs the process may run on; the last instance to go joins it, so that an unloaded
// bundle leaves no thread behind.
#pragma once

#include <memory>
#include <mutex>
#include <optional>

#include "EffectParams.h"
#include "Host.h"
#include "HostSuites.h"
#include "ImageRows.h"
#include "Module.h"
#include "WorkerPool.h"
#include "World.h"

namespace skarvelofx {

struct RenderSlot {
  RenderSlot(const effecthost::Module& module, effecthost::WorkerPool& pool) : host(module, pool) {}

  effecthost::Host host;
  std::optional<effecthost::World> input;
  std::optional<effecthost::World> output;
  HeldSource held;  // what input holds of which Source image
  // The idle slot given back before this one: the idle slots are a chain, which nothing need allocate to grow.
  std::unique_ptr<RenderSlot> next;
};

class Instance {
 public:
  Instance(OfxImageClipHandle sourceClip, OfxImageClipHandle outputClip, const ParamHandles& paramHandles,
           std::shared_ptr<const effecthost::Module> effect, std::shared_ptr<effecthost::WorkerPool> workers)
      : source(sourceClip), output(outputClip), params(paramHandles), module_(std::move(effect)),
        pool_(std::move(workers)) {}
  ~Instance();

  // The slot given back last, or a new one; throws std::bad_alloc.
  std::unique_ptr<RenderSlot> TakeSlot();
  void GiveBack(std::unique_ptr<RenderSlot> slot) noexcept;
  // Lets every idle slot go, with its worlds; renders running keep theirs.
  void Purge() noexcept;
  // The process's pool, which every instance holds a share of.
  effecthost::WorkerPool& pool() { return *pool_; }

  const OfxImageClipHandle source;
  const OfxImageClipHandle output;
  const ParamHandles params;

 private:
  // Before the slots, whose hosts render the effect on the pool: they go first. The instance's own share of the
  // effect keeps it while the instance lives, whatever the host unloads.
  std::shared_ptr<const effecthost::Module> module_;
  std::shared_ptr<effecthost::WorkerPool> pool_;
  std::mutex mutex_;
  std::unique_ptr<RenderSlot> idle_;  // the slot given back last, the others through its next
  int busy_ = 0;                      // slots taken and not given back
  int peak_ = 0;                      // the most taken at once since none was
};

// The instance stored in the effect's instance data, or null.
Instance* InstanceOf(OfxImageEffectHandle effect);
OfxStatus CreateInstance(OfxImageEffectHandle effect);
OfxStatus DestroyInstance(OfxImageEffectHandle effect);
OfxStatus PurgeCaches(OfxImageEffectHandle effect);

// The host's loads and unloads of the bundle, counted: the effect linked into it, made with the first instance, is
// let go when the unloads have matched the loads and the last instance holding a share of it has gone.
void Loaded();
void Unloaded();

}  // namespace skarvelofx
