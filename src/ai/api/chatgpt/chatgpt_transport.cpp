/*
 * Runs one account request from its first checks to the parsed answer. send_request notes the
 * session revision, checks the model, gets a token and charges the budget before it posts. The
 * HTTP callbacks then fill its locals: a 2xx body goes through EventParser, any other into
 * refused_body. Meanwhile RevisionWatch polls the session on its own thread and stops the transfer
 * when it changes. Once the transfer is over, the watch is joined and the possible outcomes are
 * tested in a fixed order, because a transfer stopped on purpose also ends early.
 */
#include "ai/api/chatgpt/chatgpt_transport.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <stop_token>
#include <thread>
#include <utility>

#include <nlohmann/json.hpp>

#include "ai/ai_cancellation_token.h"
#include "ai/ai_public_endpoints.h"
#include "ai/api/chatgpt/chatgpt_error.h"
#include "ai/api/chatgpt/chatgpt_request.h"
#include "ai/api/chatgpt/chatgpt_token.h"
#include "ai/api/chatgpt/event_parser.h"
#include "ai/api/openai/openai_adapter.h"
#include "ai/api/provider_exchange.h"
#include "ai/chatgpt/chatgpt_accounts.h"
#include "ai/provider_error_mapping.h"
#include "support/json_reply.h"
#include "support/saturating_add.h"

namespace pelmor::ai::chatgpt {

namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr auto revision_interval = 250ms;
constexpr std::string_view capability_refused = "subscription_sharing_unsupported_capability";

// The account's session is the one the call started with: an error of the store, or
// "operationCancelled" for a new session.
std::expected<void, AiError> same_session(const ChatGptAccounts& accounts, std::string_view account_id,
                                          std::uint64_t revision) {
  auto current = accounts.session_revision(account_id);
  if (!current) return std::unexpected(std::move(current.error()));
  if (*current != revision) return std::unexpected(ai_error(error_code::operation_cancelled));
  return {};
}

// Reads the session revision every 250 ms on a thread of its own while the answer streams in, and
// stops the transfer at the first read that finds the session changed or ended.
class RevisionWatch {
 public:
  // The thread copies the account id but keeps references to the accounts and the stop source, so
  // both must outlive the watch.
  RevisionWatch(const ChatGptAccounts& accounts, std::string_view account_id, std::uint64_t revision,
                std::stop_source& transfer)
      : thread_([this, &accounts, account = std::string(account_id), revision, &transfer](std::stop_token stop) {
          std::mutex mutex;
          std::condition_variable_any tick;
          std::unique_lock lock(mutex);
          while (true) {
            // The predicate is constantly false, so the wait ends by the interval or by a stop
            // request. The stop wakes it at once, which spares finish() a wait of up to 250 ms.
            // The mutex guards no data; the wait merely needs a lock.
            tick.wait_for(lock, stop, revision_interval, [] { return false; });
            if (stop.stop_requested()) return;
            if (auto same = same_session(accounts, account, revision); !same) {
              {
                const std::lock_guard found_lock(found_mutex_);
                found_ = std::move(same.error());
              }
              transfer.request_stop();
              return;
            }
          }
        }) {}

  // What ended the transfer, once the watch is over.
  std::optional<AiError> finish() {
    // Joining before reading means that a change the thread is just recording is not missed. Call
    // this once, since joining the thread a second time throws.
    thread_.request_stop();
    thread_.join();
    const std::lock_guard lock(found_mutex_);
    return found_;
  }

 private:
  std::mutex found_mutex_;
  std::optional<AiError> found_;
  // Declared last so that the mutex and the result exist before the thread starts, and are
  // destroyed only after the jthread's destructor has stopped and joined it on an early exit.
  std::jthread thread_;
};

// The outcome of a refused request from its status, headers and body (JSON null when not JSON).
ProviderOutcome refusal(std::uint16_t status, const std::vector<support::HttpHeader>& headers, const json& body,
                        const ChatGptRequest& request) {
  const json* code = json_at(body, "/error/code");
  if (status == 400 && code != nullptr && code->is_string() &&
      code->get_ref<const std::string&>() == capability_refused) {
    const json* param = json_at(body, "/error/param");
    std::string_view named;
    if (param != nullptr && param->is_string()) named = param->get_ref<const std::string&>();
    // A refusal is reported only for something this request sent: the param "reasoning.effort"
    // gives effort_rejected when an effort was set, and otherwise falls through to an ordinary
    // error.
    if (named.starts_with("reasoning") && request.effort) return ProviderRefusal::effort_rejected;
    if (named.starts_with("text.format") && request.mode) return ProviderRefusal::structured_output_rejected;
  }
  return provider_error(status, headers, body);
}

}  // namespace

