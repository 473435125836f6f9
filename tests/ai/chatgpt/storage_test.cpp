// Runs against a real keyring daemon on a bus of its own (tests/ai/api/with_private_keyring.sh),
// with each test's store in a folder of its own, and so with a sealing key of its own; and, in a
// process of its own, against a bus that is not there.

#include "ai/chatgpt/storage.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "lock_waiters.h"
#include "private_keyring.h"
#include "support/crypto.h"
#include "support/process_runner.h"
#include "support/utf8_decoder.h"
#include "temporary_folder.h"

namespace pelmor::ai::chatgpt {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// An expected equals one of these only when it holds no value and its error matches, so a call
// that succeeds, or fails with the other code, also fails the check.
const std::unexpected<AiError> unavailable(ai_error(error_code::credential_store_unavailable));
const std::unexpected<AiError> storage_failed(ai_error(error_code::chat_gpt_storage_failed));

// A file that cannot be opened reads as an empty string, not as an error.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file
// before the next line reads it. A missing folder is not created and goes unreported.
void write_file(const fs::path& path, std::string_view bytes) { std::ofstream(path, std::ios::binary) << bytes; }

mode_t mode_of(const fs::path& path) {
  // Zeroed, so a failed stat gives mode 0 as well as the failed expectation. The mask drops the
  // file type and keeps the permission, set-id and sticky bits.
  struct stat status{};
  EXPECT_EQ(::stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// Every name in the folder with its size, mode and change time: what a write would change.
using Snapshot = std::map<std::string, std::tuple<std::uintmax_t, mode_t, long long>>;
Snapshot snapshot(const fs::path& folder) {
  Snapshot names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    // lstat describes a link itself, not its target. The change time moves even when a file is
    // rewritten with the same bytes, size and mode, so comparing two snapshots shows that too.
    struct stat status{};
    ::lstat(entry.path().c_str(), &status);
    names[entry.path().filename().string()] = {
        static_cast<std::uintmax_t>(status.st_size), status.st_mode,
        static_cast<long long>(status.st_ctim.tv_sec) * 1000000000LL + status.st_ctim.tv_nsec};
  }
  return names;
}

// The keyring account of a store folder's key, worked out here as the keyring's other users would.
std::string key_account_of(const fs::path& folder) {
  // The path is hashed as spelled, with no normalising: another spelling of the same folder would
  // give another account name.
  return "chatgpt-encryption-" + support::md5_hex(support::decode_utf8_lossy(folder.native()));
}

// AES-256-GCM opened with OpenSSL itself: the file's layout as another reader would take it.
std::optional<std::string> open_sealed(const std::string& key, const std::string& file, const std::string& aad) {
  // 28 is the 12-byte nonce plus the 16-byte tag. A shorter file would make the subtraction below
  // wrap round; one of exactly 28 bytes goes on with an empty ciphertext.
  if (file.size() < 28) return std::nullopt;
  const std::string nonce = file.substr(0, 12);
  const std::string ciphertext = file.substr(12, file.size() - 28);
  std::string tag = file.substr(file.size() - 16);
  const std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> context(EVP_CIPHER_CTX_new(),
                                                                                &EVP_CIPHER_CTX_free);
  const auto bytes = [](const std::string& text) { return reinterpret_cast<const unsigned char*>(text.data()); };
  int length = 0;
  std::string plaintext(ciphertext.size(), '\0');
  // The order matters: key and nonce, then the additional data (a null output marks it as such),
  // then the ciphertext, and the tag before the final call. Only that final call checks the tag,
  // so the plaintext is not returned until it succeeds. GCM's default nonce length is already 12,
  // so it is not set.
  if (EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1 ||
      EVP_DecryptUpdate(context.get(), nullptr, &length, bytes(aad), static_cast<int>(aad.size())) != 1 ||
      EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &length, bytes(ciphertext),
                        static_cast<int>(ciphertext.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, 16, tag.data()) != 1 ||
      EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + length, &length) != 1) {
    return std::nullopt;
  }
  return plaintext;
}

// The scopes matter to the view test, which expects an enabled plan with these and a disabled one
// with "openid" alone.
const Tokens sample_tokens{.access_token = "access-secret",
                           .refresh_token = "refresh-secret",
                           .scopes = "openid chatgpt.tokens.use.direct",
                           .expires_at = 1700000000};

// Only the id and the signed-in flag vary, so a test can change whether view() looks for tokens
// while the fields it copies stay fixed.
Registration registration(std::string id, bool signed_in) {
  return Registration{.id = std::move(id),
                      .label = "Work",
                      .email = "me@example.com",
                      .issuer = "https://auth.example",
                      .subject = "user",
                      .client_id = "app",
                      .plan_notice_acknowledged = true,
                      .signed_in = signed_in,
                      .session_revision = 3};
}

class ChatGptStorage : public testing::Test {
 protected:
  void SetUp() override {
    if (!test::environment_says("PELMOR_TEST_PRIVATE_KEYRING")) GTEST_SKIP() << "needs with_private_keyring.sh";
    // The lock is released as soon as this statement ends, but the call has made the store's
    // folder, which the fixture itself does not. Tests that start with write_file() rely on that.
    ASSERT_TRUE(storage_.lock());
  }

