#include "trust/TrustLookupKey.h"

#include <gtest/gtest.h>

namespace
{

TEST(TrustLookupKey, LowerCasesAsciiAndCollapsesSeparatorsInSinglePasses)
{
    struct Case
    {
        const wchar_t* LongPath;
        const wchar_t* Key;
    } cases[] = {
        {L"D:\\Games\\Hall\\Common\\Scribo.DLL", L"d:\\games\\hall\\common\\scribo.dll"},
        {L"D:\\Hall\\\\Common\\x.dll", L"d:\\hall\\common\\x.dll"},
        {L"D:\\Hall\\\\\\x.dll", L"d:\\hall\\\\x.dll"},     // three backslashes give two
        {L"D:\\Hall\\\\\\\\x.dll", L"d:\\hall\\\\x.dll"},   // four give two
        {L"\\\\srv\\share\\x.dll", L"\\srv\\share\\x.dll"}, // a network path's leading pair becomes one
        {L"D:\\Hall\\.\\x.dll", L"d:\\hall\\x.dll"},
        {L"D:\\Hall\\.\\.\\x.dll", L"d:\\hall\\.\\x.dll"},                          // "\.\.\" gives "\.\"
        {L"D:\\Hall\\\\.\\x.dll", L"d:\\hall\\x.dll"},                              // "\\" first, then "\.\"
        {L"D:\\HALL\\\u00c4PFEL\\\u0130.dll", L"d:\\hall\\\u00c4pfel\\\u0130.dll"}, // only A-Z change
        {L"", L""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.Key), RevuvIrez::NormalizeTrustLookupKey(c.LongPath))
            << testing::PrintToString(std::wstring(c.LongPath));
}

} // namespace
