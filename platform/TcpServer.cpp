#include "platform/TcpServer.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <asio.hpp>

#include "platform/TcpServerHooks.h"

namespace orvel::platform {
namespace {

using asio::ip::tcp;

constexpr std::size_t kReceiveSize = 32768;
// Receives taken at once while data keeps arriving, before the connection
// goes back to waiting through the reactor, so one busy peer cannot hold a
// pool thread for long.
constexpr int kReceiveBurst = 32;
constexpr int kListenBacklog = 15;
constexpr std::chrono::milliseconds kTerminateLookInterval{250};
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};
// How often a worker looks for connections past their read time-out: a
// tenth of the time-out, at most a second, so a silent peer is closed at
// most that much late.
constexpr std::chrono::milliseconds kLongestDeadlineLook{1000};

SocketError BindError(const std::error_code& error) {
  if (hooks::IsAddressInUse(error)) {
    return SocketError(error.value(), "Could not bind socket. Address and port are already in use.");
  }
  return SocketError(error.value(), "Socket Error # " + std::to_string(error.value()) + "\r\n" + error.message());
}

class Connection;

using hooks::kNoSocket;
using hooks::NativeSocket;

// A listening socket.
struct Listener {
  Listener(asio::io_context& context, std::uint16_t listenPort) : acceptor(context), port(listenPort) {}
  tcp::acceptor acceptor;
  const std::uint16_t port;
};

}  // namespace

// One pool thread with an event loop of its own. A port's listening socket
// and every connection accepted on it stay on one worker, so a connection is
// accepted, read and ended on one thread, without a wake-up of another
// thread on its way; ports are spread over the workers. With its one
// thread, the worker's event loop serialises everything done to its
// connections: requests from other threads are posted to it.
struct Worker {
  // Declared before everything that holds sockets or timers: destroyed last.
  asio::io_context context{1};
  asio::executor_work_guard<asio::io_context::executor_type> work{context.get_executor()};
  // The listening sockets are used under this lock, also by the thread that
  // stops accepting: that one must not wait for a worker busy with a
  // connection.
  std::mutex acceptLock;
  std::vector<std::shared_ptr<Listener>> listeners;
  bool accepting = false;
  std::vector<Connection*> freeConnections;  // under the server's mutex
  // The worker's open connections and the one timer that looks for those
  // past their read time-out, rather than a timer per connection that
  // would be set and cancelled for every connection. Worker thread only.
  std::vector<Connection*> open;
  asio::steady_timer deadlineLook{context};
  bool lookingForDeadlines = false;
  // The bytes of a receive are executed at once on the worker's one
  // thread, so its connections share this buffer.
  const std::unique_ptr<char[]> receiveBuffer = std::make_unique<char[]>(kReceiveSize);
  std::thread thread;
};

struct TcpServer::Impl {
  Impl(TcpServerHandlers serverHandlers, unsigned threads);
  ~Impl();

  void StartAccepting(Worker& worker, const std::shared_ptr<Listener>& listener);
  void AcceptWaiting(Worker& worker, const std::shared_ptr<Listener>& listener);
  void AcceptThroughLoop(Worker& worker, const std::shared_ptr<Listener>& listener);
  void Serve(Worker& worker, const Listener& listener, NativeSocket peer, tcp::socket watched,
             const tcp::endpoint& remote);
  void RetryAcceptLater(Worker& worker, const std::shared_ptr<Listener>& listener);
  void StopAccepting();
  void WatchDeadlines(Worker& worker, Connection* connection);
  void LookForDeadlines(Worker& worker);
  void ReleaseConnection(Worker& worker, Connection* connection);
  std::chrono::milliseconds DeadlineLookInterval() const;

  TcpServerHandlers handlers;
  std::vector<std::unique_ptr<Worker>> workers;
  std::atomic<std::int64_t> readTimeoutMs{60000};
  bool active = false;

  mutable std::mutex mutex;  // guards the connection lists
  std::condition_variable connectionsChanged;
  std::vector<std::unique_ptr<Connection>> allConnections;
  std::vector<Connection*> openConnections;
};

namespace {

// One connection's state lives on its worker's thread; only Connected and
// the serial number are read from other threads. A serial number tells
// requests meant for an earlier use of the pooled object from those for the
// current one. A short connection is often read to its end as soon as it is
// accepted, so its socket is handed to the event loop only when it has to
// wait for bytes: until then it is served on the socket alone, which saves
// the loop's registration and removal of it.
class Connection final : public TcpConnection {
 public:
  Connection(TcpServer::Impl& server, Worker& worker) : server_(server), worker_(worker), socket_(worker.context) {}

