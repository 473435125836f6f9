/*
 * Times turning the JSON listing of one model's endpoints into a single model record with its
 * providers. The listing is generated once, just below 4 MiB, and read again in each round.
 * Parsing and normalising are measured together, and the number of providers found is printed
 * beside the times to show that the listing was really read.
 */
#include "open_router_model_details.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/providers/openrouter/open_router_model.h"

namespace pelmor::bench {

namespace {

// One endpoint shaped as OpenRouter writes them, about 900 bytes.
std::string endpoint_entry(int i) {
  // The index varies the values and gives each endpoint its own host name. For i = 41 that is
  // "Host 41" with context 262144, prompt price "0.000006", quantization "fp8" and 8192 completion
  // tokens. Its latencies rise from 241 at p50 to 941 at p99, and its throughput is 51.5 at p50
  // and 51 at the rest.
  return fmt::format(
      R"({{"name":"Host {0} | vendor/model","model_name":"Vendor: Model","context_length":{1},)"
      R"("pricing":{{"prompt":"0.00000{2}","completion":"0.0000{2}","request":"0","image":"0",)"
      R"("input_cache_read":"0.0000001","discount":0}},"provider_name":"Host {0}","tag":"host-{0}/fp8",)"
      R"("quantization":"fp{3}","max_completion_tokens":{4},"max_prompt_tokens":null,)"
      R"("supported_parameters":["max_tokens","temperature","top_p","stop","frequency_penalty","presence_penalty",)"
      R"("seed","response_format","structured_outputs","tools","tool_choice","reasoning","include_reasoning"],)"
      R"("status":0,"uptime_last_30m":99.{5},"supports_implicit_caching":true,)"
      R"("latency_last_30m":{{"p50":{6},"p75":{7},"p90":{8},"p99":{9}}},)"
      R"("throughput_last_30m":{{"p50":{10}.5,"p75":{10},"p90":{10},"p99":{10}}}}})",
      i, 8192 << (i % 6), 1 + i % 9, 4 << (i % 2), 4096 << (i % 4), i % 10, 200 + i % 900, 300 + i % 900, 400 + i % 900,
      900 + i % 900, 10 + i % 90);
}

// An endpoints listing of just under 4 MiB.
std::string endpoints_listing() {
  // Leaves two objects and the endpoints array open; the closing text after the loop has to match
  // them.
  std::string listing = R"({"data":{"id":"vendor/model","name":"Vendor: Model","created":1700000000,)"
                        R"("description":"A model.","architecture":{"modality":"text->text"},"endpoints":[)";
  // Stopping 2048 bytes early leaves room for the last entry, its comma and the closing brackets,
  // so the listing stays below 4 MiB.
  for (int i = 0; listing.size() < 4 * 1024 * 1024 - 2048; ++i) {
    if (i > 0) listing += ',';
    listing += endpoint_entry(i);
  }
  listing += "]}}";
  return listing;
}

}  // namespace

void report_open_router_model_details(int rounds) {
  const std::string listing = endpoints_listing();
  std::vector<double> times;
  std::size_t providers = 0;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = nlohmann::json::parse(listing);
    // Takes the whole reply rather than one entry, with the same model id that the listing
    // carries.
    const auto info = ai::openrouter::normalise_openrouter_endpoint_details(reply, "vendor/model");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    // A failed round leaves the count as it was, so 0 is printed if no round succeeded.
    if (info) providers = info->available_providers.size();
  }
  // Puts the best time in front and the median in the middle, at index 2 for the smallest run of
  // 5.
  std::ranges::sort(times);
  fmt::print("{:<32} median {:.1f} ms   best {:.1f} ms   {} providers, {:.1f} MiB (aim: under 100 ms)\n",
             "OpenRouter model details", times[times.size() / 2], times.front(), providers,
             static_cast<double>(listing.size()) / (1024 * 1024));
}

}  // namespace pelmor::bench
