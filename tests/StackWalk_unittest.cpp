// The parts of the stack walk that need no fault: the scan for return addresses and the step out of a
// leaf function that keeps no frame, on made-up stacks and code in this process's own memory, with a
// page that cannot be read where the walk must stop rather than fault.
#include "crash/StackWalk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using RevuvIrez::FaultingThread;
using RevuvIrez::FrameList;
using RevuvIrez::ModuleList;
using RevuvIrez::StackWalkScratch;

namespace
{

constexpr ULONG_PTR Page = 4096;

// Pages of this process's memory, released with the object; the last one cannot be read.
class Pages
{
public:
    explicit Pages(int count) : Count(count)
    {
        Base =
            static_cast<BYTE*>(VirtualAlloc(nullptr, count * Page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        EXPECT_NE(Base, nullptr);
        DWORD old = 0;
        EXPECT_TRUE(VirtualProtect(Base + (count - 1) * Page, Page, PAGE_NOACCESS, &old));
    }
    ~Pages() { (void)VirtualFree(Base, 0, MEM_RELEASE); }
    Pages(const Pages&) = delete;
    Pages& operator=(const Pages&) = delete;

    ULONG_PTR Address(ULONG_PTR offset) const { return reinterpret_cast<ULONG_PTR>(Base) + offset; }
    ULONG_PTR End() const { return Address(Count * Page); }
    void PutWord(ULONG_PTR offset, ULONG_PTR value) const { memcpy(Base + offset, &value, sizeof value); }
    void PutBytes(ULONG_PTR offset, std::vector<BYTE> bytes) const
    {
        memcpy(Base + offset, bytes.data(), bytes.size());
    }

private:
    int Count;
    BYTE* Base = nullptr;
};

// A module of 64 KiB at 0x10000000 whose code lies from 0x1000 to 0x2000.
constexpr ULONG_PTR ModuleBase = 0x10000000;
constexpr ULONG_PTR CodeStart = ModuleBase + 0x1000;
constexpr ULONG_PTR CodeEnd = ModuleBase + 0x2000;

std::unique_ptr<ModuleList> OneModule(ULONG_PTR base, ULONG_PTR size, ULONG_PTR codeStart, ULONG_PTR codeEnd)
{
    auto modules = std::make_unique<ModuleList>();
    modules->Entries[0].Base = base;
    modules->Entries[0].Size = size;
    modules->Entries[0].CodeStart = codeStart;
    modules->Entries[0].CodeEnd = codeEnd;
    modules->Count = 1;
    return modules;
}

std::vector<ULONG_PTR> Scanned(const FrameList& frames)
{
    std::vector<ULONG_PTR> addresses;
    for (int i = 0; i < RevuvIrez::KeptFrames(frames); ++i)
    {
        RevuvIrez::FrameRecord frame;
        int number = 0;
        RevuvIrez::KeptFrame(frames, i, frame, number);
        EXPECT_EQ(frame.Source, RevuvIrez::FrameSource::Scanned) << i;
        addresses.push_back(frame.Address);
    }
    return addresses;
}

class StackScan : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Code addresses and others over the two readable pages; the third cannot be read.
        Stack.PutWord(0x0, CodeStart);
        Stack.PutWord(0x4, CodeStart - 1); // in the module, before its code
        Stack.PutWord(0x8, CodeEnd);       // just past its code
        Stack.PutWord(0xc, 0x20000000);    // in no module
        Stack.PutWord(0x10, CodeEnd - 4);
        Stack.PutWord(Page - 4, CodeStart + 0x100);
        Stack.PutWord(Page, CodeStart + 0x200);
        Stack.PutWord(2 * Page - 4, CodeStart + 0x300);
        Thread.StackLimit = Stack.Address(0);
        Thread.StackBase = Stack.End();
    }

    std::vector<ULONG_PTR> Scan(ULONG_PTR from)
    {
        Frames->Count = 0;
        RevuvIrez::ScanStack(from, Thread, *Modules, *Scratch, *Frames);
        return Scanned(*Frames);
    }