  fs::path file(std::string_view name) const { return directory_ / name; }

  // The declaration order counts: each of these members is initialised from the one before it, and
  // storage_ is destroyed before folder_.
  test::TemporaryFolder folder_;
  fs::path directory_ = folder_.path() / "config" / "ai-chatgpt";
  Storage storage_{directory_};
};

TEST_F(ChatGptStorage, AMissingRegistryIsEmptyAndASavedOneIsCompactAndPrivate) {
  EXPECT_EQ(storage_.registry(), Registry{});
  const Registry registry{.host_id = "urn:uuid:h", .accounts = {registration("a", true), registration("b", false)}};
  ASSERT_TRUE(storage_.save_registry(registry));
  EXPECT_EQ(read_file(file("chatgpt-accounts.json")), registry_json(registry));
  EXPECT_EQ(mode_of(file("chatgpt-accounts.json")), 0600U);
  EXPECT_EQ(storage_.registry(), registry);

  // An account with only an id, and then a file of no bytes, are errors, unlike the missing file
  // above: damage must not pass for an empty account list.
  write_file(file("chatgpt-accounts.json"), R"({"host_id":"","accounts":[{"id":"a"}]})");
  EXPECT_EQ(storage_.registry(), unavailable);
  write_file(file("chatgpt-accounts.json"), "");
  EXPECT_EQ(storage_.registry(), unavailable);
}

TEST_F(ChatGptStorage, FilesAreReadOnlyUpToTheirLimits) {
  // Trailing spaces are valid JSON, so the two files differ only in size: 1048576 bytes (1 MiB) is
  // still read, one byte more is refused.
  const std::string empty = registry_json(Registry{});
  write_file(file("chatgpt-accounts.json"), empty + std::string(1048576 - empty.size(), ' '));
  EXPECT_EQ(storage_.registry(), Registry{});
  write_file(file("chatgpt-accounts.json"), empty + std::string(1048577 - empty.size(), ' '));
  EXPECT_EQ(storage_.registry(), unavailable);

  // A token file is the nonce, the JSON and the tag: 28 bytes more than the JSON.
  Tokens large = sample_tokens;
  // Emptied first, so that tokens_json() below measures the record without this field. Were that
  // 100 bytes, 65536 - 28 - 100 = 65408 letters would be added, each one byte of JSON, and the
  // sealed file would be exactly 65536 bytes.
  large.access_token.clear();
  large.access_token.assign(65536 - 28 - tokens_json(large).size(), 'a');
  ASSERT_TRUE(storage_.save_tokens("big", large));
  EXPECT_EQ(fs::file_size(file("chatgpt-big.bin")), 65536U);
  EXPECT_EQ(storage_.tokens("big"), large);
  // The limit holds for reading, not for saving: the extra byte is written without complaint and
  // then cannot be read back.
  large.access_token += 'a';
  ASSERT_TRUE(storage_.save_tokens("big", large));
  EXPECT_EQ(fs::file_size(file("chatgpt-big.bin")), 65537U);
  EXPECT_EQ(storage_.tokens("big"), unavailable);

  // The saves above have made a key, so a missing key is not what fails here. Twelve bytes leave
  // no room for a tag; 28 are a nonce and a tag around an empty ciphertext, and that tag does not
  // verify.
  write_file(file("chatgpt-short.bin"), std::string(12, 'n'));
  EXPECT_EQ(storage_.tokens("short"), unavailable);
  write_file(file("chatgpt-short.bin"), std::string(28, 'n'));
  EXPECT_EQ(storage_.tokens("short"), unavailable);
}

TEST_F(ChatGptStorage, TokensAreSealedForTheirAccountWithAFreshNonceEachTime) {
  ASSERT_TRUE(storage_.save_tokens("acct-1", sample_tokens));
  const std::string sealed = read_file(file("chatgpt-acct-1.bin"));
  EXPECT_EQ(mode_of(file("chatgpt-acct-1.bin")), 0600U);
  // GCM does not pad, so the ciphertext is as long as the JSON.
  EXPECT_EQ(sealed.size(), 12 + tokens_json(sample_tokens).size() + 16);
  EXPECT_EQ(sealed.find("access-secret"), std::string::npos);

  // The keyring holds the key as base64url text. Opening the file with it, without going through
  // Storage, pins down the layout and shows that the account id is the additional data: the same
  // bytes do not open for "acct-2".
  const auto key = support::decode_base64url(test::keyring_secret(key_account_of(directory_)));
  ASSERT_TRUE(key);
  EXPECT_EQ(open_sealed(*key, sealed, "acct-1"), tokens_json(sample_tokens));
  EXPECT_EQ(open_sealed(*key, sealed, "acct-2"), std::nullopt);
  EXPECT_EQ(storage_.tokens("acct-1"), sample_tokens);

  // Under another account's name the file fails authentication.
  write_file(file("chatgpt-acct-2.bin"), sealed);
  EXPECT_EQ(storage_.tokens("acct-2"), unavailable);

  ASSERT_TRUE(storage_.save_tokens("acct-1", sample_tokens));
  const std::string again = read_file(file("chatgpt-acct-1.bin"));
  // The first 12 bytes are the nonce. Under one key, GCM must not use a nonce twice: that would
  // reveal the XOR of the two plaintexts and let tags be forged. Saving the same tokens again must
  // therefore still change it.
  EXPECT_NE(again.substr(0, 12), sealed.substr(0, 12));
  EXPECT_EQ(storage_.tokens("acct-1"), sample_tokens);

  std::string flipped = again;
  // Byte 20 lies past the 12 nonce bytes, so this flips one bit of the ciphertext, its ninth byte,
  // and the tag no longer matches.
  flipped[20] = static_cast<char>(flipped[20] ^ 0x01);
  write_file(file("chatgpt-acct-1.bin"), flipped);
  EXPECT_EQ(storage_.tokens("acct-1"), unavailable);

  // Sealed properly but not a token record.
  const std::string nonce(12, 'n');
  // The key, nonce, tag and account id are all right here, so the refusal can only come from
  // reading the JSON, where access_token is a number and not a string.
  write_file(file("chatgpt-acct-3.bin"),
             nonce + *support::aes_256_gcm_seal(*key, nonce, R"({"access_token":1})", "acct-3"));
  EXPECT_EQ(storage_.tokens("acct-3"), unavailable);
}

TEST_F(ChatGptStorage, AccountIdsUnfitForAFileNameAreRefusedBeforeAnyFileIsTouched) {
  ASSERT_TRUE(storage_.save_tokens("Ab-09", sample_tokens));
  EXPECT_EQ(storage_.tokens("Ab-09"), sample_tokens);
  // Gives clear_tokens("a_b") a real file to delete, so that an id slipping past the check would
  // show in the snapshot.
  write_file(file("chatgpt-a_b.bin"), read_file(file("chatgpt-Ab-09.bin")));
  const Snapshot before = snapshot(directory_);
  const Snapshot parent_before = snapshot(folder_.path() / "config");
  // The accepted "Ab-09" covers letters of both cases, digits and a hyphen. These are empty or
  // hold an underscore, a dot, a slash or a letter outside ASCII. The code must be storage_failed,
  // which tells a refused id from a file that could not be opened.
  for (const std::string id : {"", "a_b", "a.b", "a/b", "..", "\xC3\xA9", "../ai-chatgpt/chatgpt-Ab-09"}) {
    EXPECT_EQ(storage_.tokens(id), storage_failed) << id;
    EXPECT_EQ(storage_.save_tokens(id, sample_tokens), storage_failed) << id;
    EXPECT_EQ(storage_.clear_tokens(id), storage_failed) << id;
    EXPECT_EQ(storage_.view(registration(id, true)), storage_failed) << id;
  }
  EXPECT_EQ(snapshot(directory_), before);
  EXPECT_EQ(snapshot(folder_.path() / "config"), parent_before);

  EXPECT_TRUE(storage_.clear_tokens("Ab-09"));
  EXPECT_FALSE(fs::exists(file("chatgpt-Ab-09.bin")));
  // Clearing what is already gone succeeds, and an absent token file then reads as no tokens, not
  // as an error.
  EXPECT_TRUE(storage_.clear_tokens("Ab-09"));
  EXPECT_EQ(storage_.tokens("Ab-09"), std::nullopt);
}

TEST_F(ChatGptStorage, TheFirstSaveMakesTheKeyAndOnlyWhenNoTokenFileWouldBeOrphaned) {
  const std::string account = key_account_of(directory_);
  EXPECT_EQ(test::keyring_secret(account), "");

  // Reading never makes a key: a token file without one cannot be opened.
  write_file(file("chatgpt-old.bin"), std::string(64, 'x'));
  EXPECT_EQ(storage_.tokens("old"), unavailable);
  EXPECT_EQ(test::keyring_secret(account), "");
  // Nor does saving while any token file lies there.
  EXPECT_EQ(storage_.save_tokens("new", sample_tokens), unavailable);
  EXPECT_EQ(test::keyring_secret(account), "");
  // A new key could never open the old file, so the save is refused as a whole: no key, no new
  // file, and the old one left byte for byte.
  EXPECT_FALSE(fs::exists(file("chatgpt-new.bin")));
  EXPECT_EQ(read_file(file("chatgpt-old.bin")), std::string(64, 'x'));

  fs::remove(file("chatgpt-old.bin"));
  // Neither of these may count as a token file, or the save below would be refused like the one
  // above. The first ends in .json; the second is all stem, since a name that only begins with a
  // dot has no extension.
  write_file(file("chatgpt-old.bin.json"), "not a token file");
  write_file(file(".bin"), "hidden, without an extension");
  ASSERT_TRUE(storage_.save_tokens("new", sample_tokens));
  const std::string key = test::keyring_secret(account);
  // 32 bytes are 256 bits, and at 6 bits a character that takes 43 characters without padding.
  EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9_-]{43}"))) << key;
  EXPECT_EQ(support::decode_base64url(key)->size(), 32U);

