/*
 * Runs an HTTP server on the loopback interface that gives one fixed answer and counts requests,
 * and reads the layout text and files a scene needs. The constructor leaves the port bound and a
 * thread serving it; the destructor stops the server and joins that thread.
 */
#include "scene.h"

#include <atomic>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace e2e {

struct PriceApi::Impl {
    httplib::Server server;
    std::thread thread;
    int port = 0;
    std::atomic<int> requests{0};
};

PriceApi::PriceApi(std::string answer) : impl_(std::make_unique<Impl>()) {
    impl_->server.Post("/graphql", [this, answer = std::move(answer)](const httplib::Request&, httplib::Response& res) {
        ++impl_->requests;
        // A plain "application/json" would make cpp-httplib brotli-compress the
        // answer on every request, which takes seconds for the full list.
        res.set_content(answer, "application/json; charset=utf-8");
    });
    // Bound on the calling thread, so the port in url() is known once the constructor returns.
    impl_->port = impl_->server.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("cannot bind a loopback port");
    impl_->thread = std::thread([this] { impl_->server.listen_after_bind(); });
}

PriceApi::~PriceApi() {
    // Makes listen_after_bind() return; without it the join would not end.
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

std::string PriceApi::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port) + "/graphql"; }
int PriceApi::requests() const { return impl_->requests; }

std::vector<Cell> parse_layout(const std::vector<std::string>& lines) {
    std::vector<Cell> cells;
    for (const auto& line : lines) {
        if (line.rfind("cell ", 0) != 0) continue;
        const auto tab = line.find('\t');
        if (tab == std::string::npos) continue;
        std::istringstream in(line.substr(5, tab - 5));
        Cell c;
        // A line short of a number or the id is skipped. The name is cut after the tab instead, so
        // it may hold spaces.
        if (!(in >> c.col >> c.row >> c.x >> c.y >> c.id)) continue;
        c.name = line.substr(tab + 1);
        cells.push_back(std::move(c));
    }
    return cells;
}

std::string read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace e2e
