#pragma once
// The benchmarks of the AI settings commands that the settings window waits on.

namespace pelmor::bench {

// Prints the median and best time of the configuration view, built off the main thread, and of
// storing the privacy settings, which writes config.toml on the main thread with a full usage
// history of 1,000 records, over `rounds`.
void report_ai_settings_commands(int rounds);

}  // namespace pelmor::bench
