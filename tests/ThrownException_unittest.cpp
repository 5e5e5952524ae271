// The escaped exception's facts, in process: what the host's terminate handler takes in its own run time,
// and the search of a made-up stack for a thrown exception's header, with real exceptions of this
// program's run time and copies of their headers broken one field at a time.
#include "crash/ThrownException.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

using RevuvIrez::ExceptionHeader;
using RevuvIrez::ThrownException;
using RevuvIrez::ThrownSource;

namespace
{

struct NotAStandardException
{
};

// The run time's header of a caught exception: right in front of the thrown object, which a catch by
// reference names.
const ExceptionHeader* HeaderOf(const void* object)
{
    return reinterpret_cast<const ExceptionHeader*>(static_cast<const BYTE*>(object) -
                                                    sizeof(ExceptionHeader));
}

TEST(ThrownException, TheHeaderIsWhereTheRunTimeKeepsIt)
{
    try
    {
        throw std::runtime_error("laid out");
    }
    catch (const std::runtime_error& caught)
    {
        const ExceptionHeader* header = HeaderOf(&caught);
        uint64_t exceptionClass = 0;
        memcpy(&exceptionClass, &header->UnwindHeader.exception_class, sizeof exceptionClass);
        EXPECT_EQ(exceptionClass, 0x474e5543432b2b00ULL); // "GNUCC++\0"
        EXPECT_EQ(header->ExceptionType, &typeid(std::runtime_error));
        EXPECT_EQ(header->HandlerCount, 1);
    }
}

TEST(ThrownException, TheTerminateHandlerTakesTheTypeAndWhatOfTheCurrentException)
{
    struct Case
    {
        void (*Throw)();
        const char* Type;
        const char* Message; // null for none
    };
    const Case cases[] = {
        {[] { throw std::runtime_error("stand-in fault"); }, "St13runtime_error", "stand-in fault"},
        {[] { throw std::out_of_range(std::string(600, 'x')); }, "St12out_of_range", nullptr},
        {[] { throw NotAStandardException(); }, nullptr, nullptr},
        {[] { throw 42; }, "i", nullptr},
    };
    for (const Case& c : cases)
    {
        ThrownException thrown;
        try
        {
            c.Throw();
        }
        catch (...)
        {
            RevuvIrez::TakeCurrentException(thrown);
        }
        EXPECT_EQ(thrown.Source, ThrownSource::TerminateHandler);
        if (c.Type != nullptr)
        {
            EXPECT_STREQ(thrown.TypeName, c.Type);
        }
        else
        {
            EXPECT_NE(strstr(thrown.TypeName, "NotAStandardException"), nullptr) << thrown.TypeName;
        }
        if (c.Message != nullptr)
        {
            EXPECT_TRUE(thrown.HasMessage);
            EXPECT_STREQ(thrown.Message, c.Message);
        }
        else if (strcmp(thrown.TypeName, "St12out_of_range") == 0)
        {
            // A long what() is cut to the report's field.
            EXPECT_TRUE(thrown.HasMessage);
            EXPECT_EQ(std::string(thrown.Message), std::string(sizeof thrown.Message - 1, 'x'));
        }
        else
        {
            EXPECT_FALSE(thrown.HasMessage) << thrown.TypeName;
        }
    }
    ThrownException none;
    RevuvIrez::TakeCurrentException(none);
    EXPECT_EQ(none.Source, ThrownSource::None);
}

// A stack of one page and a page of copies of exceptions, both this process's memory; the stack's word
// at 0x100 points where a case says.
class ThrownSearch : public ::testing::Test
{
protected:
    static constexpr ULONG_PTR Page = 4096;

