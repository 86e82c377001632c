// The host reads and writes these records by their Windows x64 layout: every size and every member's offset, as
// the host lays them out. Both builds compile this table, so a record that drifts stops the build.
#include <cstddef>
#include <type_traits>

#include "host/EntryPoints.h"
#include "host/FloatWorlds.h"
#include "host/RowIterate.h"
#include "host/InOutData.h"
#include "host/KernelLevel.h"

// Turns the shared record layouts into compile-time checks, so nothing here runs or reaches the
// binary. Each group first fixes the size of a record, then the offsets of its members, and the
// message names the record or member that moved. The records nest, so a change in an inner one
// such as PF_InteractCallbacks or PF_SoundWorld also shows up as moved members in the records that
// hold it. The checks see sizes and offsets but hardly any types: a member replaced by another of
// the same size and alignment still passes, and a new member is covered only once a line is added
// for it.
static_assert(sizeof(PF_InData) == 408, "PF_InData");
static_assert(offsetof(PF_InData, inter) == 0, "PF_InData::inter");
// The callback table before it fills bytes 0 to 175, the 176 bytes checked for
// PF_InteractCallbacks below. One slot more or less in that table would move utils, and About
// would then fetch its sprintf through the wrong pointer.
static_assert(offsetof(PF_InData, utils) == 176, "PF_InData::utils");
static_assert(offsetof(PF_InData, effect_ref) == 184, "PF_InData::effect_ref");
static_assert(offsetof(PF_InData, quality) == 192, "PF_InData::quality");
static_assert(offsetof(PF_InData, version) == 196, "PF_InData::version");
static_assert(offsetof(PF_InData, serial_num) == 200, "PF_InData::serial_num");
static_assert(offsetof(PF_InData, appl_id) == 204, "PF_InData::appl_id");
static_assert(offsetof(PF_InData, num_params) == 208, "PF_InData::num_params");
static_assert(offsetof(PF_InData, reserved) == 212, "PF_InData::reserved");
static_assert(offsetof(PF_InData, what_cpu) == 216, "PF_InData::what_cpu");
static_assert(offsetof(PF_InData, what_fpu) == 220, "PF_InData::what_fpu");
// From here to height the fields lie four bytes apart. A field declared as plain long would hold
// on Windows but take eight bytes on a 64-bit Unix system and push time_step from 228 to 232 or
// beyond, which is why the records use A_long and its kin.
static_assert(offsetof(PF_InData, current_time) == 224, "PF_InData::current_time");
static_assert(offsetof(PF_InData, time_step) == 228, "PF_InData::time_step");
static_assert(offsetof(PF_InData, total_time) == 232, "PF_InData::total_time");
static_assert(offsetof(PF_InData, local_time_step) == 236, "PF_InData::local_time_step");
static_assert(offsetof(PF_InData, time_scale) == 240, "PF_InData::time_scale");
static_assert(offsetof(PF_InData, field) == 244, "PF_InData::field");
static_assert(offsetof(PF_InData, shutter_angle) == 248, "PF_InData::shutter_angle");
static_assert(offsetof(PF_InData, width) == 252, "PF_InData::width");
static_assert(offsetof(PF_InData, height) == 256, "PF_InData::height");
static_assert(offsetof(PF_InData, extent_hint) == 260, "PF_InData::extent_hint");
// The sixteen bytes since 260 are the four edges of extent_hint, the size of one PF_LRect.
static_assert(offsetof(PF_InData, output_origin_x) == 276, "PF_InData::output_origin_x");
static_assert(offsetof(PF_InData, output_origin_y) == 280, "PF_InData::output_origin_y");
static_assert(offsetof(PF_InData, downsample_x) == 284, "PF_InData::downsample_x");
// downsample_x takes eight bytes, a numerator and a denominator as in PF_RationalScale;
// pixel_aspect_ratio follows after another eight, at 300.
static_assert(offsetof(PF_InData, downsample_y) == 292, "PF_InData::downsample_y");
static_assert(offsetof(PF_InData, pixel_aspect_ratio) == 300, "PF_InData::pixel_aspect_ratio");
static_assert(offsetof(PF_InData, in_flags) == 308, "PF_InData::in_flags");
// in_flags ends at 312, which is already a multiple of eight, so the pointer-sized slots begin
// here without padding. A further four-byte field before this point would cost eight bytes, four
// of them padding.
static_assert(offsetof(PF_InData, global_data) == 312, "PF_InData::global_data");
static_assert(offsetof(PF_InData, sequence_data) == 320, "PF_InData::sequence_data");
static_assert(offsetof(PF_InData, frame_data) == 328, "PF_InData::frame_data");
static_assert(offsetof(PF_InData, start_sampL) == 336, "PF_InData::start_sampL");
static_assert(offsetof(PF_InData, dur_sampL) == 340, "PF_InData::dur_sampL");
static_assert(offsetof(PF_InData, total_sampL) == 344, "PF_InData::total_sampL");
// The step from total_sampL is eight bytes although the sample fields before it are four apart:
// 348 is no multiple of eight, so the sound record starts at the next one, 352.
static_assert(offsetof(PF_InData, src_snd) == 352, "PF_InData::src_snd");
// 352 plus the 32 bytes of a PF_SoundWorld gives 384.
static_assert(offsetof(PF_InData, pica_basicP) == 384, "PF_InData::pica_basicP");
static_assert(offsetof(PF_InData, pre_effect_source_origin_x) == 392, "PF_InData::pre_effect_source_origin_x");
static_assert(offsetof(PF_InData, pre_effect_source_origin_y) == 396, "PF_InData::pre_effect_source_origin_y");
// Eight bytes remain from here to the end at 408. The record's size has to be a multiple of eight
// because it holds pointers, so a four-byte field at the end is followed by four bytes of padding.
static_assert(offsetof(PF_InData, shutter_phase) == 400, "PF_InData::shutter_phase");

