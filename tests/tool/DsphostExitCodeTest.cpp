// dsphost's exit codes and messages for bad input files, unloadable or foreign DLLs,
// unknown classes, bad state files and bad arguments; a failed run leaves no output.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "CaseName.h"
#include "DsphostConvertFixture.h"
#include "DsphostTestNames.h"
#include "ScratchDirectory.h"
#include "TestSignals.h"
#include "ToolRunner.h"
#include "WavFile.h"

namespace
{
// Placeholders in a case's arguments, replaced by paths in the scratch directory; in its
// message, "@name'" stands for the same path followed by a quote.
const wchar_t kGood[] = L"@good.wav";
// Process() passes this name as --out, and the test body looks for the same out.wav after a failed
// run, so the two have to change together.
const wchar_t kOut[] = L"@out.wav";

// One row of the table: a command line, still with its placeholders, and what the run must give
// back. The strings stay unresolved here because the scratch directory does not exist until a
// test's fixture is built.
struct SExitCase
{
    const char* m_pLabel;
    // The arguments after the program's name. An empty list is a case of its own: the test then
    // looks for the message on stdout although the exit code is 2.
    std::vector<std::wstring> m_Args;
    DWORD m_dwExitCode;
    // Searched for as a substring, so a row can pin the part that matters and leave the rest of
    // the output free to change.
    const char* m_pMessage;  // part of stderr (stdout for success), placeholders resolved
};

// The extra arguments go to the end of the line, after the first plug-in's own options. An option
// there still belongs to plug-in 1 until another --plugin or --name starts plug-in 2, which is how
// the chain rows are built.
std::vector<std::wstring> Process(const std::wstring& plugin, const std::wstring& clsid,
                                  const std::wstring& in, std::vector<std::wstring> extra = {})
{
    // The output is fixed to kOut here, so rows that need another --out, such as the one naming
    // the input or a missing directory, spell out their whole command line.
    std::vector<std::wstring> args = {L"process", L"--plugin", plugin,   L"--clsid", clsid,
                                      L"--in",    in,          L"--out", kOut,       L"--quiet"};
    args.insert(args.end(), extra.begin(), extra.end());
    return args;
}

// Well formed, so it passes the argument check that turns away {1234} with code 2, and the run
// gets as far as asking the DLL for the class, which gives 7.
const wchar_t kUnknownClsid[] = L"{01234567-89AB-CDEF-0123-456789ABCDEF}";
// The converter example, which maps mono and stereo only.
const wchar_t kConverterClass[] = L"{153A0AC6-C598-4AEA-A5C1-4C1515EE1A35}";

// The code tells which stage gave up: 2 for arguments, 3 for a missing input, 4 for an unreadable
// one, 5 to 7 for the DLL and its class, 8 for a refused format, 10 for state files and 11 for the
// output. Code 2 also covers --set and --automate values checked against the parameters the
// plug-in declares. Rows that share a code are told apart by their message.
const SExitCase kExitCases[] = {
    {"no arguments", {}, 2, "Usage"},
    {"unknown subcommand", {L"frobnicate"}, 2, "unknown subcommand 'frobnicate'"},
    {"missing clsid",
     {L"process", L"--plugin", L"@gain", L"--in", kGood, L"--out", kOut},
     2,
     "option --clsid is required"},
    {"malformed clsid", Process(L"@gain", L"{1234}", kGood), 2, "is not a class identifier"},
    {"unknown option", Process(L"@gain", kGainClsid, kGood, {L"--bogus"}), 2,
     "unknown option '--bogus'"},
    {"gain outside its range", Process(L"@gain", kGainClsid, kGood, {L"--set", L"Gain=100"}), 2,
     "Gain takes -96 to 24 dB; the plug-in's parameters:\n  Gain: -96 to 24 dB (default 0 dB)"},
    {"a parameter the plug-in does not declare",
     Process(L"@synth", kSynthClsid, kGood, {L"--set", L"Gain=-3"}), 2,
     "--set Gain=-3: no parameter of that name; the plug-in's parameters:\n"
     "  Frequency: 20 to 20000 Hz (default 440 Hz)\n  Level: 0 to 1 (default 0.25)"},
    {"--set for a plug-in without parameters",
     Process(L"@block", kBlockClsid, kGood, {L"--set", L"Gain=1"}), 2,
     "--set Gain=1: no parameter of that name: this plug-in declares no parameters"},
    {"a label the enumeration does not have",
     Process(L"@converter", kConverterClsid, kGood, {L"--set", L"quality=best"}), 2,
     "Quality takes Draft, Standard or High"},
    {"a whole value given a fraction",
     Process(L"@converter", kConverterClsid, kGood, {L"--set", L"Quality=1.5"}), 2,
     "Quality takes Draft, Standard or High"},
    {"--set without a value", Process(L"@gain", kGainClsid, kGood, {L"--set", L"Gain"}), 2,
     "--set 'Gain': give NAME=VALUE"},
    {"automation times out of order",
     Process(L"@gain", kGainClsid, kGood, {L"--automate", L"Gain=1:-6,0.5:0"}), 2,
     "the times in order"},
    {"automation value out of range",
     Process(L"@gain", kGainClsid, kGood, {L"--automate", L"Gain=0:-6,1:30"}), 2,
     "Gain takes -96 to 24 dB"},
    {"output naming the input",
     {L"process", L"--plugin", L"@gain", L"--clsid", kGainClsid, L"--in", kGood, L"--out", kGood},
     2,
     "--out names the input"},
    {"missing input file", Process(L"@gain", kGainClsid, L"@missing.wav"), 3, "no such file"},
    {"directory as input", Process(L"@gain", kGainClsid, L"@folder"), 3,
     "input '@folder': it is a directory, not a file"},
    {"directory to measure",
     {L"stats", L"--in", L"@folder"},
     3,
     "'@folder': it is a directory, not a file"},
    {"text file as input", Process(L"@gain", kGainClsid, L"@text.wav"), 4, "not a RIFF/WAVE file"},
    {"ADPCM input", Process(L"@gain", kGainClsid, L"@adpcm.wav"), 4,
     "format tag 0x0002 is not supported"},
    {"RIFF without fmt chunk", Process(L"@gain", kGainClsid, L"@nofmt.wav"), 4,
     "it has no fmt chunk"},
    {"data chunk before the fmt chunk, for the platform's parser",
     Process(L"@gain", kGainClsid, L"@datafirst.wav", {L"--source", L"platform"}), 4,
     "its data chunk comes before its fmt chunk"},
    {"sample rate beyond the platform's parser",
     Process(L"@gain", kGainClsid, L"@fastrate.wav", {L"--source", L"platform"}), 4,
     "its sample rate of 2147483648 Hz is beyond the 1000000 Hz"},
    {"channels the platform's parser does not describe",
     Process(L"@gain", kGainClsid, L"@64channels.wav", {L"--source", L"platform"}), 4,
     "the WAVE Parser offers no media type for"},
    {"24-bit input the gain refuses from the platform's parser",
     Process(L"@gain", kGainClsid, L"@pcm24.wav", {L"--source", L"platform"}), 8,
     "the plug-in does not accept the input's format"},
    {"data chunk before the fmt chunk, read by our reader",
     Process(L"@gain", kGainClsid, L"@datafirst.wav"), 0, "processed 441 frames"},
    {"24-bit input given to the gain as float by our reader",
     Process(L"@gain", kGainClsid, L"@pcm24.wav"), 0,
     "input converted from 24-bit PCM to 32-bit float for the plug-in"},
    {"6 channels the converter does not take in any encoding",
     Process(L"@converter", kConverterClass, L"@6channels.wav"), 8,
     "is 16-bit PCM, 6 channels, 44100 Hz, and the plug-in takes none of 16-bit PCM"},
    {"unknown source", Process(L"@gain", kGainClsid, kGood, {L"--source", L"disk"}), 2,
     "--source: 'disk' is neither reader nor platform"},
    {"unknown output encoding", Process(L"@gain", kGainClsid, kGood, {L"--out-format", L"12"}), 2,
     "--out-format: '12' is none of 8, 16, 24, 32, float, float64"},
    {"no frames per buffer", Process(L"@gain", kGainClsid, kGood, {L"--frames", L"0"}), 2,
     "--frames: 0 is outside 1 to 1048576"},
    {"frames per buffer for the platform's parser",
     Process(L"@gain", kGainClsid, kGood, {L"--frames", L"64", L"--source", L"platform"}), 2,
     "--frames sets the buffers of our reader"},
    {"second plug-in of a chain that the DLL does not serve",
     Process(L"@gain", kGainClsid, kGood, {L"--plugin", L"@gain", L"--clsid", kUnknownClsid}), 7,
     "plug-in 2 of 2 (ExampleGain.dll {01234567-89AB-CDEF-0123-456789ABCDEF}): "},
    {"second plug-in of a chain without a gain parameter",
     Process(L"@gain", kGainClsid, kGood,
             {L"--plugin", L"@synth", L"--clsid", kSynthClsid, L"--set", L"Gain=-3"}),
     2,
     "plug-in 2 of 2 (ExampleSynth.dll {225FAC00-FBFD-478B-BF04-DCEB1BA25799}): --set Gain=-3: "
     "no parameter of that name"},
    {"registered class named as the second plug-in of a chain",
     Process(L"@gain", kGainClsid, kGood, {L"--name", L"No Such Registered Plug-in"}), 21,
     "plug-in 2 of 2 (No Such Registered Plug-in): no registered plug-in is named 'No Such "
     "Registered Plug-in'"},
    {"one plug-in's state file given twice",
     Process(L"@gain", kGainClsid, kGood,
             {L"--load-state", L"@a", L"--load-state", L"@b", L"--plugin", L"@gain"}),
     2, "plug-in 1 of 2: option --load-state given twice"},
    {"missing DLL", Process(L"@nothing.dll", kGainClsid, kGood), 5, "no such file"},
    {"file that is no DLL", Process(L"@text.wav", kGainClsid, kGood), 5, "cannot be loaded"},
    {"DLL without DllGetClassObject", Process(L"@notaplugin", kGainClsid, kGood), 6,
     "exports no DllGetClassObject"},
    {"COM server that is no plug-in of ours",
     Process(L"@quartz", L"{E436EBB3-524F-11CE-9F53-0020AF0BA770}", kGood), 6,
     "is no plug-in: it is a COM server, but not one built on DShowProxy.dll"},
    {"plug-in whose imported DLL is missing", Process(L"@needsabsent", kGainClsid, kGood), 5,
     "cannot be loaded: it needs AbsentDependency.dll, which is neither beside it nor on the "
     "DLL search path"},
    {"bare name found in neither folder", Process(L"NoSuchPlugIn.dll", kGainClsid, kGood), 5,
     "plug-in 'NoSuchPlugIn.dll': no such file in the current folder"},
    {"class the DLL does not serve", Process(L"@gain", kUnknownClsid, kGood), 7,
     "serves no class {01234567-89AB-CDEF-0123-456789ABCDEF}"},
    {"class the DLL does not serve, with the classes it does serve",
     Process(L"@gain", kUnknownClsid, kGood), 7,
     "; its filter classes are:\n    {F39B0598-6ABA-4103-8054-5BBF8EDD4A8A} in-place \"Example "
     "Gain\"\n"},
    {"name the DLL does not serve, with the classes it does serve",
     {L"process", L"--plugin", L"@synth", L"--name", L"Nobody", L"--in", kGood, L"--out", kOut},
     7,
     "serves no filter named 'Nobody'; its filter classes are:\n    "
     "{225FAC00-FBFD-478B-BF04-DCEB1BA25799} soft synth \"Example Sine Synth\"\n"},
    {"output in a missing directory",
     {L"process", L"--plugin", L"@gain", L"--clsid", kGainClsid, L"--in", kGood, L"--out",
      L"@no-such-dir\\out.wav"},
     11,
     "cannot be written"},
    {"directory as output",
     {L"process", L"--plugin", L"@gain", L"--clsid", kGainClsid, L"--in", kGood, L"--out",
      L"@folder"},
     11,
     "output '@folder' cannot be written: it is a directory"},
    {"state to be saved in a missing directory",
     Process(L"@gain", kGainClsid, kGood, {L"--save-state", L"@no-such-dir\\x.state"}), 10,
     "cannot write state file '@no-such-dir\\x.state'"},
    {"state to be saved as a directory",
     Process(L"@gain", kGainClsid, kGood, {L"--save-state", L"@folder"}), 10,
     "cannot write state file '@folder': it is a directory"},
    {"state to be saved over the input",
     Process(L"@gain", kGainClsid, kGood, {L"--save-state", kGood}), 2,
     "--save-state names the input file"},
    {"state to be saved over the output",
     Process(L"@gain", kGainClsid, kGood, {L"--save-state", kOut}), 2,
     "--save-state names the output file"},
    {"edit of a plug-in without pages or parameters",
     {L"edit", L"--plugin", L"@block", L"--clsid", kBlockClsid},
     15,
     "the filter of class {04568E0F-7F82-40E8-AE1B-921C9C5E6ACD} names no property pages: there "
     "is nothing to edit"},
    {"edit with its state to be saved as a directory",
     {L"edit", L"--plugin", L"@gain", L"--clsid", kGainClsid, L"--save-state", L"@folder"},
     10,
     "cannot write state file '@folder': it is a directory"},
    {"missing state file", Process(L"@gain", kGainClsid, kGood, {L"--load-state", L"@none"}), 10,
     "cannot read state file"},
    {"state of another layout",
     Process(L"@gain", kGainClsid, kGood, {L"--load-state", L"@garbage.state"}), 10,
     "the filter refused the state"},
    {"state file too short for a class",
     Process(L"@gain", kGainClsid, kGood, {L"--load-state", L"@classless.state"}), 10,
     "holds 8 bytes, too few for the class identifier"},
    {"state of another class",
     Process(L"@synth", kSynthClsid, kGood, {L"--load-state", L"@garbage.state"}), 10,
     "holds the state of class {F39B0598-6ABA-4103-8054-5BBF8EDD4A8A}, not of this "
     "filter's class {225FAC00-FBFD-478B-BF04-DCEB1BA25799}"},
    {"help", {L"--help"}, 0, "11  the output file cannot be written"},
    {"help lists the crash code",
     {L"--help"},
     0,
     "12  a thread crashed (access violation or another fault)"},
    {"help lists the timeout code",
     {L"--help"},
     0,
     "13  processing did not end within --timeout; the process was ended"},
    {"help lists the exception code", {L"--help"}, 0, "14  the plug-in threw a C++ exception"},
    {"help lists the code for no pages",
     {L"--help"},
     0,
     "15  the filter names no property pages: there is nothing to edit"},
    {"a plug-in that adds no factory, listed",
     {L"list", L"--plugin", L"@nofactory"},
     16,
     "adds no factory: nothing called CActiveMovieManager::AddFactory while it loaded"},
    {"a plug-in that adds no factory, processed", Process(L"@nofactory", kGainClsid, kGood), 16,
     "adds no factory"},
    {"validate's own help",
     {L"validate", L"--help"},
     0,
     "dsphost validate --plugin DLL [--clsid {CLSID}] [--strictness 1-10]"},
    {"process's own help", {L"process", L"-h"}, 0, "dsphost process [--plugin PLUGIN.dll]"},
    {"help lists the no-factory code",
     {L"--help"},
     0,
     "16  the plug-in DLL added no factory while it loaded"},
};

// The fixture is built anew for each row, so every case starts with its own freshly written set of
// input files and cannot see what an earlier run left.
class DsphostExitCode : public ::testing::TestWithParam<SExitCase>
{
protected:
    // Writes the files that the rows expect to exist. The names @missing.wav, @nothing.dll, @none
    // and @no-such-dir are left out on purpose: their rows need them absent. A failed assertion
    // here or in WriteChunkedFile() is fatal, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_FALSE(m_dir.Path().empty());
        SSignalFormat pcm16;
        // 4410 frames at the default 44100 Hz, a tenth of a second. This is the valid input that
        // most rows use, so that the failure they meet comes from the one thing they get wrong.
        ASSERT_EQ(S_OK, WriteSignalFile(m_dir.File(L"good.wav"), pcm16, 4410, 0.5));
        SSignalFormat pcm24;
        // One file for two rows: the gain refuses 24-bit PCM when the platform's parser delivers
        // it (code 8), while our reader converts it to 32-bit float and the run succeeds.
        pcm24.m_wBitsPerSample = 24;
        ASSERT_EQ(S_OK, WriteSignalFile(m_dir.File(L"pcm24.wav"), pcm24, 4410, 0.5));
        // In field order: tag, 2 channels, 44100 Hz, 44100 bytes per second, blocks of 1024 bytes,
        // 4 bits per sample, no extra bytes. The file is refused for its tag, so 16 bytes of data
        // are enough although they do not fill one block.
        WAVEFORMATEX adpcm = {WAVE_FORMAT_ADPCM, 2, 44100, 44100, 1024, 4, 0};
        const BYTE kData[16] = {};
        ASSERT_EQ(S_OK, CWavFile::Write(m_dir.File(L"adpcm.wav").c_str(), adpcm, kData, 16));
        const char kText[] = "just some text, no audio";
        // The size less one leaves out the literal's terminating null. The same file also stands
        // in for a DLL in the row about a file that is no DLL.
        ASSERT_TRUE(WriteFileBytes(m_dir.File(L"text.wav"), kText, sizeof(kText) - 1));
        WriteChunkedFile(L"datafirst.wav", 44100, true);
        // 0x80000000 is the 2147483648 Hz that the row's message quotes, far beyond the 1000000 Hz
        // limit named there.
        WriteChunkedFile(L"fastrate.wav", 0x80000000u, false);
        WriteChunkedFile(L"64channels.wav", 44100, false, 64);
        // The converter maps mono and stereo only, so six channels are refused whatever sample
        // encoding our reader offers it.
        WriteChunkedFile(L"6channels.wav", 44100, false, 6);
        // 20 bytes: the RIFF length of 12 counts "WAVE", "data" and the data chunk's own zero
        // length. The text holds nulls, so its size has to come from sizeof and not from a string
        // length.
        const char kNoFmt[] = "RIFF\x0c\0\0\0WAVEdata\0\0\0\0";
        ASSERT_TRUE(WriteFileBytes(m_dir.File(L"nofmt.wav"), kNoFmt, sizeof(kNoFmt) - 1));
        // The gain's class and a well-formed header followed by 16 bytes that are no gain
        // block.
        CLSID gain = {};
        // The state file starts with the 16 bytes of the class identifier as they lie in memory,
        // so the text form is parsed first.
        ASSERT_EQ(S_OK, CLSIDFromString(kGainClsid, &gain));
        const BYTE* pGain = reinterpret_cast<const BYTE*>(&gain);
        std::vector<BYTE> garbage(pGain, pGain + sizeof(gain));
        // Eleven '0' digits and a space in UTF-16, 22 + 2 = 24 bytes. With the class before them
        // and the 16 bytes after them the file has 56 bytes.
        for (int i = 0; i < 11; ++i) garbage.insert(garbage.end(), {'0', 0});
        garbage.insert(garbage.end(), {' ', 0});
        garbage.insert(garbage.end(), 16, 0xA5);
        // Serves two rows. Given to the gain, the class matches and the filter itself refuses the
        // contents; given to the synth, the class in the file differs and the message names both
        // classes.
        ASSERT_TRUE(WriteFileBytes(m_dir.File(L"garbage.state"), garbage.data(), garbage.size()));
        // A state file of the layout before class identifiers: the stream alone.
        ASSERT_TRUE(WriteFileBytes(m_dir.File(L"classless.state"), garbage.data() + 16, 8));
        // A directory where a file is expected, used by rows as input, as output and as state
        // file.
        ASSERT_TRUE(CreateDirectoryW(m_dir.File(L"folder").c_str(), nullptr));
    }

