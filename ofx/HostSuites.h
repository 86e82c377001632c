// The host and the suites the bundle uses, fetched once when the host loads it; null until then.
#pragma once

#include "api/OfxCore.h"
#include "api/OfxImageEffect.h"
#include "api/OfxParam.h"
#include "api/OfxSuites.h"

namespace skarvelofx {

struct HostSuites {
  OfxHost* host = nullptr;
  const OfxPropertySuiteV1* props = nullptr;
  const OfxImageEffectSuiteV1* effects = nullptr;
  const OfxParameterSuiteV1* params = nullptr;
  const OfxMessageSuiteV1* messages = nullptr;     // optional: without it, failures go unexplained
  const OfxMultiThreadSuiteV1* threads = nullptr;  // optional: without it, renders run on the process's pool
};

HostSuites& Suites();

// Fetches the suites from the host given to setHost; false when one the bundle cannot do without is missing.
bool FetchSuites();

// One message of type kOfxMessageError about instance, passed as text and never as a format.
void ReportError(OfxImageEffectHandle instance, const char* text);

}  // namespace skarvelofx