    Pages Stack{3};
    std::unique_ptr<ModuleList> Modules = OneModule(ModuleBase, 0x10000, 0x1000, 0x2000);
    std::unique_ptr<StackWalkScratch> Scratch = std::make_unique<StackWalkScratch>();
    std::unique_ptr<FrameList> Frames = std::make_unique<FrameList>();
    FaultingThread Thread;
};

TEST_F(StackScan, FindsTheCodeAddressesUpToAPageThatCannotBeRead)
{
    const std::vector<ULONG_PTR> all = {CodeStart, CodeEnd - 4, CodeStart + 0x100, CodeStart + 0x200,
                                        CodeStart + 0x300};
    EXPECT_EQ(Scan(Stack.Address(0)), all);
    // From a misaligned address, the word that holds it.
    EXPECT_EQ(Scan(Stack.Address(2)), all);
    EXPECT_EQ(Scan(Stack.Address(0x10)), std::vector<ULONG_PTR>(all.begin() + 1, all.end()));
    EXPECT_EQ(Scan(Stack.Address(Page)), std::vector<ULONG_PTR>(all.begin() + 3, all.end()));
}

TEST_F(StackScan, StaysWithinTheStacksBounds)
{
    Thread.StackBase = Stack.Address(Page);
    EXPECT_EQ(Scan(Stack.Address(0)), (std::vector<ULONG_PTR>{CodeStart, CodeEnd - 4, CodeStart + 0x100}));
    EXPECT_EQ(Scan(Stack.Address(Page)), std::vector<ULONG_PTR>{}); // at the base
    Thread.StackLimit = Stack.Address(0x10);
    EXPECT_EQ(Scan(Stack.Address(0xc)), std::vector<ULONG_PTR>{}); // below the limit
    Thread.StackBase = 0;                                          // bounds not known
    EXPECT_EQ(Scan(Stack.Address(0x10)), std::vector<ULONG_PTR>{});
}

// A stack deeper than the frames kept: the scan goes on to the stack's base, so its outermost frames are
// kept after the first ones, and those between counted.
TEST_F(StackScan, KeepsTheOutermostFramesOfAStackDeeperThanTheFramesKept)
{
    *Frames = FrameList{};
    for (int i = 0; i < RevuvIrez::MaxReportFrames - 2; ++i)
        RevuvIrez::AddFrame(*Frames, CodeStart + 0x10, RevuvIrez::FrameSource::Walked);
    RevuvIrez::ScanStack(Stack.Address(0), Thread, *Modules, *Scratch, *Frames);
    ASSERT_EQ(Frames->Count, RevuvIrez::MaxReportFrames + 3);
    RevuvIrez::FrameRecord frame;
    int number = 0;
    RevuvIrez::KeptFrame(*Frames, RevuvIrez::MaxReportFrames - 1, frame, number);
    EXPECT_EQ(number, RevuvIrez::MaxReportFrames + 2);
    EXPECT_EQ(frame.Address, CodeStart + 0x300);
    EXPECT_EQ(frame.Source, RevuvIrez::FrameSource::Scanned);
    RevuvIrez::KeptFrame(*Frames, RevuvIrez::FirstFramesKept, frame, number);
    EXPECT_EQ(number, RevuvIrez::FirstFramesKept + 3);
    EXPECT_FALSE(Frames->LeftOutOther); // the three left out are walked frames of the first frames' address
}

// A made-up image: a call (E8 rel32) at 0x800 to a function at 0x100, whose return address, 0x805, is
// on top of the stack at 0x1800; the code is the image's first page.
class FramelessLeaf : public ::testing::Test
{
protected:
    static constexpr ULONG_PTR Callee = 0x100;
    static constexpr ULONG_PTR Call = 0x800;
    static constexpr ULONG_PTR Return = Call + 5;
    static constexpr ULONG_PTR Top = 0x1800;

    void SetUp() override
    {
        Image.PutBytes(Call, {0xE8});
        Image.PutWord(Call + 1, Callee - Return);
        Image.PutWord(Top, Image.Address(Return));
        Context.Eip = static_cast<DWORD>(Image.Address(Callee + 0x20));
        Context.Esp = static_cast<DWORD>(Image.Address(Top));
    }

    bool Step(std::vector<BYTE> prologue, const ModuleList& modules)
    {
        Image.PutBytes(Callee, prologue);
        return RevuvIrez::StepOutOfFramelessLeaf(Context, modules);
    }

    Pages Image{3};
    std::unique_ptr<ModuleList> Code = OneModule(Image.Address(0), 3 * Page, 0, Page);
    CONTEXT Context = {};
};

TEST_F(FramelessLeaf, AFunctionWithoutAFrameIsSteppedOutOf)
{
    const DWORD esp = Context.Esp;
    ASSERT_TRUE(Step({0x53, 0x56, 0x57}, *Code)); // push ebx, esi, edi
    EXPECT_EQ(Context.Eip, Image.Address(Return));
    EXPECT_EQ(Context.Esp, esp + 4);
}

TEST_F(FramelessLeaf, OnlyAFramelessLeafCalledJustBeforeIsSteppedOutOf)
{
    struct Case
    {
        std::vector<BYTE> Prologue;
        ULONG_PTR EipOffset; // from the image's start
        bool Stepped;
        const char* What;
    };
    const Case cases[] = {
        {{0x55, 0x89, 0xE5}, Callee + 0x20, false, "push ebp; mov ebp, esp (GCC's encoding)"},
        {{0x55, 0x8B, 0xEC}, Callee + 0x20, false, "push ebp; mov ebp, esp (the other encoding)"},
        {{0x55, 0x53, 0x56}, Callee + 0x20, true, "push ebp without the frame's mov"},
        {{0x53, 0x56, 0x57}, Callee, true, "the fault at the function's first byte"},
        {{0x53, 0x56, 0x57}, Callee + 4096, true, "the fault 4096 bytes into the function"},
        {{0x53, 0x56, 0x57}, Callee + 4097, false, "the fault too far into the function to be in it"},
        {{0x53, 0x56, 0x57}, Callee - 1, false, "the fault before the function called"},
    };
    for (const Case& c : cases)
    {
        Context.Eip = static_cast<DWORD>(Image.Address(c.EipOffset));
        Context.Esp = static_cast<DWORD>(Image.Address(Top));
        EXPECT_EQ(Step(c.Prologue, *Code), c.Stepped) << c.What;
        EXPECT_EQ(Context.Esp, Image.Address(Top) + (c.Stepped ? 4 : 0)) << c.What;
    }
}

TEST_F(FramelessLeaf, AReturnAddressThatNoCallPrecedesIsLeftAlone)
{
    const std::vector<BYTE> frameless = {0x53, 0x56, 0x57};
    // Not in the code of any module: the image's code ends before the return address.
    EXPECT_FALSE(Step(frameless, *OneModule(Image.Address(0), 3 * Page, 0, Return)));
    // No call before it.
    Image.PutBytes(Call, {0xE9});
    EXPECT_FALSE(Step(frameless, *Code));
    // The top of the stack on the page that cannot be read.
    Image.PutBytes(Call, {0xE8});
    Context.Esp = static_cast<DWORD>(Image.Address(2 * Page));
    EXPECT_FALSE(Step(frameless, *Code));
    EXPECT_EQ(Context.Eip, Image.Address(Callee + 0x20));
}

} // namespace
