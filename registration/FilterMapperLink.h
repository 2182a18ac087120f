// The filter mapper that registration and unregistration talk to.
#pragma once

#include <windows.h>
#include <strmif.h>

#include "combase.h"

// Holds the version-2 mapper when the runtime offers it, else the version-1 mapper, and
// releases it on destruction. [application thread, COM initialised]
class CFilterMapperLink
{
public:
    CFilterMapperLink() = default;
    ~CFilterMapperLink();
    CFilterMapperLink(const CFilterMapperLink&) = delete;
    CFilterMapperLink& operator=(const CFilterMapperLink&) = delete;

    // CLSID_FilterMapper2 for IFilterMapper2, else CLSID_FilterMapper for IFilterMapper
    // (in-process, no outer unknown). S_OK, or the second attempt's failure.
    HRESULT Create();

    // Puts the template's class identifier and name into g_FilterSetup and registers
    // (bRegister TRUE) or unregisters it with the mapper obtained. A filter the mapper
    // does not know counts as unregistered.
    HRESULT RegisterTemplate(const CFactoryTemplate& rTemplate, BOOL bRegister);

private:
    IFilterMapper2* m_pMapper2 = nullptr;
    IFilterMapper* m_pMapper = nullptr;
};