    // A 16-bit file of 441 frames at nRate, its data chunk first when asked.
    void WriteChunkedFile(const wchar_t* pName, DWORD nRate, bool bDataFirst, WORD nChannels = 2)
    {
        SSignalFormat pcm16;
        pcm16.m_nChannels = nChannels;
        // The samples are made before nRate is put into the header, so the rate changes header
        // fields alone: a stereo file has 441 * 4 = 1764 data bytes at any rate.
        const std::vector<BYTE> data = MakeSignal(pcm16, 441, 0.5);
        WAVEFORMATEX wfx = MakeFormat(pcm16).Format;
        wfx.nSamplesPerSec = nRate;
        // Unsigned 32-bit arithmetic: 44100 * 4 gives 176400, while 0x80000000 * 4 wraps to 0. The
        // row with that rate is refused for the rate itself.
        wfx.nAvgBytesPerSec = nRate * wfx.nBlockAlign;
        // The chunk's length, 16 in little-endian order, covers the structure's fields up to the
        // bits per sample. The cbSize field behind them is not written, which is the plain PCM
        // form of the chunk.
        std::vector<BYTE> fmt = {'f', 'm', 't', ' ', 16, 0, 0, 0};
        fmt.insert(fmt.end(), reinterpret_cast<const BYTE*>(&wfx),
                   reinterpret_cast<const BYTE*>(&wfx) + 16);
        // 16-bit samples make this an even number for any channel count, so the chunk needs no
        // padding byte before the one that may follow it.
        const DWORD cbData = static_cast<DWORD>(data.size());
        std::vector<BYTE> chunk = {'d', 'a', 't', 'a'};
        chunk.insert(chunk.end(), reinterpret_cast<const BYTE*>(&cbData),
                     reinterpret_cast<const BYTE*>(&cbData) + 4);
        chunk.insert(chunk.end(), data.begin(), data.end());
        std::vector<BYTE> body = {'W', 'A', 'V', 'E'};
        // Both chunks are complete before the order is chosen, so the two kinds of file differ in
        // nothing but which chunk comes first.
        const std::vector<BYTE>& first = bDataFirst ? chunk : fmt;
        const std::vector<BYTE>& second = bDataFirst ? fmt : chunk;
        body.insert(body.end(), first.begin(), first.end());
        body.insert(body.end(), second.begin(), second.end());
        // The RIFF length counts from "WAVE" on, without the eight bytes before it. For stereo
        // that is 4 + 24 + 8 + 1764 = 1800 in a file of 1808 bytes.
        const DWORD cbRiff = static_cast<DWORD>(body.size());
        std::vector<BYTE> file = {'R', 'I', 'F', 'F'};
        file.insert(file.end(), reinterpret_cast<const BYTE*>(&cbRiff),
                    reinterpret_cast<const BYTE*>(&cbRiff) + 4);
        file.insert(file.end(), body.begin(), body.end());
        ASSERT_TRUE(WriteFileBytes(m_dir.File(pName), file.data(), file.size()));
    }

