// The host's callback tables reached through PF_InData. Every slot keeps its place, also those the effect never
// calls: the host fills the whole table and the effect reads its few slots at their offsets.
#pragma once

#include <cstddef>

#include "EffectWorld.h"
#include "HostBasics.h"
#include "ParamDef.h"
#include "Sampling.h"

// A declaration is enough here, and a definition can't come first: PF_InData holds
// PF_InteractCallbacks by value, so InOutData.h includes this header. The iterate slots need no
// more than a pointer to it.
struct PF_InData;

// Types of slots the effect never calls; only their size and place matter to it, so they stay opaque.
struct PF_CustomUIInfo;
// Used just behind pointers, in transfer_rect and transform_world, so those slots keep their size
// without this type's members being known.
struct PF_MaskWorld;
struct PF_FloatMatrix;
using PF_LayerAudio = void*;
using PF_SndSamplePtr = void*;
using PF_CallbackFunc = void (*)();

// Lies by value at the start of PF_InData, so a slot added or dropped here moves the members
// behind it there. Nine function pointers and 3 + 10 reserved pointers make 22 slots of 8 bytes,
// 176 in all, which is where PF_InData::utils must begin.
struct PF_InteractCallbacks {
  PF_Err (*checkout_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, A_long what_time, A_long time_step,
                           A_u_long time_scale, PF_ParamDef* param);
  PF_Err (*checkin_param)(PF_ProgPtr effect_ref, PF_ParamDef* param);
  // ParamsSetup calls this once per control with PF_ParamIndex_APPEND; a nonzero answer ends the
  // setup and goes back to the host.
  PF_Err (*add_param)(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDefPtr def);
  PF_Err (*abort)(PF_ProgPtr);
  PF_Err (*progress)(PF_ProgPtr, A_long, A_long);
  PF_Err (*register_ui)(PF_ProgPtr, PF_CustomUIInfo*);
  PF_Err (*checkout_layer_audio)(PF_ProgPtr, PF_ParamIndex, A_long, A_long, A_u_long, PF_UFixed, A_long, A_long, A_long,
                                 PF_LayerAudio*);
  PF_Err (*checkin_layer_audio)(PF_ProgPtr, PF_LayerAudio);
  PF_Err (*get_audio_data)(PF_ProgPtr, PF_LayerAudio, PF_SndSamplePtr*, A_long*, PF_UFixed*, A_long*, A_long*, A_long*);
  // With the next array this holds 13 pointers' worth of room, bytes 72 to 175. Without them the
  // table would end at 72 and utils would be read 104 bytes too early.
  void* reserved_str[3];
  void* reserved[10];
};

// Embedded by value in PF_UtilCallbacks. Its 19 function pointers take 152 bytes; the 4-byte
// ansi_procs and 4 bytes of padding bring it to 160.
struct PF_ANSICallbacks {
  A_FpLong (*atan)(A_FpLong);
  A_FpLong (*atan2)(A_FpLong, A_FpLong);
  A_FpLong (*ceil)(A_FpLong);
  A_FpLong (*cos)(A_FpLong);
  A_FpLong (*exp)(A_FpLong);
  A_FpLong (*fabs)(A_FpLong);
  A_FpLong (*floor)(A_FpLong);
  A_FpLong (*fmod)(A_FpLong, A_FpLong);
  A_FpLong (*hypot)(A_FpLong, A_FpLong);
  A_FpLong (*log)(A_FpLong);
  A_FpLong (*log10)(A_FpLong);
  A_FpLong (*pow)(A_FpLong, A_FpLong);
  A_FpLong (*sin)(A_FpLong);
  A_FpLong (*sqrt)(A_FpLong);
  A_FpLong (*tan)(A_FpLong);
  // No size limit: keeping within the buffer is the caller's job.
  int (*sprintf)(A_char* buffer, const A_char* format, ...);
  A_char* (*strcpy)(A_char*, const A_char*);
  A_FpLong (*asin)(A_FpLong);
  A_FpLong (*acos)(A_FpLong);
  A_long ansi_procs[1];
};

// RGBtoHLS and RGBtoYIQ share one signature, as do the four slots from Luminance to Saturation, so
// the compiler would accept two of them swapped. The offset checks in RecordLayout.cpp would not.
struct PF_ColorCallbacks {
  PF_Err (*RGBtoHLS)(PF_ProgPtr, PF_Pixel*, PF_Fixed*);
  PF_Err (*HLStoRGB)(PF_ProgPtr, PF_Fixed*, PF_Pixel*);
  PF_Err (*RGBtoYIQ)(PF_ProgPtr, PF_Pixel*, PF_Fixed*);
  PF_Err (*YIQtoRGB)(PF_ProgPtr, PF_Fixed*, PF_Pixel*);
  PF_Err (*Luminance)(PF_ProgPtr, PF_Pixel*, A_long*);
  PF_Err (*Hue)(PF_ProgPtr, PF_Pixel*, A_long*);
  PF_Err (*Lightness)(PF_ProgPtr, PF_Pixel*, A_long*);
  PF_Err (*Saturation)(PF_ProgPtr, PF_Pixel*, A_long*);
};

