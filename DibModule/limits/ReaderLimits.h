// The limits every image reader applies before it asks for memory: a caller-settable cap on the pixel count
// of a decoded image and on the bytes of an encoded one, process-wide. A reader calls CheckImageLimits once
// it knows the image's size (and the input's), and refuses the image when it returns false; the failure
// record then says which limit and by how much.
#pragma once

#include <cstdint>

#include "DibModule.h"

namespace DibNS {

// False (with DibError::TooLarge recorded, naming `format`) when width x height exceeds the pixel limit or
// the section limit (width * height * 4 must fit a signed 32-bit integer), or inputBytes the input limit.
// Zero sizes are the caller's to refuse; they pass here.
bool CheckImageLimits(uint64_t width, uint64_t height, uint64_t inputBytes, const char* format);

}  // namespace DibNS
