#include "alignment/inference.h"

#include <gio/gio.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "alignment/model_store.h"
#include "core/completer.h"
#include "core/errors.h"
#include "core/json.h"

namespace td {

namespace {

// The worker threads of one Inference. Every started worker counts as live until its entry function
// (and with it the runner and its ONNX Runtime objects) is gone, whoever launched it; the threads
// of the default launch are also joined. Shared with the entries, which may outlive the Inference.
struct WorkerThreads {
  std::mutex m;
  std::condition_variable cv;
  int live = 0;
  struct Owned {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  std::vector<Owned> owned;

  // Held by an entry function: released when it has run, or when it is dropped without running.
  struct Live {
    std::shared_ptr<WorkerThreads> threads;
    ~Live() {
      {
        std::lock_guard lock(threads->m);
        --threads->live;
      }
      threads->cv.notify_all();
    }
  };
  static std::shared_ptr<Live> enter(const std::shared_ptr<WorkerThreads>& t) {
    std::lock_guard lock(t->m);
    ++t->live;
    return std::shared_ptr<Live>(new Live{t});
  }

  void start(std::function<void()> entry) {
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([entry = std::move(entry), ended]() mutable {
      entry();
      entry = nullptr;
      ended->store(true);
    });
    std::lock_guard lock(m);
    // Threads of retired workers that have ended are joined as new ones start.
    std::erase_if(owned, [](Owned& o) {
      if (!o.ended->load()) return false;
      o.thread.join();
      return true;
    });
    owned.push_back(Owned{std::move(thread), std::move(ended)});
  }

  // Waits until no worker runs any more and every owned thread is joined.
  void joinAll() {
    std::vector<Owned> threads;
    {
      std::unique_lock lock(m);
      cv.wait(lock, [&] { return live == 0; });
      threads.swap(owned);
    }
    for (auto& o : threads) o.thread.join();
  }
};

// Where a worker's request port lands the moment it is announced, on the worker's own thread: a
// worker retired before its announcement reached the UI thread is told at once, so a shutdown that
// blocks the UI thread waiting for it never waits on a port nobody closes.
struct PortSlot {
  std::mutex m;
  std::shared_ptr<RequestPort> port;
  bool closed = false;

  void set(const std::shared_ptr<RequestPort>& p) {
    std::lock_guard lock(m);
    if (closed)
      p->close();
    else
      port = p;
  }
  void close() {
    std::shared_ptr<RequestPort> p;
    {
      std::lock_guard lock(m);
      closed = true;
      p = std::exchange(port, nullptr);
    }
    if (p) p->close();
  }
};

}  // namespace

struct Inference::State : std::enable_shared_from_this<Inference::State> {
  Options options;
  std::shared_ptr<WorkerThreads> threads = std::make_shared<WorkerThreads>();
  std::shared_ptr<PortSlot> slot;  // the live worker's
  bool shutDown = false;
  std::shared_ptr<RequestPort> port;        // set once the worker has announced itself
  std::optional<Completer<void>> starting;  // the current start; cleared by a failure
  unsigned worker = 0;                      // generation of the live worker, 0 for none
  unsigned generations = 0;
  std::map<std::int64_t, Completer<Res>> pending;
  std::int64_t nextId = 0;
  int started = 0;
  std::optional<std::string> loadedPath;

  void fail(const std::string& message) {
    if (slot) slot->close();
    slot.reset();
    if (port) port->close();
    port.reset();
    worker = 0;
    if (loadedPath) {
      loadedPath.reset();
      ModelStore::setLoadedModel(std::nullopt);
    }
    if (auto s = std::exchange(starting, std::nullopt); s && !s->isCompleted()) s->completeError(StateError(message));
    auto waiting = std::exchange(pending, {});
    for (auto& [id, c] : waiting) c.completeError(StateError(message));
  }

  void onAnnounce(unsigned gen, std::shared_ptr<RequestPort> p) {
    if (gen != worker || port) {
      p->close();  // a retired worker announcing late: let it end
      return;
    }
    port = std::move(p);
    if (starting) starting->complete();
  }

  void onReply(unsigned gen, Res res) {
    if (gen != worker) return;
    auto it = pending.find(res.reqId);
    if (it == pending.end()) return;  // timed out or failed already
    auto c = it->second;
    pending.erase(it);
    if (res.error)
      c.completeError(StateError(*res.error));
    else
      c.complete(std::move(res));
  }

  void onError(unsigned gen, const std::string& report) {
    if (gen == worker) fail("isolate ORT galat: " + report);
  }

  void onExit(unsigned gen) {
    if (gen == worker) fail("isolate ORT berhenti");
  }

