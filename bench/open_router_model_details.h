#pragma once
// The benchmark of reading one OpenRouter model's endpoints listing at the 4 MiB cap.

namespace pelmor::bench {

// Prints the median and best time of parsing and normalising a 4 MiB endpoints listing, over
// `rounds` (aim: under 100 ms).
void report_open_router_model_details(int rounds);

}  // namespace pelmor::bench
