/*
 * Keeps a stack's first 40 and latest 24 frames in fixed arrays however many are added, and gives
 * the kept ones back by index with their true numbers.
 */
#include "ReportSnapshot.h"

namespace RevuvIrez
{

void AddFrame(FrameList& frames, ULONG_PTR address, FrameSource source) noexcept
{
    const int number = frames.Count++;
    if (number < FirstFramesKept)
    {
        frames.First[number] = {address, source};
        return;
    }
    FrameRecord& place = frames.Last[(number - FirstFramesKept) % LastFramesKept];
    if (number >= MaxReportFrames)
    {
        // The ring's oldest frame is left out now: a recursion only while it repeats one of the first.
        bool repeats = false;
        // place still holds the frame about to be lost, so this comparison has to come before the
        // store below.
        for (const FrameRecord& first : frames.First)
            repeats = repeats || first.Address == place.Address;
        frames.LeftOutOther = frames.LeftOutOther || !repeats;
    }
    place = {address, source};
}

int KeptFrames(const FrameList& frames) noexcept
{
    return frames.Count < MaxReportFrames ? frames.Count : MaxReportFrames;
}

void KeptFrame(const FrameList& frames, int index, FrameRecord& record, int& number) noexcept
{
    if (index < FirstFramesKept)
    {
        number = index;
        record = frames.First[index];
        return;
    }
    // With 70 frames added, index 40 gives 70 - 64 + 40 = 46, found at Last[6].
    number = frames.Count - KeptFrames(frames) + index;
    record = frames.Last[(number - FirstFramesKept) % LastFramesKept];
}

} // namespace RevuvIrez