  WorkerPorts portsFor(unsigned gen, std::shared_ptr<PortSlot> portSlot) {
    std::weak_ptr<State> weak = weak_from_this();
    WorkerPorts p;
    p.announce = [weak, gen, portSlot](std::shared_ptr<RequestPort> port) {
      portSlot->set(port);
      postToMain([weak, gen, port = std::move(port)]() mutable {
        if (auto s = weak.lock())
          s->onAnnounce(gen, std::move(port));
        else
          port->close();
      });
    };
    p.reply = [weak, gen](Res res) {
      postToMain([weak, gen, res = std::move(res)]() mutable {
        if (auto s = weak.lock()) s->onReply(gen, std::move(res));
      });
    };
    p.error = [weak, gen](std::string report) {
      postToMain([weak, gen, report = std::move(report)] {
        if (auto s = weak.lock()) s->onError(gen, report);
      });
    };
    p.exit = [weak, gen] {
      postToMain([weak, gen] {
        if (auto s = weak.lock()) s->onExit(gen);
      });
    };
    return p;
  }
};

namespace {

template <typename T>
Task<T> awaitFuture(Future<T> f) {
  if constexpr (std::is_void_v<T>) {
    co_await f;
  } else {
    co_return co_await f;
  }
}

Task<void> ensure(std::shared_ptr<Inference::State> s) {
  if (s->shutDown) throw StateError("isolate ORT berhenti");
  if (s->port) co_return;
  if (s->starting) {
    co_await awaitFuture(s->starting->future());
    co_return;
  }
  Completer<void> starting;
  s->starting = starting;
  const unsigned gen = ++s->generations;
  s->worker = gen;
  s->slot = std::make_shared<PortSlot>();
  WorkerPorts ports = s->portsFor(gen, s->slot);
  try {
    auto factory = s->options.makeRunner;
    auto live = WorkerThreads::enter(s->threads);
    s->options.launch([ports = std::move(ports), factory = std::move(factory), live = std::move(live)] {
      runWorker(ports, factory);
    });
  } catch (const std::exception& e) {
    const std::string message = std::string("isolate ORT gagal dijalankan: ") + e.what();
    s->fail(message);
    throw StateError(message);
  }
  ++s->started;
  try {
    co_await withTimeout(awaitFuture(starting.future()), Inference::startLimit);
  } catch (const TimeoutException&) {
    const std::string message = "isolate ORT tak merespons saat mulai";
    // Only this start's worker, not one a failure has replaced meanwhile.
    if (s->worker == gen) s->fail(message);
    throw StateError(message);
  }
}

}  // namespace

Inference& Inference::i() {
  // Never destroyed: its worker is ended by the application's shutdown, not by static destruction.
  static Inference* instance = new Inference();
  static bool hooked = false;
  if (!hooked) {
    if (GApplication* app = g_application_get_default()) {
      hooked = true;
      g_signal_connect(app, "shutdown", G_CALLBACK(+[](GApplication*, gpointer) { Inference::i().shutdown(); }),
                       nullptr);
    }
  }
  return *instance;
}

Inference::Inference(Options options) : s_(std::make_shared<State>()) {
  s_->options = std::move(options);
  if (!s_->options.launch)
    s_->options.launch = [threads = s_->threads](std::function<void()> entry) { threads->start(std::move(entry)); };
}

Inference::~Inference() { shutdown(); }

void Inference::shutdown() {
  s_->shutDown = true;
  s_->fail("isolate ORT berhenti");
  s_->threads->joinAll();
}

Task<std::optional<CtcChunk>> Inference::call(std::string op, ReqArg arg, Millis limit) {
  auto s = s_;
  co_await ensure(s);
  if (!s->port) throw StateError("isolate ORT berhenti");
  const std::int64_t id = s->nextId++;
  Completer<Res> done;
  s->pending.emplace(id, done);
  s->port->send(Req{id, op, std::move(arg)});
  try {
    Res res = co_await withTimeout(awaitFuture(done.future()), limit);
    co_return std::move(res.result);
  } catch (const TimeoutException&) {
    const std::string message = "mesin baca tak menjawab (op=" + op + ", batas " + json::intText(limit.count() / 1000) +
                                "s)";
    // Completed here so that nothing keeps waiting on it; a late reply finds no id and is dropped.
    if (auto it = s->pending.find(id); it != s->pending.end()) {
      auto c = it->second;
      s->pending.erase(it);
      c.completeError(StateError(message));
    }
    throw StateError(message);
  }
}

Task<void> Inference::load(std::string modelPath) {
  auto s = s_;
  (void)co_await call("load", modelPath, loadLimit);
  // The reply came from the live worker: its session is from the first path it loaded.
  if (!s->loadedPath) {
    s->loadedPath = modelPath;
    ModelStore::setLoadedModel(modelPath);
  }
}

Task<void> Inference::reset() { (void)co_await call("reset", std::monostate{}, resetLimit); }

Task<std::optional<CtcChunk>> Inference::feed(std::vector<std::uint8_t> pcm) {
  co_return co_await call("feed", std::move(pcm), feedLimit);
}

void Inference::resetForTests() { s_->fail("isolate ORT berhenti"); }

bool Inference::running() const { return s_->port != nullptr; }
int Inference::workersStarted() const { return s_->started; }
std::size_t Inference::pendingCount() const { return s_->pending.size(); }
std::int64_t Inference::nextId() const { return s_->nextId; }
std::optional<std::string> Inference::loadedModel() const { return s_->loadedPath; }

}  // namespace td
