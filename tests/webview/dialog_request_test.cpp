/*
 * Checks how the JSON arguments of message and file dialogs become requests, and how a choice
 * becomes the JSON reply, without opening a dialog. A payload goes through a reader that gives
 * either a request or an error text. The request then feeds the functions that work out the
 * dismissal reply, the button focused at first and whether a scripted answer is acceptable. File
 * dialogs take the same path with a mode, open or save, that decides which options count. Tables
 * of literal payloads drive much of this, and their failure messages print the JSON so that the
 * row can be found.
 */
#include "webview/dialog_request.h"

#include <gtest/gtest.h>

namespace pelmor::webview {
namespace {

using nlohmann::json;

// The title is sent as null, so a null title must be accepted for these tests to pass. After a
// refusal the caller still gets a request, a default one, and goes on.
MessageDialogRequest message_with(const json& buttons) {
  auto request = read_message_dialog_request({{"message", "Delete?"}, {"title", nullptr}, {"buttons", buttons}});
  // EXPECT rather than ASSERT, because a failed ASSERT returns without a value and so cannot stand
  // in a function that returns one.
  EXPECT_TRUE(request.has_value()) << buttons.dump() << ": " << (request ? "" : request.error());
  return request.value_or(MessageDialogRequest{});
}

// Collects what the buttons answer with, not what they display. The two can differ: the button of
// the "Ok" set displays "OK" and answers "Ok".
std::vector<std::string> replies(const MessageDialogRequest& request) {
  std::vector<std::string> labels;
  for (const auto& button : request.buttons) labels.push_back(button.reply);
  return labels;
}

// Each button set as the pages send it: the buttons shown, the label each answers with, and what a
// dismissed dialog answers, which must never be the label of an OK or "yes" button.
TEST(DialogRequest, ButtonSetsAnswerTheirLabelsAndDismissalIsNeverConsent) {
  const struct {
    // nlohmann::json turns a braced list of pairs that start with a string into an object, so
    // {{"OkCustom", "Delete"}} is {"OkCustom": "Delete"}. A list of plain strings such as
    // {"Discard", "Keep"} stays an array. A null here must give the same single button as "Ok".
    json buttons;
    std::vector<std::string> replies;
    // Null for the sets with one button, since they have no refusing label to answer with;
    // otherwise the label of the last button.
    json dismissed;
  } cases[] = {
      {"Ok", {"Ok"}, nullptr},
      {nullptr, {"Ok"}, nullptr},
      {"OkCancel", {"Ok", "Cancel"}, "Cancel"},
      {"YesNo", {"Yes", "No"}, "No"},
      {{{"OkCustom", "Delete"}}, {"Delete"}, nullptr},
      {{{"OkCancelCustom", {"Discard", "Keep"}}}, {"Discard", "Keep"}, "Keep"},
      {{{"OkCancelCustom", {"Yes", "No"}}}, {"Yes", "No"}, "No"},
      {{{"YesNoCancelCustom", {"Save", "Don't save", "Back"}}}, {"Save", "Don't save", "Back"}, "Back"},
  };
  for (const auto& c : cases) {
    const auto request = message_with(c.buttons);
    EXPECT_EQ(replies(request), c.replies) << c.buttons.dump();
    EXPECT_EQ(dismissed_message_reply(request), c.dismissed) << c.buttons.dump();
    // A scripted answer comes back unchanged when it is a label of the dialog. On a refusal
    // value() throws, which fails the test.
    for (const auto& label : c.replies) EXPECT_EQ(scripted_message_reply(request, label).value(), label);
    // A scripted null plays the part of closing the dialog, so it must give the same reply as a
    // real dismissal.
    EXPECT_EQ(scripted_message_reply(request, nullptr).value(), c.dismissed) << c.buttons.dump();
  }
  EXPECT_EQ(message_with("Ok").buttons.front().text, "OK");
}

// A warning or an error opens with the focus on its refusing button, so Enter alone never consents;
// other messages keep the toolkit's choice.
TEST(DialogRequest, WarningsOpenOnTheirRefusingButton) {
  const struct {
    const char* kind;
    json buttons;
    // Index into the request's buttons. It is empty for a warning with a single button too, as
    // there is no refusing button to move the focus to.
    std::optional<std::size_t> focused;
  } cases[] = {
      {"warning", "YesNo", 1},         {"warning", {{"OkCancelCustom", {"Delete", "Cancel"}}}, 1},
      {"error", "OkCancel", 1},        {"warning", {{"YesNoCancelCustom", {"Save", "Don't save", "Back"}}}, 2},
      {"warning", "Ok", std::nullopt}, {"warning", {{"OkCustom", "Drop"}}, std::nullopt},
      {"info", "YesNo", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto request =
        read_message_dialog_request({{"message", "Delete?"}, {"kind", c.kind}, {"buttons", c.buttons}});
    // Must stop the test on a refusal, because the lines below dereference the request.
    ASSERT_TRUE(request.has_value()) << c.buttons.dump();
    EXPECT_EQ(default_message_button(*request), c.focused) << c.kind << " " << c.buttons.dump();
    if (c.focused) {
      // Ties the focus to the dismissal reply: for Save, Don't save, Back the focused index is 2,
      // whose reply "Back" is also what closing the dialog answers.
      EXPECT_EQ(request->buttons[*c.focused].reply, dismissed_message_reply(*request));
    }
  }
}

// An absent title leaves the field empty and a null kind reads as info, so neither counts as
// malformed. Both payloads also leave out the buttons, which is accepted.
TEST(DialogRequest, MessageArgumentsAreReadWithTheirDefaults) {
  const auto request = read_message_dialog_request({{"message", "Done"}, {"title", "Pelmor"}, {"kind", "warning"}});
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->message, "Done");
  EXPECT_EQ(request->title, "Pelmor");
  EXPECT_EQ(request->kind, MessageKind::warning);

  const auto plain = read_message_dialog_request({{"message", "Done"}, {"kind", nullptr}});
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(plain->title, std::nullopt);
  EXPECT_EQ(plain->kind, MessageKind::info);
}

// Covers a missing message, values of the wrong type, unknown names and button sets with the wrong
// number of labels. An object with two button sets is refused as well, although its "OkCustom"
// entry would be valid alone.
TEST(DialogRequest, MalformedMessageArgumentsAreRefusedNamingTheArgument) {
  const struct {
    json payload;
    std::string_view key;
  } cases[] = {
      {{{"title", "t"}}, "message"},
      {{{"message", 3}}, "message"},
      {{{"message", "m"}, {"title", 5}}, "title"},
      {{{"message", "m"}, {"kind", "fatal"}}, "kind"},
      {{{"message", "m"}, {"buttons", "Maybe"}}, "buttons"},
      {{{"message", "m"}, {"buttons", {{"OkCustom", 3}}}}, "buttons"},
      {{{"message", "m"}, {"buttons", {{"OkCancelCustom", {"only one"}}}}}, "buttons"},
      {{{"message", "m"}, {"buttons", {{"YesNoCancelCustom", {"a", "b"}}}}}, "buttons"},
      {{{"message", "m"}, {"buttons", {{"OkCustom", "a"}, {"YesNo", nullptr}}}}, "buttons"},
      {{{"message", "m"}, {"buttons", json::array()}}, "buttons"},
  };
  for (const auto& c : cases) {
    const auto request = read_message_dialog_request(c.payload);
    ASSERT_FALSE(request.has_value()) << c.payload.dump();
    // The key is searched for with its backquotes, so that the word "message" inside the command
    // name plugin:dialog|message cannot satisfy the check by chance.
    EXPECT_NE(request.error().find("`" + std::string(c.key) + "`"), std::string::npos) << request.error();
    EXPECT_NE(request.error().find("plugin:dialog|message"), std::string::npos) << request.error();
  }
}

// Labels must match exactly. "yes" fails by its case, "Ok" belongs to another button set, and an
// array is not unwrapped even when it holds the right label.
TEST(DialogRequest, ScriptedMessageAnswersMustNameAButtonOfTheDialog) {
  const auto yes_no = message_with("YesNo");
  for (const json& answer : {json("Ok"), json("yes"), json(1), json::array({"Yes"})}) {
    EXPECT_FALSE(scripted_message_reply(yes_no, answer).has_value()) << answer.dump();
  }
}

TEST(DialogRequest, FileDialogOptionsAndReplies) {
  // Both directory and multiple are set so that the open request has to keep them and the save
  // request below has to drop them.
  const json options = {{"directory", true},
                        {"multiple", true},
                        {"title", "Pick"},
                        {"defaultPath", "/tmp"},
                        {"filters", json::array({{{"name", "Patches"}, {"extensions", {"patch", "diff"}}}})}};
  const auto open = read_file_dialog_request(FileDialogMode::open, {{"options", options}});
  ASSERT_TRUE(open.has_value()) << open.error();
  EXPECT_TRUE(open->options.directory);
  EXPECT_TRUE(open->options.multiple);
  EXPECT_EQ(open->options.title, "Pick");
  EXPECT_EQ(open->options.default_path, "/tmp");
  ASSERT_EQ(open->options.filters.size(), 1u);
  EXPECT_EQ(open->options.filters[0].extensions, (std::vector<std::string>{"patch", "diff"}));

  // A save dialog names one file, whatever the options say.
  const auto save = read_file_dialog_request(FileDialogMode::save, {{"options", options}});
  ASSERT_TRUE(save.has_value());
  EXPECT_FALSE(save->options.directory);
  EXPECT_FALSE(save->options.multiple);

  // A payload without any options is valid and reads as a choice of a single file.
  const auto bare = read_file_dialog_request(FileDialogMode::open, json::object());
  ASSERT_TRUE(bare.has_value());
  EXPECT_FALSE(bare->options.multiple);

  // The shape of the reply follows the request, not the number of paths. With multiple set, one
  // path still comes back as the list ["/a"]; without it, as the plain string "/a". Choosing
  // nothing gives null, even with multiple set.
  EXPECT_EQ(file_dialog_reply(*open, {}), nullptr);
  EXPECT_EQ(file_dialog_reply(*open, {"/a"}), json::array({"/a"}));
  EXPECT_EQ(file_dialog_reply(*bare, {"/a"}), "/a");
  EXPECT_EQ(file_dialog_reply(*save, {"/a"}), "/a");

  for (const json& malformed : {json{{"options", "x"}}, json{{"options", {{"multiple", "yes"}}}},
                                json{{"options", {{"filters", json::array({{{"name", "n"}}})}}}}}) {
    const auto refused = read_file_dialog_request(FileDialogMode::open, malformed);
    ASSERT_FALSE(refused.has_value()) << malformed.dump();
    // The error names the options argument as a whole, also when the fault lies deeper, as in a
    // filter without its extensions.
    EXPECT_NE(refused.error().find("`options`"), std::string::npos) << refused.error();
  }
}

// A script may give null for no file, a string for one, or an array of strings whose order is
// kept. One wrong element refuses the whole array: ["/a", 7] is not cut down to "/a".
TEST(DialogRequest, ScriptedFileChoices) {
  EXPECT_EQ(scripted_file_choice(nullptr).value(), std::vector<std::string>{});
  EXPECT_EQ(scripted_file_choice("/a").value(), std::vector<std::string>{"/a"});
  EXPECT_EQ(scripted_file_choice(json::array({"/a", "/b"})).value(), (std::vector<std::string>{"/a", "/b"}));
  EXPECT_FALSE(scripted_file_choice(7).has_value());
  EXPECT_FALSE(scripted_file_choice(json::array({"/a", 7})).has_value());
}

}  // namespace
}  // namespace pelmor::webview
