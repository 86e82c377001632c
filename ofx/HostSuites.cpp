/*
 * Holds the one record of the host and its suites that the bundle's other code reaches through
 * Suites().
 */
#include "HostSuites.h"

namespace skarvelofx {

HostSuites& Suites() {
  static HostSuites suites;
  return suites;
}

// s.host must be set beforehand. Each pointer is stored before the required three are tested, so
// some may be set even when this returns false.
bool FetchSuites() {
  HostSuites& s = Suites();
  if (s.host == nullptr || s.host->fetchSuite == nullptr) {
    return false;
  }
  const auto fetch = [&](const char* name, int version) { return s.host->fetchSuite(s.host->host, name, version); };
  s.props = static_cast<const OfxPropertySuiteV1*>(fetch(kOfxPropertySuite, 1));
  s.effects = static_cast<const OfxImageEffectSuiteV1*>(fetch(kOfxImageEffectSuite, 1));
  s.params = static_cast<const OfxParameterSuiteV1*>(fetch(kOfxParameterSuite, 1));
  s.messages = static_cast<const OfxMessageSuiteV1*>(fetch(kOfxMessageSuite, 1));
  s.threads = static_cast<const OfxMultiThreadSuiteV1*>(fetch(kOfxMultiThreadSuite, 1));
  return s.props != nullptr && s.effects != nullptr && s.params != nullptr;
}

// Does nothing when the host offers no message suite, so callers need not check.
void ReportError(OfxImageEffectHandle instance, const char* text) {
  const HostSuites& s = Suites();
  if (s.messages != nullptr && s.messages->message != nullptr) {
    s.messages->message(instance, kOfxMessageError, "", "%s", text);
  }
}

}  // namespace skarvelofx
