// The test host's objects (effects, clips, parameters, the frames of a render) and the suites it serves over
// them. One host per process, as the suites are plain functions.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PropertySet.h"
#include "api/OfxCore.h"
#include "api/OfxImageEffect.h"

namespace ofxtest {

// A parameter's keys, linear between and held beyond; without keys its default.
struct Key {
  double time;
  double v[2];
};

struct Param {
  std::string name;
  std::string type;
  PropertySet props;
  std::vector<Key> keys;
  void ValueAt(double time, double out[2]) const;
};

struct Clip {
  std::string name;
  PropertySet props;
};

struct Effect {
  PropertySet props;
  std::map<std::string, std::unique_ptr<Clip>> clips;
  std::vector<std::unique_ptr<Param>> params;
  Param* Find(const std::string& name);
};

enum class Rows { kUp, kDown, kPadded };

// An image's memory as the host lays it out: rows going up from data, row bytes positive, negative or padded.
struct ImageBuffer {
  std::vector<unsigned char> bytes;
  ptrdiff_t dataOffset = 0;
  int rowBytes = 0;
  int pixelBytes = 4;
  OfxRectI bounds{};
  char* data() { return reinterpret_cast<char*>(bytes.data()) + dataOffset; }
  char* Pixel(int x, int y) {
    return data() + static_cast<ptrdiff_t>(y - bounds.y1) * rowBytes +
           static_cast<ptrdiff_t>(x - bounds.x1) * pixelBytes;
  }
};
ImageBuffer MakeBuffer(const OfxRectI& bounds, int pixelBytes, Rows rows, unsigned char fill);

// One render's images, found by its time.
struct Frame {
  double time = 0.0;
  int generation = 0;  // a new one names the images anew, as a host does when their content may have changed
  OfxRectI region{};  // the picture in pixels, which the images' bounds may leave parts of out
  ImageBuffer source;
  ImageBuffer output;
};

struct Settings {
  std::string depth = kOfxBitDepthByte;
  std::string premult = kOfxImageUnPreMultiplied;
  double par = 1.0;
  double scale = 1.0;
  int fullWidth = 0;  // the picture at full resolution, in pixels
  int fullHeight = 0;
  unsigned threads = 0;  // the CPUs the multithread suite reports; 0 offers no such suite
  unsigned meet = 0;     // multithread calls held until this many have come (at most 10 s); 0 holds none
  bool imageRegion = true;  // images carry kOfxImagePropRegionOfDefinition
  bool infinite = false;    // the Source clip's region, and an image's, have no ends
};

class TestHost {
 public:
  OfxHost* host() { return &ofxHost; }
  Settings settings;
  Effect descriptor;
  Effect instance;

  void AddFrame(Frame* frame);
  Frame* FrameAt(double time);
  // Canonical region of the Source (without ends when the settings say so), and of the project.
  OfxRectD SourceRegion() const;

  std::atomic<int> imagesHeld{0};
  std::atomic<int> threadCalls{0};  // of the multithread suite's multiThread, run and refused
  std::atomic<int> threadRefusals{0};
  std::atomic<int> messageCount{0};
  std::mutex messagesMutex;
  std::vector<std::string> messages;

  PropertySet hostProps;
  OfxHost ofxHost{hostProps.handle(), nullptr};

 private:
  std::mutex framesMutex_;
  std::map<double, Frame*> frames_;
};

TestHost& TheHost();

}  // namespace ofxtest
