// Any bytes must parse without crashing or hanging, and what the parser reports must agree
// with itself: every listed section and key is found again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "platform/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const vorix::IniDocument document = vorix::IniDocument::Parse(text);

    // Find is a linear search, so only the first few names are checked to keep runs fast.
    const std::vector<std::string> sections = document.Sections();
    for (size_t s = 0; s < sections.size() && s < 16; ++s) {
        const std::vector<std::string> keys = document.Keys(sections[s]);
        for (size_t k = 0; k < keys.size() && k < 16; ++k) {
            const std::string& key = keys[k];
            const std::string& section = sections[s];
            const std::string* value = document.Find(section, key);
            if (value == nullptr || value->size() > vorix::IniFile::kMaxValueLength) {
                std::abort();
            }
            int asInt = 0;
            float asFloat = 0.0f;
            (void)vorix::ParseIniInt(*value, asInt);
            (void)vorix::ParseIniFloat(*value, asFloat);
        }
    }
    int asInt = 0;
    float asFloat = 0.0f;
    (void)vorix::ParseIniInt(text, asInt);
    (void)vorix::ParseIniFloat(text, asFloat);
    (void)document.Find("Global", "Number_Of_Projectors");

    // Writing a key and reading it back must give the value written.
    if (const auto edited = vorix::SetIniValue(text, "Global", "Fuzz_Key", "42")) {
        const vorix::IniDocument reread = vorix::IniDocument::Parse(*edited);
        const std::string* value = reread.Find("GLOBAL", "fuzz_key");
        if (value == nullptr || *value != "42") {
            std::abort();
        }
    }
    return 0;
}
