/*
 * Gives the updater tests a feed and packages to work with: an HTTP server on the loopback
 * interface, scratch folders, and builders for the manifest, the trusted comment and a real Debian
 * package. A test registers a response for a path, and the server's handler looks the path up
 * again on each request, so a route can be replaced between two requests. A path without a route
 * is answered with 404. The Debian helpers run dpkg-deb, dpkg-query and dpkg through the shell and
 * depend on those tools being installed.
 */
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "core/testing/loopback_server.hpp"
#include "plugins/updater/testing/test_signer.hpp"

namespace folioray::testkit {

// Owns one freshly created folder and removes it with all its contents at the end of its life.
// Paths taken from it are dead after that, so whatever a test wants to keep has to be read first.
class TempDir {
public:
    TempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "folioray-update-XXXXXX").string();
        // mkdtemp() overwrites the six X characters in the buffer with the name it chose, which is
        // why the pattern is a writable local string.
        path_ = ::mkdtemp(pattern.data());
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }
    const std::filesystem::path& path() const { return path_; }
    // Names of the files in the folder.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        // The iteration order is unspecified, so a caller comparing more than one name has to sort
        // them first.
        for (const auto& e : std::filesystem::directory_iterator(path_)) out.push_back(e.path().filename().string());
        return out;
    }

private:
    std::filesystem::path path_;
};

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    // A file that is missing or empty gives an empty string, not an error.
    s << in.rdbuf();
    return s.str();
}

// A real, tiny Debian package named `name`, built with dpkg-deb; returns its bytes.
inline std::string buildTestDeb(const std::string& name, const std::string& version) {
    TempDir dir;
    const auto root = dir / "root";
    std::filesystem::create_directories(root / "DEBIAN");
    std::filesystem::create_directories(root / "usr/share/doc" / name);
    // The stream is a temporary, closed and flushed at the end of the statement, so the control
    // file is complete on disk before dpkg-deb reads it.
    std::ofstream(root / "DEBIAN/control") << "Package: " << name << "\nVersion: " << version
                                           << "\nArchitecture: all\nMaintainer: Folioray tests <tests@localhost>\n"
                                              "Description: throwaway package of the updater tests\n";
    std::ofstream(root / "usr/share/doc" / name / "README") << "installed by an updater test\n";
    // Root ownership is recorded whoever runs the tests, and leaving the members uncompressed
    // keeps the build quick.
    const std::string command = "dpkg-deb --root-owner-group -Znone --build '" + root.string() + "' '" +
                                (dir / "out.deb").string() + "' >/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("dpkg-deb failed");
    // The bytes are read before `dir` is destroyed and takes the built package with it.
    return readFile(dir / "out.deb");
}

// The shell returns the status of grep, the last command of the pipe. An unknown package makes
// dpkg-query print nothing to match, so the answer is false and not a failure.
inline bool debInstalled(const std::string& name) {
    const std::string command = "dpkg-query -W -f='${Status}' " + name + " 2>/dev/null | grep -q 'install ok installed'";
    return std::system(command.c_str()) == 0;
}

inline void purgeDeb(const std::string& name) {
    std::system(("dpkg --purge " + name + " >/dev/null 2>&1").c_str());
}

// What the feed answers for one path.
struct FeedRoute {
    std::string response;           // the whole HTTP response
    // Counted from the first byte of the status line, so the headers use up part of it.
    std::size_t cutAfter = SIZE_MAX;  // close the connection after this many bytes of it
    bool stall = false;             // instead of closing it, fall silent until the feed goes
    // A slow server: the response `trickle` bytes at a time, `pause` apart.
    std::size_t trickle = 0;
    std::chrono::milliseconds pause{0};
};

// A release feed on 127.0.0.1: routes by request path.
class UpdateFeed {
public:
    UpdateFeed()
        : server_([this](const ReceivedRequest& request, ServerConnection& connection) {
              // Takes the path out of a request line with a three-letter method: in "GET
              // /latest.json HTTP/1.1" it starts at 4 and the next space is at 16, which leaves 12
              // characters.
              const auto path = request.requestLine.substr(4, request.requestLine.find(' ', 4) - 4);
              FeedRoute route;
              {
                  // The route is copied under the lock and sent after its release, so a slow or
                  // stalled response does not block serve(), and replacing the route leaves a
                  // response already under way as it was.
                  std::lock_guard lock(mutex_);
                  auto it = routes_.find(path);
                  route = it == routes_.end() ? FeedRoute{plainResponse(404, "not found", "text/plain")} : it->second;
              }
              const std::string_view response = std::string_view(route.response).substr(0, route.cutAfter);
              if (route.trickle == 0) {
                  connection.send(response);
              } else {
                  for (std::size_t at = 0; at < response.size() && !connection.stopping(); at += route.trickle) {
                      // A failed send means the client has gone. Only trickled responses are
                      // counted in this way.
                      if (!connection.send(response.substr(at, route.trickle))) {
                          ++abandoned_;
                          return;
                      }
                      std::this_thread::sleep_for(route.pause);
                  }
              }
              while (route.stall && !connection.stopping()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          }) {}

    void serve(const std::string& path, FeedRoute route) {
        std::lock_guard lock(mutex_);
        routes_[path] = std::move(route);
    }
    void serveBody(const std::string& path, const std::string& body, const char* type = "application/octet-stream") {
        serve(path, {plainResponse(200, body, type)});
    }
    std::string url(const std::string& path) const { return server_.url(path); }
    // Paths requested so far, in order.
    std::vector<std::string> requested() const {
        std::vector<std::string> out;
        for (const auto& r : server_.requests()) out.push_back(r.requestLine.substr(4, r.requestLine.find(' ', 4) - 4));
        return out;
    }

    // Slow responses whose client went before the end.
    int abandoned() const { return abandoned_.load(); }

private:
    std::atomic<int> abandoned_ = 0;
    std::mutex mutex_;
    std::map<std::string, FeedRoute> routes_;
    // Declared last, so it is constructed after the mutex and the routes its handler uses, and
    // destroyed before them.
    LoopbackServer server_;
};

inline std::string manifestJson(const std::string& version, const std::string& platform, const std::string& url,
                                const std::string& signature, const std::string& notes = "Correzioni varie.") {
    nlohmann::ordered_json m{{"version", version},
                             {"notes", notes},
                             {"pub_date", "2025-03-01T10:00:00Z"},
                             {"platforms", {{platform, {{"url", url}, {"signature", signature}}}}}};
    return m.dump(2);
}

// This version is the signed one. It is passed separately from the manifest's version, so a test
// can make the two disagree.
inline std::string releaseComment(const std::string& version, const std::string& platform) {
    return "timestamp:1700000000\tfile:folioray-" + version + ".deb\tversion:" + version + "\tplatform:" + platform;
}

}  // namespace folioray::testkit
