// @vitest-environment node
import { describe, expect, it } from "vitest";
import type { SshAllowedSignerStatus } from "../../../shared/backend/types";
import { findAllowedSignersOffer, shownFingerprint, signaturePopoverPosition } from "./signature-popover";

const viewport = { width: 1000, height: 800 };
const badge = (top: number, centre: number) => ({ top, bottom: top + 16, left: centre - 20, right: centre + 20 });

describe("signature popover", () => {
  it.each([
    ["above the badge, centred on it", badge(400, 520), 100, { top: 294, left: 380 }],
    ["above, when that ends exactly at the top margin", badge(114, 520), 100, { top: 8, left: 380 }],
    ["below, when above would pass the top margin", badge(50, 520), 100, { top: 72, left: 380 }],
    ["pulled up into the bottom margin when below does not fit", badge(50, 520), 780, { top: 12, left: 380 }],
    ["kept inside the left margin", badge(400, 20), 100, { top: 294, left: 8 }],
    ["kept inside the right margin", badge(400, 990), 100, { top: 294, left: 712 }],
  ])("is placed %s", (_case, anchor, height, expected) => {
    expect(signaturePopoverPosition(anchor, height, viewport)).toEqual(expected);
  });

  it.each([
    ["SHA256:l9Ym5u3+Xa", "l9Ym5u3+Xa"],
    ["SHA256:a:b", "a:b"],
    ["4AEE18F83AFDEB23", "4AEE18F83AFDEB23"],
  ])("shows the fingerprint %j as %j", (fingerprint, shown) => {
    expect(shownFingerprint(fingerprint)).toBe(shown);
  });
});

const status = (partial: Partial<SshAllowedSignerStatus>): SshAllowedSignerStatus => ({
  setupNeeded: false,
  targetPath: null,
  blockingReason: null,
  allowedSignersConfigured: true,
  allowedSignersExists: true,
  signingKeyPresent: true,
  signingKeyTrusted: true,
  resolvedPublicKeyFingerprint: null,
  reason: null,
  ...partial,
});
const untrusted = status({ setupNeeded: true, signingKeyTrusted: false, reason: "untrustedSigningKey" });

describe("the allowed-signers repair offer", () => {
  it.each<[string, SshAllowedSignerStatus | Error, SshAllowedSignerStatus | Error, "Local" | "Global" | null]>([
    ["the repository's own when it needs one", untrusted, status({}), "Local"],
    ["the global one when only that needs it", status({}), untrusted, "Global"],
    ["none when the key is missing", status({ setupNeeded: true, signingKeyPresent: false }), status({}), null],
    ["none when the key is already trusted", status({ setupNeeded: true }), status({}), null],
    ["none when a query fails", new Error("not a repository"), untrusted, null],
  ])("offers %s", async (_case, local, global, scope) => {
    const asked: string[] = [];
    const offer = await findAllowedSignersOffer(async (asking) => {
      asked.push(asking);
      const answer = asking === "Local" ? local : global;
      if (answer instanceof Error) throw answer;
      return answer;
    });
    expect(offer?.scope ?? null).toBe(scope);
    // The global file is only asked about when the repository's needs nothing.
    expect(asked).toEqual(scope === "Local" || local instanceof Error ? ["Local"] : ["Local", "Global"]);
  });
});
