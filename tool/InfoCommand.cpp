/*
 * Implements the info command: it loads an effect module, takes it through a host's startup calls
 * and prints what they leave behind. Control runs straight down RunInfo, from the about text
 * through global setup, parameter setup and registration to the identity comparison, whose result
 * becomes the exit status. Each section is printed after its call has passed CheckCall, so a
 * failure part-way throws with the earlier sections already printed. Small helpers turn 16.16
 * values, flag words and packed versions into text.
 */
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "Commands.h"
#include "Escaped.h"
#include "Host.h"
#include "IdentityReport.h"
#include "Module.h"
#include "ModuleCalls.h"
#include "Options.h"
#include "PackedVersion.h"
#include "Registration.h"
#include "ToolError.h"

namespace skarveltool {

const char* const kInfoHelp =
    "usage: skarvel-host info [--module PATH]\n"
    "\n"
    "Loads the effect module and prints what a host learns from it: the about text, the version and flags\n"
    "from global setup, the parameters with their types, defaults and ranges, the registration, and the\n"
    "property list (Windows modules), with every identity field compared across the three.\n"
    "\n"
    "  --module PATH   the effect module (default the one beside this program)\n"
    "\n"
    "exit status: 0 done, 2 bad usage, 3 the module did not load, a command failed or its identities disagree\n";

namespace {

// A fixed-point value with no more decimals than it has.
std::string Fixed(PF_Fixed value) {
  char text[32];
  // Five decimals are enough for the smallest step to show: 1/65536 prints as 0.00002. A value of
  // 98304 is 1.5, printed as 1.50000 and then trimmed.
  std::snprintf(text, sizeof text, "%.5f", value / 65536.0);
  std::string s(text);
  // The point stops this loop, so zeros of the whole part survive: 100.00000 is cut to "100." here
  // and to "100" below.
  while (!s.empty() && s.back() == '0') {
    s.pop_back();
  }
  if (!s.empty() && s.back() == '.') {
    s.pop_back();
  }
  return s;
}

// The cast makes the argument match %X whatever width A_u_long has; two characters, eight digits
// and the NUL fit in the buffer.
std::string Hex(A_u_long value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(value));
  return text;
}

struct FlagName {
  A_u_long bit;
  const char* name;
};

// Names the bits found in the table, then lists the remaining set bits in hex, so a flag the table
// lacks still shows. With bit 0x2 named A, flags of 0xA give "A | 0x00000008 (0x0000000A)"; zero
// gives "none (0x00000000)".
std::string Flags(A_u_long flags, const FlagName* names, size_t count) {
  std::string out;
  A_u_long rest = flags;
  for (size_t i = 0; i < count; ++i) {
    if ((flags & names[i].bit) != 0) {
      out += (out.empty() ? "" : " | ") + std::string(names[i].name);
      rest &= ~names[i].bit;
    }
  }
  // The shift pushes the bit out of the unsigned type after the highest one, leaving zero, which
  // ends the loop.
  for (A_u_long bit = 1; bit != 0; bit <<= 1) {
    if ((rest & bit) != 0) {
      out += (out.empty() ? "" : " | ") + Hex(bit);
    }
  }
  return (out.empty() ? std::string("none") : out) + " (" + Hex(flags) + ")";
}

// The packed number follows the decoded fields, so the raw value can still be read if the decoding
// is in doubt.
std::string Version(A_u_long packed) {
  const PackedVersion v = UnpackVersion(packed);
  char text[96];
  std::snprintf(text, sizeof text, "%u.%u.%u, stage %s (%u), build %u", v.major, v.minor, v.bug, StageName(v.stage),
                v.stage, v.build);
  return std::string(text) + " (" + Hex(packed) + ")";
}

std::string Label(const PF_ParamDef& def) {
  // One byte longer than the field and zeroed, so a name that fills the whole field still ends in
  // NUL.
  char name[sizeof def.name + 1] = {};
  std::memcpy(name, def.name, sizeof def.name);  // the host's field need not end in NUL
  return std::string("\"") + name + "\"";
}

void PrintParameter(const PF_ParamDef& def, size_t index) {
  std::printf("  %zu %s, id %d: ", index, Label(def).c_str(), static_cast<int>(def.uu.id));
  // The type decides which member of the union u may be read, so a type without a case here prints
  // just its number.
  switch (def.param_type) {
    case PF_Param_POINT:
      std::printf("point (%d), default %s%%, %s%% of the layer, restrict bounds %s\n", PF_Param_POINT,
                  Fixed(def.u.td.x_dephault).c_str(), Fixed(def.u.td.y_dephault).c_str(),
                  def.u.td.restrict_bounds != 0 ? "yes" : "no");
      break;
    case PF_Param_FIX_SLIDER: {
      const PF_FixedSliderDef& fd = def.u.fd;
      std::printf(
          "fixed slider (%d), default %s, valid range %s to %s (what may be typed), slider range %s to %s "
          "(the slider's travel), precision %d, display flags %d\n",
          PF_Param_FIX_SLIDER, Fixed(fd.dephault).c_str(), Fixed(fd.valid_min).c_str(), Fixed(fd.valid_max).c_str(),
          Fixed(fd.slider_min).c_str(), Fixed(fd.slider_max).c_str(), fd.precision, fd.display_flags);
      break;
    }
    default:
      std::printf("type %d\n", static_cast<int>(def.param_type));
      break;
  }
}

// Last, the property list beside registration and global setup; a module whose three disagree fails.
int FinishWithIdentity(const effecthost::Module& module) {
  // The report is printed whether or not the identities agree, so that a failing status comes with
  // its explanation.
  const effecthost::IdentityReport report = effecthost::ReportIdentity(module);
  std::fputs(report.text.c_str(), stdout);
  return report.agrees ? kExitOk : kExitFailed;
}

}  // namespace

