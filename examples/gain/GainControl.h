// Control interface of the gain example plug-in, for hosts: reached through the
// filter's QueryInterface, it sets and reads the gain while the filter streams.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cmath>

// {F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}
static const CLSID CLSID_GainExample = {
    0xF39B0598, 0x6ABA, 0x4103, {0x80, 0x54, 0x5B, 0xBF, 0x8E, 0xDD, 0x4A, 0x8A}};
// {24FC5CF4-1D38-430E-A999-6F2DA1EAF8A1}
static const IID IID_IGainControl = {
    0x24FC5CF4, 0x1D38, 0x430E, {0xA9, 0x99, 0x6F, 0x2D, 0xA1, 0xEA, 0xF8, 0xA1}};

// The range SetGainDb accepts, in decibels.
static const double kGainDbMin = -96.0;
static const double kGainDbMax = 24.0;

// The factor the plug-in multiplies every sample by for a gain in decibels.
inline float GainDbToLinear(double dGainDb)
{
    return static_cast<float>(std::pow(10.0, dGainDb / 20.0));
}

// [any thread]; a change applies from the next buffer the filter processes.
struct IGainControl : public IUnknown
{
    // S_OK; E_INVALIDARG for a value outside [kGainDbMin, kGainDbMax] or not a number,
    // which leaves the gain unchanged.
    virtual HRESULT STDMETHODCALLTYPE SetGainDb(double dGainDb) = 0;
    // S_OK with the gain in decibels (0 for a new filter); E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE GetGainDb(double* pdGainDb) = 0;
};
