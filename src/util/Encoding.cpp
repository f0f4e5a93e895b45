#include "util/Encoding.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace velmo::util {

// glibc's iconv holds the Windows-1251 table, so the program carries no code table of its own.
namespace {

std::string Convert(const char* to, const char* from, std::string_view input) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        return std::string(input);
    }
    std::string out;
    out.reserve(input.size() * 2 + 4);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char buffer[4096];
    while (inLeft > 0) {
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        out.append(buffer, static_cast<size_t>(outPtr - buffer));
        if (r == static_cast<size_t>(-1)) {
            if (errno == E2BIG) {
                continue;
            }
            // An invalid or unmappable sequence: one '?' stands for it, then resynchronise.
            out += '?';
            size_t skip = 1;
            if (errno == EILSEQ && std::string_view(from) == "UTF-8") {
                // Skip the whole character so one unmappable letter gives one '?'.
                unsigned char lead = static_cast<unsigned char>(*in);
                skip = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
                for (size_t i = 1; i < skip && i < inLeft; ++i) {
                    if ((static_cast<unsigned char>(in[i]) & 0xC0) != 0x80) {
                        skip = i;
                        break;
                    }
                }
            }
            if (skip > inLeft) {
                skip = inLeft;
            }
            in += skip;
            inLeft -= skip;
        }
    }
    iconv_close(cd);
    return out;
}

}  // namespace

std::string Utf8ToCp1251(std::string_view utf8) {
    return Convert("CP1251", "UTF-8", SanitizeUtf8(utf8));
}

std::string Cp1251ToUtf8(std::string_view cp1251) {
    return Convert("UTF-8", "CP1251", cp1251);
}

namespace {

// The length of the valid UTF-8 sequence at p[i], or 0 when the byte there starts none.
size_t ValidSequenceAt(const unsigned char* p, size_t n, size_t i) {
    const unsigned char c = p[i];
    size_t len = 0;
    uint32_t cp = 0;
    if (c < 0x80) {
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (i + len > n) {
        return 0;
    }
    for (size_t k = 1; k < len; ++k) {
        if ((p[i + k] & 0xC0) != 0x80) {
            return 0;
        }
        cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are not valid UTF-8.
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF))) {
        return 0;
    }
    return len;
}

// The offset of the first byte that starts no valid UTF-8 sequence, or the size when there is none.
size_t FirstInvalidByte(std::string_view bytes, size_t from) {
    // Every page passes through here, and a page of a large account is mostly ASCII: it is
    // skipped 32 or eight bytes at a time.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const size_t n = bytes.size();
    size_t i = from;
    constexpr uint64_t kHighBits = 0x8080808080808080ULL;
    while (i < n) {
        if (i + 32 <= n) {
            uint64_t words[4];
            std::memcpy(words, p + i, sizeof words);
            if (((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0) {
                i += 32;
                continue;
            }
        }
        if (i + 8 <= n) {
            uint64_t word = 0;
            std::memcpy(&word, p + i, sizeof word);
            if ((word & kHighBits) == 0) {
                i += 8;
                continue;
            }
        }
        const size_t len = ValidSequenceAt(p, n, i);
        if (len == 0) {
            return i;
        }
        i += len;
    }
    return n;
}

// The text from the first invalid byte on, each invalid byte replaced, runs of valid text copied
// whole.
std::string Replaced(std::string_view bytes, size_t firstInvalid) {
    std::string out;
    out.reserve(bytes.size() + 16);
    size_t runStart = 0;
    for (size_t bad = firstInvalid; bad < bytes.size(); bad = FirstInvalidByte(bytes, runStart)) {
        out.append(bytes.data() + runStart, bad - runStart);
        out += "\xEF\xBF\xBD";
        runStart = bad + 1;
    }
    out.append(bytes.data() + runStart, bytes.size() - runStart);
    return out;
}

}  // namespace

std::string SanitizeUtf8(std::string_view bytes) {
    const size_t bad = FirstInvalidByte(bytes, 0);
    return bad == bytes.size() ? std::string(bytes) : Replaced(bytes, bad);
}

void MakeValidUtf8(std::string& text) {
    // Valid text, nearly every page, stays where it is: no copy of a large page.
    const size_t bad = FirstInvalidByte(text, 0);
    if (bad != text.size()) {
        text = Replaced(text, bad);
    }
}

namespace {

bool IsAscii(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

std::string ThroughCp1251(std::string_view utf8) {
    // Plain ASCII is the common case and comes back as it is.
    return IsAscii(utf8) ? std::string(utf8) : Cp1251ToUtf8(Utf8ToCp1251(utf8));
}

bool FitsCp1251(std::string_view utf8) {
    return IsAscii(utf8) || ThroughCp1251(utf8) == utf8;
}

}  // namespace velmo::util
