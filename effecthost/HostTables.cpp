/*
 * Fills the two C function tables through which a loaded module calls back into its host; nothing
 * is remembered here between calls. Each filler zeroes its table, points a few slots at working
 * functions and marks the rest as refused under the table's path and the slot's name. The utility
 * filler also fills the two tables nested in its own, one of C library functions and one of colour
 * conversions. Neither filler checks its pointer, so the caller must pass a real table and have it
 * filled before the module uses it.
 */
#include "HostTables.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "HostCallbacks.h"
#include "RefusedCalls.h"

namespace effecthost {

namespace {

// The host's formatter has no size limit: keeping within the buffer is the caller's job.
int AnsiSprintf(A_char* buffer, const A_char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result counts the characters written without the terminating zero, or is negative on
  // failure: "%d" given 120 returns 3 and fills 4 bytes.
  const int n = std::vsprintf(buffer, format, args);
  va_end(args);
  return n;
}

// The maths are the C library's, as a host's are.
void FillAnsiCallbacks(PF_ANSICallbacks* ansi) {
  // A lambda without captures converts to the plain function pointer a C slot holds. Arguments
  // pass through unchecked, so sqrt of -1 gives NaN, not an error code.
  ansi->atan = [](A_FpLong x) { return std::atan(x); };
  ansi->atan2 = [](A_FpLong y, A_FpLong x) { return std::atan2(y, x); };
  ansi->ceil = [](A_FpLong x) { return std::ceil(x); };
  ansi->cos = [](A_FpLong x) { return std::cos(x); };
  ansi->exp = [](A_FpLong x) { return std::exp(x); };
  ansi->fabs = [](A_FpLong x) { return std::fabs(x); };
  ansi->floor = [](A_FpLong x) { return std::floor(x); };
  ansi->fmod = [](A_FpLong x, A_FpLong y) { return std::fmod(x, y); };
  ansi->hypot = [](A_FpLong x, A_FpLong y) { return std::hypot(x, y); };
  ansi->log = [](A_FpLong x) { return std::log(x); };
  ansi->log10 = [](A_FpLong x) { return std::log10(x); };
  ansi->pow = [](A_FpLong x, A_FpLong y) { return std::pow(x, y); };
  ansi->sin = [](A_FpLong x) { return std::sin(x); };
  ansi->sqrt = [](A_FpLong x) { return std::sqrt(x); };
  ansi->tan = [](A_FpLong x) { return std::tan(x); };
  ansi->sprintf = AnsiSprintf;
  ansi->strcpy = [](A_char* dst, const A_char* src) { return std::strcpy(dst, src); };
  ansi->asin = [](A_FpLong x) { return std::asin(x); };
  ansi->acos = [](A_FpLong x) { return std::acos(x); };
  ansi->ansi_procs[0] = 0;
}

// Every conversion is refused; the longer path keeps these slots distinct from those of utils
// itself.
void FillColorCallbacks(PF_ColorCallbacks* color) {
  EFFECTHOST_REFUSE(*color, "utils.colorCB", RGBtoHLS);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", HLStoRGB);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", RGBtoYIQ);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", YIQtoRGB);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", Luminance);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", Hue);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", Lightness);
  EFFECTHOST_REFUSE(*color, "utils.colorCB", Saturation);
}

}  // namespace

void FillInteractCallbacks(PF_InteractCallbacks* inter) {
  // Clearing comes first because it would wipe slots set earlier. A slot that no line below names
  // stays null instead of refusing, so one added to the struct needs a line here.
  std::memset(inter, 0, sizeof *inter);
  // These are static members because a C slot has no room for an object; the effect reference
  // passed with each call is what leads to a host.
  inter->checkout_param = HostCallbacks::CheckoutParam;
  inter->checkin_param = HostCallbacks::CheckinParam;
  inter->add_param = HostCallbacks::AddParam;
  EFFECTHOST_REFUSE(*inter, "inter", abort);
  EFFECTHOST_REFUSE(*inter, "inter", progress);
  EFFECTHOST_REFUSE(*inter, "inter", register_ui);
  EFFECTHOST_REFUSE(*inter, "inter", checkout_layer_audio);
  EFFECTHOST_REFUSE(*inter, "inter", checkin_layer_audio);
  EFFECTHOST_REFUSE(*inter, "inter", get_audio_data);
}

