// Parameter definitions and values, shared by add_param and checkout_param.
#pragma once

#include "EffectWorld.h"
#include "HostBasics.h"

constexpr int PF_MAX_EFFECT_PARAM_NAME_LEN = 31;
constexpr int PF_MAX_EFFECT_MSG_LEN = 255;

enum : PF_ParamType {
  PF_Param_LAYER = 0,
  PF_Param_SLIDER = 1,
  PF_Param_FIX_SLIDER = 2,
  PF_Param_ANGLE = 3,
  PF_Param_CHECKBOX = 4,
  PF_Param_COLOR = 5,
  PF_Param_POINT = 6,
};

struct PF_FixedSliderDef {
  PF_Fixed value;
  A_char value_str[32];
  A_char value_desc[32];
  PF_Fixed valid_min;
  PF_Fixed valid_max;
  PF_Fixed slider_min;
  PF_Fixed slider_max;
  PF_Fixed dephault;
  A_short precision;  // decimals shown
  PF_ValueDisplayFlags display_flags;
};

// Point defaults are percentages of the layer's width and height; values are world pixels.
struct PF_PointDef {
  PF_Fixed x_value;
  PF_Fixed y_value;
  A_char reserved[3];
  PF_Boolean restrict_bounds;
  PF_Fixed x_dephault;
  PF_Fixed y_dephault;
};

// Every member starts at offset 0; the layer is the largest, so the union is its 120 bytes. The effect uses these
// three; the host's other parameter kinds fit within the same bytes.
union PF_ParamDefUnion {
  struct PF_LayerDef ld;
  PF_FixedSliderDef fd;
  PF_PointDef td;
};

struct PF_ParamDef {
  union {
    A_long id;
    A_long change_flag;
  } uu;
  PF_ParamUIFlags ui_flags;
  A_short ui_width;
  A_short ui_height;
  PF_ParamType param_type;
  A_char name[PF_MAX_EFFECT_PARAM_NAME_LEN + 1];
  PF_ParamFlags flags;
  A_long unused;
  PF_ParamDefUnion u;
};
using PF_ParamDefPtr = PF_ParamDef*;
using PF_ParamList = PF_ParamDef**;
