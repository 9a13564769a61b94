// The zlib and deflate formats, checked by inflating into a window and counting: see InflateCheck.h.
#include "inflate/InflateCheck.h"

#include "errors/LastError.h"

#include <cstring>
#include <memory>
#include <vector>

namespace DibNS {
namespace {

bool Refuse(const char* what) {
    SetLastDibError(DibError::Corrupt, "PNG image data: %s", what);
    return false;
}

uint32_t Get32(const uint8_t* p) {
    return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
           (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

struct Span {
    const uint8_t* data;
    size_t size;
};

// The bits of the IDAT chunks' data as one stream, least significant bit of each byte first.
class BitInput {
public:
    explicit BitInput(const std::vector<Span>& spans) : m_spans(spans) {}

    // Tops the buffer up to at least n bits (n <= 32) where the data has them; false when it ends first.
    bool Fill(unsigned n) {
        while (m_have < n) {
            uint8_t byte;
            if (!NextByte(byte)) return false;
            m_bits |= static_cast<uint64_t>(byte) << m_have;
            m_have += 8;
        }
        return true;
    }
    bool Bits(unsigned n, uint32_t& value) {
        if (!Fill(n)) return false;
        value = static_cast<uint32_t>(m_bits & ((uint64_t(1) << n) - 1));
        Drop(n);
        return true;
    }
    uint64_t Peek() const { return m_bits; }
    unsigned Have() const { return m_have; }
    void Drop(unsigned n) {
        m_bits >>= n;
        m_have -= n;
    }
    void AlignToByte() { Drop(m_have % 8); }

private:
    bool NextByte(uint8_t& byte) {
        while (m_at == m_end) {
            if (m_next >= m_spans.size()) return false;
            m_at = m_spans[m_next].data;
            m_end = m_at + m_spans[m_next].size;
            ++m_next;
        }
        byte = *m_at++;
        return true;
    }

    const std::vector<Span>& m_spans;
    size_t m_next = 0;
    const uint8_t* m_at = nullptr;
    const uint8_t* m_end = nullptr;
    uint64_t m_bits = 0;
    unsigned m_have = 0;
};

constexpr unsigned kMaxBits = 15;
constexpr unsigned kFastBits = 10;

// A canonical Huffman code: the count of codes of each length and the symbols in code order, with a
// table for the codes of up to kFastBits bits.
struct Huffman {
    uint16_t count[kMaxBits + 1];
    uint16_t symbol[288];
    uint16_t fast[1u << kFastBits];  // symbol | length << 9, or 0
    bool empty;

    // False for lengths that make no prefix code: too many codes of some length, or too few, except
    // for a code of a single one-bit symbol (and, where allowEmpty, none at all).
    bool Build(const uint8_t* lengths, unsigned n, bool allowEmpty) {
        std::memset(count, 0, sizeof count);
        std::memset(fast, 0, sizeof fast);
        for (unsigned i = 0; i < n; ++i) ++count[lengths[i]];
        const unsigned used = n - count[0];
        empty = used == 0;
        if (empty) return allowEmpty;
        count[0] = 0;
        int left = 1;
        unsigned longest = 0;
        for (unsigned len = 1; len <= kMaxBits; ++len) {
            left = (left << 1) - count[len];
            if (left < 0) return false;  // over-subscribed
            if (count[len]) longest = len;
        }
        if (left > 0 && !(used == 1 && longest == 1)) return false;  // incomplete
        uint16_t offsets[kMaxBits + 2] = {};
        for (unsigned len = 1; len <= kMaxBits; ++len)
            offsets[len + 1] = static_cast<uint16_t>(offsets[len] + count[len]);
        for (unsigned i = 0; i < n; ++i)
            if (lengths[i]) symbol[offsets[lengths[i]]++] = static_cast<uint16_t>(i);
        // The short codes' table: codes are read first bit first, so each is entered bit-reversed.
        unsigned code = 0, index = 0;
        for (unsigned len = 1; len <= kFastBits; ++len) {
            for (unsigned k = 0; k < count[len]; ++k, ++code, ++index) {
                unsigned reversed = 0;
                for (unsigned b = 0; b < len; ++b) reversed |= ((code >> b) & 1u) << (len - 1 - b);
                for (unsigned fill = reversed; fill < (1u << kFastBits); fill += 1u << len)
                    fast[fill] = static_cast<uint16_t>(symbol[index] | (len << 9));
            }
            code <<= 1;
        }
        return true;
    }
};

// The bytes the data inflates to: counted against what the image's rows take, each row's filter type
// checked, the Adler-32 kept. The bytes go to a 64 KiB ring (copies reach back at most 32 KiB); the checksum
// and the filter types are worked out in runs, once some 16 KiB are waiting.
class Output {
public:
    Output(const PngStreamShape& shape) {
        static const uint32_t adam7[7][4] = {{0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4},
                                             {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2}};
        const int passes = shape.interlaced ? 7 : 1;
        for (int p = 0; p < passes; ++p) {
            const uint32_t x0 = shape.interlaced ? adam7[p][0] : 0, y0 = shape.interlaced ? adam7[p][1] : 0;
            const uint32_t dx = shape.interlaced ? adam7[p][2] : 1, dy = shape.interlaced ? adam7[p][3] : 1;
            const uint64_t w = shape.width > x0 ? (shape.width - x0 + dx - 1) / dx : 0;
            const uint64_t h = shape.height > y0 ? (shape.height - y0 + dy - 1) / dy : 0;
            if (w == 0 || h == 0) continue;
            const uint64_t rowBytes = 1 + (w * shape.bitsPerPixel + 7) / 8;
            m_passes[m_passCount++] = {h, rowBytes};
            m_expected += h * rowBytes;
        }
        m_rowsLeft = m_passCount ? m_passes[0].rows : 0;
    }

    bool Put(uint8_t byte) {
        if (m_total >= m_expected) return Refuse("it inflates to more than the image's rows");
        m_ring[m_total++ & kMask] = byte;
        return m_total - m_done < kRun || Settle();
    }
    bool Copy(uint32_t length, uint32_t distance) {
        if (distance > m_total) return Refuse("a copy reaches back before the start");
        if (length > m_expected - m_total) return Refuse("it inflates to more than the image's rows");
        const uint64_t to = m_total & kMask, from = (m_total - distance) & kMask;
        if (to + length <= kMask + 1 && from + length <= kMask + 1) {
            // Neither side wraps round the ring: whole runs (a copy shorter than its distance does not
            // overlap; distance 1 repeats one byte; otherwise forward, byte by byte, as the format means).
            uint8_t* out = m_ring + to;
            const uint8_t* in = m_ring + from;
            if (distance >= length) {
                std::memcpy(out, in, length);
            } else if (distance == 1) {
                std::memset(out, *in, length);
            } else {
                for (uint32_t i = 0; i < length; ++i) out[i] = in[i];
            }
            m_total += length;
        } else {
            for (uint64_t end = m_total + length; m_total < end; ++m_total)
                m_ring[m_total & kMask] = m_ring[(m_total - distance) & kMask];
        }
        return m_total - m_done < kRun || Settle();
    }
    // Works out the checksum and the filter types of the bytes not yet seen; false for an unknown filter.
    bool Settle() {
        while (m_pass < m_passCount && m_nextRow < m_total) {
            if (m_ring[m_nextRow & kMask] > 4) return Refuse("a row has an unknown filter type");
            m_nextRow += m_passes[m_pass].rowBytes;
            if (--m_rowsLeft == 0 && ++m_pass < m_passCount) m_rowsLeft = m_passes[m_pass].rows;
        }
        while (m_done < m_total) {
            const uint64_t at = m_done & kMask;
            uint64_t n = m_total - m_done;
            if (n > kMask + 1 - at) n = kMask + 1 - at;
            if (n > 5552) n = 5552;  // the longest run the sums take without overflowing 32 bits
            const uint8_t* p = m_ring + at;
            for (uint64_t i = 0; i < n; ++i) {
                m_s1 += p[i];
                m_s2 += m_s1;
            }
            m_s1 %= 65521;
            m_s2 %= 65521;
            m_done += n;
        }
        return true;
    }
    uint64_t Total() const { return m_total; }
    uint64_t Expected() const { return m_expected; }
    uint32_t Adler() const { return (m_s2 << 16) | m_s1; }

private:
    static constexpr uint64_t kMask = 0xFFFF;
    static constexpr uint64_t kRun = 0x4000;
    struct Pass {
        uint64_t rows, rowBytes;
    };
    Pass m_passes[7] = {};
    int m_passCount = 0, m_pass = 0;
    uint64_t m_rowsLeft = 0, m_nextRow = 0, m_expected = 0, m_total = 0, m_done = 0;
    uint32_t m_s1 = 1, m_s2 = 0;
    uint8_t m_ring[kMask + 1];
};

// One symbol of the code; false when the data ends first or the bits are no code.
bool Decode(BitInput& in, const Huffman& h, unsigned& symbol) {
    in.Fill(kMaxBits);  // as many as the data still has
    const unsigned have = in.Have();
    const uint64_t bits = in.Peek();
    const uint16_t entry = h.fast[bits & ((1u << kFastBits) - 1)];
    if (entry && (entry >> 9) <= have) {
        symbol = entry & 0x1FF;
        in.Drop(entry >> 9);
        return true;
    }
    // A longer code, one bit at a time through the counts.
    int code = 0, first = 0, index = 0;
    for (unsigned len = 1; len <= kMaxBits && len <= have; ++len) {
        code |= static_cast<int>((bits >> (len - 1)) & 1u);
        const int count = h.count[len];
        if (code - count < first) {
            symbol = h.symbol[index + (code - first)];
            in.Drop(len);
            return true;
        }
        index += count;
        first = (first + count) << 1;
        code <<= 1;
    }
    return Refuse(have < kMaxBits ? "the stream is cut short" : "a code that the block's codes do not have");
}

const uint16_t kLengthBase[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                  31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
const uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                  2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
const uint16_t kDistanceBase[30] = {1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                    33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                    1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
const uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                    6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

bool Inflate(BitInput& in, const Huffman& literals, const Huffman& distances, Output& out) {
    for (;;) {
        unsigned symbol = 0;
        if (!Decode(in, literals, symbol)) return false;
        if (symbol < 256) {
            if (!out.Put(static_cast<uint8_t>(symbol))) return false;
            continue;
        }
        if (symbol == 256) return true;
        symbol -= 257;
        if (symbol >= 29) return Refuse("an unknown length code");
        uint32_t extra = 0;
        if (!in.Bits(kLengthExtra[symbol], extra)) return Refuse("the stream is cut short");
        const uint32_t length = kLengthBase[symbol] + extra;
        if (distances.empty) return Refuse("a copy in a block without distance codes");
        if (!Decode(in, distances, symbol)) return false;
        if (symbol >= 30) return Refuse("an unknown distance code");
        if (!in.Bits(kDistanceExtra[symbol], extra)) return Refuse("the stream is cut short");
        if (!out.Copy(length, kDistanceBase[symbol] + extra)) return false;
    }
}

bool DynamicCodes(BitInput& in, Huffman& literals, Huffman& distances) {
    uint32_t hlit = 0, hdist = 0, hclen = 0;
    if (!in.Bits(5, hlit) || !in.Bits(5, hdist) || !in.Bits(4, hclen)) return Refuse("the stream is cut short");
    hlit += 257;
    hdist += 1;
    hclen += 4;
    if (hlit > 286 || hdist > 30) return Refuse("a block declares too many codes");
    static const uint8_t order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
    uint8_t lengths[286 + 30] = {};
    for (uint32_t i = 0; i < hclen; ++i) {
        uint32_t length = 0;
        if (!in.Bits(3, length)) return Refuse("the stream is cut short");
        lengths[order[i]] = static_cast<uint8_t>(length);
    }
    Huffman lengthCode;
    if (!lengthCode.Build(lengths, 19, false)) return Refuse("a block's code-length code is no prefix code");
    std::memset(lengths, 0, sizeof lengths);
    for (uint32_t i = 0; i < hlit + hdist;) {
        unsigned symbol = 0;
        if (!Decode(in, lengthCode, symbol)) return false;
        if (symbol < 16) {
            lengths[i++] = static_cast<uint8_t>(symbol);
            continue;
        }
        uint32_t repeat = 0;
        uint8_t value = 0;
        if (symbol == 16) {
            if (i == 0) return Refuse("a repeat before any code length");
            value = lengths[i - 1];
            if (!in.Bits(2, repeat)) return Refuse("the stream is cut short");
            repeat += 3;
        } else if (symbol == 17) {
            if (!in.Bits(3, repeat)) return Refuse("the stream is cut short");
            repeat += 3;
        } else {
            if (!in.Bits(7, repeat)) return Refuse("the stream is cut short");
            repeat += 11;
        }
        if (i + repeat > hlit + hdist) return Refuse("code lengths run past the block's codes");
        while (repeat--) lengths[i++] = value;
    }
    if (lengths[256] == 0) return Refuse("a block without an end code");
    if (!literals.Build(lengths, hlit, false)) return Refuse("a block's literal code is no prefix code");
    if (!distances.Build(lengths + hlit, hdist, true)) return Refuse("a block's distance code is no prefix code");
    return true;
}

void FixedCodes(Huffman& literals, Huffman& distances) {
    uint8_t lengths[288];
    for (int i = 0; i < 144; ++i) lengths[i] = 8;
    for (int i = 144; i < 256; ++i) lengths[i] = 9;
    for (int i = 256; i < 280; ++i) lengths[i] = 7;
    for (int i = 280; i < 288; ++i) lengths[i] = 8;
    literals.Build(lengths, 288, false);
    // All 32 five-bit codes; the two the format leaves unused are refused when they occur.
    for (int i = 0; i < 32; ++i) lengths[i] = 5;
    distances.Build(lengths, 32, false);
}

}  // namespace

bool CheckPngImageData(const uint8_t* data, size_t size, const PngStreamShape& shape) {
    std::vector<Span> spans;
    for (size_t at = 8; at + 12 <= size;) {
        const uint32_t length = Get32(data + at);
        if (length > size - at - 12) break;
        if (std::memcmp(data + at + 4, "IDAT", 4) == 0 && length > 0) spans.push_back({data + at + 8, length});
        at += static_cast<size_t>(length) + 12;
    }
    BitInput in(spans);
    uint32_t cmf = 0, flg = 0;
    if (!in.Bits(8, cmf) || !in.Bits(8, flg)) return Refuse("no zlib header");
    if ((cmf & 0x0F) != 8 || (cmf >> 4) > 7 || ((cmf << 8) | flg) % 31 != 0)
        return Refuse("the zlib header is not deflate's");
    if (flg & 0x20) return Refuse("the zlib stream asks for a preset dictionary");

    std::unique_ptr<Output> outHolder(new Output(shape));
    Output& out = *outHolder;
    std::unique_ptr<Huffman[]> codes(new Huffman[2]);
    Huffman& literals = codes[0];
    Huffman& distances = codes[1];
    for (uint32_t last = 0; !last;) {
        uint32_t type = 0;
        if (!in.Bits(1, last) || !in.Bits(2, type)) return Refuse("the stream is cut short");
        if (type == 0) {
            in.AlignToByte();
            uint32_t length = 0, complement = 0;
            if (!in.Bits(16, length) || !in.Bits(16, complement)) return Refuse("the stream is cut short");
            if ((length ^ 0xFFFF) != complement) return Refuse("a stored block's length does not match its check");
            for (uint32_t i = 0; i < length; ++i) {
                uint32_t byte = 0;
                if (!in.Bits(8, byte)) return Refuse("the stream is cut short");
                if (!out.Put(static_cast<uint8_t>(byte))) return false;
            }
            continue;
        }
        if (type == 1) {
            FixedCodes(literals, distances);
        } else if (type == 2) {
            if (!DynamicCodes(in, literals, distances)) return false;
        } else {
            return Refuse("a block of the reserved type");
        }
        if (!Inflate(in, literals, distances, out)) return false;
    }
    if (!out.Settle()) return false;
    if (out.Total() != out.Expected()) return Refuse("it inflates to less than the image's rows");
    in.AlignToByte();
    uint32_t adler = 0;
    for (int i = 0; i < 4; ++i) {
        uint32_t byte = 0;
        if (!in.Bits(8, byte)) return Refuse("the stream is cut short before its Adler-32");
        adler = (adler << 8) | byte;
    }
    if (adler != out.Adler()) return Refuse("the Adler-32 of the inflated data is wrong");
    // Bytes after the stream's end are ignored, as most readers (and the native decoder) do: the image and
    // its checksum are whole by then.
    return true;
}

}  // namespace DibNS
