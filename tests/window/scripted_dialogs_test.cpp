/*
 * Exercises the queue of scripted dialog answers: batches are appended, answers are taken one by
 * one, and a clear drops the rest.
 */
#include "window/scripted_dialogs.h"

#include <gtest/gtest.h>

namespace pelmor::window {
namespace {

TEST(ScriptedDialogs, AnswersAreTakenOnceInTheOrderQueued) {
  clear_scripted_dialog_answers();
  EXPECT_EQ(take_scripted_dialog_answer(), std::nullopt);

  queue_scripted_dialog_answers(nlohmann::json::array({"Yes", nullptr}));
  queue_scripted_dialog_answers(nlohmann::json::array({nlohmann::json::array({"/a", "/b"})}));
  EXPECT_EQ(take_scripted_dialog_answer(), nlohmann::json("Yes"));
  // A queued null is an answer of its own, unlike nullopt, which says that the queue is empty.
  EXPECT_EQ(take_scripted_dialog_answer(), nlohmann::json(nullptr));
  EXPECT_EQ(take_scripted_dialog_answer(), nlohmann::json::array({"/a", "/b"}));
  EXPECT_EQ(take_scripted_dialog_answer(), std::nullopt);

  queue_scripted_dialog_answers(nlohmann::json::array({"No"}));
  clear_scripted_dialog_answers();
  EXPECT_EQ(take_scripted_dialog_answer(), std::nullopt);
}

}  // namespace
}  // namespace pelmor::window
