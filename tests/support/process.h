// Runs the built executable (or any program) as a child process for tests: environment
// additions, captured standard output and error, waiting with a time limit.
#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kivano::test {

class ChildProcess {
 public:
  // Starts `program` with `args`; `env` entries are added to (or replace in) this environment.
  ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
               const std::map<std::string, std::string>& env = {});
  ~ChildProcess();  // kills the child if it still runs
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Exit code once the child ended within `limit`, none if it still runs then.
  std::optional<int> wait(std::chrono::milliseconds limit);
  void kill();
  int pid() const { return pid_; }

  // Everything the child wrote so far (complete once it has ended).
  std::string out() const;
  std::string err() const;

 private:
  struct Captured {
    std::mutex mutex;
    std::string out, err;
  };
  int pid_ = -1;
  std::optional<int> exitCode_;
  std::unique_ptr<Captured> captured_ = std::make_unique<Captured>();
  std::thread outReader_, errReader_;
};

struct RunResult {
  int exitCode = -1;  // -1 when it had to be killed
  std::string out, err;
};

// Runs to the end (or kills after `limit`).
RunResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {},
                     std::chrono::milliseconds limit = std::chrono::seconds(60));

// A fresh directory under the system temporary directory, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A directory holding a fake "xdg-open" that appends each URL it is given to "urls.txt" beside
// it. Put path() first on PATH so the product never opens a real browser.
class FakeBrowser {
 public:
  FakeBrowser();
  const std::filesystem::path& path() const { return dir_.path(); }
  std::vector<std::string> urls() const;
  // Sockets that the opener found open at its start, over all its runs.
  int inheritedSockets() const;
  // PATH value with the fake first.
  std::string pathVariable() const;

 private:
  TempDir dir_;
};

}  // namespace kivano::test
