/*
 * Turns the render command's arguments into image files. RunRender settles the options, output
 * name and module, then loads the input while the writer makes the output worlds. For each frame
 * the writer lends an empty world, the session renders into it, and the writer encodes it on its
 * own threads and gives files their names in frame order. Declaration order matters: progress and
 * the pools come before the writer and session that use them, so they are destroyed later.
 * Failures leave as exceptions, and those from the frame loop gain a count of frames written when
 * a sequence was asked for.
 */
#include <cstdio>
#include <filesystem>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "Commands.h"
#include "Downsample.h"
#include "ErrorNames.h"
#include "Escaped.h"
#include "FrameNames.h"
#include "ImageIO.h"
#include "Interruption.h"
#include "MemoryRoom.h"
#include "ModuleCalls.h"
#include "PngEncode.h"
#include "Progress.h"
#include "RenderSession.h"
#include "SequenceWriter.h"
#include "ToolError.h"
#include "WorkerPool.h"

namespace skarveltool {

// The defaults here repeat those of RenderOptions, such as 1000x500, quality high and 24 frames
// per second, so a change to one needs the other.
const char* const kRenderHelp =
    "usage: skarvel-host render [options] --out FILE\n"
    "\n"
    "Renders the effect over an image or a built-in pattern, as the host would, with the module.\n"
    "\n"
    "input\n"
    "  --in FILE            PNG (8 or 16 bits) or PAM (P7) image; without it a pattern is used\n"
    "  --pattern grid|ramp  the built-in picture (default grid, 8-bit; ramp is 16-bit)\n"
    "  --size WxH           the pattern's size (default 1000x500)\n"
    "parameters (each may be given several times as VALUE@FRAME: keyframes, linear between, held beyond)\n"
    "  --point-a X,Y        layer pixels at full resolution (default a quarter across, half height)\n"
    "  --point-b X,Y        (default three quarters across, half height)\n"
    "  --amount S           the slider, 0 to 250 (default 0)\n"
    "host settings\n"
    "  --quality draft|high (default high)\n"
    "  --alpha weighted|channels\n"
    "                       how samples average transparency (default weighted): weighted weighs colour by\n"
    "                       alpha, so transparent pixels add none to it; channels averages each channel on its\n"
    "                       own, as earlier renders did\n"
    "  --depth 8|16         bits per channel of the worlds (default the input's); 16-bit worlds hold 0..32768\n"
    "  --downsample N|NX,NY render at 1/N: each N x N block of the input is averaged (default 1)\n"
    "  --par NUM/DEN        pixel aspect ratio (default 1/1)\n"
    "  --extent L,T,R,B     the output's extent hint in world pixels (default the whole world)\n"
    "  --threads N          threads of the host's iterate, a sequence's encoders and a PNG's compression\n"
    "                       (default the CPUs the process may run on: its affinity mask, and a cgroup's quota\n"
    "                       where one is set)\n"
    "  --module PATH        the effect module (default the one beside this program)\n"
    "sequence (without --frames one frame is rendered, frame 0, and keyframes are read at it)\n"
    "  --frames A-B         render frames A to B, or the one frame A; --out then holds one frame field, %d or\n"
    "                       %0Nd for N digits (N up to 12), such as out_%04d.png (a single frame may do without)\n"
    "  --fps F              frames per second (default 24): the module is told the time frame / F seconds and\n"
    "                       the time step 1 / F; keyframes count in frames, so the pictures stay the same\n"
    "output\n"
    "  --out FILE           .png: RGBA at the world's depth, a 16-bit world's 0..32768 scaled to 0..65535\n"
    "                       (so a 16-bit PNG read and written again may come back one step of 65535 off);\n"
    "                       .pam: RGB_ALPHA, 8-bit with maxval 255, 16-bit with maxval 32768 (exact)\n"
    "  --png-compression N  zlib's level for PNG files, 0 (fastest) to 9 (smallest); default zlib's own, 6\n"
    "  --stats              print the render command's time and pixels per second after each frame\n"
    "\n"
    "exit status: 0 done, 2 bad usage, 3 a file, the module or a render failed; 128 + the signal when\n"
    "interrupted by SIGINT (130), SIGTERM (143), SIGHUP (129) or SIGQUIT (131): the frames written keep their\n"
    "names, no temporary file is left\n";

namespace {

// Runs before the module loads, so a missing folder costs no rendering. A bare name such as
// out_%04d.png has an empty parent, meaning the current directory, and passes.
void CheckOutputFolder(const std::string& out) {
  const std::filesystem::path folder = std::filesystem::path(out).parent_path();
  // With an error code, a folder that cannot be examined counts as not being one and gets the same
  // usage error, where the other overload would throw a filesystem_error.
  std::error_code ec;
  if (!folder.empty() && !std::filesystem::is_directory(folder, ec)) {
    throw UsageError("--out: folder '" + Escaped(folder.string()) + "' does not exist");
  }
}

}  // namespace

int RunRender(const std::vector<std::string>& args) {
  const RenderOptions options = ParseRenderOptions(args);
  if (options.help) {
    std::fputs(kRenderHelp, stdout);
    return kExitOk;
  }
  // Both ends count: frames 10 to 19 make 10. Without --frames both are 0, which makes 1.
  const long total = options.lastFrame - options.firstFrame + 1;
  // Before the first thread, which inherits what it sets up.
  const Interruption interruption(total, IsTerminal(stderr));
  const OutputName outName = OutputName::Parse(options.out);
  CheckOutputFolder(options.out);
  const std::unique_ptr<effecthost::Module> module = LoadModule(options.module);

  const int threads = options.threads > 0 ? options.threads : effecthost::DefaultThreadCount();
  Progress progress(stderr, IsTerminal(stderr), total);
  WriteSettings settings;
  settings.pngCompression = options.pngCompression;
  // Threads of their own for the pieces of large PNG files: a frame's last pieces and the next frame's render go
  // side by side.
  std::optional<effecthost::WorkerPool> piecePool;
  // The settings carry a bare pointer into piecePool, so it is declared before the writer, whose
  // destructor joins the encoders that may still use it.
  if (FormatOfName(options.out) == ImageFormat::kPng) {
    piecePool.emplace(threads);
    settings.pool = &*piecePool;
  }
  // With 12 threads and 100 PAM frames this is min(12, 4, 100) = 4 encoders and 5 frames in
  // flight, one being rendered while the others encode. The callback runs on the thread that
  // commits, which is this one, so progress needs no lock.
  SequenceWriter writer(EncodersFor(threads, total, FormatOfName(options.out)),
                        FramesInFlight(threads, total, FormatOfName(options.out)), settings,
                        [&](long frame, const std::string& file, const std::string& note) {
                          if (!note.empty()) {
                            progress.Note(note);
                          }
                          if (options.sequence) {
                            progress.FrameDone(frame, file);
                          }
                        });

  // One pool for the whole command: it loads a pattern's rows, then runs every render.
  effecthost::WorkerPool pool(threads);
  // Filled in by the lambda below, which runs at once. They keep the size before downsampling,
  // which the session needs for the layer. The source is released when the lambda returns, before
  // the first render.
  int32_t fullWidth = 0;
  int32_t fullHeight = 0;
  effecthost::World input = [&] {
    std::unique_ptr<RowSource> source =
        options.in.empty() ? MakePattern(options.pattern, options.width, options.height) : OpenImage(options.in);
    fullWidth = source->header().width;
    fullHeight = source->header().height;
    const bool deep = options.depth == 0 ? source->deep() : options.depth == 16;
    const A_long width = DownsampledSize(fullWidth, options.downsampleX);
    const A_long height = DownsampledSize(fullHeight, options.downsampleY);
    // The input world is had first, so that memory too short for all of them always fails on an output world;
    // the output worlds are then made while the input loads.
    const auto inputWorldFailed = [&] { return FailedError(WorldDescription("the input world", width, height, deep)); };
    // Counted against the memory left first: an allocation that overcommits succeeds, and loading into it would
    // meet the out-of-memory killer. Read once, before any world is made, so that none is counted twice.
    const std::optional<MemoryRoom> room = AvailableMemory();
    const uint64_t inputBytes = WorldBytes(width, height, deep);
    if (WorldsThatFit(1, inputBytes, 0, room) == 0) {
      throw inputWorldFailed();
    }
    std::optional<effecthost::World> world;
    try {
      // Untouched until it loads: on memory the system hands over afresh, 66 MB touched on one thread took 0.2 s.
      world.emplace(width, height, deep, effecthost::World::kDefaultPadPixels, effecthost::World::Padding::kUnfilled);
    } catch (const std::bad_alloc&) {
      throw inputWorldFailed();
    }
    // Stays 0 unless PNG is written; Prepare adds it to each output world's bytes when it counts
    // how many fit in memory.
    uint64_t streamBytes = 0;
#if defined(SKARVEL_HAVE_PNG)
    if (FormatOfName(options.out) == ImageFormat::kPng) {
      streamBytes = PngStreamBytes(width, height, deep, settings);
      // The writer was built before the image's size was known, so the tighter limit for PNG files
      // in pieces comes here: 12 threads and 100 frames give min(12, 8, 100) + 1 = 9. It must
      // precede Prepare, which makes one world per frame in flight.
      if (PngInPieces(width, height, deep, settings)) {
        writer.LimitInFlight(FramesInFlight(threads, total, ImageFormat::kPng, true));
      }
    }
#endif
    // The room was read before the input world existed, so inputBytes is passed as already taken.
    // An output world that cannot be had does not throw here: its error is kept and comes out of
    // NextWorld.
    writer.Prepare(width, height, deep, room, inputBytes, streamBytes);
    try {
      LoadInto(*source, options.downsampleX, options.downsampleY, *world, &pool);
    } catch (const std::bad_alloc&) {
      throw inputWorldFailed();
    }
    // The world is an lvalue inside the optional, so without the move its pixels would not be
    // handed over.
    return std::move(*world);
  }();
  // Checked only now because the world's size depends on the image and the downsampling. The edges
  // are exclusive: a 1000x500 pattern at --downsample 2 is 500 wide, so a right edge of 500 passes
  // and 501 is refused.
  if (options.hasExtent && (options.extent.right > input.width() || options.extent.bottom > input.height())) {
    throw UsageError("--extent: " + std::to_string(options.extent.left) + "," + std::to_string(options.extent.top) +
                     "," + std::to_string(options.extent.right) + "," + std::to_string(options.extent.bottom) +
                     " reaches beyond the " + std::to_string(input.width()) + "x" + std::to_string(input.height()) +
                     " world");
  }

  // The input is moved away here; the loop reads its size from session.input().
  RenderSession session(*module, pool, options, std::move(input), fullWidth, fullHeight);
  const PF_Err setupErr = session.SetUp();
  if (setupErr != PF_Err_NONE) {
    throw FailedError(Escaped(module->path()) + ": effect setup failed with " + effecthost::DescribeError(setupErr));
  }

  try {
    for (long frame = options.firstFrame; frame <= options.lastFrame; ++frame) {
      // May wait for an encoder to free a world, and commits finished older frames meanwhile, so
      // an earlier frame's write error can surface here.
      effecthost::World& output =
          writer.NextWorld(session.input().width(), session.input().height(), session.input().deep());
      const FrameResult result = session.Render(frame, output);
      if (result.err != PF_Err_NONE) {
        // If this throws, an earlier frame's write error is reported instead of the render's. The
        // failed frame was not submitted, so it gets no file.
        writer.Finish();  // the frames before it are whole, so they keep their names
        throw FailedError("frame " + std::to_string(frame) + ": the module's render failed with " +
                          effecthost::DescribeError(result.err));
      }
      std::string note;
      if (options.stats) {
        char line[160];
        // 500000 pixels in 0.002 s print as 2.000 ms and 250.0 Mpixel/s; a time of zero prints a
        // rate of 0.0 rather than dividing by it.
        std::snprintf(line, sizeof line, "frame %ld: render %.3f ms, %.1f Mpixel/s (%lld pixels)", frame,
                      result.seconds * 1e3,
                      result.seconds > 0.0 ? static_cast<double>(result.pixels) / result.seconds / 1e6 : 0.0,
                      static_cast<long long>(result.pixels));
        note = line;
      }
      // The world belongs to the writer from here on, so output must not be touched again. The
      // note travels with the frame and is printed when its file is committed, which keeps the
      // lines in frame order.
      writer.Submit(frame, outName.ForFrame(frame), std::move(note));
      // Takes finished frames from the oldest on without waiting; a frame done before its
      // predecessor stays back.
      writer.CommitReady();
    }
    // Waits for the frames still encoding, inside the try so that their failures are counted too.
    writer.Finish();
  } catch (const ToolError& e) {
    // The first failure stops the sequence; the frames already under their names stay, and the line says so.
    progress.Finish();
    if (!options.sequence) {
      throw;
    }
    // Keeps the original code and adds, for example, "(3 of 10 frames written)", counting only
    // files that already have their names.
    throw ToolError(e.code(), std::string(e.what()) + " (" + std::to_string(writer.written()) + " of " +
                                  std::to_string(total) + " frames written)");
  }
  progress.Finish();
  return kExitOk;
}

}  // namespace skarveltool