// The size equals that of PF_InData, so it cannot tell the two records apart; only the offsets
// below can.
static_assert(sizeof(PF_OutData) == 408, "PF_OutData");
static_assert(offsetof(PF_OutData, my_version) == 0, "PF_OutData::my_version");
static_assert(offsetof(PF_OutData, name) == 4, "PF_OutData::name");
// The name field has the bytes from 4 up to this pointer, padding included. The pointer needs a
// multiple of eight, so a name grown by a few bytes might still fit without moving anything, while
// a larger one would shift the rest of the record.
static_assert(offsetof(PF_OutData, global_data) == 40, "PF_OutData::global_data");
static_assert(offsetof(PF_OutData, num_params) == 48, "PF_OutData::num_params");
static_assert(offsetof(PF_OutData, sequence_data) == 56, "PF_OutData::sequence_data");
static_assert(offsetof(PF_OutData, flat_sdata_size) == 64, "PF_OutData::flat_sdata_size");
static_assert(offsetof(PF_OutData, frame_data) == 72, "PF_OutData::frame_data");
static_assert(offsetof(PF_OutData, width) == 80, "PF_OutData::width");
static_assert(offsetof(PF_OutData, height) == 84, "PF_OutData::height");
static_assert(offsetof(PF_OutData, origin) == 88, "PF_OutData::origin");
// GlobalSetup adds its bits to the value found here and to out_flags2 at 400. The two words lie
// 304 bytes apart, so they cannot be treated as a pair.
static_assert(offsetof(PF_OutData, out_flags) == 96, "PF_OutData::out_flags");
static_assert(offsetof(PF_OutData, return_msg) == 100, "PF_OutData::return_msg");
// 100 + 256 = 356: return_msg holds PF_MAX_EFFECT_MSG_LEN characters and the closing NUL. About
// relies on that room when it writes back up to 255 characters; a shorter array would let the
// message run into the sample fields.
static_assert(offsetof(PF_OutData, start_sampL) == 356, "PF_OutData::start_sampL");
static_assert(offsetof(PF_OutData, dur_sampL) == 360, "PF_OutData::dur_sampL");
// dur_sampL ends at 364, and the sound record waits for the next multiple of eight, 368. Its 32
// bytes then bring out_flags2 to 400.
static_assert(offsetof(PF_OutData, dest_snd) == 368, "PF_OutData::dest_snd");
static_assert(offsetof(PF_OutData, out_flags2) == 400, "PF_OutData::out_flags2");

static_assert(sizeof(PF_LayerDef) == 120, "PF_LayerDef");
static_assert(offsetof(PF_LayerDef, reserved0) == 0, "PF_LayerDef::reserved0");
static_assert(offsetof(PF_LayerDef, reserved1) == 8, "PF_LayerDef::reserved1");
static_assert(offsetof(PF_LayerDef, world_flags) == 16, "PF_LayerDef::world_flags");
// world_flags ends at 20, and four bytes of padding bring the pointer to 24. The compiler inserts
// them itself; packing the struct would remove them and move the pixel pointer to 20.
static_assert(offsetof(PF_LayerDef, data) == 24, "PF_LayerDef::data");
static_assert(offsetof(PF_LayerDef, rowbytes) == 32, "PF_LayerDef::rowbytes");
static_assert(offsetof(PF_LayerDef, width) == 36, "PF_LayerDef::width");
static_assert(offsetof(PF_LayerDef, height) == 40, "PF_LayerDef::height");
static_assert(offsetof(PF_LayerDef, extent_hint) == 44, "PF_LayerDef::extent_hint");
// extent_hint ends at 44 + 16 = 60, so another four bytes of padding precede this pointer.
static_assert(offsetof(PF_LayerDef, platform_ref) == 64, "PF_LayerDef::platform_ref");
static_assert(offsetof(PF_LayerDef, reserved_long1) == 72, "PF_LayerDef::reserved_long1");
// Despite its name this member is a pointer, eight bytes wide and aligned to eight, hence 80 and
// not 76. Declared as A_long it would move to 76, though pix_aspect_ratio, aligned to four, would
// then also slip, from 88 to 80.
static_assert(offsetof(PF_LayerDef, reserved_long4) == 80, "PF_LayerDef::reserved_long4");
static_assert(offsetof(PF_LayerDef, pix_aspect_ratio) == 88, "PF_LayerDef::pix_aspect_ratio");
static_assert(offsetof(PF_LayerDef, reserved_long2) == 96, "PF_LayerDef::reserved_long2");
static_assert(offsetof(PF_LayerDef, origin_x) == 104, "PF_LayerDef::origin_x");
static_assert(offsetof(PF_LayerDef, origin_y) == 108, "PF_LayerDef::origin_y");
static_assert(offsetof(PF_LayerDef, reserved_long3) == 112, "PF_LayerDef::reserved_long3");
// The last four bytes, 116 to 119, close the record at 120 with no padding after them.
static_assert(offsetof(PF_LayerDef, dephault) == 116, "PF_LayerDef::dephault");