  // One key for the folder, kept by later saves.
  ASSERT_TRUE(storage_.save_tokens("other", sample_tokens));
  EXPECT_EQ(test::keyring_secret(account), key);
}

TEST_F(ChatGptStorage, AStoredKeyThatIsNotThirtyTwoBytesOfUnpaddedBase64UrlOpensNothing) {
  ASSERT_TRUE(storage_.save_tokens("acct", sample_tokens));
  const std::string account = key_account_of(directory_);
  const std::string good = test::keyring_secret(account);
  // One byte short and one byte long, in the right alphabet, so only the decoded length is wrong.
  // The last two entries in the list below hold the right 32 bytes in the wrong spelling.
  const std::string bytes31 = support::base64url_encode(std::string(31, 'k'));
  const std::string bytes33 = support::base64url_encode(std::string(33, 'k'));
  const std::string standard = support::base64_encode(*support::decode_base64url(good));
  for (const std::string& stored : {std::string("short"), bytes31, bytes33, good + "=", standard}) {
    test::plant_keyring_secret(account, stored);
    EXPECT_EQ(storage_.tokens("acct"), unavailable) << stored;
    EXPECT_EQ(storage_.save_tokens("acct", sample_tokens), unavailable) << stored;
    // A malformed key is left as it is. Replacing it would make the token file already sealed
    // unreadable for good, whereas putting the good key back, as below, opens that file again.
    EXPECT_EQ(test::keyring_secret(account), stored);
  }
  test::plant_keyring_secret(account, good);
  EXPECT_EQ(storage_.tokens("acct"), sample_tokens);
}

