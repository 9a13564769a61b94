#include "DibBitmapData.h"

#include <cstring>
#include <utility>

namespace DibNS {

CDibBitmap::CDibBitmap() : m_pData(new DibBitmapData) {}

CDibBitmap::~CDibBitmap() {
    if (!m_pData) return;
    ReleaseSection(*m_pData);
    delete m_pData;
    m_pData = nullptr;
}

CDibBitmap::CDibBitmap(const CDibBitmap& other) : m_pData(new DibBitmapData) { *this = other; }

CDibBitmap& CDibBitmap::operator=(const CDibBitmap& other) {
    if (this == &other) return *this;
    const DibBitmapData& src = *other.m_pData;
    m_pData->bAlpha = src.bAlpha;
    if (src.pBits == nullptr) {
        ReleaseSection(*m_pData);
        return *this;
    }
    if (AllocateSectionForOverwrite(*m_pData, src.infoHeader.biWidth, src.infoHeader.biHeight))
        memcpy(m_pData->pBits, src.pBits, static_cast<size_t>(other.GetDibByteSize()));
    return *this;
}

CDibBitmap::CDibBitmap(CDibBitmap&& other) : m_pData(new DibBitmapData) { *this = std::move(other); }

CDibBitmap& CDibBitmap::operator=(CDibBitmap&& other) noexcept {
    if (this == &other) return *this;
    ReleaseSection(*m_pData);
    DibBitmapData& src = *other.m_pData;
    m_pData->hBitmap = src.hBitmap;
    m_pData->pBits = src.pBits;
    m_pData->infoHeader = src.infoHeader;
    m_pData->bAlpha = src.bAlpha;
    src.hBitmap = nullptr;
    src.pBits = nullptr;
    return *this;
}

bool CDibBitmap::Create(int width, int height) { return AllocateSection(*m_pData, width, height); }

void CDibBitmap::Free() { ReleaseSection(*m_pData); }

void CDibBitmap::Detach() {
    m_pData->hBitmap = nullptr;
    m_pData->pBits = nullptr;
}

void CDibBitmap::CloneFrom(HBITMAP source) {
    DibBitmapData& record = *m_pData;
    ReleaseSection(record);  // before the source is read: CloneFrom(GetHandle()) ends empty

    BITMAP bm;
    memset(&bm, 0, sizeof bm);
    if (GetObjectW(source, sizeof(BITMAP), &bm) == 0) return;
    if (!AllocateSection(record, bm.bmWidth, bm.bmHeight)) return;

    HDC screen = GetDC(nullptr);
    BITMAPINFO info;
    memset(&info, 0, sizeof info);
    info.bmiHeader = record.infoHeader;
    GetDIBits(screen, source, 0, static_cast<UINT>(record.infoHeader.biHeight), record.pBits, &info,
              DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
}

bool CDibBitmap::IsFailed() const { return m_pData->hBitmap == nullptr; }

HBITMAP CDibBitmap::GetHandle() const { return m_pData->hBitmap; }

const void* CDibBitmap::GetDibData() const { return m_pData->pBits; }

void* CDibBitmap::GetWriteDibData() { return m_pData->pBits; }

int CDibBitmap::GetDibByteSize() const {
    if (!m_pData->pBits) return 0;
    // AllocateSection guarantees the product fits; computed unsigned so it is never undefined.
    return static_cast<int>(static_cast<unsigned>(m_pData->infoHeader.biHeight) *
                            static_cast<unsigned>(m_pData->infoHeader.biWidth) * 4u);
}

bool CDibBitmap::GetBitmapSize(SIZE& size) const {
    if (!m_pData->pBits) return false;
    size.cx = m_pData->infoHeader.biWidth;
    size.cy = m_pData->infoHeader.biHeight;
    return true;
}

bool CDibBitmap::HasAlphaChannel() const { return m_pData->bAlpha; }

void CDibBitmap::SetAlpha(bool alpha) { m_pData->bAlpha = alpha; }

}  // namespace DibNS
