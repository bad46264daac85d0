// HttpClient over libcurl.
#pragma once

#include "platform/network.h"

namespace kovrel::platform {

// How long a read may wait: for the connection, and in all.
struct HttpLimits {
    long connectMilliseconds = 5000;
    long totalMilliseconds = 10000;
};

class CurlHttpClient : public HttpClient {
public:
    explicit CurlHttpClient(HttpLimits limits = {}) : limits_(limits) {}
    // An HTTP/1.0 GET with "Accept: */*" and a browser-like user agent, never answered from
    // a cache. Redirects are followed (HTTP only). The body is returned whatever the status;
    // nullopt when no byte of a body arrives (no server, refused, timed out, empty reply).
    std::optional<std::string> get(const std::string& url, const std::function<void()>& whileWaiting) override;

private:
    HttpLimits limits_;
};

// libcurl's process-wide set-up, done once before the first transfer from any thread.
void initialiseCurl();

}  // namespace kovrel::platform
