// Many writes in one batch give exactly the text the same writes one by one give.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/IniBatch.h"
#include "platform/IniFile.h"

namespace vorix {
namespace {

// Applies 300 random writes to each starting text in two ways, by passing a whole string through
// SetIniValue and by collecting them in one IniBatch, then compares the two texts byte for byte.
TEST(IniBatch, GivesTheTextOfTheSameWritesOneByOne) {
    const char* starts[] = {
        "",
        "; comment\r\n[Global]\r\nA=1\r\n\r\n[Projector_01]\r\nDevice_ID=x\r\n; keep\r\n",
        "stray=1\n[global]\nNumber_of_Projectors=2\n[Other]\nk = \"v\"\n[GLOBAL]\nlate=3",
        "[Empty]\n\n[Projector_02]\nColor_1__curve_points=2",
    };
    // Several names differ only in case, so the writes reach existing keys, repeated sections such
    // as [global] and [GLOBAL], and sections that have to be created.
    const char* sections[] = {"Global", "GLOBAL", "Projector_01", "projector_02", "New", "Empty"};
    const char* keys[] = {"A", "a", "Number_Of_Projectors", "Device_ID", "late", "k", "Extra"};
    // The fixed seed draws the same sequence on each run, so a mismatch can be repeated.
    std::mt19937 random(7);
    for (const char* start : starts) {
        std::string expected = start;
        IniBatch batch{std::string(start)};
        for (int i = 0; i < 300; ++i) {
            const char* section = sections[random() % std::size(sections)];
            const char* key = keys[random() % std::size(keys)];
            const std::string value = "v" + std::to_string(random() % 50);
            expected = *SetIniValue(expected, section, key, value);
            ASSERT_TRUE(batch.Set(section, key, value));
            // Reading straight after the write shows that Find sees it before Text has been
            // called.
            const std::string* read = batch.Find(section, key);
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(*read, value);
        }
        EXPECT_EQ(batch.Text(), expected) << start;
        // Reads of the batch agree with a parse of its text.
        const IniDocument document = IniDocument::Parse(expected);
        for (const char* section : sections) {
            for (const char* key : keys) {
                const std::string* fromDocument = document.Find(section, key);
                const std::string* fromBatch = batch.Find(section, key);
                // Presence is compared first, so the values are dereferenced only when both sides
                // found the key.
                ASSERT_EQ(fromDocument == nullptr, fromBatch == nullptr) << section << key;
                if (fromDocument != nullptr) {
                    EXPECT_EQ(*fromDocument, *fromBatch);
                }
            }
        }
    }
}

TEST(IniBatch, RefusesNamesThatWouldNotReadBack) {
    IniBatch batch{"[S]\nk=1\n"};
    EXPECT_FALSE(batch.Set("S", "", "x"));
    EXPECT_FALSE(batch.Set("S", "a=b", "x"));
    EXPECT_FALSE(batch.Set("S]", "k", "x"));
    // A refused Set leaves the text as it was.
    EXPECT_EQ(batch.Text(), "[S]\nk=1\n");
}

}  // namespace
}  // namespace vorix
