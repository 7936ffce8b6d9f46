#pragma once

// An HTTP server on 127.0.0.1 for tests: runs on a thread of its own on a free
// port; routes are plain cpp-httplib handlers.

#include <httplib.h>

#include <atomic>
#include <string>
#include <thread>

namespace kestrine::test {

class TestHttpServer {
public:
    TestHttpServer();
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    httplib::Server& routes() { return server_; } // register before start()
    void start();
    void stop();
    int port() const { return port_; }
    std::string baseUrl() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // A GET route that answers `body` once `release` is set, or after two seconds:
    // a load that is still running while the test acts.
    void serveWhenReleased(const std::string& path, const std::atomic<bool>& release, const std::string& body);

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
};

// A port on 127.0.0.1 on which nothing listens (bound, then closed).
int ClosedPort();

} // namespace kestrine::test
