// skarvel-ofx-host: a small OpenFX host that loads a bundle as hosts do, renders one picture with it and writes what
// the bundle wrote (Session.h); and the premultiplied copy of a picture that a premultiplied render is held to.
#include <cstdio>
#include <stdexcept>
#include <string>

#include "Session.h"

namespace ofxtest {

namespace {

// Turns a command line into one job. Three small picture tools are chosen by their first word and
// exact argument count; otherwise Parse fills an Options, ReadPicture loads the input and a
// Session renders it through the bundle. Mistakes in the arguments travel as std::invalid_argument
// from Usage up to main, which prints the usage text and returns 2. Other exceptions end in
// kExitBadSetup, and otherwise the exit code is the one the job returned. The number parsing, the
// picture reading and the PAM writing are shared with Session.cpp.
const char* const kUsage =
    "usage: skarvel-ofx-host --bundle DIR --in FILE --out FILE [options]\n"
    "       skarvel-ofx-host premultiply IN OUT\n"
    "       skarvel-ofx-host kept RENDER PASSED PICTURE OUT\n"
    "       skarvel-ofx-host crop IN OUT L,B,R,T   (the picture less what --crop leaves out)\n"
    "  --depth byte|short|float     the images' depth (default byte)\n"
    "  --premult straight|premultiplied|opaque  the Source's alpha (the host premultiplies the picture first)\n"
    "  --rows up|down|padded        positive, negative or padded row bytes (default up)\n"
    "  --scale S --full WxH         render scale, with the full-resolution size (the input is the picture at S)\n"
    "  --par P                      pixel aspect ratio (default 1)\n"
    "  --window X1,Y1,X2,Y2         render window in pixels, y up (default the whole image)\n"
    "  --tiles WxH                  render the window as tiles of W x H one after another, rows up\n"
    "  --tile-instances             each tile on an instance of its own\n"
    "  --draft                      the render's draft flag\n"
    "  --param NAME=VALUE           by name or label: V, X,Y (canonical), or keys V@T;V@T, linear between\n"
    "  --time T                     a frame to render (several allowed; --out then holds %d)\n"
    "  --concurrent                 render the frames at once from threads of the host, on one instance\n"
    "  --gain G                     float colour times G on the way in, divided by G on the way out\n"
    "  --render-identity            render even when the bundle says the frame is the Source\n"
    "  --threads N                  offer a multithread suite of N CPUs (one call at a time, as hosts run it)\n"
    "  --meet N                     hold the multithread suite's calls until N have come (at most 10 s), so that\n"
    "                               renders at once, each calling it, are all under way together\n"
    "  --fill R,G,B,A               every Source pixel, in the image's values as given; the picture gives the size\n"
    "  --unmoved X1,X2              print how many output pixels left of X1 or from X2 on differ from the Source's,\n"
    "                               and how many samples are not finite\n"
    "  --memory-headroom MB         (Linux) the render may map only MB more than the process holds before it\n"
    "  --purge                      after the renders, the first frame again, the caches purged and the first frame\n"
    "                               again; prints the memory (Linux) before the renders and after each step\n"
    "  --crop L,B,R,T               the images leave out that many pixels of the picture's left, bottom, right, top;\n"
    "                               the Source clip's region stays the picture, and --out holds the images' pixels\n"
    "  --no-image-region            images without kOfxImagePropRegionOfDefinition\n"
    "  --infinite                   the Source clip's region (and the images' own) without ends\n"
    "  --reload twice|unload        after the first frame, load the bundle again and unload it once, or unload it,\n"
    "                               while the instance lives\n"
    "float output is written as a PAM of maxval 32768, rounded and held to 0..32768; an --out ending in .raw\n"
    "holds the Output image's bytes as they are, bottom row first.\n";

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // Moves i on to the value, and the loop's own ++i then steps past it. What follows an option
    // is taken as it stands, so "--in --out x" reads "--out" as the input's name.
    const auto value = [&]() -> std::string {
      if (i + 1 >= argc) {
        Usage(arg + " needs a value");
      }
      return argv[++i];
    };
    if (arg == "--bundle") {
      o.bundle = value();
    } else if (arg == "--in") {
      o.in = value();
    } else if (arg == "--out") {
      o.out = value();
    } else if (arg == "--depth") {
      const std::string d = value();
      o.depth = d == "byte"    ? kOfxBitDepthByte
                : d == "short" ? kOfxBitDepthShort
                : d == "float" ? kOfxBitDepthFloat
                               : "";
      if (o.depth.empty()) Usage("--depth: byte, short or float");
    } else if (arg == "--premult") {
      const std::string p = value();
      o.premult = p == "straight"        ? kOfxImageUnPreMultiplied
                  : p == "premultiplied" ? kOfxImagePreMultiplied
                  : p == "opaque"        ? kOfxImageOpaque
                                         : "";
      if (o.premult.empty()) Usage("--premult: straight, premultiplied or opaque");
    } else if (arg == "--rows") {
      const std::string r = value();
      if (r == "up") {
        o.rows = Rows::kUp;
      } else if (r == "down") {
        o.rows = Rows::kDown;
      } else if (r == "padded") {
        o.rows = Rows::kPadded;
      } else {
        Usage("--rows: up, down or padded");
      }
    } else if (arg == "--scale") {
      o.scale = Number(value());
    } else if (arg == "--full") {
      // "1920x1080" gives two parts. "1920" gives one and "1x2x3" three, and both are refused
      // before wh[1] is read.
      const std::vector<std::string> wh = Split(value(), 'x');
      if (wh.size() != 2) Usage("--full: WxH");
      o.fullWidth = static_cast<int>(Number(wh[0]));
      o.fullHeight = static_cast<int>(Number(wh[1]));
    } else if (arg == "--par") {
      o.par = Number(value());
    } else if (arg == "--window") {
      const std::vector<std::string> v = Split(value(), ',');
      if (v.size() != 4) Usage("--window: X1,Y1,X2,Y2");
      o.window = OfxRectI{static_cast<int>(Number(v[0])), static_cast<int>(Number(v[1])),
                          static_cast<int>(Number(v[2])), static_cast<int>(Number(v[3]))};
      o.haveWindow = true;
    } else if (arg == "--tiles") {
      const std::vector<std::string> wh = Split(value(), 'x');
      if (wh.size() != 2) Usage("--tiles: WxH");
      o.tileWidth = static_cast<int>(Number(wh[0]));
      o.tileHeight = static_cast<int>(Number(wh[1]));
      // Session::Render reads a tile size of 0 or less as no tiling, so such a size is refused
      // here instead of quietly rendering the window in one piece.
      if (o.tileWidth <= 0 || o.tileHeight <= 0) Usage("--tiles: W and H above 0");
    } else if (arg == "--tile-instances") {
      o.tileInstances = true;
    } else if (arg == "--draft") {
      o.draft = true;
    } else if (arg == "--param") {
      const std::string p = value();
      // The first '=' ends the name, so the value may hold more of them. "Size=10,20@5" gives the
      // name "Size" and the text "10,20@5", which KeysOf takes apart only when the instance is
      // made.
      const size_t eq = p.find('=');
      if (eq == std::string::npos) Usage("--param: NAME=VALUE");
      o.params.emplace_back(p.substr(0, eq), p.substr(eq + 1));
    } else if (arg == "--time") {
      o.times.push_back(Number(value()));
    } else if (arg == "--concurrent") {
      o.concurrent = true;
    } else if (arg == "--gain") {
      o.gain = Number(value());
    } else if (arg == "--fill") {
      const std::vector<std::string> v = Split(value(), ',');
      if (v.size() != 4) Usage("--fill: R,G,B,A");
      // Kept as doubles without regard to --depth; FillSource casts them to the sample type, so
      // each must lie in that type's range, 0 to 255 for byte.
      for (size_t c = 0; c < 4; ++c) o.fill[c] = Number(v[c]);
      o.haveFill = true;
    } else if (arg == "--unmoved") {
      const std::vector<std::string> v = Split(value(), ',');
      if (v.size() != 2) Usage("--unmoved: X1,X2");
      o.unmovedX1 = static_cast<int>(Number(v[0]));
      o.unmovedX2 = static_cast<int>(Number(v[1]));
      o.haveUnmoved = true;
    } else if (arg == "--render-identity") {
      o.renderIdentity = true;
    } else if (arg == "--threads") {
      o.threads = static_cast<unsigned>(Number(value()));
    } else if (arg == "--meet") {
      o.meet = static_cast<unsigned>(Number(value()));
    } else if (arg == "--memory-headroom") {
      o.memoryHeadroomMb = Number(value());
    } else if (arg == "--crop") {
      const std::vector<std::string> v = Split(value(), ',');
      if (v.size() != 4) Usage("--crop: L,B,R,T");
      // The rectangle holds four amounts, not corners: x1 is left, y1 bottom, x2 right and y2 top.
      // Session's Prepare turns them into bounds; a right amount of 10 on a picture 100 wide
      // becomes x2 = 90.
      o.crop = OfxRectI{static_cast<int>(Number(v[0])), static_cast<int>(Number(v[1])), static_cast<int>(Number(v[2])),
                        static_cast<int>(Number(v[3]))};
    } else if (arg == "--no-image-region") {
      o.imageRegion = false;
    } else if (arg == "--infinite") {
      o.infinite = true;
    } else if (arg == "--purge") {
      o.purge = true;
    } else if (arg == "--reload") {
      o.reload = value();
      // Session's Reload tells "twice" from everything else, so a misspelt word would act as
      // "unload" if it got past this test.
      if (o.reload != "twice" && o.reload != "unload") Usage("--reload: twice or unload");
    } else {
      Usage("unknown option " + arg);
    }
  }
  // Tested after the loop, so the options may come in any order. --in is needed even with --fill,
  // because the picture gives the images their size.
  if (o.bundle.empty() || o.in.empty() || o.out.empty()) {
    Usage("--bundle, --in and --out are needed");
  }
  // Keeps the list from being empty: Session::Run takes its first frame by index when it purges.
  if (o.times.empty()) {
    o.times.push_back(0.0);
  }
  return o;
}