// 56 bytes of header and 120 bytes of union make 176. A smaller union would shrink the whole
// definition, and an array of definitions would then be stepped through at the wrong distance.
static_assert(sizeof(PF_ParamDef) == 176, "PF_ParamDef");
static_assert(offsetof(PF_ParamDef, uu) == 0, "PF_ParamDef::uu");
static_assert(offsetof(PF_ParamDef, ui_flags) == 4, "PF_ParamDef::ui_flags");
// The two UI sizes are shorts and share one four-byte slot, 8 to 11, which keeps param_type at 12.
static_assert(offsetof(PF_ParamDef, ui_width) == 8, "PF_ParamDef::ui_width");
static_assert(offsetof(PF_ParamDef, ui_height) == 10, "PF_ParamDef::ui_height");
static_assert(offsetof(PF_ParamDef, param_type) == 12, "PF_ParamDef::param_type");
static_assert(offsetof(PF_ParamDef, name) == 16, "PF_ParamDef::name");
// 16 + 32 = 48: the name array is PF_MAX_EFFECT_PARAM_NAME_LEN + 1 bytes. CopyParamLabel takes its
// length from the array's type, so a changed constant would alter the copy without a word; this
// line is what stops the build.
static_assert(offsetof(PF_ParamDef, flags) == 48, "PF_ParamDef::flags");
static_assert(offsetof(PF_ParamDef, unused) == 52, "PF_ParamDef::unused");
// The pointers in the layer give the union an alignment of eight. 52 + 4 = 56 meets it already, so
// no padding lies between unused and u.
static_assert(offsetof(PF_ParamDef, u) == 56, "PF_ParamDef::u");

// The size comes from ld alone: fd needs 92 bytes and td 20. Filling in a slider or a point
// therefore leaves the tail of the union untouched, and a caller that wants it zero has to clear
// the whole union.
static_assert(sizeof(PF_ParamDefUnion) == 120, "PF_ParamDefUnion");
static_assert(offsetof(PF_ParamDefUnion, ld) == 0, "PF_ParamDefUnion::ld");
static_assert(offsetof(PF_ParamDefUnion, fd) == 0, "PF_ParamDefUnion::fd");
static_assert(offsetof(PF_ParamDefUnion, td) == 0, "PF_ParamDefUnion::td");

static_assert(sizeof(PF_PointDef) == 20, "PF_PointDef");
static_assert(offsetof(PF_PointDef, x_value) == 0, "PF_PointDef::x_value");
static_assert(offsetof(PF_PointDef, y_value) == 4, "PF_PointDef::y_value");
static_assert(offsetof(PF_PointDef, reserved) == 8, "PF_PointDef::reserved");
// Three reserved bytes from 8 put this one-byte flag at 11, and the defaults follow at 12. As a
// four-byte type it would be aligned to 12 and push x_dephault to 16.
static_assert(offsetof(PF_PointDef, restrict_bounds) == 11, "PF_PointDef::restrict_bounds");
static_assert(offsetof(PF_PointDef, x_dephault) == 12, "PF_PointDef::x_dephault");
static_assert(offsetof(PF_PointDef, y_dephault) == 16, "PF_PointDef::y_dephault");

static_assert(sizeof(PF_FixedSliderDef) == 92, "PF_FixedSliderDef");
static_assert(offsetof(PF_FixedSliderDef, value) == 0, "PF_FixedSliderDef::value");
static_assert(offsetof(PF_FixedSliderDef, value_str) == 4, "PF_FixedSliderDef::value_str");
// Both text fields are 32 bytes: 4 + 32 = 36 here, and 36 + 32 = 68 for valid_min.
static_assert(offsetof(PF_FixedSliderDef, value_desc) == 36, "PF_FixedSliderDef::value_desc");
static_assert(offsetof(PF_FixedSliderDef, valid_min) == 68, "PF_FixedSliderDef::valid_min");
static_assert(offsetof(PF_FixedSliderDef, valid_max) == 72, "PF_FixedSliderDef::valid_max");
static_assert(offsetof(PF_FixedSliderDef, slider_min) == 76, "PF_FixedSliderDef::slider_min");
static_assert(offsetof(PF_FixedSliderDef, slider_max) == 80, "PF_FixedSliderDef::slider_max");
static_assert(offsetof(PF_FixedSliderDef, dephault) == 84, "PF_FixedSliderDef::dephault");
static_assert(offsetof(PF_FixedSliderDef, precision) == 88, "PF_FixedSliderDef::precision");
// precision and the flags are two bytes each, so the record ends at 92. With four-byte flags this
// member would sit at 92 and the record would grow to 96, yet the union would keep its 120 bytes
// and its size check would notice nothing.
static_assert(offsetof(PF_FixedSliderDef, display_flags) == 90, "PF_FixedSliderDef::display_flags");

