// The check of a PNG's compressed image data, with zlib streams written bit by bit here: Huffman blocks
// a stored-block encoder never makes, and the ways they can be wrong.
#include "inflate/InflateCheck.h"

#include <DibModule.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Bits least significant first, as deflate packs them; Huffman codes go most significant bit first.
class BitWriter {
public:
    void Bits(uint32_t value, unsigned count) {
        for (unsigned i = 0; i < count; ++i) Bit((value >> i) & 1u);
    }
    void Code(uint32_t code, unsigned length) {
        for (unsigned i = length; i-- > 0;) Bit((code >> i) & 1u);
    }
    // A symbol of the fixed literal/length code.
    void Fixed(unsigned symbol) {
        if (symbol < 144) Code(0x30 + symbol, 8);
        else if (symbol < 256) Code(0x190 + symbol - 144, 9);
        else if (symbol < 280) Code(symbol - 256, 7);
        else Code(0xC0 + symbol - 280, 8);
    }
    Bytes Finish() {
        if (m_count) m_bytes.push_back(m_current);
        m_count = 0;
        m_current = 0;
        return m_bytes;
    }

private:
    void Bit(uint32_t bit) {
        m_current = static_cast<uint8_t>(m_current | (bit << m_count));
        if (++m_count == 8) {
            m_bytes.push_back(m_current);
            m_current = 0;
            m_count = 0;
        }
    }
    Bytes m_bytes;
    uint8_t m_current = 0;
    unsigned m_count = 0;
};

