#pragma once
// Benchmarks that run their cases in forked processes, each pinned to a core of its own: the cores
// this process may use, the pinning, and the run itself, whose processes send one JSON line a case.
#include <poll.h>
#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace bench {

[[noreturn]] inline void jobsDie(const std::string& msg) {
  std::fprintf(stderr, "%s\n", msg.c_str());
  std::exit(2);
}

inline std::vector<int> allowedCpus() {
  cpu_set_t set;
  CPU_ZERO(&set);
  std::vector<int> out;
  if (sched_getaffinity(0, sizeof set, &set) == 0)
    for (int i = 0; i < CPU_SETSIZE; ++i)
      if (CPU_ISSET(i, &set)) out.push_back(i);
  return out;
}

// The cores given, else the last allowed ones, one a process.
inline std::vector<int> coresFor(std::vector<int> given, int jobs) {
  if (!given.empty()) return given;
  const auto allowed = allowedCpus();
  for (int k = 0; k < jobs && k < static_cast<int>(allowed.size()); ++k)
    given.push_back(allowed[allowed.size() - 1 - static_cast<std::size_t>(k)]);
  return given;
}

inline void pinTo(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  if (sched_setaffinity(0, sizeof set, &set) != 0) jobsDie("cannot pin to cpu " + std::to_string(cpu));
}

// One result line to the parent.
inline void sendLine(int fd, const nlohmann::json& result) {
  const std::string line = result.dump() + "\n";
  for (std::size_t done = 0; done < line.size();) {
    const ssize_t n = write(fd, line.data() + done, line.size() - done);
    if (n <= 0) jobsDie("lost the parent");
    done += static_cast<std::size_t>(n);
  }
}

// Forks `jobs` processes (before anything starts a thread), the k-th pinned to cores[k] when
// `pin`, each running work(k, jobs, fd); every line they send reaches onResult as it comes. Returns
// how many processes failed.
inline int runForked(int jobs, const std::vector<int>& cores, bool pin, const std::function<void(int, int, int)>& work,
                     const std::function<void(nlohmann::json)>& onResult) {
  std::vector<int> fds;
  std::vector<pid_t> pids;
  for (int k = 0; k < jobs; ++k) {
    int p[2];
    if (pipe(p) != 0) jobsDie("pipe");
    const pid_t pid = fork();
    if (pid < 0) jobsDie("fork");
    if (pid == 0) {
      close(p[0]);
      if (pin) pinTo(cores[static_cast<std::size_t>(k)]);
      work(k, jobs, p[1]);
      close(p[1]);
      _exit(0);
    }
    close(p[1]);
    fds.push_back(p[0]);
    pids.push_back(pid);
  }
  std::vector<std::string> partial(fds.size());
  std::vector<bool> open(fds.size(), true);
  for (std::size_t left = fds.size(); left > 0;) {
    std::vector<pollfd> pf;
    std::vector<std::size_t> which;
    for (std::size_t k = 0; k < fds.size(); ++k)
      if (open[k]) {
        pf.push_back({fds[k], POLLIN, 0});
        which.push_back(k);
      }
    if (poll(pf.data(), pf.size(), -1) < 0) jobsDie("poll");
    for (std::size_t j = 0; j < pf.size(); ++j) {
      if (!(pf[j].revents & (POLLIN | POLLHUP))) continue;
      const std::size_t k = which[j];
      char buf[65536];
      const ssize_t n = read(fds[k], buf, sizeof buf);
      if (n <= 0) {
        open[k] = false;
        close(fds[k]);
        --left;
        continue;
      }
      partial[k].append(buf, static_cast<std::size_t>(n));
      for (std::size_t nl; (nl = partial[k].find('\n')) != std::string::npos;) {
        onResult(nlohmann::json::parse(partial[k].substr(0, nl)));
        partial[k].erase(0, nl + 1);
      }
    }
  }
  int failed = 0;
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
  }
  return failed;
}

}  // namespace bench
