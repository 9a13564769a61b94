// Writing a whole file safely: the bytes go to a temporary file beside the target, which replaces the
// target only once every byte is written and the file is closed.
#pragma once

#include <cstddef>

namespace DibNS {

struct ByteSpan {
    const void* data;
    size_t size;
};

// Writes the chunks, in order, as the file at path. True when the file at path now holds exactly these
// bytes; false otherwise, and then the temporary file is gone and an existing file at path is as it was.
bool WriteFileChunks(const wchar_t* path, const ByteSpan* chunks, size_t count);

}  // namespace DibNS
