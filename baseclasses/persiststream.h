// IPersistStream frame: a version header, then what the derived class writes.
#pragma once

#include <windows.h>
#include <objidl.h>

// Stream layout: GetSoftwareVersion() as WriteInt writes it (11 UTF-16 digits, "%011d",
// then one space), then WriteToStream's bytes. Load reads the version into
// mPS_dwFileVersion, then calls ReadFromStream. IUnknown is left to the derived class.
//
// Hooks: SizeMax (GetSizeMax, without the header), WriteToStream (Save),
// ReadFromStream (Load), GetSoftwareVersion (Save; default 0).
class CPersistStream : public IPersistStream
{
public:
    CPersistStream(IUnknown* punk, HRESULT* phr);
    virtual ~CPersistStream();

    // S_OK when dirty, S_FALSE when clean.
    HRESULT STDMETHODCALLTYPE IsDirty() override;
    HRESULT STDMETHODCALLTYPE Load(LPSTREAM pStm) override;
    // Writes the header and the body; the dirty flag becomes !fClearDirty on success.
    HRESULT STDMETHODCALLTYPE Save(LPSTREAM pStm, BOOL fClearDirty) override;
    // The header's 24 bytes plus SizeMax().
    HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* pcbSize) override;

    virtual DWORD GetSoftwareVersion();
    virtual int SizeMax();
    virtual HRESULT WriteToStream(IStream* pStream);
    virtual HRESULT ReadFromStream(IStream* pStream);

    void SetDirty(BOOL fDirty) { mPS_fDirty = fDirty; }

protected:
    DWORD mPS_dwFileVersion;  // version read by the last Load
    BOOL mPS_fDirty;
};

// Writes n as 11 UTF-16 characters ("%011d") and a space: 24 bytes.
HRESULT WriteInt(IStream* pIStream, int n);
// Reads a number written by WriteInt, one UTF-16 unit at a time, up to and including
// its terminator (space, tab, CR, LF or NUL). *phr gets the failure, if any, and the
// result is then 0. A stream that ends inside the number fails with
// VFW_E_INVALID_FILE_FORMAT.
int ReadInt(IStream* pIStream, HRESULT& hr);