static_assert(sizeof(PF_SampPB) == 104, "PF_SampPB");
static_assert(offsetof(PF_SampPB, x_radius) == 0, "PF_SampPB::x_radius");
static_assert(offsetof(PF_SampPB, y_radius) == 4, "PF_SampPB::y_radius");
static_assert(offsetof(PF_SampPB, area) == 8, "PF_SampPB::area");
static_assert(offsetof(PF_SampPB, src) == 16, "PF_SampPB::src");
static_assert(offsetof(PF_SampPB, samp_behave) == 24, "PF_SampPB::samp_behave");
static_assert(offsetof(PF_SampPB, allow_asynch) == 28, "PF_SampPB::allow_asynch");
static_assert(offsetof(PF_SampPB, motion_blur) == 32, "PF_SampPB::motion_blur");
static_assert(offsetof(PF_SampPB, comp_mode) == 36, "PF_SampPB::comp_mode");
// comp_mode begins at 36 and takes the 12 bytes of a PF_CompositeMode, which ends exactly on 48.
// Any growth there moves this pointer-sized slot to 56.
static_assert(offsetof(PF_SampPB, mask0) == 48, "PF_SampPB::mask0");
static_assert(offsetof(PF_SampPB, fcm_table) == 56, "PF_SampPB::fcm_table");
static_assert(offsetof(PF_SampPB, fcd_table) == 64, "PF_SampPB::fcd_table");
// The reserved tail fills the 32 bytes from here to 104. It counts towards the size and must stay,
// even where nothing reads it.
static_assert(offsetof(PF_SampPB, reserved) == 72, "PF_SampPB::reserved");

// The named callbacks take one eight-byte slot apiece from 0 to 71. Exchanging two of them in the
// header keeps the size at 176, so only the offset lines catch it.
static_assert(sizeof(PF_InteractCallbacks) == 176, "PF_InteractCallbacks");
static_assert(offsetof(PF_InteractCallbacks, checkout_param) == 0, "PF_InteractCallbacks::checkout_param");
static_assert(offsetof(PF_InteractCallbacks, checkin_param) == 8, "PF_InteractCallbacks::checkin_param");
static_assert(offsetof(PF_InteractCallbacks, add_param) == 16, "PF_InteractCallbacks::add_param");
static_assert(offsetof(PF_InteractCallbacks, abort) == 24, "PF_InteractCallbacks::abort");
static_assert(offsetof(PF_InteractCallbacks, progress) == 32, "PF_InteractCallbacks::progress");
static_assert(offsetof(PF_InteractCallbacks, register_ui) == 40, "PF_InteractCallbacks::register_ui");
static_assert(offsetof(PF_InteractCallbacks, checkout_layer_audio) == 48, "PF_InteractCallbacks::checkout_layer_audio");
static_assert(offsetof(PF_InteractCallbacks, checkin_layer_audio) == 56, "PF_InteractCallbacks::checkin_layer_audio");
static_assert(offsetof(PF_InteractCallbacks, get_audio_data) == 64, "PF_InteractCallbacks::get_audio_data");
static_assert(offsetof(PF_InteractCallbacks, reserved_str) == 72, "PF_InteractCallbacks::reserved_str");
// reserved_str spans 24 bytes, the room of three pointers, and this block the last 80, the room of
// ten. Both keep the table at 176 bytes, and with it utils at its place in PF_InData.
static_assert(offsetof(PF_InteractCallbacks, reserved) == 96, "PF_InteractCallbacks::reserved");

// 552 bytes are 69 slots of eight, counting the two tables embedded at ansi and colorCB.
static_assert(sizeof(PF_UtilCallbacks) == 552, "PF_UtilCallbacks");
static_assert(offsetof(PF_UtilCallbacks, begin_sampling) == 0, "PF_UtilCallbacks::begin_sampling");
static_assert(offsetof(PF_UtilCallbacks, subpixel_sample) == 8, "PF_UtilCallbacks::subpixel_sample");
// The slot is kept although the name calls it deprecated: removing it would pull end_sampling and
// everything after it forward by eight bytes, and calls would land in the neighbouring function.
static_assert(offsetof(PF_UtilCallbacks, area_sample) == 16, "PF_UtilCallbacks::area_sample");
static_assert(offsetof(PF_UtilCallbacks, get_batch_func_is_deprecated) == 24,
              "PF_UtilCallbacks::get_batch_func_is_deprecated");
