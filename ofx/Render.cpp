// The render action: the Source image into a world (a float one read where it lies), the effect through the host
// library, the world into the render window of the Output image. Everything a render needs lives in its own slot,
// so renders may run at once.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>
#include <optional>
#include <string>

#include "Actions.h"
#include "ErrorNames.h"
#include "ImageRows.h"
#include "Instance.h"
#include "Properties.h"
#include "Rational.h"
#include "RenderThreads.h"
#include "RowsTally.h"
#include "render/OpeningArea.h"
#include "render/ParamIndices.h"
#include "render/RenderScale.h"

namespace skarvelofx {

namespace {

// A render that cannot go on: the status for the host and the one message that says why.
struct Refusal {
  OfxStatus status;
  std::string why;
};

// An image fetched from a clip, released when the render is done with it.
class HeldImage {
 public:
  HeldImage() = default;
  HeldImage(const HeldImage&) = delete;
  HeldImage& operator=(const HeldImage&) = delete;
  ~HeldImage() {
    if (handle_ != nullptr) {
      Suites().effects->clipReleaseImage(handle_);
    }
  }
  OfxPropertySetHandle* out() { return &handle_; }
  OfxPropertySetHandle get() const { return handle_; }

 private:
  OfxPropertySetHandle handle_ = nullptr;
};

bool DepthOf(const std::string& name, Depth* depth) {
  if (name == kOfxBitDepthByte) {
    *depth = Depth::kByte;
  } else if (name == kOfxBitDepthShort) {
    *depth = Depth::kShort;
  } else if (name == kOfxBitDepthFloat) {
    *depth = Depth::kFloat;
  } else {
    return false;
  }
  return true;
}

// The image's pixels as the host describes them, or why they cannot be read or written.
bool ReadImage(OfxPropertySetHandle image, const char* clip, ImageView* view, bool* premultiplied, std::string* why) {
  const std::string depth = StringOf(image, kOfxImageEffectPropPixelDepth, 0, "");
  const std::string components = StringOf(image, kOfxImageEffectPropComponents, 0, "");
  if (!DepthOf(depth, &view->depth)) {
    *why = std::string("the ") + clip + " image's depth '" + depth + "' is not byte, short or float";
    return false;
  }
  if (components != kOfxImageComponentRGBA) {
    *why = std::string("the ") + clip + " image's components '" + components + "' are not RGBA";
    return false;
  }
  view->data = static_cast<char*>(PointerOf(image, kOfxImagePropData, 0));
  view->rowBytes = IntOf(image, kOfxImagePropRowBytes, 0, 0);
  if (!RectOf(image, kOfxImagePropBounds, &view->bounds) || view->bounds.x2 < view->bounds.x1 ||
      view->bounds.y2 < view->bounds.y1) {
    *why = std::string("the ") + clip + " image has no bounds or inverted ones";
    return false;
  }
  const int64_t width = int64_t{view->bounds.x2} - view->bounds.x1;
  const int64_t height = int64_t{view->bounds.y2} - view->bounds.y1;
  const int64_t rowBytes = view->rowBytes < 0 ? -int64_t{view->rowBytes} : int64_t{view->rowBytes};
  if (width > 0 && height > 0 && (view->data == nullptr || rowBytes < width * PixelBytes(view->depth))) {
    *why = std::string("the ") + clip + " image has no pixels or rows shorter than its bounds";
    return false;
  }
  *premultiplied = StringOf(image, kOfxImageEffectPropPreMultiplication, 0, "") == kOfxImagePreMultiplied;
  return true;
}

// The render's output rows on their way into the Output image, band by band from iterate's threads.
struct OutputRows {
  WindowRows window;
  effecthost::RowsTally converted;  // per world row

