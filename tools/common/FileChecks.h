// Checks on the files the tools are asked to read and write, made before any work is
// done, so that a bad path is reported at once and nothing is left behind by the check.
#pragma once

#include <windows.h>

#include <string>

// Whether the path names an existing directory.
bool IsDirectory(const wchar_t* pPath);

// Whether the two paths name the same file, compared as full paths without case.
bool SameFile(const wchar_t* pPathA, const wchar_t* pPathB);

// Whether a file can be written at pPath. An existing file is opened for writing and
// left as it was; a new one is created and deleted again. false with *pWhy ("it is a
// directory", or the system's reason) otherwise.
bool CanWriteFile(const wchar_t* pPath, std::wstring* pWhy);
