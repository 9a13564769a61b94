// Sections the library made, freed and still owns, kept for reuse. A new section costs the system far more
// than its pixels: every page of it is faulted in and zeroed on first touch (on Windows that is most of the
// time of an operation that makes a 1080p section). A freed section of the same width and height is handed
// to the next operation that asks for one instead: as it is to an operation that writes every byte, cleared
// for one that needs zeros.
//
// What enters: only sections released by their CDibBitmap (destroyed, freed, replaced), never one whose handle
// was lent (GetHandle: the caller may still hold or select it) or given away (Detach). The cache is bounded by
// a number of sections and of bytes (CDibBitmap::SetSectionCacheLimits); past either, the oldest are deleted.
#pragma once

#include "DibPlatform.h"

namespace DibNS {

// A kept section of exactly width x height, taken out of the cache: true with *section and *bits set, false
// when there is none.
bool TakeCachedSection(int width, int height, HBITMAP* section, void** bits);

// Offers a section for reuse; true when the cache kept it (the caller must then forget it), false when the
// caller deletes it itself (the cache is off, or the section alone exceeds the byte limit).
bool OfferSectionToCache(HBITMAP section, void* bits, int width, int height);

}  // namespace DibNS