    // "@gain", "@synth", "@converter", "@block" and "@notaplugin" name the binaries; other "@name"
    // words name files in the scratch directory.
    std::wstring Resolve(const std::wstring& arg) const
    {
        // Only a leading '@' marks a placeholder. Options, class identifiers and the bare name
        // NoSuchPlugIn.dll pass through unchanged; that last row depends on its name having no
        // folder.
        if (arg.empty() || arg[0] != L'@') return arg;
        // The words are compared whole, so @nothing.dll and @nofmt.wav match none of the binaries
        // and fall through to the scratch directory.
        if (arg == L"@gain") return GainPlugInPath();
        if (arg == L"@synth") return SynthPlugInPath();
        if (arg == L"@converter") return ConverterPath();
        if (arg == L"@block") return BlockPath();
        if (arg == L"@notaplugin") return BinDirectory() + L"\\NotAPlugIn.dll";
        // This DLL's own file is there; what cannot be found is the AbsentDependency.dll it
        // imports, and the message has to name that one.
        if (arg == L"@needsabsent") return BinDirectory() + L"\\NeedsAbsentDll.dll";
        if (arg == L"@nofactory") return BinDirectory() + L"\\NoFactoryPlugIn.dll";
        if (arg == L"@quartz")
        {
            // The DirectShow runtime of the system is a real COM server that is no plug-in of
            // ours. Asking for the system directory keeps the row independent of where Windows is
            // installed.
            wchar_t szSystem[MAX_PATH] = L"";
            GetSystemDirectoryW(szSystem, MAX_PATH);
            return std::wstring(szSystem) + L"\\quartz.dll";
        }
        // Drops the '@'. A name with a folder in it works too: @no-such-dir\out.wav becomes a path
        // below a directory that nobody creates.
        return m_dir.File(arg.c_str() + 1);
    }

