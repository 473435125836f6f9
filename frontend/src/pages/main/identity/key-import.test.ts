// @vitest-environment node
import { describe, expect, it } from "vitest";
import i18n from "../../../shared/i18n";
import { gpgListingFailureKey, keyImportFailureKey } from "./key-import";

const shown = (key: string) => i18n.t(key, { ns: "identity" });

describe("the text of a failed public-key import", () => {
  it.each([
    ["PELMOR_ERROR_SSH_KEY_PRIVATE", "This file contains a private key. Select a public key file instead."],
    ["PELMOR_ERROR_SSH_KEY_INVALID", "This file does not contain a valid OpenSSH public key."],
    ["PELMOR_ERROR_SSH_KEY_MULTIPLE", "Select a file containing exactly one public key."],
    ["PELMOR_ERROR_SSH_KEY_TOO_LARGE", "Public key files must be no larger than 64 KiB."],
    ["PELMOR_ERROR_SSH_KEY_READ_FAILED", "Could not read the public key file."],
    // A text holding two codes is shown by the one listed first, whatever their order in it.
    [
      "PELMOR_ERROR_SSH_KEY_READ_FAILED then PELMOR_ERROR_SSH_KEY_INVALID",
      "This file does not contain a valid OpenSSH public key.",
    ],
    [
      "PELMOR_ERROR_SSH_KEY_MULTIPLE: PELMOR_ERROR_SSH_KEY_PRIVATE",
      "This file contains a private key. Select a public key file instead.",
    ],
    ["-----BEGIN OPENSSH PRIVATE KEY-----", "Could not import the public key. Try again or enter it manually."],
    ["", "Could not import the public key. Try again or enter it manually."],
  ])("%s", (failure, text) => {
    expect(shown(keyImportFailureKey(failure))).toBe(text);
  });
});

describe("the text of a failed key listing", () => {
  it.each([
    [
      "gpg: PELMOR_ERROR_GPG_UNAVAILABLE",
      "GPG is unavailable. Check the configured GPG executable or enter a key manually.",
    ],
    ["PELMOR_ERROR_GPG_LIST_TIMEOUT", "GPG took too long to list signing keys. Try again or enter a key manually."],
    ["anything else", "Could not list GPG signing keys. Try again or enter a key manually."],
  ])("%s", (failure, text) => {
    expect(shown(gpgListingFailureKey(failure))).toBe(text);
  });
});