// Multiplies the three colours of every pixel by its alpha and leaves the alpha alone, so all
// three see the same one. At maxval 255 a colour of 200 under alpha 128 becomes (25600 + 127) /
// 255 = 100.
int Premultiply(const std::string& in, const std::string& out) {
  const Picture p = ReadPicture(in);
  std::vector<uint32_t> s(p.samples.begin(), p.samples.end());
  for (size_t i = 0; i < s.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      s[i + static_cast<size_t>(c)] = Premultiplied(s[i + static_cast<size_t>(c)], s[i + 3], p.maxval);
    }
  }
  WritePam(out, p.width, p.height, p.maxval, s);
  return 0;
}

// Picture rows run from the top, so the top amount skips rows at the start while the bottom one
// only shortens the height. For a picture of 10 x 8, "1,2,3,1" leaves 6 x 5, taken from rows 1 to
// 5.
int Crop(const std::string& in, const std::string& out, const std::string& amounts) {
  const Picture p = ReadPicture(in);
  const std::vector<std::string> v = Split(amounts, ',');
  if (v.size() != 4) Usage("crop: L,B,R,T");
  const int left = static_cast<int>(Number(v[0]));
  const int bottom = static_cast<int>(Number(v[1]));
  const int right = static_cast<int>(Number(v[2]));
  const int top = static_cast<int>(Number(v[3]));
  const int width = p.width - left - right;
  const int height = p.height - top - bottom;
  // Negative amounts would make the copy below reach outside the picture's samples, and amounts
  // that eat up a whole side would leave nothing to write.
  if (left < 0 || bottom < 0 || right < 0 || top < 0 || width <= 0 || height <= 0) Usage("crop: leaves no picture");
  std::vector<uint32_t> s;
  for (int y = top; y < top + height; ++y) {
    const size_t row = static_cast<size_t>(y) * static_cast<size_t>(p.width) * 4;
    // Four samples a pixel. With a width of 10, left 1 and 6 columns kept, row 1 starts at sample
    // 40 and samples 44 up to but not including 68 are copied.
    s.insert(s.end(), p.samples.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(left) * 4),
             p.samples.begin() + static_cast<ptrdiff_t>(row + static_cast<size_t>(left + width) * 4));
  }
  WritePam(out, width, height, p.maxval, s);
  return 0;
}

