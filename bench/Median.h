// The middle of a benchmark's timings, what one slow or one lucky run does not move, and its quartiles.
#pragma once

#include <algorithm>
#include <utility>
#include <vector>

namespace RevuvIrez
{

// The value below which the fraction of values lies (taken by copy, sorted): 0.25 and 0.75 give the
// quartiles. Between two values it falls between them in proportion.
inline double Quantile(std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double position = fraction * static_cast<double>(values.size() - 1);
    const size_t below = static_cast<size_t>(position);
    if (below + 1 >= values.size())
        return values.back();
    const double weight = position - static_cast<double>(below);
    return values[below] + weight * (values[below + 1] - values[below]);
}

// The median of values; of an even count, the mean of the two middle ones.
inline double Median(std::vector<double> values)
{
    return Quantile(std::move(values), 0.5);
}

} // namespace RevuvIrez
