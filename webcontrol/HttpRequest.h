#pragma once
// What a request to the control page asks for, read from its raw bytes: the request line, the
// query's "show" and "but" keys, and whether another site's page sent it. Pure functions.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace vorix::webcontrol {

// The receive buffer of one connection; a request is at most one byte less (the text end).
inline constexpr size_t kReceiveBufferSize = 32868;
inline constexpr size_t kMaxRequestBytes = kReceiveBufferSize - 1;

// The only page served.
inline constexpr std::string_view kPagePath = "/index.html";

struct RequestLine {
    std::string_view method;   // up to the first space
    std::string_view target;   // up to the next space
    std::string_view version;  // up to the next carriage return
};

// Splits the request line out of text (which ends at its first NUL, as a C text would); empty
// when a space or the carriage return is missing.
std::optional<RequestLine> SplitRequestLine(std::string_view text);

// True once text holds the request line and its blank line ("\r\n\r\n", or "\n\n" from
// clients that end lines with LF only).
bool HeadersComplete(std::string_view text);

// "show" as "%d" reads it, except that negative numbers and numbers above 2^31 - 1 do not
// count as numbers.
std::optional<int32_t> ParseShowIndex(std::string_view value);

// Command code of a "but" value as the browser sent it (not decoded); empty for other values.
std::optional<int> ButtonCode(std::string_view value);

// Command codes: 0 and above select that show; the others are the buttons'.
inline constexpr int kPlay = -1;
inline constexpr int kStop = -2;
inline constexpr int kVolumeDown = -3;
inline constexpr int kVolumeUp = -4;
inline constexpr int kPositionBack75 = -5;
inline constexpr int kPositionBack250 = -6;
inline constexpr int kPositionAhead75 = -7;
inline constexpr int kPositionAhead250 = -8;
inline constexpr int kVolumePreset0 = -10;    // " 0 "
inline constexpr int kVolumePreset100 = -20;  // "100"

struct ControlRequest {
    std::optional<int32_t> show;             // the last valid "show" of the query
    std::optional<std::string_view> button;  // the last "but" of the query, undecoded
    bool foreignSite = false;                // Origin or Referer names a host other than Host
};

// The request in text if it is a GET of the page (else empty): its query walked key by key
// (a key up to "=", its value up to "&"; the last of repeated keys wins) and its headers.
std::optional<ControlRequest> ParseRequest(std::string_view text);

// The command the request runs: its button's code, or without a button the show it selects.
// Requests from other sites run none.
std::optional<int> CommandOf(const ControlRequest& request);

}  // namespace vorix::webcontrol
