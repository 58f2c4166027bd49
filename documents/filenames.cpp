/*
 * Converts file names between the system's bytes and QString so that any byte string survives the
 * round trip. Decoding turns each valid UTF-8 sequence into UTF-16, and each other byte into
 * U+DC00 plus that byte; encoding undoes both.
 */
#include "documents/filenames.h"

#include "codec/utf8.h"

namespace tavolin {

QString DecodeFileName(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const char* p = bytes.constData();
    const char* end = p + bytes.size();
    while (p < end) {
        char32_t cp = 0;
        std::size_t len = utf8::Get(p, end, cp);
        // Surrogates are not UTF-8: their bytes stand for themselves.
        if (len == 0 || (cp >= 0xD800 && cp <= 0xDFFF)) {
            out += QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(*p)));
            ++p;
            continue;
        }
        // U+1F600 becomes D83D DE00: 0xF600 >> 10 is 0x3D, and 0xF600 & 0x3FF is 0x200.
        if (cp >= 0x10000) {
            out += QChar(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out += QChar(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out += QChar(static_cast<char16_t>(cp));
        }
        p += len;
    }
    return out;
}

QByteArray EncodeFileName(const QString& name) {
    QByteArray out;
    out.reserve(name.size());
    const qsizetype n = name.size();
    for (qsizetype i = 0; i < n; ++i) {
        char32_t cp = name[i].unicode();
        // Only a high surrogate followed by a low one forms a pair: D83D DE00 gives back 0x1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && name[i + 1].isLowSurrogate()) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (name[i + 1].unicode() - 0xDC00);
            ++i;
        } else if (cp >= 0xDC80 && cp <= 0xDCFF) {
            out += static_cast<char>(cp - 0xDC00); // a byte that is not UTF-8
            continue;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD; // a lone surrogate that stands for no byte
        }
        char buf[4];
        out.append(buf, static_cast<qsizetype>(utf8::Put(cp, buf)));
    }
    return out;
}

} // namespace tavolin
