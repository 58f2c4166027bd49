// Small helpers shared by the codec tests.
#pragma once

#include "codec/textfile.h"

#include <cstdio>
#include <string>
#include <string_view>

namespace tavolin::testing {

// Bytes from hex digits, spaces ignored: Hex("61 0D 0A").
inline std::string Hex(std::string_view digits) {
    std::string out;
    int nibble = -1;
    for (char c : digits) {
        int v = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                       : -1;
        if (v < 0) {
            continue;
        }
        if (nibble < 0) {
            nibble = v;
        } else {
            out += static_cast<char>(nibble << 4 | v);
            nibble = -1;
        }
    }
    return out;
}

// Bytes as hex digits, for messages.
inline std::string ToHex(std::string_view bytes) {
    std::string out;
    char buf[4];
    for (unsigned char c : bytes) {
        std::snprintf(buf, sizeof buf, "%02X ", c);
        out += buf;
    }
    if (!out.empty()) {
        out.pop_back();
    }
    return out;
}

// A fresh document state as the editor makes it (named "UTF-8": no mark), with cp1252
// as the system code page.
inline EncodingState FreshState() {
    EncodingState s;
    s.CodePage = eidCP1252;
    s.Utf8Bom = false;
    return s;
}

// Reads bytes as a file would be read, with detection.
inline std::string ReadBytes(std::string_view bytes, EncodingState& state) {
    MemoryStream stream(bytes);
    StringSink sink;
    ReadTextStream(stream, state, sink, false);
    return sink.text;
}

} // namespace tavolin::testing
