#include "support/pulse_server.h"

#include <fcntl.h>
#include <glib/gstdio.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

namespace td::test {

namespace {

// Whether something listens on the unix socket at `path`.
bool answers(const std::string& path) {
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return false;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strncpy(addr.sun_path, path.c_str(), sizeof(addr.sun_path) - 1);
  const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0;
  close(fd);
  return ok;
}

std::string contents(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

PulseServer::PulseServer(bool microphone) {
  g_autofree char* program = g_find_program_in_path("pulseaudio");
  if (program == nullptr) {
    why_ = "pulseaudio is not installed (scripts/setup installs it)";
    return;
  }
  g_autofree char* d = g_dir_make_tmp("td-pulse-XXXXXX", nullptr);
  dir_ = d;
  fifo_ = dir_ + "/mic.fifo";
  socket_ = dir_ + "/native";
  for (const char* sub : {"/home", "/run", "/state"}) g_mkdir_with_parents((dir_ + sub).c_str(), 0700);
  {
    std::ofstream config(dir_ + "/server.pa");
    if (microphone) {
      config << "load-module module-null-sink sink_name=td_null\n"
             << "load-module module-pipe-source source_name=td_mic file=" << fifo_
             << " format=s16le rate=16000 channels=1\n"
             << "set-default-source td_mic\n";
    }
    // Last: once the socket answers, everything above is loaded.
    config << "load-module module-native-protocol-unix socket=" << socket_ << " auth-anonymous=1\n";
  }
  GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_STDOUT_SILENCE);
  g_subprocess_launcher_set_stderr_file_path(launcher, (dir_ + "/server.log").c_str());
  // A home and runtime folder of its own; root is allowed (with a warning) outside system mode.
  g_subprocess_launcher_setenv(launcher, "HOME", (dir_ + "/home").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_CONFIG_HOME", (dir_ + "/home").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "XDG_RUNTIME_DIR", (dir_ + "/run").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "PULSE_RUNTIME_PATH", (dir_ + "/run").c_str(), TRUE);
  g_subprocess_launcher_setenv(launcher, "PULSE_STATE_PATH", (dir_ + "/state").c_str(), TRUE);
  // No session bus, not even one found through the display: every server takes the bus name
  // org.PulseAudio1 there, and one started while another test program's holds it exits at once.
  g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + dir_ + "/no-bus").c_str(), TRUE);
  g_subprocess_launcher_unsetenv(launcher, "DISPLAY");
  g_subprocess_launcher_unsetenv(launcher, "PULSE_SERVER");
  const std::string config = dir_ + "/server.pa";
  GError* error = nullptr;
  process_ = g_subprocess_launcher_spawn(launcher, &error, program, "-n", "-F", config.c_str(), "--daemonize=no",
                                         "--use-pid-file=no", "--exit-idle-time=-1", "--disallow-exit", "--realtime=no",
                                         "--high-priority=no", "--log-target=stderr", nullptr);
  g_object_unref(launcher);
  if (process_ == nullptr) {
    why_ = std::string("pulseaudio cannot be started: ") + error->message;
    g_clear_error(&error);
    return;
  }
  // Until it answers or ends; the bound only keeps a broken machine from hanging the test.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!answers(socket_)) {
    if (g_subprocess_get_identifier(process_) == nullptr || std::chrono::steady_clock::now() > deadline) {
      why_ = "pulseaudio did not answer: " + contents(dir_ + "/server.log");
      kill();
      return;
    }
    g_usleep(20'000);
  }
  if (const char* old = g_getenv("PULSE_SERVER")) previous_ = old;
  g_setenv("PULSE_SERVER", ("unix:" + socket_).c_str(), TRUE);
}

void PulseServer::kill() {
  if (process_ == nullptr) return;
  g_subprocess_force_exit(process_);
  g_subprocess_wait(process_, nullptr, nullptr);
  g_clear_object(&process_);
}

PulseServer::~PulseServer() {
  kill();
  if (why_.empty() && !dir_.empty()) {
    if (previous_)
      g_setenv("PULSE_SERVER", previous_->c_str(), TRUE);
    else
      g_unsetenv("PULSE_SERVER");
  }
  if (!dir_.empty()) {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

PipeFeeder::PipeFeeder(const std::string& fifo) {
  // A write into a FIFO whose reader went away must fail, not end the test program.
  signal(SIGPIPE, SIG_IGN);
  fifo_ = fifo;
  thread_ = std::thread(&PipeFeeder::run, this, fifo);
}

PipeFeeder::~PipeFeeder() {
  stop_ = true;
  // A write blocked on a full FIFO that nobody reads returns once this side takes some of it.
  const int fd = open(fifo_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  char scrap[4096];
  while (!done_) {
    if (fd < 0 || read(fd, scrap, sizeof scrap) <= 0) g_usleep(1000);
  }
  if (fd >= 0) close(fd);
  thread_.join();
}

double PipeFeeder::behind() const {
  const double due = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
  return due - static_cast<double>(written_) / 16000;
}

void PipeFeeder::run(std::string fifo) {
  // The server holds the FIFO open for reading, so this open does not wait.
  const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
  std::vector<std::uint8_t> chunk(3200);
  std::uint64_t next = 0;  // the ramp's next sample
  auto due = started_;
  while (fd >= 0 && !stop_) {
    std::this_thread::sleep_until(due);
    due += std::chrono::milliseconds(100);
    for (std::size_t i = 0; i < chunk.size(); i += 2, ++next) {
      chunk[i] = static_cast<std::uint8_t>(next & 0xFF);
      chunk[i + 1] = static_cast<std::uint8_t>((next >> 8) & 0xFF);
    }
    // Whole: at most PIPE_BUF bytes go in at once. Blocks while the FIFO is full.
    if (write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size())) break;  // the server is gone
    written_ += chunk.size() / 2;
  }
  if (fd >= 0) close(fd);
  done_ = true;
}

}  // namespace td::test
