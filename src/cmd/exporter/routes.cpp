/*
 * Routes the exporter's HTTP requests. A GET or HEAD to /probe runs a TargetProber probe under a
 * deadline derived from the root context, /metrics renders ExporterStats, and / lists the prober's
 * targets as HTML links. Both metric pages are encoded in the format negotiated from the request's
 * Accept header.
 */
#include "cmd/exporter/routes.h"

#include <string>

#include "http/url.h"

namespace tarn::cmd::exporter {

namespace {

http::ServerResponse plain(int status, std::string body) {
  return http::ServerResponse{status, "text/plain; charset=utf-8", std::move(body), {}};
}

http::ServerResponse metricsResponse(const std::vector<encode::MetricFamily>& families,
                                     const http::ServerRequest& request) {
  // A missing Accept header is passed as an empty view, which leaves the choice of format to
  // NegotiateMetricsFormat.
  auto accept = request.headers.find("accept");
  auto format = encode::NegotiateMetricsFormat(
      accept != request.headers.end() ? std::string_view(accept->second) : std::string_view());
  http::ServerResponse response;
  response.content_type = std::string(encode::MetricsContentType(format));
  encode::WriteMetrics(response.body, families, format);
  return response;
}

http::ServerResponse probeResponse(TargetProber& prober, const http::Context& root,
                                   const http::ServerRequest& request) {
  auto target = request.query.find("target");
  // An empty target= value counts as missing.
  if (target == request.query.end() || target->second.empty()) {
    return plain(400, "missing target: /probe?target=<profile alias>\n");
  }
  // The scrape timeout header, when present, goes to the prober as its raw text. Deriving ctx from
  // root lets Serve's cancel end an ongoing probe as well.
  auto timeout_header = request.headers.find("x-prometheus-scrape-timeout-seconds");
  const std::string* scrape_timeout =
      timeout_header != request.headers.end() ? &timeout_header->second : nullptr;
  http::Context ctx = root.WithTimeout(prober.Deadline(scrape_timeout));
  TargetOutcome outcome = prober.Probe(target->second, ctx);
  // An unknown alias is reported only after Probe returns, as a 400 instead of a metrics page.
  if (!outcome.known) {
    return plain(400, "unknown target: not a configured profile\n");
  }
  return metricsResponse(outcome.families, request);
}

http::ServerResponse indexPage(const TargetProber& prober) {
  std::string body =
      "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>tarn exporter</title></head>\n"
      "<body>\n<h1>tarn exporter</h1>\n<p><a href=\"/metrics\">Exporter metrics</a></p>\n"
      "<h2>Targets</h2>\n";
  auto targets = prober.Targets();
  if (targets.empty()) {
    body += "<p>No profiles are configured (see <code>tarn auth login</code>).</p>\n";
  } else {
    body += "<ul>\n";
    for (const auto& alias : targets) {
      // The alias is query-escaped so the link carries it as a single target value, then
      // HTML-escaped because it sits inside a quoted attribute. The link text needs only the HTML
      // escaping.
      body += "<li><a href=\"/probe?target=" + HTMLEscape(http::QueryEscape(alias)) + "\">" +
              HTMLEscape(alias) + "</a></li>\n";
    }
    body += "</ul>\n";
  }
  body += "</body></html>\n";
  return http::ServerResponse{200, "text/html; charset=utf-8", std::move(body), {}};
}

}  // namespace

std::string HTMLEscape(std::string_view text) {
  std::string out;
  // Reserving the input's size is enough for text with nothing to escape; each reference grows the
  // string beyond it, so a<b becomes a&lt;b.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

http::ServerResponse HandleRequest(TargetProber& prober, const ExporterStats& stats,
                                   const http::Context& root, const http::ServerRequest& request) {
  // HEAD is routed exactly like GET; any other method gets a 405 with an Allow header naming both.
  if (request.method != "GET" && request.method != "HEAD") {
    auto response = plain(405, "method not allowed\n");
    response.headers.emplace_back("Allow", "GET, HEAD");
    return response;
  }
  // Paths are compared exactly, so /probe/ or /metrics/ fall through to the 404.
  if (request.path == "/probe") return probeResponse(prober, root, request);
  if (request.path == "/metrics") return metricsResponse(stats.Metrics(), request);
  if (request.path == "/") return indexPage(prober);
  return plain(404, "not found\n");
}

}  // namespace tarn::cmd::exporter
