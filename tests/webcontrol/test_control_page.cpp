// The control page byte for byte: the fixed markup around the show list, the selected entry,
// the volume in tens, names that could carry markup, and the answer's header.
#include <gtest/gtest.h>

#include <string>

#include "webcontrol/ControlPage.h"

namespace vorix::webcontrol {
namespace {

// Ends right after the opening select tag, so the options can follow without a separator; Tail
// starts with the closing tag.
const std::string kHead =
    "<html><head><title>Vorix Web Control</title></head><body bgcolor='#000000' "
    "text='#ffffff'><script language='JavaScript'>document.body.style.zoom=4;</script>"
    "<form action='index.html'><select name='show' size='1' onchange='this.form.submit()'>";

// Only the volume varies. The spaces inside ' 0 ', ' - ' and ' + ' matter: a browser sends them as
// plus signs, and the button table knows these buttons only by that spelling, such as "+0+".
std::string Tail(int volume) {
    return "</select><br><br><input type='submit' name='but' value=' 0 '><input type='submit' "
           "name='but' value='10'><input type='submit' name='but' value='20'><input "
           "type='submit' name='but' value='30'><input type='submit' name='but' "
           "value='40'><input type='submit' name='but' value='50'>"
           " <br><input type='submit' name='but' value='60'><input type='submit' name='but' "
           "value='70'><input type='submit' name='but' value='80'><input type='submit' "
           "name='but' value='90'><input type='submit' name='but' value='100'>"
           " <br><input type='submit' name='but' value=' - '> <input type='submit' "
           "name='but' value=' + '>"
           " Volume=" +
           std::to_string(volume) +
           "<br><br><input type='submit' name='but' value='-25%'><input type='submit' "
           "name='but' value='-7.5%'><input type='submit' name='but' value='PLAY'>"
           "<input type='submit' name='but' value='STOP'><input type='submit' name='but' "
           "value='+7.5%'><input type='submit' name='but' value='+25%'>"
           "<br><br><input type='button' value='Exit' "
           "onClick='window.opener=top;window.self.close();'>"
           "</form></body></html>";
}

TEST(ControlPage, GoldenPagesForNoneOneAndThreeShows) {
    struct Case {
        PlayerView view;
        int selected;
        std::string options;
        int volume;
    };
    // The volume shown is the position divided by ten with the rest dropped: 555 gives 55, and 9
    // gives 0. A selected index outside the list, such as 5 with one show or -1 with three, marks
    // no option and is no error.
    const Case cases[] = {
        {{{}, 1000}, 0, "", 100},
        {{{"show"}, 1}, 0, "<option value=0 selected>show</option>", 0},
        {{{"show"}, 1}, 5, "<option value=0>show</option>", 0},
        {{{"a", "b b", "c"}, 555},
         1,
         "<option value=0>a</option><option value=1 selected>b b</option>"
         "<option value=2>c</option>",
         55},
        {{{"a", "b", "c"}, 9},
         -1,
         "<option value=0>a</option><option value=1>b</option>"
         "<option value=2>c</option>",
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        EXPECT_EQ(BuildPage(c.view, c.selected), kHead + c.options + Tail(c.volume));
    }
}

TEST(ControlPage, NamesCarryNoMarkup) {
    // Ampersands and angle brackets are replaced, quotes are not, because a name stands between
    // tags and not inside an attribute. A name that already reads "&amp;" is escaped again, so the
    // browser displays it as it was written. Bytes outside ASCII pass through unchanged, even
    // 0xff, which is not valid UTF-8.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"plain name 1", "plain name 1"},
        {"<script>alert(1)</script>", "&lt;script&gt;alert(1)&lt;/script&gt;"},
        {"rock & roll", "rock &amp; roll"},
        {"&amp;", "&amp;amp;"},
        {"quote's \"x\"", "quote's \"x\""},
        {"Ä\xff", "Ä\xff"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(EscapeName(c.name), c.shown) << c.name;
        // The same name through the whole page shows that BuildPage escapes it, and does so
        // exactly once.
        EXPECT_EQ(BuildPage({{c.name}, 1000}, 0),
                  kHead + "<option value=0 selected>" + c.shown + "</option>" + Tail(100));
    }
}

TEST(ControlPage, TheAnswerCountsThePageInBytes) {
    // In UTF-8 this letter takes two bytes, so a length counted in characters would be one too
    // small and the client would cut the page short.
    const std::string page = BuildPage({{"Ä"}, 1000}, 0);
    EXPECT_EQ(BuildResponse(page),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                  std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
    // An empty body still gets the full header, with a length of 0 and the closing blank line.
    EXPECT_EQ(BuildResponse(""),
              "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: 0\r\n"
              "Connection: close\r\n\r\n");
}

}  // namespace
}  // namespace vorix::webcontrol
