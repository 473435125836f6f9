// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { GitIdentity } from "../../../shared/backend/types";
import { identityAvatarEmail, identityDisplayName } from "./identity-display";

const identity = (name: string | null, email: string | null): GitIdentity => ({
  name,
  email,
  signingKey: null,
  signingFormat: null,
  sshKeyPath: null,
  commitSigningEnabled: null,
});

describe("the identity the title bar shows", () => {
  const both = { local: identity("Repo Ada", "repo@example.com"), global: identity("Ada", "ada@example.com") };
  const globalOnly = { local: identity(null, null), global: identity("Ada", "ada@example.com") };
  const none = { local: null, global: null };

  it.each([
    ["local scope with a local name", both, "local", "Repo Ada", "repo@example.com"],
    ["local scope falls back to the global identity", globalOnly, "local", "Ada", "ada@example.com"],
    ["global scope ignores the repository's identity", both, "global", "Ada", "ada@example.com"],
    ["nothing configured", none, "local", "?", null],
  ] as const)("%s", (_name, identities, scope, name, email) => {
    expect(identityDisplayName(identities, scope)).toBe(name);
    expect(identityAvatarEmail(identities, scope)).toBe(email);
  });
});