TEST_F(ChatGptStorage, TheKeyIsNamedAfterThePathReadAsLossyUtf8) {
  // The byte FF never occurs in UTF-8, so decoding turns it into U+FFFD, the three bytes EF BF BD
  // spelled out in the expected name. The folder on disk keeps its raw byte.
  const fs::path odd = folder_.path() / "st\xFFore";
  const Storage storage(odd);
  ASSERT_TRUE(storage.lock());
  ASSERT_TRUE(storage.save_tokens("acct", sample_tokens));
  const std::string expected_name = folder_.path().string() + "/st\xEF\xBF\xBDore";
  EXPECT_EQ(key_account_of(odd), "chatgpt-encryption-" + support::md5_hex(expected_name));
  EXPECT_NE(test::keyring_secret("chatgpt-encryption-" + support::md5_hex(expected_name)), "");
  EXPECT_EQ(storage.tokens("acct"), sample_tokens);
}

TEST_F(ChatGptStorage, TheViewReadsTokensOnlyOfASignedInAccount) {
  const ChatGptAccountView signed_out{.id = "acct",
                                      .label = "Work",
                                      .email = "me@example.com",
                                      .signed_in = false,
                                      .plan_enabled = false,
                                      .plan_notice_acknowledged = true};
  // The registration says signed in, but with no token file the view shows the account as signed
  // out.
  EXPECT_EQ(storage_.view(registration("acct", true)), signed_out);

  write_file(file("chatgpt-acct.bin"), "not sealed at all");
  // A file that cannot be opened does no harm while the registration says signed out, which shows
  // that it is not read. The same file is an error once the registration says signed in.
  EXPECT_EQ(storage_.view(registration("acct", false)), signed_out);
  EXPECT_EQ(storage_.view(registration("acct", true)), unavailable);

  fs::remove(file("chatgpt-acct.bin"));  // else no key would be made for the store
  ASSERT_TRUE(storage_.save_tokens("acct", sample_tokens));
  ChatGptAccountView signed_in = signed_out;
  signed_in.signed_in = true;
  signed_in.plan_enabled = true;
  EXPECT_EQ(storage_.view(registration("acct", true)), signed_in);

  Tokens without_plan = sample_tokens;
  // The plan counts as enabled by the scopes of the stored tokens, not by anything in the
  // registration.
  without_plan.scopes = "openid";
  ASSERT_TRUE(storage_.save_tokens("acct", without_plan));
  signed_in.plan_enabled = false;
  Registration unacknowledged = registration("acct", true);
  unacknowledged.plan_notice_acknowledged = false;
  // An email that is absent must stay absent in the view, not turn into an empty string.
  unacknowledged.email.reset();
  signed_in.plan_notice_acknowledged = false;
  signed_in.email.reset();
  EXPECT_EQ(storage_.view(unacknowledged), signed_in);
}

