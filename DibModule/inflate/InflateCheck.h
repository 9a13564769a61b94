// A check of a PNG's compressed image data, independent of any decoder: the concatenated IDAT data must
// be one complete zlib stream (RFC 1950: deflate, no preset dictionary) whose deflate blocks (RFC 1951)
// are well formed, that inflates to exactly the bytes the image's rows take (a filter byte and the row's
// samples, every pass of an interlaced image), each row with a known filter type, and whose Adler-32
// matches; bytes after the stream's end are ignored, as most readers do. The decoders of the different
// builds differ in what they let pass (some never look at the checksum or at the stream's end once the last
// row is out), so both builds ask this check first and accept and refuse the same files.
//
// Nothing is kept but a 32 KiB window: the check costs one inflate pass and no memory of the image's size,
// and it stops as soon as the data gives more than the image takes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace DibNS {

struct PngStreamShape {
    uint32_t width = 0;
    uint32_t height = 0;
    unsigned bitsPerPixel = 0;  // channels x bit depth
    bool interlaced = false;
};

// data/size: a PNG file whose chunks are already known to be well formed (signature, lengths, CRCs).
// False, with the failure recorded (DibError::Corrupt, naming what is wrong), when its IDAT data is not
// exactly the image's rows as above.
bool CheckPngImageData(const uint8_t* data, size_t size, const PngStreamShape& shape);

}  // namespace DibNS
