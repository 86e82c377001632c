// The targets the effect must reach, judged on the medians of one benchmark run.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace skarvelbench {

// Passes every run on to the console and keeps each benchmark's median time (ms).
class MedianReporter : public benchmark::ConsoleReporter {
 public:
  MedianReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override;
  const std::map<std::string, double>& medians() const { return medians_; }

 private:
  std::map<std::string, double> medians_;
};

struct MemoryFigure {
  std::string label;
  double limit = 0.0;  // in frames
  bool measured = false;
  std::string why;  // when not measured
  int64_t peakBytes = 0;
  int64_t frameBytes = 0;  // one 16-bit frame
};

// The median of a child process's runs; 0 for none.
double Median(std::vector<double> values);

// medians may hold the sequences' figures too (Sequences.h).
void PrintTargets(const std::map<std::string, double>& medians, const std::vector<MemoryFigure>& memory);

}  // namespace skarvelbench
