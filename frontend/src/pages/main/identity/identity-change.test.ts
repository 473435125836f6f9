// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GitIdentity } from "../../../shared/backend/types";
import { buildIdentityChange, changeTouchesSigning, clearAllEdits, type IdentityEdits } from "./identity-change";

const loaded: GitIdentity = {
  name: "Ada",
  email: "ada@example.com",
  signingKey: "ABCD",
  signingFormat: "openpgp",
  sshKeyPath: "/home/ada/.ssh/allowed_signers",
  commitSigningEnabled: true,
};

describe("the change a save sends", () => {
  it.each<[string, IdentityEdits, ReturnType<typeof buildIdentityChange>]>([
    ["nothing edited", {}, {}],
    ["edits equal to what is loaded", { name: "Ada", commitSigningEnabled: true, signingFormat: "openpgp" }, {}],
    ["a blank name clears it and sends no name", { name: "   " }, { clearFields: ["name"] }],
    ["a null e-mail clears it", { email: null }, { clearFields: ["email"] }],
    ["a changed name is set", { name: "Grace" }, { name: "Grace" }],
    ["signing inherited", { commitSigningEnabled: null }, { clearFields: ["commitSigningEnabled"] }],
    ["signing turned off", { commitSigningEnabled: false }, { commitSigningEnabled: false }],
    [
      "sets and clears together, clears in field order",
      { sshKeyPath: "", signingKey: "key::ssh-ed25519 AAAA", name: null },
      { signingKey: "key::ssh-ed25519 AAAA", clearFields: ["name", "sshKeyPath"] },
    ],
    [
      "clearing every repository override",
      clearAllEdits(),
      { clearFields: ["name", "email", "signingFormat", "signingKey", "sshKeyPath", "commitSigningEnabled"] },
    ],
  ])("%s", (_, edits, expected) => {
    expect(buildIdentityChange(edits, loaded)).toEqual(expected);
  });

  it("sets a field that was not set before, and clears one that was not set either", () => {
    const empty: GitIdentity = { ...loaded, name: null, commitSigningEnabled: null };
    expect(buildIdentityChange({ name: "Ada", commitSigningEnabled: false }, empty)).toEqual({
      name: "Ada",
      commitSigningEnabled: false,
    });
    expect(buildIdentityChange({ name: null }, empty)).toEqual({ clearFields: ["name"] });
  });
});

describe("which changes ask about the allowed signers afterwards", () => {
  it.each<[string, ReturnType<typeof buildIdentityChange>, boolean]>([
    ["signing turned on", { commitSigningEnabled: true }, true],
    ["signing turned off", { commitSigningEnabled: false }, false],
    ["a key set", { signingKey: "key::ssh-ed25519 AAAA" }, true],
    ["a format set", { signingFormat: "ssh" }, true],
    ["an allowed-signers file set", { sshKeyPath: "/tmp/signers" }, true],
    ["only clears", { clearFields: ["signingKey", "sshKeyPath"] }, false],
    ["a name", { name: "Ada" }, false],
  ])("%s", (_, change, expected) => {
    expect(changeTouchesSigning(change)).toBe(expected);
  });
});
