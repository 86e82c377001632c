/*
 * Describes the effect's two points and its slider to the host, one zeroed PF_ParamDef at a time,
 * then reports the parameter count.
 */
#include <cstring>

#include "entry/Commands.h"
#include "entry/ParamLabel.h"
#include "render/ParamIndices.h"

namespace {

// Whole number to 16.16: 25 becomes 1638400. The product fits 32 bits up to 32767.
constexpr PF_Fixed Fixed(int whole) { return static_cast<PF_Fixed>(whole * 65536); }

PF_ParamDef NewParam(PF_ParamType type, const char* label, PF_ParamIndex id) {
  PF_ParamDef def;
  // Fields not set afterwards, such as flags and ui_flags, must reach the host as 0, not as stack
  // garbage.
  std::memset(&def, 0, sizeof def);
  def.param_type = type;
  CopyParamLabel(def.name, label);
  def.uu.id = id;
  return def;
}

// Point defaults are percentages of the layer's size.
PF_ParamDef NewPoint(const char* label, PF_ParamIndex id, int xPercent, int yPercent) {
  PF_ParamDef def = NewParam(PF_Param_POINT, label, id);
  def.u.td.x_value = def.u.td.x_dephault = Fixed(xPercent);
  def.u.td.y_value = def.u.td.y_dephault = Fixed(yPercent);
  def.u.td.restrict_bounds = false;
  return def;
}

PF_ParamDef NewAmountSlider(const char* label, PF_ParamIndex id) {
  PF_ParamDef def = NewParam(PF_Param_FIX_SLIDER, label, id);
  def.u.fd.valid_min = Fixed(0);
  def.u.fd.valid_max = Fixed(250);  // typed values go past the slider's 100
  def.u.fd.slider_min = Fixed(0);
  def.u.fd.slider_max = Fixed(100);
  def.u.fd.dephault = Fixed(0);
  def.u.fd.value = Fixed(0);
  def.u.fd.precision = 1;
  def.u.fd.display_flags = 0;
  return def;
}

}  // namespace

PF_Err ParamsSetup(PF_InData* inData, PF_OutData* outData) {
  // Appending follows array order, so this order decides the index of each control.
  PF_ParamDef defs[] = {
      NewPoint("Point A", PARAM_POINT_A, 25, 50),
      NewPoint("Point B", PARAM_POINT_B, 75, 50),
      NewAmountSlider("Skarvel", PARAM_AMOUNT),
  };
  for (PF_ParamDef& def : defs) {
    const PF_Err err = inData->inter.add_param(inData->effect_ref, PF_ParamIndex_APPEND, &def);
    // The first refusal ends the setup with the host's code; num_params then stays unset.
    if (err != PF_Err_NONE) {
      return err;
    }
  }
  outData->num_params = PARAM_COUNT;
  return PF_Err_NONE;
}