  static void Convert(void* context, const PF_EffectWorld& world, const PF_Rect& band) noexcept {
    auto* self = static_cast<OutputRows*>(context);
    const WindowRows& w = self->window;
    // A band of other columns is left to the pass after the render.
    if (&world != w.output || band.left != w.area.left || band.right != w.area.right) {
      return;
    }
    WindowRowsToImage(w, w.originTop - band.bottom, w.originTop - band.top);
    self->converted.Mark(band.top, band.bottom);
  }
};

// The layer the points are placed on: the Source clip's region of definition, canonical and in the image's pixels.
// The pixels are the image's own region when it gives one, else the clip's turned to pixels outward, as hosts turn
// it; an axis of the clip's region without ends, or a region the host does not give, is the image's bounds.
void LayerRegion(OfxImageClipHandle clip, OfxTime time, OfxPropertySetHandle image, const OfxRectI& bounds,
                 double aspect, double scaleX, double scaleY, OfxRectD* region, OfxRectI* pixels) {
  const auto ends = [](double a, double b) { return a > kOfxFlagInfiniteMin && b < kOfxFlagInfiniteMax && a <= b; };
  // Far beyond any image, and within an int.
  const auto pixel = [](double v) { return static_cast<int>(std::clamp(v, -1073741824.0, 1073741824.0)); };
  OfxRectD clipRegion{};
  if (Suites().effects->clipGetRegionOfDefinition(clip, time, &clipRegion) != kOfxStatOK) {
    clipRegion = OfxRectD{kOfxFlagInfiniteMin, kOfxFlagInfiniteMin, kOfxFlagInfiniteMax, kOfxFlagInfiniteMax};
  }
  OfxRectI imageRegion{};
  const bool imageGives = RectOf(image, kOfxImagePropRegionOfDefinition, &imageRegion);
  *pixels = bounds;
  *region = OfxRectD{bounds.x1 * aspect / scaleX, bounds.y1 / scaleY, bounds.x2 * aspect / scaleX, bounds.y2 / scaleY};
  if (ends(clipRegion.x1, clipRegion.x2)) {
    const bool given = imageGives && ends(imageRegion.x1, imageRegion.x2);
    region->x1 = clipRegion.x1;
    region->x2 = clipRegion.x2;
    pixels->x1 = given ? imageRegion.x1 : pixel(std::floor(clipRegion.x1 * scaleX / aspect));
    pixels->x2 = given ? imageRegion.x2 : pixel(std::ceil(clipRegion.x2 * scaleX / aspect));
  }
  if (ends(clipRegion.y1, clipRegion.y2)) {
    const bool given = imageGives && ends(imageRegion.y1, imageRegion.y2);
    region->y1 = clipRegion.y1;
    region->y2 = clipRegion.y2;
    pixels->y1 = given ? imageRegion.y1 : pixel(std::floor(clipRegion.y1 * scaleY));
    pixels->y2 = given ? imageRegion.y2 : pixel(std::ceil(clipRegion.y2 * scaleY));
  }
}

// Pixels a thread takes at least, converting and rendering: some 50 microseconds of work, about what waking it costs.
constexpr int64_t kConvertGrain = 16384;
constexpr int64_t kRenderGrain = 4096;

int64_t Pixels(const PF_LRect& r) { return int64_t{r.right - r.left} * (r.bottom - r.top); }

bool ScaleFits(double v) { return std::isfinite(v) && v > 1.0 / (1 << 20) && v <= 1000.0; }

// Renders the Output image's part of the window; throws std::bad_alloc.
bool RenderWindow(Instance& instance, OfxPropertySetHandle inArgs, Refusal* refusal) {
  const HostSuites& s = Suites();
  const OfxTime time = DoubleOf(inArgs, kOfxPropTime, 0, 0.0);
  OfxRectI window{};
  if (!RectOf(inArgs, kOfxImageEffectPropRenderWindow, &window)) {
    *refusal = {kOfxStatFailed, "the host gave no render window"};
    return false;
  }
  const double scaleX = DoubleOf(inArgs, kOfxImageEffectPropRenderScale, 0, 1.0);
  const double scaleY = DoubleOf(inArgs, kOfxImageEffectPropRenderScale, 1, 1.0);
  const bool draft = IntOf(inArgs, kOfxImageEffectPropRenderQualityDraft, 0, 0) != 0;

  ParamValues values;
  if (ReadParams(instance.params, time, &values) != kOfxStatOK) {
    *refusal = {kOfxStatFailed, "the host did not give the parameters' values"};
    return false;
  }
  if (const char* why = RefusedValue(values)) {
    *refusal = {kOfxStatFailed, why};
    return false;
  }

  HeldImage sourceImage;
  HeldImage outputImage;
  if (s.effects->clipGetImage(instance.output, time, nullptr, outputImage.out()) != kOfxStatOK ||
      outputImage.get() == nullptr) {
    *refusal = {kOfxStatFailed, "the host gave no Output image"};
    return false;
  }
  ImageView output;
  bool outputPremultiplied = false;
  std::string why;
  if (!ReadImage(outputImage.get(), "Output", &output, &outputPremultiplied, &why)) {
    *refusal = {kOfxStatFailed, why};
    return false;
  }
  // Only what the Output image holds can be written.
  window.x1 = std::max(window.x1, output.bounds.x1);
  window.y1 = std::max(window.y1, output.bounds.y1);
  window.x2 = std::min(window.x2, output.bounds.x2);
  window.y2 = std::min(window.y2, output.bounds.y2);
  if (window.x2 <= window.x1 || window.y2 <= window.y1) {
    return true;
  }

  // No Source image is transparent black.
  ImageView source;
  bool sourcePremultiplied = false;
  const bool haveSource = s.effects->clipGetImage(instance.source, time, nullptr, sourceImage.out()) == kOfxStatOK &&
                          sourceImage.get() != nullptr;
  if (haveSource && !ReadImage(sourceImage.get(), "Source", &source, &sourcePremultiplied, &why)) {
    *refusal = {kOfxStatFailed, why};
    return false;
  }
  if (haveSource && source.depth != output.depth) {
    *refusal = {kOfxStatFailed, "the Source and Output images differ in depth"};
    return false;
  }
  const double aspect = haveSource ? DoubleOf(sourceImage.get(), kOfxImagePropPixelAspectRatio, 0, 1.0) : 1.0;
  if (!ScaleFits(scaleX) || !ScaleFits(scaleY) || !ScaleFits(aspect)) {
    *refusal = {kOfxStatFailed, "the render scale or the pixel aspect ratio is not a positive number"};
    return false;
  }
  const int64_t width = haveSource ? int64_t{source.bounds.x2} - source.bounds.x1 : 0;
  const int64_t height = haveSource ? int64_t{source.bounds.y2} - source.bounds.y1 : 0;
  if (width > effecthost::kMaxWorldSide || height > effecthost::kMaxWorldSide ||
      width * height > effecthost::kMaxWorldPixels) {
    *refusal = {kOfxStatFailed, "the Source image is larger than " + std::to_string(effecthost::kMaxWorldSide) +
                                    " pixels a side or " + std::to_string(effecthost::kMaxWorldPixels) + " in all"};
    return false;
  }

  RenderThreads threads(instance.pool());
  if (width == 0 || height == 0) {
    auto clear = [&](int64_t y1, int64_t y2) {
      for (int64_t y = y1; y < y2; ++y) {
        std::memset(PixelAt(output, window.x1, static_cast<int>(y)), 0,
                    static_cast<size_t>(window.x2 - window.x1) * static_cast<size_t>(PixelBytes(output.depth)));
      }
    };
    return threads.ForEachBand(window.y1, window.y2, clear);
  }

  // Each depth through its own world: short through the 16-bit one, float through the float one.
  const effecthost::PixelDepth depth = source.depth == Depth::kByte    ? effecthost::PixelDepth::k8
                                       : source.depth == Depth::kShort ? effecthost::PixelDepth::k16
                                                                       : effecthost::PixelDepth::kFloat;
  const auto w = static_cast<A_long>(width);
  const auto h = static_cast<A_long>(height);
  const auto fit = [&](std::optional<effecthost::World>& world) {
    if (!world || world->width() != w || world->height() != h || world->depth() != depth) {
      world.emplace(w, h, depth, 0);
    }
  };

  // The layer is the Source's region of definition: a canonical point (X, Y) is ((X - x1) / PAR, y2 - Y) in its
  // pixels, y down from its top. World pixel (x, y) is image pixel (x1 + x, y2 - 1 - y) of the Source image, whose
  // top-left is where the region's is (an odd height at half scale ends half a pixel above it, as a host averages
  // it down) unless the host cut the image short.
  OfxRectD region{};
  OfxRectI regionPixels{};
  LayerRegion(instance.source, time, sourceImage.get(), source.bounds, aspect, scaleX, scaleY, &region, &regionPixels);
  const double shiftX = source.bounds.x1 - regionPixels.x1;
  const double shiftY = regionPixels.y2 - source.bounds.y2;
  const PF_RationalScale downX = RationalOf(scaleX);
  const PF_RationalScale downY = RationalOf(scaleY);
  const double ratioX = static_cast<double>(downX.num) / downX.den;
  const double ratioY = static_cast<double>(downY.num) / downY.den;
  // The host library takes points in layer pixels and multiplies them by the downsample factors itself.
  const auto layerPoint = [&](const OfxPointD& p, double* x, double* y) {
    *x = ((p.x - region.x1) / aspect * scaleX - shiftX) / ratioX;
    *y = ((region.y2 - p.y) * scaleY - shiftY) / ratioY;
  };
  std::unique_ptr<RenderSlot> slot = instance.TakeSlot();
  struct GiveBack {
    Instance& instance;
    std::unique_ptr<RenderSlot>& slot;
    ~GiveBack() { instance.GiveBack(std::move(slot)); }
  } giveBack{instance, slot};
  // A premultiplied Source is rendered as it is, premultiplied; a straight or opaque one straight. The Output is
  // changed only where the host asks for the other kind.
  const AlphaChange change = sourcePremultiplied == outputPremultiplied ? AlphaChange::kNone
                             : outputPremultiplied                      ? AlphaChange::kPremultiply
                                                                        : AlphaChange::kUnpremultiply;
  // A float Source that the Output takes as it is is rendered where it lies, unconverted: both worlds are marked
  // as lying red first, alpha last, which the samplers and the effect read it by. Its rows go up: the world steps
  // back through them.
  const auto aligned = [](const void* p, int64_t bytes) {
    return reinterpret_cast<uintptr_t>(p) % 16 == 0 && bytes % 16 == 0;
  };
  const bool inPlace =
      source.depth == Depth::kFloat && change == AlphaChange::kNone && aligned(source.data, source.rowBytes);
  std::optional<effecthost::World> sourceView;
  if (inPlace) {
    PF_EffectWorld pixels{};
    pixels.world_flags = SKARVEL_WorldFlag_FLOAT;
    pixels.data = reinterpret_cast<PF_PixelPtr>(PixelAt(source, source.bounds.x1, source.bounds.y2 - 1));
    pixels.rowbytes = -source.rowBytes;
    pixels.width = w;
    pixels.height = h;
    pixels.extent_hint = PF_LRect{0, 0, w, h};
    pixels.pix_aspect_ratio = PF_RationalScale{1, 1};
    sourceView = effecthost::World::Over(pixels);
  } else {
    if (!slot->input || slot->input->width() != w || slot->input->height() != h || slot->input->depth() != depth) {
      slot->held.Forget();
    }
    fit(slot->input);
  }
  fit(slot->output);
  effecthost::World& in = inPlace ? *sourceView : *slot->input;
  effecthost::World& out = *slot->output;
  in.SetPremultiplied(sourcePremultiplied);
  out.SetPremultiplied(sourcePremultiplied);
  in.SetAlphaLast(inPlace);
  out.SetAlphaLast(inPlace);

  effecthost::Host& host = slot->host;
  host.SetDownsample(downX, downY);
  host.SetPixelAspect(RationalOf(aspect));
  host.SetQuality(values.highQuality && !draft);
  double ax = 0.0;
  double ay = 0.0;
  double bx = 0.0;
  double by = 0.0;
  layerPoint(values.pointA, &ax, &ay);
  layerPoint(values.pointB, &bx, &by);
  const double slider = AmountInRange(values.amount);
  host.SetPoint(PARAM_POINT_A, ax, ay);
  host.SetPoint(PARAM_POINT_B, bx, by);
  host.SetSlider(PARAM_AMOUNT, slider);

  // The window in world pixels, cut to the world: the effect renders that part and nothing else is read back.
  const A_long left = std::clamp<A_long>(window.x1 - source.bounds.x1, 0, w);
  const A_long right = std::clamp<A_long>(window.x2 - source.bounds.x1, left, w);
  const A_long top = std::clamp<A_long>(source.bounds.y2 - window.y2, 0, h);
  const A_long bottom = std::clamp<A_long>(source.bounds.y2 - window.y1, top, h);
  const PF_LRect area{left, top, right, bottom};
  // Only the Source pixels the window reads are converted, found from the effect's geometry of this frame as the
  // effect will work it out: its points in world pixels as the host hands them over, its scale from the same
  // factors. A frame the effect copies reads the window alone.
  const auto world = [](double layer, PF_RationalScale down) {
    return effecthost::ToFixed(layer * (static_cast<double>(down.num) / down.den)) / 65536.0;
  };
  OpeningContext geometry{};
  const bool opens = OpeningGeometry(ComputeRenderScale(host.inData()), world(ax, downX), world(ay, downY),
                                     world(bx, downX), world(by, downY), effecthost::ToFixed(slider) / 65536.0,
                                     host.inData().utils->ansi.sqrt, &geometry);
  // Where the Output takes the Source's values as they are, the window's pixels the effect leaves as copies go from
  // image to image, and only those it may change through the worlds.
  const bool asIs = change == AlphaChange::kNone;
  const PF_LRect changed = opens ? ChangedArea(geometry, w, h) : PF_LRect{0, 0, 0, 0};
  const PF_LRect rendered = !asIs ? area
                                  : PF_LRect{std::max(left, changed.left), std::max(top, changed.top),
                                             std::min(right, changed.right), std::min(bottom, changed.bottom)};
  const bool renders = rendered.right > rendered.left && rendered.bottom > rendered.top;
  const PF_LRect read = !renders ? PF_LRect{0, 0, 0, 0} : opens ? ReadArea(geometry, rendered, w, h) : rendered;

  // What an earlier render of this slot converted of the same image is there still.
  HeldSource& held = slot->held;
  if (!inPlace) {
    held.Take(StringOf(sourceImage.get(), kOfxImagePropUniqueIdentifier, 0, ""), source, in.world());
  }
  // A second window of the same image is a host working in tiles: what any window of the frame can read is
  // converted with it, in one hand-off for the frame rather than one for each tile.
  PF_LRect converted = read;
  if (!inPlace && renders && opens && held.Windows() > 1 && changed.right > changed.left &&
      changed.bottom > changed.top) {
    const PF_LRect all = ReadArea(geometry, changed, w, h);
    converted = PF_LRect{std::min(read.left, all.left), std::min(read.top, all.top), std::max(read.right, all.right),
                         std::max(read.bottom, all.bottom)};
  }
  const int64_t missing = !inPlace && converted.right > converted.left
                              ? held.Missing(converted.left, converted.right, converted.top, converted.bottom)
                              : 0;
  auto load = [&](int64_t y1, int64_t y2) {
    for (int64_t y = y1; y < y2; ++y) {
      held.Load(source, in.world(), converted.left, converted.right, static_cast<A_long>(y));
    }
  };
  if (missing > 0 &&
      !threads.ForEachBand(converted.top, converted.bottom, threads.ThreadsFor(missing, kConvertGrain), load)) {
    held.Forget();
    *refusal = {kOfxStatFailed, "a thread failed loading the Source"};
    return false;
  }
  out.SetExtent(rendered);
  // Rows go into the Output as iterate finishes each band of them, while they are still in cache. An effect that
  // copies instead, or goes over rows twice, has the window converted after the render.
  OutputRows rows{{&in.world(), &out.world(), &source, &output, source.bounds.x1, source.bounds.y2, rendered, change,
                   asIs, window, inPlace},
                  {}};
  rows.converted.Reset(h);
  const effecthost::RowsDone rowsDone{&OutputRows::Convert, &rows};
  const int copies = host.counters.copies.load();
  if (renders) {
    host.SetThreads(threads.ThreadsFor(Pixels(rendered), kRenderGrain));
    // The runner lives on this stack: the slot's host holds it for the render alone.
    host.SetRunner(threads.runner());
    const PF_Err err = host.Render(in, out, &rowsDone);
    host.SetRunner(nullptr);
    if (err != PF_Err_NONE) {
      *refusal = {err == PF_Err_OUT_OF_MEMORY ? kOfxStatErrMemory : kOfxStatFailed,
                  "the render failed with " + effecthost::DescribeError(err)};
      return false;
    }
  }
  const bool complete =
      rows.converted.EachOnce(rendered.bottom - rendered.top) && host.counters.copies.load() == copies;
  // The rows the render did not hand over as it went: those it did not render and, unless it handed over each
  // exactly once, all of them.
  const int handedLow = complete && renders ? source.bounds.y2 - rendered.bottom : window.y2;
  const int handedHigh = complete && renders ? source.bounds.y2 - rendered.top : window.y2;
  auto store = [&](int64_t y1, int64_t y2) {
    WindowRowsToImage(rows.window, static_cast<int>(y1), static_cast<int>(y2));
  };
  for (const auto& [y1, y2] : {std::pair{window.y1, handedLow}, std::pair{handedHigh, window.y2}}) {
    if (!threads.ForEachBand(y1, y2, threads.ThreadsFor(int64_t{window.x2 - window.x1} * (y2 - y1), kConvertGrain),
                             store)) {
      *refusal = {kOfxStatFailed, "a thread failed writing the Output"};
      return false;
    }
  }
  return true;
}

}  // namespace

OfxStatus Render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
  Instance* instance = InstanceOf(effect);
  if (instance == nullptr) {
    return kOfxStatErrBadHandle;
  }
  Refusal refusal{kOfxStatOK, {}};
  try {
    if (RenderWindow(*instance, inArgs, &refusal)) {
      return kOfxStatOK;
    }
  } catch (const std::bad_alloc&) {
    refusal = {kOfxStatErrMemory, "there is not enough memory for the render"};
  }
  ReportError(effect, ("TQ Skarvel: " + refusal.why).c_str());
  return refusal.status;
}

}  // namespace skarvelofx
