// softgdi's own section calls beyond the Windows API. Pixel memory of large sections is kept for
// reuse after DeleteObject (a few blocks, a bounded number of bytes) so that making a section of a
// size used before costs no page faults.
#pragma once

#include <softgdi/gdi.h>
#include <softgdi/types.h>

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// CreateDIBSection for a caller that writes every byte of the pixels before it reads one: the same
// section, except that its pixels may hold anything (memory of an earlier section) instead of zeros.
// A file mapping (section, offset) is not supported; null then, as for any refusal.
SOFTGDI_API HBITMAP softgdi_create_dib_section_for_overwrite(HDC hdc, const BITMAPINFO* info, UINT usage, void** bits);
// Bytes of freed pixel memory kept for reuse, and a call that gives all of it back to the system.
SOFTGDI_API size_t softgdi_cached_section_bytes(void);
SOFTGDI_API void softgdi_release_cached_sections(void);

#ifdef __cplusplus
}
#endif
