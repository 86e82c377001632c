/*
 * Turns a run's medians into the closing table of targets. The reporter stores each benchmark's
 * median by name while the console output goes on as usual; main copies that map, adds the derived
 * and child-process figures to it, and only then hands it over for printing. The two sides are
 * tied by nothing but the strings used as keys, so a renamed benchmark has to be renamed in the
 * table as well. A row is one entry divided by another, judged against its goal if it has one; the
 * memory figures follow with their own limits. A miss shows only in the printed text, as main
 * returns 0 either way.
 */
#include "Targets.h"

#include <algorithm>
#include <cstdio>

#include "Host.h"

namespace skarvelbench {

// Called by the library as results come in. With several repetitions the median arrives as an
// aggregate run and the single iterations are passed over; with one repetition there is no
// aggregate, so the second branch takes the iteration itself.
void MedianReporter::ReportRuns(const std::vector<Run>& runs) {
  for (const Run& run : runs) {
    // The bare registered name, such as "memcpy/8". The full run name would also carry suffixes
    // like "/real_time", which UseRealTime adds, and PrintTargets would then find none of its
    // keys.
    const std::string& name = run.run_name.function_name;
    // Mean, standard deviation and the other aggregates share the same function name, so without
    // the test on "median" they would overwrite the entry.
    if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
      // In the run's own unit, which Register sets to milliseconds; the sequence medians are
      // scaled to milliseconds to match.
      medians_[name] = run.GetAdjustedRealTime();
    } else if (run.run_type == Run::RT_Iteration && run.repetitions <= 1) {
      medians_[name] = run.GetAdjustedRealTime();  // a single repetition is its own median
    }
  }
  // Keeps the library's normal console table, which this override would otherwise replace.
  ConsoleReporter::ReportRuns(runs);
}

// Takes a copy because it sorts: the caller's values stay in the order of their rounds. {3, 1, 2}
// gives 2, and {4, 1, 3, 2} gives 0.5 * (2 + 3) = 2.5.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // The empty case must be tested first: with n at 0 the even branch would index values[n / 2 -
  // 1], which wraps around to a huge unsigned number.
  return n == 0 ? 0.0 : n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}

