/*
 * Gathers an effect's identity from its property list, its registration call and its global setup,
 * and writes a report that compares them field by field. ReportIdentity runs the three in turn and
 * notes whether each answer can be used; Row then prints one field from the usable sources and
 * says whether they agree. A source that fails adds a line about the failure and drops out of the
 * rows, but the report goes on. The verdict joins the row results with the success of the sources.
 */
#include "IdentityReport.h"

#include <cstdio>
#include <vector>

#include "Host.h"
#include "Pipl.h"
#include "Registration.h"

namespace effecthost {

namespace {

// One source's statement of one field, already turned to text so that strings, numbers and codes
// compare alike. The value is ignored when present is false. The name is borrowed and must outlive
// the row; the callers pass string literals.
struct Source {
  const char* name;
  bool present;
  std::string value;
};

// Always eight upper-case digits, zero-filled: 513 gives 0x00000201. With the prefix and the null
// that is 11 characters, within the 16.
std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}
// The quotes keep an empty string or a trailing space visible in the report.
std::string Quoted(const std::string& text) { return "\"" + text + "\""; }
std::string Pair(int major, int minor) { return std::to_string(major) + "." + std::to_string(minor); }

// One field: its value once when every source that states it agrees, each source's value otherwise.
bool Row(std::string* out, const char* field, const std::vector<Source>& sources) {
  std::vector<const Source*> stating;
  for (const Source& s : sources) {
    if (s.present) {
      stating.push_back(&s);
    }
  }
  char label[24];
  // Two spaces and a field padded to 13 line the values up at column 15. A name too long for the
  // buffer is cut, not overrun.
  std::snprintf(label, sizeof label, "  %-13s", field);
  *out += label;
  if (stating.empty()) {
    *out += "(stated nowhere)\n";
    // With no source there is nothing to contradict, so this counts as agreement; ReportIdentity
    // charges failed sources to the verdict itself.
    return true;
  }
  bool same = true;
  for (const Source* s : stating) {
    // Comparing each with the first is enough, and a lone source agrees with itself.
    same = same && s->value == stating.front()->value;
  }
  if (same) {
    *out += stating.front()->value + "  [";
    for (size_t i = 0; i < stating.size(); ++i) {
      *out += (i == 0 ? "" : ", ") + std::string(stating[i]->name);
    }
    *out += "]\n";
    return true;
  }
  *out += "DIFFERS:";
  for (const Source* s : stating) {
    *out += std::string(" ") + s->name + " " + s->value + ";";
  }
  // There is at least one entry here and each ends in a semicolon, so this turns the last
  // semicolon into the line end.
  out->back() = '\n';
  return false;
}

}  // namespace

