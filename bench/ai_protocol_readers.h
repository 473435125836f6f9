#pragma once
// The benchmarks of the ChatGPT event parser and of the model catalogue's filter, sort and page.

namespace pelmor::bench {

// Prints the median and best time of parsing a 1 MiB event stream pushed in 1 KiB chunks.
void report_chatgpt_event_stream(int rounds);
// Prints the median and best time of filtering and sorting 5,000 model entries.
void report_model_filter_and_sort(int rounds);
// Prints the median and best time of discovery's filter, sort and page over 16,000 model entries.
void report_model_page_selection(int rounds);

}  // namespace pelmor::bench
