/*
 * Reads a number from the start of a text with the leniency of scanf but with defined results for
 * huge values. Both parsers skip white space and a sign, measure the run of digits and fail if
 * there is none, leaving the caller's value untouched. The integer is accumulated by hand; the
 * float is delimited here and converted by std::from_chars.
 */
#include "platform/IniFile.h"

#include <cfloat>
#include <charconv>
#include <climits>
#include <cstdint>

namespace vorix {

namespace {

bool IsSpace(char c) {
    return c == ' ' || (c >= '\t' && c <= '\r');
}
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// Skips leading white space and a sign, as scanf does; true when the sign was '-'.
bool SkipSpaceAndSign(std::string_view text, size_t& pos) {
    while (pos < text.size() && IsSpace(text[pos])) {
        ++pos;
    }
    const bool negative = pos < text.size() && text[pos] == '-';
    if (pos < text.size() && (text[pos] == '-' || text[pos] == '+')) {
        ++pos;
    }
    return negative;
}

size_t SkipDigits(std::string_view text, size_t pos) {
    while (pos < text.size() && IsDigit(text[pos])) {
        ++pos;
    }
    return pos;
}

}  // namespace

bool ParseIniInt(std::string_view text, int& value) {
    size_t pos = 0;
    const bool negative = SkipSpaceAndSign(text, pos);
    const size_t end = SkipDigits(text, pos);
    if (end == pos) {
        return false;
    }
    // The size of INT_MIN, one more than INT_MAX. The loop stops once magnitude passes it, so even
    // a very long number cannot overflow 64 bits: "99999999999" stops at 9999999999 and saturates
    // to INT_MAX.
    constexpr int64_t kLimit = int64_t{INT_MAX} + 1;
    int64_t magnitude = 0;
    for (; pos < end && magnitude <= kLimit; ++pos) {
        magnitude = magnitude * 10 + (text[pos] - '0');
    }
    if (negative) {
        value = magnitude >= kLimit ? INT_MIN : static_cast<int>(-magnitude);
    } else {
        value = magnitude > INT_MAX ? INT_MAX : static_cast<int>(magnitude);
    }
    return true;
}

bool ParseIniFloat(std::string_view text, float& value) {
    size_t pos = 0;
    const bool negative = SkipSpaceAndSign(text, pos);
    const size_t begin = pos;
    size_t end = SkipDigits(text, pos);
    size_t digits = end - begin;
    size_t firstNonZero = begin;
    while (firstNonZero < end && text[firstNonZero] == '0') {
        ++firstNonZero;
    }
    // Decimal magnitude of the number, to tell overflow from underflow.
    int64_t magnitude = static_cast<int64_t>(end - firstNonZero);
    if (end < text.size() && text[end] == '.') {
        const size_t fraction = end + 1;
        end = SkipDigits(text, fraction);
        // Digits on both sides of the point count together, so "5." and ".5" are numbers and "."
        // is not.
        digits += end - fraction;
        if (magnitude == 0) {
            size_t zeros = fraction;
            while (zeros < end && text[zeros] == '0') {
                ++zeros;
            }
            // Zeros after the point count negatively: "120" has magnitude 3, "0.001" has -2.
            magnitude = -static_cast<int64_t>(zeros - fraction);
        }
    }
    if (digits == 0) {
        return false;
    }
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
        size_t signPos = end + 1;
        bool negativeExponent = false;
        if (signPos < text.size() && (text[signPos] == '-' || text[signPos] == '+')) {
            negativeExponent = text[signPos] == '-';
            ++signPos;
        }
        const size_t exponentEnd = SkipDigits(text, signPos);
        // Without a digit after it, the 'e' is trailing text: end stays in front of it and "1e+"
        // reads 1.
        if (exponentEnd > signPos) {
            int64_t exponent = 0;
            // The bound keeps a long row of exponent digits from overflowing the integer.
            for (size_t i = signPos; i < exponentEnd && exponent < 1000000; ++i) {
                exponent = exponent * 10 + (text[i] - '0');
            }
            magnitude += negativeExponent ? -exponent : exponent;
            end = exponentEnd;
        }
    }
    float parsed = 0.0f;
    // The range starts after the sign because from_chars rejects a '+', and it ends where the scan
    // above ended, so the conversion has to consume all of it.
    const auto [ptr, error] =
        std::from_chars(text.data() + begin, text.data() + end, parsed, std::chars_format::general);
    // from_chars reports overflow and underflow with the same error and leaves parsed alone.
    // "1e50" has magnitude 51 and becomes FLT_MAX; "0.001e-50" has -52 and becomes 0.
    if (error == std::errc::result_out_of_range) {
        parsed = magnitude > 0 ? FLT_MAX : 0.0f;
    } else if (error != std::errc() || ptr != text.data() + end) {
        return false;
    }
    // Applied last, so saturated values get their sign too: "-1e50" gives -FLT_MAX.
    value = negative ? -parsed : parsed;
    return true;
}

}  // namespace vorix