    // The message with every "@name" up to the next quote resolved as an argument.
    std::string ResolveMessage(const std::string& message) const
    {
        // For "input '@folder': it is" the mark is at 7 and the quote at 14: "input '" is copied,
        // then the resolved path, and the rest is copied from the closing quote on. A message
        // without '@' skips the loop and comes back whole.
        std::string resolved;
        // Start of the text not yet copied. Each search resumes from here, in the original
        // message, so an '@' inside a resolved path is never taken for a placeholder.
        size_t iAt = 0;
        for (size_t iMark = message.find('@'); iMark != std::string::npos;
             iMark = message.find('@', iAt))
        {
            const size_t iQuote = message.find('\'', iMark);
            // An '@' with no quote after it has no end to its name, so it stays in the message as
            // it stands.
            if (iQuote == std::string::npos) break;
            // Characters are widened and narrowed one by one, which keeps the text intact for
            // ASCII names and paths.
            const std::wstring path =
                Resolve(std::wstring(message.begin() + iMark, message.begin() + iQuote));
            resolved += message.substr(iAt, iMark - iAt) + std::string(path.begin(), path.end());
            // The quote itself is not consumed: it goes out with the next piece of text or with
            // the tail.
            iAt = iQuote;
        }
        return resolved + message.substr(iAt);
    }

