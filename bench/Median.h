// The middle of a benchmark's timings: what one slow or one lucky run does not move.
#pragma once

#include <algorithm>
#include <vector>

namespace RevuvIrez
{

// The median of values (taken by copy, sorted); of an even count, the mean of the two middle ones.
inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

} // namespace RevuvIrez
