#pragma once
// A writing run: the context of the task, one provider request with the task's fixed prompt and
// the user's instruction, the reply checked, and the repository read again so that a text written
// about a state that has moved on is refused. It runs in the operation frame under "writing-" ids
// and leaves one usage record labelled with its task; nothing is written to the repository.

#include <expected>

#include "ai/ai_error.h"
#include "ai/ai_operation_frame.h"
#include "ai/writing/writing_records.h"

namespace pelmor::ai {

// The frame's labels for a run of `task`.
AiFrameTask writing_frame_task(AiWritingTask task);

// The body the frame runs; `run` carries the operation id the request names or the frame made.
std::expected<AiWritingResult, AiError> generate_ai_writing_inner(const AiFrameServices& services,
                                                                  const GenerateAiWritingRequest& request,
                                                                  const AiRun& run);

// The run in its frame: its result, or the first error met, "operationCancelled" or "timeout".
std::expected<AiWritingResult, AiError> generate_ai_writing(const AiFrameServices& services,
                                                            GenerateAiWritingRequest request);

}  // namespace pelmor::ai
