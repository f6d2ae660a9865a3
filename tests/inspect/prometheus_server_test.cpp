// SPDX-License-Identifier: Apache-2.0
// The Prometheus output with the real clients: node_exporter's textfile
// collector reads a primary's and a standby's files beside a fleet's, and a
// Prometheus server scrapes it, all on loopback; every series of both
// servers is asked of Prometheus's API.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "collect/collect.hpp"
#include "snapshot/snapshot_json.hpp"
#include "support/child.hpp"
#include "support/inspect/exec.hpp"
#include "support/tempdir.hpp"
#include "support/testenv.hpp"

namespace {

// A free TCP port on 127.0.0.1, as the kernel hands one out.
int freePort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
    ::close(fd);
    throw std::runtime_error("no free port");
  }
  ::close(fd);
  return ntohs(a.sin_port);
}

// A program running beside the test, its output in log; stopped and
// waited for when the test ends, however it ends.
class Background {
 public:
  Background(const std::string& path, std::vector<std::string> args, const std::string& log) {
    pid_ = ::fork();
    if (pid_ != 0) return;
    std::FILE* out = std::fopen(log.c_str(), "w");
    if (out) {
      ::dup2(::fileno(out), 1);
      ::dup2(::fileno(out), 2);
    }
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(path.c_str(), argv.data());
    ::_exit(127);
  }
  ~Background() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  Background(const Background&) = delete;
  Background& operator=(const Background&) = delete;

 private:
  pid_t pid_;
};

std::string httpGet(const std::string& url) {
  return testsupport::runProgramAt("/usr/bin/curl", {"-s", "-g", "--max-time", "5", url}, {}, "/", "").out;
}