  // Serves a connection just accepted; on its worker's thread. Requests
  // made from here on are meant for the new use.
  // The socket is peer, unknown to the event loop, or else watched, already
  // known to it.
  void Start(NativeSocket peer, tcp::socket watched, const tcp::endpoint& remote, std::uint16_t localPort) {
    ++serial_;
    SetOwnerContext(nullptr);
    unwatched_ = peer;
    if (watched.is_open()) socket_ = std::move(watched);
    begin_ = end_ = 0;
    finished_ = false;
    terminate_ = false;
    timedOut_ = false;
    reading_ = false;
    localPort_ = localPort;
    peerAddress_ = remote.address().to_string();
    peerPort_ = remote.port();
    addressesKnown_ = true;
    connected_ = true;
    server_.WatchDeadlines(worker_, this);
    Begin();
  }

  bool Connected() const override { return connected_; }
  std::string_view Buffered() const override { return {buffer_ + begin_, end_ - begin_}; }
  void Consume(std::size_t count) override { begin_ += std::min(count, end_ - begin_); }

  std::string PeerAddress() const override {
    RequireAddresses();
    return peerAddress_;
  }
  std::uint16_t PeerPort() const override {
    RequireAddresses();
    return peerPort_;
  }
  std::uint16_t LocalPort() const override {
    RequireAddresses();
    return localPort_;
  }
  bool ReadTimedOut() const override { return timedOut_; }

  // From the worker's own thread these act at once, as the handler that
  // asks expects; from any other thread they are posted to it.
  void Disconnect() override {
    asio::dispatch(worker_.context, [this, serial = serial_.load()] {
      if (serial != serial_ || finished_) return;
      connected_ = false;
      addressesKnown_ = false;
      CloseSocket(false);
    });
  }

  void Reset() override {
    asio::dispatch(worker_.context, [this, serial = serial_.load()] {
      if (serial != serial_ || finished_) return;
      connected_ = false;
      addressesKnown_ = false;
      CloseSocket(true);
    });
  }

  void Terminate() override {
    asio::dispatch(worker_.context, [this, serial = serial_.load()] {
      if (serial != serial_ || finished_) return;
      terminate_ = true;
      std::error_code ignored;
      socket_.cancel(ignored);
    });
  }

  // Ends the wait of a connection that has been silent past its read
  // time-out; the worker's deadline look calls it on the worker's thread.
  void CheckDeadline(std::chrono::steady_clock::time_point now) {
    if (!reading_ || now < deadline_) return;
    timedOut_ = true;
    std::error_code ignored;
    socket_.cancel(ignored);
  }

  // Where the connection sits in its worker's list of open ones.
  std::size_t openIndex = 0;

 private:
  void RequireAddresses() const {
    if (!addressesKnown_) throw std::runtime_error("Not connected.");
  }

  // With reset, a lingering time of zero makes the close send a reset and
  // drop what the peer sent and nobody read.
  void CloseSocket(bool reset) {
    if (unwatched_ != kNoSocket) {
      hooks::CloseSocket(std::exchange(unwatched_, kNoSocket), reset);
      return;
    }
    std::error_code ignored;
    if (reset) socket_.set_option(asio::socket_base::linger(true, 0), ignored);
    socket_.close(ignored);
  }

  NativeSocket Handle() {
    if (unwatched_ != kNoSocket) return unwatched_;
    return socket_.native_handle();
  }

  // Hands the failure of the handler just left to the server's report.
  void ReportFailure(TcpEvent event) {
    if (!server_.handlers.OnException) return;
    std::string message = "unknown failure";
    try {
      throw;
    } catch (const std::exception& e) {
      message = e.what();
    } catch (...) {
    }
    server_.handlers.OnException(*this, event, localPort_, message);
  }

  void Begin() {
    try {
      server_.handlers.OnConnect(*this);
    } catch (...) {
      ReportFailure(TcpEvent::Connect);
      resetOnClose_ = true;
      Finish();
      return;
    }
    if (!connected_ || terminate_) {
      EndConnection();
      return;
    }
    ReceiveNext();
  }

  // Takes what has already arrived at once, without a round through the
  // reactor, then waits for more up to the read time-out.
  void ReceiveNext() {
    for (int burst = 0; burst < kReceiveBurst; ++burst) {
      begin_ = end_ = 0;
      std::error_code error;
      char* const receiveBuffer = worker_.receiveBuffer.get();
      buffer_ = receiveBuffer;
      const std::size_t count = hooks::ReceiveSome(Handle(), receiveBuffer, kReceiveSize, error);
      if (error == asio::error::would_block || error == asio::error::try_again) break;
      if (error) {
        EndConnection();
        return;
      }
      end_ = count;
      if (!ExecuteBuffered()) return;
    }
    WaitForData();
  }