// A 16-bit render as the bundle makes it from skarvel-host's: where skarvel-host's render of a sample is what its
// world made of the picture's sample (PASSED, its render at slider 0), the effect left it and the bundle gives the
// picture's own sample.
int Kept(const std::string& render, const std::string& passed, const std::string& picture, const std::string& out) {
  const Picture r = ReadPicture(render);
  const Picture p = ReadPicture(passed);
  const Picture o = ReadPicture(picture);
  // The loop below uses one index for all three sample lists, so they must have the same length
  // and the same row width.
  if (r.width != p.width || r.width != o.width || r.height != p.height || r.height != o.height) {
    throw std::runtime_error("kept: the pictures differ in size");
  }
  // Starts as RENDER. Samples are compared and copied as raw numbers and the file takes RENDER's
  // maxval, so the three pictures are expected to share one maxval.
  std::vector<uint32_t> s(r.samples.begin(), r.samples.end());
  for (size_t i = 0; i < s.size(); ++i) {
    // Decided per sample, alpha included, so one pixel can mix both sources. Render 500, passed
    // 500 and picture 498 gives 498; render 510 with passed 500 stays 510.
    if (r.samples[i] == p.samples[i]) {
      s[i] = o.samples[i];
    }
  }
  WritePam(out, r.width, r.height, r.maxval, s);
  return 0;
}

}  // namespace

}  // namespace ofxtest

