// The frei0r entry points: a C boundary that hosts call with whatever they hold, so each one checks its pointers
// and lets nothing thrown escape.
// The header declares the entry points without C linkage of its own.
extern "C" {
#include <frei0r.h>
}

#include "FilterIdentity.h"
#include "FilterInstance.h"
#include "FilterParams.h"

using skarvelfrei0r::FilterInstance;
using skarvelfrei0r::FilterParam;

namespace {

FilterInstance* InstanceOf(f0r_instance_t instance) { return static_cast<FilterInstance*>(instance); }

}  // namespace

extern "C" {

int f0r_init() { return 1; }

void f0r_deinit() {}

void f0r_get_plugin_info(f0r_plugin_info_t* info) {
  if (info == nullptr) {
    return;
  }
  info->name = filteridentity::kName;
  info->author = filteridentity::kAuthor;
  info->plugin_type = F0R_PLUGIN_TYPE_FILTER;
  info->color_model = F0R_COLOR_MODEL_RGBA8888;
  info->frei0r_version = FREI0R_MAJOR_VERSION;
  info->major_version = filteridentity::kVersionMajor;
  info->minor_version = filteridentity::kVersionMinor;
  info->num_params = skarvelfrei0r::kParamCount;
  info->explanation = filteridentity::kExplanation;
}

void f0r_get_param_info(f0r_param_info_t* info, int param_index) {
  if (info == nullptr || !skarvelfrei0r::IsParam(param_index)) {
    return;
  }
  const skarvelfrei0r::ParamInfo& param = skarvelfrei0r::InfoOf(static_cast<FilterParam>(param_index));
  info->name = param.name;
  info->type = param.type;
  info->explanation = param.explanation;
}

f0r_instance_t f0r_construct(unsigned int width, unsigned int height) {
  try {
    return new FilterInstance(width, height);
  } catch (...) {
    return nullptr;
  }
}

void f0r_destruct(f0r_instance_t instance) { delete InstanceOf(instance); }

// Every parameter is a double, the bool too.
void f0r_set_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  if (instance == nullptr || param == nullptr || !skarvelfrei0r::IsParam(param_index)) {
    return;
  }
  InstanceOf(instance)->SetParam(static_cast<FilterParam>(param_index), *static_cast<const double*>(param));
}

void f0r_get_param_value(f0r_instance_t instance, f0r_param_t param, int param_index) {
  if (instance == nullptr || param == nullptr || !skarvelfrei0r::IsParam(param_index)) {
    return;
  }
  *static_cast<double*>(param) = InstanceOf(instance)->Param(static_cast<FilterParam>(param_index));
}

// time is not read: every parameter comes from the host before each frame, and hosts pass garbage for stills.
void f0r_update(f0r_instance_t instance, double /*time*/, const uint32_t* inframe, uint32_t* outframe) {
  if (instance != nullptr) {
    InstanceOf(instance)->Update(inframe, outframe);
  }
}

// The call binds to our own f0r_update, never another filter's loaded before us: the filter is linked -Bsymbolic.
void f0r_update2(f0r_instance_t instance, double time, const uint32_t* inframe1, const uint32_t* /*inframe2*/,
                 const uint32_t* /*inframe3*/, uint32_t* outframe) {
  f0r_update(instance, time, inframe1, outframe);
}

}  // extern "C"