namespace {

// kNone marks a row printed for information: it shows "-" as its target, leaves the "met" column
// blank and enters none of the counts.
enum class Goal { kAtMost, kAtLeast, kNone };

// value = time of a / time of b.
struct Figure {
  const char* label;
  // The key of the numerator. In the speed-up rows this is the 1-thread time, so 80 ms over 10 ms
  // reads as a speed-up of 8.
  std::string a;
  std::string b;
  Goal goal;
  // Inclusive bound on a / b; not read when the goal is kNone, where the rows put 0.
  double target;
};

// The heading goes through here too, which keeps it in line with the rows.
void PrintRow(const std::string& label, const char* value, const std::string& target, const char* met,
              const std::string& detail) {
  // The widths are minimums: a label of more than 62 characters is printed whole and pushes the
  // rest of its row to the right.
  std::printf("%-62s %8s %9s %5s   %s\n", label.c_str(), value, target.c_str(), met, detail.c_str());
}

// The format must hold exactly one conversion for a double, since nothing checks it against the
// argument. Text beyond 63 characters is cut off by snprintf.
std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

void PrintTargets(const std::map<std::string, double>& medians, const std::vector<MemoryFigure>& memory) {
  // The same count RegisterAll uses for its "all" runs, so the speed-up goal below fits the
  // threads that were measured.
  const int cores = effecthost::DefaultThreadCount();
  // 70% of perfect scaling, with no more asked beyond 16 cores: 8 cores give 5.6, while 16 and 64
  // both give 11.2.
  const double scaling = 0.7 * std::min(cores, 16);
  // Printed in this order. A key that matches no median raises no error; its row just reads "not
  // measured in this run".
  const std::vector<Figure> figures = {
      {"slider 0 (copy), 8-bit / memcpy", "slider0/8", "memcpy/8", Goal::kAtMost, 1.2},
      {"slider 0 (copy), 16-bit / memcpy", "slider0/16", "memcpy/16", Goal::kAtMost, 1.2},
      {"points 0.0011 apart, 8-bit, 1 thread / harness floor", "tiny/8/1t", "harness/8/1t", Goal::kAtMost, 1.3},
      {"points 0.0011 apart, 16-bit, 1 thread / harness floor", "tiny/16/1t", "harness/16/1t", Goal::kAtMost, 1.3},
      {"points 0.0011 apart, 16-bit, all cores / harness floor", "tiny/16/all", "harness/16/all", Goal::kAtMost, 1.3},
      {"effect 8-bit draft, 1 thread / peer 8-bit, 1 thread", "effect/8/draft/1t", "peer/8/1t", Goal::kAtMost, 0.8},
      {"effect 16-bit draft, 1 thread / peer 16-bit, 1 thread", "effect/16/draft/1t", "peer/16/1t", Goal::kAtMost,
       0.6},
      {"effect 16-bit high, 1 thread / peer 16-bit, 1 thread", "effect/16/high/1t", "peer/16/1t", Goal::kAtMost, 1.0},
      {"effect 8-bit high, 1 thread / peer 8-bit, 1 thread", "effect/8/high/1t", "peer/8/1t", Goal::kAtMost, 0.8},
      {"speed-up of 16-bit high, all cores over 1 thread", "effect/16/high/1t", "effect/16/high/all", Goal::kAtLeast,
       scaling},
      // Against what a user would run instead: the PAM sequence's frames through ffmpeg's PNG encoder.
      {"sequence of 24, 8-bit, PNG, render included / ffmpeg's PNG of PAM", "sequence/png/8",
       "sequence/ffmpeg-png/8", Goal::kAtMost, 0.75},
      {"sequence of 24, 8-bit, PNG bytes / ffmpeg's PNG bytes", "bytes/sequence/png/8", "bytes/sequence/ffmpeg-png/8",
       Goal::kAtMost, 1.0},
      {"sequence of 24, 16-bit, PNG, render included / ffmpeg's PNG of PAM", "sequence/png/16",
       "sequence/ffmpeg-png/16", Goal::kAtMost, 0.75},
      {"sequence of 24, 16-bit, PNG bytes / ffmpeg's PNG bytes", "bytes/sequence/png/16",
       "bytes/sequence/ffmpeg-png/16", Goal::kAtMost, 1.0},
      {"sequence of 24, 8-bit, PNG / PAM", "sequence/png/8", "sequence/pam/8", Goal::kAtMost, 3.0},
      {"sequence of 24, 16-bit, PNG / PAM", "sequence/png/16", "sequence/pam/16", Goal::kAtMost, 3.0},
      {"sequence of 24, 8-bit, PAM / sum of its render times", "sequence/pam/8", "sequence/render/8", Goal::kAtMost,
       1.5},
      {"sequence of 24, 16-bit, PAM / sum of its render times", "sequence/pam/16", "sequence/render/16",
       Goal::kAtMost, 1.5},
      {"ffmpeg, 24 frames, frei0r skarvel draft / v360", "ffmpeg/skarvel-draft", "ffmpeg/v360", Goal::kAtMost, 0.6},
      {"ffmpeg, 24 frames, frei0r skarvel high / v360", "ffmpeg/skarvel-high", "ffmpeg/v360", Goal::kAtMost, 0.8},
      {"ffmpeg, 24 frames, frei0r copy (its floor) / v360", "ffmpeg/copy", "ffmpeg/v360", Goal::kNone, 0},
      {"ffmpeg, 24 frames, frei0r skarvel draft / frei0r copy", "ffmpeg/skarvel-draft", "ffmpeg/copy", Goal::kNone,
       0},
      {"ffmpeg, 24 frames, frei0r skarvel high / frei0r copy", "ffmpeg/skarvel-high", "ffmpeg/copy", Goal::kNone, 0},
      // Each filter's own time: its run less ffmpeg's with no filter (less frei0r's copy for ours).
      {"ffmpeg, own time: skarvel draft less frei0r copy / v360's", "ffmpeg/own/skarvel-draft", "ffmpeg/own/v360",
       Goal::kNone, 0},
      {"ffmpeg, own time: skarvel high less frei0r copy / v360's", "ffmpeg/own/skarvel-high", "ffmpeg/own/v360",
       Goal::kNone, 0},
      {"ffmpeg, own time: frei0r copy less no filter / v360's", "ffmpeg/own/copy", "ffmpeg/own/v360", Goal::kNone,
       0},
      {"sequence of 24, 8-bit, PAM after frame 0 / its render times", "sequence/pam-more/8", "sequence/render-more/8",
       Goal::kNone, 0},
      {"sequence of 24, 16-bit, PAM after frame 0 / its render times", "sequence/pam-more/16",
       "sequence/render-more/16",
       Goal::kNone, 0},
      {"sequence of 24, 8-bit, PNG encoding + renders on every core / PAM", "sequence/png-bound/8", "sequence/pam/8",
       Goal::kNone, 0},
      {"sequence of 24, 16-bit, PNG encoding + renders on every core / PAM", "sequence/png-bound/16", "sequence/pam/16",
       Goal::kNone, 0},
      {"effect 8-bit draft, all cores / peer 8-bit, all cores", "effect/8/draft/all", "peer/8/all", Goal::kNone, 0},
      {"effect 16-bit draft, all cores / peer 16-bit, all cores", "effect/16/draft/all", "peer/16/all", Goal::kNone,
       0},
      {"effect 16-bit high, all cores / peer 16-bit, all cores", "effect/16/high/all", "peer/16/all", Goal::kNone, 0},
      {"speed-up of 8-bit draft, all cores over 1 thread", "effect/8/draft/1t", "effect/8/draft/all", Goal::kNone, 0},
      {"speed-up of the harness floor, 16-bit, all cores over 1 thread", "harness/16/1t", "harness/16/all",
       Goal::kNone, 0},
      {"speed-up of the peer, 16-bit, all cores over 1 thread", "peer/16/1t", "peer/16/all", Goal::kNone, 0},
      {"peer 8-bit, 1 thread, fixed-point map / float map", "peer-fixed-map/8/1t", "peer-float-map/8/1t",
       Goal::kNone, 0},
      {"peer 16-bit, 1 thread, fixed-point map / float map", "peer-fixed-map/16/1t", "peer-float-map/16/1t",
       Goal::kNone, 0},
      {"speed-up of pure arithmetic per pixel, all cores over 1 thread", "arithmetic/16/1t", "arithmetic/16/all",
       Goal::kNone, 0},
      {"effect 8-bit draft, 1 thread / remap alone, 1 thread", "effect/8/draft/1t", "remap/8/1t", Goal::kNone, 0},
      {"effect 16-bit draft, 1 thread / remap alone, 1 thread", "effect/16/draft/1t", "remap/16/1t", Goal::kNone, 0},
      {"effect 16-bit high, 1 thread / remap alone, 1 thread", "effect/16/high/1t", "remap/16/1t", Goal::kNone, 0},
      {"effect 8-bit high, 1 thread / remap alone, 1 thread", "effect/8/high/1t", "remap/8/1t", Goal::kNone, 0},
      {"effect 8-bit draft, free sampling, 1 thread / peer, 1 thread", "free-sampling/8/draft/1t", "peer/8/1t",
       Goal::kNone, 0},
      {"effect 8-bit draft, free sampling, 1 thread / remap alone", "free-sampling/8/draft/1t", "remap/8/1t",
       Goal::kNone, 0},
      {"effect 8-bit high, free sampling, 1 thread / peer, 1 thread", "free-sampling/8/high/1t", "peer/8/1t",
       Goal::kNone, 0},
      {"effect 16-bit draft, free sampling, 1 thread / peer, 1 thread", "free-sampling/16/draft/1t", "peer/16/1t",
       Goal::kNone, 0},
      {"effect 8-bit draft, 1 thread, samplers picked / baseline samplers", "effect/8/draft/1t",
       "baseline-samplers/8/draft/1t", Goal::kNone, 0},
      {"effect 8-bit high, 1 thread, samplers picked / baseline samplers", "effect/8/high/1t",
       "baseline-samplers/8/high/1t", Goal::kNone, 0},
      {"effect 16-bit draft, 1 thread, samplers picked / baseline samplers", "effect/16/draft/1t",
       "baseline-samplers/16/draft/1t", Goal::kNone, 0},
      {"effect 16-bit high, 1 thread, samplers picked / baseline samplers", "effect/16/high/1t",
       "baseline-samplers/16/high/1t", Goal::kNone, 0},
      {"PNG encoding of an 8-bit frame, default level, libdeflate / zlib", "png-encode/8/1t", "png-encode-zlib/8/1t",
       Goal::kNone, 0},
      {"PNG encoding of a 16-bit frame, default level, libdeflate / zlib", "png-encode/16/1t",
       "png-encode-zlib/16/1t", Goal::kNone, 0},
      {"8-bit footprint average, libdivide / 64-bit divisions", "division/libdivide", "division/64-bit", Goal::kNone,
       0},
      {"8-bit footprint average, libdivide branchfree / 64-bit divisions", "division/libdivide-branchfree",
       "division/64-bit", Goal::kNone, 0},
      {"8-bit footprint average, double division / 64-bit divisions", "division/double", "division/64-bit",
       Goal::kNone, 0},
      {"8-bit footprint average, double reciprocal / 64-bit divisions", "division/reciprocal", "division/64-bit",
       Goal::kNone, 0},
      {"effect float draft, 1 thread / effect 16-bit draft, 1 thread", "effect/float/draft/1t", "effect/16/draft/1t",
       Goal::kNone, 0},
      {"effect float high, 1 thread / effect 16-bit high, 1 thread", "effect/float/high/1t", "effect/16/high/1t",
       Goal::kNone, 0},
      {"effect float high, all cores / effect 16-bit high, all cores", "effect/float/high/all", "effect/16/high/all",
       Goal::kNone, 0},
      // A compositing program's float frame through the OpenFX bundle, what it converts and copies included, against
      // the 16-bit render of the same picture.
      {"OpenFX float render, all cores / effect 16-bit high, all cores", "ofx/float/high/all", "effect/16/high/all",
       Goal::kAtMost, 1.25},
      // A host that tiles pays for each tile's pixels and what they sample, not for the whole Source each time.
      {"OpenFX float frame as 135 tiles of 256 x 256, one after another / whole", "ofx/float/high/tiles",
       "ofx/float/high/all", Goal::kAtMost, 3.0},
      // Premultiplied, as compositing programs hand their frames over.
      {"OpenFX premultiplied float render, all cores / effect 16-bit high, all cores",
       "ofx/float-premultiplied/high/all", "effect/16/high/all", Goal::kAtMost, 1.25},
      {"OpenFX premultiplied float frame as 135 tiles / whole", "ofx/float-premultiplied/high/tiles",
       "ofx/float-premultiplied/high/all", Goal::kNone, 0},
  };

  std::printf("\nTargets, from the medians of this run (%d cores)\n", cores);
  PrintRow("figure", "value", "target", "met", "from");
  // Each row with a goal and each memory figure adds to exactly one of these three.
  int metCount = 0;
  int missed = 0;
  int unmeasured = 0;
  for (const Figure& f : figures) {
    const auto a = medians.find(f.a);
    const auto b = medians.find(f.b);
    const std::string target = f.goal == Goal::kAtMost   ? Format("<= %.2f", f.target)
                               : f.goal == Goal::kAtLeast ? Format(">= %.2f", f.target)
                                                          : "-";
    // Happens whenever a filter or a run count of 0 leaves benchmarks out, so it counts as
    // unmeasured, not as missed, and only for rows that have a goal.
    if (a == medians.end() || b == medians.end()) {
      unmeasured += f.goal == Goal::kNone ? 0 : 1;
      PrintRow(f.label, "-", target, f.goal == Goal::kNone ? "" : "?", "not measured in this run");
      continue;
    }
    // Compared unrounded: 0.804 against 0.8 prints as 0.80 beside "<= 0.80" and is still a "NO".
    const double value = a->second / b->second;
    // A kNone row falls into the second comparison, but its result goes unused, as both uses below
    // look at the goal first.
    const bool met = f.goal == Goal::kAtMost ? value <= f.target : value >= f.target;
    if (f.goal != Goal::kNone) {
      ++(met ? metCount : missed);
    }
    // Bytes are kept as they are, times in ms.
    const bool bytes = f.a.rfind("bytes/", 0) == 0;
    // Only the numerator's key decides the unit, so a row must pair bytes with bytes. 3145728
    // bytes show as "3.0 MiB".
    const auto shown = [bytes](double v) { return bytes ? Format("%.1f MiB", v / 1048576.0) : Format("%.2f ms", v); };
    PrintRow(f.label, Format("%.2f", value).c_str(), target, f.goal == Goal::kNone ? "" : met ? "yes" : "NO",
             shown(a->second) + " / " + shown(b->second));
  }

  for (const MemoryFigure& m : memory) {
    // The limit is a number of frames, not bytes: MeasureSequences sets it to the frames in flight
    // plus 2, so 8 in flight print "<= 10.00".
    const std::string target = Format("<= %.2f", m.limit);
    // Memory figures all have a limit, so a missing one always counts; the reason given by the
    // measuring function takes the place of the sizes.
    if (!m.measured) {
      ++unmeasured;
      PrintRow(m.label, "-", target, "?", m.why);
      continue;
    }
    // Converted before dividing to keep the fraction: in whole numbers a peak of 10.9 frames would
    // become 10 and pass a limit of 10.
    const double value = static_cast<double>(m.peakBytes) / static_cast<double>(m.frameBytes);
    const bool met = value <= m.limit;
    ++(met ? metCount : missed);
    PrintRow(m.label, Format("%.2f", value).c_str(), target, met ? "yes" : "NO",
             Format("%.1f MiB", static_cast<double>(m.peakBytes) / 1048576.0) + " / " +
                 Format("%.1f MiB", static_cast<double>(m.frameBytes) / 1048576.0));
  }
  std::printf("targets: %d met, %d missed, %d not measured\n", metCount, missed, unmeasured);
}

}  // namespace skarvelbench
