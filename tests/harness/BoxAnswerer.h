// Message boxes answered from a thread of the test's own, as a person would click them.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace TestHarness
{

// Answers message boxes (dialog class #32770) of a given caption from a thread of its own.
class BoxAnswerer
{
public:
    // answer is IDOK or IDCANCEL; each box that appears is recorded, then answered.
    BoxAnswerer(std::wstring caption, int answer);
    ~BoxAnswerer();
    BoxAnswerer(const BoxAnswerer&) = delete;
    BoxAnswerer& operator=(const BoxAnswerer&) = delete;

    // One box as it was shown.
    struct Box
    {
        std::wstring Caption;
        std::wstring Body;
        DWORD ProcessId = 0;
    };
    // The boxes answered so far.
    std::vector<Box> Boxes();

private:
    void AnswerLoop() noexcept;
    void AnswerOne(HWND box);

    std::wstring Caption;
    int Answer;
    std::atomic<bool> StopRequested{false};
    std::mutex AnsweredLock;
    std::vector<Box> Answered;
    std::thread Worker;
};

} // namespace TestHarness