  // Waits for the socket to become readable rather than for a receive into
  // a buffer of the connection's own: an idle connection then holds no
  // receive buffer, and the bytes are taken by ReceiveNext.
  void WaitForData() {
    begin_ = end_ = 0;
    if (unwatched_ != kNoSocket) {
      std::error_code error;
      socket_.assign(tcp::v4(), unwatched_, error);
      if (error) {
        EndConnection();
        return;
      }
      unwatched_ = kNoSocket;
    }
    reading_ = true;
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(server_.readTimeoutMs.load());
    socket_.async_wait(tcp::socket::wait_read, [this](const std::error_code& error) { OnReadable(error); });
  }

  // A peer's orderly close or reset shows in the receive that follows; the
  // read time-out, Disconnect and Terminate end the wait with an error, and
  // so the connection.
  void OnReadable(const std::error_code& error) {
    reading_ = false;
    if (error) {
      EndConnection();
      return;
    }
    timedOut_ = false;  // the data came before the time-out's cancel could act
    ReceiveNext();
  }

  // Hands the received bytes to the execute handler; false when the
  // connection has ended.
  bool ExecuteBuffered() {
    while (begin_ < end_ && connected_ && !terminate_) {
      const std::size_t before = begin_;
      try {
        server_.handlers.OnExecute(*this);
      } catch (...) {
        // What was received may not have been recorded: the reset tells the
        // sender so.
        ReportFailure(TcpEvent::Execute);
        resetOnClose_ = true;
        EndConnection();
        return false;
      }
      // A handler that takes nothing would be called forever.
      if (begin_ == before) break;
    }
    if (begin_ < end_ || !connected_ || terminate_) {
      EndConnection();
      return false;
    }
    return true;
  }

  void EndConnection() {
    finished_ = true;
    reading_ = false;
    try {
      server_.handlers.OnDisconnect(*this);
    } catch (...) {
      // A failing disconnect handler ends only its own connection, which is
      // ending anyway.
      ReportFailure(TcpEvent::Disconnect);
    }
    Finish();
  }

  void Finish() {
    finished_ = true;
    reading_ = false;
    connected_ = false;
    addressesKnown_ = false;
    CloseSocket(std::exchange(resetOnClose_, false));
    server_.ReleaseConnection(worker_, this);
  }

  TcpServer::Impl& server_;
  Worker& worker_;
  // The socket while the event loop does not know it; then socket_ holds it.
  NativeSocket unwatched_ = kNoSocket;
  tcp::socket socket_;
  // The receiving thread's buffer, holding the bytes of the receive being
  // executed; only valid within that one handler.
  const char* buffer_ = nullptr;
  std::size_t begin_ = 0;
  std::size_t end_ = 0;
  std::atomic<std::uint64_t> serial_{0};
  std::atomic<bool> connected_{false};
  // Cleared by Disconnect while the idle reaction may be reading it.
  std::atomic<bool> addressesKnown_{false};
  bool finished_ = true;
  bool terminate_ = false;
  bool timedOut_ = false;
  bool reading_ = false;
  bool resetOnClose_ = false;  // a handler failed: the peer's bytes may not have been recorded
  std::chrono::steady_clock::time_point deadline_;
  std::string peerAddress_;
  std::uint16_t peerPort_ = 0;
  std::uint16_t localPort_ = 0;
};

}  // namespace

TcpServer::Impl::Impl(TcpServerHandlers serverHandlers, unsigned threads) : handlers(std::move(serverHandlers)) {
  if (threads == 0) threads = std::max(1U, std::thread::hardware_concurrency());
  for (unsigned i = 0; i < threads; ++i) workers.push_back(std::make_unique<Worker>());
  hooks::StartPoolThreads([this] {
    for (auto& worker : workers) worker->thread = std::thread([&context = worker->context] { context.run(); });
  });
}

TcpServer::Impl::~Impl() {
  for (auto& worker : workers) {
    worker->work.reset();
    worker->context.stop();
  }
  for (auto& worker : workers) worker->thread.join();
  for (auto& worker : workers) worker->listeners.clear();
  allConnections.clear();
}

