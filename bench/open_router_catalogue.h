#pragma once
// The benchmark of reading one full page of OpenRouter's model catalogue.

namespace pelmor::bench {

// Prints the median and best time of parsing and normalising a 4 MiB catalogue page, over `rounds`.
void report_open_router_catalogue(int rounds);

}  // namespace pelmor::bench
