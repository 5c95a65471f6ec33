/*
 * Implements "device settings edit" for a single host. It fetches the device's settings and writes
 * them to a private temporary YAML file. It runs an editor on that file, turns the result into a
 * patch with settingsEditPatch and sends the patch. The document the host returns is then
 * rendered. runSettingsEdit checks the host count and asks for confirmation before any request,
 * and builds the baseline envelope before the file. Once the file exists, EditFileGuard owns it:
 * every return path either removes it, or keeps it through preserve and names its path in the
 * error. An unchanged edit sends nothing, and refusal turns a host's rejection, including a
 * version conflict, into an error that keeps the file.
 */
#include <fmt/format.h>
#include <unistd.h>

#include "cli/args.h"
#include "cmd/device/commands.h"
#include "cmd/device/settings/edit_file.h"
#include "cmd/device/settings/edit_patch.h"
#include "cmd/device/settings/editor.h"
#include "cmd/device/settings/envelope.h"
#include "cmd/device/settings/selected_hosts.h"
#include "cmd/device/settings/uncertain_write.h"
#include "cmd/device/skeleton.h"
#include "cmd/device/views/settings.h"
#include "cmdutil/json_shape.h"
#include "cmdutil/usage.h"
#include "core/files.h"

namespace tarn::cmd::device {

namespace {

struct SettingsEditOptions {
  std::string editor;
  bool yes = false;
};

// The edit file from creation to the end of the command: removed then unless preserve() was
// called, so a user's edits are never lost when they could not be applied.
class EditFileGuard {
 public:
  explicit EditFileGuard(std::string path) : path_(std::move(path)) {}
  ~EditFileGuard() {
    // Runs on every return out of runSettingsEdit once the guard exists, including each early
    // Fail.
    if (!preserved_) unlink(path_.c_str());
  }
  // A copy would let two guards act on one path, so one could delete the file that the other
  // preserved.
  EditFileGuard(const EditFileGuard&) = delete;
  EditFileGuard& operator=(const EditFileGuard&) = delete;

  const std::string& Path() const { return path_; }
  // Keeps the file and returns "<message> (file preserved at <path>)".
  Error preserve(Error error) {
    preserved_ = true;
    // The inner message fills the last argument: "{1}" puts it first.
    return Error::Wrapf(std::move(error), "{1} (file preserved at {0})", path_);
  }
  // Takes a message that already names the path, as refusal builds it, so the message is used
  // without wrapping.
  Error preserve(std::string message) {
    preserved_ = true;
    return Error(std::move(message));
  }

