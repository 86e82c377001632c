// The effect's entry points, for binaries that link the effect's own objects (the frei0r filter, the OpenFX bundle) and
// reach it through them rather than loading it from a file.
#pragma once

#include "host/EntryPoints.h"

extern "C" PF_Err MainEntry(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra);
extern "C" A_Err PluginDataEntryFunction2(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback, SPBasicSuite* basic,
                                          const char* hostName, const char* hostVersion);
