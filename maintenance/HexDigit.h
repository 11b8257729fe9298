#pragma once
// One hexadecimal digit of a text the operator wrote (a key setting, a settings backup).

namespace vorix::maintenance {

// 0..15, or -1 for anything that is not a hexadecimal digit.
inline int HexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

}  // namespace vorix::maintenance
