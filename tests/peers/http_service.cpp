// SPDX-License-Identifier: Apache-2.0
#include "peers/http_service.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace peers {
namespace {

std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  return out;
}

bool sameNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (sameNoCase(k, name)) return v;
  }
  return "";
}

bool HttpRequest::has(std::string_view name) const {
  for (const auto& h : headers) {
    if (sameNoCase(h.first, name)) return true;
  }
  return false;
}

HttpService::HttpService(const std::string& certFile, const std::string& keyFile)
    : scheme_(certFile.empty() ? "http" : "https") {
  std::string script = std::string(OSTREL_SOURCE_DIR) + "/tests/peers/http_service.py";
  std::vector<std::string> args = {"python3", script, dir_.path()};
  if (!certFile.empty()) args.insert(args.end(), {certFile, keyFile});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  // The peer's standard input stays open as long as this process holds
  // lifeline_: the peer ends with it, even when a test dies.
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) ADD_FAILURE() << "pipe failed";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
  if (posix_spawnp(&pid_, "python3", &fa, nullptr, argv.data(), environ) != 0) {
    pid_ = -1;
    ADD_FAILURE() << "cannot start " << script;
  }
  posix_spawn_file_actions_destroy(&fa);
  close(in[0]);
  close(out[1]);
  lifeline_ = in[1];
  // The peer prints its port once it listens.
  std::string line;
  char c;
  while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
  close(out[0]);
  port_ = std::atoi(line.c_str());
  if (port_ == 0) ADD_FAILURE() << "the HTTP peer did not start";
}

HttpService::~HttpService() {
  close(lifeline_);
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
}

std::string HttpService::url() const { return scheme_ + "://127.0.0.1:" + std::to_string(port_); }

void HttpService::script(const nlohmann::json& answers) {
  std::ofstream(dir_.path() + "/script.json") << answers.dump();
  std::filesystem::remove(dir_.path() + "/log.jsonl");
}

std::vector<HttpRequest> HttpService::requests() const {
  std::vector<HttpRequest> out;
  std::ifstream log(dir_.path() + "/log.jsonl");
  for (std::string line; std::getline(log, line);) {
    auto j = nlohmann::json::parse(line);
    HttpRequest r{j["method"], j["target"], {}, unhex(j["body"].get<std::string>())};
    for (const auto& h : j["headers"]) r.headers.emplace_back(h[0], h[1]);
    out.push_back(std::move(r));
  }
  return out;
}

TestCa::TestCa() {
  std::string cmd = std::string(OSTREL_SOURCE_DIR) + "/tests/peers/make_certs.sh '" + dir_.path() + "'";
  if (std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot make the test certificates: " << cmd;
}

std::string TestCa::path(std::string_view name) const { return dir_.path() + "/" + std::string(name); }

}  // namespace peers
