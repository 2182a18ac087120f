// Class identifiers and names of the registration test plug-ins, shared by the plug-in
// DLLs and the suites. Every suite has identifiers of its own, so suites may run at once.
#pragma once

#include <windows.h>

// regtest_plugin.dll: one factory of every kind.
static const CLSID CLSID_RegTestFilter = {
    0x6A19207C, 0xF81F, 0x4433, {0xB8, 0x0D, 0x5D, 0x6E, 0x72, 0xDB, 0x55, 0xFC}};
static const CLSID CLSID_RegTestPage = {
    0xB14A328C, 0xEBCE, 0x4A09, {0xA6, 0x48, 0x73, 0x6A, 0xB8, 0xDC, 0x9A, 0x03}};
static const CLSID CLSID_RegTestSynth = {
    0x2075B726, 0xD770, 0x4197, {0xAE, 0x43, 0x46, 0x58, 0x7F, 0xA2, 0x4F, 0x76}};
static const CLSID CLSID_RegTestLongName = {
    0x98F418B3, 0xC438, 0x4FDB, {0xA4, 0xC2, 0x8C, 0x48, 0x22, 0x42, 0x59, 0x17}};
static const CLSID CLSID_RegTestConverter = {
    0x87F75D1B, 0x5E0F, 0x4819, {0x92, 0x89, 0xAA, 0xB0, 0xAA, 0xFA, 0x07, 0x59}};
static const CLSID CLSID_RegTestAsync = {
    0x53F3F2E5, 0x1B5C, 0x4529, {0xAC, 0x56, 0x46, 0x7B, 0x10, 0xD3, 0x0B, 0x8A}};

// regax_plugin.dll, registered by path.
static const CLSID CLSID_AxFilter = {
    0x2608FC24, 0x3FE1, 0x4944, {0x96, 0x90, 0xDD, 0x81, 0x93, 0x8A, 0x73, 0x66}};
static const CLSID CLSID_AxPage = {
    0x5E693398, 0xC559, 0x4BA3, {0xA6, 0xEE, 0xBE, 0x14, 0xD9, 0x76, 0x7F, 0xE8}};
// regax_other.dll, loaded before another DLL is registered by path.
static const CLSID CLSID_AxOther = {
    0x0C7410E7, 0xA53B, 0x4AFF, {0xAE, 0x83, 0x46, 0xD7, 0xBD, 0x86, 0xD8, 0x74}};
// Added by the RegisterAX suite itself.
static const CLSID CLSID_AxLocal = {
    0xF55F9D79, 0xA80E, 0x496C, {0x9D, 0x6E, 0x11, 0xAF, 0xC8, 0xF3, 0x39, 0x28}};
// regtest_longpath.dll, registered from a path longer than MAX_PATH.
static const CLSID CLSID_LongPathFilter = {
    0x412E23B0, 0x6793, 0x4C62, {0xAB, 0x93, 0x07, 0x1B, 0x37, 0x25, 0x2F, 0xCA}};
// The type library put into a copy of regtest_empty.dll.
static const GUID LIBID_RegTestTypeLib = {
    0xCD9013A8, 0x8F05, 0x4D53, {0x8C, 0x77, 0x49, 0x3B, 0x5D, 0x99, 0x0F, 0x65}};

// A name of 200 characters: "Long name " followed by 190 digits.
#define REGTEST_DIGITS_10 L"0123456789"
#define REGTEST_DIGITS_190                                                                 \
    REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 \
    REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 \
    REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 \
    REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10 REGTEST_DIGITS_10
static const WCHAR g_szRegTestLongName[] = L"Long name " REGTEST_DIGITS_190;