// The listening socket is watched for connections and accepted from
// directly: the loop's own accept would first try once and find nothing
// after every connection, and hand each accepted socket to the loop. Each
// wait asks the system afresh whether a connection is waiting, so one
// connection is taken per wake-up and the rest wait their turn behind the
// worker's other work; trying for more after each would cost a short
// connection's port a failed accept.
void TcpServer::Impl::StartAccepting(Worker& worker, const std::shared_ptr<Listener>& listener) {
  if (!hooks::AcceptsAfterWaiting()) {
    AcceptThroughLoop(worker, listener);
    return;
  }
  const std::lock_guard lock(worker.acceptLock);
  if (!worker.accepting || !listener->acceptor.is_open()) return;
  listener->acceptor.async_wait(tcp::acceptor::wait_read, [this, &worker, listener](const std::error_code& error) {
    if (error) {
      RetryAcceptLater(worker, listener);
    } else {
      AcceptWaiting(worker, listener);
    }
  });
}

void TcpServer::Impl::AcceptWaiting(Worker& worker, const std::shared_ptr<Listener>& listener) {
  tcp::endpoint remote;
  std::error_code error;
  NativeSocket peer = kNoSocket;
  {
    const std::lock_guard lock(worker.acceptLock);
    if (!worker.accepting || !listener->acceptor.is_open()) return;
    peer = hooks::AcceptPeer(listener->acceptor, remote, error);
  }
  // A peer gone before it was taken, or a wake-up with none waiting: wait
  // again.
  if (error && error != asio::error::connection_aborted && error != asio::error::would_block &&
      error != asio::error::try_again) {
    RetryAcceptLater(worker, listener);
    return;
  }
  StartAccepting(worker, listener);
  if (!error) Serve(worker, *listener, peer, tcp::socket(worker.context), remote);
}

void TcpServer::Impl::AcceptThroughLoop(Worker& worker, const std::shared_ptr<Listener>& listener) {
  const std::lock_guard lock(worker.acceptLock);
  if (!worker.accepting || !listener->acceptor.is_open()) return;
  auto remote = std::make_shared<tcp::endpoint>();
  listener->acceptor.async_accept(
      worker.context, *remote, [this, &worker, listener, remote](const std::error_code& error, tcp::socket peer) {
        if (error) {
          RetryAcceptLater(worker, listener);
          return;
        }
        StartAccepting(worker, listener);
        std::error_code ignored;
        peer.non_blocking(true, ignored);
        Serve(worker, *listener, kNoSocket, std::move(peer), *remote);
      });
}

void TcpServer::Impl::Serve(Worker& worker, const Listener& listener, NativeSocket peer, tcp::socket watched,
                            const tcp::endpoint& remote) {
  Connection* connection = nullptr;
  {
    // A peer accepted while the listener stops is closed unserved; one
    // registered before is among those the stop disconnects.
    const std::lock_guard stillAccepting(worker.acceptLock);
    if (!worker.accepting || !listener.acceptor.is_open()) {
      if (peer != kNoSocket) hooks::CloseSocket(peer, false);
      return;
    }
    const std::lock_guard lock(mutex);
    if (worker.freeConnections.empty()) {
      allConnections.push_back(std::make_unique<Connection>(*this, worker));
      connection = allConnections.back().get();
    } else {
      connection = worker.freeConnections.back();
      worker.freeConnections.pop_back();
    }
    openConnections.push_back(connection);
  }
  connection->Start(peer, std::move(watched), remote, listener.port);
}

// Failures such as running out of descriptors would repeat at once; the
// listener tries again a little later and reports nothing.
void TcpServer::Impl::RetryAcceptLater(Worker& worker, const std::shared_ptr<Listener>& listener) {
  {
    const std::lock_guard lock(worker.acceptLock);
    if (!worker.accepting || !listener->acceptor.is_open()) return;
  }
  auto timer = std::make_shared<asio::steady_timer>(worker.context, kAcceptRetryDelay);
  timer->async_wait([this, &worker, timer, listener](const std::error_code&) { StartAccepting(worker, listener); });
}

void TcpServer::Impl::StopAccepting() {
  for (auto& worker : workers) {
    const std::lock_guard lock(worker->acceptLock);
    worker->accepting = false;
    for (auto& listener : worker->listeners) {
      std::error_code ignored;
      listener->acceptor.close(ignored);
    }
    worker->listeners.clear();
  }
}

std::chrono::milliseconds TcpServer::Impl::DeadlineLookInterval() const {
  return std::clamp(std::chrono::milliseconds(readTimeoutMs.load() / 10), std::chrono::milliseconds(1),
                    kLongestDeadlineLook);
}