static_assert(offsetof(PF_UtilCallbacks, end_sampling) == 32, "PF_UtilCallbacks::end_sampling");
static_assert(offsetof(PF_UtilCallbacks, composite_rect) == 40, "PF_UtilCallbacks::composite_rect");
static_assert(offsetof(PF_UtilCallbacks, blend) == 48, "PF_UtilCallbacks::blend");
static_assert(offsetof(PF_UtilCallbacks, convolve) == 56, "PF_UtilCallbacks::convolve");
static_assert(offsetof(PF_UtilCallbacks, copy) == 64, "PF_UtilCallbacks::copy");
static_assert(offsetof(PF_UtilCallbacks, fill) == 72, "PF_UtilCallbacks::fill");
static_assert(offsetof(PF_UtilCallbacks, gaussian_kernel) == 80, "PF_UtilCallbacks::gaussian_kernel");
static_assert(offsetof(PF_UtilCallbacks, iterate) == 88, "PF_UtilCallbacks::iterate");
static_assert(offsetof(PF_UtilCallbacks, premultiply) == 96, "PF_UtilCallbacks::premultiply");
static_assert(offsetof(PF_UtilCallbacks, premultiply_color) == 104, "PF_UtilCallbacks::premultiply_color");
static_assert(offsetof(PF_UtilCallbacks, new_world) == 112, "PF_UtilCallbacks::new_world");
static_assert(offsetof(PF_UtilCallbacks, dispose_world) == 120, "PF_UtilCallbacks::dispose_world");
static_assert(offsetof(PF_UtilCallbacks, iterate_origin) == 128, "PF_UtilCallbacks::iterate_origin");
static_assert(offsetof(PF_UtilCallbacks, iterate_lut) == 136, "PF_UtilCallbacks::iterate_lut");
static_assert(offsetof(PF_UtilCallbacks, transfer_rect) == 144, "PF_UtilCallbacks::transfer_rect");
static_assert(offsetof(PF_UtilCallbacks, transform_world) == 152, "PF_UtilCallbacks::transform_world");
static_assert(offsetof(PF_UtilCallbacks, host_new_handle) == 160, "PF_UtilCallbacks::host_new_handle");
static_assert(offsetof(PF_UtilCallbacks, host_lock_handle) == 168, "PF_UtilCallbacks::host_lock_handle");
static_assert(offsetof(PF_UtilCallbacks, host_unlock_handle) == 176, "PF_UtilCallbacks::host_unlock_handle");
static_assert(offsetof(PF_UtilCallbacks, host_dispose_handle) == 184, "PF_UtilCallbacks::host_dispose_handle");
static_assert(offsetof(PF_UtilCallbacks, get_callback_addr) == 192, "PF_UtilCallbacks::get_callback_addr");
static_assert(offsetof(PF_UtilCallbacks, app) == 200, "PF_UtilCallbacks::app");
// The ANSI table lies inside this record, not behind a pointer. About's utils->ansi.sprintf is
// thus read at 208 + 120 = 328 bytes from the start of the utility callbacks.
static_assert(offsetof(PF_UtilCallbacks, ansi) == 208, "PF_UtilCallbacks::ansi");
// 208 plus the 160 bytes of PF_ANSICallbacks gives 368; the 64 bytes of PF_ColorCallbacks then
// lead to get_platform_data at 432.
static_assert(offsetof(PF_UtilCallbacks, colorCB) == 368, "PF_UtilCallbacks::colorCB");
static_assert(offsetof(PF_UtilCallbacks, get_platform_data) == 432, "PF_UtilCallbacks::get_platform_data");
static_assert(offsetof(PF_UtilCallbacks, host_get_handle_size) == 440, "PF_UtilCallbacks::host_get_handle_size");
static_assert(offsetof(PF_UtilCallbacks, iterate_origin_non_clip_src) == 448,
              "PF_UtilCallbacks::iterate_origin_non_clip_src");
static_assert(offsetof(PF_UtilCallbacks, iterate_generic) == 456, "PF_UtilCallbacks::iterate_generic");
static_assert(offsetof(PF_UtilCallbacks, host_resize_handle) == 464, "PF_UtilCallbacks::host_resize_handle");
// The 16-bit functions stand in a later run of their own, not beside their 8-bit namesakes:
// subpixel_sample is at 8, this one at 472. No fixed distance leads from one depth to the other.
static_assert(offsetof(PF_UtilCallbacks, subpixel_sample16) == 472, "PF_UtilCallbacks::subpixel_sample16");
static_assert(offsetof(PF_UtilCallbacks, area_sample16) == 480, "PF_UtilCallbacks::area_sample16");
static_assert(offsetof(PF_UtilCallbacks, fill16) == 488, "PF_UtilCallbacks::fill16");
static_assert(offsetof(PF_UtilCallbacks, premultiply_color16) == 496, "PF_UtilCallbacks::premultiply_color16");
static_assert(offsetof(PF_UtilCallbacks, iterate16) == 504, "PF_UtilCallbacks::iterate16");
static_assert(offsetof(PF_UtilCallbacks, iterate_origin16) == 512, "PF_UtilCallbacks::iterate_origin16");
static_assert(offsetof(PF_UtilCallbacks, iterate_origin_non_clip_src16) == 520,
              "PF_UtilCallbacks::iterate_origin_non_clip_src16");
