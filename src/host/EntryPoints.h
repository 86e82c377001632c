// The two functions a module exports to the host, by their plain names.
#pragma once

#include "InOutData.h"
#include "ParamDef.h"

#if defined(SKARVEL_EFFECT_LINKED_IN)
// Linked into a binary whose own entry points alone leave it.
#define PF_EXPORT extern "C"
#elif defined(_WIN32)
#define PF_EXPORT extern "C" __declspec(dllexport)
#else
#define PF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using PF_MainEntryFunc = PF_Err (*)(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                    PF_LayerDef* output, void* extra);

// The host's opaque registration record, passed back to its callback untouched.
using PF_PluginDataPtr = struct PF_PluginData*;

// The host's registration callback, called once by PluginDataEntryFunction2. Its texts are byte strings.
using PF_PluginDataCB2 = A_Err (*)(PF_PluginDataPtr inPtr, const A_u_char* name, const A_u_char* matchName,
                                   const A_u_char* category, const A_u_char* entryPointName, A_long kind,
                                   A_long apiVersionMajor, A_long apiVersionMinor, A_long reservedInfo,
                                   const A_u_char* supportURL);

using PF_PluginDataEntryFunc2 = A_Err (*)(PF_PluginDataPtr inPtr, PF_PluginDataCB2 callback, SPBasicSuite* basic,
                                          const char* hostName, const char* hostVersion);

// Four-character code of an effect, 'eFKT'.
constexpr A_long PF_PluginKind_Effect = 0x65464B54;