int main(int argc, char** argv) {
  try {
    // The count must match exactly. "premultiply IN" without an output falls through to Parse,
    // which reports the word as an unknown option.
    if (argc == 4 && std::string(argv[1]) == "premultiply") {
      return ofxtest::Premultiply(argv[2], argv[3]);
    }
    if (argc == 6 && std::string(argv[1]) == "kept") {
      return ofxtest::Kept(argv[2], argv[3], argv[4], argv[5]);
    }
    if (argc == 5 && std::string(argv[1]) == "crop") {
      return ofxtest::Crop(argv[2], argv[3], argv[4]);
    }
    // Session keeps references to the options and the picture. Both are declared before it, so
    // they are destroyed after it.
    const ofxtest::Options options = ofxtest::Parse(argc, argv);
    const ofxtest::Picture picture = ofxtest::ReadPicture(options.in);
    ofxtest::Session session(options, picture);
    return session.Run();
  } catch (const std::invalid_argument& e) {
    // This handler must stand before the one for std::exception, the base class, which would
    // otherwise take these too. The usage text goes through %s because it holds a "%d" of its own.
    std::fprintf(stderr, "skarvel-ofx-host: %s\n%s", e.what(), ofxtest::kUsage);
    return 2;
  } catch (const std::exception& e) {
    // Failures that better arguments may not cure, such as a file that cannot be written, get
    // their message without the usage text.
    std::fprintf(stderr, "skarvel-ofx-host: %s\n", e.what());
    return ofxtest::kExitBadSetup;
  }
}
