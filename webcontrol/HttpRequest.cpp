/*
 * Turns the raw bytes of a request into a command code in two steps: ParseRequest checks the
 * request line, walks the query and compares the headers, and CommandOf then picks the code.
 * Nothing is copied or decoded: the string views point into the caller's text, which must outlive
 * them, and button values are compared in their URL-encoded form. A request that is not for the
 * page gives an empty result, while one from another site is still parsed and only marked, so that
 * the caller can answer it without running a command.
 */
#include "webcontrol/HttpRequest.h"

#include <array>
#include <utility>

#include "platform/AsciiCase.h"

namespace vorix::webcontrol {
namespace {

// The buttons' values as browsers send them, in the order they are compared.
constexpr std::array<std::pair<std::string_view, int>, 19> kButtons = {{
    {"PLAY", kPlay},
    {"STOP", kStop},
    {"+-+", kVolumeDown},
    {"+%2B+", kVolumeUp},
    {"+0+", kVolumePreset0},
    {"10", -11},
    {"20", -12},
    {"30", -13},
    {"40", -14},
    {"50", -15},
    {"60", -16},
    {"70", -17},
    {"80", -18},
    {"90", -19},
    {"100", kVolumePreset100},
    {"-7.5%25", kPositionBack75},
    {"-25%25", kPositionBack250},
    {"%2B7.5%25", kPositionAhead75},
    {"%2B25%25", kPositionAhead250},
}};

// Only the end loses carriage returns, because lines are split at LF and keep the CR of a CRLF
// there.
std::string_view Trim(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

std::string_view CText(std::string_view text) {
    const size_t end = text.find('\0');
    return end == std::string_view::npos ? text : text.substr(0, end);
}

// "http://host:port/path" gives "host:port"; a value without "://" (like "null") gives itself,
// which matches no Host.
std::string_view AuthorityOf(std::string_view url) {
    const size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) {
        return url;
    }
    url.remove_prefix(scheme + 3);
    return url.substr(0, url.find_first_of("/?#"));
}

// An empty optional means the header was absent, which ForeignSite tells apart from a header with
// an empty value.
struct Headers {
    std::optional<std::string_view> host;
    std::optional<std::string_view> origin;
    std::optional<std::string_view> referer;
};

// Starts at the first LF and so skips the request line. When a header is repeated, the last one
// wins.
Headers ReadHeaders(std::string_view text) {
    Headers headers;
    size_t at = text.find('\n');
    while (at != std::string_view::npos && at + 1 < text.size()) {
        const size_t start = at + 1;
        const size_t end = text.find('\n', start);
        const std::string_view line = text.substr(
            start, end == std::string_view::npos ? std::string_view::npos : end - start);
        // Moved on before the checks, so that continue goes to the next line; npos, after a last
        // line without LF, ends the loop.
        at = end;
        if (Trim(line).empty()) {
            break;  // the blank line: the body follows
        }
        const size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view name = Trim(line.substr(0, colon));
        const std::string_view value = Trim(line.substr(colon + 1));
        if (EqualAsciiNoCase(name, "Host")) {
            headers.host = value;
        } else if (EqualAsciiNoCase(name, "Origin")) {
            headers.origin = value;
        } else if (EqualAsciiNoCase(name, "Referer")) {
            headers.referer = value;
        }
    }
    return headers;
}

// Compares host and port without regard to case. A request with neither Origin nor Referer passes
// as not foreign, while one that has either but no Host counts as foreign.
bool ForeignSite(const Headers& headers) {
    const auto foreign = [&headers](const std::optional<std::string_view>& url) {
        return url && (!headers.host || !EqualAsciiNoCase(AuthorityOf(*url), *headers.host));
    };
    return foreign(headers.origin) || foreign(headers.referer);
}

}  // namespace

std::optional<RequestLine> SplitRequestLine(std::string_view text) {
    text = CText(text);
    const size_t methodEnd = text.find(' ');
    if (methodEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t targetEnd = text.find(' ', methodEnd + 1);
    if (targetEnd == std::string_view::npos) {
        return std::nullopt;
    }
    const size_t versionEnd = text.find('\r', targetEnd + 1);
    if (versionEnd == std::string_view::npos) {
        return std::nullopt;
    }
    return RequestLine{text.substr(0, methodEnd),
                       text.substr(methodEnd + 1, targetEnd - methodEnd - 1),
                       text.substr(targetEnd + 1, versionEnd - targetEnd - 1)};
}

bool HeadersComplete(std::string_view text) {
    return text.find("\r\n\r\n") != std::string_view::npos ||
           text.find("\n\n") != std::string_view::npos;
}

// Reads leading white space, one sign and then digits, and ignores what follows: "+12abc" gives
// 12, "-0" gives 0, and "-3" or "abc" gives nothing.
std::optional<int32_t> ParseShowIndex(std::string_view value) {
    size_t at = 0;
    while (at < value.size() && (value[at] == ' ' || (value[at] >= '\t' && value[at] <= '\r'))) {
        ++at;
    }
    bool negative = false;
    if (at < value.size() && (value[at] == '+' || value[at] == '-')) {
        negative = value[at] == '-';
        ++at;
    }
    const size_t digits = at;
    int64_t number = 0;
    while (at < value.size() && value[at] >= '0' && value[at] <= '9') {
        number = number * 10 + (value[at] - '0');
        // Checked after each digit, so number is at most 2^31 - 1 before the next multiplication
        // and cannot overflow 64 bits.
        if (number > INT32_MAX) {
            return std::nullopt;
        }
        ++at;
    }
    if (at == digits || (negative && number != 0)) {
        return std::nullopt;
    }
    return static_cast<int32_t>(number);
}

std::optional<int> ButtonCode(std::string_view value) {
    for (const auto& [received, code] : kButtons) {
        if (value == received) {
            return code;
        }
    }
    return std::nullopt;
}

std::optional<ControlRequest> ParseRequest(std::string_view text) {
    text = CText(text);
    const std::optional<RequestLine> line = SplitRequestLine(text);
    if (!line || line->method != "GET") {
        return std::nullopt;
    }
    const size_t mark = line->target.find('?');
    if (line->target.substr(0, mark) != kPagePath) {
        return std::nullopt;
    }
    ControlRequest request;
    if (mark != std::string_view::npos) {
        std::string_view query = line->target.substr(mark + 1);
        // For "show=2&but=PLAY" the first round takes key "show" and value "2" and leaves
        // "but=PLAY"; the second leaves nothing. A rest without "=" ends the walk.
        while (!query.empty()) {
            const size_t equals = query.find('=');
            if (equals == std::string_view::npos) {
                break;
            }
            const std::string_view key = query.substr(0, equals);
            query.remove_prefix(equals + 1);
            const size_t amp = query.find('&');
            const std::string_view value = query.substr(0, amp);
            query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
            if (key == "show") {
                request.show = ParseShowIndex(value);
            } else if (key == "but") {
                request.button = value;
            }
        }
    }
    request.foreignSite = ForeignSite(ReadHeaders(text));
    return request;
}

std::optional<int> CommandOf(const ControlRequest& request) {
    if (request.foreignSite) {
        return std::nullopt;
    }
    // The form sends the selected show along with a pressed button, so the button has to win or
    // PLAY would only select. An unknown button value runs nothing, even when a show is given.
    if (request.button) {
        return ButtonCode(*request.button);
    }
    if (request.show) {
        return *request.show;
    }
    return std::nullopt;
}

}  // namespace vorix::webcontrol