static_assert(offsetof(PF_UtilCallbacks, get_pixel_data8) == 528, "PF_UtilCallbacks::get_pixel_data8");
static_assert(offsetof(PF_UtilCallbacks, get_pixel_data16) == 536, "PF_UtilCallbacks::get_pixel_data16");
static_assert(offsetof(PF_UtilCallbacks, reserved) == 544, "PF_UtilCallbacks::reserved");

// Twenty slots of eight bytes. A changed count here also moves colorCB and what follows it in
// PF_UtilCallbacks.
static_assert(sizeof(PF_ANSICallbacks) == 160, "PF_ANSICallbacks");
static_assert(offsetof(PF_ANSICallbacks, atan) == 0, "PF_ANSICallbacks::atan");
static_assert(offsetof(PF_ANSICallbacks, atan2) == 8, "PF_ANSICallbacks::atan2");
static_assert(offsetof(PF_ANSICallbacks, ceil) == 16, "PF_ANSICallbacks::ceil");
static_assert(offsetof(PF_ANSICallbacks, cos) == 24, "PF_ANSICallbacks::cos");
static_assert(offsetof(PF_ANSICallbacks, exp) == 32, "PF_ANSICallbacks::exp");
static_assert(offsetof(PF_ANSICallbacks, fabs) == 40, "PF_ANSICallbacks::fabs");
static_assert(offsetof(PF_ANSICallbacks, floor) == 48, "PF_ANSICallbacks::floor");
static_assert(offsetof(PF_ANSICallbacks, fmod) == 56, "PF_ANSICallbacks::fmod");
static_assert(offsetof(PF_ANSICallbacks, hypot) == 64, "PF_ANSICallbacks::hypot");
static_assert(offsetof(PF_ANSICallbacks, log) == 72, "PF_ANSICallbacks::log");
static_assert(offsetof(PF_ANSICallbacks, log10) == 80, "PF_ANSICallbacks::log10");
static_assert(offsetof(PF_ANSICallbacks, pow) == 88, "PF_ANSICallbacks::pow");
static_assert(offsetof(PF_ANSICallbacks, sin) == 96, "PF_ANSICallbacks::sin");
static_assert(offsetof(PF_ANSICallbacks, sqrt) == 104, "PF_ANSICallbacks::sqrt");
static_assert(offsetof(PF_ANSICallbacks, tan) == 112, "PF_ANSICallbacks::tan");
// The one entry of this table that About uses, for its greeting and for copying the host's
// message. A wrong offset would call a neighbour such as tan or strcpy with sprintf's arguments.
static_assert(offsetof(PF_ANSICallbacks, sprintf) == 120, "PF_ANSICallbacks::sprintf");
static_assert(offsetof(PF_ANSICallbacks, strcpy) == 128, "PF_ANSICallbacks::strcpy");
static_assert(offsetof(PF_ANSICallbacks, asin) == 136, "PF_ANSICallbacks::asin");
static_assert(offsetof(PF_ANSICallbacks, acos) == 144, "PF_ANSICallbacks::acos");
static_assert(offsetof(PF_ANSICallbacks, ansi_procs) == 152, "PF_ANSICallbacks::ansi_procs");

static_assert(sizeof(PF_ColorCallbacks) == 64, "PF_ColorCallbacks");
static_assert(offsetof(PF_ColorCallbacks, RGBtoHLS) == 0, "PF_ColorCallbacks::RGBtoHLS");
static_assert(offsetof(PF_ColorCallbacks, HLStoRGB) == 8, "PF_ColorCallbacks::HLStoRGB");
static_assert(offsetof(PF_ColorCallbacks, RGBtoYIQ) == 16, "PF_ColorCallbacks::RGBtoYIQ");
static_assert(offsetof(PF_ColorCallbacks, YIQtoRGB) == 24, "PF_ColorCallbacks::YIQtoRGB");
static_assert(offsetof(PF_ColorCallbacks, Luminance) == 32, "PF_ColorCallbacks::Luminance");
static_assert(offsetof(PF_ColorCallbacks, Hue) == 40, "PF_ColorCallbacks::Hue");
static_assert(offsetof(PF_ColorCallbacks, Lightness) == 48, "PF_ColorCallbacks::Lightness");
static_assert(offsetof(PF_ColorCallbacks, Saturation) == 56, "PF_ColorCallbacks::Saturation");

// Five function slots. As a suite is a bare table of pointers, the order of the members is the
// whole contract.
static_assert(sizeof(PF_Iterate8Suite1) == 40, "PF_Iterate8Suite1");
static_assert(offsetof(PF_Iterate8Suite1, iterate) == 0, "PF_Iterate8Suite1::iterate");
static_assert(offsetof(PF_Iterate8Suite1, iterate_origin) == 8, "PF_Iterate8Suite1::iterate_origin");
static_assert(offsetof(PF_Iterate8Suite1, iterate_lut) == 16, "PF_Iterate8Suite1::iterate_lut");
static_assert(offsetof(PF_Iterate8Suite1, iterate_origin_non_clip_src) == 24,
              "PF_Iterate8Suite1::iterate_origin_non_clip_src");
