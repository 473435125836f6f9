// @vitest-environment node
import { describe, expect, it } from "vitest";
import { allowedSignersErrorCode, allowedSignersFailureText } from "./allowed-signers-errors";

describe("allowed-signers failure codes", () => {
  it.each<[string, string | null]>([
    [
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL: set user.email",
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL",
    ],
    // Two codes in one text: the earlier in the table wins, wherever each stands in the text.
    [
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED after PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET",
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_NO_TARGET",
    ],
    // The longer code is not mistaken for the shorter one it begins with.
    [
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED",
      "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_UNRESOLVED",
    ],
    ["PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_MISSING", "PELMOR_ERROR_SSH_ALLOWED_SIGNERS_SIGNING_KEY_MISSING"],
    ["error: could not lock config file", null],
  ])("finds the code in %j", (text, code) => {
    expect(allowedSignersErrorCode(text)).toBe(code);
  });

  it("shows the caller's text for a code and the failure's own text otherwise", () => {
    const textOf = (code: string) => `text of ${code}`;
    expect(allowedSignersFailureText("x PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE", textOf)).toBe(
      "text of PELMOR_ERROR_SSH_ALLOWED_SIGNERS_HOME_UNAVAILABLE",
    );
    expect(allowedSignersFailureText(new Error("permission denied"), textOf)).toBe("permission denied");
  });
});
