// A plug-in DLL from the test program's directory, registered through its own
// DllRegisterServer for the life of the object, so that COM creates its filters and
// pages by class identifier; unregistered again at the end.
#pragma once

#include <windows.h>

#include <string>

class CRegisteredPlugIn
{
public:
    explicit CRegisteredPlugIn(const wchar_t* pName);
    ~CRegisteredPlugIn();
    CRegisteredPlugIn(const CRegisteredPlugIn&) = delete;
    CRegisteredPlugIn& operator=(const CRegisteredPlugIn&) = delete;

    // DllRegisterServer's answer (E_FAIL when the DLL could not be loaded).
    HRESULT Result() const { return m_hrRegister; }
    HMODULE Module() const { return m_hModule; }

private:
    HMODULE m_hModule = nullptr;
    HRESULT m_hrRegister = E_FAIL;
};