// Up to app the slots are plain 8-byte pointers, so slot n, counted from 0, starts at byte 8n:
// area_sample is slot 2, at byte 16. Behind app the two embedded tables push the later slots back
// by their own sizes.
struct PF_UtilCallbacks {
  PF_Err (*begin_sampling)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_SampPB*);
  PF_Err (*subpixel_sample)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel*);
  // x and y are 16.16 world coordinates; pixel centres lie on integers.
  PF_Err (*area_sample)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params, PF_Pixel* dst_pixel);
  // Holds its 8 bytes as a plain pointer; without it end_sampling and the slots after it would be
  // read one place too early.
  void* get_batch_func_is_deprecated;
  PF_Err (*end_sampling)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_SampPB*);
  PF_Err (*composite_rect)(PF_ProgPtr, PF_Rect*, A_long, PF_EffectWorld*, A_long, A_long, PF_Field, PF_XferMode,
                           PF_EffectWorld*);
  PF_Err (*blend)(PF_ProgPtr, const PF_EffectWorld*, const PF_EffectWorld*, PF_Fixed, PF_EffectWorld*);
  PF_Err (*convolve)(PF_ProgPtr, PF_EffectWorld*, const PF_Rect*, PF_KernelFlags, A_long, void*, void*, void*, void*,
                     PF_EffectWorld*);
  // Null rectangles copy the whole world.
  PF_Err (*copy)(PF_ProgPtr effect_ref, PF_EffectWorld* src, PF_EffectWorld* dst, PF_Rect* src_r, PF_Rect* dst_r);
  PF_Err (*fill)(PF_ProgPtr, const PF_Pixel*, const PF_Rect*, PF_EffectWorld*);
  PF_Err (*gaussian_kernel)(PF_ProgPtr, A_FpLong, PF_KernelFlags, A_FpLong, A_long*, void*);
  // Takes the PF_InData record itself, where fill and copy take its effect_ref. The void* is the
  // refcon that the pixel function gets as its first argument.
  PF_Err (*iterate)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel8Func,
                    PF_EffectWorld*);
  PF_Err (*premultiply)(PF_ProgPtr, A_long, PF_EffectWorld*);
  PF_Err (*premultiply_color)(PF_ProgPtr, PF_EffectWorld*, const PF_Pixel*, A_long, PF_EffectWorld*);
  PF_Err (*new_world)(PF_ProgPtr, A_long, A_long, PF_NewWorldFlags, PF_EffectWorld*);
  PF_Err (*dispose_world)(PF_ProgPtr, PF_EffectWorld*);
  PF_Err (*iterate_origin)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                           PF_IteratePixel8Func, PF_EffectWorld*);
  PF_Err (*iterate_lut)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, A_u_char*, A_u_char*, A_u_char*,
                        A_u_char*, PF_EffectWorld*);
  PF_Err (*transfer_rect)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect*, const PF_EffectWorld*,
                          const PF_CompositeMode*, const PF_MaskWorld*, A_long, A_long, PF_EffectWorld*);
  PF_Err (*transform_world)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_Field, const PF_EffectWorld*,
                            const PF_CompositeMode*, const PF_MaskWorld*, const PF_FloatMatrix*, A_long, PF_Boolean,
                            const PF_Rect*, PF_EffectWorld*);
  // The size is 64 bits wide, unlike the A_long counts elsewhere in the table.
  PF_Handle (*host_new_handle)(A_u_longlong);
  void* (*host_lock_handle)(PF_Handle);
  void (*host_unlock_handle)(PF_Handle);
  void (*host_dispose_handle)(PF_Handle);
  PF_Err (*get_callback_addr)(PF_ProgPtr, PF_Quality, PF_ModeFlags, PF_CallbackID, PF_CallbackFunc*);
  PF_Err (*app)(PF_ProgPtr, A_long, ...);
  // Both tables lie here by value: ansi covers bytes 208 to 367 and colorCB 368 to 431, so
  // get_platform_data lands at 432.
  PF_ANSICallbacks ansi;
  PF_ColorCallbacks colorCB;
  PF_Err (*get_platform_data)(PF_ProgPtr, PF_PlatDataID, void*);
  A_u_longlong (*host_get_handle_size)(PF_Handle);
  PF_Err (*iterate_origin_non_clip_src)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*,
                                        void*, PF_IteratePixel8Func, PF_EffectWorld*);
  // Takes neither PF_InData nor worlds, unlike the other iterate slots. Its function type is
  // written out because it fits neither pixel function type.
  PF_Err (*iterate_generic)(A_long, void*, PF_Err (*)(void*, A_long, A_long, A_long));
  PF_Err (*host_resize_handle)(A_u_longlong, PF_Handle*);
  // The 16-bit forms stand near the end, not beside their 8-bit counterparts: subpixel_sample is
  // at byte 8, this one at 472.
  PF_Err (*subpixel_sample16)(PF_ProgPtr, PF_Fixed, PF_Fixed, const PF_SampPB*, PF_Pixel16*);
  // Arguments as in area_sample, with a wider result pixel. As a PF_Fixed, x = 98304 means 1.5.
  PF_Err (*area_sample16)(PF_ProgPtr effect_ref, PF_Fixed x, PF_Fixed y, const PF_SampPB* params,
                          PF_Pixel16* dst_pixel);
  PF_Err (*fill16)(PF_ProgPtr, const PF_Pixel16*, const PF_Rect*, PF_EffectWorld*);
  PF_Err (*premultiply_color16)(PF_ProgPtr, PF_EffectWorld*, const PF_Pixel16*, A_long, PF_EffectWorld*);
  PF_Err (*iterate16)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, void*, PF_IteratePixel16Func,
                      PF_EffectWorld*);
  PF_Err (*iterate_origin16)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*, void*,
                             PF_IteratePixel16Func, PF_EffectWorld*);
  PF_Err (*iterate_origin_non_clip_src16)(PF_InData*, A_long, A_long, PF_EffectWorld*, const PF_Rect*, const PF_Point*,
                                          void*, PF_IteratePixel16Func, PF_EffectWorld*);
  PF_Err (*get_pixel_data8)(PF_EffectWorld*, PF_PixelPtr, PF_Pixel8**);
  PF_Err (*get_pixel_data16)(PF_EffectWorld*, PF_PixelPtr, PF_Pixel16**);
  A_long reserved[1];
};
