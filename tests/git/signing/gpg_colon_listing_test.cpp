/*
 * Feeds hand-built gpg colon listings to the parser and checks which secret keys come back, and
 * with what fingerprint, expiry, user ids and card mark. Small builders write one record each, and
 * the cases join them in the order gpg prints them, so a fpr, uid or ssb record belongs to the sec
 * record before it. The current time is passed in as a constant, which keeps the expiry cases
 * independent of the day they run. The last test parses what the installed gpg prints for a real
 * key, to tie the hand-written records to its actual format.
 */
#include "git/signing/gpg_colon_listing.h"

#include <gtest/gtest.h>

#include "signing_keys.h"
#include "support/json_record.h"
#include "support/process_runner.h"
#include "temporary_folder.h"

namespace pelmor::git::signing {
namespace {

// Lies between the expiry times used below: 1700000001 has passed, 1900000000 is still to come.
constexpr std::uint64_t now = 1'800'000'000;

// A "sec" or "ssb" record: validity, expiry, capabilities and the card field as given.
std::string key_record(std::string type, std::string validity, std::string expiry, std::string capabilities,
                       std::string card = "") {
  // Counted from 1, the validity is field 2, the expiry 7, the capabilities 12 and the card 15.
  // The runs of colons hold these places: one colon fewer would shift all fields after it.
  return type + ":" + validity + ":255:22:AAAA0000BBBB1111:1700000000:" + expiry + "::u:::" + capabilities +
         ":::" + card + ":::23::0:\n";
}
// Nine colons put the fingerprint in field 10, the field that holds the user id in a uid record.
std::string fpr(std::string fingerprint) { return "fpr:::::::::" + fingerprint + ":\n"; }
std::string uid(std::string validity, std::string user_id) {
  return "uid:" + validity + "::::1700000000::HASH::" + user_id + "::::::::::0:\n";
}

TEST(GpgColonListing, ListsOnlyKeysThatCanSignNowWithTheirPrimaryFingerprint) {
  const std::string primary = "1111111111111111111111111111111111111111";
  const std::string subkey = "2222222222222222222222222222222222222222";
  // In the capabilities a lower-case letter speaks for the record itself and a capital for the key
  // as a whole. So "cSC" without a signing subkey is not listed despite its S, and D rules the key
  // out even when a valid subkey could sign.
  const struct {
    std::string name;
    std::string listing;
    bool listed;
    // Rows that leave this out expect false; only a card serial number makes it true, while "+"
    // lists the key as an ordinary one and "#" drops it.
    bool hardware_backed = false;
  } cases[] = {
      {"a signing primary", key_record("sec", "u", "", "scSC") + fpr(primary), true},
      {"a primary without s but a signing subkey",
       key_record("sec", "u", "", "cSC") + fpr(primary) + key_record("ssb", "u", "", "s") + fpr(subkey), true},
      {"the signing subkey on a card",
       key_record("sec", "u", "", "cSC") + fpr(primary) + key_record("ssb", "u", "", "s", "D2760001240100000006") +
           fpr(subkey),
       true, true},
      {"a primary whose secret is on a card", key_record("sec", "u", "", "scSC", "D276000124") + fpr(primary), true,
       true},
      {"a card field of + is no card", key_record("sec", "u", "", "scSC", "+") + fpr(primary), true},
      {"only a stub of the signing secret", key_record("sec", "u", "", "scSC", "#") + fpr(primary), false},
      {"the signing subkey expired",
       key_record("sec", "u", "", "cSC") + fpr(primary) + key_record("ssb", "u", "1700000001", "s") + fpr(subkey),
       false},
      {"the signing subkey revoked",
       key_record("sec", "u", "", "cSC") + fpr(primary) + key_record("ssb", "r", "", "s") + fpr(subkey), false},
      {"the primary disabled", key_record("sec", "u", "", "scSCD") + fpr(primary) + key_record("ssb", "u", "", "s"),
       false},
      {"the primary expired", key_record("sec", "e", "", "scSC") + fpr(primary), false},
      {"the primary past its expiry", key_record("sec", "u", "1700000001", "scSC") + fpr(primary), false},
      {"a capital S only", key_record("sec", "u", "", "cSC") + fpr(primary), false},
      {"no fingerprint", key_record("sec", "u", "", "scSC"), false},
      {"short records", "sec:u\nfpr:::::::::" + primary + ":\n", false},
  };
  for (const auto& [name, listing, listed, hardware_backed] : cases) {
    const auto keys = parse_gpg_colon_listing(listing, now);
    // Each listing describes at most one key, and the fatal check keeps keys[0] below from reading
    // an empty list.
    ASSERT_EQ(keys.size(), listed ? 1U : 0U) << name;
    if (!listed) continue;
    EXPECT_EQ(keys[0].fingerprint, primary) << name << ": a subkey's fingerprint never replaces it";
    EXPECT_EQ(keys[0].hardware_backed, hardware_backed) << name;
  }
  EXPECT_TRUE(parse_gpg_colon_listing("", now).empty());
}

TEST(GpgColonListing, ReadsTheExpiryAndTheValidUserIdsUnescaped) {
  const std::string fingerprint = "ABCDEF0123456789ABCDEF0123456789ABCDEF01";
  // An expiry of 0 means that the key does not expire, not that it ended in 1970. A leading plus
  // sign is accepted, so "+1900000000" reads as 1900000000.
  const struct {
    std::string expiry;
    std::optional<std::uint64_t> expires_at;
  } expiries[] = {
      {"", std::nullopt}, {"0", std::nullopt}, {"1900000000", 1'900'000'000}, {"+1900000000", 1'900'000'000}};
  for (const auto& [expiry, expires_at] : expiries) {
    const auto keys = parse_gpg_colon_listing(key_record("sec", "u", expiry, "scSC") + fpr(fingerprint), now);
    ASSERT_EQ(keys.size(), 1U) << expiry;
    EXPECT_EQ(keys[0].expires_at, expires_at) << expiry;
  }

  // After C++ has read the literals, the parser sees \x3a, which becomes a colon, a doubled
  // backslash, which becomes one, and \t, which becomes a tab. The unknown \q and the lone
  // backslash at the end stay as they are. The revoked user id is dropped, and the short sub
  // record with its CRLF ending disturbs nothing.
  const std::string listing = key_record("sec", "u", "", "scSC") + fpr(fingerprint) +
                              uid("u", "Ada\\x3a Lovelace <ada@example.com>") + uid("r", "Old <old@example.com>") +
                              uid("u", "Back\\\\slash \\q kept\\") + uid("u", "Tab\\there") + "sub:u:1:2:3\r\n" +
                              key_record("sec", "u", "", "scSC") + fpr(fingerprint + "2");
  const auto keys = parse_gpg_colon_listing(listing, now);
  ASSERT_EQ(keys.size(), 2U);
  EXPECT_EQ(keys[0].user_ids,
            (std::vector<std::string>{"Ada: Lovelace <ada@example.com>", "Back\\slash \\q kept\\", "Tab\there"}));
  // The second sec record starts a new key, so the user ids read before it stay with the first.
  EXPECT_TRUE(keys[1].user_ids.empty());
  // The raw string after the fingerprint begins with the 2 that the second key's fingerprint ends
  // in. A missing expiry is written as null, not left out.
  EXPECT_EQ(support::write_json(std::vector{keys[1]}),
            R"([{"fingerprint":")" + fingerprint + R"(2","userIds":[],"expiresAt":null,"hardwareBacked":false}])");
}

TEST(GpgColonListing, ListsARealKeyOfTheKeyring) {
  test::TemporaryFolder folder;
  const test::TemporaryGpgKey key(folder.path() / "gnupg", "Ada Lovelace <ada@example.com>");
  // The colon format is the one meant for programs, and --batch with --no-tty keeps gpg from
  // asking questions during the test.
  const auto listed = test::run_tool({"gpg", "--batch", "--no-tty", "--with-colons", "--with-fingerprint",
                                      "--with-subkey-fingerprint", "--list-secret-keys"});
  const auto keys = parse_gpg_colon_listing(listed.stdout_bytes, now);
  ASSERT_EQ(keys.size(), 1U) << listed.stdout_bytes;
  EXPECT_EQ(keys[0].fingerprint, key.fingerprint());
  EXPECT_EQ(keys[0].user_ids, std::vector<std::string>{"Ada Lovelace <ada@example.com>"});
  // A key without an expiry stays listed whatever the fixed time is compared with the real clock.
  EXPECT_FALSE(keys[0].expires_at);
  EXPECT_FALSE(keys[0].hardware_backed);
}

}  // namespace
}  // namespace pelmor::git::signing
