import { act } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { CommitHistoryItem, CommitVerification, SshAllowedSignerStatus } from "../../../shared/backend/types";
import { DEFAULT_SETTINGS } from "../../../shared/settings-store";
import { installAnsweringBackend } from "../../../shell/fake-backend";
import { byText, click, renderForTest, settle } from "../changes/render-for-test";
import type { HistoryState } from "../model/history-source";
import { LogView, type LogViewProps } from "./LogView";

const signed = (index: number, keyType: "ssh" | "gpg"): CommitHistoryItem => ({
  hash: `${index}`.padStart(40, "a"),
  shortHash: `${index}`.padStart(7, "a"),
  author: "Ada Lovelace",
  authorEmail: "ada@example.com",
  date: "2026-03-01T10:00:00Z",
  message: `Subject ${index}`,
  parentHashes: [],
  refDecorations: [],
  signatureStatus: "signed",
  keyType,
});
const history = (commits: CommitHistoryItem[]): HistoryState => ({
  commits,
  loading: false,
  loadingMore: false,
  hasMore: false,
  error: null,
  loadMoreError: null,
});
const props = (commits: CommitHistoryItem[]): LogViewProps => ({
  repoPath: "/repo",
  active: true,
  history: history(commits),
  scope: "currentCheckout",
  markers: { localHead: null, upstreamHead: null, upstreamRef: null, localHeadMessage: null },
  status: null,
  selectedCommit: null,
  rowStriping: "Off",
  showGraph: false,
  onSelectCommit: vi.fn(),
  onLoadMore: vi.fn(),
});
const allowedStatus = (partial: Partial<SshAllowedSignerStatus>): SshAllowedSignerStatus => ({
  setupNeeded: false,
  targetPath: "/home/ada/.ssh/allowed_signers",
  blockingReason: null,
  allowedSignersConfigured: true,
  allowedSignersExists: true,
  signingKeyPresent: true,
  signingKeyTrusted: true,
  resolvedPublicKeyFingerprint: null,
  reason: "trusted",
  ...partial,
});
const needsRepair = allowedStatus({ setupNeeded: true, signingKeyTrusted: false, reason: "untrustedSigningKey" });

interface Replies {
  verification: Omit<CommitVerification, "hash">;
  local?: SshAllowedSignerStatus;
  global?: SshAllowedSignerStatus;
  add?: () => unknown;
}
function backend(replies: Replies) {
  return installAnsweringBackend((cmd, payload) => {
    if (cmd === "get_settings") return DEFAULT_SETTINGS;
    if (cmd === "verify_commits")
      return (payload.hashes as string[]).map((hash) => ({ hash, ...replies.verification }));
    if (cmd === "get_ssh_allowed_signer_status") {
      const scope = (payload.request as { scope: string }).scope;
      return scope === "Local" ? replies.local : replies.global;
    }
    if (cmd === "add_ssh_signing_key_to_allowed_signers") return replies.add?.() ?? { message: "added" };
    return null;
  });
}
const popover = () => document.querySelector<HTMLElement>(".sig-popover");
const field = (label: string) =>
  [...document.querySelectorAll(".sig-popover__field")].find((row) => row.querySelector("dt")?.textContent === label);

const writeText = vi.fn(async (_text: string) => {});
beforeEach(() => {
  writeText.mockClear();
  Object.defineProperty(navigator, "clipboard", { value: { writeText }, configurable: true });
});
afterEach(() => vi.useRealTimers());

