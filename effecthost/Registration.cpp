/*
 * Runs a module's registration function and captures what it passes back. Register publishes a
 * Call for the current thread, the module calls RecordRegistration during that time, and the
 * callback finds its record through the thread rather than through its arguments. Register returns
 * the module's own result, which need not equal what the callback answered.
 */
#include "Registration.h"

#include <new>

namespace effecthost {

namespace {

struct Call {
  Registration* registration;
  PF_Err result;
};

// The call in progress on this thread: the callback must not trust the opaque pointer it is checking.
thread_local Call* activeCall = nullptr;

std::string Copy(const A_u_char* text, Registration* registration) {
  if (text == nullptr) {
    registration->nullString = true;
    return {};
  }
  return reinterpret_cast<const char*>(text);
}

A_Err RecordRegistration(PF_PluginDataPtr inPtr, const A_u_char* inNameP, const A_u_char* inMatchNameP,
                         const A_u_char* inCategoryP, const A_u_char* inEntryPointNameP, A_long inType,
                         A_long inApiVersionMajor, A_long inApiVersionMinor, A_long inReservedInfo,
                         const A_u_char* inSupportURL) noexcept {
  Call* call = activeCall;
  // Also the answer to a callback made from another thread or after Register has returned.
  if (call == nullptr) {
    return PF_Err_INVALID_CALLBACK;
  }
  Registration* r = call->registration;
  // A repeated callback overwrites the fields below, and this count shows that it happened.
  ++r->calls;
  r->hostPtr = inPtr;
  r->kind = inType;
  r->apiMajor = inApiVersionMajor;
  r->apiMinor = inApiVersionMinor;
  r->reservedInfo = inReservedInfo;
  // An exception leaving this noexcept function would end the program, so running out of memory
  // becomes an error code.
  try {
    r->name = Copy(inNameP, r);
    r->matchName = Copy(inMatchNameP, r);
    r->category = Copy(inCategoryP, r);
    r->entryPoint = Copy(inEntryPointNameP, r);
    r->supportUrl = Copy(inSupportURL, r);
  } catch (const std::bad_alloc&) {
    return PF_Err_OUT_OF_MEMORY;
  }
  return call->result;
}

}  // namespace

PF_Err Register(const Module& module, Registration* registration, std::string* error, PF_Err callbackResult) {
  *registration = Registration{};
  if (module.pluginDataEntry() == nullptr) {
    *error = module.path() + ": module does not export PluginDataEntryFunction2";
    return PF_Err_INVALID_CALLBACK;
  }
  Call call{registration, callbackResult};
  activeCall = &call;
  // A real host passes its basic suite, name and version too; the module must not need them.
  const PF_Err result = module.pluginDataEntry()(reinterpret_cast<PF_PluginDataPtr>(registration->expectedHostPtr()),
                                                 &RecordRegistration, nullptr, "skarvel-host", "1.0");
  // The Call is a local of this function, so the pointer must not outlast it.
  activeCall = nullptr;
  return result;
}

}  // namespace effecthost
