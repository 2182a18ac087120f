// A plug-in DLL from the test program's directory, registered through its own
// DllRegisterServer for the life of the object, so that COM creates its filters and
// pages by class identifier. At the end it is unregistered and the class keys of the
// given classes that registration added are removed, so the prefix is as before.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>
#include <vector>

class CRegisteredPlugIn
{
public:
    CRegisteredPlugIn(const wchar_t* pName, std::initializer_list<CLSID> classes);
    ~CRegisteredPlugIn();
    CRegisteredPlugIn(const CRegisteredPlugIn&) = delete;
    CRegisteredPlugIn& operator=(const CRegisteredPlugIn&) = delete;

    // DllRegisterServer's answer (E_FAIL when the DLL could not be loaded).
    HRESULT Result() const { return m_hrRegister; }
    HMODULE Module() const { return m_hModule; }

private:
    HMODULE m_hModule = nullptr;
    HRESULT m_hrRegister = E_FAIL;
    std::vector<std::wstring> m_addedClassKeys;  // "CLSID\{...}" absent before
};