void TcpServer::Impl::WatchDeadlines(Worker& worker, Connection* connection) {
  connection->openIndex = worker.open.size();
  worker.open.push_back(connection);
  if (worker.lookingForDeadlines) return;
  worker.lookingForDeadlines = true;
  worker.deadlineLook.expires_after(DeadlineLookInterval());
  worker.deadlineLook.async_wait([this, &worker](const std::error_code&) { LookForDeadlines(worker); });
}

// Keeps looking while the worker has open connections; the next connection
// starts it again.
void TcpServer::Impl::LookForDeadlines(Worker& worker) {
  const auto now = std::chrono::steady_clock::now();
  for (Connection* connection : worker.open) connection->CheckDeadline(now);
  if (worker.open.empty()) {
    worker.lookingForDeadlines = false;
    return;
  }
  worker.deadlineLook.expires_after(DeadlineLookInterval());
  worker.deadlineLook.async_wait([this, &worker](const std::error_code&) { LookForDeadlines(worker); });
}

void TcpServer::Impl::ReleaseConnection(Worker& worker, Connection* connection) {
  Connection* const moved = worker.open.back();
  moved->openIndex = connection->openIndex;
  worker.open[moved->openIndex] = moved;
  worker.open.pop_back();
  const std::lock_guard lock(mutex);
  std::erase(openConnections, connection);
  worker.freeConnections.push_back(connection);
  connectionsChanged.notify_all();
}

TcpServer::TcpServer(TcpServerHandlers handlers, unsigned threads)
    : impl_(std::make_unique<Impl>(std::move(handlers), threads)) {}

TcpServer::~TcpServer() {
  try {
    Deactivate();
  } catch (const std::exception&) {
    // Connections still busy after the wait are cut off when the pool stops.
  }
}

void TcpServer::Activate() {
  if (impl_->active) return;
  const std::vector<std::uint16_t> ports = Bindings.empty() ? std::vector<std::uint16_t>{DefaultPort} : Bindings;
  hooks::EnsureDescriptorsFor(ports.size());
  impl_->readTimeoutMs = ReadTimeout.count();

  // Each worker gets every n-th port: a range's neighbours, which busy
  // peers often use side by side, land on different threads.
  const auto& workers = impl_->workers;
  std::vector<std::vector<std::shared_ptr<Listener>>> opened(workers.size());
  for (std::size_t i = 0; i < ports.size(); ++i) {
    Worker& worker = *workers[i % workers.size()];
    auto listener = std::make_shared<Listener>(worker.context, ports[i]);
    tcp::acceptor& acceptor = listener->acceptor;
    std::error_code error;
    acceptor.open(tcp::v4(), error);
    if (!error) hooks::SetListenAddressOptions(acceptor, error);
    if (!error) acceptor.bind(tcp::endpoint(asio::ip::address_v4(ListenAddress), ports[i]), error);
    if (!error) acceptor.listen(kListenBacklog, error);
    if (!error) acceptor.non_blocking(true, error);
    if (error) throw BindError(error);  // the sockets opened so far close with `opened`
    opened[i % workers.size()].push_back(std::move(listener));
  }

  for (std::size_t w = 0; w < workers.size(); ++w) {
    Worker& worker = *workers[w];
    {
      const std::lock_guard lock(worker.acceptLock);
      worker.listeners = opened[w];
      worker.accepting = true;
    }
    for (const auto& listener : opened[w]) impl_->StartAccepting(worker, listener);
  }
  impl_->active = true;
}

void TcpServer::Deactivate() {
  if (!impl_->active) return;
  impl_->StopAccepting();
  std::unique_lock lock(impl_->mutex);
  for (auto* connection : impl_->openConnections) connection->Disconnect();
  for (auto waited = std::chrono::milliseconds(0); !impl_->openConnections.empty() && waited < TerminateWaitTime;
       waited += kTerminateLookInterval) {
    impl_->connectionsChanged.wait_for(lock, kTerminateLookInterval, [&] { return impl_->openConnections.empty(); });
  }
  if (!impl_->openConnections.empty()) throw std::runtime_error("Terminate Thread Timeout");
  impl_->active = false;
}

bool TcpServer::Active() const { return impl_->active; }

std::size_t TcpServer::ConnectionCount() const {
  const std::lock_guard lock(impl_->mutex);
  return impl_->openConnections.size();
}

unsigned TcpServer::ThreadCount() const { return static_cast<unsigned>(impl_->workers.size()); }

}  // namespace orvel::platform