static_assert(offsetof(PF_Iterate8Suite1, iterate_generic) == 32, "PF_Iterate8Suite1::iterate_generic");

static_assert(sizeof(PF_iterate16Suite1) == 24, "PF_iterate16Suite1");
static_assert(offsetof(PF_iterate16Suite1, iterate) == 0, "PF_iterate16Suite1::iterate");
static_assert(offsetof(PF_iterate16Suite1, iterate_origin) == 8, "PF_iterate16Suite1::iterate_origin");
// This suite has no iterate_lut slot, so the function sits at 16 here but at 24 in the 8-bit
// suite. A pointer to one suite must not be used as the other.
static_assert(offsetof(PF_iterate16Suite1, iterate_origin_non_clip_src) == 16,
              "PF_iterate16Suite1::iterate_origin_non_clip_src");

// Seven slots. AcquireSuite and ReleaseSuite are the first two, so an error here would break
// access to the suites before any of them could be used.
static_assert(sizeof(SPBasicSuite) == 56, "SPBasicSuite");
static_assert(offsetof(SPBasicSuite, AcquireSuite) == 0, "SPBasicSuite::AcquireSuite");
static_assert(offsetof(SPBasicSuite, ReleaseSuite) == 8, "SPBasicSuite::ReleaseSuite");
static_assert(offsetof(SPBasicSuite, IsEqual) == 16, "SPBasicSuite::IsEqual");
static_assert(offsetof(SPBasicSuite, AllocateBlock) == 24, "SPBasicSuite::AllocateBlock");
static_assert(offsetof(SPBasicSuite, FreeBlock) == 32, "SPBasicSuite::FreeBlock");
static_assert(offsetof(SPBasicSuite, ReallocateBlock) == 40, "SPBasicSuite::ReallocateBlock");
static_assert(offsetof(SPBasicSuite, Undefined) == 48, "SPBasicSuite::Undefined");

// Four single bytes, alpha first. The pixel size sets the step along a row: pixel 10 starts at
// byte 40 here, at byte 80 in a deep world and at byte 160 in a float one.
static_assert(sizeof(PF_Pixel) == 4, "PF_Pixel");
static_assert(offsetof(PF_Pixel, alpha) == 0, "PF_Pixel::alpha");
static_assert(offsetof(PF_Pixel, red) == 1, "PF_Pixel::red");
static_assert(offsetof(PF_Pixel, green) == 2, "PF_Pixel::green");
static_assert(offsetof(PF_Pixel, blue) == 3, "PF_Pixel::blue");

// Twice the 8-bit pixel. PF_LayerDef declares data as PF_PixelPtr in either depth, so a deep
// world's pointer has to be cast before it is indexed, or each step would cover half a pixel.
static_assert(sizeof(PF_Pixel16) == 8, "PF_Pixel16");
static_assert(offsetof(PF_Pixel16, alpha) == 0, "PF_Pixel16::alpha");
static_assert(offsetof(PF_Pixel16, red) == 2, "PF_Pixel16::red");
static_assert(offsetof(PF_Pixel16, green) == 4, "PF_Pixel16::green");
static_assert(offsetof(PF_Pixel16, blue) == 6, "PF_Pixel16::blue");

// Our own host's float records: pixels as the compositing host's float pixels are laid out, suites of two slots.
static_assert(sizeof(SkarvelPixelFloat) == 16, "SkarvelPixelFloat");
// In a world marked SKARVEL_WorldFlag_ALPHA_LAST the member names no longer match their contents:
// red is then found in alpha at 0, and alpha in blue at 12. The offsets stay the same.
static_assert(offsetof(SkarvelPixelFloat, alpha) == 0, "SkarvelPixelFloat::alpha");
static_assert(offsetof(SkarvelPixelFloat, red) == 4, "SkarvelPixelFloat::red");
static_assert(offsetof(SkarvelPixelFloat, green) == 8, "SkarvelPixelFloat::green");
static_assert(offsetof(SkarvelPixelFloat, blue) == 12, "SkarvelPixelFloat::blue");
static_assert(sizeof(SkarvelHostFloatSuite1) == 16, "SkarvelHostFloatSuite1");
static_assert(offsetof(SkarvelHostFloatSuite1, iterate) == 0, "SkarvelHostFloatSuite1::iterate");
static_assert(offsetof(SkarvelHostFloatSuite1, area_sample) == 8, "SkarvelHostFloatSuite1::area_sample");
// 0x00010000 and the two host bits, together 0x00000003, have nothing in common. A test for
// PF_WorldFlag_DEEP therefore cannot mistake a float world for a 16-bit one.
static_assert((SKARVEL_WorldFlag_FLOAT & (PF_WorldFlag_DEEP | PF_WorldFlag_WRITEABLE)) == 0,
              "the float flag is a bit of its own");
