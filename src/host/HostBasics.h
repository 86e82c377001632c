// Scalar types, codes and flags of the host's effect API, as the host passes them across the boundary.
#pragma once

#include <cstddef>
#include <cstdint>

// Windows x64 is LLP64: the host's "long" types are 32 bits there, so fixed widths give one layout on both systems.
using A_char = char;
using A_short = int16_t;
using A_u_short = uint16_t;
using A_long = int32_t;
using A_u_long = uint32_t;
using A_u_char = uint8_t;
using A_u_longlong = uint64_t;
using A_FpLong = double;
using A_Err = int32_t;
using PF_FpLong = double;
using PF_Boolean = char;

// 16.16 fixed point: value / 65536.
using PF_Fixed = int32_t;
using PF_UFixed = uint32_t;
using PF_Err = A_long;
using PF_Cmd = A_long;
using PF_ParamIndex = A_long;
using PF_ParamType = A_long;
using PF_ParamFlags = A_long;
using PF_ParamUIFlags = A_long;
using PF_Quality = A_long;
using PF_OutFlags = A_long;
using PF_OutFlags2 = A_long;
using PF_InFlags = A_long;
using PF_WorldFlags = A_long;
using PF_Field = A_long;
using PF_ModeFlags = A_long;
using PF_TransferMode = A_long;
using PF_XferMode = PF_TransferMode;
using PF_SampleEdgeBehav = A_long;
using PF_CallbackID = A_long;
using PF_PlatDataID = A_long;
using PF_NewWorldFlags = A_long;
using PF_KernelFlags = A_u_long;
using PF_SoundFormat = A_short;
using PF_SoundSampleSize = A_short;
using PF_SoundChannels = A_short;
using PF_ValueDisplayFlags = A_short;  // two bytes: the fixed slider's record ends right after it

// The host's memory handle; the effect allocates none.
using PF_Handle = void**;

// The host's opaque handle of an effect instance; only ever passed back to it.
using PF_ProgPtr = struct PF_ProgressInfo*;

struct PF_SpecVersion {
  A_short major;
  A_short minor;
};

struct PF_RationalScale {
  A_long num;
  A_u_long den;
};

struct PF_LRect {
  A_long left;
  A_long top;
  A_long right;
  A_long bottom;
};
using PF_Rect = PF_LRect;
using PF_UnionableRect = PF_LRect;

struct PF_Point {
  A_long h;
  A_long v;
};

// Alpha is the first channel in both depths; 16-bit channels run from 0 to PF_MAX_CHAN16.
struct PF_Pixel {
  A_u_char alpha;
  A_u_char red;
  A_u_char green;
  A_u_char blue;
};
using PF_Pixel8 = PF_Pixel;
using PF_PixelPtr = PF_Pixel*;

struct PF_Pixel16 {
  A_u_short alpha;
  A_u_short red;
  A_u_short green;
  A_u_short blue;
};

// What the iterate functions call once per pixel, with the caller's reference value.
using PF_IteratePixel8Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
using PF_IteratePixel16Func = PF_Err (*)(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);

constexpr A_long PF_MAX_CHAN8 = 255;
constexpr A_long PF_MAX_CHAN16 = 32768;

enum : PF_Err {
  PF_Err_NONE = 0,
  PF_Err_OUT_OF_MEMORY = 4,
  PF_Err_INTERNAL_STRUCT_DAMAGED = 512,
  PF_Err_INVALID_INDEX = 513,
  PF_Err_UNRECOGNIZED_PARAM_TYPE = 514,
  PF_Err_INVALID_CALLBACK = 515,
  PF_Err_BAD_CALLBACK_PARAM = 516,
  PF_Interrupt_CANCEL = 517,
  PF_Err_CANNOT_PARSE_KEYFRAME_TEXT = 518,
};

enum : PF_Cmd {
  PF_Cmd_ABOUT = 0,
  PF_Cmd_GLOBAL_SETUP = 1,
  PF_Cmd_UNUSED_0 = 2,
  PF_Cmd_GLOBAL_SETDOWN = 3,
  PF_Cmd_PARAMS_SETUP = 4,
  PF_Cmd_SEQUENCE_SETUP = 5,
  PF_Cmd_SEQUENCE_RESETUP = 6,
  PF_Cmd_SEQUENCE_FLATTEN = 7,
  PF_Cmd_SEQUENCE_SETDOWN = 8,
  PF_Cmd_DO_DIALOG = 9,
  PF_Cmd_FRAME_SETUP = 10,
  PF_Cmd_RENDER = 11,
  PF_Cmd_FRAME_SETDOWN = 12,
};

enum : PF_Field {
  PF_Field_FRAME = 0,  // a whole frame, not one field of an interlaced one
};

enum : PF_Quality {
  PF_Quality_LO = 0,
  PF_Quality_HI = 1,
};

enum : PF_OutFlags {
  PF_OutFlag_USE_OUTPUT_EXTENT = 0x00000040,
  PF_OutFlag_DEEP_COLOR_AWARE = 0x02000000,
};

enum : PF_OutFlags2 {
  PF_OutFlag2_SUPPORTS_THREADED_RENDERING = 0x08000000,
};

enum : PF_WorldFlags {
  PF_WorldFlag_DEEP = 0x00000001,
  PF_WorldFlag_WRITEABLE = 0x00000002,
};

// Index -1 asks add_param to append.
constexpr PF_ParamIndex PF_ParamIndex_APPEND = -1;
