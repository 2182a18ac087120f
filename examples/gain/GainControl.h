// Control interface of the gain example plug-in, for hosts: reached through the
// filter's QueryInterface, it sets and reads the gain while the filter streams.
#pragma once

#include <windows.h>
#include <unknwn.h>

#include <cmath>

// {F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}
static const CLSID CLSID_GainExample = {
    0xF39B0598, 0x6ABA, 0x4103, {0x80, 0x54, 0x5B, 0xBF, 0x8E, 0xDD, 0x4A, 0x8A}};
// The two property pages the filter names: the gain editor and the output level meter.
// {5C291013-37F1-4867-B0D2-F867F96A0C65}
static const CLSID CLSID_GainPage = {
    0x5C291013, 0x37F1, 0x4867, {0xB0, 0xD2, 0xF8, 0x67, 0xF9, 0x6A, 0x0C, 0x65}};
// {BF5F2BB6-7FBB-4417-A45C-9FBC703B5823}
static const CLSID CLSID_GainMeterPage = {
    0xBF5F2BB6, 0x7FBB, 0x4417, {0xA4, 0x5C, 0x9F, 0xBC, 0x70, 0x3B, 0x58, 0x23}};
// {9EB70110-A89D-4A87-A277-38E052726CD4}
static const IID IID_IGainMeter = {
    0x9EB70110, 0xA89D, 0x4A87, {0xA2, 0x77, 0x38, 0xE0, 0x52, 0x72, 0x6C, 0xD4}};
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

// The output level, for meters. [any thread]
struct IGainMeter : public IUnknown
{
    // S_OK with the largest absolute output sample (1.0 is full scale) processed since
    // the previous call, which starts the next measurement; E_POINTER for null.
    virtual HRESULT STDMETHODCALLTYPE TakePeakLevel(float* pfPeak) = 0;
};
