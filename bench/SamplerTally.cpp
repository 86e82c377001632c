// What the sampler's thread tally costs the frei0r filter, by the way a thread's variable is reached: the filter
// built with it initial-exec (the baseline), through __tls_get_addr and through a TLS descriptor, each loaded as a
// host loads it and timed on the same frames, interleaved, on one CPU so that each render is the caller's alone.
//   skarvel_tally_bench [rounds]
#include <dlfcn.h>
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <sstream>
#include <string>
#include <vector>

extern "C" {
#include <frei0r.h>
}

namespace {

struct Variant {
  std::string model;
  decltype(&f0r_construct) construct = nullptr;
  decltype(&f0r_destruct) destruct = nullptr;
  decltype(&f0r_set_param_value) setParam = nullptr;
  decltype(&f0r_update) update = nullptr;
  std::vector<double> milliseconds[2];  // draft, high quality
};

template <class Fn>
void Find(void* handle, const char* name, Fn& fn) {
  fn = reinterpret_cast<Fn>(dlsym(handle, name));
  if (fn == nullptr) {
    std::fprintf(stderr, "skarvel_tally_bench: no %s\n", name);
    std::exit(1);
  }
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
  // The first CPU of the mask alone: each filter's pool is then its caller.
  cpu_set_t mask;
  if (sched_getaffinity(0, sizeof mask, &mask) == 0) {
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
      if (CPU_ISSET(cpu, &mask)) {
        CPU_ZERO(&mask);
        CPU_SET(cpu, &mask);
        sched_setaffinity(0, sizeof mask, &mask);
        break;
      }
    }
  }

  std::vector<Variant> variants;
  std::stringstream list(SKARVEL_TALLY_FILTERS);
  for (std::string item; std::getline(list, item, ',');) {
    const size_t equals = item.find('=');
    Variant v;
    v.model = item.substr(0, equals);
    void* handle = dlopen(item.substr(equals + 1).c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      std::fprintf(stderr, "skarvel_tally_bench: %s\n", dlerror());
      return 1;
    }
    Find(handle, "f0r_construct", v.construct);
    Find(handle, "f0r_destruct", v.destruct);
    Find(handle, "f0r_set_param_value", v.setParam);
    Find(handle, "f0r_update", v.update);
    variants.push_back(v);
  }

  // A 1920 x 1080 frame of noise, the points and slider of the benchmark's ffmpeg runs.
  constexpr unsigned kWidth = 1920;
  constexpr unsigned kHeight = 1080;
  std::vector<uint32_t> in(size_t{kWidth} * kHeight);
  std::vector<uint32_t> out(in.size());
  std::mt19937 random(7);
  for (uint32_t& pixel : in) {
    pixel = static_cast<uint32_t>(random()) | 0xFF000000u;
  }
  const double params[] = {0.15, 0.3, 0.85, 0.7, 0.4};
  std::vector<f0r_instance_t> instances[2];
  for (int quality = 0; quality < 2; ++quality) {
    for (Variant& v : variants) {
      f0r_instance_t instance = v.construct(kWidth, kHeight);
      for (int i = 0; i < 5; ++i) {
        double value = params[i];
        v.setParam(instance, &value, i);
      }
      double high = quality;
      v.setParam(instance, &high, 5);
      v.update(instance, 0.0, in.data(), out.data());  // the worlds are made on the first frame
      instances[quality].push_back(instance);
    }
  }

  std::vector<size_t> order(variants.size());
  for (int round = 0; round < rounds; ++round) {
    for (int quality = 0; quality < 2; ++quality) {
      for (size_t i = 0; i < order.size(); ++i) {
        order[i] = i;
      }
      std::shuffle(order.begin(), order.end(), random);
      for (const size_t i : order) {
        const auto start = std::chrono::steady_clock::now();
        variants[i].update(instances[quality][i], 0.0, in.data(), out.data());
        const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
        variants[i].milliseconds[quality].push_back(took.count());
      }
    }
  }

  std::printf("sampler tally, 1920 x 1080 on one CPU, median of %d\n", rounds);
  std::printf("%-14s %12s %8s %12s %8s\n", "tally", "draft ms", "ratio", "high ms", "ratio");
  const double base[2] = {Median(variants[0].milliseconds[0]), Median(variants[0].milliseconds[1])};
  for (size_t i = 0; i < variants.size(); ++i) {
    const double draft = Median(variants[i].milliseconds[0]);
    const double high = Median(variants[i].milliseconds[1]);
    std::printf("%-14s %12.2f %8.3f %12.2f %8.3f\n", variants[i].model.c_str(), draft, draft / base[0], high,
                high / base[1]);
    for (int quality = 0; quality < 2; ++quality) {
      variants[i].destruct(instances[quality][i]);
    }
  }
  return 0;
}
