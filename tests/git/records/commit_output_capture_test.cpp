#include "git/records/commit_output_capture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/utf8_decoder.h"

namespace pelmor::git {
namespace {

using Stream = CommitOutputStream;

const CommitOutputEvent& output_of(const CommitProgressEvent& event) {
  return std::get<CommitOutputEvent>(event.value);
}

// Feeds the pieces to one stream, ends it, and gives the texts of the events sent.
std::vector<std::string> texts_for(const std::vector<std::string>& pieces) {
  CommitOutputCapture capture;
  std::vector<std::string> texts;
  for (const auto& piece : pieces) {
    for (const auto& event : capture.feed(Stream::standard_output, piece)) texts.push_back(output_of(event).text);
  }
  for (const auto& event : capture.finish(Stream::standard_output)) texts.push_back(output_of(event).text);
  return texts;
}

TEST(CommitOutputCapture, RemovesControlSequencesAndKeepsCharactersWholeAcrossPieces) {
  struct Case {
    std::string name;
    std::vector<std::string> pieces;
    std::vector<std::string> texts;
  };
  const std::vector<Case> cases = {
      {"plain text, carriage returns kept", {"Counting: 50%\rCounting: 100%\n"}, {"Counting: 50%\rCounting: 100%\n"}},
      {"colour codes", {"\x1B[1;31merror\x1B[0m: bad\n"}, {"error: bad\n"}},
      {"a colour code split across pieces", {"ok \x1B[3", "2mgreen\x1B", "[m done"}, {"ok ", "green", " done"}},
      {"a title ended by BEL and one ended by ESC \\",
       {"\x1B]0;title\x07one \x1B]8;;http://x\x1B\\link"},
       {"one link"}},
      {"a string split across pieces swallows what lies inside", {"a\x1B]2;ti", "tle\xC3\xA9", "\x07z"}, {"a", "z"}},
      {"short escapes and character sets",
       {"\x1B(Bx\x1B"
        "7y\x1B=z"},
       {"xyz"}},
      {"a sequence broken off keeps the character that broke it", {"\x1B[12\n\x1B\xC3\xA9!"}, {"\n\xC3\xA9!"}},
      {"a character split across pieces", {"caf\xC3", "\xA9 \xE2\x82", "\xAC"}, {"caf", "\xC3\xA9 ", "\xE2\x82\xAC"}},
      {"ill-formed bytes become replacements",
       {"a\xFF"
        "b"},
       {"a\xEF\xBF\xBD"
        "b"}},
      {"an incomplete character at the end becomes one replacement", {"x\xE2\x82"}, {"x", "\xEF\xBF\xBD"}},
      {"pieces left empty are not sent", {"\x1B[2K", "", "\x1B[1G", "end"}, {"end"}},
      {"an unterminated sequence at the end is dropped", {"tail\x1B[3"}, {"tail"}},
      {"bells, backspaces, NUL and C1 controls dropped, tabs and line breaks kept",
       {std::string("a\x07"
                    "b\x08"
                    "c\td\xC2\x9B"
                    "e\x7F\0f\r\n",
                    15)},
       {"abc\tdef\r\n"}},
  };
  for (const auto& c : cases) EXPECT_EQ(texts_for(c.pieces), c.texts) << c.name;
}

TEST(CommitOutputCapture, StreamsKeepTheirOwnCarryAndShareTheCapturedText) {
  CommitOutputCapture capture;
  EXPECT_TRUE(capture.feed(Stream::standard_output, "\xC3").empty());
  EXPECT_TRUE(capture.feed(Stream::standard_error, "\x1B[31").empty());
  const auto out = capture.feed(Stream::standard_output, "\xA9|");
  const auto err = capture.feed(Stream::standard_error, "mred");
  ASSERT_EQ(out.size(), 1u);
  ASSERT_EQ(err.size(), 1u);
  EXPECT_EQ(support::write_json(out.front()),
            "{\"event\":\"output\",\"stream\":\"stdout\",\"text\":\"\xC3\xA9|\",\"truncated\":false}");
  EXPECT_EQ(support::write_json(err.front()), R"({"event":"output","stream":"stderr","text":"red","truncated":false})");
  EXPECT_EQ(capture.text(), "\xC3\xA9|red");
  EXPECT_FALSE(capture.truncated());
}

TEST(CommitOutputCapture, CutsAtTheLimitOnceAndSendsNothingAfter) {
  // Three-byte characters in 4096-byte reads after a line of the other stream: characters straddle
  // the reads, and the limit falls inside one.
  std::string euros;
  for (int i = 0; i < 524288; ++i) euros.append("\xE2\x82\xAC");  // 1.5 MiB
  CommitOutputCapture capture;
  std::vector<CommitOutputEvent> events;
  bool sent_after_the_cut = false;
  const auto take = [&](std::vector<CommitProgressEvent> more) {
    for (const auto& event : more) {
      if (!events.empty() && events.back().truncated) sent_after_the_cut = true;
      events.push_back(output_of(event));
    }
  };
  const std::string hint = "hint: hook ran\n";
  const std::size_t room = commit_output_limit - hint.size();
  ASSERT_NE(room % 3, 0u);
  take(capture.feed(Stream::standard_error, hint));
  for (std::size_t offset = 0; offset < euros.size(); offset += 4096) {
    take(capture.feed(Stream::standard_output, std::string_view(euros).substr(offset, 4096)));
  }
  take(capture.feed(Stream::standard_error, "more\n"));
  take(capture.finish(Stream::standard_output));
  take(capture.finish(Stream::standard_error));

  ASSERT_GE(events.size(), 2u);
  EXPECT_FALSE(sent_after_the_cut);
  EXPECT_TRUE(events.back().truncated);
  EXPECT_EQ(events.back().text, "");
  std::string sent;
  int markers = 0;
  for (const auto& event : events) {
    if (event.truncated) ++markers;
    sent.append(event.text);
  }
  EXPECT_EQ(markers, 1);
  const std::string expected = hint + euros.substr(0, room - room % 3);
  EXPECT_EQ(sent.size(), expected.size());
  EXPECT_TRUE(sent == expected);  // not EXPECT_EQ: a megabyte in a failure message helps nobody
  EXPECT_TRUE(capture.text() == sent);
  EXPECT_TRUE(capture.truncated());
}

TEST(CommitOutputCapture, OutputThatFillsTheLimitExactlyIsNotCut) {
  CommitOutputCapture capture;
  const std::string half(commit_output_limit / 2, 'a');
  EXPECT_EQ(capture.feed(Stream::standard_output, half).size(), 1u);
  EXPECT_EQ(capture.feed(Stream::standard_error, half).size(), 1u);
  EXPECT_TRUE(capture.finish(Stream::standard_output).empty());
  EXPECT_FALSE(capture.truncated());

  const auto cut = capture.feed(Stream::standard_error, "x");
  ASSERT_EQ(cut.size(), 1u);
  EXPECT_EQ(support::write_json(cut.front()), R"({"event":"output","stream":"stderr","text":"","truncated":true})");
  EXPECT_TRUE(capture.truncated());
  EXPECT_EQ(capture.text().size(), commit_output_limit);
}

}  // namespace
}  // namespace pelmor::git
