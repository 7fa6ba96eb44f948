// The SZDD format: magic, mode 'A', the replaced last character of the name, the expanded length
// (32 bits, little-endian), then groups of a flag byte and eight items, bit 0 first: a set bit is
// one literal byte, a clear bit two bytes with a 12-bit window position and a length of 3 to 18.
// The window starts filled with blanks and is written from position 4096 - 16.
#include "image/szdd_expander.h"

#include <array>
#include <cstdint>

std::optional<std::string> ExpandSzdd(std::string_view data, std::size_t maxBytes) {
    if (data.size() < kSzddHeaderSize || data.substr(0, kSzddMagic.size()) != kSzddMagic ||
        data[8] != 'A')
        return std::nullopt;
    const auto byte = [&data](std::size_t i) { return static_cast<std::uint8_t>(data[i]); };
    const std::uint32_t length =
        byte(10) | (byte(11) << 8) | (byte(12) << 16) | (std::uint32_t{byte(13)} << 24);
    if (length > maxBytes) return std::nullopt;

    constexpr std::size_t kWindow = 4096;
    std::array<std::uint8_t, kWindow> window;
    window.fill(' ');
    std::size_t pos = kWindow - 16;
    std::string out;
    out.reserve(length);
    std::size_t in = kSzddHeaderSize;
    while (out.size() < length && in < data.size()) {
        const std::uint8_t flags = byte(in++);
        for (int bit = 0; bit < 8 && out.size() < length; ++bit) {
            if (flags & (1u << bit)) {
                if (in >= data.size()) break;
                const std::uint8_t c = byte(in++);
                out.push_back(static_cast<char>(c));
                window[pos] = c;
                pos = (pos + 1) % kWindow;
            } else {
                if (in + 1 >= data.size()) {
                    in = data.size();
                    break;
                }
                const std::uint8_t lo = byte(in++);
                const std::uint8_t hi = byte(in++);
                std::size_t from = lo | ((hi & 0xF0u) << 4);
                const int count = (hi & 0x0F) + 3;
                for (int k = 0; k < count && out.size() < length; ++k) {
                    const std::uint8_t c = window[from];
                    from = (from + 1) % kWindow;
                    out.push_back(static_cast<char>(c));
                    window[pos] = c;
                    pos = (pos + 1) % kWindow;
                }
            }
        }
    }
    if (out.size() != length) return std::nullopt;
    return out;
}
