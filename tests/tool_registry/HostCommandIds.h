// Class identifiers and names of the host-command test plug-ins; the three DLLs serve the
// same classes and differ only in their registration entry points.
#pragma once

#include <windows.h>

// {9E2D637A-3D45-4531-9F10-4E76EB376980}
static const CLSID CLSID_HostCmdFilter = {
    0x9E2D637A, 0x3D45, 0x4531, {0x9F, 0x10, 0x4E, 0x76, 0xEB, 0x37, 0x69, 0x80}};
// {625608A6-3F76-481C-B279-F1195CFA37A3}
static const CLSID CLSID_HostCmdSynth = {
    0x625608A6, 0x3F76, 0x481C, {0xB2, 0x79, 0xF1, 0x19, 0x5C, 0xFA, 0x37, 0xA3}};
// {F5D9230D-274F-4ACC-86A2-C457E3012E26}
static const CLSID CLSID_HostCmdPage = {
    0xF5D9230D, 0x274F, 0x4ACC, {0x86, 0xA2, 0xC4, 0x57, 0xE3, 0x01, 0x2E, 0x26}};

#define HOSTCMD_FILTER_NAME L"Host Command Filter"
#define HOSTCMD_SYNTH_NAME L"Host Command Synth"
#define HOSTCMD_PAGE_NAME L"Host Command Page"
#define HOSTCMD_FILTER_DESCRIPTION L"Passes audio through for the host-command tests"
#define HOSTCMD_HELP_PATH L"C:\\Help\\hostcmd.chm"