    CScratchDirectory m_dir;
};

// Resolves the row's arguments, runs dsphost with them and checks the exit code, the message and,
// after a failure, that no output was left.
TEST_P(DsphostExitCode, EachFailureHasItsOwnCodeAndMessage)
{
    const SExitCase& c = GetParam();
    std::vector<std::wstring> args;
    for (const std::wstring& arg : c.m_Args) args.push_back(Resolve(arg));
    SToolResult run = RunDsphost(args, m_dir.Path());
    // Checked first, together with the timeout, because the exit code and the texts mean nothing
    // unless the process started and ended by itself.
    ASSERT_TRUE(run.m_bStarted) << run.m_stderr;
    ASSERT_FALSE(run.m_bTimedOut);
    EXPECT_EQ(c.m_dwExitCode, run.m_dwExitCode) << run.m_stderr;
    // Errors are looked for on stderr, the results of a success on stdout. A run without arguments
    // prints its usage on stdout and still exits with 2, hence the second condition.
    const std::string& text = c.m_dwExitCode == 0 || c.m_Args.empty() ? run.m_stdout : run.m_stderr;
    const std::string message = ResolveMessage(c.m_pMessage);
    // Both streams are shown on a mismatch, so a message that went to the wrong one can be told
    // from a message that was never written.
    EXPECT_NE(std::string::npos, text.find(message))
        << "want: " << message << "\nstdout: " << run.m_stdout << "\nstderr: " << run.m_stderr;
    if (c.m_dwExitCode != 0)
    {
        // SetUp() does not create out.wav, so if it is there now, this run made it.
        EXPECT_FALSE(FileExists(m_dir.File(L"out.wav"))) << "a failed run left its output";
    }
}

