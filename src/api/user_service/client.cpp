#include "api/user_service/client.h"

namespace tarn::api::user_service {

ClientOption WithHTTPClient(HttpRequestDoer doer) {
  return [doer = std::move(doer)](user_service::Client& c) -> Result<void> {
    c.Client = doer;
    return Ok();
  };
}

ClientOption WithHTTPClient(http::ClientPtr client) {
  return WithHTTPClient(client ? client->transport : HttpRequestDoer());
}

ClientOption WithRequestEditorFn(RequestEditorFn editor) {
  return [editor = std::move(editor)](user_service::Client& c) -> Result<void> {
    c.RequestEditors.push_back(editor);
    return Ok();
  };
}

Result<Client> NewClient(std::string server, const std::vector<ClientOption>& options) {
  user_service::Client client;
  client.Server = std::move(server);
  for (const auto& option : options) {
    if (auto r = option(client); !r) return Fail(r.error());
  }
  client.Server = NormalizeServer(std::move(client.Server));
  if (!client.Client) client.Client = DefaultHTTPDoer();
  return client;
}

Result<http::Response> Client::LoginUser(const http::Context& ctx,
                                         const LoginUserJSONRequestBody& body,
                                         const Editors& editors) const {
  return SendRequest(Client, RequestEditors, editors, ctx, NewLoginUserRequest(Server, body));
}

Result<http::Response> Client::RefreshUserToken(const http::Context& ctx,
                                                const RefreshUserTokenJSONRequestBody& body,
                                                const Editors& editors) const {
  return SendRequest(Client, RequestEditors, editors, ctx,
                     NewRefreshUserTokenRequest(Server, body));
}

Result<http::Response> Client::GetCurrentUser(const http::Context& ctx,
                                              const Editors& editors) const {
  return SendRequest(Client, RequestEditors, editors, ctx, NewGetCurrentUserRequest(Server));
}

}  // namespace tarn::api::user_service
