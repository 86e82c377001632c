// skarvel-ofx-host's session: a bundle loaded as hosts load it (the binary by its platform folder, OfxGetPlugin, then
// load, describe, describe in context, create instance, clip preferences and, per frame, region of definition,
// regions of interest, is identity and render), one picture rendered with it and what it wrote read back. It checks on
// the way what a host relies on: every image released, nothing written outside the render window or into row padding,
// one message for a failed render.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TestHost.h"

namespace ofxtest {

constexpr int kExitFailedRender = 1;
constexpr int kExitBadSetup = 3;
constexpr int kExitHostCheck = 4;

// What the command line asks of a session.
struct Options {
  std::string bundle;
  std::string in;
  std::string out;
  std::string depth = kOfxBitDepthByte;
  std::string premult = kOfxImageUnPreMultiplied;
  Rows rows = Rows::kUp;
  double scale = 1.0;
  int fullWidth = 0;
  int fullHeight = 0;
  double par = 1.0;
  bool haveWindow = false;
  OfxRectI window{};
  bool draft = false;
  std::vector<std::pair<std::string, std::string>> params;
  std::vector<double> times;
  bool concurrent = false;
  double gain = 1.0;
  bool renderIdentity = false;
  double memoryHeadroomMb = 0.0;  // 0: no limit
  unsigned threads = 0;           // the multithread suite's CPUs; 0 offers none
  unsigned meet = 0;              // multithread calls held until this many have come; 0 holds none
  bool purge = false;             // purge the caches after the renders, with the memory before and after
  std::string reload;             // after the first frame: "twice" (load again, unload once) or "unload"
  OfxRectI crop{};                // pixels of the picture left out of the images: left, bottom, right, top
  bool imageRegion = true;        // the images carry the region of definition in pixels
  bool infinite = false;          // the Source clip's region of definition has no ends
  int tileWidth = 0;              // the window rendered as tiles of this size one after another; 0: whole
  int tileHeight = 0;
  bool tileInstances = false;     // each tile on an instance of its own
  bool haveFill = false;          // every Source pixel fill, in the image's own values, premultiplied or not as given
  double fill[4] = {};            // red, green, blue, alpha
  bool haveUnmoved = false;       // the columns outside [x1, x2) are checked to equal the Source's, bit for bit
  int unmovedX1 = 0;
  int unmovedX2 = 0;
};

// The picture as read, top row first: RGBA samples of 0..maxval.
struct Picture {
  int width = 0;
  int height = 0;
  uint32_t maxval = 255;
  std::vector<uint16_t> samples;
};

Picture ReadPicture(const std::string& path);
void WritePam(const std::string& path, int width, int height, uint32_t maxval, const std::vector<uint32_t>& samples);
uint32_t Premultiplied(uint32_t c, uint32_t a, uint32_t max);
// A usage error: what the command line got wrong.
[[noreturn]] void Usage(const std::string& why);
double Number(const std::string& text);
std::vector<std::string> Split(const std::string& text, char sep);

class SessionImpl;

class Session {
 public:
  Session(const Options& options, const Picture& picture);
  ~Session();
  // Everything the command does: set up, every frame, written out, torn down; the exit status.
  int Run();
  // The parts, for a caller that renders one frame many times (the benchmark).
  int SetUp();
  Frame& Prepare(double time);
  int Render(Frame& frame);
  int Render(Frame& frame, const OfxRectI& window);
  int TearDown();
  void SetQuiet(bool quiet);

 private:
  std::unique_ptr<SessionImpl> impl_;
};

}  // namespace ofxtest