// Every row becomes a test of its own, so a new case needs nothing but a new row. gtest demands
// distinct names within the suite, so the generated names have to differ.
INSTANTIATE_TEST_SUITE_P(Cases, DsphostExitCode, ::testing::ValuesIn(kExitCases),
                         LabelledCaseName<SExitCase>);

// Converts character by character, so it is meant for ASCII paths such as those compared below.
std::string Narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end());
}

// The system's text for a file the loader refuses holds an insert for the file's name:
// the message fills it with the plug-in's path, and leaves no "%1" behind.
TEST(DsphostMessages, TheLoadersReasonNamesTheFileInsteadOfAnInsert)
{
    CScratchDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring notADll = dir.File(L"text.dll");
    const char kText[] = "just some text, no code";
    ASSERT_TRUE(WriteFileBytes(notADll, kText, sizeof(kText) - 1));
    // A valid input, so that the plug-in file is the one thing wrong with this run.
    ASSERT_EQ(S_OK, WriteSignalFile(dir.File(L"in.wav"), SSignalFormat(), 441, 0.5));
    SToolResult run = RunDsphost({L"process", L"--plugin", notADll, L"--clsid", kGainClsid, L"--in",
                                  dir.File(L"in.wav"), L"--out", dir.File(L"out.wav")},
                                 dir.Path());
    EXPECT_EQ(5u, run.m_dwExitCode) << run.m_stderr;
    const std::string prefix = "plug-in '" + Narrow(notADll) + "' cannot be loaded: ";
    const size_t iReason = run.m_stderr.find(prefix);
    // Has to stop the test: adding the prefix's length to npos would wrap to a small offset, and
    // the checks below would read the wrong part of the text.
    ASSERT_NE(std::string::npos, iReason) << run.m_stderr;
    // The prefix already holds the path, so a search of the whole text would find it there. Cut
    // off behind the prefix, the path must come from the system's own sentence.
    const std::string reason = run.m_stderr.substr(iReason + prefix.size());
    EXPECT_EQ(std::string::npos, reason.find('%')) << reason;
    EXPECT_NE(std::string::npos, reason.find(Narrow(notADll))) << reason;
}

