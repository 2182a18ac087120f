// COM for the calling thread while the scope lives, in the apartment asked for
// (multithreaded unless told otherwise); uninitialised only when initialising succeeded.
#pragma once

#include <objbase.h>

class CComScope
{
public:
    explicit CComScope(DWORD dwCoInit = COINIT_MULTITHREADED)
        : m_hr(CoInitializeEx(nullptr, dwCoInit))
    {
    }
    ~CComScope()
    {
        if (SUCCEEDED(m_hr)) CoUninitialize();
    }
    CComScope(const CComScope&) = delete;
    CComScope& operator=(const CComScope&) = delete;

    HRESULT Result() const { return m_hr; }

private:
    const HRESULT m_hr;
};
