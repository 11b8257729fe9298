// Reading a request to the control page: the request line split, the query walk, the button
// table in a browser's spelling, the "show" numbers and requests sent by other sites' pages.
#include <gtest/gtest.h>

#include <string>

#include "webcontrol/HttpRequest.h"

namespace vorix::webcontrol {
namespace {

using namespace std::string_literals;

TEST(RequestLine, SplitsAtTheFirstSpaceTheNextSpaceAndTheCarriageReturn) {
    struct Case {
        std::string text;
        bool split;
        const char* method;
        const char* target;
        const char* version;
    };
    const Case cases[] = {
        {"GET /index.html HTTP/1.1\r\nHost: x\r\n\r\n", true, "GET", "/index.html", "HTTP/1.1"},
        // Two spaces in a row: the target is empty, the version takes the rest.
        {"GET  /index.html HTTP/1.0\r\n", true, "GET", "", "/index.html HTTP/1.0"},
        {"GET /a?b=c d HTTP/1.0\r\n", true, "GET", "/a?b=c", "d HTTP/1.0"},
        {" / x\r", true, "", "/", "x"},
        {"GET /index.html HTTP/1.0\n\n", false, "", "", ""},  // LF only: no version end
        {"GET /index.html\r\n\r\n", false, "", "", ""},       // no version
        {"GET\r\n", false, "", "", ""},
        {"", false, "", "", ""},
        // The text ends at a NUL, as a C text would.
        {"GET /index.html\0 HTTP/1.0\r\n"s, false, "", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto line = SplitRequestLine(c.text);
        ASSERT_EQ(line.has_value(), c.split);
        if (line) {
            EXPECT_EQ(line->method, c.method);
            EXPECT_EQ(line->target, c.target);
            EXPECT_EQ(line->version, c.version);
        }
    }
}

TEST(RequestLine, OnlyAGetOfThePageIsARequest) {
    const char* refused[] = {
        "GET / HTTP/1.0\r\n\r\n",
        "POST /index.html HTTP/1.0\r\n\r\n",
        "HEAD /index.html HTTP/1.0\r\n\r\n",
        "get /index.html HTTP/1.0\r\n\r\n",
        "GET /INDEX.HTML HTTP/1.0\r\n\r\n",
        "GET //index.html HTTP/1.0\r\n\r\n",
        "GET /index.html/../x HTTP/1.0\r\n\r\n",
        "GET /index.html%00 HTTP/1.0\r\n\r\n",
        "GET /index.htm HTTP/1.0\r\n\r\n",
        "GET index.html HTTP/1.0\r\n\r\n",
        "GET /index.html#x HTTP/1.0\r\n\r\n",
        "GET /index.html HTTP/1.0\n\n",
        "GET /index.html\r\n\r\n",
    };
    for (const char* text : refused) {
        EXPECT_FALSE(ParseRequest(text)) << text;
    }
    EXPECT_TRUE(ParseRequest("GET /index.html HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(ParseRequest("GET /index.html?anything HTTP/1.0\r\n\r\n"));
    // Any version text will do, as will a missing blank line (answered from what arrived).
    EXPECT_TRUE(ParseRequest("GET /index.html x\r"));
}

TEST(QueryWalk, KeysUpToEqualsValuesUpToAmpersandTheLastOneWinning) {
    struct Case {
        const char* query;
        std::optional<int32_t> show;
        std::optional<std::string> button;
    };
    const Case cases[] = {
        {"", {}, {}},
        {"show=3", 3, {}},
        {"show=3&but=PLAY", 3, "PLAY"},
        {"but=PLAY&show=3", 3, "PLAY"},
        {"show=1&show=2", 2, {}},
        {"but=PLAY&but=STOP", {}, "STOP"},
        {"show=2&show=abc", {}, {}},  // the last "show" is no number
        {"show", {}, {}},             // a key without "=" ends the walk
        {"show&but=PLAY", {}, {}},    // key "show&but"
        {"but=PLAY&show", {}, "PLAY"},
        {"x=1&show=4&y=", 4, {}},
        {"Show=4&BUT=PLAY", {}, {}},  // keys compare exactly
        {"show=4&but=", 4, ""},
        {"show=%34", {}, {}},  // values are not decoded
        {"=&show=5", 5, {}},
        {"but=+%2B+", {}, "+%2B+"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        // The request's views point into text, which must outlive them.
        const std::string text = "GET /index.html?"s + c.query + " HTTP/1.1\r\nHost: h\r\n\r\n";
        const auto request = ParseRequest(text);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->show, c.show);
        ASSERT_EQ(request->button.has_value(), c.button.has_value());
        if (c.button) {
            EXPECT_EQ(*request->button, *c.button);
        }
    }
}

TEST(QueryWalk, ShowIsADecimalNumberFromZeroTo2147483647) {
    struct Case {
        const char* value;
        std::optional<int32_t> index;
    };
    const Case cases[] = {
        {"0", 0},           {"7", 7},
        {"007", 7},         {"3abc", 3},
        {"+5", 5},          {" 6", 6},
        {"-0", 0},          {"2147483647", 2147483647},
        {"2147483648", {}}, {"99999999999", {}},
        {"-1", {}},         {"-10", {}},
        {"abc", {}},        {"", {}},
        {"+", {}},          {"- 1", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseShowIndex(c.value), c.index) << c.value;
    }
}

TEST(Buttons, EachValueAsABrowserSendsItGivesItsCode) {
    struct Case {
        const char* value;
        int code;
    };
    const Case cases[] = {
        {"PLAY", -1},    {"STOP", -2},   {"+-+", -3},       {"+%2B+", -4},    {"+0+", -10},
        {"10", -11},     {"20", -12},    {"30", -13},       {"40", -14},      {"50", -15},
        {"60", -16},     {"70", -17},    {"80", -18},       {"90", -19},      {"100", -20},
        {"-7.5%25", -5}, {"-25%25", -6}, {"%2B7.5%25", -7}, {"%2B25%25", -8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ButtonCode(c.value), c.code) << c.value;
    }
    // Decoded, lower-case or padded spellings are not the table's.
    for (const char* other :
         {"play", " 0 ", "0", "+", "+7.5%", "%2b25%25", "110", "1", "PLAY ", "", "-1", "-2"}) {
        EXPECT_FALSE(ButtonCode(other)) << other;
    }
}

TEST(Commands, AButtonWinsOverTheShowAndOtherSitesRunNone) {
    struct Case {
        std::string request;
        std::optional<int> command;
        bool foreign;
    };
    const std::string line = "GET /index.html?";
    const Case cases[] = {
        {line + " HTTP/1.1\r\n\r\n", {}, false},
        {line + "show=2 HTTP/1.1\r\n\r\n", 2, false},
        {line + "show=3&but=PLAY HTTP/1.1\r\n\r\n", -1, false},
        {line + "show=3&but=play HTTP/1.1\r\n\r\n", {}, false},
        {line + "show=abc HTTP/1.1\r\n\r\n", {}, false},
        {line + "show=-1 HTTP/1.1\r\n\r\n", {}, false},
        {line + "show=99999999999 HTTP/1.1\r\n\r\n", {}, false},
        // The page's own requests name their own host.
        {line + "but=STOP HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8080\r\n"
                "Referer: http://127.0.0.1:8080/index.html?show=0\r\n\r\n",
         -2, false},
        {line + "but=STOP HTTP/1.1\r\nhost: Show.Local\r\nREFERER: http://show.local/\r\n\r\n", -2,
         false},
        {line + "but=PLAY HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nReferer: http://evil.example/x"
                "\r\n\r\n",
         {},
         true},
        {line + "but=PLAY HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nOrigin: null\r\n\r\n", {}, true},
        {line + "show=1 HTTP/1.1\r\nHost: 127.0.0.1:8080\r\nOrigin: http://127.0.0.1:8081"
                "\r\n\r\n",
         {},
         true},
        // Without Host nothing can vouch for an Origin.
        {line + "but=PLAY HTTP/1.1\r\nOrigin: http://127.0.0.1:8080\r\n\r\n", {}, true},
        // Headers end at the blank line; an Origin in the body counts for nothing.
        {line + "but=PLAY HTTP/1.1\r\nHost: a\r\n\r\nOrigin: http://b\r\n", -1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.request);
        const auto request = ParseRequest(c.request);
        ASSERT_TRUE(request);
        EXPECT_EQ(request->foreignSite, c.foreign);
        EXPECT_EQ(CommandOf(*request), c.command);
    }
}

TEST(RequestEnd, TheBlankLineEndsTheHeaders) {
    EXPECT_TRUE(HeadersComplete("GET /index.html HTTP/1.0\r\n\r\n"));
    EXPECT_TRUE(HeadersComplete("GET /index.html HTTP/1.0\n\n"));
    EXPECT_TRUE(HeadersComplete("GET /index.html HTTP/1.0\r\nHost: x\r\n\r\nbody"));
    EXPECT_FALSE(HeadersComplete("GET /index.html HTTP/1.0\r\nHost: x\r\n"));
    EXPECT_FALSE(HeadersComplete("GET /index.html HTTP/1.0\r\n\r"));
}

}  // namespace
}  // namespace vorix::webcontrol
