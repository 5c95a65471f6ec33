/*
 * Implements the user-service client by handing option handling and construction to client_core's
 * templates, instantiated for user_service::Client. Each call builds its request from Server. It
 * then passes that request, with the client-wide editors, the per-call editors and the context, to
 * SendRequest, which uses the Client doer.
 */
#include "api/user_service/client.h"

namespace tarn::api::user_service {

ClientOption WithHTTPClient(HttpRequestDoer doer) {
  return WithHTTPClientOf<user_service::Client>(std::move(doer));
}

ClientOption WithHTTPClient(http::ClientPtr client) {
  // A null pointer becomes an empty doer rather than being dereferenced.
  return WithHTTPClient(client ? client->transport : HttpRequestDoer());
}

ClientOption WithRequestEditorFn(RequestEditorFn editor) {
  return WithRequestEditorFnOf<user_service::Client>(std::move(editor));
}

Result<Client> NewClient(std::string server, const std::vector<ClientOption>& options) {
  return NewClientOf<user_service::Client>(std::move(server), options);
}

Result<http::Response> Client::LoginUser(const http::Context& ctx,
                                         const LoginUserJSONRequestBody& body,
                                         const Editors& editors) const {
  // The builder's Result is passed on unchecked, so SendRequest also receives a failed build.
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
