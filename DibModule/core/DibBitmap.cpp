#include "DibBitmapData.h"
#include "errors/LastError.h"

#include <cstring>
#include <new>
#include <utility>

namespace DibNS {

// No member lets an exception out: a record that cannot be allocated leaves the object without one,
// and it then behaves as an empty bitmap (see DibBitmapAccess).

CDibBitmap::CDibBitmap() : m_pData(new (std::nothrow) DibBitmapData) {}

CDibBitmap::~CDibBitmap() {
    if (!m_pData) return;
    ReleaseSection(*m_pData);
    delete m_pData;
    m_pData = nullptr;
}

CDibBitmap::CDibBitmap(const CDibBitmap& other) : m_pData(new (std::nothrow) DibBitmapData) { *this = other; }

CDibBitmap& CDibBitmap::operator=(const CDibBitmap& other) {
    if (this == &other) return *this;
    const DibBitmapData& src = DibBitmapAccess::Of(other);
    DibBitmapData& dst = DibBitmapAccess::Of(*this);
    dst.bAlpha = src.bAlpha;
    if (src.pBits == nullptr) {
        ReleaseSection(dst);
        return *this;
    }
    if (AllocateSectionForOverwrite(dst, src.infoHeader.biWidth, src.infoHeader.biHeight))
        memcpy(dst.pBits, src.pBits, static_cast<size_t>(other.GetDibByteSize()));
    return *this;
}

CDibBitmap::CDibBitmap(CDibBitmap&& other) noexcept : m_pData(new (std::nothrow) DibBitmapData) {
    if (!m_pData) {  // short of memory: take the other's record itself, which leaves it without one
        m_pData = other.m_pData;
        other.m_pData = nullptr;
        return;
    }
    *this = std::move(other);
}

CDibBitmap& CDibBitmap::operator=(CDibBitmap&& other) noexcept {
    if (this == &other) return *this;
    if (!m_pData) {
        m_pData = other.m_pData;
        other.m_pData = nullptr;
        return *this;
    }
    ReleaseSection(*m_pData);
    if (!other.m_pData) {  // an object without a record is empty with the alpha flag false
        m_pData->bAlpha = false;
        return *this;
    }
    DibBitmapData& src = *other.m_pData;
    m_pData->hBitmap = src.hBitmap;
    m_pData->pBits = src.pBits;
    m_pData->infoHeader = src.infoHeader;
    m_pData->bAlpha = src.bAlpha;
    m_pData->handleLent = src.handleLent;
    src.hBitmap = nullptr;
    src.pBits = nullptr;
    src.handleLent = false;
    return *this;
}

bool CDibBitmap::Create(int width, int height) { return AllocateSection(DibBitmapAccess::Of(*this), width, height); }

void CDibBitmap::Free() {
    if (m_pData) ReleaseSection(*m_pData);
}

void CDibBitmap::Detach() {
    if (!m_pData) return;
    m_pData->hBitmap = nullptr;
    m_pData->pBits = nullptr;
    m_pData->handleLent = false;
}

void CDibBitmap::CloneFrom(HBITMAP source) {
    DibBitmapData& record = DibBitmapAccess::Of(*this);
    ReleaseSection(record);  // before the source is read: CloneFrom(GetHandle()) ends empty

    // GetObjectW fills a BITMAP-sized buffer for other objects too (a font's LOGFONT begins with its
    // height and width), so only a bitmap's answer is taken as a size.
    if (!source || GetObjectType(source) != OBJ_BITMAP) {
        SetLastDibError(DibError::InvalidArgument, "CloneFrom: %s", source ? "the handle is no bitmap" : "null handle");
        return;
    }
    BITMAP bm;
    memset(&bm, 0, sizeof bm);
    if (GetObjectW(source, sizeof(BITMAP), &bm) == 0) {
        SetLastDibError(DibError::InvalidArgument, "CloneFrom: the bitmap's size cannot be read");
        return;
    }
    if (!AllocateSection(record, bm.bmWidth, bm.bmHeight)) return;

    HDC screen = GetDC(nullptr);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader = record.infoHeader;
    GetDIBits(screen, source, 0, static_cast<UINT>(record.infoHeader.biHeight), record.pBits, &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
}

bool CDibBitmap::IsFailed() const { return DibBitmapAccess::Of(*this).hBitmap == nullptr; }

HBITMAP CDibBitmap::GetHandle() const {
    const DibBitmapData& record = DibBitmapAccess::Of(*this);
    if (record.hBitmap) record.handleLent = true;
    return record.hBitmap;
}

const void* CDibBitmap::GetDibData() const { return DibBitmapAccess::Of(*this).pBits; }

void* CDibBitmap::GetWriteDibData() { return m_pData ? m_pData->pBits : nullptr; }

int CDibBitmap::GetDibByteSize() const {
    const DibBitmapData& record = DibBitmapAccess::Of(*this);
    if (!record.pBits) return 0;
    // AllocateSection guarantees the product fits; computed unsigned so it is never undefined.
    return static_cast<int>(static_cast<unsigned>(record.infoHeader.biHeight) *
                            static_cast<unsigned>(record.infoHeader.biWidth) * 4u);
}

bool CDibBitmap::GetBitmapSize(SIZE& size) const {
    const DibBitmapData& record = DibBitmapAccess::Of(*this);
    if (!record.pBits) return false;
    size.cx = record.infoHeader.biWidth;
    size.cy = record.infoHeader.biHeight;
    return true;
}

bool CDibBitmap::HasAlphaChannel() const { return DibBitmapAccess::Of(*this).bAlpha; }

void CDibBitmap::SetAlpha(bool alpha) {
    DibBitmapData& record = DibBitmapAccess::Of(*this);
    if (&record != &UnusableRecord()) record.bAlpha = alpha;
}

}  // namespace DibNS