void FillUtilCallbacks(PF_UtilCallbacks* utils) {
  // This also clears the nested ansi and colorCB tables, so their fillers must run after it.
  std::memset(utils, 0, sizeof *utils);
  utils->copy = HostCallbacks::Copy;
  // The row and float suites pick their samplers by the same call, so a module gets one version
  // whichever way it samples.
  const SamplerVersion samplers = SamplersFor(ChosenSimdLevel());
  utils->area_sample = samplers.area8;
  utils->area_sample16 = samplers.area16;
  FillAnsiCallbacks(&utils->ansi);
  FillColorCallbacks(&utils->colorCB);

  EFFECTHOST_REFUSE(*utils, "utils", begin_sampling);
  EFFECTHOST_REFUSE(*utils, "utils", subpixel_sample);
  EFFECTHOST_REFUSE(*utils, "utils", end_sampling);
  EFFECTHOST_REFUSE(*utils, "utils", composite_rect);
  EFFECTHOST_REFUSE(*utils, "utils", blend);
  EFFECTHOST_REFUSE(*utils, "utils", convolve);
  EFFECTHOST_REFUSE(*utils, "utils", fill);
  EFFECTHOST_REFUSE(*utils, "utils", gaussian_kernel);
  // Iterating is served through the suites instead: Iterate8Suite for 8-bit pixels, Iterate16Suite
  // for 16-bit ones, whose slot here is refused further down.
  EFFECTHOST_REFUSE(*utils, "utils", iterate);
  EFFECTHOST_REFUSE(*utils, "utils", premultiply);
  EFFECTHOST_REFUSE(*utils, "utils", premultiply_color);
  EFFECTHOST_REFUSE(*utils, "utils", new_world);
  EFFECTHOST_REFUSE(*utils, "utils", dispose_world);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_origin);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_lut);
  EFFECTHOST_REFUSE(*utils, "utils", transfer_rect);
  EFFECTHOST_REFUSE(*utils, "utils", transform_world);
  EFFECTHOST_REFUSE(*utils, "utils", host_new_handle);
  EFFECTHOST_REFUSE(*utils, "utils", host_lock_handle);
  EFFECTHOST_REFUSE(*utils, "utils", host_unlock_handle);
  EFFECTHOST_REFUSE(*utils, "utils", host_dispose_handle);
  EFFECTHOST_REFUSE(*utils, "utils", get_callback_addr);
  EFFECTHOST_REFUSE(*utils, "utils", app);
  EFFECTHOST_REFUSE(*utils, "utils", get_platform_data);
  EFFECTHOST_REFUSE(*utils, "utils", host_get_handle_size);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_origin_non_clip_src);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_generic);
  EFFECTHOST_REFUSE(*utils, "utils", host_resize_handle);
  // Sampling at 16 bits follows the 8-bit slots: area_sample16 works, the subpixel sampler is
  // refused.
  EFFECTHOST_REFUSE(*utils, "utils", subpixel_sample16);
  EFFECTHOST_REFUSE(*utils, "utils", fill16);
  EFFECTHOST_REFUSE(*utils, "utils", premultiply_color16);
  EFFECTHOST_REFUSE(*utils, "utils", iterate16);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_origin16);
  EFFECTHOST_REFUSE(*utils, "utils", iterate_origin_non_clip_src16);
  EFFECTHOST_REFUSE(*utils, "utils", get_pixel_data8);
  EFFECTHOST_REFUSE(*utils, "utils", get_pixel_data16);
}

}  // namespace effecthost
