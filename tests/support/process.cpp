#include "support/process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>
#include <stdexcept>

#include "support/wait_until.h"

extern char** environ;

namespace kivano::test {
namespace {

std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
  std::map<std::string, std::string> merged;
  for (char** entry = environ; *entry; ++entry) {
    std::string text = *entry;
    auto equals = text.find('=');
    // Splits at the first "=", so "A=b=c" gives the key A with the value "b=c". Entries in extra
    // replace inherited ones of the same name.
    if (equals != std::string::npos) merged[text.substr(0, equals)] = text.substr(equals + 1);
  }
  for (const auto& [key, value] : extra) merged[key] = value;
  std::vector<std::string> list;
  for (const auto& [key, value] : merged) list.push_back(key + "=" + value);
  return list;
}

// The pointers lead into the strings themselves, so texts must stay alive and unchanged until the
// spawn is done. The closing null marks the end of the list for posix_spawn.
std::vector<char*> pointers(std::vector<std::string>& texts) {
  std::vector<char*> list;
  for (auto& t : texts) list.push_back(t.data());
  list.push_back(nullptr);
  return list;
}

void drain(int fd, std::string* text, std::mutex* mutex) {
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    // Locked only for the append, not for the blocking read, so out() and err() can be called
    // while the child is silent.
    std::lock_guard lock(*mutex);
    text->append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
}

}  // namespace

ChildProcess::ChildProcess(const std::filesystem::path& program,
                           const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env) {
  int outPipe[2], errPipe[2];
  // Close-on-exec keeps the pipe ends themselves out of the child; the copies made by dup2 on 1
  // and 2 lack the flag and survive. A stray write end in another child would keep a reader from
  // seeing end of file.
  if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  std::vector<std::string> argv{program.string()};
  argv.insert(argv.end(), args.begin(), args.end());
  auto envTexts = mergedEnvironment(env);
  auto argvPointers = pointers(argv);
  auto envPointers = pointers(envTexts);
  int failure = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argvPointers.data(),
                            envPointers.data());
  // The parent's write ends are closed next, whether or not the spawn worked; while one is open,
  // its reader can't reach end of file.
  posix_spawn_file_actions_destroy(&actions);
  ::close(outPipe[1]);
  ::close(errPipe[1]);
  if (failure != 0) {
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    throw std::runtime_error("cannot start " + program.string());
  }
  outReader_ = std::thread(drain, outPipe[0], &captured_->out, &captured_->mutex);
  errReader_ = std::thread(drain, errPipe[0], &captured_->err, &captured_->mutex);
}

ChildProcess::~ChildProcess() {
  // Killing comes before the joins, because the readers run until the pipes close.
  if (!exitCode_) kill();
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds limit) {
  if (exitCode_) return exitCode_;
  int status = 0;
  // A child can be reaped only once, so its code is kept in exitCode_ for later calls. On a
  // timeout nothing changes and wait() may be called again.
  if (!waitUntil([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, limit)) {
    return std::nullopt;
  }
  // Death by a signal has no exit status and is reported as -1.
  exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Joining the readers ensures that out() and err() hold the complete output once this returns a
  // code.
  if (outReader_.joinable()) outReader_.join();
  if (errReader_.joinable()) errReader_.join();
  return exitCode_;
}

void ChildProcess::kill() {
  // A reaped id may already belong to another process, and an id of 0 or below would signal a
  // whole group.
  if (exitCode_ || pid_ <= 0) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  exitCode_ = -1;
}

std::string ChildProcess::out() const {
  std::lock_guard lock(captured_->mutex);
  return captured_->out;
}

std::string ChildProcess::err() const {
  std::lock_guard lock(captured_->mutex);
  return captured_->err;
}

RunResult runProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env,
                     std::chrono::milliseconds limit) {
  ChildProcess child(program, args, env);
  auto code = child.wait(limit);
  if (!code) child.kill();
  child.wait(std::chrono::seconds(5));
  // A code of -1 stands for a run past the limit as well as for death by a signal.
  return {code.value_or(-1), child.out(), child.err()};
}

TempDir::TempDir() {
  std::random_device random;
  path_ = std::filesystem::temp_directory_path() /
          ("kivano-test-" + std::to_string(::getpid()) + "-" + std::to_string(random()));
  std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
  // The error code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

FakeBrowser::FakeBrowser() {
  // Named like the real opener, so a program that looks it up through pathVariable() finds this
  // script first.
  auto script = dir_.path() / "xdg-open";
  // Records the URL, and how many sockets the opener inherited (a browser must inherit none).
  std::ofstream(script) << "#!/bin/sh\n"
                        << "printf '%s\\n' \"$1\" >> '" << (dir_.path() / "urls.txt").string()
                        << "'\n"
                        << "ls -l /proc/$$/fd | grep -c socket: >> '"
                        << (dir_.path() / "sockets.txt").string() << "'\n";
  std::filesystem::permissions(script, std::filesystem::perms::owner_all);
}

std::vector<std::string> FakeBrowser::urls() const {
  std::vector<std::string> list;
  std::ifstream in(dir_.path() / "urls.txt");
  for (std::string line; std::getline(in, line);) list.push_back(line);
  return list;
}

int FakeBrowser::inheritedSockets() const {
  std::ifstream in(dir_.path() / "sockets.txt");
  // The script adds one count per opened address, so this is the sum over all of them, and 0 when
  // nothing was opened.
  int total = 0;
  for (int count; in >> count;) total += count;
  return total;
}

std::string FakeBrowser::pathVariable() const {
  const char* path = std::getenv("PATH");
  return dir_.path().string() + ":" + (path ? path : "/usr/bin:/bin");
}

}  // namespace kivano::test
