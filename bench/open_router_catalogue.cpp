/*
 * Times turning the JSON text of a model catalogue into model records, and separately the share of
 * that spent on parsing. The page is generated once from numbered entries and reused, so rounds
 * differ only in timing. Each round parses the whole text, then normalises the entries one by one
 * and keeps those that give a model.
 */
#include "open_router_catalogue.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/providers/openrouter/open_router_model.h"

namespace pelmor::bench {

namespace {

// One catalogue entry shaped as OpenRouter writes them, about 1.5 KB.
std::string catalogue_entry(int i) {
  // Doubled braces come out as single JSON braces, and numbered fields let one argument appear in
  // several places. For i = 41 the entry is vendor-1/model-41 with context 262144, prompt price
  // "0.000006", 8192 completion tokens, latency 241, throughput "51.5" and uptime 99.1. Latency is
  // written as a number but throughput as a string.
  return fmt::format(
      R"({{"id":"vendor-{0}/model-{1}","canonical_slug":"vendor-{0}/model-{1}-2025-06-01","hugging_face_id":"vendor/model",)"
      R"("name":"Vendor {0}: Model {1}","created":{2},"description":"A general-purpose model with a long context )"
      R"(window, tuned for code, tool use and structured outputs. It follows instructions closely and writes )"
      R"(concise answers; it was trained on a mixture of public and licensed data up to early 2025.",)"
      R"("context_length":{3},"architecture":{{"modality":"text+image->text","input_modalities":["text","image"],)"
      R"("output_modalities":["text"],"tokenizer":"Other","instruct_type":null}},"pricing":{{"prompt":"0.00000{4}",)"
      R"("completion":"0.0000{4}","request":"0","image":"0.001","web_search":"0","internal_reasoning":"0",)"
      R"("input_cache_read":"0.0000001","input_cache_write":"0.000001"}},"top_provider":{{"context_length":{3},)"
      R"("max_completion_tokens":{5},"is_moderated":false}},"per_request_limits":null,"supported_parameters":)"
      R"(["frequency_penalty","include_reasoning","max_tokens","presence_penalty","reasoning","response_format",)"
      R"("seed","stop","structured_outputs","temperature","tool_choice","tools","top_k","top_p"],)"
      R"("performance":{{"latency":{6},"throughput":"{7}.5","uptime":99.{8}}},"available_providers":["Alpha","Beta"],)"
      R"("default_parameters":{{"temperature":null,"top_p":null}}}})",
      i % 40, i, 1'700'000'000 + i, 8192 << (i % 6), 1 + i % 9, 4096 << (i % 4), 200 + i % 900, 10 + i % 90, i % 10);
}

// A catalogue page of just over 4 MiB, as the reader is given it.
std::string catalogue_page() {
  std::string page = R"({"data":[)";
  // Tested before each entry is added, so the page passes 4 MiB by part of one entry and the
  // closing brackets.
  for (int i = 0; page.size() < 4 * 1024 * 1024; ++i) {
    // The comma goes before each entry but the first, which leaves no trailing comma to make the
    // JSON invalid.
    if (i > 0) page += ',';
    page += catalogue_entry(i);
  }
  page += "]}";
  return page;
}

}  // namespace

void report_open_router_catalogue(int rounds) {
  const std::string page = catalogue_page();
  std::vector<double> times;
  std::vector<double> parse_times;
  std::size_t models = 0;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    const auto start = std::chrono::steady_clock::now();
    const auto reply = nlohmann::json::parse(page);
    // Taken from the same start as the full time below, so parsing is a part of that total and not
    // an addition to it.
    const std::chrono::duration<double, std::milli> parsed = std::chrono::steady_clock::now() - start;
    parse_times.push_back(parsed.count());
    std::vector<ai::AiModelInfo> read;
    // Room for one model per entry, so the list does not have to grow and move its models while
    // being timed.
    read.reserve(reply["data"].size());
    for (const auto& entry : reply["data"]) {
      // An entry that gives no model is left out, so the printed count can be lower than the
      // number of entries.
      if (auto model = ai::openrouter::normalise_model(entry)) read.push_back(std::move(*model));
    }
    // The parsed reply and the models are still alive here, so freeing them is not measured.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    models = read.size();
  }
  std::ranges::sort(times);
  // The two lists are sorted separately, so the two printed medians may come from different
  // rounds.
  std::ranges::sort(parse_times);
  fmt::print("{:<32} median {:.1f} ms   best {:.1f} ms   {} models, {:.1f} MiB (parsing alone: median {:.1f} ms)\n",
             "OpenRouter catalogue page", times[times.size() / 2], times.front(), models,
             static_cast<double>(page.size()) / (1024 * 1024), parse_times[parse_times.size() / 2]);
}

}  // namespace pelmor::bench
