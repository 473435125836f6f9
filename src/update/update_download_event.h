#pragma once
// What the page hears of a package's download: "Started" with the length the response announces,
// one "Progress" per chunk of the body, and "Finished" once the body has been read to its end.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <variant>

#include "support/record_description.h"

namespace pelmor::update {

struct DownloadStarted {
  std::optional<std::uint64_t> content_length;  // none when the response gives no usable length
};

struct DownloadProgress {
  std::size_t chunk_length = 0;
};

struct DownloadFinished {};

struct UpdateDownloadEvent {
  std::variant<DownloadStarted, DownloadProgress, DownloadFinished> value;
};

// Where a download hands its events; it must not throw.
using DownloadEventSink = std::function<void(const UpdateDownloadEvent& event)>;

constexpr auto json_description(std::type_identity<DownloadStarted>) {
  return support::record<DownloadStarted>(
      "DownloadStarted", support::field("contentLength", &DownloadStarted::content_length, support::nullable));
}

constexpr auto json_description(std::type_identity<DownloadProgress>) {
  return support::record<DownloadProgress>("DownloadProgress",
                                           support::field("chunkLength", &DownloadProgress::chunk_length));
}

constexpr auto json_description(std::type_identity<DownloadFinished>) { return support::unit<DownloadFinished>(); }

constexpr auto json_description(std::type_identity<UpdateDownloadEvent>) {
  using R = UpdateDownloadEvent;
  return support::tagged_content<R>(
      "UpdateDownloadEvent", "event", "data", &R::value, support::form<DownloadStarted>("Started"),
      support::form<DownloadProgress>("Progress"), support::form<DownloadFinished>("Finished"));
}

}  // namespace pelmor::update
