#include "tools/coop_loopback/coop_loopback.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "game/online/coop_session.h"
#include "platform/store/p2p_udp.h"
#include "tools/tool_args.h"

extern char** environ;

namespace {

constexpr int32_t kChildLimitSeconds = 120;

std::vector<std::string> splitWords(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  std::string word;
  while (in >> word)
    words.push_back(word);
  return words;
}

bool parseNumber(const std::string& word, double* out) {
  char* end = nullptr;
  const double v = std::strtod(word.c_str(), &end);
  if (end == word.c_str() || *end != '\0' || !std::isfinite(v))
    return false;
  *out = v;
  return true;
}

std::vector<std::string> checkLines(const std::vector<std::string>& lines) {
  std::vector<std::string> out;
  for (const std::string& line : lines)
    if (line.rfind("check ", 0) == 0)
      out.push_back(line);
  return out;
}

std::vector<std::string> readLines(const std::string& path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    lines.push_back(line);
  return lines;
}

} // namespace

bool parseCoopLoopbackArgs(int argc, const char* const* argv, CoopLoopbackOptions* out, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--spawn") {
      out->spawn = true;
    } else if (arg == "--member" && hasValue) {
      if (!CoopSession::parseMember(argv[++i], &out->member)) {
        *error = "--member takes 0 or 1";
        return false;
      }
    } else if (arg == "--fd" && hasValue) {
      if (!parseCount(argv[++i], 0, 65535, &out->fd)) {
        *error = "--fd takes a descriptor number";
        return false;
      }
    } else if (arg == "--peer-port" && hasValue) {
      if (!parseCount(argv[++i], 1, 65535, &out->peerPort)) {
        *error = "--peer-port takes a port of 1-65535";
        return false;
      }
    } else if (arg == "--trace" && hasValue) {
      out->trace = argv[++i];
    } else if (arg == "--loss" && hasValue) {
      if (!parseCount(argv[++i], 0, 100, &out->lossPercent)) {
        *error = "--loss takes a percentage of 0-100";
        return false;
      }
    } else if (arg == "--seed" && hasValue) {
      if (!parseCount(argv[++i], 0, 2147483647, &out->seed)) {
        *error = "--seed takes a whole number of 0 or more";
        return false;
      }
    } else if (arg == "--step-frames" && hasValue) {
      if (!parseCount(argv[++i], 1, 100000, &out->stepFrames)) {
        *error = "--step-frames takes a whole number of 1-100000";
        return false;
      }
    } else {
      *error = "unknown argument: " + arg;
      return false;
    }
  }
  if (out->spawn && out->member >= 0) {
    *error = "--spawn and --member exclude each other";
    return false;
  }
  if (!out->spawn && (out->member < 0 || out->fd < 0 || out->peerPort == 0 || out->trace.empty())) {
    *error = "a member needs --member, --fd, --peer-port and --trace (or run --spawn)";
    return false;
  }
  return true;
}

bool nearAsHalf(double a, double b) {
  const double magnitude = std::max(std::fabs(a), std::fabs(b));
  int exponent = 0;
  std::frexp(magnitude, &exponent); // magnitude = m * 2^exponent, m in [0.5, 1)
  const double ulp = std::ldexp(1.0, exponent - 11);
  return std::fabs(a - b) <= std::max(ulp, 0.002);
}

bool compareCoopTraces(const std::vector<std::string>& a, const std::vector<std::string>& b, std::string* error) {
  const std::vector<std::string> ca = checkLines(a), cb = checkLines(b);
  for (size_t i = 0; i < std::max(ca.size(), cb.size()); ++i) {
    if (i >= ca.size() || i >= cb.size()) {
      *error = "member " + std::string(i >= ca.size() ? "0" : "1") + " has no check line for \"" +
               (i >= ca.size() ? cb[i] : ca[i]) + "\"";
      return false;
    }
    const std::vector<std::string> wa = splitWords(ca[i]), wb = splitWords(cb[i]);
    bool same = wa.size() == wb.size();
    for (size_t w = 0; same && w < wa.size(); ++w) {
      double x = 0.0, y = 0.0;
      same = wa[w] == wb[w] || (parseNumber(wa[w], &x) && parseNumber(wb[w], &y) && nearAsHalf(x, y));
    }
    if (!same) {
      *error = "check lines differ: \"" + ca[i] + "\" and \"" + cb[i] + "\"";
      return false;
    }
  }
  return true;
}

