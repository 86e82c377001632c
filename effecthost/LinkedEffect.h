// The effect's entry points, linked into the filter from the effect's own objects rather than loaded from a file.
#pragma once

#include "host/EntryPoints.h"

extern "C" PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra);
extern "C" A_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback, SPBasicSuite* basic,
                                          const char* hostName, const char* hostVersion);
