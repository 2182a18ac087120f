// Constants of the platform's media-parameter interfaces (medparam.h) that the
// toolchain's headers lack, with the values Microsoft's reference gives them.
#pragma once

#include <windows.h>
#include <guiddef.h>
#include <medparam.h>

// Reference time, in 100-nanosecond units: the one time format the filters support.
// {93AD712B-DAA0-4FFE-BC81-B0CE500FCDD9}
static const GUID GUID_DspTimeReference = {
    0x93AD712B, 0xDAA0, 0x4FFE, {0xBC, 0x81, 0xB0, 0xCE, 0x50, 0x0F, 0xCD, 0xD9}};

// Every parameter at once, for AddEnvelope, FlushEnvelope and SetParam.
const DWORD kAllParams = 0xFFFFFFFF;

// MP_PARAMINFO::mopCaps: the curves a parameter's envelopes may use.
const MP_CAPS kCapsCurveJump = MP_CURVE_JUMP;
const MP_CAPS kCapsAllCurves =
    MP_CURVE_JUMP | MP_CURVE_LINEAR | MP_CURVE_SQUARE | MP_CURVE_INVSQUARE | MP_CURVE_SINE;

// MP_ENVELOPE_SEGMENT::flags.
const MP_FLAGS kEnvelopeBeginCurrent = 0x1;  // start from the current value
const MP_FLAGS kEnvelopeBeginNeutral = 0x2;  // start from the neutral value