namespace {

struct Child {
  pid_t pid = -1;
  int status = 0;
  bool done = false;
};

bool spawnMember(const char* self, int32_t member, int32_t fd, int32_t targetFd, uint16_t peerPort,
                 const std::string& trace, const CoopLoopbackOptions& options, Child* child) {
  const std::string memberText = std::to_string(member), fdText = std::to_string(targetFd),
                    portText = std::to_string(peerPort), lossText = std::to_string(options.lossPercent),
                    seedText = std::to_string(options.seed), framesText = std::to_string(options.stepFrames);
  std::vector<const char*> args = {self,           "--member", memberText.c_str(), "--fd",
                                   fdText.c_str(), "--peer-port", portText.c_str(), "--trace",
                                   trace.c_str(),  "--step-frames", framesText.c_str()};
  if (options.lossPercent > 0) {
    args.insert(args.end(), {"--loss", lossText.c_str(), "--seed", seedText.c_str()});
  }
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The duplicate is the child's own descriptor: close-on-exec is not copied.
  posix_spawn_file_actions_adddup2(&actions, fd, targetFd);
  const int rc = posix_spawn(&child->pid, self, &actions, nullptr, const_cast<char* const*>(args.data()), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    std::fprintf(stderr, "coop_loopback: cannot start member %d: %s\n", member, std::strerror(rc));
    return false;
  }
  return true;
}

// Waits for both children until the limit; kills what still runs then.
bool waitChildren(Child* children, int32_t count) {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(kChildLimitSeconds);
  int32_t left = count;
  while (left > 0 && std::chrono::steady_clock::now() < limit) {
    for (int32_t i = 0; i < count; ++i) {
      Child& c = children[i];
      if (c.done || c.pid <= 0)
        continue;
      if (waitpid(c.pid, &c.status, WNOHANG) == c.pid) {
        c.done = true;
        --left;
      }
    }
    if (left > 0)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  bool inTime = true;
  for (int32_t i = 0; i < count; ++i) {
    Child& c = children[i];
    if (c.done || c.pid <= 0)
      continue;
    std::fprintf(stderr, "coop_loopback: member %d still runs after %d s: killed\n", i, kChildLimitSeconds);
    kill(c.pid, SIGKILL);
    waitpid(c.pid, &c.status, 0);
    c.done = true;
    inTime = false;
  }
  return inTime;
}

bool exitedZero(const Child& c) { return c.pid > 0 && c.done && WIFEXITED(c.status) && WEXITSTATUS(c.status) == 0; }

std::string describeStatus(const Child& c) {
  if (c.pid <= 0)
    return "not started";
  if (WIFEXITED(c.status))
    return "exit " + std::to_string(WEXITSTATUS(c.status));
  if (WIFSIGNALED(c.status))
    return "signal " + std::to_string(WTERMSIG(c.status));
  return "unknown status";
}

} // namespace

int runCoopLoopbackSpawn(const char* self, const CoopLoopbackOptions& options) {
  // Both sockets are bound before anything starts, so no port can be taken in between.
  uint16_t ports[2] = {};
  int32_t fds[2] = {-1, -1};
  for (int32_t m = 0; m < 2; ++m) {
    std::string error;
    fds[m] = Platform::Store::bindLoopbackUdpSocket(0, &ports[m], &error);
    if (fds[m] < 0) {
      std::fprintf(stderr, "coop_loopback: cannot bind a UDP socket: %s\n", error.c_str());
      return 1;
    }
  }
  char dir[] = "/tmp/coop_loopback_XXXXXX";
  if (mkdtemp(dir) == nullptr) {
    std::fprintf(stderr, "coop_loopback: cannot make a trace directory: %s\n", std::strerror(errno));
    return 1;
  }
  const std::string traces[2] = {std::string(dir) + "/member0.trace", std::string(dir) + "/member1.trace"};
  // The children see their socket at a number neither parent socket uses.
  const int32_t targetFd = std::max(fds[0], fds[1]) + 1;
  Child children[2];
  bool started = true;
  for (int32_t m = 0; m < 2 && started; ++m)
    started = spawnMember(self, m, fds[m], targetFd, ports[1 - m], traces[m], options, &children[m]);
  close(fds[0]);
  close(fds[1]);
  const bool inTime = waitChildren(children, 2);

  const std::vector<std::string> lines[2] = {readLines(traces[0]), readLines(traces[1])};
  for (int32_t m = 0; m < 2; ++m) {
    std::printf("---- trace of member %d (%s)\n", m, describeStatus(children[m]).c_str());
    for (const std::string& line : lines[m])
      std::printf("%s\n", line.c_str());
  }
  std::string difference;
  const bool agree = compareCoopTraces(lines[0], lines[1], &difference);
  for (const std::string& path : traces)
    std::remove(path.c_str());
  rmdir(dir);
  const bool ok = started && inTime && exitedZero(children[0]) && exitedZero(children[1]) && agree;
  if (!agree)
    std::printf("traces differ: %s\n", difference.c_str());
  std::printf("%s\n", ok ? "both members done, traces agree" : "coop_loopback failed");
  return ok ? 0 : 1;
}
