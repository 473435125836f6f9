/*
 * Times the ChatGPT event parser on a synthetic stream, and the filtering, sorting and paging of a
 * synthetic model catalogue. The input is built from the loop index, so repeated runs work on the
 * same data. The two catalogue benchmarks change or consume their list, so a round gets a new
 * copy, made before its clock starts.
 */
#include "ai_protocol_readers.h"

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "ai/api/chatgpt/event_parser.h"
#include "ai/providers/model_discovery.h"
#include "ai/providers/model_matching.h"
#include "median_time.h"

namespace pelmor::bench {

namespace {

// Text deltas as the service streams them, then the final event, 1 MiB in all.
std::string event_stream() {
  // Built first because the loop has to leave room for its length.
  const std::string completed = R"(data: {"type":"response.completed","response":{"status":"completed","output":[]}})"
                                "\n\n";
  std::string stream;
  // The 200 bytes are room for one more delta, which takes about 176 bytes with four-digit
  // numbers. The stream therefore stays short enough for the padding below.
  for (int i = 0; stream.size() + 200 + completed.size() < ai::chatgpt::most_stream_bytes; ++i) {
    stream += fmt::format(
        "event: response.output_text.delta\ndata: {{\"type\":\"response.output_text.delta\",\"item_id\":\"msg_1\","
        "\"output_index\":0,\"content_index\":0,\"delta\":\"word {} \",\"sequence_number\":{}}}\n\n",
        i, i);
  }
  // Fills the gap with blank lines so that the total is exactly the limit. The subtraction is
  // unsigned and would wrap to a huge count if the loop had overshot.
  stream.append(ai::chatgpt::most_stream_bytes - stream.size() - completed.size(), '\n');
  return stream + completed;
}

// Fields vary with the index by remainders. Entry 41 becomes vendor-1/model-41 with a context of
// 262144 (8192 shifted by 5), a prompt price of 0.000006 and a throughput of 51.
std::vector<ai::AiModelInfo> catalogue(int count) {
  std::vector<ai::AiModelInfo> models;
  for (int i = 0; i < count; ++i) {
    ai::AiModelInfo model;
    model.id = fmt::format("vendor-{}/model-{}", i % 40, i);
    model.name = fmt::format("Vendor {}: Model {}", i % 40, i);
    model.description = "A general-purpose model tuned for code and tool use.";
    model.context_length = 8192u << (i % 6);
    model.output_modalities = {"text"};
    model.prompt_price = fmt::format("0.00000{}", 1 + i % 9);
    model.completion_price = fmt::format("0.0000{}", 1 + i % 9);
    model.available_providers = {"Alpha", "Beta"};
    // One entry in seven has no throughput, so sorting by it also meets models without a value.
    if (i % 7 != 0) model.throughput = 10.0 + i % 90;
    model.created = 1'700'000'000u + static_cast<std::uint64_t>(i % 1000);
    models.push_back(std::move(model));
  }
  return models;
}

}  // namespace

void report_chatgpt_event_stream(int rounds) {
  const std::string stream = event_stream();
  bool completed = false;
  const auto [median, best] = median_and_best(rounds, [&] {
    // A new parser for each run, so that the stream is read from its beginning.
    ai::chatgpt::EventParser parser({});
    for (std::size_t at = 0; at < stream.size(); at += 1024) {
      // substr shortens the last piece by itself when fewer than 1024 bytes remain.
      const auto answer = parser.push(std::string_view(stream).substr(at, 1024));
      // Two levels are checked: no answer at all is an error, while an answer without a value
      // means the final response has not come yet. The flag is overwritten by each push, so it
      // ends up describing the last one.
      completed = answer && answer->has_value();
      if (!answer || answer->has_value()) break;
    }
  });
  fmt::print("{:<32} median {:.1f} ms   best {:.1f} ms   {:.1f} MiB in 1 KiB chunks{}\n", "ChatGPT event stream",
             median, best, static_cast<double>(stream.size()) / (1024 * 1024),
             completed ? "" : " (no final response!)");
}

void report_model_filter_and_sort(int rounds) {
  const std::vector<ai::AiModelInfo> models = catalogue(5000);
  // The generated prompt prices run from 0.000001 to 0.000009, so the limit falls in the middle of
  // them.
  const ai::AiModelQuery query{
      .search = "model", .maximum_prompt_price = 0.000005, .sort = ai::AiModelSort::throughput};
  std::size_t kept = 0;
  std::vector<double> times;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    // As discovery does: the catalogue it read is filtered in place, then sorted.
    std::vector<ai::AiModelInfo> page = models;
    const auto start = std::chrono::steady_clock::now();
    std::erase_if(page, [&](const ai::AiModelInfo& model) { return !ai::model_matches(model, query); });
    ai::sort_models(page, query.sort);
    // The clock stops while the page is still alive, so freeing the kept models is not counted.
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
    kept = page.size();
  }
  std::ranges::sort(times);
  const double median = times[times.size() / 2];
  const double best = times.front();
  fmt::print("{:<32} median {:.2f} ms   best {:.2f} ms   {} of {} models kept\n", "model filter and sort", median, best,
             kept, models.size());
}

void report_model_page_selection(int rounds) {
  // As many entries as an OpenRouter catalogue may hold.
  const std::vector<ai::AiModelInfo> models = catalogue(16'000);
  const ai::AiModelQuery query{.search = "vendor-1",
                               .page = 2,
                               .page_size = 50,
                               .maximum_prompt_price = 0.000005,
                               .sort = ai::AiModelSort::prompt_price};
  std::size_t served = 0;
  std::vector<double> times;
  for (int round = 0; round < std::max(rounds, 5); ++round) {
    std::vector<ai::AiModelInfo> copy = models;
    const auto start = std::chrono::steady_clock::now();
    // The copy is moved in, so handing it over costs no second copy. The returned page is a
    // temporary that dies at the end of this statement, so freeing it is part of the measured
    // time.
    served = ai::select_models(std::move(copy), query).models.size();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    times.push_back(took.count());
  }
  // Needed before the median is taken by index and the best from the front.
  std::ranges::sort(times);
  fmt::print("{:<32} median {:.2f} ms   best {:.2f} ms   {} served of {} models (aim: under 30 ms)\n",
             "model page selection", times[times.size() / 2], times.front(), served, models.size());
}

}  // namespace pelmor::bench