describe("the signature popover", () => {
  it("shows the outcome, copies the whole fingerprint, follows results and closes when its commit goes", async () => {
    const calls = backend({
      verification: { status: "verified", signer: "Ada Lovelace <ada@example.com>", fingerprint: "SHA256:l9Ym5u3Xa" },
    });
    const commits = [signed(1, "gpg"), signed(2, "gpg")];
    const shown = props(commits);
    const view = await renderForTest(<LogView {...shown} />);
    await settle(10);
    const onSelectCommit = vi.mocked(shown.onSelectCommit);
    await click(view.container.querySelector(`[data-hash="${commits[1].hash}"] .log-view__sig-badge`));
    expect(onSelectCommit).not.toHaveBeenCalled();
    expect(popover()?.className).toBe("sig-popover sig-popover--verified");
    expect(popover()?.querySelector(".sig-popover__heading")?.textContent).toBe(
      "This commit was signed with a verified signature.",
    );
    expect(field("Signer")?.querySelector("dd")?.textContent).toContain("Ada Lovelace <ada@example.com>");
    expect(field("Key type")?.querySelector("dd")?.textContent).toBe("GPG");
    expect(field("Fingerprint")?.querySelector(".sig-popover__fingerprint")?.textContent).toBe("l9Ym5u3Xa");
    expect(field("Date")?.querySelector("dd")?.textContent).toBe(new Date(commits[1].date).toLocaleString("en"));

    vi.useFakeTimers();
    await click(field("Fingerprint")?.querySelector("button"));
    await act(async () => {});
    expect(writeText).toHaveBeenCalledWith("SHA256:l9Ym5u3Xa");
    expect(field("Fingerprint")?.querySelector("button")?.textContent).toBe("Copied");
    await act(async () => vi.advanceTimersByTime(1200));
    expect(field("Fingerprint")?.querySelector("button svg.copy-icon")).not.toBeNull();
    vi.useRealTimers();

    // A reload without the commit closes it.
    await view.rerender(<LogView {...props([commits[0]])} />);
    expect(popover()).toBeNull();
    expect(calls.names()).not.toContain("get_ssh_allowed_signer_status");

    // Escape and a press outside close it too.
    await click(view.container.querySelector(".log-view__sig-badge"));
    expect(popover()).not.toBeNull();
    await act(async () => document.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })));
    expect(popover()).toBeNull();
    await click(view.container.querySelector(".log-view__sig-badge"));
    await act(async () => popover()?.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(popover()).not.toBeNull();
    await act(async () => document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    expect(popover()).toBeNull();
  });

  it("stays where its badge was once a scroll lends the badge to another commit", async () => {
    backend({ verification: { status: "verified", signer: "Ada", fingerprint: null } });
    const commits = Array.from({ length: 200 }, (_, index) => signed(index + 1, "gpg"));
    const view = await renderForTest(<LogView {...props(commits)} />);
    await settle(10);
    const badge = view.container.querySelector<HTMLElement>(`[data-hash="${commits[5].hash}"] .log-view__sig-badge`);
    if (!badge) throw new Error("no badge");
    const placeAt = (top: number) => {
      badge.getBoundingClientRect = () => DOMRect.fromRect({ x: 40, y: top, width: 60, height: 18 });
    };
    placeAt(300);
    await click(badge);
    const placed = popover()?.getAttribute("style");
    expect(placed).toContain("px");

    placeAt(500);
    const list = view.container.querySelector(".log-view__list") as HTMLElement;
    await act(async () => {
      list.scrollTop = 150 * 56;
      list.dispatchEvent(new Event("scroll"));
    });
    expect(badge.closest<HTMLElement>("[data-hash]")?.dataset.hash).not.toBe(commits[5].hash);
    expect(popover()?.getAttribute("style")).toBe(placed);
  });

  it.each([
    ["unknownKey", "Signed"],
    ["unknownTrust", "Signature valid"],
  ] as const)("offers the global repair for %s when only the global allowed signers need it", async (status, text) => {
    const calls = backend({
      verification: { status, signer: null, fingerprint: null },
      local: allowedStatus({}),
      global: needsRepair,
    });
    const view = await renderForTest(<LogView {...props([signed(1, "ssh")])} />);
    await settle(10);
    expect(view.container.querySelector(".log-view__sig-badge")?.textContent).toBe(text);
    await click(view.container.querySelector(".log-view__sig-badge"));
    await settle();
    expect(popover()?.querySelector(".sig-popover__heading")?.textContent).toBe(
      "This commit is signed, but the key is not in your keyring.",
    );
    expect(popover()?.querySelector(".sig-popover__explanation")?.textContent).toBe(
      "This SSH signature could not be matched against your allowed signers file.",
    );
    await click(byText(document.body, "button", "Add my SSH signing key"));
    await settle();
    const added = calls.calls.find((call) => call.cmd === "add_ssh_signing_key_to_allowed_signers");
    expect(added?.payload).toEqual({ request: { repoPath: "/repo", scope: "Global" } });
    expect(calls.calls.filter((call) => call.cmd === "plugin:event|emit").map((call) => call.payload.event)).toEqual([
      "signature-settings-updated",
    ]);
    expect(popover()).toBeNull();
  });

  it.each([
    [
      "gpg",
      "unknownTrust",
      "Signature valid",
      "The cryptographic signature is valid, but the signer's identity trust is unknown.",
    ],
    ["ssh", "verified", "This commit was signed with a verified signature.", null],
    ["ssh", "bad", "This commit has a bad signature.", null],
  ] as const)("heads a %s signature %s with its own outcome", async (keyType, status, heading, explanation) => {
    backend({ verification: { status, signer: null, fingerprint: null }, local: needsRepair, global: needsRepair });
    const view = await renderForTest(<LogView {...props([signed(1, keyType)])} />);
    await settle(10);
    await click(view.container.querySelector(".log-view__sig-badge"));
    await settle();
    expect(popover()?.querySelector(".sig-popover__heading")?.textContent).toBe(heading);
    expect(popover()?.querySelector(".sig-popover__explanation")?.textContent ?? null).toBe(explanation);
    expect(byText(document.body, "button", "Add my SSH signing key")).toBeFalsy();
  });

  it("says a missing allowed-signers file is recreated, and shows a failure's code as its text", async () => {
    const calls = backend({
      verification: { status: "unknownKey", signer: null, fingerprint: null },
      local: { ...needsRepair, allowedSignersExists: false, reason: "missingAllowedSignersFile" },
      add: () => {
        throw "git config failed: PELMOR_ERROR_SSH_ALLOWED_SIGNERS_MISSING_EMAIL";
      },
    });
    const view = await renderForTest(<LogView {...props([signed(1, "ssh")])} />);
    await settle(10);
    await click(view.container.querySelector(".log-view__sig-badge"));
    await settle();
    expect(popover()?.querySelector(".sig-popover__explanation")?.textContent).toBe(
      "Your SSH allowed signers file is configured but missing. Add your configured signing key to recreate it.",
    );
    expect(calls.calls.filter((call) => call.cmd === "get_ssh_allowed_signer_status")).toHaveLength(1);
    await click(byText(document.body, "button", "Add my SSH signing key"));
    await settle();
    const dialog = calls.calls.find((call) => call.cmd === "plugin:dialog|message");
    expect(dialog?.payload).toMatchObject({
      message: "Configure user.email before adding an allowed signer.",
      title: "Allowed signers update failed",
      kind: "error",
    });
    expect(calls.names()).not.toContain("plugin:event|emit");
    expect(byText(document.body, "button", "Add my SSH signing key")?.hasAttribute("disabled")).toBe(false);
  });
});