TEST_F(ChatGptStorage, TheFolderAndItsFilesAreTheOwnersOnly) {
  const fs::path wide = folder_.path() / "wide";
  // The mode is set by a separate chmod because the umask can take bits away from a newly created
  // folder. Taking the lock must then narrow a folder that already exists.
  fs::create_directory(wide);
  ::chmod(wide.c_str(), 0755);
  const Storage storage(wide);
  ASSERT_TRUE(storage.lock());
  EXPECT_EQ(mode_of(wide), 0700U);
  EXPECT_EQ(mode_of(wide / "chatgpt.lock"), 0600U);

  // A file left wider by something else is narrowed by the next save.
  ASSERT_TRUE(storage.save_registry(Registry{}));
  ::chmod((wide / "chatgpt-accounts.json").c_str(), 0644);
  ASSERT_TRUE(storage.save_registry(Registry{.host_id = "h"}));
  EXPECT_EQ(mode_of(wide / "chatgpt-accounts.json"), 0600U);
  ASSERT_TRUE(storage.save_tokens("acct", sample_tokens));
  EXPECT_EQ(mode_of(wide / "chatgpt-acct.bin"), 0600U);

  // The lock file is never truncated.
  write_file(wide / "chatgpt.lock", "kept");
  ASSERT_TRUE(storage.lock());
  EXPECT_EQ(read_file(wide / "chatgpt.lock"), "kept");

  // A plain file stands where the folder should be, and then where its parent should be, so the
  // folder can neither be used nor created.
  write_file(folder_.path() / "not-a-folder", "");
  EXPECT_EQ(Storage(folder_.path() / "not-a-folder").lock(), unavailable);
  EXPECT_EQ(Storage(folder_.path() / "not-a-folder" / "below").lock(), unavailable);
}

