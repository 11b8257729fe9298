/*
 * Builds the control page as one HTML string and wraps it in an HTTP answer. BuildPage escapes
 * each show name through EscapeName, and BuildResponse puts the headers before the finished page.
 * The form sends its fields back in a query, so the names and values written here must match what
 * the request parser compares.
 */
#include "webcontrol/ControlPage.h"

namespace vorix::webcontrol {

// Quotes are left as they are: the result is meant for text between tags, where BuildPage puts it,
// not for attribute values.
std::string EscapeName(std::string_view name) {
    std::string escaped;
    escaped.reserve(name.size());
    for (const char c : name) {
        switch (c) {
            case '&':
                escaped += "&amp;";
                break;
            case '<':
                escaped += "&lt;";
                break;
            case '>':
                escaped += "&gt;";
                break;
            default:
                escaped += c;
        }
    }
    return escaped;
}

std::string BuildPage(const PlayerView& view, int selectedShow) {
    std::string page =
        "<html><head><title>Vorix Web Control</title></head><body bgcolor='#000000' "
        "text='#ffffff'><script language='JavaScript'>document.body.style.zoom=4;</script>"
        "<form action='index.html'><select name='show' size='1' "
        "onchange='this.form.submit()'>";
    for (size_t i = 0; i < view.showNames.size(); ++i) {
        // The index comes back, not the name, so it holds only while the list keeps its order.
        page += "<option value=" + std::to_string(i);
        if (static_cast<int>(i) == selectedShow) {
            page += " selected";
        }
        page += ">" + EscapeName(view.showNames[i]) + "</option>";
    }
    // Button values come back URL-encoded, " - " as "+-+" and "+25%" as "%2B25%25", and kButtons
    // compares them in that form: changing a label here, even its spaces, needs the same change
    // there. The volume is divided as an integer, so 755 shows as 75.
    page +=
        "</select><br><br><input type='submit' name='but' value=' 0 '><input type='submit' "
        "name='but' value='10'><input type='submit' name='but' value='20'><input "
        "type='submit' name='but' value='30'><input type='submit' name='but' value='40'><input "
        "type='submit' name='but' value='50'>"
        " <br><input type='submit' name='but' value='60'><input type='submit' name='but' "
        "value='70'><input type='submit' name='but' value='80'><input type='submit' name='but' "
        "value='90'><input type='submit' name='but' value='100'>"
        " <br><input type='submit' name='but' value=' - '> <input type='submit' name='but' "
        "value=' + '>"
        " Volume=" +
        std::to_string(view.volumePosition / 10) +
        "<br><br><input type='submit' name='but' value='-25%'><input type='submit' name='but' "
        "value='-7.5%'><input type='submit' name='but' value='PLAY'>"
        "<input type='submit' name='but' value='STOP'><input type='submit' name='but' "
        "value='+7.5%'><input type='submit' name='but' value='+25%'>"
        "<br><br><input type='button' value='Exit' "
        "onClick='window.opener=top;window.self.close();'>"
        "</form></body></html>";
    return page;
}

std::string BuildResponse(const std::string& page) {
    return "HTTP/1.0 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

}  // namespace vorix::webcontrol
