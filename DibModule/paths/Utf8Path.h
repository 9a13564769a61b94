// The narrow (const char*) paths of the loaders and savers, turned into the wide paths the file layer takes.
//
// Windows: the bytes are UTF-8, converted to UTF-16; bytes that are no UTF-8 (a cut or overlong sequence, an
// encoded surrogate, a value past U+10FFFF) are refused. POSIX: file names are bytes, and every name must open,
// so nothing is refused: valid UTF-8 becomes its code points, and each byte that is not part of a valid
// sequence becomes U+DC80 ... U+DCFF (0xDC00 + the byte), which softgdi's file calls turn back into that very
// byte. The conversion is lossless: the file layer sees exactly the caller's bytes.
#pragma once

#include <string>

namespace DibNS {

// The wide form of path. False for a null path and, on Windows, for bytes that are no UTF-8; the reason is
// recorded (InvalidArgument, naming `operation`). May throw std::bad_alloc.
bool WidePathFromUtf8(const char* path, std::wstring& wide, const char* operation);

}  // namespace DibNS
