// Reading a window's pixels back from the display and encoding them as PNG.
#include "WindowShot.h"

#include <wincodec.h>

#include <cstring>

namespace
{
// Captures a window by copying its rectangle from the screen into a 32-bit bitmap and encoding
// that as PNG. SaveWindowPng repaints, copies and checks the pixels, and calls WritePng only if
// they differ from one another. Because the source is the screen, anything lying over the window
// is captured as well. Creating the encoder goes through COM, so the calling thread must have
// initialised it.
template <typename T>
void SafeRelease(T*& p)
{
    if (p != nullptr)
    {
        p->Release();
        p = nullptr;
    }
}

// Each step runs only if the last one succeeded, so hr keeps the first failure and the releases
// below are reached on every path. pBits must hold cy rows of cx 4-byte pixels, top row first.
HRESULT WritePng(const wchar_t* pPath, UINT cx, UINT cy, const BYTE* pBits)
{
    IWICImagingFactory* pFactory = nullptr;
    IWICStream* pStream = nullptr;
    IWICBitmapEncoder* pEncoder = nullptr;
    IWICBitmapFrameEncode* pFrame = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(&pFactory));
    if (SUCCEEDED(hr)) hr = pFactory->CreateStream(&pStream);
    if (SUCCEEDED(hr)) hr = pStream->InitializeFromFilename(pPath, GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = pFactory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &pEncoder);
    if (SUCCEEDED(hr)) hr = pEncoder->Initialize(pStream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = pEncoder->CreateNewFrame(&pFrame, nullptr);
    if (SUCCEEDED(hr)) hr = pFrame->Initialize(nullptr);
    if (SUCCEEDED(hr)) hr = pFrame->SetSize(cx, cy);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (SUCCEEDED(hr)) hr = pFrame->SetPixelFormat(&format);
    // SetPixelFormat may put the nearest format the encoder supports into its argument. The rows
    // are passed on unconverted, so any other format would misread them.
    if (SUCCEEDED(hr) && !IsEqualGUID(format, GUID_WICPixelFormat32bppBGR)) hr = E_FAIL;
    // For 100 by 50 pixels the row stride is 400 bytes and the buffer 20000.
    if (SUCCEEDED(hr)) hr = pFrame->WritePixels(cy, cx * 4, cx * cy * 4, const_cast<BYTE*>(pBits));
    // The frame has to be committed before the encoder, which then finishes the file.
    if (SUCCEEDED(hr)) hr = pFrame->Commit();
    if (SUCCEEDED(hr)) hr = pEncoder->Commit();
    SafeRelease(pFrame);
    SafeRelease(pEncoder);
    SafeRelease(pStream);
    SafeRelease(pFactory);
    return hr;
}
}  // namespace

HRESULT SaveWindowPng(HWND hwnd, const wchar_t* pPath)
{
    // RDW_UPDATENOW has the painting done before the call returns, ahead of the copy below.
    RedrawWindow(hwnd, nullptr, nullptr,
                 RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW);
    RECT rc = {};
    if (!GetWindowRect(hwnd, &rc) || rc.right <= rc.left || rc.bottom <= rc.top) return E_FAIL;
    const int cx = rc.right - rc.left;
    const int cy = rc.bottom - rc.top;

    BITMAPINFO bmi = {};
    bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
    bmi.bmiHeader.biWidth = cx;
    bmi.bmiHeader.biHeight = -cy;  // top-down rows, as WIC takes them
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    // Points into memory owned by hBitmap, so the PNG must be written before the bitmap is
    // deleted.
    void* pBits = nullptr;
    HDC hdcScreen = GetDC(nullptr);
    HDC hdcMemory = CreateCompatibleDC(hdcScreen);
    HBITMAP hBitmap = CreateDIBSection(hdcScreen, &bmi, DIB_RGB_COLORS, &pBits, nullptr, 0);
    HRESULT hr = (hdcMemory && hBitmap && pBits) ? S_OK : E_OUTOFMEMORY;
    if (SUCCEEDED(hr))
    {
        HGDIOBJ hOld = SelectObject(hdcMemory, hBitmap);
        // A display that cannot be read back gives no pixels either.
        if (!BitBlt(hdcMemory, 0, 0, cx, cy, hdcScreen, rc.left, rc.top, SRCCOPY | CAPTUREBLT))
            hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        // GDI may batch its calls; the flush completes the copy before the pixels are read
        // directly through pBits.
        GdiFlush();
        // A bitmap cannot be deleted while it is selected into a device context.
        SelectObject(hdcMemory, hOld);
    }
    if (SUCCEEDED(hr))
    {
        const DWORD* pPixels = static_cast<const DWORD*>(pBits);
        bool bUniform = true;
        // Stops at the first pixel that differs from the first one. A window of a single pixel
        // therefore counts as uniform.
        for (int i = 1; i < cx * cy && bUniform; ++i) bUniform = pPixels[i] == pPixels[0];
        hr = bUniform ? HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)
                      : WritePng(pPath, static_cast<UINT>(cx), static_cast<UINT>(cy),
                                 static_cast<const BYTE*>(pBits));
    }
    if (hBitmap) DeleteObject(hBitmap);
    if (hdcMemory) DeleteDC(hdcMemory);
    ReleaseDC(nullptr, hdcScreen);
    return hr;
}