TEST_F(ChatGptStorage, ASecondHandleOfThisProcessWaitsForTheLock) {
  // Held in an optional so that reset() can let go of the lock in the middle of the test, while
  // the second thread waits.
  std::optional first = storage_.lock();
  ASSERT_TRUE(*first);
  std::atomic<bool> taken = false;
  std::thread second([&] {
    // A flock lock belongs to an opening of the file, not to the process, so a second Storage on
    // the same folder has to wait even here. Locks owned by the process, as with fcntl, would let
    // it straight through.
    const auto lock = Storage(directory_).lock();
    EXPECT_TRUE(lock);
    taken = true;
  });
  // The kernel holds the second's request among the lock's waiters: it has asked, and waits.
  EXPECT_TRUE(test::someone_comes_to_wait_for_the_lock_on(file("chatgpt.lock")));
  EXPECT_FALSE(taken);
  first.reset();
  second.join();
  EXPECT_TRUE(taken);
}

TEST_F(ChatGptStorage, AnotherProcessWaitsForTheLockAndTheLockWaitsForIt) {
  const std::string lock_path = file("chatgpt.lock").string();
  {
    auto held = storage_.lock();
    ASSERT_TRUE(held);
    // flock tries for 0.3 seconds and exits with 1 if it cannot get the lock; "true" would run,
    // and give 0, only with the lock held.
    const auto waited = support::run_process({.argv = {"flock", "-w", "0.3", lock_path, "true"}});
    ASSERT_TRUE(waited);
    EXPECT_EQ(waited->exit_code, 1);  // gave up after waiting
  }
  // The block above has ended and released the lock. The 30 seconds only keep a lock that was not
  // released from hanging the test.
  const auto free = support::run_process({.argv = {"flock", "-w", "30", lock_path, "true"}});
  ASSERT_TRUE(free);
  EXPECT_EQ(free->exit_code, 0);

  // The other process holds the lock until this one is seen waiting for it, and notes that it let go.
  const fs::path started = folder_.path() / "started";
  const fs::path waiting = folder_.path() / "waiting";
  const fs::path let_go = folder_.path() / "let-go";
  std::thread other([&] {
    // The first argument after the script becomes $0, so $0, $1 and $2 are the started, waiting
    // and let-go files. let-go is touched while flock still holds the lock, so it must exist once
    // lock() returns below.
    const auto run =
        support::run_process({.argv = {"flock", lock_path, "sh", "-c",
                                       "touch \"$0\"; while [ ! -e \"$1\" ]; do sleep 0.01; done; touch \"$2\"",
                                       started.string(), waiting.string(), let_go.string()}});
    EXPECT_TRUE(run && run->succeeded());
  });
  // Waits up to 3000 times 10 ms, 30 seconds, for the other process to hold the lock. Without
  // this, lock() below could get there first and not wait at all.
  for (int attempt = 0; attempt < 3000 && !fs::exists(started); ++attempt) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(fs::exists(started));
  // Needs a thread of its own because this one is about to block in lock(). It writes the file
  // even if the expectation fails, so the shell's loop ends and lock() can return.
  std::thread watcher([&] {
    EXPECT_TRUE(test::someone_comes_to_wait_for_the_lock_on(lock_path));
    write_file(waiting, "");
  });
  const auto lock = storage_.lock();
  EXPECT_TRUE(lock);
  EXPECT_TRUE(fs::exists(let_go)) << "the lock was taken while the other process held it";
  watcher.join();
  other.join();
}

