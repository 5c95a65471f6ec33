#pragma once

// A distribution portal for end-to-end tests: tarn-sim serving a scratch directory, which the
// test fills with releases, checksums and skill archives (good or hostile) as it goes.

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/error.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/sim_process.h"
#include "tests/support/tar_gz.h"

namespace tarn::testsupport {

class PortalFixture {
 public:
  static Result<std::unique_ptr<PortalFixture>> Start(const std::string& address) {
    std::unique_ptr<PortalFixture> p(new PortalFixture);
    auto sim = SimProcess::Start({.address = address, .portal = p->dir_.Path()});
    if (!sim) return Fail(sim.error());
    p->sim_ = std::move(*sim);
    return p;
  }

  // "http://127.0.0.150:41234", what TARNCTL_PORTAL names.
  std::string URL() const { return sim_->GatewayURL(); }
  SimProcess& Sim() { return *sim_; }

  void Latest(const std::string& text) { dir_.WriteFile("dl/latest.txt", text); }
  // Publishes archive bytes under dl/<version>/<name> and the checksums text beside them.
  void Release(const std::string& version, const std::string& name, const std::string& archive,
               const std::string& checksums) {
    dir_.WriteFile("dl/" + version + "/" + name, archive);
    dir_.WriteFile("dl/" + version + "/checksums.txt", checksums);
  }
  void Skill(const std::string& archive) { dir_.WriteFile("skill.tar.gz", archive); }
  // Publishes one more file of a release, dl/<version>/<name> (a checksums list, a signature).
  void ReleaseFile(const std::string& version, const std::string& name, const std::string& bytes) {
    dir_.WriteFile("dl/" + version + "/" + name, bytes);
  }
  void RemoveReleaseFile(const std::string& version, const std::string& name) {
    std::filesystem::remove(dir_.Join("dl/" + version + "/" + name));
  }

  // The paths the portal was asked for, in order.
  std::vector<std::string> Requested() const {
    std::vector<std::string> paths;
    auto seen = sim_->Requests();
    if (!seen) return {"<" + seen.error().message() + ">"};
    for (const auto& r : *seen) paths.push_back(r["path"]);
    return paths;
  }
  void ClearRequests() { (void)sim_->ClearRequests(); }

 private:
  PortalFixture() = default;
  testsupport::ScratchDir dir_{"tarn-portal-"};
  std::unique_ptr<SimProcess> sim_;
};

// The names in a directory, sorted: what a test expects to find left behind.
inline std::vector<std::string> Listing(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
    names.push_back(e.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace tarn::testsupport
