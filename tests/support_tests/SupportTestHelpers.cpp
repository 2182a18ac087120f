// Small helpers of the test-filter suites.
#include "SupportTestHelpers.h"

#include <algorithm>
#include <cstdio>

// Works out what the push source should deliver and provides file names and readable text for the
// tests. ExpectedSamples gives the cut into buffers and ExpectedBytes the content; both take a
// half-open frame range, so the same range describes one stream.
std::vector<ExpectedSample> ExpectedSamples(const CPushSource::Config& config, LONGLONG llStart,
                                            LONGLONG llStop)
{
    std::vector<ExpectedSample> samples;
    // The buffer size must be positive or the loop would not end. With 1000 frames per buffer, the
    // range 0 to 2500 gives samples of 1000, 1000 and 500 frames.
    for (LONGLONG f = llStart; f < llStop; f += config.m_cFramesPerBuffer)
    {
        samples.push_back(
            {f, static_cast<LONG>(std::min<LONGLONG>(config.m_cFramesPerBuffer, llStop - f))});
    }
    return samples;
}

std::vector<BYTE> ExpectedBytes(const CPushSource::Config& config, LONGLONG llStart,
                                LONGLONG llStop)
{
    const WAVEFORMATEX wfx = CPushSource::Format(config);
    // llStop must not be below llStart, as a negative length would turn into a huge size.
    std::vector<BYTE> bytes(static_cast<size_t>((llStop - llStart) * wfx.nBlockAlign));
    if (!bytes.empty())
        CPushSource::Render(config, llStart, static_cast<LONG>(llStop - llStart), bytes.data());
    return bytes;
}

std::wstring TempFilePath(const wchar_t* pStem)
{
    wchar_t szDir[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, szDir);
    wchar_t szName[MAX_PATH] = {};
    // GetTempPathW ends the folder with a backslash, so none is added. The same stem gives the
    // same path throughout a process.
    std::swprintf(szName, MAX_PATH, L"%ls%ls-%lu.wav", szDir, pStem, GetCurrentProcessId());
    return szName;
}

std::string EventLetters(const std::vector<CRecordingSink::Event>& events)
{
    std::string letters;
    for (const CRecordingSink::Event& e : events)
    {
        switch (e.m_eKind)
        {
            case CRecordingSink::EventSample:
                letters += 'S';
                break;
            case CRecordingSink::EventEndOfStream:
                letters += 'E';
                break;
            case CRecordingSink::EventBeginFlush:
                letters += 'B';
                break;
            case CRecordingSink::EventEndFlush:
                letters += 'F';
                break;
            case CRecordingSink::EventNewSegment:
                letters += 'N';
                break;
        }
    }
    return letters;
}
