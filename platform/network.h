// HTTP reads and XML documents, as the update check uses them, and what a download reports.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kovrel::platform {

class HttpClient {
public:
    virtual ~HttpClient() = default;
    // GET without any cache; the body whatever the status; nullopt when nothing arrives.
    // `whileWaiting` runs every few tens of milliseconds until the transfer ends.
    virtual std::optional<std::string> get(const std::string& url, const std::function<void()>& whileWaiting) = 0;
};

class XmlDocument {
public:
    virtual ~XmlDocument() = default;
    // Parses UTF-8 bytes, replacing the previous document.
    virtual void load(std::string_view bytes) = 0;
    // path: element names joined by "/", the first the root's, each further one the first
    // child of that name. The attribute's value with entities decoded, or "".
    virtual std::string attribute(std::string_view path, std::string_view name) const = 0;
};

// Event codes of the download facility, as its listener receives them.
enum class DownloadEvent : int {
    TransferStarted = 1,
    DataReceived = 2,
    TransferFinished = 3,
    ThreadContinues = 4,
    ThreadEndedNormally = 5,
    ThreadEndedAbnormally = 6,
    SameNameFileExists = 7,
    DownloadRange = 8,
};

struct DownloadProgress {
    int64_t received = 0;
    int64_t total = -1;           // -1 while the size is unknown
    double bytesPerSecond = 0.0;  // over the last report interval
};

}  // namespace kovrel::platform
