// The start-up timeline as the marked host writes it (util/Timeline.cpp), read back by the start-up
// benchmark and the timeline's test.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace RevuvIrez
{

// One step of a start: its name, its parent's ("-" for none), and its begin and end in counts of the
// performance counter.
struct TimelineStep
{
    std::string Name;
    std::string Parent;
    long long Begin = 0;
    long long End = 0;
};

// A start's timeline: the counter's frequency and the steps in the order they were written.
struct TimelineText
{
    long long Frequency = 0;
    std::vector<TimelineStep> Steps;

    // The milliseconds of a step.
    double Ms(const TimelineStep& step) const
    {
        return 1000.0 * static_cast<double>(step.End - step.Begin) / static_cast<double>(Frequency);
    }
};

// The timeline in text; false when it is not one (no frequency, a line that does not read whole).
[[nodiscard]] inline bool ReadTimelineText(const std::string& text, TimelineText& timeline)
{
    std::istringstream lines(text);
    std::string word;
    if (!(lines >> word >> timeline.Frequency) || word != "frequency" || timeline.Frequency <= 0)
        return false;
    timeline.Steps.clear();
    TimelineStep step;
    while (lines >> step.Name)
    {
        if (!(lines >> step.Parent >> step.Begin >> step.End))
            return false;
        timeline.Steps.push_back(step);
    }
    return lines.eof();
}

} // namespace RevuvIrez