// Four slots: the row iterator, then one sampler for each pixel depth in the order 8-bit, 16-bit,
// float.
static_assert(sizeof(SkarvelHostRowSuite1) == 32, "SkarvelHostRowSuite1");
static_assert(offsetof(SkarvelHostRowSuite1, iterate_rows) == 0, "SkarvelHostRowSuite1::iterate_rows");
static_assert(offsetof(SkarvelHostRowSuite1, sample8_many) == 8, "SkarvelHostRowSuite1::sample8_many");
static_assert(offsetof(SkarvelHostRowSuite1, sample16_many) == 16, "SkarvelHostRowSuite1::sample16_many");
static_assert(offsetof(SkarvelHostRowSuite1, sample_float_many) == 24, "SkarvelHostRowSuite1::sample_float_many");
static_assert(sizeof(SkarvelHostKernelLevelSuite1) == 8, "SkarvelHostKernelLevelSuite1");
static_assert(offsetof(SkarvelHostKernelLevelSuite1, highest_level) == 0, "SkarvelHostKernelLevelSuite1::highest_level");

// The four edges have the same type, so swapping two of them would leave the size and the compiler
// content while turning a rectangle on its side. The offsets below pin the order left, top, right,
// bottom.
static_assert(sizeof(PF_LRect) == 16, "PF_LRect");
static_assert(offsetof(PF_LRect, left) == 0, "PF_LRect::left");
static_assert(offsetof(PF_LRect, top) == 4, "PF_LRect::top");
static_assert(offsetof(PF_LRect, right) == 8, "PF_LRect::right");
static_assert(offsetof(PF_LRect, bottom) == 12, "PF_LRect::bottom");

// The numerator is signed and the denominator unsigned. Both are four bytes, so this table would
// not notice if their signs were exchanged.
static_assert(sizeof(PF_RationalScale) == 8, "PF_RationalScale");
static_assert(offsetof(PF_RationalScale, num) == 0, "PF_RationalScale::num");
static_assert(offsetof(PF_RationalScale, den) == 4, "PF_RationalScale::den");

// Horizontal comes first. With two members of one type, only the offsets can tell h from v.
static_assert(sizeof(PF_Point) == 8, "PF_Point");
static_assert(offsetof(PF_Point, h) == 0, "PF_Point::h");
static_assert(offsetof(PF_Point, v) == 4, "PF_Point::v");

// Two shorts make four bytes, the room that version has in PF_InData between 196 and 200.
static_assert(sizeof(PF_SpecVersion) == 4, "PF_SpecVersion");
static_assert(offsetof(PF_SpecVersion, major) == 0, "PF_SpecVersion::major");
static_assert(offsetof(PF_SpecVersion, minor) == 2, "PF_SpecVersion::minor");

static_assert(sizeof(PF_SoundWorld) == 32, "PF_SoundWorld");
static_assert(offsetof(PF_SoundWorld, fi) == 0, "PF_SoundWorld::fi");
// The format record before it takes 16 bytes. The data pointer comes eight bytes after this
// member, on a multiple of eight.
static_assert(offsetof(PF_SoundWorld, num_samples) == 16, "PF_SoundWorld::num_samples");
static_assert(offsetof(PF_SoundWorld, dataP) == 24, "PF_SoundWorld::dataP");

static_assert(sizeof(PF_SoundFormatInfo) == 16, "PF_SoundFormatInfo");
static_assert(offsetof(PF_SoundFormatInfo, rateF) == 0, "PF_SoundFormatInfo::rateF");
static_assert(offsetof(PF_SoundFormatInfo, num_channels) == 8, "PF_SoundFormatInfo::num_channels");
static_assert(offsetof(PF_SoundFormatInfo, format) == 10, "PF_SoundFormatInfo::format");
// The small fields lie two bytes apart from 8. A two-byte sample_size ends at 14, and the size is
// rounded up to 16 so that the eight-byte alignment also holds in an array.
static_assert(offsetof(PF_SoundFormatInfo, sample_size) == 12, "PF_SoundFormatInfo::sample_size");

static_assert(sizeof(PF_CompositeMode) == 12, "PF_CompositeMode");
static_assert(offsetof(PF_CompositeMode, xfer) == 0, "PF_CompositeMode::xfer");
static_assert(offsetof(PF_CompositeMode, rand_seed) == 4, "PF_CompositeMode::rand_seed");
static_assert(offsetof(PF_CompositeMode, opacity) == 8, "PF_CompositeMode::opacity");
static_assert(offsetof(PF_CompositeMode, rgb_only) == 9, "PF_CompositeMode::rgb_only");
// opacity and rgb_only take one byte each, 8 and 9, so this member falls on the even offset 10
// with no gap and ends the record at 12. The three parts after rand_seed thus share a single
// four-byte slot.
static_assert(offsetof(PF_CompositeMode, opacitySu) == 10, "PF_CompositeMode::opacitySu");
// Render passes a parameter's u.ld on as the input layer, while the suites take PF_EffectWorld
// pointers. As one type, the two need no cast, and the PF_LayerDef checks above hold for both; a
// separate struct with equal fields would fail here.
static_assert(std::is_same_v<PF_EffectWorld, PF_LayerDef>, "PF_EffectWorld names PF_LayerDef");
// Keeps the PF_Pixel checks valid for code that writes PF_Pixel8.
static_assert(std::is_same_v<PF_Pixel8, PF_Pixel>, "PF_Pixel8 names PF_Pixel");