TEST_F(ChatGptStorage, AWriteThatFailsBeforeItsRenameLeavesTheOldFileAndNoTemporary) {
  ASSERT_TRUE(storage_.save_registry(Registry{.host_id = "old"}));
  ASSERT_TRUE(storage_.save_tokens("acct", sample_tokens));
  const std::string old_tokens = read_file(file("chatgpt-acct.bin"));
  std::vector<std::string> temporaries;
  // A second Storage on the same folder whose hook fails each write once the temporary file is
  // there but before it takes the real name.
  const Storage failing(directory_,
                        {.before_rename = [&](const fs::path& temporary) -> std::expected<void, std::string> {
                          temporaries.push_back(temporary.filename().string());
                          // A rename replaces a file in one step only within one file system,
                          // hence the same folder. The mode must already be narrow here, as the
                          // contents are in place before the rename.
                          EXPECT_EQ(temporary.parent_path(), directory_);
                          EXPECT_EQ(mode_of(temporary), 0600U);
                          return std::unexpected("no space left");
                        }});
  EXPECT_EQ(failing.save_registry(Registry{.host_id = "new"}), unavailable);
  Tokens changed = sample_tokens;
  changed.access_token = "changed";
  EXPECT_EQ(failing.save_tokens("acct", changed), unavailable);
  // One temporary for each of the two failed saves; fewer would mean that a save failed before it
  // reached the hook.
  ASSERT_EQ(temporaries.size(), 2U);
  for (const auto& name : temporaries) EXPECT_TRUE(std::regex_match(name, std::regex(R"(\.tmp[A-Za-z0-9]{6})")));
  EXPECT_EQ(storage_.registry(), Registry{.host_id = "old"});
  EXPECT_EQ(read_file(file("chatgpt-acct.bin")), old_tokens);
  std::set<std::string> names;
  for (const auto& [name, details] : snapshot(directory_)) names.insert(name);
  // The whole folder is compared, so a temporary left behind under any name would show. The lock
  // file comes from SetUp().
  EXPECT_EQ(names, (std::set<std::string>{"chatgpt-accounts.json", "chatgpt-acct.bin", "chatgpt.lock"}));
}

TEST_F(ChatGptStorage, AFileIsReplacedInPlaceAndNeverThroughALink) {
  // Lies outside the store's folder and holds known bytes, so a save that followed the link would
  // change them. The save must fail and leave both the link and its target as they were.
  const fs::path outside = folder_.path() / "outside.json";
  write_file(outside, "outside");
  fs::create_symlink(outside, file("chatgpt-accounts.json"));
  EXPECT_EQ(storage_.registry(), unavailable);
  EXPECT_EQ(storage_.save_registry(Registry{}), unavailable);
  EXPECT_EQ(read_file(outside), "outside");
  EXPECT_TRUE(fs::is_symlink(file("chatgpt-accounts.json")));
}

// DBUS_SESSION_BUS_ADDRESS names a socket that does not exist: set, so that no bus is launched.
TEST(ChatGptStorageWithoutKeyring, SealingAndOpeningFailWithTheCodeAlone) {
  if (!test::environment_says("PELMOR_TEST_NO_KEYRING")) GTEST_SKIP() << "needs a process on a missing bus";
  test::TemporaryFolder folder;
  const Storage storage(folder.path() / "ai-chatgpt");
  ASSERT_TRUE(storage.lock());
  EXPECT_EQ(storage.save_tokens("acct", sample_tokens), unavailable);
  EXPECT_FALSE(fs::exists(folder.path() / "ai-chatgpt" / "chatgpt-acct.bin"));
  // An absent file reads as no tokens, so one is planted to make tokens() need the key.
  write_file(folder.path() / "ai-chatgpt" / "chatgpt-acct.bin", std::string(64, 'x'));
  EXPECT_EQ(storage.tokens("acct"), unavailable);
  // What needs no key still works.
  EXPECT_EQ(storage.registry(), Registry{});
  EXPECT_TRUE(storage.save_registry(Registry{.host_id = "h"}));
  EXPECT_TRUE(storage.clear_tokens("acct"));
}

}  // namespace
}  // namespace pelmor::ai::chatgpt