uint32_t Adler32(const Bytes& data) {
    uint32_t a = 1, b = 0;
    for (uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return (b << 16) | a;
}

void Put32(Bytes& out, uint32_t v) {
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint32_t Crc32(const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
        c ^= p[i];
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
}

// A file of the chunks the check reads: the signature, then the stream as one IDAT (CRCs right).
Bytes File(const Bytes& deflate, uint32_t adler) {
    Bytes z = {0x78, 0x01};
    z.insert(z.end(), deflate.begin(), deflate.end());
    Put32(z, adler);
    Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    Put32(out, static_cast<uint32_t>(z.size()));
    const size_t type = out.size();
    out.insert(out.end(), {'I', 'D', 'A', 'T'});
    out.insert(out.end(), z.begin(), z.end());
    Put32(out, Crc32(out.data() + type, z.size() + 4));
    return out;
}

// Two rows of three 8-bit samples: filter 0 and "abc", the second row a copy of the first.
const Bytes kRows = {0, 'a', 'b', 'c', 0, 'a', 'b', 'c'};
const DibNS::PngStreamShape kShape = {3, 2, 8, false};

Bytes FixedBlock(const std::function<void(BitWriter&)>& body) {
    BitWriter w;
    w.Bits(1, 1);  // the last block
    w.Bits(1, 2);  // fixed codes
    body(w);
    return w.Finish();
}

bool Check(const Bytes& file, const DibNS::PngStreamShape& shape = kShape) {
    return DibNS::CheckPngImageData(file.data(), file.size(), shape);
}

TEST(InflateCheck, AFixedBlockWithACopyGivesTheRows) {
    const Bytes block = FixedBlock([](BitWriter& w) {
        for (uint8_t byte : Bytes{0, 'a', 'b', 'c'}) w.Fixed(byte);
        w.Fixed(258);  // length 4
        w.Code(3, 5);  // distance 4
        w.Fixed(256);
    });
    EXPECT_TRUE(Check(File(block, Adler32(kRows))));
    EXPECT_FALSE(Check(File(block, Adler32(kRows) + 1)));
    // The same data read as three rows, or as rows of two samples: not the image.
    EXPECT_FALSE(Check(File(block, Adler32(kRows)), {3, 3, 8, false}));
    EXPECT_FALSE(Check(File(block, Adler32(kRows)), {2, 2, 8, false}));
}

// Blocks that no decoder may accept, each refused as corrupt.
TEST(InflateCheck, MalformedBlocksAreRefused) {
    const struct {
        const char* name;
        std::function<void(BitWriter&)> body;
    } cases[] = {
        {"a copy reaching back before the start",
         [](BitWriter& w) {
             for (uint8_t byte : Bytes{0, 'a', 'b', 'c'}) w.Fixed(byte);
             w.Fixed(258);
             w.Code(4, 5);  // distance 5 (code 4, one extra bit 0)
             w.Bits(0, 1);
             w.Fixed(256);
         }},
        {"an unknown distance code",
         [](BitWriter& w) {
             for (uint8_t byte : Bytes{0, 'a', 'b', 'c'}) w.Fixed(byte);
             w.Fixed(258);
             w.Code(30, 5);
             w.Fixed(256);
         }},
        {"an unknown length code",
         [](BitWriter& w) {
             for (uint8_t byte : Bytes{0, 'a', 'b', 'c'}) w.Fixed(byte);
             w.Fixed(286);
             w.Fixed(256);
         }},
        {"no end code (what follows is read as codes)",
         [](BitWriter& w) {
             for (uint8_t byte : kRows) w.Fixed(byte);
         }},
        {"an unknown filter type",
         [](BitWriter& w) {
             for (uint8_t byte : Bytes{0, 'a', 'b', 'c', 7, 'a', 'b', 'c'}) w.Fixed(byte);
             w.Fixed(256);
         }},
        {"more than the rows",
         [](BitWriter& w) {
             for (uint8_t byte : kRows) w.Fixed(byte);
             w.Fixed('!');
             w.Fixed(256);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DibNS::ClearLastDibError();
        EXPECT_FALSE(Check(File(FixedBlock(c.body), Adler32(kRows))));
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Corrupt);
    }
}

// Dynamic blocks whose codes are no prefix codes, or lack the end code.
TEST(InflateCheck, DynamicBlocksWithBadCodesAreRefused) {
    const auto dynamic = [](const std::function<void(BitWriter&)>& codes) {
        BitWriter w;
        w.Bits(1, 1);
        w.Bits(2, 2);  // dynamic codes
        codes(w);
        return w.Finish();
    };
    // Every one of the 19 code-length symbols one bit long: far too many codes.
    const Bytes oversubscribed = dynamic([](BitWriter& w) {
        w.Bits(0, 5);
        w.Bits(0, 5);
        w.Bits(15, 4);
        for (int i = 0; i < 19; ++i) w.Bits(1, 3);
    });
    // Code lengths 0 and 8 (one bit each); then 256 literals of 8 bits and no end code.
    const Bytes noEnd = dynamic([](BitWriter& w) {
        w.Bits(0, 5);  // 257 literal/length codes
        w.Bits(0, 5);  // 1 distance code
        w.Bits(1, 4);  // five code-length lengths: for 16, 17, 18, 0, 8
        for (uint32_t length : {0u, 0u, 0u, 1u, 1u}) w.Bits(length, 3);
        for (int i = 0; i < 256; ++i) w.Code(1, 1);  // 8
        w.Code(0, 1);                                // 0 for the end code
        w.Code(0, 1);                                // 0 for the one distance code
    });
    // A code-length code of one symbol two bits long: incomplete.
    const Bytes incomplete = dynamic([](BitWriter& w) {
        w.Bits(0, 5);
        w.Bits(0, 5);
        w.Bits(1, 4);
        for (uint32_t length : {0u, 0u, 0u, 0u, 2u}) w.Bits(length, 3);
    });
    for (const Bytes& block : {oversubscribed, noEnd, incomplete}) {
        DibNS::ClearLastDibError();
        EXPECT_FALSE(Check(File(block, Adler32(kRows))));
        EXPECT_EQ(DibNS::GetLastDibError(), DibNS::DibError::Corrupt);
    }
}

// Interlaced data: each pass's rows have their own width; a 3 x 2 gray image has rows in passes 1, 4 and
// 6 (one pixel each: x = 0, 2, 1 of the first row) and 7 (the three pixels of the second row).
TEST(InflateCheck, InterlacedRowsArePassByPass) {
    const Bytes rows = {0, 10, 0, 30, 0, 20, 1, 5, 6, 7};
    const Bytes block = FixedBlock([&](BitWriter& w) {
        for (uint8_t byte : rows) w.Fixed(byte);
        w.Fixed(256);
    });
    EXPECT_TRUE(Check(File(block, Adler32(rows)), {3, 2, 8, true}));
    EXPECT_FALSE(Check(File(block, Adler32(rows)), {3, 2, 8, false}));
}

}  // namespace
