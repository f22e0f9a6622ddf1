// Re-signing the full-size demo package beside what it cannot avoid: bare zlib deflate at the
// same level of the same entries' contents. Prints the medians of both (wall and CPU time of
// this thread, which the other programs on the machine disturb less), their ratio, and the
// peak resident memory above idle during one re-signing, as a multiple of the package size.
// `resign_bench once` re-signs a single time, for a profiler.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "signing/rsa_key.h"
#include "signing/wgt_resign.h"
#include "signing/zip_archive.h"
#include "support/test_paths.h"

namespace {

using kivano::test::fullSizePackagePath;
using kivano::test::sourceDir;

std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Times {
  double wallMs;
  double cpuMs;
};

double cpuNow() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

template <class Work>
Times timed(Work&& work) {
  const auto wall = std::chrono::steady_clock::now();
  const double cpu = cpuNow();
  work();
  return {
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - wall).count(),
      cpuNow() - cpu};
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// A field of /proc/self/status in kB ("VmRSS", "VmHWM").
long statusKb(const char* field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0 && line[std::strlen(field)] == ':') {
      return std::stol(line.substr(std::strlen(field) + 1));
    }
  }
  return -1;
}

// Each entry deflated on its own, raw, at level 5, into a buffer that is always large enough.
std::size_t deflateAll(const std::vector<std::string>& contents, std::string& buffer) {
  std::size_t total = 0;
  for (const auto& content : contents) {
    z_stream stream{};
    deflateInit2(&stream, 5, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    const auto bound = deflateBound(&stream, content.size());
    if (buffer.size() < bound) buffer.resize(bound);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(content.data()));
    stream.avail_in = static_cast<uInt>(content.size());
    stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
    stream.avail_out = static_cast<uInt>(buffer.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END) std::abort();
    total += stream.total_out;
    deflateEnd(&stream);
  }
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  const bool once = argc > 1 && std::strcmp(argv[1], "once") == 0;
  const int runs = !once && argc > 1 ? std::atoi(argv[1]) : 11;
  const std::string package = readFile(fullSizePackagePath());
  // Only the text of the certificates matters here, not who issued them.
  const std::string certificate = readFile(sourceDir() / "assets" / "vd_tizen_dev_public2.crt");
  auto key = kivano::generateRsaKey(2048);
  auto reader = kivano::ZipReader::open(package);
  if (package.empty() || !key || !reader) {
    std::fprintf(stderr, "cannot read %s\n", fullSizePackagePath().c_str());
    return 1;
  }
  std::vector<std::string> contents;
  std::size_t contentBytes = 0;
  for (const auto& entry : reader->entries()) {
    contents.push_back(reader->read(entry).value());
    contentBytes += contents.back().size();
  }

  // Memory first, while the process has never re-signed: what one install costs.
  const long idleKb = statusKb("VmRSS");
  std::ofstream("/proc/self/clear_refs") << "5";  // resets the peak (VmHWM) to the current RSS
  auto resigned = kivano::resignWGT(package, certificate, key.value(), certificate);
  const long peakKb = statusKb("VmHWM");
  if (!resigned) {
    std::fprintf(stderr, "resignWGT: %s\n", resigned.error().message.c_str());
    return 1;
  }
  if (once) return 0;

  std::vector<double> resignWall, resignCpu, deflateWall, deflateCpu;
  std::string buffer;
  std::size_t deflated = 0;
  for (int run = 0; run < runs; ++run) {
    // Alternated, so that a busy spell on the machine hits both alike.
    auto r = timed(
        [&] { resigned = kivano::resignWGT(package, certificate, key.value(), certificate); });
    auto d = timed([&] { deflated = deflateAll(contents, buffer); });
    resignWall.push_back(r.wallMs);
    resignCpu.push_back(r.cpuMs);
    deflateWall.push_back(d.wallMs);
    deflateCpu.push_back(d.cpuMs);
  }

  std::printf("package: %zu bytes, %zu entries, %zu bytes of content; re-signed: %zu bytes\n",
              package.size(), contents.size(), contentBytes, resigned->size());
  std::printf("median of %d runs       %10s %10s\n", runs, "wall ms", "cpu ms");
  std::printf("resignWGT              %10.1f %10.1f\n", median(resignWall), median(resignCpu));
  std::printf("bare deflate, level 5  %10.1f %10.1f   (%zu bytes out)\n", median(deflateWall),
              median(deflateCpu), deflated);
  std::printf("ratio                  %10.2f %10.2f   (target under 1.3)\n",
              median(resignWall) / median(deflateWall), median(resignCpu) / median(deflateCpu));
  const double aboveIdle = (peakKb - idleKb) * 1024.0;
  std::printf(
      "peak memory above idle during the first re-signing: %.1f MB = %.2f x the package "
      "(target under 4)\n",
      aboveIdle / 1e6, aboveIdle / static_cast<double>(package.size()));
  return 0;
}