// The result vector of an instant query, as "labels=value" lines sorted,
// each with the labels named.
std::vector<std::string> query(int port, const std::string& promql, const std::vector<std::string>& labels) {
  std::string url = "http://127.0.0.1:" + std::to_string(port) + "/api/v1/query?query=";
  for (unsigned char c : promql) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%%%02X", c);
    url += std::isalnum(c) ? std::string(1, static_cast<char>(c)) : std::string(hex);
  }
  auto answer = nlohmann::json::parse(httpGet(url), nullptr, false);
  std::vector<std::string> out;
  if (answer.is_discarded() || answer["status"] != "success") return out;
  for (const auto& r : answer["data"]["result"]) {
    std::string line;
    for (const std::string& l : labels) line += l + "=" + r["metric"].value(l, std::string("-")) + " ";
    out.push_back(line + "= " + r["value"][1].get<std::string>());
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The snapshot of no database of the server config reaches, written to path.
void collectTo(const std::string& path, pg::ConnConfig config) {
  collect::CollectOptions o;
  o.config = std::move(config);
  o.databases = ",";
  auto s = collect::collect(o);
  ASSERT_TRUE(s) << s.error().text();
  std::ofstream(path, std::ios::binary) << snapshot::marshalJson(*s);
}

TEST(PrometheusClients, APrimaryAStandbyAndAFleetAddUpInOneTextfileDirectory) {
  testsupport::TempDir dir;
  std::filesystem::create_directories(dir / "textfile");
  std::filesystem::create_directories(dir / "fleet");
  pg::ConnConfig standbyTcp = testenv::primaryTcp();
  standbyTcp.port = testenv::fact("PGTEST_STANDBY_PORT");
  collectTo(dir / "primary.json", testenv::primaryTcp());
  collectTo(dir / "standby.json", standbyTcp);
  // The fleet's server: the primary through its socket, which the
  // collector records by the machine's name.
  collectTo(dir / "fleet/brivane-ostrel-socket.json", testenv::primarySocket());
  char machine[256] = {};
  ASSERT_EQ(gethostname(machine, sizeof machine - 1), 0);
  for (auto [in, out] : {std::pair{"primary.json", "textfile/primary.prom"}, std::pair{"standby.json", "textfile/standby.prom"},
                         std::pair{"fleet", "textfile/fleet.prom"}}) {
    auto r = inspecttest::inspectIn(dir.path(), {"-format", "prometheus", "-o", out, in}, {"HOME=" + dir.path()});
    ASSERT_EQ(r.status, 0) << r.err;
  }

  const int exporterPort = freePort(), prometheusPort = freePort();
  Background exporter("/usr/bin/prometheus-node-exporter",
                      {"--web.listen-address=127.0.0.1:" + std::to_string(exporterPort), "--collector.disable-defaults",
                       "--collector.textfile", "--collector.textfile.directory=" + (dir / "textfile")},
                      dir / "exporter.log");
  std::ofstream(dir / "prometheus.yml") << "global:\n  scrape_interval: 1s\nscrape_configs:\n  - job_name: node\n"
                                           "    static_configs:\n      - targets: ['127.0.0.1:"
                                        << exporterPort << "']\n";
  Background prometheus("/usr/bin/prometheus",
                        {"--config.file=" + (dir / "prometheus.yml"), "--storage.tsdb.path=" + (dir / "tsdb"),
                         "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)},
                        dir / "prometheus.log");

  std::vector<std::string> servers;
  for (int i = 0; i < 120 && servers.size() < 3; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    servers = query(prometheusPort, "brivane_ostrel_info", {"host", "port", "role"});
  }
  const std::string primary = testenv::fact("PGTEST_PORT"), standby = testenv::fact("PGTEST_STANDBY_PORT");
  std::vector<std::string> want = {"host=127.0.0.1 port=" + primary + " role=primary = 1",
                                   "host=127.0.0.1 port=" + standby + " role=standby = 1",
                                   "host=" + std::string(machine) + " port=" + primary + " role=primary = 1"};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(servers, want)
      << httpGet("http://127.0.0.1:" + std::to_string(exporterPort) + "/metrics");

  // node_exporter read every file without a clash of series.
  EXPECT_EQ(query(prometheusPort, "node_textfile_scrape_error", {}), std::vector<std::string>{"= 0"});
  // Each family of the two servers, one series of each at least.
  for (const char* family : {"brivane_ostrel_findings", "brivane_ostrel_finding_rows", "brivane_ostrel_hidden_rows",
                             "brivane_ostrel_not_collected", "brivane_ostrel_snapshot_timestamp_seconds",
                             "brivane_ostrel_database_xid_age_transactions", "brivane_ostrel_connections_used_ratio"}) {
    EXPECT_EQ(query(prometheusPort, std::string("count by (port) (") + family + "{host=\"127.0.0.1\"})", {"port"}).size(), 2u)
        << family;
  }
  // The standby streams through the socket; how far behind it is, the load decides.
  EXPECT_EQ(query(prometheusPort, "count by (port, client) (brivane_ostrel_replication_lag_bytes{host=\"127.0.0.1\"})",
                  {"port", "client"}),
            std::vector<std::string>{"port=" + primary + " client=local = 1"});
  // The standby's slot is active; other tests may leave abandoned ones.
  EXPECT_EQ(query(prometheusPort, "brivane_ostrel_slot_active{host=\"127.0.0.1\"} == 1", {"port"}),
            std::vector<std::string>{"port=" + primary + " = 1"});
  EXPECT_EQ(query(prometheusPort, "count by (port) (brivane_ostrel_standby_replay_lag_seconds)", {"port"}),
            std::vector<std::string>{"port=" + standby + " = 1"});
  // The README's rule for a collection that stopped: no stale age written with the file.
  EXPECT_EQ(query(prometheusPort, "brivane_ostrel_snapshot_age_seconds", {}), std::vector<std::string>{});
  EXPECT_EQ(query(prometheusPort, "time() - brivane_ostrel_snapshot_timestamp_seconds{host=\"127.0.0.1\",port=\"" + primary + "\"} < 3600", {"port"}).size(), 1u);
}

}  // namespace
