// The two functions a module exports to the host, by their plain names.
#pragma once

#include "InOutData.h"
#include "ParamDef.h"

#if defined(_WIN32)
#define PF_EXPORT extern "C" __declspec(dllexport)
#else
#define PF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using PF_MainEntryFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

// The host's registration callback, called once by PluginDataEntryFunction2.
using PF_PluginDataCB2 = PF_Err (*)(void* inPtr, const A_char* inNameP, const A_char* inMatchNameP,
                                    const A_char* inCategoryP, const A_char* inEntryPointNameP, A_long inType,
                                    A_long inApiVersionMajor, A_long inApiVersionMinor, A_long inReservedInfo,
                                    const A_char* inSupportURL);

using PF_PluginDataEntryFunc2 = PF_Err (*)(void* inPtr, PF_PluginDataCB2 inPluginDataCallBackPtr,
                                           const SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                           const char* inHostVersion);

// Four-character code of an effect, 'eFKT'.
constexpr A_long PF_PluginKind_Effect = 0x65464B54;