// A data chunk that claims more than the file holds, as a recorder that never finished
// leaves it: stats warns of it as process does, and measures the frames there.
TEST(DsphostMessages, StatsWarnsOfATruncatedFileAsProcessDoes)
{
    CScratchDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring in = dir.File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, SSignalFormat(), 4410, 0.5));
    std::vector<BYTE> bytes = ReadFileBytes(in);
    // 12 bytes of RIFF header, 24 of fmt chunk and 8 of data chunk header make 44, then 4410
    // frames of 4 bytes. The overwrite below relies on exactly this layout.
    ASSERT_EQ(44u + 4410u * 4u, bytes.size());
    const DWORD cbClaimed = 100000;
    // Offset 40 holds the data chunk's length. It goes from 17640 to 100000, as if there were
    // 25000 frames, while the samples stay as they are.
    std::memcpy(bytes.data() + 40, &cbClaimed, 4);
    ASSERT_TRUE(WriteFileBytes(in, bytes.data(), bytes.size()));
    // The part both commands share. It begins with the quote that closes the file's name and stops
    // before the last word, which is "measured" for stats and "processed" for process.
    const std::string claim =
        "': its data chunk claims 100000 bytes but the file holds 17640; "
        "the 4410 whole frames there are ";

    SToolResult stats = RunDsphost({L"stats", L"--in", in}, dir.Path());
    EXPECT_EQ(0u, stats.m_dwExitCode) << stats.m_stderr;
    EXPECT_NE(std::string::npos,
              stats.m_stderr.find("dsphost: warning: '" + Narrow(in) + claim + "measured\n"))
        << stats.m_stderr;
    // The length comes from the frames that are there, 4410 / 44100 = 0.100 s, not from the 25000
    // claimed.
    EXPECT_NE(std::string::npos, stats.m_stdout.find(", 4410 frames (0.100 s)")) << stats.m_stdout;
    // Run with --quiet, so this also holds that the option does not silence the warning.
    SToolResult process =
        RunDsphost({L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in", in,
                    L"--out", dir.File(L"out.wav"), L"--quiet"},
                   dir.Path());
    EXPECT_EQ(0u, process.m_dwExitCode) << process.m_stderr;
    EXPECT_NE(std::string::npos, process.m_stderr.find("dsphost: warning: input '" + Narrow(in) +
                                                       claim + "processed\n"))
        << process.m_stderr;
}

// A state file that cannot be written is found before the plug-in is loaded and the
// input processed: nothing runs, and the output keeps whatever it held.
TEST(DsphostMessages, AStateFileThatCannotBeWrittenIsFoundBeforeTheRun)
{
    CScratchDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::wstring in = dir.File(L"in.wav");
    ASSERT_EQ(S_OK, WriteSignalFile(in, SSignalFormat(), 4410, 0.5));
    // Known contents, so that the test can tell an output left alone from one that was emptied,
    // replaced or deleted.
    const char kOld[] = "an older output";
    ASSERT_TRUE(WriteFileBytes(dir.File(L"out.wav"), kOld, sizeof(kOld) - 1));
    SToolResult run = RunDsphost(
        {L"process", L"--plugin", GainPlugInPath(), L"--clsid", kGainClsid, L"--in", in, L"--out",
         dir.File(L"out.wav"), L"--save-state", dir.File(L"missing\\gain.state")},
        dir.Path());
    // 10 is the code for state files; the output path is valid, so 11 would mean that the wrong
    // file was blamed.
    EXPECT_EQ(10u, run.m_dwExitCode) << run.m_stderr;
    EXPECT_NE(std::string::npos, run.m_stderr.find("cannot write state file")) << run.m_stderr;
    // No input line, no progress, no report: the run never started.
    EXPECT_EQ("", run.m_stdout);
    const std::vector<BYTE> kept = ReadFileBytes(dir.File(L"out.wav"));
    EXPECT_EQ(std::string(kOld), std::string(kept.begin(), kept.end()));
    // Testing whether the state file can be written must not create the folder it lacks.
    EXPECT_FALSE(FileExists(dir.File(L"missing")));
}
}  // namespace