 private:
  std::string path_;
  bool preserved_ = false;
};

// The refusal of an update: a version conflict says so (with the current version when the host
// names it); anything else is the host's error.
Error refusal(const dm::PatchDeviceSettingsHTTPResponse& response, EditFileGuard& file) {
  auto decoded = dm::FromJSONText<dm::ErrorResponse>(response.Body);
  // The code is checked only when the body decodes as an ErrorResponse. Any other body falls
  // through to the host's generic error.
  if (decoded && decoded->Code == "SETTINGS_VERSION_CONFLICT") {
    std::string current;
    if (decoded->Details) {
      auto it = decoded->Details->find("current_resource_version");
      // A missing or non-string current version leaves current empty, which selects the shorter
      // message.
      if (it != decoded->Details->end() && it->second.is_string()) {
        current = it->second.get<std::string>();
      }
    }
    if (!current.empty()) {
      return file.preserve(fmt::format(
          "settings changed while being edited (current resource_version {}); file preserved "
          "at {}",
          current, file.Path()));
    }
    return file.preserve(
        fmt::format("settings changed while being edited; file preserved at {}", file.Path()));
  }
  return file.preserve(apiError(&response.HTTPResponse, response.Body));
}

Result<void> runSettingsEdit(const cmdutil::Factory& f, cli::Command& cmd,
                             const SettingsEditOptions& opts, const std::string& device_id,
                             output::Streams& io) {
  auto hosts = Hosts::Connect(f);
  if (!hosts) return Fail(std::move(hosts.error()));
  // Counts resolved profiles. Zero or several fail before confirmation and before any request.
  if (hosts->Size() != 1) {
    return Fail(Error::Format("settings edit requires exactly one profile, got {}", hosts->Size()));
  }
  auto confirmed = ConfirmSelectedHosts(
      f, *hosts, opts.yes, fmt::format("edit the settings of device {}", device_id), io);
  // A declined or failed confirmation is returned as is, before the settings are read.
  if (!confirmed) return confirmed;
  const http::Context& ctx = hosts->Context();
  // The size check above leaves exactly one client, so front() is that client.
  const namedClient& client = hosts->Clients().front();

  auto current = getSettings(ctx, client.Client, device_id);
  if (!current) return Fail(std::move(current.error()));
  // baseline->JSON is written into the file and later compared with the edit, so both sides start
  // from the same text.
  auto baseline = settingsEnvelopeFromDocument(*current);
  if (!baseline) return Fail(std::move(baseline.error()));

  auto path =
      createSettingsEditFile(baseline->JSON, SettingsEditDir(f.Getenv("TMPDIR").value_or("")));
  if (!path) return Fail(std::move(path.error()));
  EditFileGuard file(std::move(*path));

  std::string editor = resolveSettingsEditor(opts.editor, f.Getenv);
  if (auto r = runSettingsEditor(io, editor, file.Path()); !r) {
    // From here on, failures keep the file so the user's edits survive.
    return Fail(file.preserve(Error::Wrapf(std::move(r.error()), "editor failed: {}")));
  }
  auto edited = ReadFile(file.Path());
  if (!edited) {
    return Fail(file.preserve(Error::Wrapf(std::move(edited.error()), "read edited settings: {}")));
  }
  auto patch = settingsEditPatch(baseline->JSON, *edited);
  if (!patch) return Fail(file.preserve(std::move(patch.error())));
  // Values that are equal after canonical comparison count as no change. preserve was not called,
  // so the guard removes the file.
  if (!patch->Changed()) {
    *io.out << "Edit cancelled, no changes made.\n";
    io.out->flush();
    return Ok();
  }

  auto response = client.Client.PatchDeviceSettingsWithBodyWithResponse(
      ctx, device_id, "application/json", std::move(*patch->Body));
  if (!response) {
    // The profile is named in the error only when --profile was given. Otherwise an empty name is
    // passed.
    Error err = SettingsWriteError(std::move(response.error()), device_id,
                                   f.globals.profile.empty() ? "" : client.Profile);
    return Fail(file.preserve(Error::Wrapf(std::move(err), "update settings: {}")));
  }
  // A response without a JSON200 body is a rejection, and refusal chooses its message.
  if (!response->JSON200) return Fail(refusal(*response, file));
  // The single answer is wrapped as a one-element host result list, the form
  // renderSettingsDocuments takes.
  std::vector<render::HostResult<dm::SettingsDocument>> results{
      {client.Profile, std::move(response->JSON200->Data), std::nullopt}};
  return renderSettingsDocuments(cmd, io, results);
}

}  // namespace

std::unique_ptr<cli::Command> newSettingsEditCmd(cmdutil::Factory& f) {
  auto cmd = std::make_unique<cli::Command>("edit <device_id>");
  cmd->short_help = "Edit desired state interactively as YAML";
  cmd->json = {cmdutil::ObjectOf<dm::SettingsDocument>()};
  cmd->long_help =
      "Fetch desired state, open it as YAML in an editor, and write it back\n"
      "only if resource_version is still current. Interactive editing requires exactly\n"
      "one resolved profile. Editor priority: --editor, TARNCTL_EDITOR, KUBE_EDITOR,\n"
      "EDITOR, then vi.";
  cmd->example =
      "  tarn device settings edit fan-...\n"
      "  KUBE_EDITOR=\"code --wait\" tarn device settings edit fan-...";
  // Exactly one argument is guaranteed, so args.at(0) in run always exists.
  cmd->args = cmdutil::WithUsageOnError(cli::ExactArgs(1));
  auto& opts = cmd->MakeOptions<SettingsEditOptions>();
  cmd->Flags().String(&opts.editor, "editor", "",
                      "editor command (overrides TARNCTL_EDITOR, KUBE_EDITOR, and EDITOR)");
  cmd->Flags()
      .Bool(&opts.yes, "yes", false,
            "skip the confirmation asked when --profile uses a selector (all, @<group>)")
      .Short('y');
  cmd->run = [&f, &opts](cli::Command& self, const cli::Args& args, output::Streams& io) {
    return runSettingsEdit(f, self, opts, args.at(0), io);
  };
  return cmd;
}

}  // namespace tarn::cmd::device
