#include "BoxAnswerer.h"

namespace TestHarness
{

BoxAnswerer::BoxAnswerer(std::wstring caption, int answer) : Caption(std::move(caption)), Answer(answer)
{
    Worker = std::thread([this] { AnswerLoop(); });
}

BoxAnswerer::~BoxAnswerer()
{
    StopRequested = true;
    Worker.join();
}

std::vector<BoxAnswerer::Box> BoxAnswerer::Boxes()
{
    std::lock_guard<std::mutex> guard(AnsweredLock);
    return Answered;
}

void BoxAnswerer::AnswerLoop() noexcept
{
    while (!StopRequested)
    {
        HWND box = FindWindowW(L"#32770", Caption.c_str());
        if (box != nullptr && IsWindowVisible(box))
        {
            try
            {
                AnswerOne(box);
            }
            catch (...)
            {
                // No memory to record it: the box stays unanswered, so the run that shows it times out
                // and fails its test. (GoogleTest runs without threads here: only the test's thread
                // reports.)
                return;
            }
            // Wait for this box to go, so that it is not recorded twice.
            for (int i = 0; i < 500 && IsWindow(box); ++i)
                Sleep(10);
        }
        Sleep(20);
    }
}

void BoxAnswerer::AnswerOne(HWND box)
{
    // The message text of a message box is the static control with id 0xFFFF.
    constexpr int MessageTextId = 0xFFFF;
    Box record;
    wchar_t text[2048] = {};
    GetWindowTextW(box, text, 2048);
    record.Caption = text;
    text[0] = L'\0';
    GetDlgItemTextW(box, MessageTextId, text, 2048);
    record.Body = text;
    GetWindowThreadProcessId(box, &record.ProcessId);
    {
        std::lock_guard<std::mutex> guard(AnsweredLock);
        Answered.push_back(record);
    }
    // A box that cannot be answered stays, and the run that shows it times out and fails its test.
    (void)PostMessageW(box, WM_COMMAND, MAKEWPARAM(Answer, BN_CLICKED), 0);
}

} // namespace TestHarness
