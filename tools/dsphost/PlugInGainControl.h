// The gain control interface that process's --gain-db drives: the layout and IID the gain
// sample plug-in answers in its QueryInterface, declared here for the host, which knows
// plug-ins only through their COM interfaces. Any plug-in answering this IID is driven.
#pragma once

#include <windows.h>
#include <unknwn.h>

// {24FC5CF4-1D38-430E-A999-6F2DA1EAF8A1}
static const IID IID_IPlugInGainControl = {
    0x24FC5CF4, 0x1D38, 0x430E, {0xA9, 0x99, 0x6F, 0x2D, 0xA1, 0xEA, 0xF8, 0xA1}};

// The range --gain-db accepts, in decibels: the range the gain sample accepts.
static const double kPlugInGainDbMin = -96.0;
static const double kPlugInGainDbMax = 24.0;

// [any thread]; a change applies from the next buffer the filter processes.
struct IPlugInGainControl : public IUnknown
{
    // S_OK; E_INVALIDARG for a value the plug-in refuses, which leaves the gain unchanged.
    virtual HRESULT STDMETHODCALLTYPE SetGainDb(double dGainDb) = 0;
    // S_OK with the gain in decibels; E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetGainDb(double* pdGainDb) = 0;
};