namespace
{
// "| N | meaning |" rows of the README's exit-code table, as "N meaning" lines.
std::vector<std::string> ReadmeExitCodes(const std::string& readme)
{
    // Goes through the whole README rather than one section, so a row of the same shape in any
    // other table would be collected too.
    std::vector<std::string> rows;
    size_t iStart = 0;
    while (iStart < readme.size())
    {
        size_t iEnd = readme.find('\n', iStart);
        // A last line without a newline ends at the end of the text; iStart then passes the end
        // and the loop stops.
        if (iEnd == std::string::npos) iEnd = readme.size();
        const std::string line = readme.substr(iStart, iEnd - iStart);
        int iCode = -1;
        // sscanf does not count %n in its result, so a return of 1 says only that the number was
        // read. This stays 0 unless the bar after the number matched as well.
        int cchPrefix = 0;
        if (std::sscanf(line.c_str(), "| %d | %n", &iCode, &cchPrefix) == 1 && cchPrefix > 0 &&
            line.size() > static_cast<size_t>(cchPrefix) + 2 &&
            line.compare(line.size() - 2, 2, " |") == 0)
        {
            rows.push_back(std::to_string(iCode) + " " +
                           line.substr(cchPrefix, line.size() - 2 - cchPrefix));
        }
        iStart = iEnd + 1;
    }
    return rows;
}

// "  N  meaning" lines after "Exit codes:" in dsphost --help, as "N meaning" lines.
std::vector<std::string> HelpExitCodes(const std::string& help)
{
    std::vector<std::string> rows;
    size_t iStart = help.find("Exit codes:\n");
    // Without the heading the list is empty, which the test rejects through its minimum row count.
    if (iStart == std::string::npos) return rows;
    // Steps over the heading's own newline to the first row.
    iStart = help.find('\n', iStart) + 1;
    while (iStart < help.size())
    {
        size_t iEnd = help.find('\n', iStart);
        if (iEnd == std::string::npos) iEnd = help.size();
        const std::string line = help.substr(iStart, iEnd - iStart);
        int iCode = -1;
        int cchPrefix = 0;
        // The first line that does not start with a number ends the table, a blank one included.
        // Each meaning therefore has to fit on one line of the help: a wrapped one would cut the
        // list short there.
        if (std::sscanf(line.c_str(), " %d  %n", &iCode, &cchPrefix) != 1 || cchPrefix == 0) break;
        // Number, one space, meaning: the same form as ReadmeExitCodes() builds, so the two lists
        // can be compared directly. "  11  the output file cannot be written" has a prefix of 6
        // characters.
        rows.push_back(std::to_string(iCode) + " " + line.substr(cchPrefix));
        iStart = iEnd + 1;
    }
    return rows;
}

TEST(DsphostHelp, TheReadmesExitCodeTableIsTheHelpsTable)
{
    CScratchDirectory dir;
    ASSERT_FALSE(dir.Path().empty());
    const std::string source = DSP_SOURCE_DIR;
    // A source directory that starts with '/' is a Unix path, seen when the tests run under Wine,
    // which by default maps drive Z: to the Unix root. "/src/dsp" becomes "Z:/src/dsp/README.md".
    const std::string readmePath = (source[0] == '/' ? "Z:" : "") + source + "/README.md";
    const std::vector<BYTE> readme =
        ReadFileBytes(std::wstring(readmePath.begin(), readmePath.end()));
    ASSERT_FALSE(readme.empty()) << readmePath;
    SToolResult help = RunDsphost({L"--help"}, dir.Path());
    ASSERT_EQ(0u, help.m_dwExitCode);
    const std::vector<std::string> fromHelp = HelpExitCodes(help.m_stdout);
    // Two empty lists would compare equal, so a help text whose table is no longer recognised has
    // to fail here first.
    ASSERT_LE(15u, fromHelp.size()) << help.m_stdout;
    // Compares numbers, wording and order, so a new or reworded exit code has to be changed in the
    // help and in the README together.
    EXPECT_EQ(fromHelp, ReadmeExitCodes(std::string(readme.begin(), readme.end())));
}
}  // namespace
