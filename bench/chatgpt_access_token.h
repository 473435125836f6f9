#pragma once
// The benchmark of giving a ChatGPT account's stored access token, with no refresh due.

namespace pelmor::bench {

// Prints the median and best time of `access_token` on a thread of its own (lock, registry read,
// keyring look-up, decryption), over `rounds` and at least 20 calls. Needs a keyring: run it on one
// of its own with tests/ai/api/with_private_keyring.sh, as the tests do.
void report_chatgpt_access_token(int rounds);

}  // namespace pelmor::bench