IdentityReport ReportIdentity(const Module& module) {
  IdentityReport report;
  std::string& out = report.text;

  std::vector<uint8_t> bytes;
  // Shared by the steps below; each message is printed before the next step can overwrite it.
  std::string error;
  Pipl pipl;
  PiplIdentity fromPipl;
  if (!ReadModulePipl(module.path(), &bytes, &error)) {
    out += "property list: none (" + error + ")\n";
  } else if (!DecodePipl(bytes.data(), bytes.size(), &pipl, &error)) {
    out += "property list: unreadable (" + error + ")\n";
  } else {
    report.hasPipl = true;
    fromPipl = IdentityOf(pipl);
    out += "property list: PIPL 16000, US English, " + std::to_string(bytes.size()) + " bytes, version " +
           std::to_string(pipl.version) + ", " + std::to_string(pipl.properties.size()) + " properties\n";
    out += DescribePipl(pipl);
    for (const std::string& key : fromPipl.missing) {
      out += "  missing or malformed: '" + key + "'\n";
    }
  }
  // One missing or malformed key keeps the whole list out of the rows, so that no row compares a
  // field that was not properly read.
  const bool piplOk = report.hasPipl && fromPipl.missing.empty();

  Registration reg;
  const PF_Err regResult = Register(module, &reg, &error);
  // A zero result is not enough: exactly one callback must have come, since two would leave open
  // which identity is meant.
  const bool regOk = regResult == PF_Err_NONE && reg.calls == 1 && !reg.nullString;
  if (!regOk) {
    // Without an entry point there is no result to show, so the error text is used. Otherwise a
    // line such as "returned 0 after 2 callbacks" shows why a zero result still failed.
    out += "registration: " +
           (module.pluginDataEntry() == nullptr
                ? error
                : "returned " + std::to_string(regResult) + " after " + std::to_string(reg.calls) + " callbacks") +
           "\n";
  }

  Host host(module);
  const PF_Err setupResult = host.GlobalSetup();
  const bool setupOk = setupResult == PF_Err_NONE;
  if (!setupOk) {
    out += "global setup: returned " + std::to_string(setupResult) + "\n";
  }
  // Refers into host, which lives until the function returns. The rows format these values even
  // after a failed setup, but Row then ignores them because setupOk is false.
  const PF_OutData& od = host.outData();

  out += "identity (property list, registration, global setup):\n";
  bool agrees = true;
  const char* kPipl = "property list";
  const char* kReg = "registration";
  const char* kSetup = "global setup";
  // The &= calls Row every time, where && would stop printing rows after the first difference.
  agrees &= Row(&out, "name", {{kPipl, piplOk, Quoted(fromPipl.name)}, {kReg, regOk, Quoted(reg.name)}});
  agrees &= Row(&out, "match name",
                {{kPipl, piplOk, Quoted(fromPipl.matchName)}, {kReg, regOk, Quoted(reg.matchName)}});
  agrees &= Row(&out, "category",
                {{kPipl, piplOk, Quoted(fromPipl.category)}, {kReg, regOk, Quoted(reg.category)}});
  agrees &= Row(&out, "entry point",
                {{kPipl, piplOk, Quoted(fromPipl.entryPoint)}, {kReg, regOk, Quoted(reg.entryPoint)}});
  agrees &= Row(&out, "kind",
                {{kPipl, piplOk, "'" + FourCharText(fromPipl.kind) + "'"},
                 {kReg, regOk, "'" + FourCharText(static_cast<uint32_t>(reg.kind)) + "'"}});
  agrees &= Row(&out, "API version",
                {{kPipl, piplOk, Pair(fromPipl.apiMajor, fromPipl.apiMinor)},
                 {kReg, regOk, Pair(reg.apiMajor, reg.apiMinor)}});
  agrees &= Row(&out, "version", {{kPipl, piplOk, Hex(fromPipl.version)}, {kSetup, setupOk, Hex(od.my_version)}});
  agrees &= Row(&out, "flags",
                {{kPipl, piplOk, Hex(fromPipl.outFlags)},
                 {kSetup, setupOk, Hex(static_cast<uint32_t>(od.out_flags))}});
  agrees &= Row(&out, "flags2",
                {{kPipl, piplOk, Hex(fromPipl.outFlags2)},
                 {kSetup, setupOk, Hex(static_cast<uint32_t>(od.out_flags2))}});
  agrees &= Row(&out, "support URL",
                {{kPipl, piplOk, Quoted(fromPipl.supportUrl)}, {kReg, regOk, Quoted(reg.supportUrl)}});
  // Reserved information differs by design: 0 in the list, 8 in the call.
  if (piplOk || regOk) {
    // Written directly and not through Row, so the expected difference leaves agrees untouched.
    out += "  reserved     " + (piplOk ? std::to_string(fromPipl.reservedInfo) + " [property list]" : "") +
           (piplOk && regOk ? ", " : "") + (regOk ? std::to_string(reg.reservedInfo) + " [registration]" : "") +
           "\n";
  }
  // The rows alone cannot show a failed source, as it drops out of them, so registration and setup
  // must succeed in their own right. A module without a property list can still pass, but a list
  // that was decoded must be complete.
  report.agrees = agrees && regOk && setupOk && (!report.hasPipl || piplOk);
  out += report.agrees ? "identity: all sources agree\n" : "identity: SOURCES DISAGREE\n";
  return report;
}

}  // namespace effecthost
