// A frei0r filter that only copies its input: what a host's own frame handling costs a filter that does nothing.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>

// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

namespace {

struct CopyInstance {
  size_t bytes;
};

}  // namespace

extern "C" {

int f0r_init() { return 1; }

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  info->name = "benchcopy";
  info->author = "TQ Skarvel benchmark";
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = 1;
  info->minor_version = 0;
  info->num_params = 0;
  info->explanation = "Copies its input, as the floor of a host's frame handling";
}

void f0r_get_param_info(f0r_param_info_t* /*info*/, int /*param_index*/) {}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  return new (std::nothrow) CopyInstance{size_t{width} * size_t{height} * 4};
}

void f0r_destruct(f0r_instance_t instance) { delete static_cast<CopyInstance*>(instance); }

void f0r_set_param_value(f0r_instance_t /*instance*/, f0r_param_t /*param*/, int /*param_index*/) {}

void f0r_get_param_value(f0r_instance_t /*instance*/, f0r_param_t /*param*/, int /*param_index*/) {}

void f0r_update(f0r_instance_t instance, double /*time*/, const uint32_t* inframe, uint32_t* outframe) {
  std::memcpy(outframe, inframe, static_cast<const CopyInstance*>(instance)->bytes);
}

}  // extern "C"