    ThrownSearch()
    {
        Memory =
            static_cast<BYTE*>(VirtualAlloc(nullptr, 2 * Page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        EXPECT_NE(Memory, nullptr);
        Thread.StackLimit = reinterpret_cast<ULONG_PTR>(Memory);
        Thread.StackBase = Thread.StackLimit + Page;
        RevuvIrez::GatherModules(*Modules);
    }
    ~ThrownSearch() override { (void)VirtualFree(Memory, 0, MEM_RELEASE); }
    ThrownSearch(const ThrownSearch&) = delete;
    ThrownSearch& operator=(const ThrownSearch&) = delete;

    // Searches the stack with address in its word at 0x100.
    bool Search(ULONG_PTR address, ThrownException& thrown)
    {
        memcpy(Memory + 0x100, &address, sizeof address);
        auto found = std::make_unique<RevuvIrez::FoundThrow>();
        found->CallFound = true;
        const bool any =
            RevuvIrez::FindThrownException(Thread.StackLimit, Thread, *Modules, *Scratch, *found);
        EXPECT_FALSE(found->CallFound) << "no call of a throw is on the made-up stack";
        thrown = found->Exception;
        return any;
    }

    // A copy of the header and the first two words of the object at object, in the second page; the
    // copied object's address.
    BYTE* CopyOf(const void* object)
    {
        BYTE* copy = Memory + Page + 0x100;
        memcpy(copy, HeaderOf(object), sizeof(ExceptionHeader) + 2 * sizeof(ULONG_PTR));
        return copy + sizeof(ExceptionHeader);
    }

    BYTE* Memory = nullptr;
    RevuvIrez::FaultingThread Thread;
    std::unique_ptr<RevuvIrez::ModuleList> Modules = std::make_unique<RevuvIrez::ModuleList>();
    std::unique_ptr<RevuvIrez::StackWalkScratch> Scratch = std::make_unique<RevuvIrez::StackWalkScratch>();
};

TEST_F(ThrownSearch, FindsAnExceptionThroughAPointerToItsObjectOrToItsUnwindHeader)
{
    try
    {
        throw std::logic_error("found on the stack");
    }
    catch (const std::logic_error& caught)
    {
        const ULONG_PTR object = reinterpret_cast<ULONG_PTR>(&caught);
        for (const ULONG_PTR pointer : {object, object - sizeof(_Unwind_Exception)})
        {
            ThrownException thrown;
            ASSERT_TRUE(Search(pointer, thrown)) << std::hex << pointer;
            EXPECT_EQ(thrown.Source, ThrownSource::ExceptionHeader);
            EXPECT_STREQ(thrown.TypeName, "St11logic_error");
            EXPECT_TRUE(thrown.HasMessage);
            EXPECT_STREQ(thrown.Message, "found on the stack");
            EXPECT_EQ(thrown.TypeInfo, reinterpret_cast<ULONG_PTR>(&typeid(std::logic_error)));
        }
        ThrownException thrown;
        EXPECT_FALSE(Search(object + 4, thrown)) << "a pointer to neither";
    }
}

// A header or an object that does not check out is not taken for an exception, or gives no message.
TEST_F(ThrownSearch, AHeaderThatDoesNotCheckOutIsLeftAlone)
{
    // The message's counted string in front of its characters: length, capacity, references.
    struct CountedString
    {
        size_t Length;
        size_t Capacity;
        int References;
        char Characters[8];
    };
    static CountedString longerThanItsRoom = {9, 4, 0, "four"};
    static CountedString unterminated = {4, 4, 0, "fourx"};
    static const NotAStandardException plain;
    struct Case
    {
        const char* What;
        void (*Break)(BYTE* object, ExceptionHeader& header);
        bool Found;
        bool HasMessage;
    };
    const Case cases[] = {
        {"intact", [](BYTE*, ExceptionHeader&) {}, true, true},
        {"another class", [](BYTE*, ExceptionHeader& header) { header.UnwindHeader.exception_class ^= 1; },
         false, false},
        {"no handler: its catch is over and its memory may be free",
         [](BYTE*, ExceptionHeader& header) { header.HandlerCount = 0; }, false, false},
        {"a type outside every module",
         [](BYTE* object, ExceptionHeader& header) { header.ExceptionType = object; }, false, false},
        {"a type that is no type_info", [](BYTE*, ExceptionHeader& header) { header.ExceptionType = &plain; },
         false, false},
        {"the message's length past its room",
         [](BYTE* object, ExceptionHeader&) {
             const char* characters = longerThanItsRoom.Characters;
             memcpy(object + sizeof(void*), &characters, sizeof characters);
         },
         true, false},
        {"the message not terminated where its length says",
         [](BYTE* object, ExceptionHeader&) {
             const char* characters = unterminated.Characters;
             memcpy(object + sizeof(void*), &characters, sizeof characters);
         },
         true, false},
        {"the object's virtual table elsewhere",
         [](BYTE* object, ExceptionHeader&) { memset(object, 0, sizeof(void*)); }, true, false},
    };
    try
    {
        throw std::range_error("copied");
    }
    catch (const std::range_error& caught)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.What);
            BYTE* object = CopyOf(&caught);
            c.Break(object, *reinterpret_cast<ExceptionHeader*>(object - sizeof(ExceptionHeader)));
            ThrownException thrown;
            EXPECT_EQ(Search(reinterpret_cast<ULONG_PTR>(object), thrown), c.Found);
            if (!c.Found)
                continue;
            EXPECT_STREQ(thrown.TypeName, "St11range_error");
            EXPECT_EQ(thrown.HasMessage, c.HasMessage);
            EXPECT_STREQ(thrown.Message, c.HasMessage ? "copied" : "");
        }
    }
}

} // namespace