ProviderOutcome send_request(const AiRuntime& runtime, const EffectiveAiConfiguration& config,
                             const ChatGptRequest& request, AiRequestBudget& budget, const OperationContext& context) {
  // One deadline for the whole call, counted from its start.
  OperationContext call = context;
  // The nearer limit wins: with 10 s left in the context and 60 s allowed for the kind, the call
  // gets 10 s.
  call.deadline = std::min(context.deadline, context.now() + request_timeout(request.kind));

  const auto accounts = runtime.chatgpt_accounts();
  if (!accounts) return ai_error(error_code::chat_gpt_sign_in_required);
  const std::string account_id(request.account_id);
  auto revision = accounts->session_revision(account_id);
  if (!revision) return std::move(revision.error());
  // Without a cached list the check is skipped and the service decides. A list that is cached but
  // empty refuses every model.
  if (const auto catalogue = accounts->cached_catalogue(account_id)) {
    if (std::ranges::find(*catalogue, config.model) == catalogue->end()) {
      return ai_error(error_code::chat_gpt_model_unavailable);
    }
  }

  AiCancellationToken cancel;
  const std::stop_callback cancel_on_stop(context.stop, [cancel] { cancel.cancel(); });
  auto access_token = token(runtime, account_id, cancel);
  if (!access_token) return std::move(access_token.error());

  const json body =
      request_body(config, request.system_text, request.user_text, request.effort, request.schema, request.mode);
  if (auto charged = budget.charge(body); !charged) return std::move(charged.error());

  // The transfer has a stop source of its own because two parties may end it: the caller through
  // the context, and the watch when the session changes.
  std::stop_source transfer;
  const std::stop_callback stop_on_cancel(context.stop, [&transfer] { transfer.request_stop(); });
  support::HttpRequest http{
      .method = "POST",
      .url = std::string(public_endpoint::open_ai) + "/responses",
      .headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *access_token}},
      .body = support::write_json_reply(body),
      .timeout = call.time_limit(request_timeout(request.kind)),
      .stop = transfer.get_token()};
  // Waiting for the token counts against the deadline, so there may be no time left by now; the
  // call then ends before anything is sent.
  if (http.timeout <= std::chrono::milliseconds::zero()) return ai_error(error_code::timeout);

  std::uint16_t status = 0;
  std::vector<support::HttpHeader> headers;
  std::optional<EventParser> parser;
  std::uint64_t received = 0;
  std::optional<json> completed;
  std::optional<AiError> stream_error;
  std::string refused_body;
  bool refused_too_large = false;
  http.on_headers = [&](const support::HttpResponse& head) {
    status = static_cast<std::uint16_t>(head.status);
    headers = head.headers;
    // From here on the presence of a parser marks a successful status. Both the chunk callback and
    // the checks after the transfer rely on it.
    if (status >= 200 && status <= 299) parser.emplace(headers);
    return true;
  };
  http.on_body_chunk = [&](const support::HttpResponse&, std::string_view chunk) {
    if (!parser) {
      // The stored size never exceeds the cap, so the subtraction cannot wrap, and an oversized
      // chunk is turned down before it is copied.
      if (chunk.size() > answer_reply_cap - refused_body.size()) {
        refused_too_large = true;
        return false;
      }
      refused_body.append(chunk);
      return true;
    }
    received = support::saturating_add(received, chunk.size());
    auto pushed = parser->push(chunk);
    if (!pushed) {
      stream_error = std::move(pushed.error());
      return false;
    }
    // The outer value reports a parse failure and the inner one the finished answer. An empty
    // inner value asks for more bytes; a filled one ends the transfer without waiting for the
    // server to close the stream.
    if (!*pushed) return true;
    completed = std::move(**pushed);
    return false;
  };

  RevisionWatch watch(*accounts, account_id, *revision, transfer);
  auto response = runtime.client()->perform(http);
  // The watch's finding comes first because its stop would otherwise show up as a mere transport
  // failure. It even overrides an answer that has already completed.
  if (auto watched = watch.finish()) return std::move(*watched);
  if (context.stop_requested()) return ai_error(error_code::operation_cancelled);
  if (stream_error) return std::move(*stream_error);
  if (refused_too_large) return ai_error(error_code::response_too_large);
  // The completed answer is tested before the response, since the callback itself cuts the
  // transfer short and the result of perform() then says nothing about the answer.
  if (!completed) {
    if (!response) return transport_error(response.error());
    if (!parser) {
      const json parsed = json::parse(refused_body, nullptr, false);
      return refusal(status, headers, parsed.is_discarded() ? json(nullptr) : parsed, request);
    }
    return ai_error(error_code::invalid_response);
  }

  std::optional<std::string> request_id;
  if (const auto id = reply_request_id(headers)) request_id = redacted_diagnostic_value(*id);
  // The watch's last read may be up to an interval old, so one more check keeps an answer from
  // being returned for a session that changed in between.
  if (auto same = same_session(*accounts, account_id, *revision); !same) return std::move(same.error());

  const json* model = json_at(*completed, "/model");
  auto result = openai_adapter().parse_response(*completed, std::move(request_id), nullptr);
  if (!result) return std::move(result.error());
  // Replaces whatever the adapter put there, so without a string "model" in the answer the field
  // ends up empty.
  result->routed_model =
      model != nullptr && model->is_string() ? std::optional(model->get<std::string>()) : std::nullopt;
  result->response_bytes = received;
  return std::move(*result);
}

}  // namespace pelmor::ai::chatgpt