int RunInfo(const std::vector<std::string>& args) {
  const InfoOptions options = ParseInfoOptions(args);
  if (options.help) {
    std::fputs(kInfoHelp, stdout);
    return kExitOk;
  }
  // Declared before the host built on it, and therefore destroyed after it.
  const std::unique_ptr<effecthost::Module> module = LoadModule(options.module);
  std::printf("module: %s\n", Escaped(module->path()).c_str());

  effecthost::Host host(*module);
  CheckCall(host.About(), "about", &host);
  const A_char* message = host.outData().return_msg;
  // The search is bounded by the size of the field, so a message without a NUL is taken whole and
  // not read past its end.
  const std::string about(message, std::find(message, message + sizeof host.outData().return_msg, '\0'));
  std::printf("about:\n  ");
  for (char c : about) {
    // Either line-break character starts a new line with the two-space indent, which keeps the
    // text under its heading.
    if (c == '\r' || c == '\n') {
      std::fputs("\n  ", stdout);
    } else {
      std::fputc(c, stdout);
    }
  }
  std::fputc('\n', stdout);

  CheckCall(host.GlobalSetup(), "global setup", &host);
  // Bits missing from these two tables are not lost: Flags prints them in hex.
  static const FlagName kOutFlags[] = {{PF_OutFlag_USE_OUTPUT_EXTENT, "PF_OutFlag_USE_OUTPUT_EXTENT"},
                                       {PF_OutFlag_DEEP_COLOR_AWARE, "PF_OutFlag_DEEP_COLOR_AWARE"}};
  static const FlagName kOutFlags2[] = {
      {PF_OutFlag2_SUPPORTS_THREADED_RENDERING, "PF_OutFlag2_SUPPORTS_THREADED_RENDERING"}};
  std::printf("version: %s\n", Version(host.outData().my_version).c_str());
  std::printf("out_flags: %s\n",
              Flags(static_cast<A_u_long>(host.outData().out_flags), kOutFlags, std::size(kOutFlags)).c_str());
  std::printf("out_flags2: %s\n",
              Flags(static_cast<A_u_long>(host.outData().out_flags2), kOutFlags2, std::size(kOutFlags2)).c_str());

  CheckCall(host.ParamsSetup(), "parameter setup", &host);
  std::printf("parameters: %d (the input layer and %zu more)\n", static_cast<int>(host.outData().num_params),
              host.definitions().size());
  std::printf("  0 the input layer, supplied by the host\n");
  for (size_t i = 0; i < host.definitions().size(); ++i) {
    // Index 0 is the input layer printed above, so the definitions are numbered from 1.
    PrintParameter(host.definitions()[i], i + 1);
  }

  // A missing registration entry is not a failure in itself; the identity comparison still decides
  // the status.
  if (module->pluginDataEntry() == nullptr) {
    std::printf("registration: the module exports no PluginDataEntryFunction2\n");
    return FinishWithIdentity(*module);
  }
  effecthost::Registration r;
  std::string registrationError;
  CheckCall(effecthost::Register(*module, &r, &registrationError), "registration", &host);
  // A module can return success without having called back, or after calling back repeatedly; the
  // fields below are printed only for exactly one call.
  if (r.calls != 1) {
    throw FailedError(Escaped(module->path()) + ": registration called the host's callback " + std::to_string(r.calls) +
                      " times, not once");
  }
  // The kind is four characters packed with the first in the highest byte: 0x41424344 prints as
  // ABCD.
  const char kind[5] = {static_cast<char>((r.kind >> 24) & 0xFF), static_cast<char>((r.kind >> 16) & 0xFF),
                        static_cast<char>((r.kind >> 8) & 0xFF), static_cast<char>(r.kind & 0xFF), '\0'};
  std::printf("registration:\n");
  std::printf("  name: %s\n  match name: %s\n  category: %s\n  entry point: %s\n", r.name.c_str(), r.matchName.c_str(),
              r.category.c_str(), r.entryPoint.c_str());
  std::printf("  kind: '%s' (%s)\n  api version: %d.%d\n  reserved info: %d\n  support url: %s\n", kind,
              Hex(static_cast<A_u_long>(r.kind)).c_str(), static_cast<int>(r.apiMajor), static_cast<int>(r.apiMinor),
              static_cast<int>(r.reservedInfo), r.supportUrl.c_str());
  return FinishWithIdentity(*module);
}

}  // namespace skarveltool
